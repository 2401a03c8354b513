#include "support/fixture.h"
#include "support/looks.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/ui.h"
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>

using namespace dialogs;

namespace {

struct Rec {
    QString artist, album, title, duration, folder;
    bool offline = false;
};

class LibraryView : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        libraryMan::closeLibrary(false);
        libraryMan::clearFilter(true);
        libraryMan::setDirty(false);
        f = frmMain::get();
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::clearFilter(true);
        libraryMan::setDirty(false);
        VqTest::TearDown();
    }

    // Opens a library of these songs (ID numbers "id1", "id2", ...).
    void open(const std::vector<Rec>& recs)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        int i = 0;
        for (const Rec& r : recs) {
            ++i;
            b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n artist:" + r.artist.toUtf8() + "\r\n album:" +
                 r.album.toUtf8() + "\r\n title:" + r.title.toUtf8() + "\r\n duration:" +
                 (r.duration.isEmpty() ? QByteArray("3:00") : r.duration.toUtf8()) + "\r\n path:" + r.folder.toUtf8() +
                 "\r\n longFilename:" + r.title.toUtf8() + ".mp3\r\n offline:" + (r.offline ? "true" : "false") +
                 "\r\n</song>\r\n";
        }
        writeFile(tmp("lib.vql"), b);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), static_cast<int>(recs.size()));
    }
    // Songs named "Song 1" .. "Song n".
    void openNumbered(int n)
    {
        std::vector<Rec> recs;
        for (int i = 1; i <= n; ++i)
            recs.push_back({"Artist", "Album", "Song " + QString::number(i), "3:00", "C:\\Music"});
        open(recs);
    }
    QVector<int> view() const { return libraryMan::viewOrder(); }
    // Column 0 of grid rows 1 to the visible row count.
    QStringList shownNumbers() const
    {
        QStringList out;
        for (int r = 1; r <= listman::getVisibleRowCount(); ++r)
            if (!f->grid->textMatrix(r, 0).isEmpty())
                out << f->grid->textMatrix(r, 0);
        return out;
    }
    QVector<int> checkedSongs() const
    {
        QVector<int> out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            if (libraryMan::songAt(n)->checked())
                out << n;
        return out;
    }
    frmMain* f = nullptr;
};

TEST_F(LibraryView, RefreshDrawsOnePageFromTheSliderValue)
{
    openNumbered(30);
    const int rows = listman::getVisibleRowCount();
    ASSERT_EQ(rows, 19);
    EXPECT_EQ(f->sldTopItem->maximum(), 30 + rows);
    EXPECT_EQ(f->sldTopItem->value(), 1);
    QStringList firstPage;
    for (int i = 1; i <= rows; ++i)
        firstPage << QString::number(i);
    EXPECT_EQ(shownNumbers(), firstPage);
    EXPECT_EQ(f->grid->textMatrix(1, 3), "Song 1");
    EXPECT_EQ(f->grid->textMatrix(1, 6), "Yes");

    libraryMan::checkSong(27, "t");
    f->sldTopItem->setValue(25); // the slider's change redraws
    EXPECT_EQ(shownNumbers(), QStringList({"25", "26", "27", "28", "29", "30"}));
    EXPECT_TRUE(f->lchk[3]->isChecked());
    EXPECT_FALSE(f->lchk[2]->isChecked());

    f->sldTopItem->setValue(45); // above the count: starts at the last song
    EXPECT_EQ(shownNumbers(), QStringList({"30"}));
}

TEST_F(LibraryView, SaveLibraryButtonShowsUnsavedChangesInLibraryModeOnly)
{
    openNumbered(2);
    EXPECT_TRUE(f->ctxtLibraryFile->text().endsWith("lib.vql"));
    auto highlighted = [this] {
        return f->pbSubMenu[2]->picture().cacheKey() == frmImages::get()->imgButton[1].cacheKey();
    };
    EXPECT_FALSE(highlighted());
    libraryMan::setDirty(true);
    EXPECT_TRUE(highlighted());
    EXPECT_EQ(f->pbSubMenu[2]->printedTexts(), QStringList({"Save Library"}));
    listman::switchMode(3);
    EXPECT_FALSE(highlighted()); // "Save Playlist": the playlist has no changes
    libraryMan::setDirty(false);
    libraryMan::setDirty(true);
    EXPECT_FALSE(highlighted());
    listman::switchMode(0);
    EXPECT_TRUE(highlighted());
}

TEST_F(LibraryView, SortingByAColumnOrdersItsTextWithoutCase)
{
    open({{"b", "", "2", "9:59", "C:\\x"},
          {"A", "", "11", "10:00", "C:\\x", true},
          {"c", "", "1", "0:30", "C:\\x"},
          {"a", "", "10", "3:00", "C:\\x"}});
    struct { const char* column; QVector<int> order; } cases[] = {
        {"Title", {3, 4, 2, 1}},   // numbers as text: 1, 10, 11, 2
        {"Time", {3, 2, 4, 1}},    // 0:30, 10:00, 3:00, 9:59
        {"Artist", {2, 4, 1, 3}},  // equal keys follow the text of their numbers
        {"Online?", {1, 3, 4, 2}}, // online ("False") first
        {"Folder", {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        libraryMan::clearFilter(true);
        libraryMan::sortByColumn(c.column);
        EXPECT_EQ(view(), c.order) << c.column;
    }
    libraryMan::sortByColumn("#"); // no such sort: the view stays
    EXPECT_EQ(view(), QVector<int>({1, 2, 3, 4}));

    f->txtFilter->clear();
    libraryMan::sortByColumn("Title");
    listman::refreshList();
    EXPECT_EQ(shownNumbers(), QStringList({"3", "4", "2", "1"}));
    EXPECT_EQ(f->txtFilter->text(), "(Sorted)");
}

TEST_F(LibraryView, SameKeysComeOutTenBeforeNine)
{
    std::vector<Rec> recs(10, {"Same", "", "t", "1:00", "C:\\x"});
    open(recs);
    libraryMan::sortByColumn("artist");
    EXPECT_EQ(view(), QVector<int>({1, 10, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(LibraryView, SearchTermsMustAllMatchAndAValueRunsToTheEnd)
{
    open({{"Tessel Orchard", "Low Country", "a", "", "D:\\Music\\Tessel"},
          {"Tessel Orchard", "High Road", "b", "", "C:\\Music"},
          {"Marrow Theta", "Low Country", "c", "", "D:\\Other"},
          {"Marrow Theta", "Tessel", "d", "", "E:\\Music"}});
    libraryMan::applyFilter("All", "artist:tessel;album:low");
    EXPECT_EQ(view(), QVector<int>({1}));
    EXPECT_EQ(f->lbStatus->text(), "Search complete, found 1 results.");

    // A folder with its drive letter: the value is everything after the first ":".
    libraryMan::applyFilter("All", "folder:D:\\Music");
    EXPECT_EQ(view(), QVector<int>({1}));

    // Terms without a key take the filter type; empty terms are skipped.
    libraryMan::applyFilter("Album", ";tessel;;");
    EXPECT_EQ(view(), QVector<int>({4}));
    libraryMan::applyFilter("All", "tessel");
    EXPECT_EQ(view(), QVector<int>({1, 2, 4}));

    // Sorting the result keeps only the found songs; a new search drops the sort.
    libraryMan::sortByColumn("Album");
    EXPECT_EQ(view(), QVector<int>({2, 1, 4}));
    libraryMan::applyFilter("All", "tessel");
    EXPECT_EQ(view(), QVector<int>({1, 2, 4}));

    expectMsgBox("No results found", vbOK);
    libraryMan::applyFilter("All", "nothing like it");
    EXPECT_FALSE(libraryMan::viewInUse());
    f->txtFilter->clear();
    listman::refreshList();
    EXPECT_EQ(shownNumbers(), QStringList({"1", "2", "3", "4"}));
}

// The search keeps the letters and digits of every script, in any case; Latin text is searched
// as it always was.
TEST_F(LibraryView, SearchFindsTheWordsOfEveryScript)
{
    open({{"\u5C71\u7530", "\u591C", "\u6771\u4EAC\u306E\u6B4C 1", "", "C:\\Music"},         // 東京の歌 1
          {"\u5C71\u7530", "\u591C", "\u6771\u4EAC\u30BF\u30EF\u30FC", "", "C:\\Music"},     // 東京タワー
          {"\u5C71\u7530", "\u591C", "\u5927\u962A 1", "", "C:\\Music"},                    // 大阪 1
          {"Tessel Orchard", "Harbour", "\u00C6r\u00F8 F\u00E6rge", "", "C:\\Music"},          // Ærø Færge
          {"Tessel Orchard", "Harbour", "Rock 1", "", "C:\\Music"},
          {"Marrow Theta", "Stra\u00DFen", "\u041C\u043E\u0441\u043A\u0432\u0430", "", "C:\\Music"}, // Straßen, Москва
          {"\uFF21\uFF2B\uFF22\uFF14\uFF18", "Live", "Cafe\u0301", "", "C:\\Music"}}); // ＡＫＢ４８, Café decomposed
    const struct {
        QString text;
        QVector<int> found;
    } cases[] = {
        {"\u6771\u4EAC", {1, 2}},                   // 東京
        {"\u6771\u4EAC\u306E\u6B4C 1", {1}},       // 東京の歌 1
        {"\u5927\u962A", {3}},                      // 大阪
        {"\u00E6r\u00F8", {4}},                     // ærø
        {"\u00C6R\u00D8", {4}},                     // ÆRØ
        {"\u043C\u043E\u0441\u043A\u0432\u0430", {6}}, // москва
        {"strassen", {6}},
        {"akb48", {7}},
        {"caf\u00E9", {7}},                          // café, composed
        {"rock", {5}},
        {"1", {1, 3, 5}},
        {"f\u00E6rge", {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        libraryMan::applyFilter("All", c.text);
        EXPECT_EQ(view(), c.found);
    }
}

// A search of signs alone, typed in the search box and applied: the songs that hold those signs,
// or none and the user is told; never the whole library.
TEST_F(LibraryView, ASearchOfSignsAloneFindsThemAsWrittenOrNothing)
{
    open({{"Tessel Orchard", "Harbour", "I \u2665 NY", "", "C:\\Music"},              // I ♥ NY
          {"Tessel Orchard", "Harbour", "Hey!!", "", "C:\\Music"},
          {"Marrow Theta", "Low", "North \u2014 South", "", "C:\\Music"},             // North — South
          {"Marrow Theta", "Low", "Songs \U0001F3B5 Later", "", "C:\\Music"},         // Songs 🎵 Later
          {"Kite", "Salt", "Rock 1", "", "C:\\Music"},
          {"Kite", "Salt", "Ember", "", "C:\\Music"}});
    auto search = [this](const QString& text) {
        f->txtFilter->setText(text);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f->pbApplyFilter, &press);
        QApplication::sendEvent(f->pbApplyFilter, &release);
    };
    const struct {
        QString text;
        QStringList shown; // the rows of the list
    } found[] = {
        {"\u2665", {"1"}},                   // ♥
        {"\u2665\uFE0F", {"1"}},             // ♥ drawn as an emoji
        {"!!", {"2"}},
        {"\uFF01\uFF01", {"2"}},             // ！！ full width
        {"\u2014", {"3"}},                   // —
        {" \U0001F3B5 ", {"4"}},             // 🎵 between blanks
        // Blanks typed around the signs are no part of them.
        {"  \u2665  ", {"1"}},
        {"!! ", {"2"}},
        {" \uFF01\uFF01", {"2"}},
        {"title:\u2665;artist:tessel", {"1"}}, // with a term of letters
    };
    for (const auto& c : found) {
        SCOPED_TRACE(c.text.toStdString());
        search(c.text);
        EXPECT_EQ(shownNumbers(), c.shown);
        EXPECT_EQ(f->lbStatus->text(), "Search complete, found 1 results.");
    }
    for (const QString& text : {QString("\u2605"), QString("\u2665\u2665"), QString("?!"), QString("   ")}) {
        SCOPED_TRACE(text.toStdString());
        f->lbStatus->clear();
        expectMsgBox("No results found", vbOK);
        search(text);
        EXPECT_FALSE(libraryMan::viewInUse());
        EXPECT_FALSE(f->lbStatus->text().startsWith("Search complete")) << f->lbStatus->text().toStdString();
    }
}

// "&" reads alike in the search and in the song: typed as the song has it, or as "and", it finds
// the song; alone it finds only the texts that hold it. The status line tells the last search's
// result, also when it found nothing.
TEST_F(LibraryView, AnAmpersandIsSearchedAsTheSongHasIt)
{
    open({{"Simon & Garfunkel", "Bookends", "America", "", "C:\\Music"},
          {"Kite", "Salt", "Drum & Bass", "", "C:\\Music"},
          {"Kite", "Salt", "R&B Night", "", "C:\\Music"},
          {"The Band", "Stage Fright", "The Weight", "", "C:\\Music"},
          {"Kite", "Salt", "Rock and Roll", "", "C:\\Music"}});
    auto search = [this](const QString& text) {
        f->txtFilter->setText(text);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f->pbApplyFilter, &press);
        QApplication::sendEvent(f->pbApplyFilter, &release);
    };
    const struct {
        QString text;
        QStringList shown;
    } cases[] = {
        {"Simon & Garfunkel", {"1"}}, {"simon and garfunkel", {"1"}}, {"Drum & Bass", {"2"}},
        {"drum and bass", {"2"}},     {"R&B", {"3"}},                 {"r & b", {"3"}},
        {"&", {"1", "2", "3"}},       {" & ", {"1", "2", "3"}},       {"and", {"1", "2", "3", "4", "5"}},
        {"rock & roll", {"5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        search(c.text);
        EXPECT_EQ(shownNumbers(), c.shown);
        EXPECT_EQ(f->lbStatus->text(), "Search complete, found " + QString::number(c.shown.size()) + " results.");
    }

    // Nothing found: every song shows, and the line says so, not the search before.
    search("and");
    expectMsgBox("No results found", vbOK);
    search("&&");
    EXPECT_EQ(shownNumbers(), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(f->lbStatus->text(), "No results found");
}

// Width, the accents of the alphabetic scripts and the vowel points of Hebrew and Arabic do not
// count: a word typed without them finds the word with them. The marks that make another letter do.
TEST_F(LibraryView, SearchFoldsWidthAndAccents)
{
    open({{"\u0391\u03B8\u03B7\u03BD\u03AC", "\u03A3\u03C9\u03BA\u03C1\u03AC\u03C4\u03B7\u03C2", "a", "", "C:\\Music"}, // Αθηνά, Σωκράτης
          {"\u0401\u043B\u043A\u0430", "Winter", "b", "", "C:\\Music"},                             // Ёлка
          {"Mot\u00F6rhead", "\u00C5benr\u00E5", "c", "", "C:\\Music"},                              // Motörhead, Åbenrå
          {"Tessel", "Salt", "Gr\u00FC\u00DFe", "", "C:\\Music"},                                     // Grüße
          {"\u5C71\u7530", "\u591C", "\u30C8\u30A6\u30AD\u30E7\u30A6", "", "C:\\Music"},          // トウキョウ
          {"\u5C71\u7530", "\u591C", "\u30AC\u30E9\u30B9", "", "C:\\Music"},                      // ガラス
          {"\u5C71\u7530", "\u591C", "\u30AB\u30E9\u30B9", "", "C:\\Music"},                      // カラス
          {"Kite", "Caf\u00E9", "Rock", "", "C:\\Music"},
          {"Kite", "Salt", "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", "", "C:\\Music"},  // שָׁלוֹם
          {"Kite", "Salt", "\u0643\u0650\u062A\u064E\u0627\u0628", "", "C:\\Music"}});     // كِتَاب
    const struct {
        QString text;
        QVector<int> found;
    } cases[] = {
        {"\u03B1\u03B8\u03B7\u03BD\u03B1", {1}},                    // αθηνα
        {"\u03C3\u03C9\u03BA\u03C1\u03B1\u03C4\u03B7\u03C2", {1}},  // σωκρατης
        {"\u0435\u043B\u043A\u0430", {2}},                          // елка
        {"motorhead", {3}},
        {"mot\u00F6rhead", {3}},
        {"abenra", {3}},
        {"grusse", {4}},
        {"gr\u00FCsse", {4}},
        {"cafe", {8}},
        {"\uFF84\uFF73\uFF77\uFF6E\uFF73", {5}},                     // ﾄｳｷｮｳ half width
        {"\uFF76\uFF9E\uFF97\uFF7D", {6}},                           // ｶﾞﾗｽ: the voicing mark counts
        {"\uFF76\uFF97\uFF7D", {7}},                                 // ｶﾗｽ
        {"\u05E9\u05DC\u05D5\u05DD", {9}},                      // שלום
        {"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", {9}}, // שָׁלוֹם
        {"\uFB2A\u05DC\u05D5\u05DD", {9}},                      // שׁלום, the pointed shin as one character
        {"\u0643\u062A\u0627\u0628", {10}},                     // كتاب
        {"\u0643\u0650\u062A\u064E\u0627\u0628", {10}},       // كِتَاب
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        libraryMan::applyFilter("All", c.text);
        EXPECT_EQ(view(), c.found);
    }
}

// In the scripts where a mark makes another word, a word differing from the search only in such
// a mark is not found: the vowel signs of Devanagari, Thai and Bengali, the kana voicing marks.
TEST_F(LibraryView, SearchKeepsTheMarksThatMakeAnotherWord)
{
    open({{"Kite", "Salt", "\u0915\u093E\u092E", "", "C:\\Music"},  // काम (work)
          {"Kite", "Salt", "\u0915\u092E", "", "C:\\Music"},        // कम (less)
          {"Kite", "Salt", "\u0E02\u0E49\u0E32\u0E27", "", "C:\\Music"}, // ข้าว (rice)
          {"Kite", "Salt", "\u0E02\u0E32\u0E27", "", "C:\\Music"},       // ขาว (white)
          {"Kite", "Salt", "\u0995\u09BE\u09B2", "", "C:\\Music"},       // কাল
          {"Kite", "Salt", "\u0995\u09B2", "", "C:\\Music"},             // কল
          {"Kite", "Salt", "\u30AC\u30E9\u30B9", "", "C:\\Music"},       // ガラス
          {"Kite", "Salt", "\u30AB\u30E9\u30B9", "", "C:\\Music"}});     // カラス
    const struct {
        QString text;
        QVector<int> found;
    } cases[] = {
        {"\u0915\u092E", {2}},  {"\u0915\u093E\u092E", {1}}, {"\u0E02\u0E32\u0E27", {4}},
        {"\u0E02\u0E49\u0E32\u0E27", {3}}, {"\u0995\u09B2", {6}}, {"\u0995\u09BE\u09B2", {5}},
        {"\u30AB\u30E9\u30B9", {8}}, {"\u30AB\u3099\u30E9\u30B9", {7}}, // ガラス with the mark apart
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        libraryMan::applyFilter("All", c.text);
        EXPECT_EQ(view(), c.found);
    }
}

TEST_F(LibraryView, ClearingTheFilterReportsTheCountWithGrouping)
{
    libraryMan::clearFilter(false);
    EXPECT_EQ(f->lbStatus->text(), "Search filter cleared, showing all  songs.");
    openNumbered(3);
    libraryMan::sortByColumn("Title");
    libraryMan::clearFilter(true);
    EXPECT_FALSE(libraryMan::viewInUse());
    libraryMan::clearFilter(false);
    EXPECT_EQ(f->lbStatus->text(), "Search filter cleared, showing all 3 songs.");
}

TEST_F(LibraryView, CheckmarksOfOneARangeAndAllListedSongs)
{
    open({{"b", "x", "1", "", "C:\\a"},
          {"d", "x", "2", "", "C:\\a"},
          {"a", "y", "3", "", "C:\\b"},
          {"c", "y", "4", "", "C:\\b"},
          {"e", "y", "5", "", "C:\\b"}});
    libraryMan::checkSong(2, "");
    libraryMan::checkSong(2, "");
    libraryMan::checkSong(3, "TRUE");
    EXPECT_EQ(checkedSongs(), QVector<int>({3}));
    libraryMan::checkSong(6, "t");
    libraryMan::checkSong(0, "t");
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("Error in libraryMan.checkSong() : songNum (6) is out of range)"));
    libraryMan::checkSong(3, "f");

    // Without a view: the songs strictly between the two numbers.
    libraryMan::checkRange(5, 1);
    EXPECT_EQ(checkedSongs(), QVector<int>({2, 3, 4}));
    libraryMan::checkAll(false);

    // With a view (by artist: 3, 1, 4, 2, 5) the songs between the two rows of the view.
    libraryMan::sortByColumn("Artist");
    libraryMan::checkRange(3, 2);
    EXPECT_EQ(checkedSongs(), QVector<int>({1, 4}));
    libraryMan::checkRange(3, 2); // toggles back
    EXPECT_TRUE(checkedSongs().isEmpty());

    // "All/None" while a search is shown ticks only the found songs.
    libraryMan::applyFilter("Album", "y");
    libraryMan::checkAll(true);
    EXPECT_EQ(checkedSongs(), QVector<int>({3, 4, 5}));
    libraryMan::checkSongsByField("artist", "  B ", "");
    EXPECT_EQ(checkedSongs(), QVector<int>({3, 4, 5})); // song 1 is not listed
    libraryMan::clearFilter(true);
    libraryMan::checkSongsByField("album", " X", "D ");
    EXPECT_EQ(checkedSongs(), QVector<int>({2, 3, 4, 5}));
}

TEST_F(LibraryView, ARangeFromTheRowCheckboxesUsesTheLastCheckedSong)
{
    openNumbered(6);
    auto press = [this](int row, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(f->lchk[static_cast<size_t>(row)], &e);
    };
    press(2, Qt::NoModifier);
    press(5, Qt::ShiftModifier);
    EXPECT_EQ(checkedSongs(), QVector<int>({2, 3, 4, 5}));
    EXPECT_TRUE(f->lchk[4]->isChecked());
    EXPECT_FALSE(f->lchk[6]->isChecked());
    press(10, Qt::NoModifier); // an empty row
    EXPECT_EQ(checkedSongs(), QVector<int>({2, 3, 4, 5}));
}

TEST_F(LibraryView, TheViewShowsTheSameSongsAfterMovesTrashAndRestore)
{
    openNumbered(12);
    libraryMan::applyFilter("title", "Song 1");
    auto viewTitles = [this] {
        QStringList out;
        for (int n : view())
            out << libraryMan::songAt(n)->title();
        return out;
    };
    const QStringList found = {"Song 1", "Song 10", "Song 11", "Song 12"};
    ASSERT_EQ(viewTitles(), found);

    libraryMan::moveSongWithinList(12, 1, true); // a listed song moves past unlisted ones
    libraryMan::moveSong(3, 13);                 // an unlisted song moves past listed ones
    EXPECT_EQ(viewTitles(), found);
    listman::refreshList();
    QStringList shown;
    for (int r = 1; r <= listman::getVisibleRowCount() && !f->grid->textMatrix(r, 0).isEmpty(); ++r)
        shown << f->grid->textMatrix(r, 3);
    EXPECT_EQ(shown, found);

    // Song 3 goes to the trash and comes back to its number, before listed songs.
    const int three = libraryMan::getSongNumByID("id3");
    expectMsgBox("Delete audio file as well?", vbNo);
    libraryMan::trashSong(three);
    trashMan::restoreSong(1);
    EXPECT_EQ(libraryMan::getSongNumByID("id3"), three);
    EXPECT_EQ(viewTitles(), found);
    trashMan::reset();
}

TEST_F(LibraryView, AViewGoesWithTheLibraryItShowed)
{
    openNumbered(30);
    libraryMan::sortByColumn("Title"); // 1, 10, 11, ... 19, 2, 20, ...
    std::vector<songPtr> kept;
    for (int n : {2, 1})
        kept.push_back(libraryMan::songAt(n));
    libraryMan::closeLibrary(false);
    EXPECT_FALSE(libraryMan::viewInUse());
    // Songs that come into the emptied library all show, in their own order.
    for (const songPtr& s : kept)
        libraryMan::restoreSongObject(*s);
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    listman::refreshList();
    EXPECT_EQ(shownNumbers(), QStringList({"1", "2"}));
    EXPECT_EQ(libraryMan::songAt(1)->title(), "Song 1");
}

// With the status line's dissolve on, a search that finds nothing says so on the line at once,
// while its box is up, and the line keeps saying it once the dissolve of the message before
// would have ended.
TEST_F(LibraryView, NoResultsFoundStandsOnTheStatusLineWhileTheLastMessageDissolves)
{
    open({{"Kite", "Salt", "Drum & Bass", "", "C:\\Music"}, {"Kite", "Salt", "Rock", "", "C:\\Music"}});
    frmSettings::get()->chkNoDissolve->setChecked(false);
    mainModule::setFadeHook({}); // the line fades on its own timer, as in the program
    f->txtFilter->clear();
    click(f->pbApplyFilter); // the filter cleared: its message begins to dissolve in
    ASSERT_TRUE(mainModule::statusFading());
    QString whileAsked;
    expectMsgBox("No results found", [&] {
        whileAsked = f->lbStatus->text();
        return int(vbOK);
    });
    f->txtFilter->setText("jazz");
    click(f->pbApplyFilter);
    EXPECT_EQ(whileAsked, "No results found");
    lookUntil([] { return !mainModule::statusFading(); }, 2000, 10); // a bound for a dissolve that never ends
    EXPECT_EQ(f->lbStatus->text(), "No results found");
}

}
