// The long passes over a list that let the window answer as they go: a search, and a pass over
// the items as they stood when it began (a save).
#include "support/fixture.h"
#include "core/toolBox.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "song/song.h"

namespace {

class LongPasses : public VqTest {
protected:
    // A list of no mode on screen, with `count` songs: song n titled "Song n" with ID "idn",
    // every seventh by the artist "Ab & Cd", every fifth in a folder of its own.
    static void fill(songList<song>& l, int count)
    {
        for (int n = 1; n <= count; ++n) {
            auto s = std::make_shared<song>();
            const QString folder = n % 5 ? "C:\\Music" : "C:\\Caf\u00E9 " + QString::number(n);
            s->init(n, 100, "SONG~" + QString::number(n) + ".MP3", "Song " + QString::number(n) + ".mp3", folder,
                    true, QString(), QString());
            s->IDnum("id" + QString::number(n));
            s->title("Song " + QString::number(n));
            if (n % 7 == 0)
                s->artist("Ab & Cd");
            l.append(s);
        }
    }
    // The numbers of the songs that match every term, each looked at by itself.
    static std::vector<int> matching(songList<song>& l, const QString& type, const QString& text)
    {
        std::vector<int> out;
        const QVector<listView::FilterTerm> terms = listView::filterTerms(type, text);
        for (int n = 1; n <= l.count(); ++n)
            if (std::all_of(terms.begin(), terms.end(),
                            [&](const listView::FilterTerm& t) { return l.at(n).filterMatch(t.type, t.text); }))
                out.push_back(n);
        return out;
    }
    static songList<song> makeList() { return songList<song>({.mode = 9, .name = "test list"}); }
};

// A search finds what each song's own match finds, over a table of searches; it lets the window
// answer once every kSearchLook songs (so as often as the list is long), and the view shown stays
// as it was until it ends.
TEST_F(LongPasses, ASearchFindsWhatEachSongMatchesAndLetsTheWindowAnswerAsItGoes)
{
    auto l = makeList();
    const int count = 3000;
    fill(l, count);
    l.applyFilter("all", "song 12");
    const std::vector<int> before = l.view();
    ASSERT_FALSE(before.empty());
    const struct {
        const char* type;
        const char* text;
    } searches[] = {
        {"all", "song 1"},    {"all", "SONG1"},      {"title", "ng 2"},  {"artist", "ab and cd"},
        {"artist", "&"},      {"all", "cafe"},       {"folder", "café 5"}, {"id", "id77"},
        {"all", "song 1;folder:music"}, {"fi", "mp3;ti:9"}, {"all", ""},   {"path", "song"},
        {"all", "!!"},        {"all", "zzz"},
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        const std::vector<int> expected = matching(l, c.type, c.text);
        int turns = 0;
        bool shownAsBefore = true;
        const std::vector<int> shown = l.view();
        if (expected.empty())
            expectMsgBox("No results found", dialogs::vbOK);
        l.applyFilter(c.type, c.text, [&] {
            ++turns;
            shownAsBefore = shownAsBefore && l.view() == shown;
            return true;
        });
        EXPECT_EQ(turns, count / songList<song>::kSearchLook);
        EXPECT_TRUE(shownAsBefore);
        EXPECT_EQ(l.view(), expected);
    }
    // A search stopped (the program ended meanwhile) leaves the view as it was.
    l.applyFilter("all", "song 12");
    l.applyFilter("all", "song 2", [] { return false; });
    EXPECT_EQ(l.view(), before);
}

// A song taken off the list while the search lets the window answer: the search starts again,
// and its view names the songs of the list as it is now.
TEST_F(LongPasses, ASearchGoesAgainOverAListChangedMeanwhile)
{
    auto l = makeList();
    fill(l, 1000);
    int turns = 0;
    l.applyFilter("all", "song 99", [&] {
        if (++turns == 2)
            l.removeAt(1);
        return true;
    });
    // Two turns of the pass that was given up, then three of the one over 999 songs.
    EXPECT_EQ(turns, 2 + 999 / songList<song>::kSearchLook);
    const std::vector<int> expected = matching(l, "all", "song 99");
    const std::vector<int> got = l.view();
    EXPECT_EQ(got, expected);
    for (int n : got)
        EXPECT_TRUE(l.at(n).title().startsWith("Song 99"));
}

// A pass over the items as they stood reads them through the list until the list's order
// changes; a removal, a move or an emptying of the list then keeps the items it has not read
// yet as they stood, and only those.
TEST_F(LongPasses, AHeldPassReadsTheItemsAsTheyStoodWhenItBegan)
{
    const struct {
        const char* name;
        std::function<void(songList<song>&)> change;
    } changes[] = {
        {"removal", [](songList<song>& l) { l.removeAt(5); }},
        {"removals", [](songList<song>& l) { l.removeIf([](song& s) { return s.getNum() % 2 == 0; }); }},
        {"move", [](songList<song>& l) { l.move(9, 2); }},
        {"emptied", [](songList<song>& l) { l.clear(); }},
        {"append", [](songList<song>& l) { fill(l, 1); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        auto l = makeList();
        fill(l, 10);
        std::vector<QString> read;
        {
            songList<song>::heldItems held(l, 8);
            ASSERT_EQ(held.count(), 8);
            for (int n = 1; n <= held.count(); ++n) {
                read.push_back(held.at(n).IDnum());
                if (n == 3)
                    c.change(l);
            }
            // An append changes no item's place: nothing was kept aside for it.
            EXPECT_EQ(held.keptAside(), std::string(c.name) != "append");
        }
        const std::vector<QString> expected{"id1", "id2", "id3", "id4", "id5", "id6", "id7", "id8"};
        EXPECT_EQ(read, expected);
    }
    // A pass of more items than the list holds reads the list's.
    auto l = makeList();
    fill(l, 3);
    songList<song>::heldItems held(l, 8);
    EXPECT_EQ(held.count(), 3);
}

// The text looked for, reduced once for many texts, finds what a user reads alike: in plain
// ASCII fields (read without the foldings) and in others.
TEST_F(LongPasses, AReducedSearchTextFindsWhatTheFuzzyCompareFinds)
{
    EXPECT_TRUE(toolBox::fuzzyNeedle("ac dc").foundIn("AC/DC"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("and roll").foundIn("Rock & Roll"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("cafe").foundIn("Caf\u00E9 del Mar"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("&").foundIn("a & b"));
    EXPECT_FALSE(toolBox::fuzzyNeedle("&").foundIn("Rock and Roll"));
    EXPECT_FALSE(toolBox::fuzzyNeedle("x").foundIn(""));
    EXPECT_FALSE(toolBox::fuzzyNeedle(" ").foundIn("ab"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("").foundIn("ab"));
    EXPECT_FALSE(toolBox::fuzzyNeedle("").foundIn("--"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("strasse").foundIn("Stra\u00DFe"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("\u00E9t\u00E9").foundIn("ETE 2001"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("abc").foundIn("\uFF21\uFF22\uFF23"));
    EXPECT_TRUE(toolBox::fuzzyNeedle("song12").foundIn("Song 12.mp3"));
    EXPECT_FALSE(toolBox::fuzzyNeedle("song 13").foundIn("Song 12.mp3"));
}

}
