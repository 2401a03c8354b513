// A sync whose player goes away half way, and copies that go away behind the program's back:
// the real command processor copies, a real "rm" or "umount" from another process takes the
// player away, and what is left on the disk is looked at.
#include "playertest.h"
#include "core/frmLog.h"
#include "support/fullDisk.h"
#include "support/takeAway.h"
#include "support/loopMeter.h"
#include "platform/fs.h"
#include <QProcess>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr double MB = 1048576;

// The command processors this process runs now (its children whose program is vqcmd).
QList<pid_t> runningBatches()
{
    QList<pid_t> out;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + task + "/children");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : f.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile cmd("/proc/" + pid.trimmed() + "/cmdline");
            if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("vqcmd"))
                out << pid_t(pid.trimmed().toInt());
        }
    }
    return out;
}

// Kills a command processor this process started, by a descriptor that names it for good.
bool killBatch(pid_t pid)
{
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return false;
    const bool sent = syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
    ::close(fd);
    return sent;
}

class PlayerGone : public SyncTest {
protected:
    PlayerGone() : SyncTest(false) {}

    // Songs s1.mp3 .. sN.mp3, each of its own bytes, in the library and sent to the list.
    void librarySongs(int count)
    {
        for (int i = 1; i <= count; ++i) {
            const QString name = QString("s%1.mp3").arg(i);
            writeFile(tmp("src/" + name), QByteArray(200 + i, char('a' + i)));
            song s = makeSong(name, 200 + i, win(tmp("src")));
            s.album("Lanterns");
            ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
            libraryMan::sendSongsToAnotherMode(1, libraryMan::getSongCount());
        }
        ASSERT_EQ(mp3man::getSongCount(), count);
    }
    // One player e: of a kind: "Standard", "iPod Shuffle", or "Car", a type of the user's with
    // its root folder and a folder for each artist and album.
    static void player(const QString& kind)
    {
        clsMP3DeviceType car;
        car.name("Car");
        car.rootFolder("Music");
        car.createSubFolderForArtist(true);
        car.createSubFolderForAlbum(true);
        car.fileNamingMethod(3);
        mp3man::setDevicesForTests({kind}, {car});
        mp3man::setDeviceSpaceForTests(1, 100 * MB);
        mp3man::reallocateSongs();
    }
    // Syncs the list; while the batch of song `n` waits to open its source, `away` runs.
    void syncTakingAwayAt(int n, const std::function<void()>& away)
    {
        const QString name = QString("s%1.mp3").arg(n);
        EXPECT_TRUE(takeAway::whileCopying(tmp("src/" + name), home() + "/debug.log", away, mp3man::syncMP3))
            << "the player was not taken away during the batch of " << name.toStdString();
    }
};

// The player's folder removed, or its volume unmounted (its mount point left as an empty folder
// on the computer's own disk), during the second or third song's copy: nothing is made again in
// its place, the songs left are not copied, stay offline and are named, and the sync is not
// called done. The first batch copies the first song alone; the second song's copy runs in the
// batch of the third (or in one before it): once the player is unmounted during the third, the
// second is on the player all the same and comes online, and only the songs not copied are
// named. The songs copied after it in the same batch (onto the empty mount point of a Standard
// player) are taken away again.
TEST_F(PlayerGone, APlayerTakenAwayHalfWayGetsNothingMoreAndItsSongsAreNamed)
{
    for (const bool unmount : {false, true}) {
        for (const QString kind : {"Standard", "Car", "iPod Shuffle"}) {
            SCOPED_TRACE((kind + (unmount ? " unmounted" : " removed")).toStdString());
            mp3man::clearSongs();
            libraryMan::closeLibrary(false);
            QDir().mkpath(playerDir());
            std::unique_ptr<SmallDisk> disk;
            if (unmount) {
                disk = std::make_unique<SmallDisk>(playerDir(), 1024);
                if (!disk->mounted()) {
                    std::printf("Not unmounted: %s\n", qPrintable(disk->why()));
                    continue;
                }
            }
            player(kind);
            librarySongs(6);
            QFile::remove(home() + "/debug.log");
            syncTakingAwayAt(unmount ? 3 : 2, [&] { EXPECT_TRUE(takeAway::folder(playerDir(), unmount)); });
            if (unmount)
                EXPECT_EQ(takeAway::entriesUnder(playerDir()), QStringList());
            else
                EXPECT_FALSE(QFileInfo::exists(playerDir()));
            const int copied = unmount ? 2 : 1;
            for (int n = 1; n <= 6; ++n)
                EXPECT_EQ(at(n)->offline(), n > copied) << n;
            EXPECT_TRUE(mp3man::unsyncedChanges());
            const QString named = unmount ? "s3.mp3, s4.mp3, s5.mp3, s6.mp3" : "s2.mp3, s3.mp3, s4.mp3, s5.mp3, s6.mp3";
            EXPECT_EQ(status(), QString("MP3 Player sync ended, but %1 songs could not be copied (the player E: is not "
                                        "there): %2, ...")
                                    .arg(6 - copied)
                                    .arg(named.section(", ", 0, 2)));
            const QString log = this->log();
            EXPECT_FALSE(log.contains("Sync completed")) << log.toStdString();
            EXPECT_TRUE(log.contains("could not be copied (the player E: is not there): " + named)) << log.toStdString();
            disk.reset();
        }
    }
}

// A copy the batch made before its player was unmounted is counted only once its bytes are on
// the player's disk: a disk that does not take them leaves its song offline and named.
TEST_F(PlayerGone, ACopyMadeBeforeThePlayerWentCountsOnlyOnceOnItsDisk)
{
    mp3man::clearSongs();
    libraryMan::closeLibrary(false);
    QDir().mkpath(playerDir());
    SmallDisk disk(playerDir(), 1024);
    if (!disk.mounted()) {
        std::printf("Not mounted: %s\n", qPrintable(disk.why()));
        return;
    }
    player("Standard");
    librarySongs(6);
    QFile::remove(home() + "/debug.log");
    fs::setDiskSync([](int fd) {
        char link[64], path[4096] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        if (::readlink(link, path, sizeof path - 1) > 0 && QByteArray(path).endsWith("/s2.mp3")) {
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    });
    syncTakingAwayAt(3, [&] { EXPECT_TRUE(takeAway::folder(playerDir(), true)); });
    fs::setDiskSync({});
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(at(n)->offline(), n > 1) << n;
    EXPECT_EQ(status(), "MP3 Player sync ended, but 5 songs could not be copied (the player E: is not there): "
                        "s2.mp3, s3.mp3, s4.mp3, ...");
    EXPECT_FALSE(log().contains("went onto the player whole")) << log().toStdString();
}

// A player that fills up half way (a real small volume the program thought had room): the songs
// whose copies it could not take stay offline and are named, no cut copy is left on it, each
// song that came online has its copy whole there, and the sync is not called done.
TEST_F(PlayerGone, APlayerThatFillsUpHalfWayNamesTheSongsItCouldNotTake)
{
    mp3man::clearSongs();
    libraryMan::closeLibrary(false);
    SmallDisk disk(playerDir(), 64);
    if (!disk.mounted()) {
        std::printf("Not mounted: %s\n", qPrintable(disk.why()));
        return;
    }
    player("Standard");
    for (int i = 1; i <= 6; ++i) {
        const QString name = QString("s%1.mp3").arg(i);
        writeFile(tmp("src/" + name), QByteArray(20000 + i, char('a' + i)));
        song s = makeSong(name, 20000 + i, win(tmp("src")));
        ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
        libraryMan::sendSongsToAnotherMode(1, libraryMan::getSongCount());
    }
    mp3man::syncMP3();
    int online = 0;
    QStringList named;
    for (int n = 1; n <= 6; ++n) {
        const songPtr s = at(n);
        if (s->offline()) {
            named << s->title();
            continue;
        }
        ++online;
        const QByteArray source = readFile(tmp("src/" + s->title()));
        const QByteArray copy = readFile(fs::host(s->folder() + "\\" + s->longFilename()));
        EXPECT_TRUE(copy.startsWith(source.left(20000))) << n;
    }
    EXPECT_GE(online, 1);
    EXPECT_LT(online, 6);
    // Only the copies of the songs online are on the player.
    EXPECT_EQ(takeAway::entriesUnder(playerDir()).size(), online) << takeAway::entriesUnder(playerDir()).join(" ").toStdString();
    EXPECT_TRUE(mp3man::unsyncedChanges());
    EXPECT_TRUE(status().startsWith(QString("MP3 Player sync ended, but %1 songs could not be copied: ").arg(6 - online)))
        << status().toStdString();
    EXPECT_TRUE(log().contains("could not be copied: " + named.join(", "))) << log().toStdString();
}

// Copies removed from the player by another program after a complete sync are looked for by the
// next sync and copied again; an iPod shuffle's index then names files that are all there.
TEST_F(PlayerGone, CopiesRemovedBehindTheProgramAreCopiedAgain)
{
    for (const QString kind : {"Standard", "Car", "iPod Shuffle"}) {
        SCOPED_TRACE(kind.toStdString());
        mp3man::clearSongs();
        libraryMan::closeLibrary(false);
        QDir(playerDir()).removeRecursively();
        QDir().mkpath(playerDir());
        player(kind);
        librarySongs(6);
        mp3man::syncMP3();
        ASSERT_EQ(status(), "Songs copied to MP3 Player");
        const QStringList copies = takeAway::entriesUnder(playerDir());
        for (int n : {2, 5})
            EXPECT_EQ(QProcess::execute("rm", {fs::host(at(n)->folder() + "\\" + at(n)->longFilename())}), 0);
        ASSERT_EQ(takeAway::entriesUnder(playerDir()).size(), copies.size() - 2);
        QFile::remove(home() + "/debug.log");
        mp3man::syncMP3();
        EXPECT_EQ(status(), "Songs copied to MP3 Player");
        EXPECT_EQ(takeAway::entriesUnder(playerDir()), copies);
        for (int n = 1; n <= 6; ++n) {
            EXPECT_FALSE(at(n)->offline()) << n;
            EXPECT_EQ(readFile(fs::host(at(n)->folder() + "\\" + at(n)->longFilename())),
                      readFile(tmp(QString("src/s%1.mp3").arg(n))))
                << n;
        }
        EXPECT_TRUE(log().contains("is not on the player any more: it is copied again")) << log().toStdString();
        EXPECT_FALSE(log().contains("Asking user to locate file"));
        if (kind == "iPod Shuffle")
            EXPECT_EQ(readFile(playerDir() + "/iPod_Control/iTunes/iTunesSD"), mp3man::iTunesSD(QStringList(6, "mp3")));
    }
}

// The look at a long list's copies lets the window answer as it goes. A song whose only file, on
// the player, is gone (no library song has it) is not taken as being there: its file is asked
// for, and it stays offline when the user skips it.
TEST_F(PlayerGone, TheLookAtTheCopiesOfALongListLetsTheWindowAnswer)
{
    player("Standard");
    constexpr int kSongs = 640;
    for (int i = 1; i <= kSongs; ++i) {
        const QString name = QString("c%1.mp3").arg(i);
        writeFile(playerDir() + "/" + name, "x");
        song s = makeSong(name, 1, "E:");
        mp3man::addSong(s, "f", true);
    }
    ASSERT_EQ(mp3man::getSongCount(), kSongs);
    QFile::remove(playerDir() + "/c600.mp3");
    int looking = 0;
    SlowTurns slow(1000, [&](int) {
        if (!log().contains("Organizing a list of songs"))
            ++looking;
    });
    frmFindFile::scriptAnswer(1);
    mp3man::syncMP3();
    EXPECT_GE(looking, kSongs / 64);
    EXPECT_TRUE(log().contains("The copy [E:\\c600.mp3] of c600.mp3 is not on the player any more"));
    EXPECT_TRUE(log().contains("Asking user to locate file"));
    EXPECT_TRUE(at(600)->offline());
    EXPECT_FALSE(at(599)->offline());
}


// The command processor killed in the middle of a batch, or the sync cancelled then: a song comes
// online only with its copy whole on the player, the songs whose copies the batch did not make
// stay offline, and no other file is left on the player.
TEST_F(PlayerGone, ABatchKilledOrCancelledHalfWayLeavesOnlyWholeCopiesOnline)
{
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "killed" : "cancelled");
        mp3man::clearSongs();
        libraryMan::closeLibrary(false);
        QDir(playerDir()).removeRecursively();
        QDir().mkpath(playerDir());
        player("Standard");
        librarySongs(6);
        QFile::remove(home() + "/debug.log");
        syncTakingAwayAt(3, [&] {
            if (kill) {
                const QList<pid_t> batches = runningBatches();
                ASSERT_EQ(batches.size(), 1);
                EXPECT_TRUE(killBatch(batches.front()));
            } else {
                mp3man::finishSync(true);
            }
        });
        EXPECT_FALSE(mp3man::syncRunning());
        QStringList onPlayer;
        for (int n = 1; n <= 6; ++n) {
            const songPtr s = at(n);
            if (s->offline())
                continue;
            onPlayer << "/" + s->longFilename();
            EXPECT_EQ(readFile(fs::host(s->folder() + "\\" + s->longFilename())), readFile(tmp("src/" + s->title()))) << n;
        }
        EXPECT_EQ(takeAway::entriesUnder(playerDir()), onPlayer);
        EXPECT_GE(onPlayer.size(), 2);
        EXPECT_TRUE(mp3man::unsyncedChanges());
        EXPECT_FALSE(log().contains("Sync completed")) << log().toStdString();
        if (kill) {
            EXPECT_EQ(onPlayer.size(), 2);
            EXPECT_TRUE(status().startsWith("MP3 Player sync ended, but 4 songs could not be copied")) << status().toStdString();
        } else {
            EXPECT_EQ(status(), "MP3 Player sync was cancelled before it was completed");
        }
    }
}

}
