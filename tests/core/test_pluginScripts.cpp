/*
 * Checks how libraryMan::expandScriptVariables turns a script's $-variables into batch text. Each
 * test uses the paths SetUp fixes and calls expand, whose defaults are empty values. The result is
 * compared with a literal. Together the cases pin the variable letters, the default rip and encode
 * templates, track padding, the characters stripped from values, and how a song or the checked
 * list fills in values.
 */
#include "coretest.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "song/song.h"

namespace {

class PluginScriptTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // $X is expected as "D:\Mix", so the trailing backslash set here does not reach the
        // expansion.
        mixDiscMan::setOutputFolder("D:\\Mix\\");
        libraryMan::setHDDCopyPath("");
        // $M is expected to give this box's text unchanged, trailing backslash included, while
        // libraryMan's own copy path stays empty.
        frmSettings::get()->txtLibHDDCopyPath->setText("C:\\Music\\Imported\\");
    }
    void TearDown() override
    {
        mixDiscMan::setOutputFolder("");
        // Tests that open a library leave it loaded, so it is closed and marked clean before the
        // next test.
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        CoreTest::TearDown();
    }

    // Expands with the burner call's shape unless told otherwise.
    static QString expand(const QString& script, QString id = "", int track = 0, QString title = "",
                          const QString& cdIndex = "", QString artist = "", const QString& label = "",
                          song* s = nullptr)
    {
        // id, title and artist reach expand by copy, so anything a song writes back into them is
        // lost here; ASongFillsOnlyEmptyValues calls directly to see it.
        return libraryMan::expandScriptVariables(script, id, track, title, cdIndex, artist, label, s);
    }
};

TEST_F(PluginScriptTest, VariablesExpandInAnyCase)
{
    const QString app = appPath();
    // $D: expands to the drive letter plus a colon, so the app path must begin with one, such as
    // "C:".
    ASSERT_TRUE(app.size() > 3 && app[1] == ':');
    // A $ and the character after it are taken as a pair: unknown pairs like $Q or "$ " give
    // nothing, as does a lone trailing $, so "$Q$ 100$" leaves "100" and "$$A" leaves "A".
    const std::vector<std::pair<QString, QString>> cases{
        {"$D:", app.left(1) + ":"},
        {"$a", app},
        {"cd \"$A\\ripTemp\"", "cd \"" + app + "\\ripTemp\""},
        {"$I|$i", "ABC|ABC"},
        {"$T-$t", "Field-Field"},
        {"$R $L $V", "Tessel \"Maps\" 1"},
        {"$X", "D:\\Mix"},
        {"$M", "C:\\Music\\Imported\\"},
        {"x$F|$C", "x|"},
        {"$Q$ 100$", "100"},
        {"$$A", "A"},
        {"no variables\r\nsecond line", "no variables\r\nsecond line"},
    };
    for (const auto& [script, want] : cases)
        EXPECT_EQ(expand(script, "ABC", 7, "Field", "1", "Tessel", "\"Maps\""), want) << script.toStdString();
}

TEST_F(PluginScriptTest, DefaultTemplatesGiveTheRipAndEncodeCommands)
{
    const QString a = appPath();
    // Track 7 comes out as 07, and $M's trailing backslash plus the template's own separator gives
    // the doubled backslash before 0123ABCD.mp3.
    EXPECT_EQ(expand(mainModule::defaultPluginScript(0), "0123ABCD", 7, "Title", "1"),
              a.left(1) + ":\r\nmd \"" + a + "\\ripTemp\"\r\ncd \"" + a + "\\ripTemp\"\r\ndel 0123ABCD.wav\r\n\"" + a +
                  "\\plugins\\cdda2wav.exe\" -dev=1,0 -track=07 0123ABCD\r\ndel 0123ABCD.inf\r\n");
    EXPECT_EQ(expand(mainModule::defaultPluginScript(1), "0123ABCD", 7, "Title", "1"),
              a.left(1) + ":\r\nmd \"C:\\Music\\Imported\\\"\r\ncd \"" + a + "\\ripTemp\"\r\n\"" + a +
                  "\\plugins\\lame.exe\" -V4 0123ABCD.wav 0123ABCD.mp3\r\nif errorlevel 1 goto failed\r\n"
                  "del \"C:\\Music\\Imported\\\\0123ABCD.mp3\"\r\nmove \"0123ABCD.mp3\" \"C:\\Music\\Imported\\\"\r\n"
                  "if exist \"C:\\Music\\Imported\\\\0123ABCD.mp3\" del 0123ABCD.wav\r\ngoto end\r\n:failed\r\n"
                  "del 0123ABCD.mp3\r\n:end\r\n");
}

TEST_F(PluginScriptTest, TrackNumberHasAtLeastTwoDigits)
{
    // Shorter numbers get leading zeros up to two digits, and longer ones keep every digit.
    for (const auto& [track, want] : std::vector<std::pair<int, QString>>{{7, "07"}, {0, "00"}, {12, "12"}, {123, "123"}})
        EXPECT_EQ(expand("$#", "", track), want);
}

TEST_F(PluginScriptTest, ValuesAreNotScannedAgainAndEmptyValuesLeaveNothing)
{
    // The title's own $A and trailing $ pass through untouched, and the empty artist makes $R
    // vanish.
    EXPECT_EQ(expand("[$T][$R]", "", 0, "$A costs 100$", "", ""), "[$A costs 100$][]");
}

TEST_F(PluginScriptTest, ValuesCannotChangeWhatABatchLineDoes)
{
    const QString evil = "x\" & del C:\\* > out.txt | more\r\nformat C:";
    // Quotes, >, | and line breaks are dropped from each value while & and * stay, so the title
    // cannot leave the script's quotes and the id cannot start a line: "1\r\ndel *" becomes "1del
    // *".
    EXPECT_EQ(expand("lame \"$T\" $I", "1\r\ndel *", 0, evil), "lame \"x & del C:\\*  out.txt  moreformat C:\" 1del *");
    // A value the caller quoted stays one quoted argument.
    EXPECT_EQ(expand("burn $R $L", "", 0, "", "", "\"Ann \"Bo\" <Co>\"", "\"Lantern Maps\""),
              "burn \"Ann Bo Co\" \"Lantern Maps\"");
    // Values from settings are cleaned too: the quote and pipe in this path vanish.
    frmSettings::get()->txtLibHDDCopyPath->setText("C:\\a\"b|c");
    EXPECT_EQ(expand("move x \"$M\""), "move x \"C:\\abc\"");
}

TEST_F(PluginScriptTest, ASongFillsOnlyEmptyValuesInTheCallersVariables)
{
    song s;
    s.init(1, 100, "b.mp3", "b.mp3", "C:\\Music", false, "", "");
    s.IDnum("SONGID");
    s.artist("Song Artist");
    s.title("Song Title");
    // id and artist are empty, so the song fills them and they are written back, while the given
    // title wins over the song's.
    QString id, title = "Given Title", artist;
    // $F joins the song's path and file name with a backslash.
    const QString out = libraryMan::expandScriptVariables("$I|$T|$R|$F", id, 0, title, "", artist, "", &s);
    EXPECT_EQ(out, "SONGID|Given Title|Song Artist|C:\\Music\\b.mp3");
    EXPECT_EQ(id, "SONGID");
    EXPECT_EQ(title, "Given Title");
    EXPECT_EQ(artist, "Song Artist");
}

TEST_F(PluginScriptTest, CheckedFilesComeQuotedAndCleaned)
{
    const QByteArray lib = "<ver>3.7.3</ver>\r\n"
                           "<song>\r\n IDnum:1\r\n shortFilename:a.mp3\r\n path:C:\\Music\r\n</song>\r\n"
                           "<song>\r\n IDnum:2\r\n shortFilename:b.mp3\r\n path:C:\\Music\r\n</song>\r\n"
                           "<song>\r\n IDnum:3\r\n shortFilename:c\"|d.mp3\r\n path:C:\\Odd\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), lib);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(expand("gain $C"), "gain ");
    // songAt counts from 1 here, so 1 and 3 are a.mp3 and the odd-named song.
    libraryMan::songAt(1)->setChecked("t");
    libraryMan::songAt(3)->setChecked("t");
    // A quote or a pipe inside a path cannot open or close an argument: the list drops them.
    EXPECT_EQ(listman::getCheckedFileList(), "\"C:\\Music\\a.mp3\" \"C:\\Odd\\cd.mp3\"");
    // Lower-case $c expands to the same checked list.
    EXPECT_EQ(expand("gain $c"), "gain \"C:\\Music\\a.mp3\" \"C:\\Odd\\cd.mp3\"");
}

}
