/*
 * Checks song::filterMatch, which takes a search type and a term and reports whether the song
 * matches, for field, flag, number, ID, duration and tag types. Songs come from the fixture's make
 * helper, so only the artist or folder differs unless a test sets more. The expectations show that
 * the type's case does not matter. They also show that some types are taken by a leading part of
 * their name and others only as the whole word.
 */
#include "song/song.h"
#include "support/fixture.h"

class SearchTerms : public VqTest {
protected:
    // Builds a song for the file a.mp3 with a chosen artist and folder; the 3:10 duration gives
    // the duration types a value to compare with.
    song make(const QString& artist, const QString& folder = "C:\\Music")
    {
        song s;
        s.init(1, 1000, "a.mp3", "a.mp3", folder, false, "", "");
        s.artist(artist);
        s.duration("3:10");
        return s;
    }
};

TEST_F(SearchTerms, FieldTermsUseTheFuzzyContains)
{
    song s = make("Southeast Kite");
    // A plain substring is enough: "the" lies inside "Southeast". "south-east" also matches, so a
    // hyphen in the term does not stop a match.
    EXPECT_TRUE(s.filterMatch("Artist", "the"));
    EXPECT_TRUE(s.filterMatch("ARTIST", "south-east"));
    EXPECT_TRUE(make("Marrow Theta").filterMatch("artist", "the"));
    EXPECT_FALSE(make("Tessel Orchard").filterMatch("artist", "the"));

    // The term is only in the folder here, so these four lines show which types look at the
    // folder.
    song f = make("Nobody", "C:\\Music\\Lantern Songs");
    EXPECT_TRUE(f.filterMatch("all", "lantern"));   // the folder is among "all"
    EXPECT_TRUE(f.filterMatch("p", "lantern"));
    EXPECT_FALSE(f.filterMatch("path", "lantern")); // "p" only as the whole type
    EXPECT_FALSE(f.filterMatch("a", "nobody"));     // selects nothing
}

TEST_F(SearchTerms, FlagAndNumberTerms)
{
    song s = make("x");
    s.setNum(12, true);
    EXPECT_TRUE(s.filterMatch("num", "12"));
    EXPECT_FALSE(s.filterMatch("num", "x"));
    // A freshly initialised song is unchecked, so the checked type fails whatever the term.
    EXPECT_FALSE(s.filterMatch("checked", "anything"));
    s.setChecked("t");
    EXPECT_TRUE(s.filterMatch("checked", "anything"));
    EXPECT_TRUE(s.filterMatch("composer", "quill")); // every "c" type matches checked songs
    EXPECT_TRUE(s.filterMatch("online", "whatever"));
    // A new song is not offline, so online matches and offline fails even with an empty term.
    EXPECT_FALSE(s.filterMatch("offline", ""));
    EXPECT_TRUE(s.filterMatch("type", "MP3"));
    // The link type follows the neighbour flags: it fails until neighborAfter is set.
    EXPECT_FALSE(s.filterMatch("link", ""));
    s.neighborAfter(true);
    EXPECT_TRUE(s.filterMatch("link", ""));
    EXPECT_FALSE(s.filterMatch("remix", ""));
    EXPECT_FALSE(s.filterMatch("all", "12"));        // "all" never reaches the number
}

TEST_F(SearchTerms, IdTermsAlsoMatchTheIdNumber)
{
    song s = make("x");
    s.IDnum("1999");
    EXPECT_TRUE(s.filterMatch("id", "1999"));
    // The whole ID number must match; its prefix 199 does not.
    EXPECT_FALSE(s.filterMatch("id", "199"));
    // No tag was read, yet id3_year matches 1999, so it reaches the ID number.
    EXPECT_TRUE(s.filterMatch("id3_year", "1999"));
    s.IDnum("");
    EXPECT_TRUE(s.filterMatch("id", ""));
}

TEST_F(SearchTerms, DurationTermsCompareWholeMinutes)
{
    // The term 3 is compared with the minutes before the colon: 3:59 counts as 3, so dur= matches
    // and dur> fails. dur>= behaves as dur> here: it matches 4:00 but not 3:00.
    struct { const char* duration; const char* type; bool match; } cases[] = {
        {":59", "dur<", true},  {"1:30", "dur<", true}, {"2:59", "dur<", true}, {"3:00", "dur<", false},
        {"3:00", "dur=", true}, {"3:59", "dur=", true}, {"4:00", "dur=", false},
        {"3:59", "dur>", false}, {"4:00", "dur>", true}, {"75:00", "dur>", true},
        {"4:00", "dur>=", true}, {"3:00", "dur>=", false}, {"2:00", "duration", true},
        {"345", "dur<", true}, // no colon: counted as 0 minutes
    };
    for (const auto& c : cases) {
        song s = make("x");
        s.duration(c.duration);
        EXPECT_EQ(s.filterMatch(c.type, "3"), c.match) << c.duration << " " << c.type;
    }
}

TEST_F(SearchTerms, TagTerms)
{
    // The file ends in a 128-byte ID3v1 tag: title "Title", empty artist and album, year 2001, and
    // a comment whose last byte is track 3 after a zero. Genre byte 17 is read back as rock.
    writeFile(tmp("m/a.mp3"), QByteArray(200, 0) + "TAG" + QByteArray("Title") + QByteArray(25, 0) +
                                  QByteArray(30, 0) + QByteArray(30, 0) + "2001" + QByteArray("a Quill note") +
                                  QByteArray(17, 0) + char(3) + char(17));
    song s;
    s.init(1, 0, "a.mp3", "a.mp3", win(tmp("m")), false, "", "");
    s.analyizeID3();
    EXPECT_TRUE(s.filterMatch("composer", "quill")); // "com" runs the comment test too
    EXPECT_TRUE(s.filterMatch("id3_comment", "quill"));
    EXPECT_TRUE(s.filterMatch("year", "2001"));
    // A type that only begins with year selects nothing.
    EXPECT_FALSE(s.filterMatch("years", "2001"));
    EXPECT_TRUE(s.filterMatch("id3_track", "3"));
    EXPECT_TRUE(s.filterMatch("id3_genre", "rock"));
    EXPECT_TRUE(s.filterMatch("genre", "rock"));
    EXPECT_TRUE(s.filterMatch("id3_title", "title"));
    EXPECT_FALSE(s.filterMatch("id3_artist", "title"));
}
