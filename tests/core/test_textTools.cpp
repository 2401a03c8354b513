/*
 * Table-driven tests for the toolBox text helpers: safe device and file names, title, artist and
 * album guesses, title casing, loose comparison, leading-number stripping and repeated
 * replacement. Each failure prints its input, so one bad row doesn't hide the others.
 */
#include "core/toolBox.h"
#include <gtest/gtest.h>

namespace {
struct Case {
    QString in;
    QString out;
};
}

TEST(TextTools, DeviceSafeNamesFoldAccentsAndDropUnsafeCharacters)
{
    const Case cases[] = {
        {"Renée, Kit-O & Co.", "Renee_ Kit-O _ Co."},
        {"½ Price", "half Price"},
        {"Odd Fin: Who?", "Odd Fin Who"},
        {"Ça ç Æon", "Ca c AEon"},
        {"Ñandú º", "Nandu deg"},
        {"don't", "don t"},
        {"a\u201Ab", "aeb"},          // ANSI code 130
        {"\u00EDcaro stra\u00DFe", "_caro stra_e"}, // accented letters without a row
        {"\u20AC 5", "\u20AC 5"},     // code 128 itself stays
        {"a\"b<c>d|e\tf\r\ng", "abcdefg"},
        {"*:?/\\+\u00BF\u00AB\u00BB", ""},
        {"..", "_"},
        {"...", "_"},
        {"a.", "a."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolBox::makeDeviceSafeName(c.in), c.out) << c.in.toStdString();
}

TEST(TextTools, FilenameSafeReplacesPathCharactersAndDropsBatchBreakers)
{
    const Case cases[] = {
        {"What? A/B\\C:D*", "What_ A_B_C_D_"},
        {"say \"hi\" <now> | later", "say hi now  later"},
        {"line\r\nbreak\x01", "linebreak"},
        {"C1\u0081 \u008Dcontrols\u009F\u007F", "C1 controls"},
        {"\u00A0kept\u20AC", "\u00A0kept\u20AC"},
        {".", "_"},
        {"..", "_"},
        {"...?", "..._"},
        {"Plain", "Plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolBox::makeFilenameSafe(c.in), c.out) << c.in.toStdString();
}

TEST(TextTools, TitleGuessTakesTheLastPartHoldingALetter)
{
    // The extension is cut off, the last dash-separated part holding a letter is kept, and its
    // leading number goes. Underscores and dots become blanks and the result is title-cased: "01
    // my_song" gives "My Song". With no part holding a letter, as in "01.mp3", the rest stays as
    // it is.
    const Case cases[] = {
        {"Artist-Album-01 my_song.mp3", "My Song"},
        {"Song-01.mp3", "Song"},
        {"01.mp3", "01"},
        {".mp3", "Mp3"},
        {"no extension", "No Extension"},
        {"a.b.c.mp3", "A B C"},
        {"--.mp3", "--"},
        // Accented letters are letters: none is dropped from the front of a name.
        {"\u00FCber.mp3", "\u00DCber"},
        {"Band-01 \u00E9lan vital.mp3", "\u00C9lan Vital"},
        {"\u00B5-Ziq - Brace Yourself.mp3", "Brace Yourself"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolBox::guessTitleFromFilename(c.in), c.out) << c.in.toStdString();
}

TEST(TextTools, FilenamePartsGiveArtistAndAlbum)
{
    // The first dash-separated part is the artist and the second the album, with the part name
    // matched regardless of case. A missing part gives "Misc", but an empty first part gives an
    // empty artist. Parts aren't title-cased, and "12 the_band!" loses its number and "!".
    struct { const char* part; QString name; QString out; } cases[] = {
        {"artist", "The Band-Best Of-03 Song.mp3", "The Band"},
        {"album", "The Band-Best Of-03 Song.mp3", "Best Of"},
        {"ALBUM", "The Band-Best Of-03 Song.mp3", "Best Of"},
        {"artist", "Band-Song.mp3", "Band"},
        {"album", "Band-Song.mp3", "Misc"},
        {"album", "Song.mp3", "Misc"},
        {"artist", "Song.mp3", "Misc"},
        {"artist", "-Song.mp3", ""},
        {"artist", "12 the_band!-x-y.mp3", "the band"},
        {"anything", "A1 b-c-d", "A1 b"},
        {"artist", "\u00D8rjan-\u00C5kerblom-x.mp3", "\u00D8rjan"},
        {"album", "\u00D8rjan-\u00C5kerblom-x.mp3", "\u00C5kerblom"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolBox::guessFromFilenameParts(c.part, c.name), c.out) << c.name.toStdString() << " " << c.part;
}

TEST(TextTools, FolderGuesses)
{
    EXPECT_EQ(toolBox::guessFromFolderName("C:\\Music\\best of"), "Best Of");
    EXPECT_EQ(toolBox::guessFromFolderName("C:\\Music\\best of\\"), "Best Of");
    EXPECT_EQ(toolBox::guessFromFolderName("C:\\"), "???");
    EXPECT_EQ(toolBox::guessFromFolderName("D:"), "???");
    EXPECT_EQ(toolBox::guessFromFolderName("loose"), "Loose");
    EXPECT_EQ(toolBox::guessFromParentFolderName("C:\\Music\\the band\\best of"), "the band");
    EXPECT_EQ(toolBox::guessFromParentFolderName("C:\\Music\\the band\\best of\\"), "the band");
    EXPECT_EQ(toolBox::guessFromParentFolderName("C:\\best of"), "Misc");
    EXPECT_EQ(toolBox::guessFromParentFolderName("D:\\Album"), "Misc");
    EXPECT_EQ(toolBox::guessFromParentFolderName("C:\\Album\\Disc"), "Album");
    EXPECT_EQ(toolBox::guessFromParentFolderName("\\C:\\Album"), "???");
}

TEST(TextTools, TitleCaseSeparatesWordsOnlyAtBlanks)
{
    // Letters after hyphens and apostrophes are lowered, and runs of blanks are kept as they are.
    EXPECT_EQ(toolBox::titleCase("rock-n-roll o'neil"), "Rock-n-roll O'neil");
    EXPECT_EQ(toolBox::titleCase("  tWO  BLANKS "), "  Two  Blanks ");
    EXPECT_EQ(toolBox::titleCase(""), "");
    // Case changes stay within a letter's script: the micro sign is kept, not made Greek.
    EXPECT_EQ(toolBox::titleCase("\u00B5-ziq \u00FFves \u00E9t\u00C9"), "\u00B5-ziq \u0178ves \u00C9t\u00E9");
    // The folder guess title-cases too, so "Ziq" after the hyphen is lowered.
    EXPECT_EQ(toolBox::guessFromFolderName("C:\\Music\\\u00B5-Ziq"), "\u00B5-ziq");
}

TEST(TextTools, FuzzyEqualsFoldsTheTwoSidesDifferently)
{
    // Signs and blanks are ignored, "&" counts as "and", and accents and case don't matter, but
    // digits do ("a1" against "A 2"). Texts with nothing left to compare are never equal.
    struct { QString a, b; bool eq; } cases[] = {
        {"R/T Lanes", "rt lanes", true},
        {"Moss & Ember", "Moss and Ember", true},
        {"", "", false},
        {"!!!", "???", false},
        {"abc", "", false},
        {"Motörhead", "MOTORHEAD", true},   // both texts drop the accents
        {"MOTORHEAD", "Motörhead", true},
        {"Track 01", "track01", true},
        {"a1", "A 2", false},
        {"\u6771\u4EAC.mp3", "\u5927\u962A.mp3", false}, // names in other scripts are not all "MP3"
        {"\u6771\u4EAC.mp3", "\u6771\u4EAC.MP3", true},
        {"\u00C6r\u00F8.mp3", "\u00E6R\u00D8.mp3", true},
        // An answer typed without accents or in another width is right; one of signs alone is not.
        {"\u03B1\u03B8\u03B7\u03BD\u03B1", "\u0391\u03B8\u03B7\u03BD\u03AC", true}, // αθηνα, Αθηνά
        {"elka", "\u0401\u043B\u043A\u0430", false},                             // Latin is not Cyrillic
        {"\uFF84\uFF73\uFF77\uFF6E\uFF73", "\u30C8\u30A6\u30AD\u30E7\u30A6", true}, // ﾄｳｷｮｳ, トウキョウ
        {"\u30AB\u30E9\u30B9", "\u30AC\u30E9\u30B9", false},                    // カラス, ガラス
        {"\uFB01re", "FIRE", true},                                                // the ligature ﬁ
        {"\u2665", "\u2665", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolBox::fuzzyEquals(c.a, c.b), c.eq) << c.a.toStdString() << " / " << c.b.toStdString();
}

TEST(TextTools, FuzzyContainsReadsAmpersandAlikeInBothTexts)
{
    // "&" and "and" stand for each other in either text. An empty search text is found in any
    // non-empty text, but not in an empty one.
    struct { QString a, b; bool in; } cases[] = {
        {"Moss & Ember", "moss & ember", true},
        {"Moss and Ember", "moss & ember", true},
        {"Moss & Ember", "moss and ember", true},
        {"R&B Nights", "r&b", true},
        {"Moss & Ember", "&", true},        // "&" alone is looked for as it is written
        {"Moss & Ember", " & ", true},
        {"The Band", "&", false},
        {"Moss and Ember", "&", false},
        {"Lantern", "", true},
        {"", "", false},
        {"!!", "x", false},
        {"Southeast Kite", "the", true},
        {"Marrow Theta", "the", true},
        {"Tessel Orchard", "the", false},
        {"Bj\u00F6rk", "bjork", true},
        {"\u0178es", "yes", true},          // Ÿ becomes Y in the searched text
        {"XYes", "X\u0178es", false},       // but a dropped lower-case y in the search text
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolBox::fuzzyContains(c.a, c.b), c.in) << c.a.toStdString() << " / " << c.b.toStdString();
}

TEST(TextTools, StripLeadingNumber)
{
    // Leading digits go with the blanks, hyphens and underscores after them, but only the first
    // number, so "01-02 Song" keeps "02 Song". Digits alone, or a text starting with a bracket or
    // blank, stay whole, while "7even" loses its digit without a separator.
    const Case cases[] = {
        {"01 - Title", "Title"}, {"03_my song", "my song"}, {"01-02 Song", "02 Song"},
        {"(1) x", "(1) x"},      {"123", "123"},            {"", ""},
        {"Title", "Title"},      {"7even", "even"},         {" - ", " - "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolBox::stripLeadingNumber(c.in), c.out) << c.in.toStdString();
}

TEST(TextTools, ReplaceTextIsCaseInsensitiveAndAlwaysEnds)
{
    // Matching ignores case and runs again on its own result: "abb" becomes "ab" and then "a".
    EXPECT_EQ(toolBox::replaceText("abb", "ab", "a"), "a");
    EXPECT_EQ(toolBox::replaceText("Song", "so", "SO"), "SOng");
    EXPECT_EQ(toolBox::replaceText("A-b-C", "-", " "), "A b C");
    EXPECT_EQ(toolBox::replaceText("abc", "", "x"), "abc");
    EXPECT_EQ(toolBox::replaceText("xXx", "x", "yy"), "yyyyyy");
    // "abb" becomes "bab", which still holds "ab" at its second character, and then "bba".
    EXPECT_EQ(toolBox::replaceText("abb", "ab", "ba"), "bba");
    // The replacement and the text after it would match again without end.
    const QString grown = toolBox::replaceText("abb", "ab", "xa");
    EXPECT_FALSE(grown.contains("ab"));
}
