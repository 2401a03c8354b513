#include "support/fullDisk.h"
#include "support/fixture.h"
#include "support/loopMeter.h"
#include <QRegularExpression>
#include <QUrl>
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mixdisc/frmManageMixDisc.h"
#include <QApplication>
#include <QMouseEvent>
#include "mixdisc/mixDiscMan.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "platform/events.h"
#include "platform/batchThread.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "mainwindow/frmPlayer.h"
#include "players/frmFindFile.h"
#include "mainwindow/frmSongDetails.h"
#include "song/song.h"
#include "support/fileHold.h"
#include "support/otherProcess.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <cstdio>
#include <memory>

using namespace dialogs;

namespace {

constexpr double MB = 1048576;

class MixTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        mixDiscMan::reset();
        frmSettings* f = frmSettings::get();
        f->chkNoDissolve->setChecked(true);
        f->chkTrackNumFilename->setChecked(false);
        f->chkConfirmMove->setChecked(false);
        f->opnDebugLog[0]->setChecked(true);
        libraryMan::closeLibrary(false);
    }
    void TearDown() override
    {
        stopFastClock();
        shell::setOpener({});
        frmManageMixDisc::unload();
        mixDiscMan::reset();
        VqTest::TearDown();
    }

    // A song of a list (list 0) with its file in folder, added to the mix disc quietly.
    static void add(const QString& title, double bytes, const QString& folder = "C:\\src", const QString& label = "",
                    const QString& name = QString())
    {
        song s;
        const QString file = name.isEmpty() ? title + ".mp3" : name;
        s.init(0, bytes, file, file, folder, false, label, "");
        s.title(title);
        mixDiscMan::addSong(s, "", true);
    }
    static QStringList titles()
    {
        QStringList out;
        for (int n = 1; n <= mixDiscMan::getSongCount(); ++n)
            out << mixDiscMan::songAt(n)->title();
        return out;
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
};

TEST_F(MixTest, SongsAreBookedInListOrderAndASmallerOneStillFits)
{
    // No disc set up yet: only a song of 0 counted bytes fits.
    add("big", 3000000);
    add("empty", 0);
    EXPECT_EQ(mixDiscMan::songAt(1)->outputDevice(), -1);
    EXPECT_EQ(mixDiscMan::songAt(1)->copyPath(), "");
    EXPECT_EQ(mixDiscMan::songAt(2)->outputDevice(), 1);
    EXPECT_EQ(mixDiscMan::discStatus(), 0);
    mixDiscMan::clearList();

    mixDiscMan::setOutputFolder("D:\\Mix");
    mixDiscMan::setDiscCapacity(mixDiscMan::discTypeCapacity(3, 0));
    EXPECT_DOUBLE_EQ(mixDiscMan::capacityBytes(), 734003200);
    add("a", 600 * MB);
    add("b", 200 * MB);
    add("c", 50 * MB);
    EXPECT_EQ(mixDiscMan::songAt(1)->outputDevice(), 1);
    EXPECT_EQ(mixDiscMan::songAt(1)->copyPath(), "D:\\Mix\\");
    EXPECT_EQ(mixDiscMan::songAt(2)->outputDevice(), -1);
    EXPECT_EQ(mixDiscMan::songAt(3)->outputDevice(), 1);
    EXPECT_DOUBLE_EQ(mixDiscMan::usedBytes(), 681574400);
    EXPECT_DOUBLE_EQ(mixDiscMan::usedBytes() + mixDiscMan::remainingBytes(), mixDiscMan::capacityBytes());
    EXPECT_EQ(frmMain::get()->picMode[2]->toolTip(), "92% Full");
    EXPECT_EQ(mixDiscMan::discStatus(), 2);

    // Trashing the first song books the rest again: b now fits, and exactly fills what c leaves.
    mixDiscMan::setDiscCapacity(250 * MB);
    mixDiscMan::trashSong(1);
    EXPECT_EQ(titles(), QStringList({"b", "c"}));
    EXPECT_EQ(mixDiscMan::songAt(1)->outputDevice(), 1);
    EXPECT_EQ(mixDiscMan::songAt(2)->outputDevice(), 1);
    EXPECT_DOUBLE_EQ(mixDiscMan::remainingBytes(), 0);

    EXPECT_DOUBLE_EQ(mixDiscMan::discTypeCapacity(4, 0), 5046586573);
    EXPECT_DOUBLE_EQ(mixDiscMan::discTypeCapacity(5, 4700), 4928307200);
}

TEST_F(MixTest, SizeModifiersCountAudioSizesAndAreStored)
{
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    registry::saveSetting("velloquin", "fileTypes", "type2", "ogg");
    registry::saveSetting("velloquin", "mixDisc", "sizeMod_mp3", "11");
    mixDiscMan::loadSizeModifiers();
    ASSERT_EQ(mixDiscMan::sizeModifierCount(), 2);
    EXPECT_DOUBLE_EQ(mixDiscMan::sizeModifier(2).ratio, 1); // missing value

    mixDiscMan::setAudioDisc(true);
    EXPECT_DOUBLE_EQ(mixDiscMan::applySizeModifier(10485760, "MP3"), 115343360);
    EXPECT_DOUBLE_EQ(mixDiscMan::applySizeModifier(10485760, "flac"), 10485760);
    mixDiscMan::setAudioDisc(false);
    EXPECT_DOUBLE_EQ(mixDiscMan::applySizeModifier(10485760, "mp3"), 10485760);

    mixDiscMan::setSizeModifier("OGG", 10);
    EXPECT_EQ(mixDiscMan::sizeModifierCount(), 2);
    EXPECT_DOUBLE_EQ(mixDiscMan::sizeModifier(2).ratio, 10);
    EXPECT_EQ(registry::getSetting("velloquin", "mixDisc", "sizeMod_ogg", ""), "10");
    for (double bad : {0.0, -2.0}) {
        mixDiscMan::setSizeModifier("flac", bad);
        EXPECT_EQ(mixDiscMan::sizeModifierCount(), 2);
        EXPECT_EQ(registry::getSetting("velloquin", "mixDisc", "sizeMod_flac", "none"), "none");
    }
}

TEST_F(MixTest, BurnFlagNeedsTheBurnerScriptOfTheDiscKind)
{
    frmSettings* f = frmSettings::get();
    f->setPluginScript(2, "burn audio");
    f->setPluginScript(3, "");
    mixDiscMan::setAudioDisc(true);
    mixDiscMan::setBurnAfterSync(true);
    EXPECT_TRUE(mixDiscMan::burnAfterSync());

    mixDiscMan::setAudioDisc(false);
    expectMsgBox("I cannot burn CDs yet because the CD burning plugin is not configured.", vbOK);
    mixDiscMan::setBurnAfterSync(true);
    EXPECT_FALSE(mixDiscMan::burnAfterSync());
    mixDiscMan::setBurnAfterSync(false); // never asks
    EXPECT_EQ(asked().size(), 1);

    for (const char* folder : {"D:\\Mix", "D:\\Mix\\"}) {
        mixDiscMan::setOutputFolder(folder);
        EXPECT_EQ(mixDiscMan::outputFolder(), "D:\\Mix\\");
    }
}

TEST_F(MixTest, AddingRefusesKnownIDsAndWarnsOfLookalikes)
{
    mixDiscMan::setOutputFolder(win(cdDir()));
    mixDiscMan::setDiscCapacity(100 * MB);
    writeFile(cdDir() + "/song.mp3", "x"); // a file of its copy name already lies in the output folder
    song s;
    s.init(0, 5 * MB, "song.mp3", "song.mp3", "C:\\src", false, "", "");
    s.title("First");
    mixDiscMan::addSong(s, "", false);
    EXPECT_EQ(status(), "First added to mix disc");
    EXPECT_TRUE(mixDiscMan::songAt(1)->offline()); // a send is offline whatever exists
    EXPECT_TRUE(mixDiscMan::unsyncedChanges());

    mixDiscMan::addSong(s, "", false);
    EXPECT_EQ(status(), "The song [First] is already on this list");
    song other;
    other.init(0, 5 * MB, "song.mp3", "song.mp3", "C:\\elsewhere", false, "", "");
    other.title("Second");
    mixDiscMan::addSong(other, "false", true);
    EXPECT_EQ(status(), "The song [Second] appears to be a duplicate");
    EXPECT_EQ(mixDiscMan::getSongCount(), 2);
    EXPECT_FALSE(mixDiscMan::songAt(2)->offline());
    EXPECT_EQ(mixDiscMan::getSongID(2), other.IDnum());
    EXPECT_EQ(mixDiscMan::getSongID(0), "");
    EXPECT_TRUE(log().contains("Error in mixDiscMan.getSongID() : songNum is out of range."));

    // A CD track's copy is named for the disc kind.
    const QString cdID = QString(44, '0') + "07" + QString(36, '0') + "1E03" + "00";
    for (bool audio : {true, false}) {
        mixDiscMan::setAudioDisc(audio);
        song track;
        track.init(0, 44, "track07.cda", "track07.cda", "D:\\", false, "DISC", cdID);
        track.title("Track");
        track.IDnum(audio ? "cd-a" : "cd-b");
        mixDiscMan::addSong(track, "true", true);
        EXPECT_TRUE(mixDiscMan::songAt(mixDiscMan::getSongCount())->copyFilename().endsWith(audio ? ".wav" : ".mp3"));
    }
}

TEST_F(MixTest, TrashMarksOnlyCopiesInTheOutputFolderAndRestoreComesBackInPlace)
{
    mixDiscMan::setOutputFolder("C:\\out");
    mixDiscMan::setDiscCapacity(100 * MB);
    add("one", MB, "C:\\out");
    add("two", MB, "C:\\src");
    add("three", MB, "C:\\out");
    for (int n = 1; n <= 3; ++n)
        mixDiscMan::songAt(n)->offline(n != 3);
    mixDiscMan::songAt(2)->offline(false); // online by a copy name, but its file is the source
    const int before = trashMan::getCount();

    mixDiscMan::trashSong(2);
    EXPECT_EQ(status(), "two Trashed");
    EXPECT_FALSE(trashMan::entry(before + 1)->deleteFile());
    mixDiscMan::songAt(1)->offline(false);
    mixDiscMan::trashSong(1);
    EXPECT_TRUE(trashMan::entry(before + 2)->deleteFile());
    mixDiscMan::trashSong(1); // "three", offline
    EXPECT_FALSE(trashMan::entry(before + 3)->deleteFile());

    add("four", MB);
    add("five", MB);
    mixDiscMan::restoreSongObject(*trashMan::entry(before + 1)); // "two", trashed as number 2
    EXPECT_EQ(titles(), QStringList({"four", "two", "five"}));
    // The song is on the list again: it is not listed twice.
    EXPECT_FALSE(mixDiscMan::restoreSongObject(*trashMan::entry(before + 1)));
    EXPECT_TRUE(
        log().contains("mixDiscMan.restoreSongObject : the mix disc lists [two] already, it stays in the trash"));
    EXPECT_EQ(titles(), QStringList({"four", "two", "five"}));

    // Clearing from the last song up: a checkmarked song takes every checkmarked one with it.
    mixDiscMan::songAt(2)->setChecked("true");
    mixDiscMan::clearList();
    EXPECT_EQ(mixDiscMan::getSongCount(), 0);
    EXPECT_EQ(trashMan::entry(trashMan::getCount() - 1)->title(), "two");
    mixDiscMan::trashSong(1);
    EXPECT_TRUE(log().contains("Error in mixDiscMan.trashSong() : supplied song number (1) is invalid."));
}

TEST_F(MixTest, MovesShiftTheSongsBetweenAndGroupsKeepTheirOrder)
{
    struct Case {
        QList<int> checked;
        int song, row;
        QString order;
    };
    const std::vector<Case> cases{{{}, 8, 3, "1 2 8 3 4 5 6 7 9 10"},
                                  {{}, 2, 8, "1 3 4 5 6 7 2 8 9 10"},
                                  {{2, 3}, 2, 8, "1 4 5 6 2 3 7 8 9 10"},
                                  {{7, 8}, 7, 3, "1 2 7 8 3 4 5 6 9 10"},
                                  {{}, 4, 0, "1 2 3 5 6 7 8 9 10 4"}};
    for (const Case& c : cases) {
        mixDiscMan::reset();
        for (int i = 1; i <= 10; ++i)
            add(QString::number(i), 0);
        for (int n : c.checked)
            mixDiscMan::songAt(n)->setChecked("true");
        mixDiscMan::setUnsyncedChanges(false);
        mixDiscMan::moveSong(c.song, c.row);
        EXPECT_EQ(titles().join(' '), c.order) << c.song << "->" << c.row;
        EXPECT_TRUE(mixDiscMan::unsyncedChanges());
        for (int n = 1; n <= 10; ++n)
            EXPECT_EQ(mixDiscMan::songAt(n)->getNum(), n);
    }
    EXPECT_EQ(status(), "4 moved to number 10"); // the end of the list, after the song left its place

    frmSettings::get()->chkConfirmMove->setChecked(true);
    expectMsgBox("Are you sure you want to move [1] to # 3", vbCancel);
    mixDiscMan::moveSong(1, 3);
    mixDiscMan::songAt(1)->setChecked("true");
    mixDiscMan::songAt(2)->setChecked("true");
    expectMsgBox("Are you sure you wish to move this group of 2 songs?", vbNo);
    mixDiscMan::moveSong(1, 5);
    EXPECT_EQ(titles().join(' '), "1 2 3 5 6 7 8 9 10 4");
    mixDiscMan::moveSongWithinList(11, 1, true);
    EXPECT_TRUE(log().contains("Error in mixDiscMan.moveSongWithinList() : songNum (11) is invalid"));
}

TEST_F(MixTest, ViewSortsFiltersAndChecksRanges)
{
    for (int i = 1; i <= 11; ++i)
        add(QString("song %1").arg(i), 0);
    mixDiscMan::songAt(5)->offline(false);
    mixDiscMan::sortByColumn("Online?");
    EXPECT_EQ(mixDiscMan::viewOrder().first(), 5);
    mixDiscMan::sortByColumn("nothing");
    EXPECT_EQ(mixDiscMan::viewOrder().mid(0, 4), QVector<int>({1, 10, 11, 2}));
    mixDiscMan::songAt(3)->artist("A|B"); // a key with its own "|"
    mixDiscMan::clearFilter(true);
    mixDiscMan::sortByColumn("artist");
    EXPECT_EQ(mixDiscMan::viewOrder().size(), 11);
    EXPECT_EQ(mixDiscMan::viewOrder().last(), 3);

    mixDiscMan::applyFilter("title", "song 1;;title:1");
    EXPECT_EQ(mixDiscMan::viewOrder(), QVector<int>({1, 10, 11}));
    EXPECT_EQ(status(), "Search complete, found 3 results.");
    expectMsgBox("No results found", vbOK);
    mixDiscMan::applyFilter("title", "zzz");
    EXPECT_TRUE(mixDiscMan::viewOrder().isEmpty());
    mixDiscMan::clearFilter(false);
    EXPECT_EQ(status(), "Search filter cleared, showing all 11 songs.");

    mixDiscMan::checkRange(7, 3);
    QStringList checked;
    for (int n = 1; n <= 11; ++n)
        if (mixDiscMan::songAt(n)->checked())
            checked << QString::number(n);
    EXPECT_EQ(checked, QStringList({"4", "5", "6"}));
    EXPECT_EQ(mixDiscMan::getSongNumByID(mixDiscMan::songAt(4)->IDnum().toUpper()), 4);
}

TEST_F(MixTest, FiltersPathsAndRedrawsFollowTheOtherLists)
{
    add("a", MB, "C:\\src", "", "a\"|b.mp3");
    add("b", MB);
    add("c", MB);
    mixDiscMan::songAt(2)->offline(false);

    // A term without text still narrows the list: "online:" shows the online songs.
    mixDiscMan::applyFilter("All", "online:");
    EXPECT_EQ(mixDiscMan::viewOrder(), QVector<int>({2}));
    mixDiscMan::clearFilter(true);

    // The checkmarked paths go into batch lines: a quote or a pipe cannot end an argument.
    mixDiscMan::songAt(1)->setChecked("true");
    mixDiscMan::songAt(3)->setChecked("true");
    EXPECT_EQ(mixDiscMan::getCheckedFileList(), "\"C:\\src\\ab.mp3\" \"C:\\src\\c.mp3\"");
    mixDiscMan::checkAll(false);

    // A trash while another list is on screen leaves that list's rows alone.
    const int mode = listman::getMode();
    listman::switchMode(3);
    FlexGrid* grid = frmMain::get()->grid;
    const QString shownRow = grid->textMatrix(1, 3);
    mixDiscMan::trashSong(1);
    EXPECT_EQ(titles(), QStringList({"b", "c"}));
    EXPECT_EQ(grid->textMatrix(1, 3), shownRow);
    listman::switchMode(2);
    EXPECT_EQ(grid->textMatrix(1, 3), "b");
    listman::switchMode(mode);
}

TEST_F(MixTest, ExplorationAddsTheKnownSongFilesOfTheOutputFolderOnline)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    registry::saveSetting("velloquin", "fileTypes", "type2", "ogg");
    writeFile(playerDir() + "/Mix/b song.MP3", "12345");
    writeFile(playerDir() + "/Mix/a song.ogg", "123");
    writeFile(playerDir() + "/Mix/notes.txt", "text");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    mixDiscMan::exploreFolder();
    ASSERT_EQ(mixDiscMan::getSongCount(), 2);
    EXPECT_EQ(mixDiscMan::songAt(1)->longFilename(), "a song.ogg");
    EXPECT_EQ(mixDiscMan::songAt(2)->longFilename(), "b song.MP3");
    for (int n = 1; n <= 2; ++n) {
        EXPECT_FALSE(mixDiscMan::songAt(n)->offline());
        EXPECT_EQ(mixDiscMan::songAt(n)->folder(), "E:\\Mix");
    }
    EXPECT_EQ(mixDiscMan::discStatus(), 2);
    EXPECT_TRUE(log().contains(" -> done"));

    const QString gap(13, ' ');
    const QStringList listing{" Directory of E:\\Mix", "05/06/2025  09:00 AM" + QString("5").rightJustified(19) + gap + "b.mp3",
                              "2025-05-06  09:00 AM" + QString("5").rightJustified(19) + gap + "c.mp3"};
    const auto files = mixDiscMan::parseExploreListing(listing, false, {"MP3"});
    ASSERT_EQ(files.size(), 1u); // a date without "/" is no file line
    EXPECT_EQ(files[0].longName, "b.mp3");
    EXPECT_DOUBLE_EQ(files[0].size, 5);
}

// A file's name is its bytes: a name with a blank at either end is listed as it is, beside the
// file whose name has none, and a name holding a line break is listed too, in both layouts.
TEST_F(MixTest, ExplorationKeepsTheBlanksAtTheEndsOfNamesAndTheirLineBreaks)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    writeFile(playerDir() + "/Mix/ lead.mp3", "1");
    writeFile(playerDir() + "/Mix/lead.mp3", "12");
    writeFile(playerDir() + "/Mix/tail.mp3 ", "123");
    writeFile(playerDir() + "/Mix/two\r\nlines.mp3", "1234");
    const QString twoLines = "two" + drives::toWindowsName("\r\n") + "lines.mp3";
    for (const char* os : {"XP", "98"}) {
        SCOPED_TRACE(os);
        mainModule::setOSName(os);
        mixDiscMan::reset();
        mixDiscMan::setOutputFolder("E:\\Mix");
        mixDiscMan::setDiscCapacity(100 * MB);
        mixDiscMan::exploreFolder();
        QStringList names;
        for (int n = 1; n <= mixDiscMan::getSongCount(); ++n) {
            const songPtr s = mixDiscMan::songAt(n);
            names << s->longFilename();
            EXPECT_EQ(fs::length(s->folder() + "\\" + s->shortFilename()), s->getTrueFileSize());
        }
        names.sort();
        // (The older layout reads the extension from the short name's column: "tail.mp3 " is an
        // mp3 there.)
        EXPECT_EQ(names, QString(os) == "XP" ? QStringList({" lead.mp3", "lead.mp3", twoLines})
                                             : QStringList({" lead.mp3", "lead.mp3", "tail.mp3 ", twoLines}));
    }
    mainModule::setOSName("XP");
    // "tail.mp3 " is of no known type in the NT layout: its extension is "mp3 ".
}

// The songs of a large folder are added while the window answers every so often, the list part
// way made meanwhile. (Enough files that adding them outlasts a turn's time on a fast machine.)
TEST_F(MixTest, ExplorationLetsTheWindowAnswerWhileItAddsTheSongs)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    const int files = 5000;
    for (int i = 1; i <= files; ++i)
        writeFile(playerDir() + "/Mix/song " + QString::number(i) + ".mp3", QByteArray::number(i));
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    int answeredPartWay = 0;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        const int n = mixDiscMan::getSongCount();
        answeredPartWay += n > 0 && n < files ? 1 : 0;
    });
    during.start(0);
    mixDiscMan::exploreFolder();
    during.stop();
    EXPECT_EQ(mixDiscMan::getSongCount(), files);
    EXPECT_GT(answeredPartWay, 0);
}

// The status messages logged since the log was emptied, in order.
static QStringList loggedStatuses()
{
    QStringList out;
    static const QRegularExpression entry("\\r\\n---[^\\r\\n]*---\\r\\n(.*?)\\r\\n---",
                                          QRegularExpression::DotMatchesEverythingOption);
    auto it = entry.globalMatch(frmLog::get()->text());
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

// Each file becomes the song adding it by itself would make: the library song of its size (of its
// name among several), a song of a listed song's exact name and size noted as a duplicate (once
// for each), each song announced in turn. A second file of a library song the list holds is
// listed too, under a number of its own: the disc gets it.
TEST_F(MixTest, ExplorationTakesTheSongsAndSaysWhatAddingEachOneSays)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    const auto libSong = [&lib](const char* id, const char* title, int size, const char* name) {
        lib += QByteArray("<song>\r\n IDnum:") + id + "\r\n title:" + title + "\r\n size:" + QByteArray::number(size) +
               "\r\n path:C:\\m\r\n longFilename:" + name + "\r\n</song>\r\n";
    };
    libSong("111", "Lib A", 5, "a.mp3");
    libSong("222", "Lib X", 7, "x.mp3");
    libSong("333", "Lib Y", 7, "Y.mp3");
    libSong("444", "Lib W", 9, "w.mp3");
    libSong("555", "Lib W2", 9, "w2.mp3");
    writeFile(tmp("lib.vql"), lib);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 5);
    const QList<std::pair<QString, int>> files = {
        {"a.mp3", 5},  {"A a.mp3", 5}, {"b.mp3", 3}, {"B.mp3", 3},  {"c.mp3", 4},
        {"y.mp3", 7},  {"z.mp3", 7},   {"zz.mp3", 7}, {"w2.MP3", 9}, {"d.mp3", 6},
    };
    for (const auto& [name, size] : files)
        writeFile(playerDir() + "/Mix/" + name, QByteArray(size, 'x'));
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    // Listed before: two songs of b.mp3's name and size, one of c.mp3's name at another size.
    add("listed b", 3, "C:\\src", "", "b.mp3");
    add("listed b again", 3, "C:\\src", "", "b.mp3");
    add("listed c", 5, "C:\\src", "", "c.mp3");
    frmLog::get()->setText(QString());
    mixDiscMan::exploreFolder();

    QStringList songs;
    for (int n = 4; n <= mixDiscMan::getSongCount(); ++n) {
        const songPtr s = mixDiscMan::songAt(n);
        songs << s->longFilename() + "|" + s->title() + "|" + (s->IDnum().size() == 3 ? s->IDnum() : "new") + "|" +
                     QString::number(s->fileSize()) + (s->offline() ? "|offline" : "");
    }
    // (The listing is in name order, capitals first; "a.mp3" comes after "A a.mp3", which took
    // the library's only song of its size.)
    EXPECT_EQ(songs.join('\n').toStdString(),
              QStringList({"A a.mp3|Lib A|111|5", "a.mp3|Lib A|new|5", "B.mp3|B|new|3", "b.mp3|B|new|3", "c.mp3|C|new|4",
                           "d.mp3|D|new|6", "w2.MP3|Lib W2|555|9", "y.mp3|Lib Y|333|7", "z.mp3|Lib X|222|7",
                           "zz.mp3|Lib X|new|7"})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(loggedStatuses().join('\n').toStdString(),
              QStringList({"Lib A added to mix disc", "Lib A added to mix disc", "B added to mix disc",
                           "The song [B] appears to be a duplicate", "The song [B] appears to be a duplicate",
                           "B added to mix disc", "C added to mix disc", "D added to mix disc",
                           "Lib W2 added to mix disc", "Lib Y added to mix disc", "Lib X added to mix disc",
                           "Lib X added to mix disc"})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(status(), "Lib X added to mix disc");
    EXPECT_TRUE(log().contains("a.mp3] has the ID number 111 of another song of the list, it is listed with the ID number "));
    EXPECT_TRUE(mixDiscMan::unsyncedChanges());
}

// The list shows what the folder holds and the disc gets: files of one content under several
// names (copies of a library song, a user's two copies of a song tagged with one number) are
// each a song of the list, by its file, and the burner, run by the command processor after the
// sync, takes the folder's files, those of the list.
TEST_F(MixTest, FilesOfOneContentAreEachListedAsTheDiscGetsThem)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:111\r\n title:Lib A\r\n size:5\r\n path:C:\\m\r\n"
                              " longFilename:a.mp3\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    const QByteArray tagged = QByteArray(100, 'x') + toolBox::makeID3v1Tag("Tagged", "", "", "", "vlqnID:4242", 255);
    const QStringList names = {"a copy.mp3", "A.mp3", "a.mp3", "t1.mp3", "t2.mp3"}; // as listed, by name
    for (const QString& name : names)
        writeFile(playerDir() + "/Mix/" + name, name.startsWith('t') ? tagged : QByteArray("xxxxx"));
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    mixDiscMan::setAudioDisc(false);
    mixDiscMan::exploreFolder();

    QStringList listed, titles;
    QSet<QString> ids;
    for (int n = 1; n <= mixDiscMan::getSongCount(); ++n) {
        const songPtr s = mixDiscMan::songAt(n);
        listed << s->longFilename();
        titles << s->title();
        ids.insert(s->IDnum());
        EXPECT_TRUE(fs::fileExists(s->fullFilenameWithPath(false))) << s->longFilename().toStdString();
    }
    EXPECT_EQ(listed, names);
    EXPECT_EQ(titles, QStringList({"Lib A", "Lib A", "Lib A", "Tagged", "Tagged"}));
    EXPECT_EQ(ids.size(), 5); // each by a number of its own: each is found again by it
    EXPECT_TRUE(ids.contains("111") && ids.contains("4242"));
    EXPECT_DOUBLE_EQ(mixDiscMan::capacityBytes() - mixDiscMan::remainingBytes(), 3 * 5 + 2 * 228);
    // Explored again, each file is an entry's already: each is refused, by name. A file come
    // meanwhile whose name differs from an entry's only in case is a file of its own: listed.
    writeFile(playerDir() + "/Mix/T1.mp3", tagged);
    frmLog::get()->setText(QString());
    mixDiscMan::exploreFolder();
    ASSERT_EQ(mixDiscMan::getSongCount(), 6);
    EXPECT_EQ(mixDiscMan::songAt(6)->longFilename(), "T1.mp3");
    listed << "T1.mp3";
    EXPECT_EQ(loggedStatuses().filter("is already on this list").size(), 5);

    frmSettings* f = frmSettings::get();
    f->chkShowBat->setChecked(false);
    f->setPluginScript(3, "\"C:\\bin\\cp\" -r \"$X\" \"" + win(tmp("disc")) + "\"");
    mixDiscMan::setBurnAfterSync(true);
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(status(), "Done burning CD");
    QStringList burned = QDir(tmp("disc")).entryList(QDir::Files, QDir::Name);
    listed.sort();
    EXPECT_EQ(burned, listed);
}

// The songs of a large folder are drawn and announced as the window answers, not after each
// song: the disc's fill meter is drawn once a turn of the loop at most (and once at the end),
// and every song's message is still logged, in turn.
TEST_F(MixTest, ExplorationDrawsTheListAsTheWindowAnswersNotAfterEachSong)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    const int files = 2000;
    for (int i = 1; i <= files; ++i)
        writeFile(playerDir() + QString("/Mix/song %1.mp3").arg(i, 4, 10, QChar('0')), QByteArray::number(i));
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    frmLog::get()->setText(QString());
    // The turns and the meter's drawings while the songs are added.
    int turns = 0, draws = 0;
    const auto adding = [files] { return mixDiscMan::getSongCount() > 0 && mixDiscMan::getSongCount() < files; };
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] { turns += adding() ? 1 : 0; });
    struct meterWatch : QObject {
        std::function<void()> drawn;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::ToolTipChange)
                drawn();
            return false;
        }
    } watch;
    watch.drawn = [&] { draws += mixDiscMan::getSongCount() > 0 ? 1 : 0; };
    frmMain::get()->picMode[2]->installEventFilter(&watch);
    during.start(0);
    mixDiscMan::exploreFolder();
    during.stop();
    frmMain::get()->picMode[2]->removeEventFilter(&watch);
    ASSERT_EQ(mixDiscMan::getSongCount(), files);
    EXPECT_GE(draws, 1);
    EXPECT_LE(draws, turns + 1);
    // The log starts anew past 32,000 characters: what it holds is the last songs' messages, each
    // in turn.
    const QStringList logged = loggedStatuses();
    ASSERT_GE(logged.size(), 10);
    for (int k = 1; k <= logged.size(); ++k)
        ASSERT_EQ(logged[logged.size() - k].toStdString(),
                  (mixDiscMan::songAt(files + 1 - k)->title() + " added to mix disc").toStdString());
    EXPECT_EQ(status(), mixDiscMan::songAt(files)->title() + " added to mix disc");
}

TEST_F(MixTest, AListingThatCannotBeWrittenWholeAddsNothing)
{
    fastClock();
    registry::saveSetting("velloquin", "fileTypes", "type1", "mp3");
    for (int i = 1; i <= 120; ++i)
        writeFile(playerDir() + QString("/Mix/A song with a rather long name %1.mp3").arg(i, 3, 10, QChar('0')), "x");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    // The program's folder is full: the listing is cut, and nothing of it is listed.
    expectMsgBox("The Mix Disc folder E:\\Mix\\ could not be listed whole: the command processor could not write the listing " +
                     appPath() + "\\~mixdisc.lst.\r\nNothing was added to the Mix Disc list.",
                 vbOK);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        mixDiscMan::exploreFolder();
    }
    EXPECT_EQ(mixDiscMan::getSongCount(), 0);
    EXPECT_TRUE(log().contains("could not be listed whole"));
    // With room again, every song is listed.
    mixDiscMan::exploreFolder();
    EXPECT_EQ(mixDiscMan::getSongCount(), 120);
}

TEST_F(MixTest, SyncCopiesOfflineSongsGroupedByVolumeAndMarksThemOnline)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    writeFile(tmp("src/one.mp3"), "1");
    writeFile(tmp("src/twelve.mp3"), "12");
    writeFile(tmp("src/three.mp3"), "333");
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    const QString src = win(tmp("src"));
    add("one", 1, src, "B");
    for (int i = 2; i <= 10; ++i)
        add(QString("x%1").arg(i), 0);
    add("three", 3, src, "A", "three.mp3");
    mixDiscMan::moveSongWithinList(11, 3, true);
    add("twelve", 2, src, "A");
    for (int n = 1; n <= 12; ++n)
        if (n != 1 && n != 3 && n != 12)
            mixDiscMan::songAt(n)->offline(false);
    mixDiscMan::syncMixDisc();
    const QString log = this->log();
    const int a = log.indexOf("to song:12 title:twelve");
    const int b = log.indexOf("to song:3 title:three");
    const int c = log.indexOf("to song:1 title:one");
    EXPECT_TRUE(a >= 0 && a < b && b < c) << log.toStdString();
    for (const char* name : {"one.mp3", "twelve.mp3", "three.mp3"})
        EXPECT_TRUE(QFile::exists(playerDir() + "/Mix/" + name)) << name;
    songPtr one = mixDiscMan::songAt(1);
    EXPECT_FALSE(one->offline());
    EXPECT_EQ(one->folder(), "E:\\Mix");
    EXPECT_EQ(one->storedShortFilename(), "");
    EXPECT_FALSE(mixDiscMan::unsyncedChanges());
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
    EXPECT_FALSE(mixDiscMan::syncRunning());
}

// A sync of a disc of many songs lets the window answer as it puts the songs in order and notes
// the files they hold, before its progress window shows; every song is still copied.
TEST_F(MixTest, TheWindowAnswersAsASyncOfManySongsStarts)
{
    constexpr int kSongs = 256;
    frmSettings::get()->chkShowBat->setChecked(false);
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    for (int i = 1; i <= kSongs; ++i) {
        writeFile(tmp(QString("src/s%1.mp3").arg(i)), QByteArray(64, char('a' + i % 26)));
        add(QString("s%1").arg(i), 64, win(tmp("src")));
    }
    int turnsBeforeWindow = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (frmLog::get()->text().contains("Organizing a list of songs") &&
            !(frmSyncMixDisc::exists() && frmSyncMixDisc::get()->isVisible()))
            ++turnsBeforeWindow;
    });
    ticker.start(0);
    turnAtEveryLook(true);
    mixDiscMan::syncMixDisc();
    turnAtEveryLook(false);
    ticker.stop();
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
    // A turn every 64 songs of each walk: the songs put in order, taken in order, their files noted.
    EXPECT_GE(turnsBeforeWindow, 3 * kSongs / 64 - 1);
    for (int n = 1; n <= kSongs; ++n)
        EXPECT_FALSE(mixDiscMan::songAt(n)->offline()) << n;
}

// On a later day the folder the user stored is the disc's folder before the settings window is
// opened (also where it was stored as the shell writes it); with none stored the sync refuses as
// the fill does, and nothing is copied anywhere.
TEST_F(MixTest, TheStoredFolderIsTheDiscsFromTheStartAndASyncWithoutOneIsRefused)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    writeFile(tmp("src/one.mp3"), "1");
    const QString src = win(tmp("src"));
    const QString stored[2] = {"E:\\Mix", playerDir() + "/Mix"};
    for (const QString& folder : stored) {
        SCOPED_TRACE(folder.toStdString());
        mixDiscMan::reset();
        QDir(playerDir() + "/Mix").removeRecursively();
        QDir().mkpath(playerDir() + "/Mix");
        registry::saveSetting("velloquin", "mixDisc", "outputFolder", folder);
        mixDiscMan::setDiscCapacity(100 * MB);
        add("one", 1, src);
        EXPECT_EQ(mixDiscMan::outputFolder(), "E:\\Mix\\");
        mixDiscMan::syncMixDisc();
        EXPECT_EQ(readFile(playerDir() + "/Mix/one.mp3"), "1");
        EXPECT_FALSE(mixDiscMan::songAt(1)->offline());
        EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
    }

    // A name of this run's own, which a copy into a drive's root would show under.
    const QString unique = "vq-unset-" + QFileInfo(tmp()).fileName() + ".mp3";
    writeFile(tmp("src/" + unique), "1");
    mixDiscMan::reset();
    registry::deleteSetting("velloquin", "mixDisc", "outputFolder");
    mixDiscMan::setDiscCapacity(100 * MB);
    add("unset", 1, src, "", unique);
    const QStringList before = QDir(playerDir()).entryList(QDir::Files);
    expectMsgBox("The Mix Disc is not set up yet.", vbOK);
    mixDiscMan::syncMixDisc();
    EXPECT_FALSE(mixDiscMan::syncRunning());
    EXPECT_TRUE(mixDiscMan::songAt(1)->offline());
    EXPECT_EQ(QDir(playerDir()).entryList(QDir::Files), before);
    EXPECT_FALSE(QFile::exists(home() + "/" + unique));
    const bool inRoot = QFile::exists("/" + unique);
    QFile::remove("/" + unique);
    EXPECT_FALSE(inRoot);
}

TEST_F(MixTest, AVolumeLabelHoldingABarStillNamesItsSongInTheSyncOrder)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    writeFile(tmp("src/bar.mp3"), "1");
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    add("bar", 1, win(tmp("src")), "Disc|9");
    mixDiscMan::syncMixDisc();
    EXPECT_TRUE(log().contains("to song:1 title:bar")) << log().toStdString();
    EXPECT_TRUE(QFile::exists(playerDir() + "/Mix/bar.mp3"));
}

TEST_F(MixTest, OnlyACompleteSyncBurnsTheDisc)
{
    fastClock();
    frmSettings* f = frmSettings::get();
    f->chkShowBat->setChecked(false);
    f->setPluginScript(3, "echo $L> \"$X\\burned.txt\"");
    mixDiscMan::setOutputFolder(win(playerDir()));
    mixDiscMan::setDiscCapacity(100 * MB);
    mixDiscMan::setBurnAfterSync(true);
    add("missing", 1, "C:\\nowhere\\at\\all");
    mixDiscMan::songAt(1)->album("Lantern \"Maps\"");
    add("later", 1, "C:\\nowhere\\at\\all");
    frmFindFile::scriptAnswer(3);
    mixDiscMan::syncMixDisc();
    frmFindFile::clearScript();
    EXPECT_EQ(status(), "Mix Disc sync was cancelled before it was completed");
    EXPECT_FALSE(QFile::exists(playerDir() + "/burned.txt"));
    EXPECT_TRUE(mixDiscMan::unsyncedChanges());
    EXPECT_TRUE(mixDiscMan::songAt(1)->offline());
    EXPECT_FALSE(log().contains("syncSong# 2"));

    // Both songs found: the sync completes and the burner runs.
    writeFile(tmp("src/missing.mp3"), "1");
    writeFile(tmp("src/later.mp3"), "2");
    mixDiscMan::songAt(1)->folder(win(tmp("src")));
    mixDiscMan::songAt(2)->folder(win(tmp("src")));
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(status(), "Done burning CD");
    // The album goes into the batch quoted and without its own quotes.
    EXPECT_EQ(readFile(playerDir() + "/burned.txt").trimmed(), "\"Lantern Maps\"");
    EXPECT_FALSE(f->chkShowBat->isChecked());

    // A path holding what would end its quotes goes in the form the command processor takes
    // back to those characters: the files it names are the files copied.
    EXPECT_EQ(mixDiscMan::syncCommand(false, "C:\\a \"b\"\\", "x|y.mp3", "c>d.mp3"),
              QString("copy /Y \"C:\\a \uF022b\uF022\\x\uF07Cy.mp3\" \"") + mixDiscMan::outputFolder() +
                  "c\uF03Ed.mp3\"");
}

TEST_F(MixTest, ContinuousPlaybackMovesOnAtEachEndOfSongUntilStopped)
{
    frmSettings::get()->opnSongPlayer[0]->setChecked(true);
    const QString src = win(tmp("src"));
    for (const char* name : {"one", "two", "three"}) {
        if (QString(name) != "two")
            writeFile(tmp(QString("src/%1.mp3").arg(name)), "1");
        add(name, 1, src);
    }
    mixDiscMan::playCheckedSongs(); // nothing checkmarked: continuous playback from the first song
    ASSERT_TRUE(mixDiscMan::continuousPlay());
    EXPECT_TRUE(frmMain::get()->tmrPlayback->isActive());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), src + "\\one.mp3");
    playerReachesEnd(); // "two" has no file
    EXPECT_EQ(mixDiscMan::getPlayingSongID(), mixDiscMan::getSongID(3));
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), src + "\\three.mp3");
    playerReachesEnd();
    EXPECT_EQ(mixDiscMan::getPlayingSongID(), mixDiscMan::getSongID(1));
    mixDiscMan::playCheckedSongs(); // again: stops
    EXPECT_FALSE(mixDiscMan::continuousPlay());
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_FALSE(frmMain::get()->tmrPlayback->isActive());
}

TEST_F(MixTest, TheBurnerIsCheckedWhenABurnStartsNotAtStartUp)
{
    fastClock();
    registry::saveSetting("velloquin", "mixDisc", "burnAfterSync", "1");
    registry::saveSetting("velloquin", "plugins", "burnerData", "");
    registry::saveSetting("velloquin", "plugins", "burnerAudio", "echo audio> \"$X\\burned.txt\"");
    mainModule::loadSettings(); // no question at start-up, and the flag stays
    EXPECT_TRUE(mixDiscMan::burnAfterSync());

    frmSettings::get()->chkShowBat->setChecked(false);
    frmSettings::get()->chkTrackNumFilename->setChecked(false);
    mixDiscMan::setOutputFolder(win(playerDir()));
    mixDiscMan::setDiscCapacity(100 * MB);
    writeFile(tmp("src/a.mp3"), "1");
    add("a", 1, win(tmp("src")));
    // A data disc has no burner: the sync says so when it would burn, and burns nothing.
    expectMsgBox("I cannot burn CDs yet because the CD burning plugin is not configured.", vbOK);
    mixDiscMan::syncMixDisc();
    EXPECT_TRUE(QFile::exists(playerDir() + "/a.mp3"));
    EXPECT_FALSE(QFile::exists(playerDir() + "/burned.txt"));

    // An audio disc uses its own script.
    mixDiscMan::setAudioDisc(true);
    mixDiscMan::songAt(1)->offline(true);
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(readFile(playerDir() + "/burned.txt").trimmed(), "audio");
    mixDiscMan::setBurnAfterSync(false);
}

TEST_F(MixTest, ABurnWaitsAsleepAndTheWindowAnswersMeanwhile)
{
    // A burner that takes three seconds, run by the real command processor on the real clock;
    // it leaves a file once it has slept.
    frmSettings* f = frmSettings::get();
    f->chkShowBat->setChecked(false);
    const QString slept = tmp("slept.txt");
    f->setPluginScript(2, "sleep 3\r\necho slept> \"" + win(slept) + "\"");
    mixDiscMan::setAudioDisc(true);
    add("a", 1, win(tmp("src")));
    // Turns of the loop while the burner still sleeps.
    int turnsWhileBurning = 0;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!QFile::exists(slept))
            ++turnsWhileBurning;
    });
    during.start(100);
    const LoopPasses loop;
    mixDiscMan::burnCD();
    during.stop();
    EXPECT_EQ(status(), "Done burning CD");
    EXPECT_TRUE(QFile::exists(slept)); // it waited for the burner
    // Asleep: the loop looked for events a few times for each timer it woke for (a few hundred
    // over the burn); a wait that spins looks thousands of times a second.
    EXPECT_LT(loop.passes(), 1500) << "the wait spun";
    // Answering: the loop turned all along, some thirty times; a wait that blocked would let it
    // turn once, at the end.
    EXPECT_GE(turnsWhileBurning, 5) << "the window's timer did not fire while the burn ran";
}

// What the burner ended with decides what the user is told: a burner that is missing or fails
// burned no disc, and a script that ends early (an "exit" in it) ends the wait all the same.
TEST_F(MixTest, ABurnSaysWhatTheBurnerEndedWith)
{
    frmSettings::get()->chkShowBat->setChecked(false);
    mixDiscMan::setAudioDisc(true);
    mixDiscMan::setOutputFolder(win(playerDir()));
    add("a", 1, win(tmp("src")));
    QTimer guard; // only against a wait without end: the burn's batch is ended there
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { batchThread::endAll(); });
    const QString notBurned = "The disc was not burned: the burner ";
    const struct {
        const char* script;
        QString status;
    } cases[] = {
        {"nosuchburner -v dev=/dev/sr0 -audio \"$X\"", notBurned + "nosuchburner ended with an error: no such program was found"},
        {"rem a burner that fails\r\n\"C:\\bin\\false\" -audio \"$X\"\r\necho after", notBurned + "false ended with an error"},
        {"echo burned> \"$X\\burned.txt\"\r\nexit\r\n", "Done burning CD"}, // its exit closes its window
        // A script's own exit code is its result, and a pause goes on at once with no one to press a key.
        {"echo burned> \"$X\\burned.txt\"\r\nexit 0\r\nfalse", "Done burning CD"},
        {"echo burned> \"$X\\burned.txt\"\r\n@EXIT /B 0", "Done burning CD"},
        {"true\r\npause", "Done burning CD"},
        {"true\r\npause\r\nexit 0", "Done burning CD"},
        {"true\r\nexit 3", notBurned + "true ended with an error"},
        {"false\r\nif errorlevel 1 exit /b 1\r\ntrue", notBurned + "true ended with an error"},
        {"\"C:\\bin\\false\"\r\nexit", notBurned + "false ended with an error"},
        {"true", "Done burning CD"},
        // A line the command processor cannot run fails the burn, as a burner that failed does;
        // a block whose test it cannot run is passed over whole.
        {"true\r\nwodim -v dev=/dev/sr0 -audio \"$X\" 2>&1 | tee \"$X\\burn.log\"", notBurned + "wodim ended with an error"},
        {"true\r\nif \"$R\"==\"\" (\r\n  echo burned> \"$X\\burned.txt\"\r\n)", notBurned + "true ended with an error"},
        {"true\r\nif exist \"$X\" (\r\n  true\r\n) else (\r\n  false\r\n)", "Done burning CD"},
        {"true\r\nif not exist \"$X\" (\r\n  true\r\n) else (\r\n  false\r\n)", notBurned + "false ended with an error"},
        // A block never closed takes the batch's own last lines with it, and a goto to no label
        // ends the batch there: the burn ends all the same, and says it cannot tell.
        {"true\r\nif \"$R\"==\"x\" (\r\n  echo burned> \"$X\\burned.txt\"", "The disc may not have been burned: the burner ended before its result could be read"},
        {"true\r\ngoto burnIt\r\n:burnit2\r\ntrue", "The disc may not have been burned: the burner ended before its result could be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        frmSettings::get()->setPluginScript(2, c.script);
        QFile::remove(playerDir() + "/burned.txt");
        const qsizetype logged = log().size();
        guard.start(20000);
        mixDiscMan::burnCD();
        guard.stop();
        EXPECT_EQ(status().toStdString(), c.status.toStdString());
        const QString said = log().mid(logged);
        if (c.status.startsWith("Done"))
            EXPECT_FALSE(said.contains("Error in mixDiscMan.burnCD()")) << said.toStdString();
        else
            EXPECT_TRUE(said.contains("Error in mixDiscMan.burnCD() : " + c.status + " [")) << said.toStdString();
        if (QString(c.script).startsWith("echo"))
            EXPECT_EQ(readFile(playerDir() + "/burned.txt").trimmed(), "burned");
        else
            EXPECT_FALSE(QFile::exists(playerDir() + "/burned.txt"));
        EXPECT_EQ(QDir(home()).entryList({"~*", "thread*"}, QDir::Files), QStringList());
        EXPECT_FALSE(frmSettings::get()->chkShowBat->isChecked());
    }
}

// A burner run through a shell leaves a child of the shell's: stopping the burn (as Exit does)
// ends it with the shell, and a child left in the background by a burn that worked ends with
// the batch. Nothing of a burn runs on after it. The children are this test's own sleep, named
// by its folder: another run of the tests beside it is not looked at.
TEST_F(MixTest, StoppingABurnEndsTheBurnersWholeGroupAndNothingOutlivesABurn)
{
    const otherProcess::EndsWhatNames leftovers(tmp()); // whatever fails, nothing of it runs on
    const QString sleep = otherProcess::ownProgram(tmp(), "sleep");
    frmSettings::get()->chkShowBat->setChecked(false);
    mixDiscMan::setAudioDisc(true);
    add("a", 1, win(tmp("src")));

    frmSettings::get()->setPluginScript(2, "sh -c \"'" + sleep + "' 307; echo done\"");
    QTimer stopper; // the burn is stopped once the shell's child runs
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (otherProcess::anyNames(sleep + " 307")) {
            stopper.stop();
            batchThread::endAll();
        }
    });
    stopper.start(20);
    mixDiscMan::burnCD();
    EXPECT_EQ(status(), "The disc was not burned: the burn was stopped");
    EXPECT_FALSE(otherProcess::anyNames(sleep + " 307"));

    frmSettings::get()->setPluginScript(2, "sh -c \"'" + sleep + "' 308 &\"");
    mixDiscMan::burnCD();
    EXPECT_EQ(status(), "Done burning CD");
    EXPECT_FALSE(otherProcess::anyNames(sleep + " 308"));
    EXPECT_EQ(QDir(home()).entryList({"~*", "thread*"}, QDir::Files), QStringList());
}

TEST_F(MixTest, ACopyThatFailedLeavesItsSongWhereItWasAndTheListUnsynced)
{
    fastClock();
    frmSettings* f = frmSettings::get();
    f->chkShowBat->setChecked(false);
    f->setPluginScript(3, "echo burned> \"$X\\burned.txt\"");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    mixDiscMan::setBurnAfterSync(true);
    const QString src = win(tmp("src"));
    writeFile(tmp("src/good.mp3"), "good");
    writeFile(tmp("src/bad.mp3"), "bad");
    QDir().mkpath(playerDir() + "/Mix/bad.mp3"); // a folder where the copy belongs
    add("good", 4, src);
    add("bad", 3, src);
    mixDiscMan::setUnsyncedChanges(true);
    mixDiscMan::syncMixDisc();
    songPtr bad = mixDiscMan::songAt(2);
    EXPECT_TRUE(bad->offline());
    EXPECT_EQ(bad->folder(), src);
    EXPECT_EQ(bad->longFilename(), "bad.mp3");
    EXPECT_TRUE(log().contains("Error in mixDiscMan.sync_next() : the copy [E:\\Mix\\bad.mp3] of")) << log().toStdString();
    EXPECT_FALSE(mixDiscMan::songAt(1)->offline());
    EXPECT_EQ(status(), "Mix Disc sync ended, but 1 song could not be copied: bad");
    EXPECT_TRUE(mixDiscMan::unsyncedChanges());
    EXPECT_FALSE(QFile::exists(playerDir() + "/Mix/burned.txt"));
    mixDiscMan::setBurnAfterSync(false);
}

// Names that only look alike are copied to the disc each under a name of its own: a byte that is
// not text, a real U+FFFD and a private-use character held as real text.
TEST_F(MixTest, NamesThatOnlyLookAlikeAreCopiedUnderNamesOfTheirOwn)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    QDir().mkpath(tmp("look"));
    const QByteArray look = tmp("look").toUtf8();
    const QByteArray names[] = {"a\xe9.mp3", "a\xef\xbf\xbd.mp3", "x\xef\x83\xa9.mp3"};
    for (int i = 0; i < 3; ++i) {
        FILE* f = std::fopen((look + "/" + names[i]).constData(), "wb");
        ASSERT_TRUE(f);
        std::fwrite("0123456789abc", 1, size_t(10 + i), f);
        std::fclose(f);
        add(QString("t%1").arg(i), 10 + i, win(tmp("look")), "", drives::fromHostBytes(names[i]));
    }
    mixDiscMan::setUnsyncedChanges(true);
    mixDiscMan::syncMixDisc();
    std::remove((look + "/" + names[0]).constData()); // Qt's own removal passes over it
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder") << log().toStdString();
    QStringList copies = QDir(playerDir() + "/Mix").entryList(QDir::Files);
    copies.sort();
    EXPECT_EQ(copies, QStringList({"axE9.mp3", "a\uFFFD.mp3", "x\uF0E9.mp3"}));
    EXPECT_EQ(QFileInfo(playerDir() + "/Mix/x\uF0E9.mp3").size(), 12);
}

TEST_F(MixTest, AShortCopyIsNoCopyAndNoDiscIsBurned)
{
    // The copy has half of its source's bytes, as a drive that lost the end of a write leaves
    // it: the batch is held as it opens the song's file, the file it opened is cut to half, and
    // a whole file takes its place under its name before the batch goes on.
    const QString copy = playerDir() + "/Mix/half.mp3";
    frmSettings* f = frmSettings::get();
    f->chkShowBat->setChecked(false);
    f->setPluginScript(3, "echo burned> \"$X\\burned.txt\"");
    const QString src = win(tmp("src"));
    writeFile(tmp("src/whole.mp3"), QByteArray(50, 'w'));
    writeFile(tmp("src/half.mp3"), QByteArray(200, 'h'));
    mixDiscMan::reset();
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    mixDiscMan::setBurnAfterSync(true);
    add("whole", 50, src);
    add("half", 200, src);
    FileHoldWhen held(tmp("src/half.mp3"), [this] {
        const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
        return log.contains("Constructed sync command [") && log.contains("half.mp3\"]");
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!held.hold() || !held.hold()->waitedFor())
            return;
        look.stop();
        EXPECT_TRUE(held.hold()->cutTo(100));
        writeFile(tmp("whole.tmp"), QByteArray(200, 'h'));
        QFile::remove(tmp("src/half.mp3"));
        QFile::rename(tmp("whole.tmp"), tmp("src/half.mp3"));
        held.hold()->release();
    });
    look.start(1);
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(QFileInfo(copy).size(), 100); // the batch did copy it
    songPtr half = mixDiscMan::songAt(2);
    EXPECT_TRUE(half->offline());
    EXPECT_EQ(half->folder(), src);
    EXPECT_EQ(half->longFilename(), "half.mp3");
    EXPECT_FALSE(mixDiscMan::songAt(1)->offline());
    EXPECT_TRUE(log().contains("Error in mixDiscMan.sync_next() : the copy [E:\\Mix\\half.mp3] has 100 bytes, its source [" +
                               src + "\\half.mp3] 200"))
        << log().toStdString();
    EXPECT_EQ(status(), "Mix Disc sync ended, but 1 song could not be copied: half");
    EXPECT_TRUE(mixDiscMan::unsyncedChanges());
    EXPECT_TRUE(log().contains("Not burning the disc: the sync did not copy every song"));
    EXPECT_FALSE(QFile::exists(playerDir() + "/Mix/burned.txt"));
    mixDiscMan::setBurnAfterSync(false);
}

TEST_F(MixTest, ThreeAndFourSongsOfOneNameAreNumberedOnceAlsoAfterAReorder)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    // Song i is a file "Ember.mp3" of i bytes of its own letter, in a folder of its own.
    const auto bytes = [](int i) { return QByteArray(i, static_cast<char>('a' + i)); };
    const auto addEmber = [&](int i) {
        writeFile(tmp(QString("s%1/Ember.mp3").arg(i)), bytes(i));
        add(QString::number(i), i, win(tmp(QString("s%1").arg(i))), "", "Ember.mp3");
    };
    for (int songs : {3, 4}) {
        SCOPED_TRACE(songs);
        mixDiscMan::reset();
        QDir(playerDir() + "/Mix").removeRecursively();
        QDir().mkpath(playerDir() + "/Mix");
        mixDiscMan::setOutputFolder("E:\\Mix");
        mixDiscMan::setDiscCapacity(100 * MB);
        QStringList names;
        for (int i = 1; i <= songs + 1; ++i)
            names << (i == 1 ? QString("Ember.mp3") : QString("Ember (%1).mp3").arg(i));
        // Each song in the output folder in its own file, holding its own bytes.
        const auto expectOwnFiles = [&](int count) {
            QStringList inFolder = QDir(playerDir() + "/Mix").entryList(QDir::Files);
            QStringList wanted = names.mid(0, count);
            inFolder.sort();
            wanted.sort();
            EXPECT_EQ(inFolder.join(" | ").toStdString(), wanted.join(" | ").toStdString());
            for (int n = 1; n <= mixDiscMan::getSongCount(); ++n) {
                const songPtr s = mixDiscMan::songAt(n);
                EXPECT_FALSE(s->offline()) << n;
                EXPECT_EQ(readFile(playerDir() + "/Mix/" + s->longFilename()), bytes(s->title().toInt()))
                    << s->longFilename().toStdString();
            }
        };
        for (int i = 1; i <= songs; ++i)
            addEmber(i);
        mixDiscMan::syncMixDisc();
        for (int n = 1; n <= songs; ++n)
            EXPECT_EQ(mixDiscMan::songAt(n)->longFilename().toStdString(), names[n - 1].toStdString());
        expectOwnFiles(songs);
        // The last song dropped on the first, and one more of the name: it takes the next number.
        mixDiscMan::moveSong(songs, 1);
        addEmber(songs + 1);
        mixDiscMan::syncMixDisc();
        EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
        EXPECT_EQ(mixDiscMan::songAt(songs + 1)->longFilename().toStdString(), names[songs].toStdString());
        expectOwnFiles(songs + 1);
    }
}

TEST_F(MixTest, SongsThatWontFitStayOffAndSameNamesGetFilesOfTheirOwn)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(10);
    writeFile(tmp("one/Ember.mp3"), "first");
    writeFile(tmp("two/Ember.mp3"), "other");
    writeFile(tmp("big/Huge.mp3"), "far too big");
    add("Ember", 5, win(tmp("one")));
    add("Huge", 11, win(tmp("big")));
    add("Ember again", 5, win(tmp("two")), "", "Ember.mp3");
    EXPECT_EQ(mixDiscMan::songAt(2)->outputDevice(), -1);
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(readFile(playerDir() + "/Mix/Ember.mp3"), "first");
    EXPECT_EQ(readFile(playerDir() + "/Mix/Ember (2).mp3"), "other");
    EXPECT_FALSE(QFile::exists(playerDir() + "/Mix/Huge.mp3"));
    EXPECT_TRUE(mixDiscMan::songAt(2)->offline());
    EXPECT_TRUE(log().contains("Not copying song# 2 [Huge]: it won't fit on the disc"));
    EXPECT_EQ(mixDiscMan::songAt(3)->longFilename(), "Ember (2).mp3");
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
}

TEST_F(MixTest, PlaylistOfCheckedSongsAndTheExport)
{
    writeFile(tmp("src/here.mp3"), "1");
    const QString src = win(tmp("src"));
    add("here", 1, src);
    add("gone", 1, src);
    mixDiscMan::checkAll(true);
    mixDiscMan::playCheckedSongs();
    QStringList lines;
    ASSERT_TRUE(textfile::readLines(appPath() + "\\~tmpPlaylist.m3u", lines));
    EXPECT_EQ(lines, QStringList({tmp("src/here.mp3")})); // the host path: other players open it too
    ASSERT_TRUE(frmPlayer::exists());
    EXPECT_TRUE(frmPlayer::get()->isVisible());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), appPath() + "\\~tmpPlaylist.m3u");
    EXPECT_EQ(frmPlayer::get()->wmp->entries(), lines);
    EXPECT_EQ(status(), "Playing 1 songs.") << "the song whose file is gone went nowhere";
    EXPECT_EQ(mixDiscMan::getCheckedFileList(), "\"" + src + "\\here.mp3\" \"" + src + "\\gone.mp3\"");

    QString opened;
    shell::setOpener([&](const QString& t) {
        opened = t;
        return true;
    });
    expectMsgBox("You have not selected any fields to print", vbOK);
    mixDiscMan::exportHTML(appPath() + "\\list.html", {"", "Title"});
    EXPECT_FALSE(QFile::exists(home() + "/list.html"));
    expectMsgBox("The file was created, would you like to view it now?", vbYes);
    mixDiscMan::exportHTML(appPath() + "\\list.html", {"Title", " ", "Artist"});
    const QString html = QString::fromUtf8(readFile(home() + "/list.html"));
    EXPECT_TRUE(html.contains("<td align=center colspan=2><strong>Mix Disc</strong></td>"));
    EXPECT_EQ(opened, QUrl::fromLocalFile(home() + "/list.html").toString());

    mixDiscMan::setSongRating(3, 10);
    EXPECT_TRUE(log().contains("Error in mixDiscMan.setSongRating() : supplied songNum (3) is invalid"));
}

}

namespace {

TEST_F(MixTest, TheFillNeedsRoomAndStopsWhenTheLibraryHasNothingMoreToGive)
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 3; ++i)
        b += "<song>\r\n IDnum:" + QByteArray::number(100 + i) + "\r\n title:T" + QByteArray::number(i) +
             "\r\n rating:-50\r\n duration:3:00\r\n size:1048576\r\n path:C:\\m\r\n longFilename:f" +
             QByteArray::number(i) + ".mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    frmSettings::get()->chkIgnoreOffline->setChecked(false);
    expectMsgBox("The Mix Disc is not set up yet.", vbOK);
    mixDiscMan::fillRandom();
    mixDiscMan::setDiscCapacity(0.5 * MB);
    add("filler", 0.5 * MB);
    expectMsgBox("There is no free space left on the Mix Disc for random songs.", vbOK);
    mixDiscMan::fillRandom();

    // Room enough, but every song drawn is passed over by its chance.
    mixDiscMan::reset();
    mixDiscMan::setDiscCapacity(100 * MB);
    QTimer watchdog; // only a safety net for a fill that would never end by itself
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
    watchdog.start(60000);
    mixDiscMan::pickRandomSongs(false);
    EXPECT_EQ(status(), "Stopped choosing random songs: none of the last 500 songs drawn could be added");
    EXPECT_EQ(mixDiscMan::getSongCount(), 0);

    // Songs the size limit leaves out, every one: the fill says so without drawing.
    frmSettings::get()->chkIgnoreSmall->setChecked(true);
    frmSettings::get()->txtIgnoreSmall->setText("2");
    frmSettings::get()->chkIgnoreSmallMinutes->setChecked(false);
    frmSettings::get()->chkIgnoreBig->setChecked(false);
    frmSettings::get()->chkIgnoreBigMinutes->setChecked(false);
    mixDiscMan::pickRandomSongs(false);
    EXPECT_EQ(status(), "No random songs were chosen: the Randomizing settings leave out every song of your library "
                        "(songs below 2 MB).");
    EXPECT_EQ(mixDiscMan::getSongCount(), 0);
    libraryMan::closeLibrary(false);
}

// The settings window closed with its changes unsaved offers to save them; a save that does not
// happen (the folder cannot be made: the drive it was to go on is gone) keeps the window open
// with what was typed, and the settings as they were.
TEST_F(MixTest, ClosingTheSettingsWindowStopsWhenTheSaveAskedForFails)
{
    expectModal("Manage Mix Disc", [this](QWidget* w) {
        auto* f = static_cast<frmManageMixDisc*>(w);
        f->show();
        const QString typed = appPath() + "\\pulled\\Disc";
        f->txtOutputFolder->setText(typed);
        f->opnDiscType[3]->setChecked(true);
        expectMsgBox("Save changes?", vbYes);
        expectMsgBox("I couldn't make the folder " + typed, vbOK);
        EXPECT_FALSE(f->close());
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->txtOutputFolder->text(), typed);
        EXPECT_FALSE(mixDiscMan::settingsSaved());
        expectMsgBox("Save changes?", vbCancel);
        EXPECT_FALSE(f->close());
        expectMsgBox("Save changes?", vbNo);
        EXPECT_TRUE(f->close());
        return 0;
    });
    mixDiscMan::showSettings();
    EXPECT_EQ(registry::getSetting("velloquin", "mixDisc", "outputFolder", "<none>"), "<none>");
    EXPECT_EQ(registry::getSetting("velloquin", "mixDisc", "discType", "<none>"), "<none>");
    EXPECT_DOUBLE_EQ(mixDiscMan::capacityBytes(), 0);
}

TEST_F(MixTest, DoneBooksTheListedSongsOnTheNewDisc)
{
    // Songs listed before the disc is set up do not fit a disc of 0 bytes.
    add("one", 300 * MB);
    add("two", 500 * MB);
    add("three", 100 * MB);
    EXPECT_EQ(mixDiscMan::songAt(1)->outputDevice(), -1);
    expectModal("Manage Mix Disc", [](QWidget* w) {
        static_cast<frmManageMixDisc*>(w)->opnDiscType[3]->setChecked(true); // data CD, 700 MB
        EXPECT_TRUE(mixDiscMan::setMDsettings());
        return 0;
    });
    mixDiscMan::showSettings();
    EXPECT_DOUBLE_EQ(mixDiscMan::usedBytes(), 400 * MB);
    EXPECT_DOUBLE_EQ(mixDiscMan::remainingBytes(), 300 * MB);
    EXPECT_EQ(mixDiscMan::songAt(2)->outputDevice(), -1);
    EXPECT_EQ(mixDiscMan::songAt(3)->outputDevice(), 1);
    EXPECT_EQ(frmMain::get()->picMode[2]->toolTip(), "57% Full");
}

TEST_F(MixTest, DoneMakesTheFolderSetsTheDiscAndExploresIt)
{
    fastClock();
    // First use: the window shows the defaults.
    expectModal("Manage Mix Disc", [](QWidget* w) {
        auto* f = static_cast<frmManageMixDisc*>(w);
        EXPECT_TRUE(f->opnDiscType[1]->isChecked());
        EXPECT_EQ(f->txtCustomSize->text(), "650");
        EXPECT_TRUE(f->chkCustomUseModifiers->isChecked());
        EXPECT_TRUE(mixDiscMan::setMDsettings());
        return 0;
    });
    mixDiscMan::showSettings();
    EXPECT_TRUE(QDir(home() + "/My Mix Disc").exists());
    EXPECT_DOUBLE_EQ(mixDiscMan::capacityBytes(), 734003200);
    EXPECT_TRUE(mixDiscMan::isAudioDisc());
    EXPECT_EQ(mixDiscMan::discStatus(), 2);
    EXPECT_TRUE(log().contains(" -> done"));

    expectModal("Manage Mix Disc", [this](QWidget* w) {
        auto* f = static_cast<frmManageMixDisc*>(w);
        // The folder exists now: No keeps everything as it was.
        expectMsgBox("appears to already exist, it may have files in it.  Use it anyway?", vbNo);
        EXPECT_FALSE(mixDiscMan::setMDsettings());
        f->opnDiscType[5]->setChecked(true);
        f->txtCustomSize->setText("5");
        expectMsgBox("appears to already exist", vbYes);
        expectMsgBox("Are you sure you want your Mix Disc size set to a mear 5 megabytes?", vbNo);
        EXPECT_FALSE(mixDiscMan::setMDsettings());
        EXPECT_DOUBLE_EQ(mixDiscMan::capacityBytes(), 734003200);
        f->txtOutputFolder->setText(appPath() + "\\no\\such\\place");
        expectMsgBox("I couldn't make the folder", vbOK);
        EXPECT_FALSE(mixDiscMan::setMDsettings());
        // Text that is no full path, and a file's path, are refused by name by "Done": the
        // window stays and nothing is made.
        writeFile(home() + "/taken.mp3", "x");
        const std::pair<QString, QString> refused[] = {
            {"Disc", "\"Disc\" is not a full path"},
            {appPath() + "\\taken.mp3", "\"" + appPath() + "\\taken.mp3\" is a file, not a folder"},
        };
        const QString folderBefore = mixDiscMan::outputFolder();
        for (const auto& [typed, said] : refused) {
            f->txtOutputFolder->setText(typed);
            expectMsgBox(said, vbOK);
            click(f->lbcDone);
            EXPECT_EQ(mixDiscMan::outputFolder(), folderBefore);
        }
        EXPECT_FALSE(QDir("Disc").exists());
        return 0;
    });
    mixDiscMan::showSettings();
    EXPECT_EQ(registry::getSetting("velloquin", "mixDisc", "discType", ""), "1");

    // A folder typed as the shell writes it is made, shown and stored in its drive form.
    expectModal("Manage Mix Disc", [this](QWidget* w) {
        auto* f = static_cast<frmManageMixDisc*>(w);
        f->txtOutputFolder->setText(playerDir() + "/Disc");
        EXPECT_TRUE(mixDiscMan::setMDsettings());
        EXPECT_EQ(f->txtOutputFolder->text(), "E:\\Disc");
        return 0;
    });
    mixDiscMan::showSettings();
    EXPECT_TRUE(QDir(playerDir() + "/Disc").exists());
    EXPECT_EQ(mixDiscMan::outputFolder(), "E:\\Disc\\");
    EXPECT_EQ(registry::getSetting("velloquin", "mixDisc", "outputFolder", ""), "E:\\Disc");
}

// First use: the output folder is not made yet. Browse shows where it will be made, and
// "Create New Folder" makes a folder there or says why it cannot; the folder typed stays until
// the user chooses another.
TEST_F(MixTest, BrowseShowsWhereTheFolderWillBeMadeAndNewFolderMakesItOrSaysWhyNot)
{
    const QString planned = appPath() + "\\My Mix Disc";
    expectModal("Manage Mix Disc", [&](QWidget* w) {
        auto* f = static_cast<frmManageMixDisc*>(w);
        EXPECT_EQ(f->txtOutputFolder->text(), planned);
        f->lbcBrowse_Click();
        EXPECT_EQ(f->Dir1->path(), appPath()) << "the nearest folder above the one not made yet";
        EXPECT_GT(f->Dir1->count(), 0);
        EXPECT_EQ(f->txtOutputFolder->text(), planned);

        expectInputBox("Enter new folder name", "My Mix Disc");
        f->lbcNewFolder_Click();
        EXPECT_TRUE(QDir(home() + "/My Mix Disc").exists());
        EXPECT_EQ(f->Dir1->path(), planned);
        EXPECT_EQ(f->txtOutputFolder->text(), planned);

        // A folder deeper down that is not made yet shows the nearest one that is; a drive
        // that is not there leaves the list where it was.
        f->txtOutputFolder->setText(planned + "\\Rock\\2026");
        f->lbcBrowse_Click();
        EXPECT_EQ(f->Dir1->path(), planned);
        EXPECT_EQ(f->txtOutputFolder->text(), planned + "\\Rock\\2026");
        f->txtOutputFolder->setText("Q:\\Discs");
        f->lbcBrowse_Click();
        EXPECT_EQ(f->Dir1->path(), planned);

        QDir().mkpath(home() + "/My Mix Disc/Old");
        const struct {
            QString answer;
            const char* why;
        } refused[] = {
            {"Old", "There is already a folder or file named \"Old\" in"},
            {"Rock/2026", "cannot be the name of a folder"},
            {"Rock\\2026", "cannot be the name of a folder"},
            {"..", "cannot be the name of a folder"},
            {"C:", "cannot be the name of a folder"},
            {QString(300, 'a'), "could not be made"},
        };
        for (const auto& r : refused) {
            expectInputBox("Enter new folder name", r.answer);
            expectMsgBox(r.why, vbOK);
            f->lbcNewFolder_Click();
            EXPECT_EQ(f->Dir1->path(), planned) << r.answer.toStdString();
        }
        expectInputBox("Enter new folder name", ""); // Cancel: nothing made, nothing said
        f->lbcNewFolder_Click();
        EXPECT_EQ(QDir(home() + "/My Mix Disc").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Old"}));
        EXPECT_TRUE(log().contains("could not make the folder"));
        return 0;
    });
    mixDiscMan::showSettings();
}

TEST_F(MixTest, AddRefillsTheModifierTableOnAnyButtonAndTheArrowIsDrawn)
{
    frmManageMixDisc* f = frmManageMixDisc::get();
    auto release = [f](Qt::MouseButton button) {
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, f->lbcAddSizeMod->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QMouseEvent up(QEvent::MouseButtonRelease, at, f->lbcAddSizeMod->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(f->lbcAddSizeMod, &press);
        QApplication::sendEvent(f->lbcAddSizeMod, &up);
    };
    auto listed = [f](const QString& type) {
        for (int r = 0; r < f->grid->rows(); ++r)
            if (f->grid->textMatrix(r, 0).compare(type, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    mixDiscMan::fillSizeModifierGrid();
    mixDiscMan::setSizeModifier("ape", 3);
    ASSERT_FALSE(listed("ape"));
    release(Qt::RightButton); // no question, only the table again
    EXPECT_TRUE(listed("ape"));
    mixDiscMan::setSizeModifier("tta", 4);
    release(Qt::MiddleButton);
    EXPECT_TRUE(listed("tta"));
    EXPECT_TRUE(asked().isEmpty());

    // The arrow is a picture the size of its box, with something drawn on it.
    const QPixmap arrow = f->picArrow->pixmap();
    ASSERT_FALSE(arrow.isNull());
    EXPECT_EQ(arrow.size(), f->picArrow->size());
    const QImage img = arrow.toImage();
    int drawn = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            drawn += qAlpha(img.pixel(x, y)) > 128;
    EXPECT_GT(drawn, 100);
}

}

namespace {

// The details window of a mix disc song stays open while the real sync copies the song.
TEST_F(MixTest, ClosingTheDetailsWindowAfterASyncKeepsWhatTheSyncDidAndTheUsersEdits)
{
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);
    writeFile(tmp("src/one.mp3"), "1");
    writeFile(tmp("src/two.mp3"), "22");
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    const QString src = win(tmp("src"));
    for (const char* title : {"one", "two"}) {
        song s;
        s.init(0, QString(title) == "one" ? 1 : 2, QString(title) + ".mp3", QString(title) + ".mp3", src, false, "",
               "");
        s.title(title);
        libraryMan::addSongObject(s, "false");
        mixDiscMan::addSong(*libraryMan::songAt(libraryMan::getSongCount()), "", true);
    }
    ASSERT_TRUE(mixDiscMan::songAt(1)->offline());

    // Closed without an edit: the copy stays online and the list synced.
    mixDiscMan::showSongDetails(1);
    ASSERT_TRUE(frmSongDetails::get()->isVisible());
    mixDiscMan::syncMixDisc();
    ASSERT_TRUE(QFile::exists(playerDir() + "/Mix/one.mp3"));
    ASSERT_FALSE(mixDiscMan::songAt(1)->offline());
    ASSERT_FALSE(mixDiscMan::unsyncedChanges());
    frmSongDetails::get()->close();
    EXPECT_FALSE(frmSongDetails::exists());
    EXPECT_FALSE(mixDiscMan::songAt(1)->offline());
    EXPECT_FALSE(mixDiscMan::unsyncedChanges());
    EXPECT_NE(status(), "Updated song details.");

    // An edit made in the window is still stored, into the song and its library copy alike.
    mixDiscMan::showSongDetails(2);
    frmSongDetails::get()->txtSongDetails[0]->setText("Two, renamed");
    frmSongDetails::get()->close();
    EXPECT_EQ(mixDiscMan::songAt(2)->title(), "Two, renamed");
    EXPECT_EQ(libraryMan::songAt(2)->title(), "Two, renamed");
    EXPECT_FALSE(mixDiscMan::songAt(2)->offline());
    EXPECT_EQ(status(), "Updated song details.");
}

}

namespace {

TEST_F(MixTest, EmptyingTheTrashLeavesEveryFileThatTheRefilledDiscHolds)
{
    // A disc synced, cleared (its copies go to the trash marked for deletion), filled anew from
    // the same songs and synced again: the copies are the new list's files, and the trash,
    // emptied, deletes none of them.
    fastClock();
    frmSettings* f = frmSettings::get();
    f->chkShowBat->setChecked(false);
    f->chkIgnoreOffline->setChecked(false);
    const QStringList names{"Söndag.mp3", "Måndag.mp3", "Tisdag.mp3"};
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    QMap<QString, QByteArray> bytesOf;
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray bytes((i + 1) * 1000, static_cast<char>('a' + i));
        writeFile(tmp("lib/" + names[i]), bytes);
        bytesOf[names[i].chopped(4)] = bytes;
        lib += "<song>\r\n IDnum:" + QByteArray::number(200 + i) + "\r\n title:" + names[i].chopped(4).toUtf8() +
               "\r\n rating:50\r\n duration:3:00\r\n size:" + QByteArray::number(bytes.size()) + "\r\n path:" +
               win(tmp("lib")).toUtf8() + "\r\n longFilename:" + names[i].toUtf8() + "\r\n</song>\r\n";
    }
    writeFile(tmp("lib.vql"), lib);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    // The file on the disc of a listed song: its own once the sync copied it, else its copy.
    const auto discFile = [](const song& s) {
        return s.folder().compare("E:\\Mix", Qt::CaseInsensitive) == 0 ? s.longFilename() : s.copyFilename();
    };
    // Without numbers every copy takes the name it had; with them, a song takes the number of its
    // new place, the name of another song's copy when it moved.
    // A fill that gives no song its old place puts nothing at stake: the next seed is tried.
    for (const bool numbered : {false, true}) {
        int kept = 0;
        for (int attempt = 0; attempt < 20 && kept == 0; ++attempt) {
            SCOPED_TRACE(numbered ? "numbered copies" : "copies by file name");
            SCOPED_TRACE(attempt);
            f->chkTrackNumFilename->setChecked(numbered);
            mixDiscMan::reset();
            trashMan::reset();
            QDir(playerDir() + "/Mix").removeRecursively();
            QDir().mkpath(playerDir() + "/Mix");
            mixDiscMan::setAudioDisc(false);
            mixDiscMan::setOutputFolder("E:\\Mix");
            mixDiscMan::setDiscCapacity(6000); // exactly the three songs
            rt::randomize((numbered ? 11 : 5) + attempt);
            mixDiscMan::pickRandomSongs(false);
            ASSERT_EQ(mixDiscMan::getSongCount(), 3);
            mixDiscMan::syncMixDisc();
            ASSERT_EQ(status(), "Songs copied to Mix Disc folder");
            QStringList before;
            for (int n = 1; n <= 3; ++n)
                before << discFile(*mixDiscMan::songAt(n));

            mixDiscMan::clearList();
            ASSERT_EQ(trashMan::getCount(), 3);
            for (int n = 1; n <= 3; ++n)
                ASSERT_TRUE(trashMan::entry(n)->deleteFile()) << n;
            mixDiscMan::pickRandomSongs(false);
            ASSERT_EQ(mixDiscMan::getSongCount(), 3);
            mixDiscMan::syncMixDisc();
            ASSERT_EQ(status(), "Songs copied to Mix Disc folder");

            // The files the new list holds again are named in one box.
            QStringList heldAgain;
            for (int n = 1; n <= 3; ++n)
                if (before.contains(discFile(*mixDiscMan::songAt(n))))
                    heldAgain << discFile(*mixDiscMan::songAt(n));
            if (!heldAgain.isEmpty())
                expectMsgBox("not deleted, because", dialogs::vbOK);
            trashMan::emptyTrash();
            EXPECT_EQ(trashMan::getCount(), 0);
            for (const QString& name : heldAgain)
                EXPECT_TRUE(asked().last().contains("E:\\Mix\\" + name + " (mix disc)")) << name.toStdString();
            QStringList listed;
            for (int n = 1; n <= 3; ++n) {
                const songPtr s = mixDiscMan::songAt(n);
                EXPECT_FALSE(s->offline()) << n;
                listed << discFile(*s);
                EXPECT_EQ(readFile(playerDir() + "/Mix/" + discFile(*s)), bytesOf.value(s->title()))
                    << discFile(*s).toStdString();
            }
            QStringList onDisc = QDir(playerDir() + "/Mix").entryList(QDir::Files);
            onDisc.sort();
            listed.sort();
            EXPECT_EQ(onDisc.join(" | ").toStdString(), listed.join(" | ").toStdString());
            // The files of the first sync that the new list holds again were kept on purpose; the
            // others went (with numbers, a song that moved has a file of another name now).
            for (const QString& name : before) {
                const bool held = listed.contains(name);
                kept += held;
                EXPECT_EQ(log().contains("Not deleting [E:\\Mix\\" + name + "]: a song of the mix disc list uses this file"),
                          held)
                    << name.toStdString();
            }
        }
        ASSERT_GE(kept, 1) << "no fill gave a file of the first sync to the new list: nothing was at stake";
    }
    libraryMan::closeLibrary(false);
}

}
