#include "platform/FlexGrid.h"
#include "platform/sortedList.h"
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <functional>
#include <random>
#include <gtest/gtest.h>

TEST(SortedList, OrdersWithoutCaseWithBarFirstAndTiesInOrdinalOrder)
{
    struct Case {
        QStringList in;
        QStringList out;
    } cases[] = {
        // numbers sort as text
        {{"2|1", "11|2", "1|3", "10|4"}, {"1|3", "10|4", "11|2", "2|1"}},
        // "|" comes before every other character
        {{"abc|3", "ab|5", "ab!|7"}, {"ab|5", "ab!|7", "abc|3"}},
        // letter case does not count; equal keys follow the text of their numbers
        {{"banana|1", "Apple|2", "apple|10", "APPLE|9"}, {"apple|10", "Apple|2", "APPLE|9", "banana|1"}},
        {{"abc|1", "Abc|1"}, {"Abc|1", "abc|1"}},
        {{"x|9", "x|10"}, {"x|10", "x|9"}},
        // a key that holds "|" itself
        {{"a|b|2", "a|1", "a|b|1"}, {"a|1", "a|b|1", "a|b|2"}},
        {{QString::fromUtf8("été|2"), QString::fromUtf8("ÉTÉ|2"), "ete|1"}, {"ete|1", QString::fromUtf8("ÉTÉ|2"), QString::fromUtf8("été|2")}},
    };
    for (const Case& c : cases) {
        SortedList list;
        for (const QString& s : c.in)
            list.addItem(s);
        EXPECT_EQ(list.items(), c.out) << c.in.join(",").toStdString();
        EXPECT_EQ(list.listCount(), c.out.size());
        EXPECT_EQ(list.list(0), c.out.first());
        EXPECT_EQ(list.list(list.listCount()), QString());
    }
    EXPECT_TRUE(SortedList::less("ab|5", "abc|3"));
    EXPECT_FALSE(SortedList::less("abc|3", "ab|5"));
    EXPECT_FALSE(SortedList::less("same", "same"));
}

TEST(SortedList, ItemsAddedAfterAReadAreSortedIn)
{
    SortedList list;
    list.addItem("b");
    EXPECT_EQ(list.list(0), "b");
    list.addItem("a");
    EXPECT_EQ(list.items(), QStringList({"a", "b"}));
    list.clear();
    EXPECT_EQ(list.listCount(), 0);
}

// The sorted list sorted a part at a time, or stopped at a turn of the first merges or a later
// one and read afterwards, holds every item in the order one sort gives; and it is emptied a part
// at a time, items left where a turn stops that.
TEST(SortedList, SortsAndEmptiesInPartsAsOneSortDoes)
{
    const int n = SortedList::kPart * 5 + 77;
    std::mt19937 rng(11);
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts << QString::number(rng() % 500) + (i % 3 ? "|" : "|x") + QString::number(i % 7 ? i : n - i);
    SortedList reference;
    for (const QString& t : texts)
        reference.addItem(t);
    const QStringList expected = reference.items();
    for (const int stopAt : {0, 4, 6, 8, 9, 12}) {
        SortedList list;
        for (const QString& t : texts)
            list.addItem(t);
        int turns = 0;
        EXPECT_EQ(list.sortInParts([&] { return stopAt == 0 || ++turns < stopAt; }), stopAt == 0);
        EXPECT_EQ(list.items(), expected) << "stopped at turn " << stopAt;
    }
    SortedList list;
    for (const QString& t : texts)
        list.addItem(t);
    ASSERT_EQ(list.items(), expected);
    int turns = 0;
    EXPECT_FALSE(list.clearInParts([&turns] { return ++turns < 2; }));
    EXPECT_EQ(list.listCount(), n - 2 * SortedList::kPart);
    EXPECT_EQ(list.items(), expected.mid(0, n - 2 * SortedList::kPart));
    EXPECT_TRUE(list.clearInParts([] { return true; }));
    EXPECT_EQ(list.listCount(), 0);
}

// A sort in parts gives, over many lists, the order the sorted list gives "key|number" for each:
// keys equal but for case, keys holding "|", keys that are prefixes of others, numbers whose
// texts sort apart from their values, letters beyond ASCII (folded whole, also where folding
// changes the length) and lone surrogates.
TEST(NumberedSort, GivesTheSortedListsOrderOfKeyBarNumber)
{
    const QStringList pieces = {"a", "A", "b", "B", "|", "||", "1", "10", "ab", "aB", " ", "!", "~", "z", "Z",
                                QString::fromUtf8("é"), QString::fromUtf8("É"), QString::fromUtf8("ß"), "ss", "SS",
                                QString::fromUtf8("Σ"), QString::fromUtf8("ς"), QString::fromUtf8("σ"),
                                QString::fromUtf8("ﬁ"), QString(QChar(0xD83D)), QString::fromUtf8("😀"), "\t"};
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        // Small lists, and lists of several parts that take merges.
        const int n = round < 190 ? int(rng() % 40) : NumberedSort::kPart * 2 + int(rng() % NumberedSort::kPart);
        SortedList reference;
        NumberedSort sort;
        std::vector<int> numbers(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            numbers[static_cast<size_t>(i)] = int(rng() % 100000);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (int number : numbers) {
            QString key;
            for (int p = int(rng() % 4); p > 0; --p)
                key += pieces[int(rng() % pieces.size())];
            reference.addItem(key + "|" + QString::number(number));
            sort.add(key, number);
        }
        ASSERT_TRUE(sort.sort());
        std::vector<int> expected;
        for (const QString& item : reference.items())
            expected.push_back(item.mid(item.lastIndexOf('|') + 1).toInt());
        ASSERT_EQ(sort.numbers(), expected) << "round " << round;
    }
}

// The sort of a list of many parts is done a part at a time: it calls turn() between every part
// of the keys it sorts or merges, and stops when turn() says so.
TEST(NumberedSort, CallsTurnBetweenItsPartsAndStopsWhenTold)
{
    const int parts = 64;
    const int n = NumberedSort::kPart * parts;
    NumberedSort sort;
    std::mt19937 rng(3);
    for (int i = 1; i <= n; ++i)
        sort.add(QString::number(rng()), i);
    int turns = 0;
    ASSERT_TRUE(sort.sort([&turns] {
        ++turns;
        return true;
    }));
    // Each run sorted, and each of the log2(parts) merges of every key, a part at a time.
    EXPECT_EQ(turns, parts + 6 * parts);
    const std::vector<int> numbers = sort.numbers();
    EXPECT_EQ(numbers.size(), size_t(n));

    NumberedSort stopped;
    for (int i = 1; i <= n; ++i)
        stopped.add(QString::number(i), i);
    turns = 0;
    EXPECT_FALSE(stopped.sort([&turns] { return ++turns < 3; }));
    EXPECT_EQ(turns, 3);
}

// Keys that fill a block of keys to its last unit, pass its end, or are longer than a block
// sort as the sorted list sorts them.
TEST(NumberedSort, KeysAtAndBeyondTheEndsOfItsBlocksSortAsTheSortedListSortsThem)
{
    const qsizetype block = NumberedSort::kBlockUnits;
    // Each folded text is its key and "|" and the number's one digit: 2 units more.
    const qsizetype lengths[] = {block - 2 - 5, 3, 2, block + 7, 1, block - 2, block / 2, block / 2, 4};
    SortedList reference;
    NumberedSort sort;
    int number = 0;
    for (const qsizetype length : lengths) {
        QString key(length, QLatin1Char('k'));
        key[length - 1] = QChar(u'a' + number); // the keys differ at their ends
        reference.addItem(key + "|" + QString::number(number));
        sort.add(key, number++);
    }
    ASSERT_TRUE(sort.sort());
    std::vector<int> expected;
    for (const QString& item : reference.items())
        expected.push_back(item.mid(item.lastIndexOf('|') + 1).toInt());
    EXPECT_EQ(sort.numbers(), expected);
    int turns = 0;
    EXPECT_TRUE(sort.releaseInParts([&turns] {
        ++turns;
        return true;
    }));
    EXPECT_GE(turns, 4);
}

// A key once added stays where it is: every part of keys added copies its own keys, however many
// came before. (Kept in one block grown as it filled, each growth copied every key added before
// it within one part.)
TEST(NumberedSort, EachPartOfLongKeysAddedCopiesOnlyItsOwnKeys)
{
    const int parts = 24;
    const QString prefix(1000, QLatin1Char('p'));
    NumberedSort sort;
    sort.reserve(parts * NumberedSort::kPart);
    int number = 0;
    for (int part = 0; part < parts; ++part) {
        const qint64 before = sort.unitsCopied();
        qint64 own = 0;
        for (int i = 0; i < NumberedSort::kPart; ++i, ++number) {
            sort.add(prefix, number);
            own += prefix.size() + 1 + QString::number(number).size(); // "key|number"
        }
        EXPECT_EQ(sort.unitsCopied() - before, own) << "part " << part;
    }
    int turns = 0;
    EXPECT_TRUE(sort.releaseInParts([&turns] { return ++turns > 0; }));
    // Some 100 MB of keys, at most 2 MB at a time.
    EXPECT_GE(turns, 40);
}

TEST(FlexGrid, RowsOfTabbedCellsWidthsInTwipsAndAFixedHeader)
{
    FlexGrid grid;
    grid.setCols(3);
    grid.addItem("#\tArtist\tAlbum");
    grid.addItem("1\tA");            // fewer cells: the rest stay empty
    grid.addItem("0\tB\tC\tD", 1);   // inserted before row 1; the extra cell is dropped
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(1, 1), "B");
    EXPECT_EQ(grid.textMatrix(2, 0), "1");
    EXPECT_EQ(grid.textMatrix(2, 2), "");
    grid.setFixedRows(1);
    EXPECT_EQ(grid.fixedRows(), 1);
    EXPECT_FALSE(grid.item(0, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(grid.item(1, 0)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(grid.rowHeight(1), 18); // 270 twips

    grid.setColWidth(1, 1200);
    EXPECT_EQ(grid.colWidth(1), 1200);
    // A width that is not a whole number of pixels reads back as it was set while the column
    // keeps its pixels; once the user drags it, it reads as its new pixels.
    for (const int twips : {1000, 800, 2500, 465}) {
        grid.setColWidth(2, twips);
        EXPECT_EQ(grid.columnWidth(2), twips / 15);
        EXPECT_EQ(grid.colWidth(2), twips);
    }
    grid.setColumnWidth(2, 70);
    EXPECT_EQ(grid.colWidth(2), 1050);

    grid.setCellBackColor(2, 1, QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(grid.cellBackColor(2, 1), QColor(0xFF, 0xFF, 0xC0));
    grid.setTextMatrix(9, 9, "out of range is ignored");
    grid.setRow(2);
    grid.setCol(0);
    EXPECT_EQ(grid.row(), 2);
    EXPECT_EQ(grid.col(), 0);

    grid.clearCells();
    EXPECT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(2, 0), "");
    EXPECT_EQ(grid.cellBackColor(2, 1), QColor());
}

// Columns widen to the texts they need only within the room the grid has beside them: a text
// wider than that room takes the room and no more, the columns after it keep their widths, and
// the columns never run past the grid's edge, where no scroll bar would reach them. Both ways a
// grid widens its columns: once, as it is filled, and fitted as its texts are written.
TEST(FlexGrid, ColumnsWidenToTheirTextsOnlyWithinTheGridsSpareRoom)
{
    const struct {
        const char* how;
        std::function<void(FlexGrid&)> widen;
    } ways[] = {
        {"widened once", [](FlexGrid& g) { g.widenColumnsToTexts(); }},
        {"fitted to its texts", [](FlexGrid& g) { g.setColumnsFitTexts({0, 1, 2}); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        FlexGrid grid;
        grid.setCols(3);
        for (int c = 0; c < 3; ++c)
            grid.setColWidth(c, 1500); // 100 px each: 100 px to spare in a grid of 400
        grid.resize(400, 200);
        grid.show();
        QApplication::processEvents();
        ASSERT_EQ(grid.viewport()->width(), 400);
        QString longer; // a little wider than its column
        while (grid.fontMetrics().horizontalAdvance(longer) < 120)
            longer += 'm';
        const QString widest = QString("W").repeated(200);  // far wider than the grid
        grid.addItem(longer + "\t" + widest + "\tEnd");
        way.widen(grid);
        EXPECT_GT(grid.columnWidth(0), 100);                // the room goes from the left
        EXPECT_LT(grid.columnWidth(0), 200);
        EXPECT_EQ(grid.columnWidth(0) + grid.columnWidth(1), 300); // the rest of the room, no more
        EXPECT_EQ(grid.columnWidth(2), 100);
        EXPECT_EQ(grid.horizontalHeader()->length(), 400);
        EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0); // nothing lies past the edge
        EXPECT_EQ(grid.width(), 400);
    }
}
