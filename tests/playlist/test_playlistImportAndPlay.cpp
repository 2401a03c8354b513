#include "playlistTest.h"
#include "support/fullDisk.h"
#include "support/loopMeter.h"
#include <QDir>
#include <QSet>
#include "core/frmLog.h"
#include "mainwindow/frmPlayer.h"
#include "platform/drives.h"
#include "platform/textfile.h"
#include "playlist/frmImportOther.h"
#include <QKeyEvent>
#include "platform/FlexGrid.h"
#include "lists/listView.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "podcasts/rssMan.h"
#include "support/feedServer.h"
#include <QApplication>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <thread>
#include <QStyledItemDelegate>

using namespace dialogs;

namespace {

class ImportTest : public PlaylistTest {
protected:
    // A folder with two songs, a picture and a subfolder with one more song; one song has the
    // size of the library's song.
    void writeFolder()
    {
        writeFile(tmp("imp/One.MP3"), QByteArray(7, 'x'));
        writeFile(tmp("imp/two.mp3"), QByteArray(9, 'x'));
        writeFile(tmp("imp/cover.jpg"), "jpg");
        writeFile(tmp("imp/sub/three.mp3"), QByteArray(11, 'x'));
        writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:500\r\n title:Known\r\n rating:40\r\n"
                                  " path:C:\\old\r\n longFilename:old.mp3\r\n size:9\r\n</song>\r\n");
        libraryMan::openLibrary(win(tmp("lib.vql")));
    }
    static QStringList names()
    {
        QStringList out;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n)
            out << playlistMan::getSongReference(n)->longFilename();
        return out;
    }
};

TEST_F(ImportTest, ImportTakesTheFolderOnlyAndMatchesTheLibraryBySize)
{
    writeFolder();
    const QString folder = win(tmp("imp"));
    playlistMan::importFolder(folder);
    ASSERT_EQ(names(), QStringList({"One.MP3", "two.mp3"}));
    songPtr known = playlistMan::getSongReference(2);
    EXPECT_EQ(known->IDnum(), "500");
    EXPECT_EQ(known->title(), "Known");
    EXPECT_EQ(known->rating(), 40);
    EXPECT_EQ(known->folder(), folder);
    EXPECT_FALSE(known->offline());
    EXPECT_EQ(status(), "Imported [" + folder + "] contents into playlist");
    EXPECT_TRUE(log().contains("Importing [" + folder + "] contents into playlist"));
    EXPECT_TRUE(playlistMan::isDirty());

    // Again: the library song is refused by its ID number, the other one added once more
    // under a new ID after a duplicate warning.
    playlistMan::importFolder(folder);
    EXPECT_EQ(names(), QStringList({"One.MP3", "two.mp3", "One.MP3"}));

    playlistMan::importFolder(QString()); // nothing at all
    EXPECT_EQ(playlistMan::getSongCount(), 3);
}

// An import into a long playlist lets the window answer while the playlist's songs are gathered
// to be checked against, and while they are let go of; a folder without songs gathers nothing.
// With each turn of the loop lasting longer than a step waits between turns, the step turns it at
// each look: a look every part of the entries, so some entries / part turns for the gathering and
// as many for the letting go.
TEST_F(ImportTest, AnImportIntoALongPlaylistLetsTheWindowAnswer)
{
    constexpr int kEntries = 300000, kPart = 4096;
    QByteArray m3u = "#EXTM3U\n";
    for (int i = 0; i < kEntries; ++i)
        m3u += "#EXTINF:180,One Artist - Intro\n" + tmp("gone").toUtf8() + "/song " + QByteArray::number(i) + ".mp3\n";
    writeFile(tmp("long.m3u"), m3u);
    playlistMan::loadPlaylistContents(win(tmp("long.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), kEntries);
    writeFolder();
    QDir().mkpath(tmp("empty"));
    for (const QString& folder : {tmp("empty"), tmp("imp")}) {
        SCOPED_TRACE(folder.toStdString());
        const quint64 tables = playlistMan::songTablesMade();
        int turns = 0;
        {
            SlowTurns slow(1000);
            playlistMan::importFolder(win(folder));
            turns = slow.turns();
        }
        // A folder without songs gathers nothing; one with songs gathers the playlist once.
        EXPECT_EQ(playlistMan::songTablesMade() - tables, folder == tmp("empty") ? 0u : 1u);
        if (folder == tmp("imp"))
            EXPECT_GE(turns, 2 * (kEntries / kPart) - 2);
    }
    EXPECT_EQ(playlistMan::getSongCount(), kEntries + 2);
}

// A name is its bytes, blanks at its ends too: " lead.mp3" is another file than "lead.mp3".
TEST_F(ImportTest, ANameWithALeadingBlankIsImportedAsItself)
{
    writeFile(tmp("imp/ lead.mp3"), QByteArray(5, 'a'));
    writeFile(tmp("imp/lead.mp3"), QByteArray(6, 'b'));
    writeFile(tmp("imp/  two blanks.mp3"), QByteArray(7, 'c'));
    const QString folder = win(tmp("imp"));
    for (const QString os : {"XP", "98"}) {
        SCOPED_TRACE(os.toStdString());
        playlistMan::reset();
        mainModule::setOSName(os);
        playlistMan::importFolder(folder);
        QStringList got = names();
        got.sort();
        ASSERT_EQ(got, QStringList({"  two blanks.mp3", " lead.mp3", "lead.mp3"}));
        for (int n = 1; n <= 3; ++n) {
            songPtr s = playlistMan::getSongReference(n);
            const QString file = s->fullFilenameWithPath(true);
            EXPECT_EQ(file.toStdString(), (folder + "\\" + s->longFilename()).toStdString());
            EXPECT_TRUE(toolBox::fileExists(file)) << file.toStdString();
            EXPECT_EQ(s->fileSize(), QFileInfo(tmp("imp/" + s->longFilename())).size());
            EXPECT_FALSE(s->offline());
        }
    }
}

TEST_F(ImportTest, OlderSystemsImportSubfoldersToo)
{
    writeFolder();
    mainModule::setOSName("98");
    playlistMan::importFolder(win(tmp("imp")));
    QStringList got = names();
    got.sort(Qt::CaseInsensitive);
    EXPECT_EQ(got, QStringList({"One.MP3", "three.mp3", "two.mp3"}));
    EXPECT_TRUE(log().contains("deferred to Windows 95/98 compatible function"));
}

TEST_F(ImportTest, AListingThatCannotBeWrittenWholeImportsNothing)
{
    for (int i = 1; i <= 120; ++i)
        writeFile(tmp(QString("many/A song with a rather long name %1.mp3").arg(i, 3, 10, QChar('0'))), "x");
    const QString folder = win(tmp("many"));
    expectMsgBox("The folder " + folder + " could not be listed whole: the command processor could not write the listing " +
                     appPath() + "\\~import.lst.\r\nNothing was added to the playlist.",
                 vbOK);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        playlistMan::importFolder(folder);
    }
    EXPECT_EQ(playlistMan::getSongCount(), 0);
    EXPECT_NE(status(), "Imported [" + folder + "] contents into playlist");
    playlistMan::importFolder(folder);
    EXPECT_EQ(playlistMan::getSongCount(), 120);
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
// name among several), a song the playlist holds already refused, a song of a listed song's exact
// name and size noted as a duplicate (once for each), each song announced in turn.
TEST_F(ImportTest, ImportTakesTheSongsAndSaysWhatAddingEachOneSays)
{
    QByteArray lib = "<ver>3.7.3</ver>\r\n";
    const auto libSong = [&lib](const char* id, const char* title, int size, const char* name) {
        lib += QByteArray("<song>\r\n IDnum:") + id + "\r\n title:" + title + "\r\n size:" + QByteArray::number(size) +
               "\r\n path:C:\\m\r\n longFilename:" + name + "\r\n</song>\r\n";
    };
    libSong("111", "Lib A", 5, "a.mp3");
    libSong("222", "Lib X", 7, "x.mp3");
    libSong("333", "Lib Y", 7, "Y.mp3");
    writeFile(tmp("lib.vql"), lib);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    const QList<std::pair<QString, int>> files = {{"a.mp3", 5}, {"A a.mp3", 5}, {"b.mp3", 3}, {"c.mp3", 4},
                                                  {"y.mp3", 7}, {"z.mp3", 7},   {"zz.mp3", 7}};
    for (const auto& [name, size] : files)
        writeFile(tmp("imp/" + name), QByteArray(size, 'x'));
    // Listed before: two songs of b.mp3's name and size, one of c.mp3's name at another size.
    for (const song& s : {makeSong("listed b", "p1", "C:\\src", "b.mp3", 3),
                          makeSong("listed b again", "p2", "C:\\src", "b.mp3", 3),
                          makeSong("listed c", "p3", "C:\\src", "c.mp3", 5)}) {
        song copy = s;
        playlistMan::addSong(copy, "false", true);
    }
    frmLog::get()->setText(QString());
    const QString folder = win(tmp("imp"));
    playlistMan::importFolder(folder);

    QStringList songs;
    for (int n = 4; n <= playlistMan::getSongCount(); ++n) {
        const songPtr s = playlistMan::getSongReference(n);
        songs << s->longFilename() + "|" + s->title() + "|" + (s->IDnum().size() == 3 ? s->IDnum() : "new") + "|" +
                     QString::number(s->fileSize()) + (s->offline() ? "|offline" : "");
    }
    EXPECT_EQ(songs.join('\n').toStdString(),
              QStringList({"A a.mp3|Lib A|111|5", "b.mp3|B|new|3", "c.mp3|C|new|4", "y.mp3|Lib Y|333|7",
                           "z.mp3|Lib X|222|7"})
                  .join('\n')
                  .toStdString());
    EXPECT_EQ(loggedStatuses().join('\n').toStdString(),
              QStringList({"importing [" + folder + "] contents into playlist", "Lib A added to playlist",
                           "The song [Lib A] is already on this list", "The song [B] appears to be a duplicate",
                           "The song [B] appears to be a duplicate", "B added to playlist", "C added to playlist",
                           "Lib Y added to playlist", "Lib X added to playlist",
                           "The song [Lib X] is already on this list",
                           "Imported [" + folder + "] contents into playlist"})
                  .join('\n')
                  .toStdString());
    EXPECT_TRUE(playlistMan::isDirty());
}

// The songs of a large folder are drawn and announced as the window answers, not after each
// song: the list is drawn once a turn of the loop at most (and once at the end), and every
// song's message is still logged, in turn.
TEST_F(ImportTest, ImportDrawsTheListAsTheWindowAnswersNotAfterEachSong)
{
    fastClock();
    const int files = 2000;
    for (int i = 1; i <= files; ++i)
        writeFile(tmp(QString("imp/song %1.mp3").arg(i, 4, 10, QChar('0'))), QByteArray::number(i));
    listman::switchMode(3);
    frmLog::get()->setText(QString());
    int turns = 0, draws = 0;
    const auto adding = [] { return playlistMan::getSongCount() > 0; };
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] { turns += adding() ? 1 : 0; });
    // Each drawing of the list starts by emptying the grid.
    QObject::connect(frmMain::get()->grid->model(), &QAbstractItemModel::rowsRemoved,
                     [&] { draws += adding() ? 1 : 0; });
    during.start(0);
    const QString folder = win(tmp("imp"));
    playlistMan::importFolder(folder);
    during.stop();
    ASSERT_EQ(playlistMan::getSongCount(), files);
    EXPECT_GE(draws, 1);
    EXPECT_LE(draws, turns + 2);
    // The log starts anew past 32,000 characters: what it holds is the last songs' messages, each
    // in turn, and the import's own.
    const QStringList logged = loggedStatuses();
    ASSERT_GE(logged.size(), 10);
    EXPECT_EQ(logged.last(), "Imported [" + folder + "] contents into playlist");
    for (int k = 2; k <= logged.size(); ++k)
        ASSERT_EQ(logged[logged.size() - k].toStdString(),
                  (playlistMan::getSongReference(files + 2 - k)->title() + " added to playlist").toStdString());
    listman::switchMode(0);
}

TEST_F(ImportTest, ListingCommandKeepsFolderNamesInsideTheirQuotes)
{
    EXPECT_EQ(playlistMan::importCommand("C:\\My Music", "C:\\app\\~import.lst"),
              "dir \"C:\\My Music\" /X /-c /on > \"C:\\app\\~import.lst\"");
    EXPECT_EQ(playlistMan::importCommand("C:\\a\" & del x > \"y", "C:\\l"), "dir \"C:\\a & del x  y\" /X /-c /on > \"C:\\l\"");
}

// Names with characters Windows forbids, or with a line break, are imported, shown as the user
// reads them and copied under their own names through the batch, never over a look-alike.
TEST_F(ImportTest, NamesWithCharactersWindowsForbidsShowAndCopyAsTheyAre)
{
    const struct {
        QString name, shown, lookAlike;
    } cases[] = {
        {"<u>under.mp3", "<u>under.mp3", "uunder.mp3"},
        {"line\nbreak.mp3", "line\\x0Abreak.mp3", "line break.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        playlistMan::reset();
        libraryMan::closeLibrary(false);
        QDir(tmp("imp")).removeRecursively();
        QDir(tmp("import")).removeRecursively();
        writeFile(tmp("imp/" + c.name), "under");
        playlistMan::importFolder(win(tmp("imp")));
        ASSERT_EQ(playlistMan::getSongCount(), 1);
        listman::switchMode(3);
        playlistMan::refreshList();
        // The grid draws the name the folder holds.
        FlexGrid* grid = frmMain::get()->grid;
        int col = 0;
        while (col < grid->cols() && grid->textMatrix(0, col) != "Filename")
            ++col;
        ASSERT_LT(col, grid->cols());
        EXPECT_EQ(grid->shownText(1, col), c.shown);

        // Sent to the library with its file copied home: the copy keeps the name, through the batch.
        writeFile(tmp("import/" + c.lookAlike), "another");
        frmSettings::get()->chkLibHDDCopy->setChecked(true);
        libraryMan::setHDDCopyPath(win(tmp("import")));
        playlistMan::sendSongsToAnotherMode(0, 1);
        EXPECT_EQ(readFile(tmp("import/" + c.name)), "under");
        EXPECT_EQ(readFile(tmp("import/" + c.lookAlike)), "another");
        ASSERT_EQ(libraryMan::getSongCount(), 1);
        EXPECT_TRUE(toolBox::fileExists(libraryMan::songAt(1)->fullFilenameWithPath(false)));
        libraryMan::setHDDCopyPath(QString());
        libraryMan::setDirty(false);
    }
}

TEST_F(ImportTest, OtherFolderWindowImportsTheTypedFolderOnEnter)
{
    writeFile(tmp("other/song.mp3"), "abc");
    expectModal("Import Media from Folder", [](QWidget*) { frmImportOther::get()->lbcClick(0); return 0; });
    playlistMan::importOther();
    EXPECT_EQ(playlistMan::getSongCount(), 0);

    const QString folder = win(tmp("other"));
    expectModal("Import Media from Folder", [folder](QWidget*) {
        frmImportOther* w = frmImportOther::get();
        EXPECT_EQ(w->result, 0);
        w->txtPath->setText(folder);
        w->txtPathKeyPress(13);
        EXPECT_EQ(w->Dir1->path(), folder);
        return 1;
    });
    playlistMan::importOther();
    EXPECT_EQ(names(), QStringList({"song.mp3"}));
    EXPECT_FALSE(frmImportOther::exists());
}

// Keys typed into the folder box faster than the lists follow it reach the box in the order typed,
// however the lists' following lets the window answer between them; a key the box leaves (Escape)
// still reaches the window.
TEST_F(ImportTest, KeysTypedQuicklyIntoTheFolderBoxKeepTheirOrder)
{
    writeFile(tmp("other/song.mp3"), "abc");
    const QString folder = win(tmp("other"));
    QString typed;
    int escapes = 0;
    expectModal("Import Media from Folder", [folder, &typed, &escapes](QWidget*) {
        frmImportOther* w = frmImportOther::get();
        struct EscapeCount : QObject {
            int* count;
            explicit EscapeCount(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                    ++*count;
                return false;
            }
        } escapeCount(&escapes);
        w->installEventFilter(&escapeCount);
        w->txtPath->setText(folder);
        w->txtPath->setFocus();
        w->txtPath->end(false);
        // The keys are all waiting before the first is handled, as when typed during a slow look.
        for (const char c : QByteArray("\\abcdef\x1b")) {
            const QString text(QChar::fromLatin1(c));
            const int key = c == '\\' ? Qt::Key_Backslash : c == 0x1b ? Qt::Key_Escape : Qt::Key_A + (c - 'a');
            QCoreApplication::postEvent(w->txtPath, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
            QCoreApplication::postEvent(w->txtPath, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        w->removeEventFilter(&escapeCount);
        typed = w->txtPath->text();
        return 0;
    });
    playlistMan::importOther();
    EXPECT_EQ(typed.toStdString(), (folder + "\\abcdef").toStdString());
    EXPECT_EQ(escapes, 1) << "Escape did not reach the window";
}

// ---- Playback

using PlayTest = PlaylistTest;

TEST_F(PlayTest, CheckmarkedSongsGoIntoTheTemporaryPlaylist)
{
    writeFile(tmp("m/a.mp3"), "a");
    writeFile(tmp("m/c.mp3"), "c");
    writeFile(tmp("m/d\nd.mp3"), "d");
    const QString m = win(tmp("m"));
    for (const QString& name : {"a.mp3", "b.mp3", "c.mp3", "d\nd.mp3"}) {
        song s = makeSong(name, name, m, drives::toWindowsName(name));
        playlistMan::addSong(s, "", true);
    }
    playlistMan::checkAll(true);
    playlistMan::playCheckedSongs();
    QStringList lines;
    ASSERT_TRUE(textfile::readLines(playlistMan::tempPlaylistPath(), lines));
    // Host paths, as other players take them; a name with a line break, which a line cannot hold,
    // as its file's address.
    EXPECT_EQ(lines, QStringList({tmp("m/a.mp3"), tmp("m/c.mp3"),
                                  "file://" + QUrl::toPercentEncoding(tmp("m"), "/") + "/d%0Ad.mp3"}));
    ASSERT_TRUE(frmPlayer::exists());
    EXPECT_TRUE(frmPlayer::get()->isVisible());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), playlistMan::tempPlaylistPath());
    EXPECT_EQ(frmPlayer::get()->wmp->entries(), lines);
    EXPECT_EQ(status(), "Playing 3 songs.") << "b.mp3 has no file and went nowhere";
    EXPECT_FALSE(playlistMan::continuousPlay());
}

TEST_F(PlayTest, ContinuousPlaybackFollowsTheViewSkipsMissingFilesAndBookmarks)
{
    const QString m = win(tmp("m"));
    for (int i = 1; i <= 12; ++i) {
        const QString name = "s" + QString::number(i) + ".mp3";
        if (i != 4)
            writeFile(tmp("m/" + name), "x");
        song s = makeSong(name, "id" + QString::number(i), m, name);
        s.artist(i == 4 || i == 9 || i == 12 ? "pick" : "other");
        playlistMan::addSong(s, "", true);
    }
    expectSaveFile("Save Playlist", win(tmp("cont.m3u")));
    playlistMan::savePlaylist();

    showPlaylist();
    playlistMan::applyFilter("Artist", "pick");
    playlistMan::refreshList();
    FlexGrid* grid = frmMain::get()->grid;
    grid->setRow(2); // song 9
    ASSERT_EQ(grid->textMatrix(2, 0), "9");
    playlistMan::playCheckedSongs(); // nothing checkmarked: continuous playback
    ASSERT_TRUE(playlistMan::continuousPlay());
    EXPECT_EQ(playlistMan::getPlayingSongID(), "id9");
    EXPECT_EQ(listman::getPlayingSongID(), "id9");
    EXPECT_TRUE(frmMain::get()->tmrPlayback->isActive());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), m + "\\s9.mp3");
    playerReachesEnd();
    EXPECT_EQ(playlistMan::getPlayingSongID(), "id12");
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), m + "\\s12.mp3");
    playerReachesEnd(); // song 4's file is missing: on to 9
    EXPECT_EQ(playlistMan::getPlayingSongID(), "id9");

    // The bookmark moved with each song and the saved, unchanged file was written each time.
    EXPECT_TRUE(playlistMan::getSongReference(9)->bookmarked());
    EXPECT_FALSE(playlistMan::getSongReference(12)->bookmarked());
    EXPECT_FALSE(playlistMan::isDirty());
    EXPECT_EQ(QString::fromUtf8(readFile(tmp("cont.m3u"))).count("#VQ_BOOKMARK:True"), 1);

    listman::startOrStopPlayback(); // again: stops
    EXPECT_FALSE(playlistMan::continuousPlay());
    EXPECT_EQ(listman::getPlayingSongID(), "0");
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_FALSE(frmMain::get()->tmrPlayback->isActive());
}

TEST_F(PlayTest, ContinuousPlaybackEndsWhenNothingCanBePlayed)
{
    playlistMan::startContinuousPlay(); // an empty list
    EXPECT_FALSE(playlistMan::continuousPlay());

    addNumbered(3); // no file exists
    playlistMan::startContinuousPlay();
    EXPECT_FALSE(playlistMan::continuousPlay());

    playlistMan::playSong(4);
    EXPECT_TRUE(log().contains("Error in playlistMan.playSong() : supplied song number (4) is invalid."));

    // With the system's player chosen, continuous playback offers to switch.
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    expectMsgBox("Would you like me to switch to using the built in player?", vbCancel);
    playlistMan::startContinuousPlay();
    EXPECT_TRUE(frmSettings::get()->opnSongPlayer[1]->isChecked());
    EXPECT_FALSE(playlistMan::continuousPlay());
}

}

namespace {

// ---- Random fill

class FillTest : public PlaylistTest {
protected:
    void TearDown() override
    {
        mp3man::clearSongs();
        rssMan::reset();
        PlaylistTest::TearDown();
    }
    // Opens a library of count songs of three minutes and 5 MB (IDs 100 + 1 on), with no
    // Randomizing limit left on.
    void openFillLibrary(int count)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 1; i <= count; ++i)
            b += "<song>\r\n IDnum:" + QByteArray::number(100 + i) + "\r\n title:T" + QByteArray::number(i) +
                 "\r\n rating:50\r\n duration:3:00\r\n size:5000000\r\n path:C:\\m\r\n longFilename:f" +
                 QByteArray::number(i) + ".mp3\r\n</song>\r\n";
        writeFile(tmp("lib.vql"), b);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        frmSettings* s = frmSettings::get();
        s->chkIgnoreOffline->setChecked(false);
        s->chkIgnoreSmall->setChecked(false);
        s->chkIgnoreBig->setChecked(false);
        s->chkIgnoreSmallMinutes->setChecked(false);
        s->chkIgnoreBigMinutes->setChecked(false);
    }
};

TEST_F(FillTest, FillAddsATenthOfTheLibraryOnce)
{
    expectMsgBox("However you don't have a library open!", vbOK);
    playlistMan::fillRandom();

    openFillLibrary(30);
    playlistMan::pickRandomSongs(false);
    ASSERT_EQ(playlistMan::getSongCount(), 3);
    QSet<QString> ids;
    for (int n = 1; n <= 3; ++n)
        ids.insert(playlistMan::getSongReference(n)->IDnum());
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(status(), "Done choosing random songs");
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
    EXPECT_TRUE(playlistMan::isDirty());

    // With every song on the playlist already, the next fill stops by itself.
    playlistMan::reset();
    for (int n = 1; n <= 30; ++n)
        playlistMan::addSong(*libraryMan::getSongReference(QString::number(100 + n)), QString(), true);
    QTimer watchdog; // only a safety net for a fill that would never end by itself
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
    watchdog.start(60000);
    playlistMan::pickRandomSongs(false);
    EXPECT_EQ(status(), "Stopped choosing random songs: none of the last 500 songs drawn could be added");
    EXPECT_EQ(playlistMan::getSongCount(), 30);
}

// While a fill runs, a second one (of the playlist, the player or the mix disc) is refused with a
// status message: the first keeps its Abort button, stops at its own count, and can be aborted.
TEST_F(FillTest, ASecondFillWhileOneRunsIsRefused)
{
    openFillLibrary(400);
    frmSettings::get()->opnUseMoodRing[2]->setChecked(true); // "Never": a fill starts without the question
    QPushButton* abort = frmMain::get()->cmdAbort;
    const QString refused = "Random songs are still being chosen. Abort that first, or try again when they are in.";

    // Every second fill, tried once the first has added some songs.
    QStringList seen;
    int tries = 0;
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] {
        if (playlistMan::getSongCount() < 5 || tries++ > 0)
            return;
        const std::function<void()> fills[] = {playlistMan::fillRandom, [] { playlistMan::pickRandomSongs(false); },
                                               mp3man::fillRandom, mixDiscMan::fillRandom};
        for (const auto& fill : fills) {
            mainModule::setStatus("-", false);
            fill();
            seen << status() + (abort->isHidden() ? " [no Abort]" : "");
        }
    });
    second.start(0);
    QTimer watchdog; // only a safety net for a fill that would never end by itself
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
    watchdog.start(60000);
    playlistMan::fillRandom();
    EXPECT_GT(tries, 0);
    EXPECT_EQ(seen, QStringList(4, refused));
    EXPECT_EQ(playlistMan::getSongCount(), 40) << "a tenth of the library, once";
    EXPECT_EQ(status(), "Done choosing random songs");
    EXPECT_TRUE(abort->isHidden());

    // The Abort button still stops the fill after a refused second one.
    playlistMan::reset();
    tries = 0;
    seen.clear();
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (tries > 0 && !abort->isHidden())
            abort->click();
    });
    press.start(0);
    playlistMan::fillRandom();
    EXPECT_EQ(seen, QStringList(4, refused));
    EXPECT_GE(playlistMan::getSongCount(), 5);
    EXPECT_LT(playlistMan::getSongCount(), 40);
    EXPECT_TRUE(log().contains("Aborting random song selection"));

    // With the fill over, the next one runs again.
    second.stop();
    press.stop();
    playlistMan::reset();
    playlistMan::fillRandom();
    EXPECT_EQ(playlistMan::getSongCount(), 40);
}

// A fill's Abort stays its own whatever else comes meanwhile: a remix search or an identification
// asked for during it is refused with a word naming the fill, and a feed fetch whose reply ends
// during it leaves the button alone (its episodes come in after the fill). The Abort, clicked as the user clicks it, stops the fill there, well
// short of its goal.
TEST_F(FillTest, AFillKeepsItsAbortWhileOtherWorkComesAndGoes)
{
    openFillLibrary(1000); // a goal of 100 songs
    for (int n = 1; n <= 3; ++n)
        libraryMan::checkSong(n, "true"); // songs a remix search would look at
    song copy = makeSong("Copy", "105");  // a player song an identification would find by its ID
    mp3man::addSong(copy, "f", true);
    ASSERT_EQ(mp3man::getSongCount(), 1);
    mp3man::checkSong(1, "true");
    frmSettings::get()->opnUseMoodRing[2]->setChecked(true); // "Never": a fill starts without the question

    // A feed whose reply has no length: it ends when the server closes the connection.
    FeedServer server;
    ASSERT_TRUE(server.listening());
    server.closeAfterReply = false;
    server.reply = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n<rss><channel>"
                   "<item><title>Ep 1</title><enclosure url=\"http://h/ep1.mp3\" length=\"100\"/></item>"
                   "<item><title>Ep 2</title><enclosure url=\"http://h/ep2.mp3\" length=\"100\"/></item>"
                   "</channel></rss>\n";
    QStringList asked;
    dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
        asked << q.text.section("\r\n", 0, 0);
        if (q.kind == dialogs::Kind::InputBox)
            return server.address("/casts.xml");
        return vbYes;
    });

    frmMain* f = frmMain::get();
    f->show();
    QApplication::processEvents();
    QPushButton* abort = f->cmdAbort;
    // Each step in its turn, as the user gives it, while the fill runs.
    QStringList seen; // what the status line said after each step, and whether the Abort showed
    auto note = [&](const QString& what) { seen << what + ": " + status() + (abort->isVisible() ? "" : " [no Abort]"); };
    int step = 0;
    int abortedAt = -1; // the fill's count when the Abort was clicked
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        const int added = playlistMan::getSongCount();
        if (step == 0 && server.client && !server.requests.isEmpty()) {
            // The feed waits for the rest of its reply: the playlist's fill starts meanwhile.
            ++step;
            QTimer::singleShot(0, [f] { f->menuItem("mnuPlaylistFillRandom")->trigger(); });
        } else if (step == 1 && added >= 5) {
            ++step;
            f->menuItem("mnuLibAutoFindRemixes")->trigger();
            note("remixes");
        } else if (step == 2 && added >= 10) {
            ++step;
            f->menuItem("mnuMp3Identify")->trigger();
            note("identify");
        } else if (step == 3 && added >= 15) {
            // The server ends its reply: the feed is read into the RSS list once the fill, which
            // holds the user's commands, has ended, not while it runs.
            ++step;
            const QDeadlineTimer limit(30000);
            while (!server.client->property("answered").toBool() && !limit.hasExpired())
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            server.client->disconnectFromHost();
            for (int k = 0; k < 20; ++k)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            seen << QString("feed: %1 episodes").arg(rssMan::getFileCount()) + (abort->isVisible() ? "" : " [no Abort]");
        } else if (step == 4 && added >= 20) {
            ++step;
            if (abort->isVisible()) {
                abortedAt = added;
                click(abort);
            }
        }
    });
    steps.start(0);
    f->menuItem("mnuRssAddFeed")->trigger(); // the fetch ends once the fill has
    steps.stop();

    EXPECT_EQ(step, 5);
    const QString fillBusy = "Random songs are still being chosen. Abort that first, or try again when they are in.";
    EXPECT_EQ(seen.join(" | ").toStdString(),
              ("remixes: " + fillBusy + " | identify: " + fillBusy + " | feed: 0 episodes").toStdString());
    EXPECT_EQ(asked.join(" | ").toStdString(), "Enter the URL of the .xml file")
        << "the remix search asks nothing during a fill";
    EXPECT_EQ(rssMan::getFileCount(), 2);
    EXPECT_EQ(mp3man::getSongReference(1)->title().toStdString(), "Copy") << "no identification ran";
    // The fill stops where it was aborted, well short of its goal.
    ASSERT_GE(abortedAt, 20) << "the Abort was not there to click";
    EXPECT_LT(abortedAt, 50);
    EXPECT_GE(playlistMan::getSongCount(), abortedAt);
    EXPECT_LE(playlistMan::getSongCount(), abortedAt + 1);
    EXPECT_TRUE(log().contains("Aborting random song selection because the user requested it"));
    EXPECT_TRUE(abort->isHidden());
}

// A remix search or an identification holds the Abort for its run: a fill asked for meanwhile is
// refused with a word naming what runs, and the Abort still stops that work. Once it has ended,
// a fill runs again, its Abort its own.
TEST_F(FillTest, WorkThatHoldsTheAbortKeepsItAgainstAFill)
{
    // Enough songs that the remix search looks at the clock a good many times.
    openFillLibrary(12000);
    frmSettings::get()->opnUseMoodRing[2]->setChecked(true); // "Never": a fill starts without the question
    frmMain* f = frmMain::get();
    f->show();
    QApplication::processEvents();
    QPushButton* abort = f->cmdAbort;
    const struct {
        const char* command;
        const char* caption;
        const char* busy;
        const char* stopped; // the status line once it has stopped
    } cases[] = {
        {"mnuLibAutoFindRemixes", "Abort!  Finding song remixes.",
         "Remixes are still being searched for. Abort that first, or try again when the search has finished.",
         "Stopping the search for remixes."},
        {"mnuMp3Identify", "Abort",
         "Songs of the MP3 Player list are still being identified. Abort that first, or try again when that has "
         "finished.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        playlistMan::reset();
        mp3man::clearSongs();
        for (int n = 1; n <= 200; ++n) {
            libraryMan::checkSong(n, "true");
            song copy = makeSong("Copy " + QString::number(n), QString::number(100 + n));
            mp3man::addSong(copy, "f", true);
            mp3man::checkSong(n, "true");
        }
        ASSERT_EQ(mp3man::getSongCount(), 200);
        const bool identify = QString(c.command) == "mnuMp3Identify";
        if (!identify)
            expectMsgBox("This tool isn't perfect!", vbYes);
        QString refused;
        int turns = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            // The next look at the clock finds the window due to answer again, however quickly
            // the work goes.
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (!abort->isVisible() || abort->text() != c.caption || ++turns < 3)
                return;
            if (refused.isEmpty()) {
                f->menuItem("mnuPlaylistFillRandom")->trigger();
                refused = status() + (abort->text() == c.caption ? "" : " [Abort taken]");
            } else {
                click(abort);
            }
        });
        user.start(0);
        f->menuItem(c.command)->trigger();
        user.stop();
        EXPECT_EQ(refused.toStdString(), c.busy);
        EXPECT_EQ(playlistMan::getSongCount(), 0);
        EXPECT_TRUE(abort->isHidden());
        if (*c.stopped)
            EXPECT_EQ(status().toStdString(), c.stopped);
        int identified = 0;
        for (int n = 1; n <= 200; ++n)
            identified += mp3man::getSongReference(n)->title().startsWith("Copy") ? 0 : 1;
        if (identify) {
            EXPECT_GE(identified, 3);
            EXPECT_LT(identified, 200) << "the Abort stopped the identification";
        }
    }

    // The Abort was given back: the next fill runs and holds it (a fill of this library is long
    // on a busy machine: once it has added a few songs, its Abort stops it).
    playlistMan::reset();
    int abortedAt = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (abortedAt == 0 && abort->isVisible() && playlistMan::getSongCount() >= 20) {
            abortedAt = playlistMan::getSongCount();
            click(abort);
        }
    });
    user.start(0);
    f->menuItem("mnuPlaylistFillRandom")->trigger();
    user.stop();
    ASSERT_GE(abortedAt, 20) << "the fill did not run, or not with its Abort";
    EXPECT_LE(playlistMan::getSongCount(), abortedAt + 1);
    EXPECT_TRUE(log().contains("Aborting random song selection because the user requested it"));
    EXPECT_TRUE(abort->isHidden());
}

TEST_F(FillTest, AFillThatNoSongCanPassSaysWhichLimitsLeaveThemOut)
{
    // Short songs, as the default limits (below 2 MB, below 1 minute) leave out: the menu's fill
    // adds nothing and says why, without drawing.
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    const char* songs[][2] = {{":45", "1500000"}, {"0:59", "6000000"}, {"3:00", "2097151"}};
    for (int i = 0; i < 3; ++i)
        b += "<song>\r\n IDnum:" + QByteArray::number(100 + i) + "\r\n title:T" + QByteArray::number(i) +
             "\r\n rating:50\r\n duration:" + songs[i][0] + "\r\n size:" + songs[i][1] +
             "\r\n path:C:\\m\r\n longFilename:f" + QByteArray::number(i) + ".mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    frmSettings* s = frmSettings::get();
    s->opnUseMoodRing[2]->setChecked(true); // "Never": the fill starts without the question
    s->chkIgnoreOffline->setChecked(false);
    s->chkIgnoreSmall->setChecked(true);
    s->txtIgnoreSmall->setText("2");
    s->chkIgnoreSmallMinutes->setChecked(true);
    s->txtIgnoreSmallMinutes->setText("1");
    s->chkIgnoreBig->setChecked(false);
    s->chkIgnoreBigMinutes->setChecked(false);
    mainModule::setStatus("-", false);
    QTimer watchdog; // only a safety net for a fill that would never end by itself
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
    watchdog.start(60000);
    playlistMan::fillRandom();
    EXPECT_EQ(status(), "No random songs were chosen: the Randomizing settings leave out every song of your library "
                        "(songs below 2 MB, songs below 1 minute).");
    EXPECT_EQ(playlistMan::getSongCount(), 0);
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());

    // Other limits are named as they are set; one song that passes them is enough for a fill.
    s->chkIgnoreOffline->setChecked(true);
    s->chkIgnoreBig->setChecked(true);
    s->txtIgnoreBig->setText("15.5");
    s->chkIgnoreBigMinutes->setChecked(true);
    s->txtIgnoreBigMinutes->setText("2");
    EXPECT_EQ(listView::fillLimitsText(), "offline songs, songs below 2 MB, songs above 15 MB, songs below 1 minute, "
                                          "songs above 2 minutes");
    s->chkIgnoreOffline->setChecked(false);
    s->chkIgnoreBigMinutes->setChecked(false);
    s->txtIgnoreSmall->setText("1");
    playlistMan::fillRandom();
    EXPECT_EQ(status(), "Done choosing random songs");
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(playlistMan::getSongReference(1)->IDnum(), "102");
}

}
