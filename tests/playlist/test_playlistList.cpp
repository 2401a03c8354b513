#include "playlistTest.h"
#include <QRegularExpression>
#include "core/appLinks.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "platform/runtime.h"
#include "platform/sortedList.h"
#include "support/loopMeter.h"
#include <QTimer>
#include <thread>
#include "library/frmTrash.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "platform/fs.h"
#include "mainwindow/frmImages.h"
#include "platform/textfile.h"

using namespace dialogs;

namespace {

using ListTest = PlaylistTest;

// ---- View, checkmarks and lookups

TEST_F(ListTest, RedrawDrawsOnePageAndHoldsTopToTheSongCount)
{
    addNumbered(30);
    showPlaylist();
    frmMain* f = frmMain::get();
    const int rows = listman::getVisibleRowCount();
    ASSERT_GT(rows, 5);
    EXPECT_EQ(f->sldTopItem->maximum(), rows + 30);
    EXPECT_EQ(f->grid->textMatrix(1, 0), "1");
    EXPECT_EQ(f->grid->textMatrix(1, 3), "S1");
    EXPECT_EQ(f->grid->textMatrix(1, 6), "Yes");

    f->sldTopItem->setValue(45); // above the count: the last song alone
    EXPECT_EQ(f->grid->textMatrix(1, 0), "30");
    EXPECT_EQ(f->grid->textMatrix(2, 0), "");

    // Filtered to 3 songs while the slider stands at 20: nothing is drawn until it moves back.
    f->sldTopItem->setValue(20);
    playlistMan::applyFilter("Title", "S1");
    EXPECT_EQ(playlistMan::viewOrder().size(), 11); // S1, S10..S19
    playlistMan::refreshList();
    EXPECT_EQ(f->grid->textMatrix(1, 0), "");
    f->sldTopItem->setValue(1);
    EXPECT_EQ(f->grid->textMatrix(1, 0), "1");
    EXPECT_EQ(f->grid->textMatrix(2, 0), "10");
}

// A search of a long playlist lets the window answer as it goes, and finds what it found when
// it looked at every song in one go.
TEST_F(ListTest, ASearchOfALongPlaylistLetsTheWindowAnswer)
{
    addNumbered(6000);
    int turns = 0;
    {
        SlowTurns slow(100, [&turns](int) { ++turns; });
        playlistMan::applyFilter("Title", "S1");
    }
    EXPECT_GE(turns, 5);
    QVector<int> expected;
    for (int n = 1; n <= 6000; ++n)
        if (QString::number(n).startsWith('1'))
            expected << n;
    EXPECT_EQ(playlistMan::viewOrder(), expected);
}

TEST_F(ListTest, SortUsesTextOrderAndOnlyTheSongsOfTheView)
{
    addNumbered(12);
    for (int n = 1; n <= 12; ++n)
        playlistMan::getSongReference(n)->artist(QString());
    playlistMan::sortByColumn("Artist"); // every key empty: the numbers sort as text
    EXPECT_EQ(playlistMan::viewOrder(), QVector<int>({1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9}));

    playlistMan::getSongReference(3)->offline(true);
    playlistMan::sortByColumn("Online?");
    EXPECT_EQ(playlistMan::viewOrder().last(), 3); // "False" before "True"

    // Sorting a filtered list orders only what the filter shows.
    playlistMan::getSongReference(3)->artist("b");
    playlistMan::getSongReference(7)->artist("c");
    playlistMan::getSongReference(9)->artist("a");
    playlistMan::applyFilter("All", "artist:a;title:S");
    EXPECT_EQ(playlistMan::viewOrder(), QVector<int>({9}));
    playlistMan::applyFilter("Artist", "c;title:S7");
    EXPECT_EQ(playlistMan::viewOrder(), QVector<int>({7}));
    playlistMan::applyFilter("Title", "S3;;"); // empty terms are skipped
    EXPECT_EQ(playlistMan::viewOrder(), QVector<int>({3}));
    playlistMan::clearFilter(true);
    playlistMan::sortByColumn("Artist");
    playlistMan::applyFilter("Artist", "a"); // "a", "b" and "c" do not all hold "a": only 9
    EXPECT_EQ(status(), "Search complete, found 1 results.");

    frmMain::get()->txtFilter->clear();
    playlistMan::sortByColumn("Artist");
    showPlaylist();
    frmMain::get()->txtFilter->clear();
    playlistMan::refreshList();
    EXPECT_EQ(frmMain::get()->txtFilter->text(), "(Sorted)");
}

TEST_F(ListTest, TheViewShowsTheSameSongsAfterMovesTrashAndRestore)
{
    addNumbered(12);
    showPlaylist();
    playlistMan::applyFilter("Title", "S1");
    auto viewTitles = [] {
        QStringList out;
        for (int n : playlistMan::viewOrder())
            out << playlistMan::getSongReference(n)->title();
        return out;
    };
    auto shown = [] {
        QStringList out;
        FlexGrid* g = frmMain::get()->grid;
        for (int r = 1; r < g->rows() && !g->textMatrix(r, 0).isEmpty(); ++r)
            out << g->textMatrix(r, 3);
        return out;
    };
    const QStringList found = seq({1, 10, 11, 12});
    ASSERT_EQ(viewTitles(), found);

    playlistMan::moveSongWithinList(12, 1, true);  // a listed song moves past unlisted ones
    playlistMan::moveSongWithinList(3, 13, true);  // an unlisted song moves past listed ones
    EXPECT_EQ(viewTitles(), found);
    EXPECT_EQ(shown(), found);

    answerConfirm("Delete the file as well?", 2);
    playlistMan::trashSong(playlistMan::getSongNumByID("id3"));
    EXPECT_EQ(viewTitles(), found);
    answerConfirm("Delete the file as well?", 2);
    playlistMan::trashSong(playlistMan::getSongNumByID("id11"));
    EXPECT_EQ(viewTitles(), seq({1, 10, 12}));
    trashMan::restoreSong(1); // S3 comes back before the listed songs it stood before
    EXPECT_EQ(viewTitles(), seq({1, 10, 12}));
    EXPECT_EQ(shown(), seq({1, 10, 12}));
    trashMan::reset();
}

TEST_F(ListTest, FilterWithoutResultsAndClearingReportTheCount)
{
    addNumbered(3);
    expectMsgBox("No results found", vbOK);
    playlistMan::applyFilter("Title", "zzz");
    EXPECT_FALSE(playlistMan::viewInUse());
    playlistMan::applyFilter("Title", "S2");
    playlistMan::clearFilter(false);
    EXPECT_FALSE(playlistMan::viewInUse());
    EXPECT_EQ(status(), "Search filter cleared, showing all 3 songs.");
    // A folder term keeps the drive letter in its value.
    playlistMan::getSongReference(2)->folder("D:\\Music");
    playlistMan::applyFilter("All", "folder:D:\\Music");
    EXPECT_EQ(playlistMan::viewOrder(), QVector<int>({2}));
}

TEST_F(ListTest, CheckmarksFollowTheView)
{
    addNumbered(10);
    playlistMan::checkRange(3, 7);
    auto checked = [] {
        QVector<int> out;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n)
            if (playlistMan::getSongReference(n)->checked())
                out << n;
        return out;
    };
    EXPECT_EQ(checked(), QVector<int>({4, 5, 6}));
    playlistMan::checkRange(3, 4);
    EXPECT_EQ(checked(), QVector<int>({4, 5, 6}));
    playlistMan::checkAll(false);

    // Sorted 9, 2, 5, 7 (by artist): the range between 9 and 7 is 2 and 5.
    const QMap<int, QString> artists{{9, "a"}, {2, "b"}, {5, "c"}, {7, "d"}};
    for (int n = 1; n <= 10; ++n)
        playlistMan::getSongReference(n)->artist(artists.value(n, "z"));
    playlistMan::applyFilter("Artist", "a;");
    playlistMan::clearFilter(true);
    playlistMan::applyFilter("All", "artist:a");
    playlistMan::clearFilter(true);
    playlistMan::sortByColumn("Artist");
    EXPECT_EQ(playlistMan::viewOrder().mid(0, 4), QVector<int>({9, 2, 5, 7}));
    playlistMan::checkRange(9, 7);
    EXPECT_EQ(checked(), QVector<int>({2, 5}));

    // Checkmark-all while filtered touches only the filtered songs.
    playlistMan::checkAll(false);
    playlistMan::applyFilter("Artist", "c");
    playlistMan::checkAll(true);
    EXPECT_EQ(checked(), QVector<int>({5}));

    playlistMan::checkSong(0, "t");
    EXPECT_TRUE(log().contains("Error in playlistMan.checkSong() : songNum (0) is out of range)"));
}

TEST_F(ListTest, LookupsAndCheckedFileList)
{
    addNumbered(4);
    playlistMan::checkSong(2, "T");
    playlistMan::checkSong(4, "");
    playlistMan::sortByColumn("Title"); // the view plays no part
    EXPECT_EQ(playlistMan::getCheckedFileList(), "\"C:\\nowhere\\S2.mp3\" \"C:\\nowhere\\S4.mp3\"");
    EXPECT_EQ(playlistMan::getSongNumByID("ID3"), 3);
    EXPECT_EQ(playlistMan::getSongNumByID("id9"), 0);
    EXPECT_EQ(playlistMan::getSongID(2), "id2");
    EXPECT_EQ(playlistMan::getSongID(5), "");
    EXPECT_EQ(playlistMan::getSongReference(0), nullptr);
    EXPECT_TRUE(log().contains("Error in playlistMan.getSongReference() : supplied songNum is invalid."));

    playlistMan::setDirty(false);
    playlistMan::setSongRating(0, 10);
    EXPECT_TRUE(log().contains("Error in playlistMan.setSongRating() : supplied songNum (0) is invalid"));
    EXPECT_FALSE(playlistMan::isDirty());
    playlistMan::setSongRating(1, 27);
    EXPECT_EQ(playlistMan::getSongReference(1)->rating(), 30);
    EXPECT_TRUE(playlistMan::isDirty());
}

TEST_F(ListTest, SaveButtonShowsUnsavedChangesInPlaylistModeOnly)
{
    frmMain* f = frmMain::get();
    const QPixmap marked = frmImages::get()->imgButton[1];
    showPlaylist();
    playlistMan::setDirty(true);
    EXPECT_EQ(f->pbSubMenu[3]->picture().cacheKey(), marked.cacheKey());
    playlistMan::setDirty(false);
    EXPECT_NE(f->pbSubMenu[3]->picture().cacheKey(), marked.cacheKey());
    listman::switchMode(0);
    playlistMan::setDirty(true);
    EXPECT_NE(f->pbSubMenu[3]->picture().cacheKey(), marked.cacheKey());
    listman::switchMode(3); // the mode switch shows the flag
    EXPECT_EQ(f->pbSubMenu[3]->picture().cacheKey(), marked.cacheKey());
}

TEST_F(ListTest, RestoredSongReturnsToItsNumber)
{
    addNumbered(5);
    song back = makeSong("B", "back");
    back.setNum(2, true);
    playlistMan::restoreSongObject(back);
    EXPECT_EQ(titles(), QStringList({"S1", "B", "S2", "S3", "S4", "S5"}));
    EXPECT_TRUE(playlistMan::isDirty());

    song late = makeSong("L", "late");
    late.setNum(9, true);
    playlistMan::restoreSongObject(late);
    EXPECT_EQ(titles().last(), "L");

    // Its ID number is listed: it is not listed twice.
    EXPECT_FALSE(playlistMan::restoreSongObject(back));
    EXPECT_EQ(titles(), QStringList({"S1", "B", "S2", "S3", "S4", "S5", "L"}));
    EXPECT_TRUE(
        log().contains("playlistMan.restoreSongObject : the playlist lists [B] already, it stays in the trash"));
}

// ---- Moving songs

TEST_F(ListTest, SingleMovesLandBeforeTheSongAtTheNewNumber)
{
    struct Case {
        int from, to;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {3, 8, seq({1, 2, 4, 5, 6, 7, 3, 8, 9, 10})},
        {8, 3, seq({1, 2, 8, 3, 4, 5, 6, 7, 9, 10})},
        {3, 0, seq({1, 2, 4, 5, 6, 7, 8, 9, 10, 3})},
        {3, 12, seq({1, 2, 4, 5, 6, 7, 8, 9, 10, 3})},
        {5, 5, seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
        {5, 6, seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    };
    for (const Case& c : cases) {
        playlistMan::reset();
        addNumbered(10);
        playlistMan::setDirty(false);
        playlistMan::moveSong(c.from, c.to);
        EXPECT_EQ(titles(), c.expected) << c.from << " -> " << c.to;
        EXPECT_TRUE(playlistMan::isDirty());
    }
    EXPECT_EQ(status(), "S5 moved to number 5");
}

TEST_F(ListTest, MoveQuestionNamesTheAskedNumberAndCancelMovesNothing)
{
    addNumbered(10);
    frmSettings::get()->chkConfirmMove->setChecked(true);
    expectMsgBox("Are you sure you want to move [S3] to # 8", vbOK);
    playlistMan::moveSong(3, 8);
    EXPECT_EQ(status(), "S3 moved to number 7");
    expectMsgBox("Are you sure you want to move [S1] to # 11", vbCancel);
    playlistMan::setDirty(false);
    playlistMan::moveSong(1, 0);
    EXPECT_EQ(titles().first(), "S1");
    EXPECT_TRUE(playlistMan::isDirty()); // marked all the same

    playlistMan::moveSong(11, 1);
    EXPECT_TRUE(log().contains("Error in playlistMan.moveSong() : supplied song number (11) is out of range"));
}

TEST_F(ListTest, CheckmarkedBlocksMoveTogether)
{
    struct Case {
        QVector<int> checked;
        int from, to;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{6, 7}, 6, 3, seq({1, 2, 6, 7, 3, 4, 5, 8, 9, 10})},
        {{3, 4}, 3, 8, seq({1, 2, 5, 6, 3, 4, 7, 8, 9, 10})},
        {{3, 4, 5}, 4, 4, seq({1, 2, 5, 4, 3, 6, 7, 8, 9, 10})},
        {{2, 3, 4, 6}, 6, 1, seq({6, 1, 2, 3, 4, 5, 7, 8, 9, 10})},
        {{2, 3}, 2, 0, seq({1, 4, 5, 6, 7, 8, 9, 10, 2, 3})},
    };
    for (const Case& c : cases) {
        playlistMan::reset();
        addNumbered(10);
        for (int n : c.checked)
            playlistMan::checkSong(n, "t");
        playlistMan::moveSong(c.from, c.to);
        EXPECT_EQ(titles(), c.expected) << c.from << " -> " << c.to;
    }
    // The question counts the block.
    playlistMan::reset();
    addNumbered(5);
    frmSettings::get()->chkConfirmMove->setChecked(true);
    playlistMan::checkSong(2, "t");
    playlistMan::checkSong(3, "t");
    expectMsgBox("Are you sure you wish to move this group of 2 songs?", vbNo);
    playlistMan::moveSong(3, 5);
    EXPECT_EQ(titles(), seq({1, 2, 3, 4, 5}));
}

// ---- Adding songs

TEST_F(ListTest, AddRefusesListedIDsAndWarnsAboutLookAlikes)
{
    song a = makeSong("A", "id1", "C:\\x", "same.mp3", 10);
    a.setChecked("t");
    playlistMan::addSong(a, "", false);
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(status(), "A added to playlist");
    EXPECT_TRUE(a.checked()); // the song handed in keeps its checkmark
    songPtr copy = playlistMan::getSongReference(1);
    EXPECT_FALSE(copy->checked());
    EXPECT_EQ(copy->listNum(), 3);
    EXPECT_EQ(copy->getNum(), 1);
    EXPECT_TRUE(playlistMan::isDirty());

    playlistMan::setDirty(false);
    playlistMan::addSong(a, "", false);
    EXPECT_EQ(status(), "The song [A] is already on this list");
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_FALSE(playlistMan::isDirty());

    // Same name and size under another ID: a warning, then the add.
    QStringList shown;
    mainModule::setFadeHook({});
    song b = makeSong("B", "id2", "C:\\y", "same.mp3", 10);
    playlistMan::addSong(b, "", true);
    EXPECT_EQ(status(), "The song [B] appears to be a duplicate");
    EXPECT_EQ(playlistMan::getSongCount(), 2);

    // A name that differs in case only does not warn.
    song c = makeSong("C", "id3", "C:\\y", "SAME.mp3", 10);
    playlistMan::addSong(c, "", true);
    EXPECT_EQ(status(), "The song [B] appears to be a duplicate"); // silent: unchanged
    EXPECT_EQ(playlistMan::getSongCount(), 3);
}

TEST_F(ListTest, OfflineTextDecidesTheOfflineFlag)
{
    writeFile(tmp("m/here.mp3"), "abc");
    const QString folder = win(tmp("m"));
    struct Case {
        QString text;
        QString file;
        bool offline;
    };
    const std::vector<Case> cases = {
        {"True", "here.mp3", true}, {"t", "gone.mp3", true},   {"TRUE", "here.mp3", true},
        {"false", "gone.mp3", false}, {"F", "gone.mp3", false}, {"", "gone.mp3", true},
        {"", "here.mp3", false},      {"x", "here.mp3", false},
    };
    int i = 0;
    for (const Case& c : cases) {
        song s = makeSong("T", "o" + QString::number(++i), folder, c.file);
        playlistMan::addSong(s, c.text, true);
        EXPECT_EQ(playlistMan::getSongReference(i)->offline(), c.offline) << c.text.toStdString() << " " << c.file.toStdString();
    }
}

TEST_F(ListTest, DroppedFileTakesTheLibrarySongsDetailsAndSkipsListedFiles)
{
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:777\r\n artist:Lib Artist\r\n album:Lib Album\r\n"
                              " title:Lib Title\r\n rating:40\r\n path:C:\\elsewhere\r\n longFilename:tune.mp3\r\n"
                              " size:5\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    ASSERT_EQ(libraryMan::songAt(1)->fileSize(), 5);

    writeFile(tmp("drop/tune.mp3"), "12345");
    playlistMan::addDroppedFile(win(tmp("drop/tune.mp3")));
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    songPtr s = playlistMan::getSongReference(1);
    EXPECT_EQ(s->IDnum(), "777");
    EXPECT_EQ(s->rating(), 40);
    EXPECT_EQ(s->title(), "Lib Title");
    EXPECT_EQ(s->folder(), win(tmp("drop")));
    EXPECT_FALSE(s->offline());
    EXPECT_EQ(status(), "Lib Title added to playlist");

    // The same file again, under a name in another case: nothing, not even a message.
    writeFile(tmp("drop2/TUNE.mp3"), "12345");
    mainModule::setStatus(" ", false);
    playlistMan::addDroppedFile(win(tmp("drop2/TUNE.mp3")));
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(status(), " ");

    playlistMan::addDroppedFile(win(tmp("drop/missing.mp3")));
    EXPECT_EQ(playlistMan::getSongCount(), 1);
}

// ---- Trash and removal

TEST_F(ListTest, TrashAsksOnlyForFilesOutsideTheLibrary)
{
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id2\r\n title:S2\r\n path:C:\\nowhere\r\n"
                              " longFilename:S2.mp3\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("lib.vql")));
    addNumbered(4);
    const int trashedBefore = trashMan::getCount();

    playlistMan::trashSong(2); // a library song: no question, no delete mark
    EXPECT_EQ(titles(), seq({1, 3, 4}));
    EXPECT_EQ(status(), "S2 Trashed");
    EXPECT_FALSE(trashMan::entry(trashMan::getCount())->deleteFile());

    answerConfirm("Delete the file as well?", 1);
    playlistMan::trashSong(1);
    EXPECT_EQ(titles(), seq({3, 4}));
    EXPECT_TRUE(trashMan::entry(trashMan::getCount())->deleteFile());

    answerConfirm("Delete the file as well?", 3); // Cancel: nothing happens
    playlistMan::trashSong(1);
    EXPECT_EQ(titles(), seq({3, 4}));
    EXPECT_EQ(trashMan::getCount(), trashedBefore + 2);

    playlistMan::trashSong(3);
    EXPECT_TRUE(log().contains("Error in playlistMan.trashSong() : supplied song number (3) is invalid."));
}

TEST_F(ListTest, TrashingACheckmarkedSongTrashesTheGroupWithOneQuestion)
{
    addNumbered(8);
    for (int n : {2, 5, 7})
        playlistMan::checkSong(n, "t");
    answerConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", 2);
    const int before = trashMan::getCount();
    playlistMan::trashSong(5);
    EXPECT_EQ(titles(), seq({1, 3, 4, 6, 8}));
    EXPECT_EQ(status(), "Entries deleted: 3");
    EXPECT_EQ(trashMan::getCount(), before + 3);
    EXPECT_EQ(trashMan::entry(before + 1)->title(), "S2");
}

// Trashing the checkmarked songs of a long playlist lets the window answer while the songs left
// take their new numbers, every few hundred of them; a song removed meanwhile leaves every song
// numbered by its place, and the list holds the songs that were not checkmarked, in order.
TEST_F(ListTest, TrashOfTheCheckmarkedSongsOfALongPlaylistRenumbersAsTheWindowAnswers)
{
    const int n = 3 * listView::kShufflePart;
    {
        const addRun run;
        addNumbered(n);
    }
    QStringList left;
    for (int k = 1; k <= n; ++k) {
        if (k % 2)
            playlistMan::checkSong(k, "t");
        else
            left << "S" + QString::number(k);
    }
    const auto numberedByPlace = [] {
        for (int k = 1; k <= playlistMan::getSongCount(); ++k)
            if (playlistMan::getSongReference(k)->getNum() != k)
                return false;
        return true;
    };
    trashMan::reset();
    answerConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", 2);
    // Each turn from the last song handed to the trash on lasts 25 ms, so that a step that
    // answers when due does at every look.
    int renumbering = 0;
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, [&] {
        if (trashMan::getCount() < n / 2)
            return;
        if (playlistMan::getSongCount() < n && !numberedByPlace() && ++renumbering == 1)
            playlistMan::removeSongFromList(left.size()); // the last song left
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    slow.start(0);
    playlistMan::trashCheckedSongs();
    slow.stop();
    EXPECT_GE(renumbering, 5);
    EXPECT_EQ(status(), "Entries deleted: " + QString::number(n / 2));
    left.removeLast();
    EXPECT_EQ(titles(), left);
    EXPECT_TRUE(numberedByPlace());
}

// The songs handed to the trash one after another let the window answer when it is due, with the
// count so far on the status label, not after every song: with the list on screen each answer
// painted the label, and a trash of half a million songs took a minute of CPU.
TEST_F(ListTest, TrashOfManyCheckmarkedSongsSaysItsCountWhenTheWindowAnswersNotAfterEachSong)
{
    const int n = 6000;
    {
        const addRun run;
        addNumbered(n);
    }
    showPlaylist();
    for (int k = 1; k <= n; k += 2)
        playlistMan::checkSong(k, "t");
    trashMan::reset();
    answerConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", 2);
    int turns = 0;
    bool countShown = true;
    QTimer each;
    QObject::connect(&each, &QTimer::timeout, [&] {
        const int trashed = trashMan::getCount();
        if (trashed == 0 || trashed == n / 2)
            return;
        ++turns;
        countShown = countShown && status() == "Trashed " + QString::number(trashed) + " songs.";
    });
    each.start(0);
    playlistMan::trashCheckedSongs();
    each.stop();
    EXPECT_LT(turns, n / 2 / 20);
    EXPECT_TRUE(countShown);
    EXPECT_EQ(trashMan::getCount(), n / 2);
    EXPECT_EQ(status(), "Entries deleted: " + QString::number(n / 2));
    EXPECT_EQ(playlistMan::getSongCount(), n / 2);
}

TEST_F(ListTest, ClearListEndsSavedAndCancelStopsIt)
{
    addNumbered(3);
    answerConfirm("Delete the file as well?", 2);
    answerConfirm("Delete the file as well?", 3);
    playlistMan::clearList();
    EXPECT_EQ(titles(), seq({1, 2})); // Cancel keeps the song and ends the clear
    EXPECT_TRUE(playlistMan::isDirty());

    playlistMan::checkSong(1, "t");
    playlistMan::checkSong(2, "t");
    answerConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", 0);
    playlistMan::clearList();
    EXPECT_EQ(playlistMan::getSongCount(), 0);
    EXPECT_FALSE(playlistMan::isDirty());
}

TEST_F(ListTest, EntriesThatNameNoFileLeaveWithoutAFileQuestionAndTheTrashLeavesFilesAlone)
{
    // Another player's playlist: a web address, a share that no drive holds, and a file.
    trashMan::reset();
    writeFile(tmp("music/here.mp3"), "12345");
    writeFile(tmp("list.m3u"), "#EXTM3U\nhttp://127.0.0.1:9/ep5.mp3\nsmb://nas/music/b.mp3\n" +
                                   tmp("music/here.mp3").toUtf8() + "\n");
    const auto load = [this] {
        playlistMan::reset();
        playlistMan::loadPlaylistContents(win(tmp("list.m3u")));
        ASSERT_EQ(playlistMan::getSongCount(), 3);
    };
    load();

    // One by one: no question, no mark.
    playlistMan::trashSong(1);
    playlistMan::trashSong(1);
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    // A checkmarked group of them only: no question either.
    load();
    playlistMan::checkSong(1, "t");
    playlistMan::checkSong(2, "t");
    playlistMan::trashSong(1);
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    // With the file in the group: one question, and only the file is marked.
    load();
    for (int n = 1; n <= 3; ++n)
        playlistMan::checkSong(n, "t");
    answerConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", 1);
    playlistMan::trashSong(1);
    const int count = trashMan::getCount();
    ASSERT_EQ(count, 7);
    for (int n = 1; n < count; ++n)
        EXPECT_FALSE(trashMan::entry(n)->deleteFile()) << n;
    EXPECT_TRUE(trashMan::entry(count)->deleteFile());

    // A mark on an entry that names no file (made before, or elsewhere) deletes nothing: the
    // trash window says so and Empty Trash passes it by. (Where the marks above went wrong,
    // emptying would try those paths and wait on its failure box.)
    ASSERT_FALSE(HasFailure());
    trashMan::entry(1)->deleteFile(true);
    frmTrash* w = frmTrash::get();
    w->show();
    trashMan::fillTrashGrid();
    EXPECT_EQ(w->grid->textMatrix(1, 3), "NO");
    expectMsgBox("names no file", vbOK);
    w->gridClick(2, 3);
    EXPECT_FALSE(trashMan::entry(2)->deleteFile());
    QFile::remove(home() + "/debug.log");
    w->lbcMouseUp(1, 1); // "Empty Trash"
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_FALSE(QFile::exists(tmp("music/here.mp3")));
    EXPECT_EQ(log().count(" DEL --> "), 1) << log().toStdString();
    EXPECT_TRUE(log().contains(" DEL --> " + win(tmp("music/here.mp3")))) << log().toStdString();
    frmTrash::unload();
}

// A long playlist is grouped a part at a time, the window answering between the parts: the
// order is the one the grouping in one stretch gives, over genres and ID numbers of every form
// the sorted list tells apart (case, accents, "|" inside a genre, a number genre, none); a song
// added while the window answers is grouped with the rest.
TEST_F(ListTest, GroupingOfALongPlaylistLetsTheWindowAnswer)
{
    const int n = 12000;
    const QStringList genres = {"Rock", "rock", "ROCK", QString::fromUtf8("R\u00f6ck"), "Rock|x", "Rock|", "(8)", "Jazz",
                                "", " ", "Pop", QString::fromUtf8("\u00c9lectro"), "electro", "a|b|c"};
    {
        const addRun run; // the adds check a table of the listed songs
        for (int i = 1; i <= n; ++i) {
            // ID numbers in either case, sorting as text ("id10" before "id9").
            song s = makeSong("S" + QString::number(i), (i % 5 == 0 ? "ID" : "id") + QString::number(i));
            s.genre(genres[(i * 7) % genres.size()]);
            playlistMan::addSong(s, "false", true);
        }
    }
    // The order the grouping worked out in one stretch gives to songs (title, genre, ID) listed
    // in this order.
    struct Listed {
        QString title, genre, id;
    };
    const auto listed = [] {
        std::vector<Listed> out;
        for (int i = 1; i <= playlistMan::getSongCount(); ++i) {
            songPtr s = playlistMan::getSongReference(i);
            out.push_back({s->title(), s->genre(), s->IDnum()});
        }
        return out;
    };
    const auto oneStretch = [](const std::vector<Listed>& songs) {
        const int count = static_cast<int>(songs.size());
        QHash<QString, int> first;
        for (int i = count; i >= 1; --i)
            first[songs[static_cast<size_t>(i - 1)].id.toLower()] = i;
        const listView::Reordering r = listView::groupedOrder(
            count,
            [&songs](int i) {
                const Listed& s = songs[static_cast<size_t>(i - 1)];
                return s.genre + "|" + s.id;
            },
            [&first](const QString& id) { return first.value(id.toLower()); }, [] {});
        QStringList titles;
        for (int k = 1; k <= count; ++k)
            titles << songs[static_cast<size_t>(r.order[static_cast<size_t>(k)] - 1)].title;
        return titles;
    };
    const QStringList expected = oneStretch(listed());
    ASSERT_EQ(expected.size(), n);
    {
        // The order is made from the songs found a part at a time too: the window answers after
        // the last entry is looked up, and the order is the same.
        const std::vector<Listed> songs = listed();
        QHash<QString, int> first;
        for (int i = n; i >= 1; --i)
            first[songs[static_cast<size_t>(i - 1)].id.toLower()] = i;
        int lookups = 0, turnsAfter = 0;
        const listView::Reordering r = listView::groupedOrder(
            n, [&songs](int i) { return songs[static_cast<size_t>(i - 1)].genre + "|" + songs[static_cast<size_t>(i - 1)].id; },
            [&lookups, &first](const QString& id) {
                ++lookups;
                return first.value(id.toLower());
            },
            [] {},
            [&] {
                turnsAfter += lookups == n ? 1 : 0;
                return true;
            });
        QStringList titles;
        for (int k = 1; k < static_cast<int>(r.order.size()); ++k)
            titles << songs[static_cast<size_t>(r.order[static_cast<size_t>(k)] - 1)].title;
        EXPECT_EQ(titles, expected);
        // At least a turn every 1,024 entries and songs walked (at a million songs a part of
        // 4,096 took 30 ms on a loaded machine).
        EXPECT_GE(turnsAfter, 2 * n / 1024 - 1);
    }
    playlistMan::setDirty(false);
    // Every turn lasts 25 ms, so the grouping turns the loop at each look at the clock: some
    // hundreds of looks as it makes its table, makes, sorts and looks up the keys a part at a
    // time and takes the new order; a few dozen when only the taking of the order is done in
    // parts.
    SlowTurns turns(1000);
    playlistMan::groupSongs("genre");
    EXPECT_GE(turns.turns(), 20);
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(status(), "Song grouping done");
    EXPECT_TRUE(playlistMan::isDirty());

    // Grouped again (the same order), the sorted list holding the first grouping's entries: the
    // window answers while the table of ID numbers is made, before anything of the sorted list
    // is let go of, and while the sorted list is emptied.
    const SortedList& sorter = appLinks::get().sortedList();
    std::vector<int> held;
    QStringList shown; // the status label at each turn
    SlowTurns counted(1000, [&held, &sorter, &shown](int) {
        held.push_back(sorter.listCount());
        shown << appLinks::get().statusLabel()->text();
    });
    playlistMan::groupSongs("genre");
    EXPECT_EQ(titles(), expected);
    // The label counts the entries down as they are looked up, from the last to the first.
    std::vector<int> counts;
    const QRegularExpression progress("^Grouping songs\\.\\.\\. \\[(\\d+) / " + QString::number(n) + "\\]$");
    for (const QString& text : shown)
        if (const QRegularExpressionMatch found = progress.match(text); found.hasMatch())
            counts.push_back(found.captured(1).toInt());
    EXPECT_GE(counts.size(), 2u) << shown.join('\n').toStdString();
    EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()) && !counts.empty() && counts.front() <= n &&
                counts.back() >= 1);
    const auto firstLower = std::find_if(held.begin(), held.end(), [n](int c) { return c < n; });
    EXPECT_GE(firstLower - held.begin(), 2) << "turns before the sorted list was touched";
    EXPECT_TRUE(std::adjacent_find(held.begin(), held.end(), [n](int a, int b) { return a < n && b > 0 && b < a; }) !=
                held.end())
        << "no turn while the sorted list was emptied";

    // A song added at a turn: the list is grouped again as it stands, the song with the rest.
    std::vector<Listed> withLate = listed();
    withLate.push_back({"L", "Jazz", "late"});
    bool added = false;
    SlowTurns again(3, [&added](int) {
        if (!added) {
            song late = makeSong("L", "late");
            late.genre("Jazz");
            playlistMan::addSong(late, "", true);
            added = true;
        }
    });
    playlistMan::groupSongs("genre");
    ASSERT_TRUE(added);
    EXPECT_EQ(titles(), oneStretch(withLate));
}

// ---- Sending songs to other lists

// Checkmarked songs sent from the playlist to the MP3 Player list are refused, noted as
// duplicates and taken as handing them over one by one does, while the window answers.
TEST_F(ListTest, SendingManySongsToThePlayerListSaysWhatOneByOneSays)
{
    const int n = 3000;
    {
        const addRun run;
        addNumbered(n);
    }
    playlistMan::checkAll(true);
    const auto prepare = [this] {
        mp3man::clearSongs();
        song listed = makeSong("S5", "id5");
        mp3man::addSong(listed, "t", true);
        song sameFile = makeSong("Other", "other", "C:\\nowhere", "S7.mp3");
        mp3man::addSong(sameFile, "t", true);
        QFile::remove(home() + "/debug.log");
    };
    const auto outcome = [this] {
        QStringList out;
        for (int k = 1; k <= mp3man::getSongCount(); ++k)
            out << mp3man::getSongReference(k)->title();
        const QStringList said = log().split("\r\n").filter(QRegularExpression("already on this list|a duplicate"));
        return (out + said).join('\n').toStdString();
    };
    prepare();
    for (int k = 1; k <= n; ++k)
        songList<song>::handTo(*playlistMan::getSongReference(k), 1, 3);
    const std::string expected = outcome();
    EXPECT_EQ(mp3man::getSongCount(), n + 1);
    prepare();
    SlowTurns turns(4);
    playlistMan::sendSongsToAnotherMode(1, 1);
    EXPECT_GE(turns.turns(), 4);
    EXPECT_EQ(outcome(), expected);
    mp3man::clearSongs();
    mp3man::setUnsyncedChanges(false);
}

// ---- Shuffling and grouping

// A long playlist's Shuffle lets the window answer as it goes (commands held meanwhile) and
// leaves the order the same draws give in one stretch; a song added while it answers has it
// shuffle the list again as it stands.
TEST_F(ListTest, ShuffleOfALongPlaylistLetsTheWindowAnswer)
{
    // The order the same draws give worked out in one stretch: each song moved in turn.
    const int n = 12000;
    rt::randomize(7);
    const std::vector<int> targets = listView::shuffleTargets(n);
    std::vector<std::pair<int, int>> moves;
    for (int i = 1; i <= n; ++i)
        moves.emplace_back(i, targets[static_cast<size_t>(i)] < 1 ? n + 1 : targets[static_cast<size_t>(i)]);
    const listView::Reordering r = listView::orderAfterMoves(n, moves);
    QStringList oneStretch;
    for (int k = 1; k <= n; ++k)
        oneStretch << "S" + QString::number(r.order[static_cast<size_t>(k)]);

    {
        const addRun run; // the adds check a table of the listed songs
        addNumbered(n);
    }
    playlistMan::setDirty(false);
    rt::randomize(7);
    SlowTurns turns(4);
    playlistMan::shuffleSongs();
    EXPECT_GE(turns.turns(), 4);
    EXPECT_EQ(titles(), oneStretch);
    EXPECT_TRUE(playlistMan::isDirty());

    playlistMan::reset();
    {
        const addRun run;
        addNumbered(n);
    }
    bool added = false;
    SlowTurns again(3, [&added](int) {
        if (!added) {
            song late = makeSong("L", "late");
            playlistMan::addSong(late, "", true);
            added = true;
        }
    });
    playlistMan::shuffleSongs();
    QStringList all = titles();
    EXPECT_EQ(all.size(), n + 1);
    EXPECT_NE(all.indexOf("L"), n); // taken in the shuffle
}

// A long playlist takes the shuffle's new order a part at a time too: the window answers while
// its songs take their new numbers, every few hundred of them (a new number renames a song's
// copy), and a song removed meanwhile leaves every song numbered by its place.
TEST_F(ListTest, ALongShuffleRenumbersItsSongsAsTheWindowAnswers)
{
    const int n = 3 * listView::kShufflePart;
    const auto numberedByPlace = [] {
        for (int k = 1; k <= playlistMan::getSongCount(); ++k)
            if (playlistMan::getSongReference(k)->getNum() != k)
                return false;
        return true;
    };
    for (const bool removeMeanwhile : {false, true}) {
        SCOPED_TRACE(removeMeanwhile ? "a song removed meanwhile" : "nothing done meanwhile");
        playlistMan::reset();
        {
            const addRun run;
            addNumbered(n);
        }
        int halfway = 0; // turns that found the new order taken but not every song renumbered
        SlowTurns turns(100, [&](int) {
            if (numberedByPlace())
                return;
            if (++halfway == 1 && removeMeanwhile)
                playlistMan::removeSongFromList(n / 2);
        });
        playlistMan::shuffleSongs();
        EXPECT_GE(halfway, removeMeanwhile ? 1 : 10);
        EXPECT_EQ(playlistMan::getSongCount(), removeMeanwhile ? n - 1 : n);
        EXPECT_TRUE(numberedByPlace());
        QStringList all = titles();
        all.removeDuplicates();
        EXPECT_EQ(all.size(), playlistMan::getSongCount());
    }
}

// A shuffle of a long filtered playlist, made in parts, leaves the view showing the same songs
// in the same order.
TEST_F(ListTest, ALongShuffleKeepsAFilteredViewOnItsSongs)
{
    const int n = 3 * listView::kShufflePart;
    {
        const addRun run;
        addNumbered(n);
    }
    playlistMan::applyFilter("title", "S1");
    const auto shown = [] {
        QStringList out;
        for (int k : playlistMan::viewOrder())
            out << playlistMan::getSongReference(k)->title();
        return out;
    };
    const QStringList before = shown();
    ASSERT_GT(before.size(), 1000);
    SlowTurns turns(100);
    playlistMan::shuffleSongs();
    EXPECT_NE(titles().mid(0, 20), seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(shown(), before);
}

// Check all over a long playlist lets the window answer as it goes; every listed song takes the
// mark, and only those of the view while there is one.
TEST_F(ListTest, CheckAllOfALongPlaylistLetsTheWindowAnswer)
{
    const int n = 3000;
    {
        const addRun run;
        addNumbered(n);
    }
    const auto checkedCount = [] {
        int checked = 0;
        for (int k = 1; k <= playlistMan::getSongCount(); ++k)
            checked += playlistMan::getSongReference(k)->checked() ? 1 : 0;
        return checked;
    };
    SlowTurns turns(4);
    playlistMan::checkAll(true);
    EXPECT_GE(turns.turns(), 2);
    EXPECT_EQ(checkedCount(), n);

    playlistMan::applyFilter("title", "S1");
    ASSERT_TRUE(playlistMan::viewInUse());
    const int shown = static_cast<int>(playlistMan::viewOrder().size());
    playlistMan::checkAll(false);
    EXPECT_EQ(checkedCount(), n - shown);
}

TEST_F(ListTest, ShuffleOfSmallListsIsFixed)
{
    addNumbered(1);
    playlistMan::setDirty(false);
    playlistMan::shuffleSongs();
    EXPECT_EQ(titles(), seq({1}));
    EXPECT_TRUE(playlistMan::isDirty());
    addNumbered(2); // S1 is listed: only S2 is added
    playlistMan::shuffleSongs();
    EXPECT_EQ(titles(), seq({2, 1}));

    playlistMan::reset();
    addNumbered(20);
    playlistMan::shuffleSongs();
    QStringList sorted = titles();
    EXPECT_NE(sorted, seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    sorted.sort();
    QStringList all = seq({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    all.sort();
    EXPECT_EQ(sorted, all);
}

TEST_F(ListTest, GroupingOrdersByKeyThenIDText)
{
    const QStringList genres = {"Rock", "Jazz", "Rock", "(8)", "jazz"};
    const QStringList ids = {"5", "30", "100", "4", "2"};
    for (int i = 0; i < 5; ++i) {
        song s = makeSong("S" + QString::number(i + 1), ids[i]);
        s.genre(genres[i]);
        s.mood(i % 2 ? "calm" : "wild");
        playlistMan::addSong(s, "f", true);
    }
    playlistMan::groupSongs("GENRE");
    // (8) is "Jazz": the jazz songs by ID text "2", "30", "4", then rock "100", "5".
    EXPECT_EQ(titles(), seq({5, 2, 4, 3, 1}));
    EXPECT_EQ(status(), "Song grouping done");
    playlistMan::groupSongs("Mood");
    EXPECT_EQ(titles(), seq({2, 4, 3, 5, 1}));

    playlistMan::setDirty(false);
    playlistMan::groupSongs("artist");
    EXPECT_FALSE(playlistMan::isDirty());
    EXPECT_TRUE(log().contains("Error in playlistMan.groupSongs() byField name artist is unknown"));
}

// ---- Sending songs to other lists

TEST_F(ListTest, SendHandsTheDraggedOrTheCheckmarkedSongsToTheLibrary)
{
    addNumbered(4);
    playlistMan::checkSong(2, "t");
    playlistMan::checkSong(4, "t");
    playlistMan::sendSongsToAnotherMode(0, 3); // not checkmarked: only the dragged song
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->IDnum(), "id3");
    playlistMan::sendSongsToAnotherMode(0, 4);
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::songAt(2)->IDnum(), "id2");
    EXPECT_EQ(libraryMan::songAt(3)->IDnum(), "id4");
    EXPECT_EQ(playlistMan::getSongCount(), 4); // the playlist keeps its songs

    song track = makeSong("Track", "cd", "D:\\", "Track01.cda");
    playlistMan::addSong(track, "f", true);
    playlistMan::checkSong(5, "t");
    playlistMan::sendSongsToAnotherMode(0, 5);
    EXPECT_EQ(status(), "CD Audio tracks can only live in the playlist mode.");
    EXPECT_EQ(libraryMan::getSongCount(), 3);

    playlistMan::sendSongsToAnotherMode(0, 0);
    EXPECT_TRUE(log().contains("Error in playlistMan.sendSongsToAnotherMode() : supplied song number (0) is invalid."));
    libraryMan::setDirty(false);
}

TEST_F(ListTest, SendHandsSongsToThePlayerAndMixDiscListsAndNowhereElse)
{
    addNumbered(3);
    playlistMan::checkSong(1, "t");
    playlistMan::checkSong(3, "t");
    playlistMan::sendSongsToAnotherMode(1, 2);
    playlistMan::sendSongsToAnotherMode(1, 3);
    ASSERT_EQ(mp3man::getSongCount(), 3);
    EXPECT_EQ(mp3man::getSongID(1), "id2");
    EXPECT_EQ(mp3man::getSongID(2), "id1");
    EXPECT_EQ(mp3man::getSongID(3), "id3");
    playlistMan::sendSongsToAnotherMode(1, 2); // the player list refuses an ID number it holds
    EXPECT_EQ(status(), "The song [S2] is already on this list");
    EXPECT_EQ(mp3man::getSongCount(), 3);

    playlistMan::sendSongsToAnotherMode(2, 1);
    ASSERT_EQ(mixDiscMan::getSongCount(), 2);
    EXPECT_EQ(mixDiscMan::getSongID(2), "id3");

    playlistMan::sendSongsToAnotherMode(3, 1);
    playlistMan::sendSongsToAnotherMode(4, 1);
    EXPECT_EQ(playlistMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    mp3man::clearSongs();
    mp3man::setUnsyncedChanges(false);
    mixDiscMan::reset();
}

TEST_F(ListTest, SendToTheLibraryCopiesIntoTheImportFolderWhenSet)
{
    writeFile(tmp("music/01 - Tune.mp3"), "abcdef");
    song tune = makeSong("Tune", "t1", win(tmp("music")), "01 - Tune.mp3", 6);
    playlistMan::addSong(tune, "f", true);
    frmSettings::get()->chkLibHDDCopy->setChecked(true);
    libraryMan::setHDDCopyPath(win(tmp("import")));

    playlistMan::sendSongsToAnotherMode(0, 1);
    EXPECT_EQ(readFile(tmp("import/Tune.mp3")), "abcdef");
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->folder(), win(tmp("import")));
    EXPECT_EQ(libraryMan::songAt(1)->longFilename(), "Tune.mp3");
    EXPECT_EQ(playlistMan::getSongReference(1)->folder(), win(tmp("music"))); // the playlist's own stays

    // Refused by the library: nothing is copied, and the library's own entry stays as it was.
    fs::remove(win(tmp("import/Tune.mp3")));
    libraryMan::songAt(1)->folder(win(tmp("music")));
    libraryMan::songAt(1)->longFilename("01 - Tune.mp3");
    playlistMan::sendSongsToAnotherMode(0, 1);
    EXPECT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_FALSE(QFile::exists(tmp("import/Tune.mp3")));
    EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true), win(tmp("music")) + "\\01 - Tune.mp3");

    frmSettings::get()->chkLibHDDCopy->setChecked(false);
    fs::remove(win(tmp("import/Tune.mp3")));
    playlistMan::sendSongsToAnotherMode(0, 1);
    EXPECT_FALSE(QFile::exists(tmp("import/Tune.mp3")));
    libraryMan::setHDDCopyPath(QString());
    libraryMan::setDirty(false);
}

}
