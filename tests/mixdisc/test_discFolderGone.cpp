// The mix disc's sync when its folder goes away half way, and when copies go away behind the
// program's back: the real command processor copies, a real "rm" or "umount" from another
// process takes the folder away, and what is left on the disk is looked at.
#include "support/fixture.h"
#include "support/fullDisk.h"
#include "support/takeAway.h"
#include "support/loopMeter.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "mixdisc/mixDiscMan.h"
#include "players/frmFindFile.h"
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTimer>

namespace {

constexpr double MB = 1048576;

class DiscFolderGone : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        mixDiscMan::reset();
        fastClock();
        frmSettings* f = frmSettings::get();
        f->chkNoDissolve->setChecked(true);
        f->chkTrackNumFilename->setChecked(false);
        f->chkShowBat->setChecked(false);
        f->opnDebugLog[0]->setChecked(true);
        libraryMan::closeLibrary(false);
        frmFindFile::clearScript();
    }
    void TearDown() override
    {
        stopFastClock();
        frmFindFile::clearScript();
        frmSyncMixDisc::unload();
        mixDiscMan::reset();
        libraryMan::closeLibrary(false);
        VqTest::TearDown();
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    static songPtr at(int n) { return mixDiscMan::songAt(n); }
    QString folder() const { return playerDir() + "/Mix"; }

    // Songs s1.mp3 .. sN.mp3, each of its own bytes, in the library and sent to the mix disc,
    // whose folder is E:\Mix.
    void librarySongs(int count)
    {
        mixDiscMan::setOutputFolder("E:\\Mix");
        mixDiscMan::setDiscCapacity(100 * MB);
        for (int i = 1; i <= count; ++i) {
            const QString name = QString("s%1.mp3").arg(i);
            writeFile(tmp("src/" + name), QByteArray(200 + i, char('a' + i)));
            song s;
            s.init(0, 200 + i, name, name, win(tmp("src")), false, "", "");
            s.title(name);
            ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
            libraryMan::sendSongsToAnotherMode(2, libraryMan::getSongCount());
        }
        ASSERT_EQ(mixDiscMan::getSongCount(), count);
    }
};

// The folder removed, or the volume mounted there unmounted (its mount point left as an empty
// folder on the computer's own disk), half way: nothing is copied there any more, the songs not
// copied stay offline and are named (a copy the batch made before the folder went is not), and
// the sync is not called done.
TEST_F(DiscFolderGone, AFolderTakenAwayHalfWayGetsNothingMoreAndItsSongsAreNamed)
{
    for (const bool unmount : {false, true}) {
        SCOPED_TRACE(unmount ? "unmounted" : "removed");
        mixDiscMan::reset();
        libraryMan::closeLibrary(false);
        QDir().mkpath(folder());
        std::unique_ptr<SmallDisk> disk;
        if (unmount) {
            disk = std::make_unique<SmallDisk>(folder(), 1024);
            if (!disk->mounted()) {
                std::printf("Not unmounted: %s\n", qPrintable(disk->why()));
                continue;
            }
        }
        librarySongs(6);
        QFile::remove(home() + "/debug.log");
        // Unmounted during the third song's copy, the second (in its batch, or one before it) is
        // in the folder all the same; removed during the second's, it is not.
        EXPECT_TRUE(takeAway::whileCopying(
            tmp(unmount ? "src/s3.mp3" : "src/s2.mp3"), home() + "/debug.log",
            [&] { EXPECT_TRUE(takeAway::folder(folder(), unmount)); }, mixDiscMan::syncMixDisc));
        if (unmount)
            EXPECT_EQ(takeAway::entriesUnder(folder()), QStringList());
        else
            EXPECT_FALSE(QFileInfo::exists(folder()));
        const int copied = unmount ? 2 : 1;
        for (int n = 1; n <= 6; ++n)
            EXPECT_EQ(at(n)->offline(), n > copied) << n;
        EXPECT_TRUE(mixDiscMan::unsyncedChanges());
        EXPECT_EQ(status(), unmount ? "Mix Disc sync ended, but 4 songs could not be copied (the mix disc folder is "
                                      "not there): s3.mp3, s4.mp3, s5.mp3, ..."
                                    : "Mix Disc sync ended, but 5 songs could not be copied (the mix disc folder is "
                                      "not there): s2.mp3, s3.mp3, s4.mp3, ...");
        EXPECT_FALSE(log().contains("Sync completed")) << log().toStdString();
        disk.reset();
    }
}

// Copies removed from the folder by another program after a complete sync are looked for by the
// next sync and copied again, and only then is the sync done.
TEST_F(DiscFolderGone, CopiesRemovedBehindTheProgramAreCopiedAgain)
{
    QDir().mkpath(folder());
    librarySongs(6);
    mixDiscMan::syncMixDisc();
    ASSERT_EQ(status(), "Songs copied to Mix Disc folder");
    const QStringList copies = takeAway::entriesUnder(folder());
    ASSERT_EQ(copies.size(), 6);
    for (const char* name : {"s2.mp3", "s5.mp3"})
        EXPECT_EQ(QProcess::execute("rm", {folder() + "/" + name}), 0);
    QFile::remove(home() + "/debug.log");
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
    EXPECT_EQ(takeAway::entriesUnder(folder()), copies);
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FALSE(at(n)->offline()) << n;
        EXPECT_EQ(readFile(folder() + QString("/s%1.mp3").arg(n)), readFile(tmp(QString("src/s%1.mp3").arg(n))));
    }
    EXPECT_TRUE(log().contains("is not in the mix disc folder any more: it is copied again")) << log().toStdString();
    EXPECT_FALSE(log().contains("Asking user to locate file"));
}

// The look at a long list's copies lets the window answer as it goes.
TEST_F(DiscFolderGone, TheLookAtTheCopiesOfALongListLetsTheWindowAnswer)
{
    QDir().mkpath(folder());
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    constexpr int kSongs = 640;
    for (int i = 1; i <= kSongs; ++i) {
        const QString name = QString("c%1.mp3").arg(i);
        writeFile(folder() + "/" + name, "x");
        song s;
        s.init(0, 1, name, name, "E:\\Mix", false, "", "");
        s.title(name);
        mixDiscMan::addSong(s, "false", true);
    }
    ASSERT_EQ(mixDiscMan::getSongCount(), kSongs);
    mixDiscMan::songAt(kSongs)->offline(false);
    ASSERT_FALSE(mixDiscMan::songAt(1)->offline());
    int looking = 0;
    SlowTurns slow(1000, [&](int) {
        if (!log().contains("Organizing a list of songs"))
            ++looking;
    });
    mixDiscMan::syncMixDisc();
    EXPECT_GE(looking, kSongs / 64);
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
}

}
