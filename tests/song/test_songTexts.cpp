#include "song/songTexts.h"
#include <gtest/gtest.h>
#include <memory>

namespace {

using F = songTexts::Field;

// A text of n characters that differ along their length.
QString textOf(qsizetype n, char16_t first)
{
    QString t(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        t[i] = QChar(char16_t(first + i % 23));
    return t;
}

TEST(SongTexts, EveryFieldKeepsItsOwnTextAndAnEmptyOneIsNull)
{
    songTexts t;
    EXPECT_TRUE(t.get(F::Title).isNull());
    {
        songTexts::editor e(t);
        for (int f = 0; f < songTexts::kFields; f += 2)
            e.set(F(f), "field " + QString::number(f));
        e.set(F::Artist, "Same");
        e.set(F::Id3Artist, "Same");
        e.set(F::Composer, "Same");
        e.set(F::Id3Genre, "Not the genre");
    }
    for (int f = 0; f < songTexts::kFields; ++f) {
        SCOPED_TRACE(f);
        const QString want = f == F::Artist || f == F::Id3Artist || f == F::Composer ? QString("Same")
                             : f == F::Id3Genre                                      ? QString("Not the genre")
                             : f % 2 == 0                                            ? "field " + QString::number(f)
                                                                                     : QString();
        EXPECT_EQ(t.get(F(f)), want);
        EXPECT_EQ(t.view(F(f)), QStringView(want));
        EXPECT_EQ(t.length(F(f)), want.size());
        EXPECT_EQ(t.get(F(f)).isNull(), want.isEmpty());
        // A text given out ends where a QString's text ends.
        const QString given = t.get(F(f));
        if (!given.isEmpty())
            EXPECT_EQ(given.utf16()[given.size()], 0);
    }
    // Some 110 characters of Latin-1, a byte each, and their table.
    EXPECT_LT(t.blockBytes(), 200);
    // A field emptied takes no room, and all fields emptied leave no block.
    t.set(F::Title, u"");
    EXPECT_TRUE(t.get(F::Title).isNull());
    songTexts::editor e(t);
    for (int f = 0; f < songTexts::kFields; ++f)
        e.set(F(f), QString());
    e.commit();
    EXPECT_EQ(t.blockBytes(), 0);
}

// In a block of Latin-1 texts and in one of UTF-16 texts (one character past Latin-1 is enough).
TEST(SongTexts, ATextGivenOutStaysAsItWasWhateverHappensToTheSong)
{
    for (const QString mark : {QString(), QString(u'\u0436')}) {
        SCOPED_TRACE(mark.isEmpty() ? "Latin-1" : "UTF-16");
        const QString harbour = "Harbour Lights" + mark, tessel = "Tessel " + mark;
        auto t = std::make_unique<songTexts>();
        t->set(F::Title, harbour);
        t->set(F::Artist, tessel);
        QString title = t->get(F::Title);
        const QString artist = t->get(F::Artist);
        songTexts copy = *t; // shares the block
        t->set(F::Title, u"Another");
        EXPECT_EQ(title, harbour);
        EXPECT_EQ(copy.get(F::Title), harbour);
        EXPECT_EQ(t->get(F::Title), "Another");
        EXPECT_EQ(t->get(F::Artist), tessel);
        // Changed while others still read the block: the change is its own.
        title += " (live)";
        EXPECT_EQ(title, harbour + " (live)");
        EXPECT_EQ(copy.get(F::Title), harbour);
        EXPECT_EQ(copy.get(F::Artist), tessel);
        // The song and its copy gone, the texts given out are whole, and one that is now the
        // block's only holder may grow in place or be changed like any text.
        t.reset();
        copy = songTexts();
        EXPECT_EQ(artist, tessel);
        QString alone;
        {
            songTexts u;
            u.set(F::Album, QString("Mirrors" + mark));
            u.set(F::Genre, u"Rock");
            alone = u.get(F::Album);
        }
        alone.append(textOf(1000, u'a'));
        alone.prepend(u"The ");
        alone.replace(0, 3, QString("A"));
        EXPECT_EQ(alone, "A Mirrors" + mark + textOf(1000, u'a'));
    }
}

TEST(SongTexts, LongTextsAndAnEditorThatMeetsAChangeMadeMeanwhile)
{
    // Texts longer than 16 bits count, before and after short ones, in either form.
    for (const char16_t first : {u'A', u'\u0410'}) {
        SCOPED_TRACE(first == u'A' ? "Latin-1" : "UTF-16");
        const QString huge = textOf(70000, first), large = textOf(65530, u'a');
        songTexts t;
        {
            songTexts::editor e(t);
            e.set(F::IDnum, "12345");
            e.set(F::Title, huge);
            e.set(F::Id3Title, huge);
            e.set(F::Comment, large);
            e.set(F::Id3Genre, "Jazz");
        }
        EXPECT_EQ(t.get(F::IDnum), "12345");
        EXPECT_EQ(t.get(F::Title), huge);
        EXPECT_EQ(t.get(F::Id3Title), huge);
        EXPECT_EQ(t.get(F::Comment), large);
        EXPECT_EQ(t.get(F::Id3Genre), "Jazz");
        // The equal title is held once.
        EXPECT_LT(t.blockBytes(), 2 * (huge.size() + large.size()) + 200);

        // Only what an editor changed goes in when it commits: a field stored meanwhile stays.
        songTexts::editor e(t);
        e.set(F::Title, "Short");
        EXPECT_EQ(e.view(F::Title), QLatin1StringView("Short"));
        EXPECT_EQ(t.get(F::Title), huge); // nothing changes before the commit
        t.set(F::IDnum, u"999");
        e.commit();
        EXPECT_EQ(t.get(F::IDnum), "999");
        EXPECT_EQ(t.get(F::Title), "Short");
        EXPECT_EQ(t.get(F::Id3Title), huge);
        EXPECT_EQ(t.get(F::Comment), large);
    }
    // Plain ASCII bytes go in as they are; other bytes are refused, leaving the field as it was.
    songTexts t;
    songTexts::editor a(t);
    EXPECT_TRUE(a.setAscii(F::Album, "Mirrors of the harbour, part one", 32));
    EXPECT_FALSE(a.setAscii(F::Artist, "Caf\xc3\xa9 Tessel and the long name of a band", 40));
    a.set(F::Title, QStringLiteral(u"Caf\u00e9"));
    a.commit();
    EXPECT_EQ(t.get(F::Album), "Mirrors of the harbour, part one");
    EXPECT_TRUE(t.get(F::Artist).isNull());
    EXPECT_EQ(t.get(F::Title), QStringLiteral(u"Caf\u00e9"));
    // A text past Latin-1 set later makes the whole block UTF-16, every text kept.
    t.set(F::Mood, u"\u043c\u0438\u0440");
    EXPECT_EQ(t.get(F::Album), "Mirrors of the harbour, part one");
    EXPECT_EQ(t.get(F::Title), QStringLiteral(u"Caf\u00e9"));
    EXPECT_EQ(t.get(F::Mood), QStringLiteral(u"\u043c\u0438\u0440"));
    EXPECT_EQ(t.get(F::Mood).utf16()[3], 0);
}

}

// A title, an artist or an album that lies inside the file's name or its folder's path is read
// back from there, also through the tag's fields that share it; a change of the name or the path
// keeps them, and a block that must hold UTF-16 keeps them all the same. Blocks of every width.
TEST(SongTexts, TextsInsideTheNameAndThePathReadBackWhateverChanges)
{
    const QString pad = textOf(300, u'a');
    struct Case {
        const char* what;
        QString folder, longName, title, artist, album;
    };
    const std::vector<Case> cases{
        {"inside", "D:\\Music\\Tessel\\Mirrors", "01 Harbour Lights.mp3", "Harbour Lights", "Tessel", "Mirrors"},
        {"the whole text", "Mirrors", "Harbour Lights", "Harbour Lights", "Mirrors", "Mirrors"},
        {"not inside", "D:\\Music\\Other", "01 Song.mp3", "Harbour Lights", "Tessel", "Mirrors"},
        {"case differs", "D:\\Music\\tessel\\mirrors", "01 harbour lights.mp3", "Harbour Lights", "Tessel", "Mirrors"},
        {"a long path", "D:\\" + pad + "\\Tessel\\Mirrors", "01 Harbour Lights.mp3", "Harbour Lights", "Tessel", "Mirrors"},
        {"a longer one", "D:\\" + textOf(70000, u'b') + "\\Tessel", "Harbour Lights.mp3", "Harbour Lights", "Tessel", "Tessel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        songTexts t;
        {
            songTexts::editor e(t);
            e.set(F::Folder, c.folder);
            e.set(F::LongName, c.longName);
            e.set(F::Title, c.title);
            e.set(F::Artist, c.artist);
            e.set(F::Album, c.album);
            e.set(F::Id3Title, c.title);
            e.set(F::Id3Artist, c.artist);
            e.set(F::Genre, "Rock");
        }
        const auto expectAll = [&](const QString& folder, const QString& longName) {
            EXPECT_EQ(t.get(F::Folder), folder);
            EXPECT_EQ(t.get(F::LongName), longName);
            EXPECT_EQ(t.get(F::Title), c.title);
            EXPECT_EQ(t.view(F::Title), QStringView(c.title));
            EXPECT_EQ(t.length(F::Artist), c.artist.size());
            EXPECT_EQ(t.get(F::Artist), c.artist);
            EXPECT_EQ(t.get(F::Album), c.album);
            EXPECT_EQ(t.get(F::Id3Title), c.title);
            EXPECT_EQ(t.get(F::Id3Artist), c.artist);
            EXPECT_EQ(t.get(F::Genre), "Rock");
        };
        expectAll(c.folder, c.longName);
        t.set(F::Folder, u"E:\\Elsewhere");
        t.set(F::LongName, u"x.mp3");
        expectAll("E:\\Elsewhere", "x.mp3");
        t.set(F::Folder, c.folder);
        t.set(F::LongName, c.longName);
        t.set(F::Mood, u"\u043c\u0438\u0440");
        expectAll(c.folder, c.longName);
        EXPECT_EQ(t.get(F::Mood), QStringLiteral(u"\u043c\u0438\u0440"));
    }
    // A text inside another takes no room of its own (two entries of the table for its place).
    songTexts inside, apart;
    for (songTexts* t : {&inside, &apart}) {
        songTexts::editor e(*t);
        e.set(F::Folder, t == &inside ? "D:\\Music\\Tessel\\Mirrors" : "D:\\Music\\Others\\Things!");
        e.set(F::Artist, "Tessel");
        e.set(F::Album, "Mirrors");
    }
    EXPECT_LE(inside.blockBytes() + 10, apart.blockBytes());
}

// Blocks of every size across the ends of the table's widths (255 and 256 of the block's
// characters for a table of bytes, 65,535 and 65,536 for one of 16 bits), in either form, with
// a text inside another among them: the last text of the block and the entries after it still
// read back whole.
TEST(SongTexts, BlocksAtTheEdgesOfTheirTablesWidthsReadBackWhole)
{
    for (const char16_t first : {u'a', u'\u0410'}) {
        SCOPED_TRACE(first == u'a' ? "Latin-1" : "UTF-16");
        for (const qsizetype edge : {256, 65536}) {
            SCOPED_TRACE(edge);
            for (qsizetype n = edge - 48; n <= edge + 8; ++n) {
                SCOPED_TRACE(n);
                const QString folder = textOf(n, first) + "\\Tessel";
                songTexts t;
                {
                    songTexts::editor e(t);
                    e.set(F::IDnum, "id7");
                    e.set(F::Folder, folder);
                    e.set(F::Artist, "Tessel");
                    e.set(F::Album, "Mirrors");
                    e.set(F::Genre, "Rock");
                    e.set(F::Id3Genre, "Last");
                }
                ASSERT_EQ(t.get(F::IDnum), "id7");
                ASSERT_EQ(t.get(F::Folder), folder);
                ASSERT_EQ(t.view(F::Folder), QStringView(folder));
                ASSERT_EQ(t.get(F::Artist), "Tessel");
                ASSERT_EQ(t.get(F::Album), "Mirrors");
                ASSERT_EQ(t.get(F::Genre), "Rock");
                ASSERT_EQ(t.get(F::Id3Genre), "Last");
                ASSERT_EQ(t.length(F::Id3Genre), 4);
                ASSERT_TRUE(t.get(F::Title).isNull());
            }
        }
    }
}
