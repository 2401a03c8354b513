#include <QCoreApplication>
#include "playertest.h"
#include "core/frmLog.h"
#include "core/toolBox.h"
#include "players/frmFindFile.h"
#include "playlist/playlistMan.h"
#include "players/frmSyncMP3.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "support/fileHold.h"
#include "support/fullDisk.h"
#include "support/ownChild.h"
#include "support/soundServer.h"
#include "app/mainModule.h"
#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <numeric>
#include <string>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr double MB = 1048576;

class Mp3Sync : public SyncTest {
protected:
    Mp3Sync() : SyncTest(true) {}
    void SetUp() override
    {
        SyncTest::SetUp();
        frmSettings* f = frmSettings::get();
        f->chkDisableID3v2->setChecked(false);
        f->chkTrackNumID3->setChecked(false);
    }
    // One player e: of a type, with room.
    static void player(const QString& type, const std::vector<clsMP3DeviceType>& types = {})
    {
        mp3man::setDevicesForTests({type}, types);
        mp3man::setDeviceSpaceForTests(1, 100 * MB);
    }
    // An empty list and an empty player e: of a type that names each copy by its title (cut to
    // maxSize characters, 0: not cut), in "Music".
    void emptyTitlesPlayer(int maxSize = 0)
    {
        QDir(playerDir()).removeRecursively();
        QDir().mkpath(playerDir());
        mp3man::clearSongs();
        clsMP3DeviceType titles;
        titles.name("Titles");
        titles.rootFolder("Music");
        titles.fileNamingMethod(3);
        titles.maxFilenameSize(maxSize);
        player("Titles", {titles});
    }
    // A song file under the temporary root, listed offline on the MP3 Player list.
    void addFileSong(const QString& name, const QString& label, const QString& rel = "src")
    {
        writeFile(tmp(rel + "/" + name), QByteArray(200, 'x'));
        addListed(name, win(tmp(rel)), label);
    }
    static void addListed(const QString& name, const QString& folder, const QString& label)
    {
        song s = makeSong(name, 200, folder);
        s.volumeLabel(label);
        mp3man::addSong(s, "t", true);
    }
};

TEST_F(Mp3Sync, OfflineSongsAreCopiedDiscByDiscAndComeOnline)
{
    player("Standard");
    addFileSong("one.mp3", "Disc B");
    addFileSong("two.mp3", "Disc A");
    addFileSong("three.mp3", "Disc A");
    mp3man::syncMP3();
    const QString log = this->log();
    const int a = log.indexOf("setting sync:1 to song:2 title:two.mp3");
    const int b = log.indexOf("setting sync:2 to song:3 title:three.mp3");
    const int c = log.indexOf("setting sync:3 to song:1 title:one.mp3");
    EXPECT_TRUE(a >= 0 && a < b && b < c) << log.toStdString();
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"})
        EXPECT_TRUE(QFile::exists(playerDir() + "/" + name)) << name;
    EXPECT_FALSE(at(1)->offline());
    EXPECT_EQ(at(1)->folder(), "e:");
    EXPECT_FALSE(mp3man::unsyncedChanges());
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    EXPECT_FALSE(mp3man::syncRunning());
    EXPECT_FALSE(frmSyncMP3::exists());
}

TEST_F(Mp3Sync, ACopyKeepsTheGenreItsFileHad)
{
    // Files tagged by lame, which writes the genre as text in the version 2 tag, spelled as it
    // spells it, and its number in the version 1 tag.
    player("Standard");
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 0.2));
    const struct {
        const char* genre;
        int number;
    } cases[] = {{"Fast Fusion", 84}, {"Hip-Hop", 7},    {"Classic Rock", 1},   {"Rock & Roll", 78},
                 {"Lunar Yodel", 12}, {"Hip-Hop/Rap", 7}, {"R&B/Soul", 14},      {"Rock 'n' Roll", 78},
                 {"Electronica", 52}, {"Pop-Rock", 13},   {"Gangsta Rap", 59}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString name = QString("g%1.mp3").arg(i);
        ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("src/" + name),
                                         {"--tt", "Tune", "--tg", cases[i].genre, "--add-id3v2"}));
        song s = makeSong(name, QFileInfo(tmp("src/" + name)).size(), win(tmp("src")));
        s.volumeLabel("A");
        s.analyizeID3();
        ASSERT_EQ(s.genre(), cases[i].genre);
        mp3man::addSong(s, "t", true);
    }
    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QByteArray copy = readFile(playerDir() + QString("/g%1.mp3").arg(i));
        ASSERT_GT(copy.size(), 128) << i;
        const QByteArray tag = copy.right(128);
        EXPECT_EQ(tag.left(3), "TAG") << i;
        EXPECT_EQ(static_cast<unsigned char>(tag[127]), cases[i].number) << cases[i].genre;
    }
}

TEST_F(Mp3Sync, OnlyMp3CopiesTakeATagAndOtherCopiesComeBackWithTheirDetails)
{
    // An MP3 that lame made and files of the other formats a player takes (a WAV that lame
    // decoded, FLAC, Ogg Vorbis and AAC in MP4 from their encoders), all library songs, synced
    // onto the player and found there again by exploring it.
    toolBox::clearFileTypes();
    const QStringList types{"mp3", "wav", "flac", "ogg", "m4a"};
    for (int i = 0; i < types.size(); ++i)
        toolBox::saveFileType(i + 1, types[i]);
    player("Standard");
    frmSettings::get()->chkDisableID3v2->setChecked(true);
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 0.3));
    ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("src/Tune 1.mp3"), {"--tt", "Tune 1", "--add-id3v2"}));
    ASSERT_TRUE(soundServer::makeMp3(tmp("src/Tune 1.mp3"), tmp("src/Wave 2.wav"), {"--decode"}));
    const QString others[] = {"Wave 2.wav", "Flac 3.flac", "Vorbis 4.ogg", "Aac 5.m4a"};
    for (const QString& name : others)
        if (!name.endsWith(".wav"))
            ASSERT_TRUE(soundServer::encodeWav(tmp("tone.wav"), tmp("src/" + name))) << name.toStdString();
    // Each file is what its extension says.
    const QByteArray magic[] = {"RIFF", "fLaC", "OggS", "ftyp"};
    QList<QByteArray> sources;
    for (int i = 0; i < 4; ++i) {
        sources << readFile(tmp("src/" + others[i]));
        EXPECT_TRUE(sources.last().left(12).contains(magic[i])) << others[i].toStdString();
    }
    QStringList ids;
    for (const QString& name : QStringList{"Tune 1.mp3"} + QStringList(std::begin(others), std::end(others))) {
        song s;
        s.init(1, QFileInfo(tmp("src/" + name)).size(), name, name, win(tmp("src")), true, "A", QString());
        s.title(name.section(' ', 0, 0) + " (library)");
        s.artist("Tessel Orchard");
        s.album("Lanterns");
        ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
        ids << libraryMan::songAt(libraryMan::getSongCount())->IDnum();
        libraryMan::sendSongsToAnotherMode(1, libraryMan::getSongCount());
    }
    ASSERT_EQ(mp3man::getSongCount(), 5);
    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");

    // The MP3 copy carries the marker, its ID3v2 tag taken off; every other copy is its source
    // byte for byte.
    const QByteArray mp3 = readFile(playerDir() + "/Tune 1.mp3");
    EXPECT_EQ(quint8(mp3.at(0)), 0xFF);
    EXPECT_EQ(mp3.right(128).left(3), "TAG");
    EXPECT_TRUE(mp3.right(128).contains("vlqnID:" + ids[0].toUtf8()));
    for (int i = 0; i < 4; ++i) {
        const QByteArray copy = readFile(playerDir() + "/" + others[i]);
        EXPECT_TRUE(copy == sources[i]) << others[i].toStdString() << ": " << copy.size() << " bytes, the source "
                                        << sources[i].size();
    }

    // The next start explores the player: each comes back as the library song it is.
    mp3man::clearSongs();
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    ASSERT_EQ(mp3man::getSongCount(), 5);
    QStringList found, expected;
    for (int n = 1; n <= 5; ++n) {
        const songPtr s = at(n);
        found << s->IDnum() + "|" + s->artist() + "|" + s->album() + "|" + s->title();
    }
    const QStringList titles{"Tune", "Wave", "Flac", "Vorbis", "Aac"};
    for (int i = 0; i < 5; ++i)
        expected << ids[i] + "|Tessel Orchard|Lanterns|" + titles[i] + " (library)";
    found.sort();
    expected.sort();
    EXPECT_EQ(found.join("\n").toStdString(), expected.join("\n").toStdString());
}

// Copies synced to a player carry their library songs' numbers in their tags. Brought into the
// library again (a drop, and Add Music with the player's drive as the root), each copy is a song
// of its own under a number of its own, and the library's songs keep theirs. Dropped onto the
// Playlist beside its library song, a copy is an entry of its own too.
TEST_F(Mp3Sync, CopiesOnAPlayerComeBackUnderNumbersOfTheirOwn)
{
    // A player whose copies are named by their titles, in "Music", and carry a version 1 tag.
    clsMP3DeviceType titles;
    titles.name("Titles");
    titles.rootFolder("Music");
    titles.fileNamingMethod(3);
    titles.writeID3v1Tag(true);
    player("Titles", {titles});
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    ASSERT_TRUE(soundServer::writeToneWav(tmp("tone.wav"), 0.2));
    QStringList ids;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QString("Song %1.mp3").arg(i);
        ASSERT_TRUE(soundServer::makeMp3(tmp("tone.wav"), tmp("src/" + name), {"--tt", "Song", "--id3v2-only"}));
        song s;
        s.init(1, QFileInfo(tmp("src/" + name)).size(), name, name, win(tmp("src")), true, "A", QString());
        s.title(QString("Tune %1").arg(i));
        ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
        ids << libraryMan::songAt(i)->IDnum();
        libraryMan::sendSongsToAnotherMode(1, i);
    }
    mp3man::syncMP3();
    ASSERT_EQ(status(), "Songs copied to MP3 Player");
    for (int i = 1; i <= 3; ++i) {
        const QByteArray tag = readFile(playerDir() + QString("/Music/Tune %1.mp3").arg(i)).right(128);
        ASSERT_TRUE(tag.contains("vlqnID:" + ids[i - 1].toUtf8())) << i;
    }

    playlistMan::addSong(*libraryMan::songAt(1), "false", true);
    playlistMan::addDroppedFile("E:\\Music\\Tune 1.mp3");
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    EXPECT_EQ(playlistMan::getSongID(1), ids[0]);
    const QString dropped = playlistMan::getSongID(2);
    EXPECT_NE(dropped, ids[0]);
    EXPECT_EQ(playlistMan::getSongReference(2)->folder(), "E:\\Music");

    libraryMan::addDroppedFile("E:\\Music\\Tune 1.mp3");
    ASSERT_EQ(libraryMan::getSongCount(), 4);
    libraryMan::setAddRoot("E:");
    expectMsgBox("Done, save library now?", dialogs::vbNo);
    libraryMan::addToLibrary();
    ASSERT_EQ(libraryMan::getSongCount(), 6);
    QSet<QString> numbers;
    for (int n = 1; n <= 6; ++n)
        numbers.insert(libraryMan::songAt(n)->IDnum());
    EXPECT_EQ(numbers.size(), 6);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(libraryMan::songAt(i)->IDnum(), ids[i - 1]);
        EXPECT_EQ(libraryMan::songAt(i + 3)->folder(), "E:\\Music");
        EXPECT_EQ(libraryMan::getSongNumByID(libraryMan::songAt(i + 3)->IDnum()), i + 3);
    }
    EXPECT_TRUE(log().contains("libraryMan.scanFolder : [E:\\Music\\Tune 2.mp3] carries the ID number " + ids[1] +
                               " of song 2 in its tag, it has the ID number "));
    libraryMan::findDuplicateIDs();
    EXPECT_EQ(status(), "Found 0 songs with duplicate id numbers, what a relief!");
}

TEST_F(Mp3Sync, SourcesOnOtherDrivesAndOnThePlayer)
{
    player("Standard");
    // Missing on Q: but at the same path on D: (the CD folder).
    writeFile(cdDir() + "/src/elsewhere.mp3", QByteArray(200, 'x'));
    addListed("elsewhere.mp3", "Q:\\src", "A");
    // Already where it belongs on the player.
    writeFile(playerDir() + "/placed.mp3", QByteArray(200, 'x'));
    addListed("placed.mp3", "E:", "A");
    // On the player, in another folder: moved, not copied.
    writeFile(playerDir() + "/old/moved.mp3", QByteArray(200, 'x'));
    addListed("moved.mp3", "E:\\old", "A");
    mp3man::syncMP3();
    const QString log = this->log();
    EXPECT_TRUE(log.contains("copy /Y \"d:\\src\\elsewhere.mp3\" \"e:\\elsewhere.mp3\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("already on the MP3 Player, on the correct drive"));
    EXPECT_TRUE(log.contains("move /Y \"E:\\old\\moved.mp3\" \"e:\\moved.mp3\""));
    EXPECT_TRUE(QFile::exists(playerDir() + "/elsewhere.mp3"));
    EXPECT_TRUE(QFile::exists(playerDir() + "/moved.mp3"));
    EXPECT_FALSE(QFile::exists(playerDir() + "/old/moved.mp3"));
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(at(n)->offline()) << n;
}

TEST_F(Mp3Sync, AnswersOfTheLocateFileWindow)
{
    player("Standard");
    addListed("gone.mp3", "C:\\nowhere\\at\\all", "X");
    frmFindFile::scriptAnswer(1);
    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    EXPECT_TRUE(log().contains("Asking user to locate file"));
    EXPECT_TRUE(at(1)->offline());

    // Skipping the volume skips the other songs of that label (in any case) without asking.
    addListed("gone2.mp3", "C:\\nowhere\\at\\all", "x");
    at(1)->offline(true);
    QFile::remove(home() + "/debug.log");
    frmFindFile::scriptAnswer(2);
    mp3man::syncMP3();
    EXPECT_EQ(log().count("Asking user to locate file"), 1);
    EXPECT_TRUE(log().contains("Skipping this song because we're skipping all song's on volume [X]"));

    // Found elsewhere by the user: copied from there.
    writeFile(tmp("found/gone.mp3"), QByteArray(200, 'x'));
    frmFindFile::scriptAnswer(0, win(tmp("found")));
    mp3man::syncMP3();
    EXPECT_TRUE(QFile::exists(playerDir() + "/gone.mp3"));

    // Cancel ends the sync; the list keeps its unsynced changes.
    mp3man::setUnsyncedChanges(true);
    frmFindFile::scriptAnswer(3);
    mp3man::syncMP3();
    EXPECT_EQ(status(), "MP3 Player sync was cancelled before it was completed");
    EXPECT_TRUE(mp3man::unsyncedChanges());
    EXPECT_FALSE(mp3man::syncRunning());
}

TEST_F(Mp3Sync, WithoutPlayersEverySongGoesToTheTrash)
{
    addListed("a.mp3", "C:\\x", "A");
    addListed("b.mp3", "C:\\x", "A");
    mp3man::setUnsyncedChanges(true);
    mp3man::syncMP3();
    EXPECT_EQ(mp3man::getSongCount(), 0);
    EXPECT_EQ(trashMan::getCount(), 2);
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    EXPECT_FALSE(mp3man::unsyncedChanges());
}

TEST_F(Mp3Sync, IpodShuffleGetsItsFoldersAndIndexEvenWhenCancelled)
{
    player("iPod Shuffle");
    addFileSong("first.mp3", "A");
    addListed("missing.MP3", "C:\\nowhere", "B");
    frmFindFile::scriptAnswer(3);
    mp3man::syncMP3();
    const QString log = this->log();
    // The sync makes the folders itself, inside the player; its batch only copies.
    EXPECT_TRUE(log.contains("Constructed sync command [copy /Y \"")) << log.toStdString();
    EXPECT_FALSE(log.contains("md ")) << log.toStdString();
    EXPECT_TRUE(QFile::exists(playerDir() + "/iPod_Control/Music/S00/0001.mp3"));
    EXPECT_EQ(readFile(playerDir() + "/iPod_Control/iTunes/iTunesSD"), mp3man::iTunesSD({"mp3", "MP3"}));
    EXPECT_EQ(status(), "MP3 Player sync was cancelled before it was completed");
}

TEST_F(Mp3Sync, CommandsOfAUserTypeStayOnThePlayerAndInTheirQuotes)
{
    clsMP3DeviceType walker;
    walker.name("Walker");
    walker.rootFolder("\\Music");
    walker.createSubFolderForArtist(true);
    walker.createSubFolderForAlbum(true);
    walker.fileNamingMethod(3);
    player("Walker", {walker});
    song s = makeSong("a.mp3", 200);
    s.artist("Band");
    s.album("Live");
    s.title("Song");
    mp3man::addSong(s, "t", true);
    songPtr listed = at(1);
    const QString target = mp3man::syncTarget(1, 1, *listed);
    EXPECT_EQ(target, "e:\\Music\\Band\\Live\\Song.mp3");
    // The folders are made by the sync itself; the batch copies, each path in its quotes with the
    // characters that would end them in the form the command processor takes back to them.
    EXPECT_EQ(mp3man::syncCommand(false, "C:\\in \"x\" | y\\a.mp3", target),
              QString("copy /Y \"C:\\in \uF022x\uF022 \uF07C y\\a.mp3\" \"e:\\Music\\Band\\Live\\Song.mp3\""));

    // A copy name or folder that would leave the player's drive gives no target.
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100 * MB);
    for (const char* path : {"e:\\..\\", "f:\\", "e:\\a\\..\\..\\", "e:\\a\\\\"}) {
        listed->copyPath(path);
        listed->copyFilename("x.mp3");
        EXPECT_EQ(mp3man::syncTarget(1, 1, *listed), "") << path;
    }
    listed->copyPath("e:\\");
    EXPECT_EQ(mp3man::syncTarget(1, 1, *listed), "e:\\x.mp3");
}

TEST_F(Mp3Sync, WithoutID3WritingACopiedSongIsOnlineAtItsCopyAndTheNextSyncAsksNothing)
{
    frmSettings::get()->chkWriteID3v1->setChecked(false);
    player("Standard");
    addFileSong("fresh.mp3", "A");
    writeFile(playerDir() + "/old/moved.mp3", QByteArray(300, 'm'));
    addListed("moved.mp3", "E:\\old", "A");
    mp3man::syncMP3();
    EXPECT_EQ(readFile(playerDir() + "/moved.mp3"), QByteArray(300, 'm'));
    EXPECT_EQ(readFile(playerDir() + "/fresh.mp3"), QByteArray(200, 'x'));
    for (int n = 1; n <= 2; ++n) {
        EXPECT_FALSE(at(n)->offline()) << n;
        EXPECT_EQ(at(n)->folder(), "e:") << n;
    }
    EXPECT_EQ(status(), "Songs copied to MP3 Player");

    // Both songs renumbered and so due again: each is found where the first sync put it.
    frmSettings::get()->chkTrackNumFilename->setChecked(true);
    mp3man::reallocateSongs();
    ASSERT_TRUE(at(1)->offline());
    QFile::remove(home() + "/debug.log");
    frmFindFile::scriptAnswer(1);
    mp3man::syncMP3();
    EXPECT_FALSE(log().contains("Asking user to locate file")) << log().toStdString();
    EXPECT_EQ(readFile(playerDir() + "/0001-fresh.mp3"), QByteArray(200, 'x'));
    EXPECT_EQ(readFile(playerDir() + "/0002-moved.mp3"), QByteArray(300, 'm'));
    EXPECT_FALSE(at(2)->offline());
}

TEST_F(Mp3Sync, ASyncAfterThePlayerWasEmptiedAndExploredAgainKeepsTheFilesTheListHolds)
{
    // The player emptied (its files go to the trash, marked for deletion at the next sync), then
    // explored again as the next start does: the list holds the same files once more, online, and
    // the sync, which deletes the trashed files of the player first, leaves them there.
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    frmSettings::get()->chkWriteID3v1->setChecked(false);
    player("Standard");
    addFileSong("one.mp3", "A");
    addFileSong("two.mp3", "A");
    mp3man::syncMP3();
    ASSERT_EQ(status(), "Songs copied to MP3 Player");
    mp3man::emptyPlayer();
    ASSERT_EQ(trashMan::getCount(), 2);
    ASSERT_TRUE(trashMan::entry(1)->deleteFile());
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    ASSERT_EQ(mp3man::getSongCount(), 2);
    ASSERT_EQ(trashMan::getCount(), 2);
    mp3man::syncMP3();
    EXPECT_EQ(trashMan::getCount(), 0);
    for (const char* name : {"one.mp3", "two.mp3"})
        EXPECT_EQ(readFile(playerDir() + "/" + name), QByteArray(200, 'x')) << name;
    for (int n = 1; n <= 2; ++n)
        EXPECT_FALSE(at(n)->offline()) << n;
    EXPECT_TRUE(log().contains("Not deleting [e:\\one.mp3]: a song of the MP3 player list uses this file"))
        << log().toStdString();
}

TEST_F(Mp3Sync, AFailedCopyLeavesTheSongOfflineWhereItWasAndTheListUnsynced)
{
    clsMP3DeviceType walker;
    walker.name("Walker");
    walker.rootFolder("Music");
    walker.fileNamingMethod(3);
    player("Walker", {walker});
    writeFile(playerDir() + "/Music", "a file where the folder belongs");
    addFileSong("a.mp3", "A");
    at(1)->title("a");
    const QString source = at(1)->folder();
    mp3man::setUnsyncedChanges(true);
    mp3man::syncMP3();
    EXPECT_TRUE(at(1)->offline());
    EXPECT_EQ(at(1)->folder(), source);
    EXPECT_EQ(at(1)->longFilename(), "a.mp3");
    EXPECT_TRUE(log().contains("Error in mp3man.sync_next() : the folder [e:\\Music] for the copy of a could not be "
                               "made: "))
        << log().toStdString();
    EXPECT_EQ(status(), "MP3 Player sync ended, but 1 song could not be copied: a");
    EXPECT_TRUE(mp3man::unsyncedChanges());
}

TEST_F(Mp3Sync, AShortCopyIsNoCopy)
{
    // The copy on the player has half of its source's bytes, as a player that lost the end of a
    // write leaves it: the batch is held as it opens the song's file, the file it opened is cut
    // to half, and a whole file takes its place under its name before the batch goes on.
    const QString copy = playerDir() + "/a.mp3";
    player("Standard");
    addFileSong("a.mp3", "A");
    const QString source = at(1)->folder();
    FileHoldWhen held(tmp("src/a.mp3"), [this] {
        const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
        return log.contains("Constructed sync command [") && log.contains("a.mp3\"]");
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!held.hold() || !held.hold()->waitedFor())
            return;
        look.stop();
        EXPECT_TRUE(held.hold()->cutTo(100));
        writeFile(tmp("whole.tmp"), QByteArray(200, 'x'));
        QFile::remove(tmp("src/a.mp3"));
        QFile::rename(tmp("whole.tmp"), tmp("src/a.mp3"));
        held.hold()->release();
    });
    look.start(1);
    mp3man::syncMP3();
    EXPECT_EQ(QFileInfo(copy).size(), 100); // the batch did copy it
    EXPECT_TRUE(at(1)->offline());
    EXPECT_EQ(at(1)->folder(), source);
    EXPECT_EQ(at(1)->longFilename(), "a.mp3");
    EXPECT_TRUE(log().contains("Error in mp3man.sync_next() : the copy [e:\\a.mp3] has 100 bytes, its source [" +
                               source + "\\a.mp3] 200"))
        << log().toStdString();
    EXPECT_EQ(status(), "MP3 Player sync ended, but 1 song could not be copied: a.mp3");
    EXPECT_TRUE(mp3man::unsyncedChanges());
}

TEST_F(Mp3Sync, SongsOfTheSameCopyNameEndInFilesOfTheirOwn)
{
    struct Case {
        int maxSize;
        QString first, second, file1, file2;
    } cases[] = {{0, "Ember", "Ember", "Ember.mp3", "Ember (2).mp3"},
                 {3, "Ember", "Embrace", "Emb.mp3", "Emb (2).mp3"}};
    for (const Case& c : cases) {
        emptyTitlesPlayer(c.maxSize);
        writeFile(tmp("one/a.mp3"), QByteArray(200, '1'));
        writeFile(tmp("two/b.mp3"), QByteArray(250, '2'));
        song a = makeSong("a.mp3", 200, win(tmp("one")));
        a.title(c.first);
        mp3man::addSong(a, "t", true);
        mp3man::syncMP3();
        // The second song comes later, after the first is on the player.
        song b = makeSong("b.mp3", 250, win(tmp("two")));
        b.title(c.second);
        mp3man::addSong(b, "t", true);
        mp3man::syncMP3();
        // The copies carry their new tag at the end.
        EXPECT_EQ(readFile(playerDir() + "/Music/" + c.file1).left(200), QByteArray(200, '1')) << c.file1.toStdString();
        EXPECT_EQ(readFile(playerDir() + "/Music/" + c.file2).left(250), QByteArray(250, '2')) << c.file2.toStdString();
        EXPECT_EQ(at(2)->longFilename(), c.file2);
        EXPECT_FALSE(at(2)->offline());
        // Renumbered and synced again, each song keeps its own file.
        mp3man::reallocateSongs();
        mp3man::syncMP3();
        EXPECT_EQ(QDir(playerDir() + "/Music").entryList(QDir::Files), QStringList({c.file2, c.file1}));
        EXPECT_EQ(readFile(playerDir() + "/Music/" + c.file2).left(250), QByteArray(250, '2'));
        EXPECT_FALSE(at(1)->offline());
        EXPECT_FALSE(at(2)->offline());
    }
}

// Names that only look alike stay apart from the scan to the player: a name holding a byte that
// is not text, one really holding U+FFFD, and one holding a private-use character as real text
// are shown (the name, the guessed title, the log and the status line) and copied each as itself.
TEST_F(Mp3Sync, NamesThatOnlyLookAlikeAreShownAndCopiedApart)
{
    player("Standard");
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    const QByteArray look = tmp("look").toUtf8();
    QDir().mkpath(tmp("look"));
    const struct {
        QByteArray name;
        QString shown, title, copy;
    } cases[] = {
        {"a\xe9.mp3", "a\\xE9.mp3", "A\\xE9", "axE9.mp3"},
        {"a\xef\xbf\xbd.mp3", "a\uFFFD.mp3", "A\uFFFD", "a\uFFFD.mp3"},
        {"x\xef\x83\xa9.mp3", "x\uF0E9.mp3", "X\uF0E9", "x\uF0E9.mp3"},
    };
    for (int i = 0; i < 3; ++i) {
        FILE* f = std::fopen((look + "/" + cases[i].name).constData(), "wb");
        ASSERT_TRUE(f);
        const QByteArray content(201 + i, char('1' + i));
        std::fwrite(content.constData(), 1, size_t(content.size()), f);
        std::fclose(f);
    }
    libraryMan::setAddRoot(win(tmp("look")));
    expectMsgBox("Done, save library now?", dialogs::vbNo);
    libraryMan::addToLibrary();
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        const songPtr s = libraryMan::songAt(n);
        const int i = int(s->getTrueFileSize()) - 201;
        ASSERT_TRUE(i >= 0 && i < 3);
        EXPECT_EQ(drives::toShown(s->longFilename()), cases[i].shown);
        s->guessSongTitle();
        EXPECT_EQ(s->title(), cases[i].title);
        libraryMan::sendSongsToAnotherMode(1, n);
    }
    mp3man::syncMP3();
    ASSERT_EQ(status(), "Songs copied to MP3 Player");
    QStringList copies = QDir(playerDir()).entryList(QDir::Files);
    copies.sort();
    EXPECT_EQ(copies, QStringList({"axE9.mp3", "a\uFFFD.mp3", "x\uF0E9.mp3"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(playerDir() + "/" + cases[i].copy).left(201 + i), QByteArray(201 + i, char('1' + i)))
            << cases[i].copy.toStdString();
    // The log shows each name as the user reads it, never a character the program holds for a byte.
    const QString log = this->log();
    EXPECT_TRUE(log.contains("a\\xE9.mp3")) << log.toStdString();
    EXPECT_FALSE(log.contains(QString("a") + QChar(0xF0E9)));
    EXPECT_FALSE(log.contains(QChar(0xF083))); // the bytes that hold the real U+F0E9
}

TEST_F(Mp3Sync, ThreeAndFourSongsOfOneNameAreNumberedOnceAlsoAfterAReorder)
{
    // Every song is titled "Ember"; song i (its artist) has 200 + i bytes of the digit i.
    const auto bytes = [](int i) { return QByteArray(200 + i, static_cast<char>('0' + i)); };
    for (int songs : {3, 4}) {
        SCOPED_TRACE(songs);
        emptyTitlesPlayer();
        QStringList names;
        for (int i = 1; i <= songs; ++i) {
            const QString folder = tmp(QString("s%1").arg(i));
            song s = makeSong(QString("s%1.mp3").arg(i), 200 + i, win(folder));
            s.title("Ember");
            s.artist(QString::number(i));
            writeFile(folder + "/" + s.longFilename(), bytes(i));
            mp3man::addSong(s, "t", true);
            names << (i == 1 ? QString("Ember.mp3") : QString("Ember (%1).mp3").arg(i));
        }
        // Each song on the player in its own file, holding its own bytes (the new tag follows them).
        const auto expectOwnFiles = [&] {
            QStringList onPlayer = QDir(playerDir() + "/Music").entryList(QDir::Files);
            QStringList wanted = names;
            onPlayer.sort();
            wanted.sort();
            EXPECT_EQ(onPlayer.join(" | ").toStdString(), wanted.join(" | ").toStdString());
            for (int n = 1; n <= songs; ++n) {
                const songPtr s = at(n);
                const int i = s->artist().toInt();
                EXPECT_FALSE(s->offline()) << n;
                EXPECT_EQ(readFile(playerDir() + "/Music/" + s->longFilename()).left(200 + i), bytes(i))
                    << s->longFilename().toStdString();
            }
        };
        mp3man::syncMP3();
        for (int n = 1; n <= songs; ++n)
            EXPECT_EQ(at(n)->longFilename().toStdString(), names[n - 1].toStdString());
        expectOwnFiles();
        // The last song dropped on the first: the list is named again and synced.
        mp3man::moveSong(songs, 1);
        mp3man::syncMP3();
        EXPECT_EQ(status(), "Songs copied to MP3 Player");
        expectOwnFiles();
    }
}

TEST_F(Mp3Sync, ReorderingAnIpodShuffleRenamesItsFilesWithoutLosingOne)
{
    player("iPod Shuffle");
    const QString s00 = playerDir() + "/iPod_Control/Music/S00/";
    const QStringList titles{"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const QString name = QString("000%1.mp3").arg(i + 1);
        writeFile(s00 + name, QByteArray(200 + i, 'a' + static_cast<char>(i)));
        song s = makeSong(name, 200 + i, "E:\\iPod_Control\\Music\\S00");
        s.title(titles[i]);
        mp3man::addSong(s, "f", true);
    }
    mp3man::moveSongWithinList(3, 1, true); // C, A, B
    mp3man::syncMP3();
    EXPECT_EQ(readFile(s00 + "0001.mp3").left(203), QByteArray(202, 'c') + "T"); // then the new tag
    EXPECT_EQ(readFile(s00 + "0002.mp3").left(201), QByteArray(200, 'a') + "T");
    EXPECT_EQ(readFile(s00 + "0003.mp3").left(202), QByteArray(201, 'b') + "T");
    EXPECT_EQ(QDir(s00).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(placement(), QStringList({"C@1", "A@1", "B@1"}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(at(n)->offline()) << n;
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
}

// A full player (a file size limit): the copy arrives whole but its tag cannot be appended. The
// cut tag is taken off again, the song stays to be copied and the sync names it; with room, the
// next sync tags it.
TEST_F(Mp3Sync, ATagThatCannotBeWrittenIsTakenOffAndTheSongIsNotCopied)
{
    player("Standard");
    writeFile(tmp("src/a.mp3"), QByteArray(2000, 'x'));
    addListed("a.mp3", win(tmp("src")), "A");
    {
        FileSizeLimit limit(2060); // the copy fits, the tag after it does not
        ASSERT_TRUE(limit.ok());
        mp3man::syncMP3();
    }
    EXPECT_EQ(readFile(playerDir() + "/a.mp3"), QByteArray(2000, 'x'));
    EXPECT_TRUE(at(1)->offline());
    EXPECT_EQ(status(), "MP3 Player sync ended, but 1 song could not be copied: a.mp3");
    EXPECT_TRUE(mp3man::unsyncedChanges());

    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    const QByteArray copy = readFile(playerDir() + "/a.mp3");
    EXPECT_EQ(copy.size(), 2128);
    EXPECT_TRUE(copy.right(128).startsWith("TAG"));
    EXPECT_FALSE(at(1)->offline());
}

// The index of an iPod shuffle that cannot be written is said, and the sync is not done: a
// folder where the file goes, or a player too full for it.
TEST_F(Mp3Sync, AnIndexThatCannotBeWrittenFailsTheSync)
{
    const QString index = playerDir() + "/iPod_Control/iTunes/iTunesSD";
    const struct {
        const char* what;
        bool folder;
        const char* why;
    } cases[] = {{"a folder in its place", true, "a folder has that name"},
                 {"a full player", false, "it would be larger than files may be here"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(playerDir()).removeRecursively();
        QDir().mkpath(playerDir() + "/iPod_Control/iTunes");
        writeFile(index, "the old index");
        if (c.folder) {
            QFile::remove(index);
            QDir().mkpath(index);
        }
        mp3man::clearSongs();
        player("iPod Shuffle");
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            writeFile(tmp(QString("src/") + name), QByteArray(600, 'x'));
            addListed(name, win(tmp("src")), "A");
        }
        expectMsgBox("The index file e:\\iPod_Control\\iTunes\\iTunesSD of the iPod shuffle could not be written: " +
                         QString(c.why) + ".\r\nThe player keeps its old index until a sync writes it.",
                     dialogs::vbOK);
        {
            // The songs and their tags fit under the limit, the index of three songs does not.
            std::unique_ptr<FileSizeLimit> limit;
            if (!c.folder)
                limit = std::make_unique<FileSizeLimit>(1000);
            mp3man::syncMP3();
        }
        EXPECT_EQ(status(), "MP3 Player sync ended, but the player's index file could not be written");
        EXPECT_TRUE(mp3man::unsyncedChanges());
        if (!c.folder)
            EXPECT_EQ(readFile(index), "the old index");
        else
            EXPECT_TRUE(log().contains("Error in mp3man.finishSync() : The index file e:\\iPod_Control\\iTunes\\iTunesSD"))
                << log().toStdString();
    }
}

// Before copying, the sync takes the songs that fit on no player off the list, the last first,
// each looked at again after the one before it went: a list booked as it stands loses the
// songs from the first left off on; one booked before its player grew, its last song, and then
// those a booking with the room now leaves off; one with a song left off in its middle, that
// song. The list is booked again for the first song that goes and once after the last, not once
// for every song: the sync costs a few bookings of the list, not some hundreds (its songs take their
// numbers a few times over, not once for every song that goes).
TEST_F(Mp3Sync, SongsThatFitOnNoPlayerLeaveTheListTheLastFirst)
{
    const auto range = [](int from, int to) {
        QStringList titles;
        for (int i = from; i >= to; --i)
            titles << "s" + QString::number(i);
        return titles;
    };
    const struct {
        const char* name;
        std::function<void()> before;
        QStringList gone;
    } cases[] = {
        {"booked as it stands", [] {}, range(2000, 1501)},
        {"the player grew", [] { mp3man::setDeviceSpaceForTests(1, 1800 * 1000 + 500); }, range(2000, 1801)},
        {"one in the middle",
         [] {
             mp3man::setDeviceSpaceForTests(1, 1e9);
             mp3man::reallocateSongs();
             at(1200)->outputDevice(0);
         },
         {"s1200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mp3man::clearSongs();
        trashMan::reset();
        frmLog::get()->setText(QString());
        player("Standard");
        mp3man::setDeviceSpaceForTests(1, 1500 * 1000 + 500);
        // Every song that fits is on the player as it is: nothing is left to copy.
        for (int i = 1; i <= 2000; ++i) {
            const QString name = "s" + QString::number(i) + ".mp3";
            writeFile(playerDir() + "/" + name, QByteArray(1000, 'x'));
            song s = makeSong(name, 1000);
            s.title("s" + QString::number(i));
            mp3man::addSong(s, "f", true);
        }
        quint64 before = song::numbersSet();
        mp3man::reallocateSongs();
        const quint64 booking = song::numbersSet() - before;
        c.before();
        before = song::numbersSet();
        mp3man::syncMP3();
        const quint64 sync = song::numbersSet() - before;
        EXPECT_EQ(status(), "Songs copied to MP3 Player");
        QStringList trashed, reported;
        for (int k = 1; k <= trashMan::getCount(); ++k)
            trashed << trashMan::entry(k)->title();
        EXPECT_EQ(trashed.join(" ").toStdString(), c.gone.join(" ").toStdString());
        const QRegularExpression trashedLine("^(s\\d+) Trashed$", QRegularExpression::MultilineOption);
        for (auto it = trashedLine.globalMatch(frmLog::get()->text().remove('\r')); it.hasNext();)
            reported << it.next().captured(1);
        EXPECT_EQ(reported.join(" ").toStdString(), c.gone.join(" ").toStdString());
        EXPECT_EQ(mp3man::getSongCount(), 2000 - c.gone.size());
        const QStringList booked = placement();
        mp3man::reallocateSongs();
        EXPECT_EQ(booked.join(" ").toStdString(), placement().join(" ").toStdString());
       
        EXPECT_LT(sync, 5 * booking) << sync << " numbers set, " << booking << " for one booking";
    }
}

// A song is booked on an iPod shuffle only with room for the index file besides it.
TEST_F(Mp3Sync, TheCopyPlanKeepsRoomForTheIndex)
{
    mp3man::setDevicesForTests({"iPod Shuffle"}, {});
    mp3man::setDeviceSpaceForTests(1, 1200 + mp3man::iTunesSDSize(2) - 1);
    addListed("a.mp3", "C:\\Music", "A");
    addListed("b.mp3", "C:\\Music", "A");
    mp3man::getSongReference(1)->fileSize(600);
    mp3man::getSongReference(2)->fileSize(600);
    mp3man::reallocateSongs();
    EXPECT_EQ(at(1)->outputDevice(), 1);
    EXPECT_EQ(at(2)->outputDevice(), 0);
    mp3man::setDeviceSpaceForTests(1, 1200 + mp3man::iTunesSDSize(2));
    mp3man::reallocateSongs();
    EXPECT_EQ(at(2)->outputDevice(), 1);
}

// ---- The progress window

// The copies of many songs run in few batches, the first ones short: each song's copy is whole
// and comes online, and songs of one name in the same batch end in files of their own.
TEST_F(Mp3Sync, ManySongsAreCopiedInAFewBatches)
{
    emptyTitlesPlayer();
    constexpr int kSongs = 40;
    for (int i = 1; i <= kSongs; ++i) {
        const QString name = QString("s%1.mp3").arg(i);
        writeFile(tmp("src/" + name), QByteArray(100 + i, char('a' + i % 26)));
        song s = makeSong(name, 100 + i, win(tmp("src")));
        s.title(i > kSongs - 3 ? QString("Same") : name);
        mp3man::addSong(s, "t", true);
    }
    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    const QString log = this->log();
    // One song first, then at most eight times the last batch each (8 and the last 31 on any but
    // a very busy machine), every song in one of them.
    const QRegularExpression batchLine("Copying (\\d+) songs? in one batch");
    std::vector<int> batches;
    for (auto m = batchLine.globalMatch(log); m.hasNext();)
        batches.push_back(m.next().captured(1).toInt());
    ASSERT_FALSE(batches.empty());
    EXPECT_EQ(batches.front(), 1);
    for (size_t i = 1; i < batches.size(); ++i)
        EXPECT_LE(batches[i], 8 * batches[i - 1]) << i;
    EXPECT_EQ(std::accumulate(batches.begin(), batches.end(), 0), kSongs);
    EXPECT_LE(batches.size(), 10u);
    QSet<QString> files;
    for (int n = 1; n <= kSongs; ++n) {
        EXPECT_FALSE(at(n)->offline()) << n;
        const QString copy = fs::host(at(n)->folder() + "\\" + at(n)->longFilename());
        files << copy;
        EXPECT_EQ(readFile(copy), readFile(tmp(QString("src/s%1.mp3").arg(n)))) << n;
    }
    EXPECT_EQ(files.size(), kSongs);
    EXPECT_TRUE(QFile::exists(playerDir() + "/Music/Same (3).mp3"));
}

// A sync of a player of many songs lets the window answer as it puts the songs in order and
// notes the files they hold, before its progress window shows; every song is still copied.
TEST_F(Mp3Sync, TheWindowAnswersAsASyncOfManySongsStarts)
{
    emptyTitlesPlayer();
    constexpr int kSongs = 256;
    for (int i = 1; i <= kSongs; ++i) {
        const QString name = QString("s%1.mp3").arg(i);
        writeFile(tmp("src/" + name), QByteArray(64, char('a' + i % 26)));
        song s = makeSong(name, 64, win(tmp("src")));
        mp3man::addSong(s, "t", true);
    }
    int turnsBeforeWindow = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (frmLog::get()->text().contains("Organizing a list of songs") &&
            !(frmSyncMP3::exists() && frmSyncMP3::get()->isVisible()))
            ++turnsBeforeWindow;
    });
    ticker.start(0);
    turnAtEveryLook(true);
    mp3man::syncMP3();
    turnAtEveryLook(false);
    ticker.stop();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    // A turn every 64 songs of each walk: the songs put in order, taken in order, their files noted.
    EXPECT_GE(turnsBeforeWindow, 3 * kSongs / 64 - 1);
    for (int n = 1; n <= kSongs; ++n)
        EXPECT_FALSE(at(n)->offline()) << n;
}

// The copies of a batch and their tags go onto the player's disk in one flush; a copy whose bytes
// the disk did not take (its flush failed, as on a failing player) is not copied: its song stays
// offline and is named, and the sync is not called done. The other songs of the batch are online.
TEST_F(Mp3Sync, ACopyThePlayersDiskDidNotTakeIsNotCopied)
{
    emptyTitlesPlayer();
    for (int i = 1; i <= 6; ++i) {
        const QString name = QString("s%1.mp3").arg(i);
        writeFile(tmp("src/" + name), QByteArray(300 + i, char('a' + i)));
        song s = makeSong(name, 300 + i, win(tmp("src")));
        s.title(QString("s%1").arg(i));
        mp3man::addSong(s, "t", true);
    }
    std::atomic<int> flushes = 0;
    fs::setDiskSync([&flushes](int fd) {
        char path[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        const std::string file(path, n > 0 ? size_t(n) : 0);
        if (file.find("/Music/s") != std::string::npos)
            ++flushes;
        if (file.ends_with("/Music/s4.mp3")) {
            errno = EIO;
            return -1;
        }
        return ::fdatasync(fd);
    });
    mp3man::syncMP3();
    fs::setDiskSync({});
    EXPECT_EQ(flushes, 6); // each copy flushed, after its tag was written
    EXPECT_EQ(status(), "MP3 Player sync ended, but 1 song could not be copied: s4");
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(at(n)->offline(), n == 4) << n;
    EXPECT_TRUE(mp3man::unsyncedChanges());
    EXPECT_TRUE(log().contains("could not be put on the player's disk"));
}

TEST_F(Mp3Sync, ProgressWindowCounters)
{
    frmSyncMP3* w = frmSyncMP3::get();
    w->reset();
    w->setProgress(250);
    EXPECT_EQ(w->lblProgressTXT->text(), "100%");
    EXPECT_EQ(ui::width(w->lblProgressBAR), ui::width(w->lblProgressBKG));
    w->setProgress(0);
    EXPECT_EQ(w->lblProgressTXT->text(), "0%");
    EXPECT_EQ(ui::width(w->lblProgressBAR), 0);

    // Before a song is done the rate counts as a byte a second.
    w->setTotals(1, 10485760);
    w->refreshCounters();
    EXPECT_EQ(w->lblGrid[6]->text(), "2912:42:40");

    w->reset();
    w->setTotals(4, 6291456);
    w->incrementDone(1572864);
    w->incrementDone(1572864);
    w->setElapsedSeconds(30);
    w->refreshCounters();
    QStringList shown;
    for (QLabel* l : w->lblGrid)
        shown << l->text();
    EXPECT_EQ(shown, QStringList({"4", "2", "2", "6.00", "3.00", "3.00", "00:01:00", "00:00:30", "00:00:30"}));
    EXPECT_EQ(w->lblProgressTXT->text(), "50%");

    // More bytes done than the total: a full bar and negative megabytes left.
    w->incrementDone(4 * 1048576);
    w->refreshCounters();
    EXPECT_EQ(w->lblProgressTXT->text(), "100%");
    EXPECT_TRUE(w->lblGrid[5]->text().startsWith('-'));
}

TEST_F(Mp3Sync, TeaLinesPickATeaAndTheMiddleButtonStartsTheGame)
{
    frmSyncMP3* w = frmSyncMP3::get();
    w->show();
    QStringList teas;
    for (int i = 0; i <= 10; ++i)
        teas << frmSyncMP3::teaName(i);
    EXPECT_TRUE(teas.contains(w->lblTea[2]->text()));
    w->lblTea_DblClick(2);
    EXPECT_TRUE(teas.contains(w->lblTea[2]->text()));

    writeFile(home() + "/qrk.mg", "#!/bin/sh\nexit 0\n");
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w->lblTea[0], &left);
    EXPECT_FALSE(QFile::exists(home() + "/quorrick.exe"));
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::MiddleButton, Qt::MiddleButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(w->lblTea[1], &middle);
    EXPECT_TRUE(QFile::exists(home() + "/quorrick.exe"));
}

// The program run in its own message loop, as the user runs it: a sync copies songs to the
// player, and the user confirms Exit once the first copies are there.
class Mp3SyncExit : public Mp3Sync {
protected:
    static int copies(const QString& folder) { return static_cast<int>(QDir(folder).entryList(QDir::Files).size()); }
    // Holds where they are (SIGSTOP) the command processors this process started, so that what
    // they have copied stands still while the exit is asked; the number held.
    static int holdOwnCommandProcessors()
    {
        int held = 0;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t child = pid_t(pid.toLongLong(&number));
            if (!number || ownChild::parentOf(child) != getpid())
                continue;
            QFile comm("/proc/" + pid + "/comm");
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "vqcmd")
                continue;
            const int fd = int(syscall(SYS_pidfd_open, child, 0));
            if (fd < 0)
                continue;
            if (ownChild::parentOf(child) == getpid() && syscall(SYS_pidfd_send_signal, fd, SIGSTOP, nullptr, 0) == 0) {
                ++held;
                // Held once its state says so: until then it may copy on.
                for (int i = 0; i < 500 && stateOf(child) != 'T'; ++i)
                    usleep(2000);
            }
            ::close(fd);
        }
        return held;
    }
    static char stateOf(pid_t pid)
    {
        QFile stat("/proc/" + QString::number(pid) + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const qsizetype at = text.lastIndexOf(')') + 2;
        return at > 1 && at < text.size() ? text.at(at) : 0;
    }
    // Ends the process: 0 when the loop returned with no batch or lock file left and no copy
    // made after the exit was confirmed. The command processor is held where it is before the
    // exit is asked (a busy machine may leave the test's own thread waiting while it copies
    // many songs): the exit ends it, held or not, and nothing more is copied.
    [[noreturn]] void exitDuringSync()
    {
        registry::saveSetting("velloquin", "confirmations", "checkUpdates", "0");
        registry::saveSetting("velloquin", "general", "autoLoadLibrary", "0");
        int atExit = -1;
        int held = 0;
        QTimer start; // once the program's own loop runs: the songs, and the sync
        QObject::connect(&start, &QTimer::timeout, [&] {
            if (QThread::currentThread()->loopLevel() == 0 || !frmMain::exists() || !frmMain::get()->isVisible())
                return;
            start.stop();
            frmSettings::get()->chkShowBat->setChecked(false);
            player("Standard");
            for (int i = 1; i <= 60; ++i)
                addFileSong("song" + QString::number(i) + ".mp3", "Disc A");
            QTimer::singleShot(0, [] { mp3man::syncMP3(); });
        });
        start.start(20);
        QTimer confirm;
        QObject::connect(&confirm, &QTimer::timeout, [&] {
            if (copies(playerDir()) < 3)
                return;
            confirm.stop();
            held = holdOwnCommandProcessors();
            expectMsgBox("Are you sure you wish to exit? Warnings:", dialogs::vbOK);
            atExit = copies(playerDir());
            frmMain::get()->close();
        });
        confirm.start(5);
        QTimer guard; // a program that did not end is ended here
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
        guard.start(60000);
        const int code = mainModule::runProgram(QString());
        const int atEnd = copies(playerDir());
        const QStringList work = QDir(home()).entryList({"thread*.bat", "~*.lck"}, QDir::Files);
        fprintf(stderr, "returned %d, command processors held %d, copies at the exit %d, at the end %d, work files [%s]\n",
                code, held, atExit, atEnd, qPrintable(work.join(", ")));
        fflush(stderr);
        std::_Exit(code == 0 && held <= 1 && atExit > 0 && atEnd == atExit && work.isEmpty() ? 0 : 1);
    }
};

TEST_F(Mp3SyncExit, AnExitDuringASyncEndsItsBatchesAndLeavesNoWorkFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int run = 0; run < 2; ++run)
        EXPECT_EXIT(exitDuringSync(), ::testing::ExitedWithCode(0), "returned 0");
}

}
