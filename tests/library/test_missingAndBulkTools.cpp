#include "libtest.h"
#include "core/frmLog.h"
#include "support/loopMeter.h"
#include "core/frmConfirm.h"
#include "core/toolBox.h"
#include "mainwindow/frmSongDetails.h"
#include "moods/genreManager.h"
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace {

class MissingSongs : public LibTest {};

TEST_F(MissingSongs, ScanChecksOnlineSongsWhoseFilesAreGone)
{
    writeFile(tmp("m/here.mp3"), "x");
    openSongs({{{"path", win(tmp("m"))}, {"longFilename", "here.mp3"}},
               {{"path", win(tmp("m"))}, {"longFilename", "gone.mp3"}},
               {{"path", win(tmp("m"))}, {"longFilename", "gone2.mp3"}, {"offline", "true"}},
               {{"path", win(tmp("m"))}, {"longFilename", "here.mp3"}, {"shortFilename", "STALE~1.MP3"}}});
    at(1)->setChecked("true");
    const QString q = "You already have song(s) checked, should I uncheck these first";
    expectMsgBox(q, vbCancel);
    libraryMan::checkMissingSongs();
    EXPECT_FALSE(libraryMan::viewInUse());

    expectMsgBox(q, vbYes);
    libraryMan::checkMissingSongs();
    EXPECT_FALSE(at(1)->checked());
    EXPECT_TRUE(at(2)->checked());
    EXPECT_FALSE(at(3)->checked()); // offline: not tested
    EXPECT_TRUE(at(4)->checked());  // its short name no longer leads to the file
    EXPECT_EQ(status(), "Search complete, found 2 results."); // the "checked:" filter, applied last
    EXPECT_EQ(libraryMan::viewOrder(), (QVector<int>{2, 4}));
    EXPECT_EQ(frmMain::get()->txtFilter->text(), "checked:");
    EXPECT_TRUE(log().contains("Song File [" + win(tmp("m")) + "\\gone.mp3] does not exist"));
}

// The checkmarks of a large library are cleared in a pass that lets the window answer, library
// commands refused meanwhile.
TEST_F(MissingSongs, ClearingTheCheckmarksFirstLetsTheWindowAnswer)
{
    constexpr int kSongs = 3000;
    QList<Song> songs;
    for (int i = 1; i <= kSongs; ++i)
        songs << Song{{"offline", "true"}};
    openSongs(songs);
    at(1)->setChecked("true");
    at(kSongs)->setChecked("true");
    int turns = 0;
    bool lastStillChecked = false;
    QString refusal;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        lastStillChecked = at(kSongs)->checked();
        libraryMan::saveLibrary();
        refusal = status();
    });
    expectMsgBox("You already have song(s) checked, should I uncheck these first", vbYes);
    expectMsgBox("No results found", vbOK); // every song offline: none checked by the scan
    during.start(0);
    // The window last answered long enough ago that the first look at the clock turns the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    libraryMan::checkMissingSongs();
    EXPECT_EQ(turns, 1);
    EXPECT_TRUE(lastStillChecked); // the turn came while the checkmarks were being cleared
    EXPECT_EQ(refusal, "The library's songs are still being checked. Try again when that has finished.");
    EXPECT_FALSE(at(1)->checked());
    EXPECT_FALSE(at(kSongs)->checked());
}

// The scan lets the window answer every so often, not after each song: the count it says after
// each song still goes into the status log, in order, and each missing file into the debug log.
TEST_F(MissingSongs, ScanTurnsTheLoopEverySoOftenAndLogsEverySong)
{
    constexpr int kSongs = 5000;
    writeFile(tmp("m/here.mp3"), "x");
    QList<Song> songs;
    for (int i = 1; i <= kSongs; ++i) {
        const bool here = i % 7 == 0;
        songs << Song{{"path", win(tmp("m"))},
                      {"longFilename", here ? "here.mp3" : "gone " + QString::number(i) + ".mp3"},
                      {"offline", i % 5 == 0 ? "true" : "false"}};
    }
    openSongs(songs);
    // What the scan says after each song, and the songs found missing.
    QStringList said;
    QStringList gone;
    int scanned = 0, missing = 0;
    for (int i = 1; i <= kSongs; ++i) {
        if (i % 5 != 0) {
            ++scanned;
            if (i % 7 != 0) {
                ++missing;
                gone << "Song File [" + win(tmp("m")) + "\\gone " + QString::number(i) + ".mp3] does not exist";
            }
        }
        said << QString::number(scanned) + " scanned.  " + QString::number(missing) + " missing so far...";
    }
    clearLog();
    // The turns of the scan, before the search of the checkmarked songs after it.
    int scanTurns = 0;
    SlowTurns slow(1000, [&scanTurns](int) { scanTurns += status().endsWith(" missing so far..."); });
    libraryMan::checkMissingSongs();
    // The loop turned at each look at the clock (each 8 songs, and the last: here the 625th
    // look), not after every song; the status line showed the count then.
    EXPECT_EQ(scanTurns, (kSongs + 7) / 8);
    for (int i = 1; i <= kSongs; ++i)
        ASSERT_EQ(at(i)->checked(), i % 5 != 0 && i % 7 != 0) << i;
    const QString done = "Done scanning for existance of online song files.  " + QString::number(missing) +
                         " turned up missing";
    // The status log keeps its last part: the counts there are those said last, in order.
    const QStringList logged = frmLog::get()->text().split("\r\n");
    QStringList counts;
    for (const QString& line : logged)
        if (line.endsWith(" missing so far..."))
            counts << line;
    ASSERT_GE(counts.size(), 100);
    EXPECT_EQ(counts, said.mid(said.size() - counts.size()));
    EXPECT_TRUE(logged.indexOf(done) > logged.lastIndexOf(said.last()));
    // Each missing file is in the debug log, in library order.
    QStringList inLog;
    for (const QString& line : log().split(QRegularExpression("\r?\n")))
        if (line.contains("Song File ["))
            inLog << line.mid(line.indexOf("Song File ["));
    EXPECT_EQ(inLog, gone);
}

TEST_F(MissingSongs, LocatingRebindsTheSong)
{
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    toolBox::saveFileType(2, "wav");
    writeFile(tmp("new/found.wma"), QByteArray(7777, 'x'));
    writeFile(tmp("new/empty.wma"), "");
    openSongs({{{"path", "C:\\old"}, {"longFilename", "lost.wma"}, {"shortFilename", "LOST.WMA"}, {"size", "99"}}});
    libraryMan::showSongDetails(1); // the open window shows the new place at once
    expectOpenFile("", win(tmp("new/found.wma")));
    libraryMan::locateMissingSong(1);
    frmSongDetails* f = frmSongDetails::get();
    EXPECT_EQ(f->txtSongDetails[1]->text(), "found.wma");
    EXPECT_EQ(f->txtSongDetails[2]->text(), "");
    EXPECT_EQ(f->txtSongDetails[3]->text(), win(tmp("new")));
    EXPECT_EQ(f->lblFileSize->text(), "7,777 Bytes"); // as the window shows every size
    frmSongDetails::unload();
    EXPECT_EQ(at(1)->folder(), win(tmp("new")));
    EXPECT_EQ(at(1)->storedShortFilename(), "");
    EXPECT_EQ(at(1)->longFilename(), "found.wma");
    EXPECT_EQ(at(1)->fileSize(), 7777);
    EXPECT_TRUE(libraryMan::isDirty()); // the new place is a change to save

    // The file exists now: asked first; an empty file keeps the size.
    expectMsgBox("This file DOES exist, as far as I can tell this song isn't missing.", vbOK);
    expectOpenFile("", win(tmp("new/empty.wma")));
    libraryMan::locateMissingSong(1);
    EXPECT_EQ(at(1)->longFilename(), "empty.wma");
    EXPECT_EQ(at(1)->fileSize(), 7777);
}

TEST_F(MissingSongs, LocateFilterListsTheSongsTypeFirst)
{
    toolBox::clearFileTypes();
    toolBox::saveFileType(1, "mp3");
    toolBox::saveFileType(2, "wav");
    openSongs({{{"longFilename", "a.wma"}}});
    QString filter;
    dialogs::setResponder([&filter](const dialogs::Question& q) -> QVariant {
        filter = q.filter;
        return QString();
    });
    libraryMan::locateMissingSong(1);
    EXPECT_EQ(filter, "(*.wma)|*.wma|(*.mp3)|*.mp3|(*.wav)|*.wav|(*.*)|*.*");
}

class BulkTools : public LibTest {};

TEST_F(BulkTools, RatingsAndGenres)
{
    openSongs({{{"genre", "(17)"}}, {{"genre", "(13) Pop Stuff"}}, {{"genre", " Jazz"}}, {{"genre", "rock"}},
               {{"genre", "(Live) Jazz"}}});
    libraryMan::setSongRating(1, 33);
    EXPECT_EQ(at(1)->rating(), 40);
    EXPECT_TRUE(libraryMan::isDirty());
    clearLog();
    libraryMan::setSongRating(9, 10);
    EXPECT_TRUE(log().contains("Error in libraryMan.setSongRating() : supplied songNum (9) is invalid"));

    EXPECT_TRUE(libraryMan::isGenreInUse("ROCK")); // song 1's "(17)" and song 4
    EXPECT_TRUE(libraryMan::isGenreInUse("JAZZ"));
    EXPECT_FALSE(libraryMan::isGenreInUse("Jazz ")); // no trimming
    QStringList genres{"Blues", "ROCK"};
    libraryMan::listLibraryGenres(genres);
    EXPECT_EQ(genres, (QStringList{"(Live) Jazz", "Blues", "Jazz", "Pop Stuff", "ROCK"}));

    // Only numbers in brackets go: a genre whose name begins with words in brackets keeps them.
    libraryMan::stripAllGenreNumbers();
    EXPECT_EQ(at(2)->storedGenre(), "Pop Stuff");
    EXPECT_EQ(at(4)->storedGenre(), "rock");
    EXPECT_EQ(at(5)->storedGenre(), "(Live) Jazz");
}

TEST_F(BulkTools, ForcedDurations)
{
    openNumbered(3);
    auto answer = [this](int button) {
        expectModal("", [button](QWidget* w) {
            auto* f = qobject_cast<frmConfirm*>(w);
            EXPECT_TRUE(f->cmd[1]->isHidden());
            EXPECT_EQ(f->cmd[2]->text(), "Sure");
            if (button == 0)
                f->close();
            else
                f->cmd[button]->click();
            return button;
        });
    };
    answer(4);
    libraryMan::forceSetDurations();
    EXPECT_FALSE(libraryMan::isDirty());

    at(2)->setChecked("true");
    at(2)->duration("9:99");
    answer(0); // closed: the normal method
    libraryMan::forceSetDurations();
    EXPECT_NE(at(2)->duration(), "9:99");
    EXPECT_EQ(at(1)->duration(), "3:00");
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(status(), "Done setting song durations");
}

}

TEST_F(BulkTools, GuessToolsFillTheCheckedSongsFromTheirPaths)
{
    libraryMan::setGuessMode(0); // artist and album from the folders
    const QString folder = "C:\\Music\\the band\\best of";
    openSongs({{{"path", folder}, {"longFilename", "01 my_song.mp3"}, {"artist", ""}, {"album", ""}, {"title", ""}},
               {{"path", folder}, {"longFilename", "02 other_one.mp3"}, {"artist", "Known"}, {"album", "?"},
                {"title", "Kept"}},
               {{"path", folder}, {"longFilename", "03 left_alone.mp3"}, {"artist", ""}, {"album", ""},
                {"title", ""}}});
    libraryMan::checkSong(1, "t");
    libraryMan::checkSong(2, "t");
    auto fields = [](int n) { return QStringList{at(n)->artist(), at(n)->album(), at(n)->title()}; };
    frmMain* f = frmMain::get();

    // "No": only the checked songs whose field is empty or begins with "?".
    const char* items[3] = {"mnuLibGuessArtistName", "mnuLibGuessAlbumName", "mnuLibToolsGuessTitle"};
    const char* no[3] = {"    NO =  Only songs with no artist name ", "    NO =  Only songs with no album name ",
                         "    NO =  Only songs with no title "};
    for (int i = 0; i < 3; ++i) {
        expectMsgBox(QString("   YES =  All songs \r\n") + no[i] + "\r\nCANCEL = Do nothing", vbNo);
        f->menuClick(items[i]);
    }
    EXPECT_EQ(fields(1), (QStringList{"the band", "Best Of", "My Song"}));
    EXPECT_EQ(fields(2), (QStringList{"Known", "Best Of", "Kept"}));
    EXPECT_EQ(fields(3), (QStringList{"", "", ""})) << "not checked";
    EXPECT_TRUE(libraryMan::isDirty());

    // Cancel does nothing; "Yes": every checked song.
    expectMsgBox("CANCEL = Do nothing", vbCancel);
    f->menuClick(items[0]);
    EXPECT_EQ(at(2)->artist(), "Known");
    for (int i = 0; i < 3; ++i) {
        expectMsgBox("   YES =  All songs ", vbYes);
        f->menuClick(items[i]);
    }
    EXPECT_EQ(fields(2), (QStringList{"the band", "Best Of", "Other One"}));
    EXPECT_EQ(fields(3), (QStringList{"", "", ""}));

    // Outside the library the tools refuse.
    listman::switchMode(3);
    expectMsgBox("This tool can only be used on the library list.", vbOK);
    f->menuClick(items[2]);
    listman::switchMode(0);
}

namespace {
// Each tool over the whole library lets the window answer as it goes: meanwhile a library
// command is refused with a word, and the tool ends with its result.
TEST_F(BulkTools, ToolsOverTheWholeLibraryRefuseLibraryCommandsWhileTheWindowAnswers)
{
    static constexpr int kSongs = 5000;
    QList<Song> songs;
    for (int i = 1; i <= kSongs; ++i)
        songs << Song{{"IDnum", QString::number(100000 + i)},
                      {"artist", "Artist " + QString::number(i % 3)},
                      {"genre", "(17)Rock"},
                      {"path", "C:\\Music\\band\\album " + QString::number(i)},
                      {"album", ""},
                      {"longFilename", QString::number(i) + ".mp3"}};
    openSongs(songs);
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    at(kSongs)->setChecked("true");
    libraryMan::setGuessMode(0); // the album from the folder
    // Two earlier mixes of recent songs.
    textfile::writeLines(home() + "/recents.xml",
                         {"<mix>", " <songIDs>", "  104000", "  100003", " </songIDs>", "</mix>", "<mix>", " <songIDs>",
                          "  100001", " </songIDs>", "</mix>"});
    libraryMan::loadRecents();
    genreManager::createMoodSet();
    genreManager::getMoodSet(genreManager::getCurrentMoodSet()).dots[0].genre = "1-(all)";
    const QString page = tmp("page.html");
    struct Tool {
        const char* name;
        std::function<void()> run;
        std::function<void()> check;
    };
    const std::vector<Tool> tools = {
        {"guess album", [] { libraryMan::guessAlbumOfChecked(false); },
         [] { EXPECT_EQ(at(kSongs)->album(), "Album " + QString::number(kSongs)); }},
        {"copy a detail", [] { libraryMan::copyDetailToSongs("Rating", "20", "artist", "Artist 1"); },
         [] {
             EXPECT_EQ(status(), "Changed Rating on 1667 songs.");
             EXPECT_EQ(at(kSongs - 1)->rating(), 20);
         }},
        {"strip genre numbers", [] { libraryMan::stripAllGenreNumbers(); },
         [] { EXPECT_EQ(at(kSongs)->storedGenre(), "Rock"); }},
        {"random lists", [] { libraryMan::buildRandomLists(); },
         [] { EXPECT_EQ(libraryMan::randomList(0).size(), kSongs); }},
        {"remixes of a song", [] { libraryMan::autoFindRemixes(1); },
         [] { EXPECT_TRUE(at(1)->isRemix(at(10)->IDnum())); }},
        {"HTML page",
         [this, page] {
             expectMsgBox("The file was created, would you like to view it now?", vbNo);
             libraryMan::exportHTML(win(page), {"Title"});
         },
         [page] { EXPECT_TRUE(readFile(page).contains("Song " + QByteArray::number(kSongs))); }},
        {"recents to the playlist", [] { libraryMan::addRecentsToPlaylist(); },
         [] {
             QStringList ids;
             for (int n = 1; n <= playlistMan::getSongCount(); ++n)
                 ids << playlistMan::getSongID(n);
             EXPECT_EQ(ids, (QStringList{"104000", "100003", "100001"}));
         }},
        {"checkmarks by artist", [] { libraryMan::checkSongsByField("artist", " artist 2", QString()); },
         [] {
             for (int n : {2, 5, kSongs - 3})
                 EXPECT_TRUE(at(n)->checked()) << n;
             for (int n : {1, 3, 4, kSongs - 1})
                 EXPECT_FALSE(at(n)->checked()) << n;
         }},
        {"an online song's file (none there)", [] { EXPECT_FALSE(libraryMan::hasOnlineSongFile()); }, [] {}},
        {"a song a fill may take (none)",
         [] { EXPECT_FALSE(libraryMan::anySongPasses([](song& s) { return s.rating() > 100; })); }, [] {}},
        {"duplicate IDs", [] {
             at(kSongs)->IDnum("100001");
             libraryMan::findDuplicateIDs();
         },
         [] { EXPECT_EQ(status(), "Found 2 songs with duplicate id numbers, view debug.log file."); }},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        int turns = 0;
        QString refusal;
        QTimer during;
        during.setSingleShot(true);
        QObject::connect(&during, &QTimer::timeout, [&] {
            ++turns;
            libraryMan::saveLibrary();
            refusal = status();
        });
        during.start(0);
        // The window last answered long enough ago that the tool's first look at the clock
        // turns the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        tool.run();
        EXPECT_EQ(turns, 1);
        EXPECT_EQ(refusal, "The library's songs are still being checked. Try again when that has finished.");
        tool.check();
    }
}
}
