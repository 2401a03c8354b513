#include "playertest.h"
#include "core/toolBox.h"
#include "lists/songList.h"
#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include "support/fullDisk.h"
#include <QMap>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>

using namespace dialogs;

namespace {

class Exploring : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        toolBox::saveFileType(2, "ogg");
    }
    static QStringList dataLines(const QString& name)
    {
        return textfile::splitLines(textfile::decode(readFile(QString(VQ_TEST_DATA) + "/" + name)));
    }
};

TEST_F(Exploring, ListingsGiveTheSongFilesAndTheFreeSpaceInBothLayouts)
{
    const QStringList types{"mp3", "ogg"};
    QStringList nt = {" Directory of E:\\",
                      "",
                      "01/02/2005  12:05 AM              3000              Song.MP3",
                      "01/02/2005  12:05 AM              9000              picture.jpg",
                      "01/02/2005  12:05 AM              4000              two.ogg",
                      "               2 Dir(s)         1000000 bytes free"};
    const mp3man::deviceListing a = mp3man::readDeviceListing(nt, false, types, "PLAYER1");
    ASSERT_EQ(a.songs.size(), 2u);
    EXPECT_EQ(a.songs[0].longFilename(), "Song.MP3");
    EXPECT_EQ(a.songs[0].folder(), "E:");
    EXPECT_EQ(a.songs[1].getTrueFileSize(), 4000);
    EXPECT_EQ(a.songs[1].volumeLabel(), "PLAYER1");
    EXPECT_TRUE(a.hasFreeLine);
    EXPECT_EQ(a.free, 1000000);

    const mp3man::deviceListing b = mp3man::readDeviceListing(dataLines("dir_9x.lst"), true, {"mp3", "mpeg"}, "");
    ASSERT_EQ(b.songs.size(), 4u); // the mp3 files; a four-letter type never matches the extension column
    EXPECT_EQ(b.songs[1].getTrueFileSize(), 4567890);
    EXPECT_EQ(b.songs[1].longFilename(), "Song Name.mp3");
    EXPECT_EQ(b.free, 81356845056.0);

    EXPECT_EQ(mp3man::exploreCommand("e\" & del", false, "C:\\prog\\~dev1.lst"),
              "dir \"e:\\*.*\" /X /s /-c /on > \"C:\\prog\\~dev1.lst\"");
    EXPECT_EQ(mp3man::exploreCommand("E", true, "C:\\p\\~dev2.lst"), "dir \"E:\\*.*\" /s /on > \"C:\\p\\~dev2.lst\"");
}

TEST_F(Exploring, ExploringAPlayerAddsItsNewSongsMatchedWithTheLibrary)
{
    writeFile(playerDir() + "/one.mp3", QByteArray(3000, 'x'));
    writeFile(playerDir() + "/Music/Two.OGG", QByteArray(4000, 'y'));
    writeFile(playerDir() + "/Music/cover.jpg", QByteArray(9000, 'z'));
    writeFile(playerDir() + "/Other/one.mp3", QByteArray(3000, 'x')); // same name and size: once

    // The library knows a song of 4000 bytes: the file found takes its details.
    song known = makeSong("elsewhere.ogg", 4000);
    known.title("Known Title");
    known.rating(40);
    libraryMan::addSongObject(known, "true");
    const QString knownID = libraryMan::songAt(1)->IDnum();

    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();

    ASSERT_EQ(mp3man::getSongCount(), 2);
    songPtr one = mp3man::getSongReference(1);
    songPtr two = mp3man::getSongReference(2);
    EXPECT_EQ(one->folder(), "E:");
    EXPECT_FALSE(one->offline());
    EXPECT_TRUE(two->offline()); // a standard player keeps its songs in the root: this one moves
    EXPECT_EQ(one->outputDevice(), 1);
    EXPECT_EQ(two->IDnum(), knownID);
    EXPECT_EQ(two->title(), "Known Title");
    EXPECT_EQ(two->rating(), 40);
    EXPECT_EQ(two->longFilename(), "Two.OGG");

    const mp3man::mp3DeviceRecord d = mp3man::getDevice(1);
    EXPECT_GT(d.capacity, 7000);
    EXPECT_EQ(d.used, 7000); // the two songs booked after the exploring
    EXPECT_EQ(d.free, d.capacity - 7000);
    EXPECT_EQ(mp3man::deviceStatus(), 2);
    EXPECT_FALSE(QFile::exists(home() + "/~dev1.lst"));
    EXPECT_FALSE(QFile::exists(playerDir() + "/~vlqn"));
    EXPECT_EQ(registry::getSetting("velloquin", "devices", "label1", ""), "(Unlabeled)");
    EXPECT_EQ(registry::getSetting("velloquin", "devices", "type1", ""), "Standard");
    EXPECT_TRUE(log().contains("exploring device 1 e"));

    // Exploring again finds nothing new; the older layout reads the same player the same way.
    mp3man::scanDevices();
    EXPECT_EQ(mp3man::getSongCount(), 2);
    mp3man::clearSongs();
    mainModule::setOSName("98");
    mp3man::scanDevices();
    EXPECT_EQ(mp3man::getSongCount(), 2);
    EXPECT_TRUE(log().contains("Using Windows 98 compatible function: mp3man.exploreDevice98()"));
    EXPECT_EQ(status(), "Known Title added to mp3 player");
}

// Copies on a player tagged with one number are each listed. Songs that shared a number in the
// library's file (an earlier version's) are each the song of their own copy, whatever the order
// of the copies; a second copy of one song is listed under a number of its own, with its tag.
// A player of many files is explored with the window answering every so often, not after each
// song, on the older systems as well.
TEST_F(Exploring, ExploringAManyFilePlayerLetsTheWindowAnswerEverySoOften)
{
    fastClock();
    // Enough files that exploring them outlasts a few turns' time on a fast machine.
    const int files = 5000;
    for (int i = 1; i <= files; ++i)
        writeFile(playerDir() + QString("/song %1.mp3").arg(i, 4, 10, QChar('0')), QByteArray::number(i));
    for (const QString os : {"XP", "98"}) {
        SCOPED_TRACE(os.toStdString());
        mainModule::setOSName(os);
        mp3man::clearSongs();
        mp3man::setDevicesForTests({"Standard"}, {});
        int turns = 0;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            const int n = mp3man::getSongCount();
            turns += n > 0 && n < files ? 1 : 0;
        });
        during.start(0);
        mp3man::exploreDevice(1);
        during.stop();
        ASSERT_EQ(mp3man::getSongCount(), files);
        EXPECT_GE(turns, 1);
        EXPECT_LT(turns, files / 2);
    }
    mp3man::clearSongs();
}

// Each song the exploration adds is checked against what the list holds through tables, not
// against every listed song (no walk along the list), and the list is booked as a whole a few
// times, not once for every song: its songs take their numbers a few times over, not some
// files * files / 2 times.
TEST_F(Exploring, AnExplorationsCostGrowsWithTheFilesNotTheirSquare)
{
    const int files = 3000;
    for (int i = 1; i <= files; ++i)
        writeFile(playerDir() + QString("/song %1.mp3").arg(i, 5, 10, QChar('0')), QByteArray::number(i));
    mp3man::clearSongs();
    mp3man::setDevicesForTests({"Standard"}, {});
    const quint64 walks = songList<song>::walks(), numbers = song::numbersSet();
    mp3man::exploreDevice(1);
    EXPECT_EQ(mp3man::getSongCount(), files);
    EXPECT_EQ(songList<song>::walks() - walks, 0u);
   
    EXPECT_LT(song::numbersSet() - numbers, quint64(4) * files);
    mp3man::clearSongs();
}

TEST_F(Exploring, CopiesTaggedWithOneNumberAreEachListed)
{
    const auto record = [](const QString& id, const QString& name, const QString& title) {
        return "<song>\r\n IDnum:" + id + "\r\n longFilename:" + name + "\r\n path:C:\\Music\r\n size:3000\r\n title:" +
               title + "\r\n</song>\r\n";
    };
    writeFile(tmp("lib.vql"), ("<ver>3.7.3</ver>\r\n" + record("712345", "z.mp3", "Song Z") +
                               record("712345", "b.mp3", "Song B") + record("754321", "c.mp3", "Song C"))
                                  .toUtf8());
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    const QString z = libraryMan::songAt(1)->IDnum(), b = libraryMan::songAt(2)->IDnum();
    ASSERT_EQ(z, "712345");
    ASSERT_NE(b, z);
    // The listing names them in order: b.mp3 comes before z.mp3.
    const auto copy = [](const QString& tagTitle, const QString& id) {
        return QByteArray(2000, 'x') + toolBox::makeID3v1Tag(tagTitle, "Ar", "Al", "2001", "vlqnID:" + id, 0);
    };
    writeFile(playerDir() + "/b.mp3", copy("Tag B", "712345"));
    writeFile(playerDir() + "/z.mp3", copy("Tag Z", "712345"));
    writeFile(playerDir() + "/c1.mp3", copy("Tag C1", "754321"));
    writeFile(playerDir() + "/c2.mp3", copy("Tag C2", "754321"));

    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();

    QMap<QString, songPtr> byFile;
    for (int n = 1; n <= mp3man::getSongCount(); ++n)
        byFile.insert(mp3man::getSongReference(n)->longFilename(), mp3man::getSongReference(n));
    ASSERT_EQ(byFile.keys(), QStringList({"b.mp3", "c1.mp3", "c2.mp3", "z.mp3"}));
    EXPECT_EQ(byFile["b.mp3"]->IDnum(), b);
    EXPECT_EQ(byFile["b.mp3"]->title(), "Song B");
    EXPECT_EQ(byFile["z.mp3"]->IDnum(), z);
    EXPECT_EQ(byFile["z.mp3"]->title(), "Song Z");
    EXPECT_EQ(byFile["c1.mp3"]->IDnum(), "754321");
    EXPECT_EQ(byFile["c1.mp3"]->title(), "Song C");
    const QString own = byFile["c2.mp3"]->IDnum();
    EXPECT_FALSE(libraryMan::songIDExists(own));
    EXPECT_NE(own, "754321");
    EXPECT_EQ(byFile["c2.mp3"]->title(), "Tag C2");
    EXPECT_TRUE(log().contains("mp3man.exploreDevice : [E:\\c2.mp3] has the ID number 754321 of another song of the "
                               "player, it is listed with the ID number " + own));
}

// Songs that shared a number in an earlier version's library, copied to a player by a sync that
// named the copies "0001-b.mp3" and tagged them with that number: each copy is the song of its own
// file, by its name behind the copy naming's number, else by its size.
TEST_F(Exploring, CopiesUnderTheCopyNamingAreTheSongsOfTheirOwnFiles)
{
    const auto record = [](const QString& id, const QString& name, int size) {
        return "<song>\r\n IDnum:" + id + "\r\n longFilename:" + name + "\r\n path:C:\\Music\r\n size:" +
               QString::number(size) + "\r\n title:Song " + name.chopped(4).toUpper() + "\r\n</song>\r\n";
    };
    writeFile(tmp("lib.vql"), ("<ver>3.7.3</ver>\r\n" + record("712345", "a.mp3", 3000) +
                               record("712345", "b.mp3", 3000) + record("754321", "c1.mp3", 2000) +
                               record("754321", "c2.mp3", 2600))
                                  .toUtf8());
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 4);
    const auto copy = [](int size, const QString& id) {
        return QByteArray(size - 128, 'x') + toolBox::makeID3v1Tag("Tag", "Ar", "Al", "2001", "vlqnID:" + id, 0);
    };
    // Listed in this order: b's copy before a's, C2's before C1's.
    writeFile(playerDir() + "/0001-b.mp3", copy(3000, "712345"));
    writeFile(playerDir() + "/0002-a.mp3", copy(3000, "712345"));
    writeFile(playerDir() + "/0003-Song C2.mp3", copy(2600, "754321"));
    writeFile(playerDir() + "/0004-Song C1.mp3", copy(2000, "754321"));

    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();

    ASSERT_EQ(mp3man::getSongCount(), 4);
    for (int n = 1; n <= 4; ++n) {
        const songPtr entry = mp3man::getSongReference(n);
        const songPtr lib = libraryMan::getSongReference(entry->IDnum());
        SCOPED_TRACE(entry->longFilename().toStdString());
        const QString of = entry->longFilename().startsWith("0001") ? "b.mp3"
                           : entry->longFilename().startsWith("0002") ? "a.mp3"
                           : entry->longFilename().startsWith("0003") ? "c2.mp3"
                                                                      : "c1.mp3";
        EXPECT_EQ(lib->longFilename(), of);
        EXPECT_EQ(entry->title(), lib->title());
    }
}

// A library of an earlier version's file, whose songs shared a number, opened again while the
// player lists a copy of a song (under the number the first open gave it), and again while the
// trash holds the song too: the song has the number it had, and the copy is still its copy.
TEST_F(Exploring, AReopenedLibraryGivesEachSongTheNumberItHadWhateverTheListsHold)
{
    const auto record = [](const QString& name) {
        return "<song>\r\n IDnum:712345\r\n longFilename:" + name + "\r\n path:C:\\Music\r\n size:3000\r\n title:Song " +
               name.chopped(4).toUpper() + "\r\n</song>\r\n";
    };
    writeFile(tmp("lib.vql"), ("<ver>3.7.3</ver>\r\n" + record("a.mp3") + record("b.mp3")).toUtf8());
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    const QString b = libraryMan::songAt(2)->IDnum();
    ASSERT_NE(b, "712345");
    writeFile(playerDir() + "/0001-b.mp3",
              QByteArray(3000 - 128, 'x') + toolBox::makeID3v1Tag("Song B", "Ar", "Al", "2001", "vlqnID:" + b, 0));
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    ASSERT_EQ(mp3man::getSongCount(), 1);
    ASSERT_EQ(mp3man::getSongReference(1)->IDnum(), b);

    const auto reopen = [this] {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
    };
    for (const bool trashed : {false, true}) {
        SCOPED_TRACE(trashed ? "song B in the trash" : "song B listed");
        if (trashed) {
            expectMsgBox("Delete audio file as well?", vbNo);
            libraryMan::trashSong(2);
            ASSERT_EQ(trashMan::getCount(), 1);
        }
        reopen();
        ASSERT_EQ(libraryMan::getSongCount(), 2);
        EXPECT_EQ(libraryMan::songAt(1)->IDnum(), "712345");
        EXPECT_EQ(libraryMan::songAt(2)->IDnum(), b);
        EXPECT_EQ(mp3man::getSongReference(1)->IDnum(), b);
        EXPECT_EQ(libraryMan::getSongReference(b)->longFilename(), "b.mp3");
    }
}

// A copy named by the player's naming structure (from the song's title here, with or without the
// number a sync puts before it) is the song's own copy: the reopened library gives the song the
// number it had, and the player's entry still links to it.
TEST_F(Exploring, ACopyNamedByThePlayersNamingStructureStaysTheSongsOwnAtAReopen)
{
    const auto record = [](const QString& name) {
        return "<song>\r\n IDnum:712345\r\n longFilename:" + name + "\r\n path:C:\\Music\r\n size:3000\r\n title:Song " +
               name.chopped(4).toUpper() + "\r\n artist:Ar\r\n album:Al\r\n</song>\r\n";
    };
    writeFile(tmp("lib.vql"), ("<ver>3.7.3</ver>\r\n" + record("a.mp3") + record("b.mp3")).toUtf8());
    const struct {
        int method;
        QString custom, copy;
    } cases[] = {{3, "", "0002-Song B.mp3"}, {3, "", "Song B.mp3"}, {2, "", "Ar-Al-Song B.mp3"},
                 {4, "%nm %ti (%al)", "0007 Song B (Al).mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy.toStdString());
        mp3man::clearSongs();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        QDir(playerDir()).removeRecursively();
        QDir().mkpath(playerDir());
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), 2);
        const QString b = libraryMan::songAt(2)->IDnum();
        ASSERT_NE(b, "712345");
        writeFile(playerDir() + "/" + c.copy,
                  QByteArray(3000 - 128, 'x') + toolBox::makeID3v1Tag("Song B", "Ar", "Al", "2001", "vlqnID:" + b, 0));
        clsMP3DeviceType named;
        named.name("Named");
        named.fileNamingMethod(c.method);
        named.customNaming(c.custom);
        mp3man::setDevicesForTests({"Named"}, {named});
        mp3man::exploreDevice(1);
        ASSERT_EQ(mp3man::getSongCount(), 1);
        ASSERT_EQ(mp3man::getSongReference(1)->IDnum(), b);

        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), 2);
        EXPECT_EQ(libraryMan::songAt(2)->IDnum(), b);
        ASSERT_TRUE(libraryMan::getSongReference(b));
        EXPECT_EQ(libraryMan::getSongReference(b)->longFilename(), "b.mp3");
    }
}

TEST_F(Exploring, AnEmptyListingFindsNothingAndAnUnreadableOneSkipsOnlyItsPlayer)
{
    const QStringList empty;
    const mp3man::deviceListing l = mp3man::readDeviceListing(empty, false, {"mp3"}, "");
    EXPECT_TRUE(l.songs.empty());
    EXPECT_FALSE(l.hasFreeLine);

    // Two players; the first one's listing cannot be made (a folder stands in its place).
    writeFile(cdDir() + "/first.mp3", QByteArray(1000, 'a'));
    writeFile(playerDir() + "/second.mp3", QByteArray(2000, 'b'));
    QDir().mkpath(home() + "/~dev1.lst/inner");
    registry::saveSetting("velloquin", "devices", "drive1", "d");
    registry::saveSetting("velloquin", "devices", "drive2", "e");
    const QString refusal = "d:\\ could not be listed whole: the listing " + appPath() + "\\~dev1.lst could not be read";
    expectMsgBox("Error while exploring MP3 device d\r\n" + refusal +
                     ".\r\nNothing was added to or taken from the MP3 Player list.",
                 vbOK);
    mp3man::loadDevices();
    EXPECT_TRUE(log().contains("Error while exploring MP3 device (d) : " + refusal));
    // The scan went on: the second player was explored and the scan's end steps ran.
    EXPECT_TRUE(log().contains("exploring device 2 e"));
    ASSERT_EQ(mp3man::getSongCount(), 1);
    EXPECT_EQ(mp3man::getSongReference(1)->longFilename(), "second.mp3");
    EXPECT_EQ(mp3man::deviceStatus(), 2); // green, no longer the yellow of a scan under way
    EXPECT_FALSE(mp3man::getDevice(1).capacity > 0);
    EXPECT_GT(mp3man::getDevice(2).capacity, 0);
}

// The program folder fills up while a player of 120 songs is listed: the listing the command
// processor cannot write whole is not read as a player of fewer songs. With room, all are found.
TEST_F(Exploring, AListingThatCannotBeWrittenWholeIsRefusedAndNothingChanges)
{
    for (int i = 1; i <= 120; ++i)
        writeFile(playerDir() + QString("/Music/A song with a rather long name %1.mp3").arg(i, 3, 10, QChar('0')),
                  QByteArray(200 + i, 'x'));
    song kept = makeSong("kept.mp3", 999, "e:\\Old");
    mp3man::addSong(kept, "false", true);
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    expectMsgBox("Error while exploring MP3 device e\r\ne:\\ could not be listed whole: the command processor could "
                 "not write the listing " + appPath() + "\\~dev1.lst.\r\nNothing was added to or taken from the MP3 "
                 "Player list.",
                 vbOK);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        mp3man::loadDevices();
    }
    ASSERT_EQ(mp3man::getSongCount(), 1);
    EXPECT_EQ(mp3man::getSongReference(1)->longFilename(), "kept.mp3");
    EXPECT_NE(mp3man::deviceStatus(), 1); // the scan ended: no longer the yellow of a scan under way

    mp3man::scanDevices();
    EXPECT_EQ(mp3man::getSongCount(), 121);
}

// A name holding a line break, a file's or a folder's, is a song of the player like any other,
// in both layouts: listed and found again by its path (and by its short name).
TEST_F(Exploring, NamesHoldingLineBreaksAreListedAsThemselves)
{
    writeFile(playerDir() + "/a\nb.mp3", QByteArray(1000, 'a'));
    writeFile(playerDir() + "/Two\r\nLines/c.mp3", QByteArray(2000, 'c'));
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    for (const char* os : {"XP", "98"}) {
        SCOPED_TRACE(os);
        mainModule::setOSName(os);
        mp3man::clearSongs();
        mp3man::loadDevices();
        QStringList paths;
        for (int n = 1; n <= mp3man::getSongCount(); ++n) {
            const songPtr s = mp3man::getSongReference(n);
            paths << drives::toShown(s->folder() + "\\" + s->longFilename());
            EXPECT_EQ(fs::length(s->folder() + "\\" + s->longFilename()), s->getTrueFileSize());
            EXPECT_EQ(fs::length(s->folder() + "\\" + s->shortFilename()), s->getTrueFileSize());
        }
        paths.sort();
        EXPECT_EQ(paths, QStringList({"E:\\Two\\x0D\\x0ALines\\c.mp3", "E:\\a\\x0Ab.mp3"}));
    }
}

TEST_F(Exploring, TheGridShowsTheOfflineCheckOfTheScan)
{
    writeFile(playerDir() + "/there.mp3", QByteArray(1000, 'a'));
    registry::saveSetting("velloquin", "devices", "drive1", "e");
    mp3man::loadDevices();
    listman::switchMode(1);
    // A song booked online on the player whose copy is not there.
    song gone = makeSong("gone.mp3", 500);
    mp3man::addSong(gone, "false", true);
    ASSERT_EQ(mp3man::getSongCount(), 2);
    ASSERT_FALSE(mp3man::getSongReference(2)->offline());
    ASSERT_EQ(mp3man::getSongReference(2)->outputDevice(), 1);
    mp3man::scanDevices();
    EXPECT_TRUE(mp3man::getSongReference(2)->offline());

    const FlexGrid* grid = frmMain::get()->grid;
    int online = -1;
    for (int c = 0; c < grid->cols(); ++c)
        if (grid->textMatrix(0, c) == "Online?")
            online = c;
    ASSERT_GE(online, 0);
    QMap<QString, QString> shown; // title -> Online?
    for (int r = 1; r < grid->rows(); ++r)
        for (int c = 0; c < grid->cols(); ++c)
            if (grid->textMatrix(r, c) == "gone.mp3" || grid->textMatrix(r, c) == "there.mp3")
                shown[grid->textMatrix(r, c)] = grid->textMatrix(r, online);
    EXPECT_EQ(shown.value("gone.mp3"), "No");
    EXPECT_EQ(shown.value("there.mp3"), "Yes");
}

}
