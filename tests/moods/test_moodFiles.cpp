/*
 * Tests how genreManager reads and writes its three kinds of file: mood set files chosen by path,
 * the moodring_presets file and genres.txt in home(), together with the Genres window
 * frmGenreList. Most tests write a file, call a load or save, and then compare the sets, presets
 * or list entries, the status line and the debug log. Message boxes, input boxes, file dialogs and
 * modal windows are answered by expectations queued before the call that shows them, so each
 * expect call must come before its action. Tests that need a file the user may write but not read
 * run inside asUserWithoutRights and stop early when it returns false.
 */
#include "moodtest.h"
#include "mainwindow/frmSearchAssist.h"
#include "moods/frmGenreList.h"
#include "platform/ui.h"
#include "moods/frmMood.h"
#include "core/mainModule.h"
#include "moods/genreManager.h"
#include "platform/sortedList.h"
#include "platform/textfile.h"
#include "mainwindow/frmSongDetails.h"
#include "library/libraryMan.h"
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <algorithm>

using namespace genreManager;
using namespace dialogs;

class MoodFiles : public MoodTest {
protected:
    // Decoding before splitting lets a test compare a file line by line whatever its line ends, as
    // the CR-only pass of the presets test shows.
    QStringList lines(const QString& hostPath) const { return textfile::splitLines(textfile::decode(readFile(hostPath))); }
};

// ---- Mood set file

TEST_F(MoodFiles, TheDefaultSetIsFiftyFiveLines)
{
    const QStringList out = moodSetFileLines();
    // The count is 5 header lines, 7 dots of 7 lines each and the closing line: 5 + 49 + 1 = 55.
    ASSERT_EQ(out.size(), 55);
    EXPECT_EQ(out.mid(0, 5), (QStringList{"<mood set>", " name:Set 1", " emo:", " preset:", " percent:100"}));
    EXPECT_EQ(out.mid(5, 7), (QStringList{" <gnode>", "  genre:", "  x:0", "  Y:0", "  probability:0", "  spawned:False",
                                          " </gnode>"}));
    EXPECT_EQ(out.last(), "</mood set>");
}

TEST_F(MoodFiles, SaveAndLoadGiveTheSameSets)
{
    setMoodFilter("Happy");
    // The test expects this place to come back with probability 100 and the dot spawned.
    putDot(3, "Rock", 2568, 2568);
    // A fractional x checks that the saved number is written without rounding, as "x:1000.5".
    putDot(6, "1-(All)", 1000.5f, 20);
    getMoodSet(1).preset = "5:30";
    createMoodSet();
    getMoodSet(2).name = "Quiet";
    getMoodSet(2).percent = 70;
    getMoodSet(1).percent = 30;
    const QString path = win(tmp("sets.vqm"));
    saveMoodSet(path);
    EXPECT_EQ(status(), "Mood set file saved");
    EXPECT_TRUE(readFile(tmp("sets.vqm")).contains("  x:1000.5\r\n  Y:20\r\n"));

    uncreateMoodSet(2);
    // Removing both sets still leaves one fresh set, so a count of 2 after the load shows that the
    // load replaces the sets instead of adding to them.
    uncreateMoodSet(1);
    loadMoodSet(path);
    EXPECT_EQ(status(), "Mood set file loaded");
    ASSERT_EQ(moodSetCount(), 2);
    EXPECT_EQ(getCurrentMoodSet(), 1);
    const moodSet& a = getMoodSet(1);
    EXPECT_EQ(a.emo, "Happy");
    EXPECT_EQ(a.preset, "5:30");
    EXPECT_EQ(a.percent, 30);
    EXPECT_EQ(a.dots[3].genre, "Rock");
    EXPECT_EQ(a.dots[3].probability, 100);
    EXPECT_TRUE(a.dots[3].spawned);
    EXPECT_EQ(a.dots[6].x, 1000.5f);
    EXPECT_EQ(getMoodSet(2).name, "Quiet");
    EXPECT_EQ(getMoodSet(2).percent, 70);
}

TEST_F(MoodFiles, ReaderToleratesCaseAndBlanksAndKeepsItsQuirks)
{
    // The keys and tags are given in mixed case with trailing blanks. "X:12abc" is expected to
    // read as 12, "spawned:yes" as false, and "preset:a:b" to keep everything after the first
    // colon. The file ends on a dot that is never closed.
    const QStringList file{"<MOOD SET>  ", " NAME:First  ", " Emo:Calm", " PERCENT:40", " <GNODE>", "  Genre:Jazz",
                           "  SPAWNED:TRUE", "  X:12abc", " </gnode>", " <gnode>", "  spawned:yes", "  percent:60",
                           "</mood set>", "<mood set>", " preset:a:b", "<gnode>"};
    QString error;
    ASSERT_TRUE(readMoodSetLines(file, error));
    ASSERT_EQ(moodSetCount(), 2);
    EXPECT_EQ(getMoodSet(1).name, "First");
    EXPECT_EQ(getMoodSet(1).emo, "Calm");
    EXPECT_EQ(getMoodSet(1).percent, 40) << "a percent after the first dot is a dot key";
    EXPECT_EQ(getMoodSet(1).dots[0].genre, "Jazz");
    EXPECT_TRUE(getMoodSet(1).dots[0].spawned);
    EXPECT_EQ(getMoodSet(1).dots[0].x, 12);
    EXPECT_FALSE(getMoodSet(1).dots[1].spawned);
    EXPECT_EQ(getMoodSet(2).preset, "a:b");
    // A set that gives no percent is expected to read as 0.
    EXPECT_EQ(getMoodSet(2).percent, 0);
}

// A file with a line that cannot be read changes nothing: the sets stay as they were, a box
// names the file and the line, and no status says the file was loaded.
TEST_F(MoodFiles, AFileWithABadLineIsRefusedWholeAndTheSetsStay)
{
    renameMoodSet(1, "Morning");
    putDot(2, "Rock", 900, 900);
    const QString path = win(tmp("good.vqm"));
    saveMoodSet(path);
    createMoodSet();
    renameMoodSet(2, "Evening");
    // before holds two sets, Morning and Evening. The sets are then reloaded from good.vqm and
    // changed, and mine becomes the state that each bad load below must leave untouched.
    const QStringList before = moodSetFileLines();
    loadMoodSet(path);
    ASSERT_EQ(status(), "Mood set file loaded");
    renameMoodSet(1, "Mine");
    createMoodSet();
    const QStringList mine = moodSetFileLines();
    ASSERT_EQ(moodSetCount(), 2);

    QStringList two = before; // two sets; the second's third dot has a probability no byte holds
    const qsizetype second = two.indexOf("<mood set>", 1);
    ASSERT_GT(second, 0);
    // Each dot takes 7 lines, so adding 14 to the first dot's probability line of the second set
    // reaches its third dot. If that line is k, the third dot's line is k + 14.
    const qsizetype bad = two.indexOf("  probability:0", second) + 14;
    two[bad] = "  probability:300";
    const struct {
        const char* name;
        QStringList lines;
        qsizetype line; // 1-based
        const char* why;
    } files[] = {{"prob.vqm", two, bad + 1, "6 Overflow"},
                 {"far.vqm", {"<mood set>", " name:Far", "<gnode>", " x:3e9"}, 4, "6 Overflow"},
                 {"share.vqm", {"<mood set>", " name:Big", " percent:256"}, 3, "6 Overflow"},
                 {"early.vqm", {" name:Nowhere", "<mood set>"}, 1, "9 Subscript out of range"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(tmp(file.name), textfile::encodeLines(file.lines));
        const QString badPath = win(tmp(file.name));
        const QString line = "line " + QString::number(file.line);
        expectMsgBox("Couldn't load mood set file " + badPath + ": " + line + " could not be read (" + file.why + "): \"" +
                         file.lines[file.line - 1].trimmed() + "\".\r\nYour mood sets were left as they were.",
                     vbOK);
        // The status is set to "loaded" first, so the check below proves that the failed load
        // replaced it.
        mainModule::setStatus("Mood set file loaded", true);
        loadMoodSet(badPath);
        // The sets are compared with mine, not with the file's contents, because a refused file
        // must change nothing.
        EXPECT_EQ(moodSetFileLines(), mine);
        EXPECT_EQ(status(), "Couldn't load mood set file");
        EXPECT_TRUE(debugLog().contains("Error in genreManager.loadMoodSet() : " + QString(file.why) + " [" +
                                        badPath + ", " + line + "]"));
    }
    EXPECT_EQ(getMoodSet(1).name, "Mine");
    EXPECT_EQ(getMoodSet(1).dots[2].genre, "Rock");

    // A file that cannot be read is refused, and the sets stay.
    expectMsgBox("Couldn't load mood set file " + win(tmp("missing.vqm")) + ": it could not be read.", vbOK);
    // A file that does not exist gets a shorter message with no line number, and error 53 goes to
    // the log.
    loadMoodSet(win(tmp("missing.vqm")));
    EXPECT_TRUE(debugLog().contains("Error in genreManager.loadMoodSet() : 53 File not found"));
    EXPECT_EQ(moodSetFileLines(), mine);
}

// A file that holds no mood set (an empty one, a song picked by mistake, a closing line alone)
// is refused with a message naming it: the user's sets stay as they were.
TEST_F(MoodFiles, AFileWithoutAMoodSetIsRefusedAndTheSetsStay)
{
    renameMoodSet(1, "Morning");
    putDot(2, "Rock", 900, 900);
    createMoodSet();
    renameMoodSet(2, "Evening");
    const QStringList before = moodSetFileLines();
    ASSERT_EQ(moodSetCount(), 2);

    QByteArray song("ID3\x03\0\0\0\0\0\x0A\xFF\xFB\x90\x64", 14);
    for (int i = 0; i < 600; ++i)
        song += char(i * 37 % 256);
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"empty.vqm", ""}, {"song.mp3", song}, {"closing.vqm", "</mood set>\r\n name:Lone\r\n"}};
    frmMood* w = frmMood::get();
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(tmp(file.name), file.bytes);
        const QString path = win(tmp(file.name));
        // loadMoodSetFile asks for a file through a dialog, so the dialog is answered with this
        // path.
        expectOpenFile("", path);
        expectMsgBox("Couldn't load mood set file " + path +
                         ": it holds no mood set.\r\nYour mood sets were left as they were.",
                     vbOK);
        mainModule::setStatus("before", false);
        w->loadMoodSetFile();
        EXPECT_EQ(moodSetFileLines(), before);
        EXPECT_EQ(status(), "Couldn't load mood set file");
        EXPECT_TRUE(debugLog().contains("the file " + path + " holds no mood set"));
    }
    EXPECT_EQ(getMoodSet(2).name, "Evening");
    EXPECT_EQ(getMoodSet(1).dots[2].genre, "Rock");
}

TEST_F(MoodFiles, EleventhSetInAFileOverwritesTheTenth)
{
    QStringList file;
    for (int i = 1; i <= 11; ++i)
        file << "<mood set>" << " name:S" + QString::number(i);
    // Eleven sets in a file exceed the ten allowed. The eleventh set is read into slot 10, so the
    // count stays 10 and set 10 ends up named S11.
    expectMsgBox("I cannot have more than 10 mood sets.", vbOK);
    QString error;
    ASSERT_TRUE(readMoodSetLines(file, error));
    EXPECT_EQ(moodSetCount(), 10);
    EXPECT_EQ(getMoodSet(10).name, "S11");

    // However many more a file holds, the message comes once.
    for (int i = 12; i <= 500; ++i)
        file << "<mood set>" << " name:S" + QString::number(i);
    // Sets 12 to 500 are added to the same file. asked() reaching 2 over both reads means the
    // message came once for each read, not once for each extra set.
    expectMsgBox("I cannot have more than 10 mood sets.", vbOK);
    ASSERT_TRUE(readMoodSetLines(file, error));
    EXPECT_EQ(moodSetCount(), 10);
    EXPECT_EQ(asked().size(), 2);
}

TEST_F(MoodFiles, AFileCutOffInsideADotSaysSoAndKeepsWhatCameWhole)
{
    putDot(0, "Rock", 900, 900);
    createMoodSet();
    renameMoodSet(2, "Evening");
    putDot(0, "Blues", 1000, 1100);
    putDot(1, "Soul", 1200, 1300);
    putDot(2, "Jazz", 1400, 1500);
    saveMoodSet(win(tmp("sets.vqm")));
    const QByteArray whole = readFile(tmp("sets.vqm"));
    // Cut inside the third dot of the second set, in the middle of its "x" line.
    const qsizetype third = whole.indexOf("  genre:Jazz\r\n  x:14");
    ASSERT_GT(third, 0);
    // "  genre:Jazz\r\n" is 14 bytes and "  x:14" is 6, so cutting at third + 20 ends the file
    // inside the number 1400. Dots 0 and 1 of set 2 are then whole and dot 2 is cut.
    writeFile(tmp("cut.vqm"), whole.left(third + 20));
    // Set 2 is removed first, so it can only come back from the cut file.
    uncreateMoodSet(2);
    expectMsgBox("The mood set file " + win(tmp("cut.vqm")) +
                     " was cut off: it ends in the middle of mood set 2 \"Evening\".\r\n"
                     "What came before the cut was loaded: mood set 1 whole, and 2 of the 7 dots of mood set 2; "
                     "its other dots are empty.",
                 vbOK);
    loadMoodSet(win(tmp("cut.vqm")));
    EXPECT_EQ(status(), "Mood set file loaded in part: it was cut off");
    ASSERT_EQ(moodSetCount(), 2);
    EXPECT_EQ(getMoodSet(1).dots[0].genre, "Rock");
    const moodSet& s = getMoodSet(2);
    EXPECT_EQ(s.dots[1].genre, "Soul");
    EXPECT_EQ(s.dots[1].x, 1200);
    EXPECT_TRUE(s.dots[1].spawned);
    EXPECT_EQ(s.dots[2].genre, "") << "the dot cut in two is not placed by half";
    EXPECT_FALSE(s.dots[2].spawned);
    EXPECT_EQ(s.dots[2].x, 0);

    // Cut before the first dot of the only set; and the whole file again says nothing more.
    writeFile(tmp("head.vqm"), whole.left(whole.indexOf(" <gnode>")));
    expectMsgBox("What came before the cut was loaded: 0 of the 7 dots of mood set 1; its other dots are empty.", vbOK);
    loadMoodSet(win(tmp("head.vqm")));
    EXPECT_EQ(moodSetCount(), 1);
    // Loading the whole file again shows no message and gives the plain status.
    loadMoodSet(win(tmp("sets.vqm")));
    EXPECT_EQ(status(), "Mood set file loaded");
    EXPECT_EQ(moodSetCount(), 2);
}

// ---- Presets

TEST_F(MoodFiles, PresetsAreSavedAndComeBackInLowerCase)
{
    setMoodFilter("Happy");
    putDot(2, "Rock", 2000, 2100);
    expectInputBox("Enter preset name", "Party Mix");
    savePreset();
    EXPECT_EQ(status(), "Mood ring preset 'Party Mix' saved");
    const QStringList file = lines(home() + "/moodring_presets");
    // A preset is written as "<preset>", the name and emo lines, 7 dot blocks of 7 lines and
    // "</preset>": 3 + 49 + 1 = 53 lines.
    EXPECT_EQ(file.size(), 2 + 1 + 7 * 7 + 1);
    EXPECT_EQ(file.mid(0, 3), (QStringList{"<preset>", " name:Party Mix", " emo:Happy"}));
    // Three header lines and two 7-line blocks come first, so the block at 17 is dot 2. Its keys
    // come in another order and case than in a mood set file.
    EXPECT_EQ(file.mid(17, 7), (QStringList{" <gnode>", "  spawned:true", "  num:2", "  x:2000", "  y:2100", "  genre:Rock",
                                            " </gnode>"}));

    loadPresets();
    ASSERT_EQ(presetCount(), 1);
    // Names are stored in lower case when read, whatever case was typed.
    EXPECT_EQ(getPreset(1).name, "party mix");
    uncreateMoodSet(1);
    // applyPreset is expected to find the preset whatever the case, and to name the set and its
    // preset with the text exactly as given.
    applyPreset("PARTY MIX");
    const moodSet& s = getMoodSet(1);
    EXPECT_EQ(s.emo, "happy");
    EXPECT_EQ(s.dots[2].genre, "rock");
    EXPECT_EQ(s.dots[2].x, 2000);
    // The probability is not stored in the preset file; applying the preset works it out again
    // from the dot's place.
    EXPECT_EQ(s.dots[2].probability, probabilityAt(2000, 2100));
    EXPECT_EQ(s.name, "PARTY MIX");
    EXPECT_EQ(s.preset, "PARTY MIX");

    // A name that matches no preset still renames the set, and the dots are expected to be empty.
    applyPreset("unknown");
    EXPECT_EQ(getMoodSet(1).name, "unknown");
    EXPECT_FALSE(getMoodSet(1).dots[2].spawned) << "the dots are cleared first";
}

TEST_F(MoodFiles, PresetNamesAndOverwriting)
{
    expectInputBox("Enter preset name", "");
    savePreset();
    EXPECT_EQ(status(), "Preset name empty.  Mood ring preset not saved,");
    expectInputBox("Enter preset name", QString(256, 'a'));
    savePreset();
    EXPECT_EQ(status(), "Invalid preset name, cannot exceed 255 characters.  Mood ring preset not saved.");
    // A 256-character name is refused but 255 is accepted, so the limit includes 255.
    expectInputBox("Enter preset name", QString(255, 'a'));
    savePreset();
    EXPECT_EQ(presetCount(), 1);

    expectInputBox("Enter preset name", "party");
    savePreset();
    // "Party" clashes with the stored "party" because names are compared without case, so the
    // overwrite question is asked.
    expectInputBox("Enter preset name", "Party");
    expectMsgBox("A preset by that name already exists, overwrite?", vbNo);
    savePreset();
    EXPECT_EQ(status(), "Mood ring preset not saved.");
    expectInputBox("Enter preset name", "Party");
    expectMsgBox("A preset by that name already exists, overwrite?", vbYes);
    savePreset();
    // The overwrite replaces the preset rather than adding one, so the count stays at the
    // 255-character name and Party. The file holds the name in the case just typed.
    EXPECT_EQ(presetCount(), 2);
    EXPECT_TRUE(lines(home() + "/moodring_presets").contains(" name:Party"));
}

// A damaged preset is left out of the list with a box that names it, and the next save writes
// its text back as it was.
TEST_F(MoodFiles, ADamagedPresetIsNamedAndKeptInTheFile)
{
    const QStringList eighth{"<preset>", " name:A", " <gnode>", "  num:7", "  spawned:true", "  genre:x", " </gnode>",
                             "</preset>"};
    // A dot numbered 7 raises no problem and is kept in the preset's dots[7], although the ring
    // shows only dots 0 to 6.
    EXPECT_TRUE(readPresetLines(eighth).isEmpty());
    EXPECT_TRUE(getPreset(1).dots[7].spawned);

    // Each block is 4 header lines, the dot's lines and 2 closing lines.
    auto block = [](const QString& name, const QStringList& dot) {
        return QStringList{"<preset>", " name:" + name, " emo:calm", " <gnode>"} + dot +
               QStringList{" </gnode>", "</preset>"};
    };
    const QStringList good{"  spawned:true", "  num:1", "  x:100", "  y:200", "  genre:Rock"};
    const QStringList noNumber = block("No Number", {"  spawned:true", "  genre:Jazz"});
    const QStringList slotNine = block("Slot nine", {"  num:9", "  genre:Jazz"});
    const QStringList farAway = block("Far away", {"  spawned:true", "  num:2", "  x:3e9", "  genre:Jazz"});
    const QStringList cutShort{"<preset>", " name:Cut short", " <gnode>"}; // no end before the next one
    const QStringList unfinished{"<preset>", " name:Unfinished"};
    QStringList file = block("First", good);
    file += QStringList{"</x>"}; // a stray end between presets
    file += noNumber + slotNine + farAway + cutShort;
    file += block("Second", good);
    file += unfinished;
    frmMood* w = frmMood::get();
    writeFile(home() + "/moodring_presets", textfile::encodeLines(file));
    expectMsgBox("Some of the mood ring presets in the file " + appPath() +
                     "\\moodring_presets could not be read:\r\n"
                     "a part without a name (line 12): an end outside a preset\r\n"
                     "\"No Number\" (line 19): 9 Subscript out of range: a dot without a number from 0 to 7\r\n"
                     "\"Slot nine\" (line 27): 9 Subscript out of range: a dot without a number from 0 to 7\r\n"
                     "\"Far away\" (line 35): 6 Overflow: a place no picture can hold\r\n"
                     "\"Cut short\" (line 42): it has no end before the next preset\r\n"
                     "\"Unfinished\" (line 54): the file ends in the middle of it\r\n"
                     "They are not in the list of presets. Saving a preset keeps their text in the file as it was.",
                 vbOK);
    loadPresets();
    ASSERT_EQ(presetCount(), 2);
    EXPECT_EQ(getPreset(1).name, "first");
    EXPECT_EQ(getPreset(2).name, "second");
    EXPECT_EQ(getPreset(2).dots[1].genre, "rock");
    EXPECT_EQ(w->cmbPreset->count(), 2);
    const QString log = debugLog();
    // One error is logged for each of the six damaged parts.
    EXPECT_EQ(log.count("Error in genreManager.loadPresets() : "), 6);
    EXPECT_TRUE(log.contains("tried to drop below level 0 while reading xml format file 'moodring_presets'"));

    // The next save adds the new preset and keeps the text of every damaged part as it was.
    expectInputBox("Enter preset name", "Third");
    savePreset();
    const QStringList saved = lines(home() + "/moodring_presets");
    const QStringList kept = QStringList{"</x>"} + noNumber + slotNine + farAway + cutShort + unfinished;
    ASSERT_GE(saved.size(), kept.size());
    // The damaged parts are expected at the end of the saved file, in the order they had, after
    // the presets that were read.
    EXPECT_EQ(saved.mid(saved.size() - kept.size()), kept);
    expectMsgBox("could not be read:", vbOK);
    loadPresets();
    // Reading again shows the damaged parts once more, and 3 presets are read: the two good ones
    // and Third.
    EXPECT_EQ(presetCount(), 3);
    EXPECT_EQ(unreadPresets().size(), 6u);
}

// A presets file that is there but cannot be read is not written anew by a save.
TEST_F(MoodFiles, APresetsFileThatCannotBeReadIsNotOverwritten)
{
    expectInputBox("Enter preset name", "Morning");
    savePreset();
    const QByteArray before = readFile(home() + "/moodring_presets");
    // 5 MiB of 'x' is appended after a saved preset. The load then lists no preset, and the save
    // below must not overwrite that file.
    writeFile(home() + "/moodring_presets", before + QByteArray(5 * 1024 * 1024, 'x'));
    const QByteArray big = readFile(home() + "/moodring_presets");
    loadPresets();
    EXPECT_EQ(presetCount(), 0);
    expectInputBox("Enter preset name", "Evening");
    savePreset();
    EXPECT_EQ(status(), "Mood ring preset not saved: the presets file could not be read.");
    EXPECT_EQ(readFile(home() + "/moodring_presets"), big);
}

// The presets file as a user keeps it: a note above the presets, a key the reader does not know
// in a preset and in a dot, lines ended by CR alone. The next "Save as preset" writes each back
// where it stood (the notes at the top), and the file reads as before.
TEST_F(MoodFiles, APresetsFileKeepsItsNotesAndUnknownKeysThroughASave)
{
    const QStringList file{"my presets, kept by hand", "<preset>", " name:Calm", " emo:quiet", " colour:blue",
                           " <gnode>", "  spawned:true", "  num:2", "  x:900", "  y:1000", "  genre:Jazz",
                           "  size:big", " </gnode>", "</preset>", "between: the two", "<preset>", " name:Loud",
                           " emo:happy", "</preset>"};
    // The same file is tried with CR LF and with CR alone. The trace shows the ending in hex.
    for (const char* end : {"\r\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        writeFile(home() + "/moodring_presets", file.join(end).toUtf8() + end);
        loadPresets();
        ASSERT_EQ(presetCount(), 2);
        EXPECT_EQ(getPreset(1).name, "calm");
        EXPECT_EQ(getPreset(1).dots[2].genre, "jazz");
        EXPECT_EQ(getPreset(2).emo, "happy");
        expectInputBox("Enter preset name", "Fresh");
        savePreset();
        ASSERT_EQ(status(), "Mood ring preset 'Fresh' saved");
        const QStringList saved = lines(home() + "/moodring_presets");
        ASSERT_GE(saved.size(), 4);
        // Both notes, the one above the first preset and the one between presets, are written at
        // the top.
        EXPECT_EQ(saved.mid(0, 2), QStringList({"my presets, kept by hand", "between: the two"}));
        const qsizetype calm = saved.indexOf(" name:calm"); // names come back in lower case
        ASSERT_GT(calm, 0);
        const qsizetype firstDotEnd = saved.indexOf(" </gnode>", calm);
        EXPECT_GT(saved.indexOf(" colour:blue", calm), calm);
        EXPECT_LT(saved.indexOf(" colour:blue", calm), saved.indexOf(" <gnode>", calm)); // in the preset, before its dots
        // The unknown dot key must stay inside dot 2's block, between its num line and its closing
        // line.
        const qsizetype size = saved.indexOf("  size:big", calm);
        EXPECT_GT(size, saved.indexOf("  num:2", calm)); // in dot 2's block
        EXPECT_LT(size, saved.indexOf(" </gnode>", saved.indexOf("  num:2", calm)));
        EXPECT_GT(firstDotEnd, calm);
        // Each unknown key is written once, so a save does not copy it into other presets or dots.
        EXPECT_EQ(saved.count("  size:big"), 1);
        EXPECT_EQ(saved.count(" colour:blue"), 1);
        loadPresets();
        EXPECT_EQ(presetCount(), 3);
        EXPECT_EQ(getPreset(1).dots[2].genre, "jazz");
        EXPECT_EQ(presetNotes(), QStringList({"my presets, kept by hand", "between: the two"}));
    }
}

// A preset's block of dot 7, for which the ring has no place, is read but never placed on the
// ring; "Save as preset" (a new preset, and the same preset overwritten) writes it back with
// its preset as the file held it, and the file reopens as before.
TEST_F(MoodFiles, APresetsDotSevenBlockIsKeptThroughASave)
{
    // The mixed-case " <GNODE>" and "  Spawned:true" lines check that the block is written back as
    // the file held it, not rewritten.
    const QStringList dotSeven{" <GNODE>", "  Spawned:true", "  num:7", "  x:1234", "  y:567", "  genre:Hidden Genre",
                               "  size:big", " </gnode>"};
    QStringList file{"<preset>", " name:Calm", " emo:quiet", " <gnode>", "  spawned:true", "  num:1", "  x:100",
                     "  y:200",  "  genre:Jazz"};
    file += QStringList{" </gnode>"} + dotSeven + QStringList{"</preset>"};
    writeFile(home() + "/moodring_presets", textfile::encodeLines(file));
    loadPresets();
    ASSERT_EQ(presetCount(), 1);
    EXPECT_TRUE(getPreset(1).dots[7].spawned);
    EXPECT_EQ(getPreset(1).dots[7].genre, "hidden genre");

    // Applied, only the ring's dots are placed.
    applyPreset("calm");
    const moodSet& set = getMoodSet(1);
    EXPECT_EQ(set.dots[1].genre, "jazz");
    // Only dot 1 is placed on the set; dot 7 has no slot among dots 0 to 6.
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(set.dots[static_cast<size_t>(n)].spawned, n == 1) << n;

    const auto blockOf = [](const QStringList& saved, const QString& name) {
        const qsizetype at = saved.indexOf(" name:" + name);
        // The block runs from the name line up to, but not including, "</preset>". A name that is
        // not found gives an empty list.
        return at < 0 ? QStringList() : saved.mid(at, saved.indexOf("</preset>", at) - at);
    };
    expectInputBox("Enter preset name", "Evening");
    savePreset();
    ASSERT_EQ(status(), "Mood ring preset 'Evening' saved");
    QStringList saved = lines(home() + "/moodring_presets");
    // The last 8 lines of calm's block must be dotSeven word for word.
    EXPECT_EQ(blockOf(saved, "calm").mid(blockOf(saved, "calm").size() - dotSeven.size()), dotSeven)
        << saved.join("\n").toStdString();
    EXPECT_EQ(saved.count("  num:7"), 1);

    // The same preset saved again from the set: its dots 0 to 6 are the set's, dot 7 stays.
    putDot(3, "Rock", 2000, 2100);
    expectInputBox("Enter preset name", "Calm");
    expectMsgBox("A preset by that name already exists, overwrite?", vbYes);
    savePreset();
    saved = lines(home() + "/moodring_presets");
    // The overwritten preset is looked up as "Calm", the case just typed, and must still end with
    // dot 7's block.
    const QStringList calm = blockOf(saved, "Calm");
    EXPECT_EQ(calm.mid(calm.size() - dotSeven.size()), dotSeven) << saved.join("\n").toStdString();
    EXPECT_TRUE(calm.contains("  genre:Rock"));

    // Reopened, the file reads as it was saved, and each further save writes it the same.
    loadPresets();
    ASSERT_EQ(presetCount(), 2);
    EXPECT_EQ(getPreset(1).dots[7].genre, "hidden genre");
    EXPECT_EQ(getPreset(1).dots[3].genre, "rock");
    QByteArray written[2];
    // Two saves in a row must write the same bytes, so repeated saves do not add lines. The single
    // "  Spawned:true" also shows dot 7 was not written twice.
    for (QByteArray& bytes : written) {
        expectInputBox("Enter preset name", "Evening");
        expectMsgBox("A preset by that name already exists, overwrite?", vbYes);
        savePreset();
        bytes = readFile(home() + "/moodring_presets");
        loadPresets();
    }
    EXPECT_EQ(written[0], written[1]);
    EXPECT_EQ(lines(home() + "/moodring_presets").count("  Spawned:true"), 1);
}

// A presets file this user may write but not read (mode 0200) is not written over by a save.
TEST_F(MoodFiles, APresetsFileThatCanBeWrittenButNotReadIsNotOverwritten)
{
    const QByteArray mine = "<preset>\r\n name:Mine\r\n emo:calm\r\n</preset>\r\n";
    writeWriteOnlyFile(home() + "/moodring_presets", mine);
    // When asUserWithoutRights returns false, the test ends there and the file is not checked.
    if (!asUserWithoutRights([&] {
            loadPresets();
            EXPECT_EQ(presetCount(), 0);
            expectInputBox("Enter preset name", "Evening");
            savePreset();
            EXPECT_EQ(status(), "Mood ring preset not saved: the presets file could not be read.");
        }))
        return;
    EXPECT_EQ(readFile(home() + "/moodring_presets"), mine);
}

TEST_F(MoodFiles, APresetsFileCutOffSaysWhichPresetWasLeftOut)
{
    putDot(1, "Rock", 2000, 2100);
    expectInputBox("Enter preset name", "Morning");
    savePreset();
    expectInputBox("Enter preset name", "Late Night");
    savePreset();
    const QByteArray whole = readFile(home() + "/moodring_presets");
    const qsizetype second = whole.indexOf(" name:Late Night");
    ASSERT_GT(second, 0);
    const QByteArray cut = whole.left(whole.indexOf("  genre:Rock", second) + 9);
    writeFile(home() + "/moodring_presets", cut);
    expectMsgBox("Some of the mood ring presets in the file " + appPath() +
                     "\\moodring_presets could not be read:\r\n\"Late Night\" (line 69): the file ends in the "
                     "middle of it",
                 vbOK);
    loadPresets();
    ASSERT_EQ(presetCount(), 1);
    EXPECT_EQ(getPreset(1).name, "morning");
    EXPECT_EQ(getPreset(1).dots[1].genre, "rock");
}

TEST_F(MoodFiles, NamesThatWouldBreakTheFilesAreRefusedOrCleaned)
{
    // A "<" or a CR or LF anywhere in a preset name is refused with one status, and no presets
    // file is created.
    for (const QString& name : {QString("a</preset>"), QString("<b"), QString("two\nlines"), QString("cr\r")}) {
        expectInputBox("Enter preset name", name);
        savePreset();
        EXPECT_EQ(status(), "Invalid preset name, cannot hold \"<\" or line breaks.  Mood ring preset not saved.");
    }
    EXPECT_EQ(presetCount(), 0);
    EXPECT_FALSE(QFile::exists(home() + "/moodring_presets"));

    // A dot's genre holding "</" is no end of a block.
    putDot(0, "R</B", 900, 900);
    expectInputBox("Enter preset name", "Odd genre");
    savePreset();
    loadPresets();
    ASSERT_EQ(presetCount(), 1);
    EXPECT_EQ(getPreset(1).dots[0].genre, "r</b");

    // Renaming cleans instead of refusing: the line break and "<" leave one space, and the status
    // still says why.
    renameMoodSet(1, "Evening\r\n<mood set>");
    EXPECT_EQ(getMoodSet(1).name, "Evening mood set>");
    EXPECT_TRUE(status().contains("cannot hold \"<\" or line breaks")) << status().toStdString();
    createMoodSet();
    const QString path = win(tmp("sets.vqm"));
    saveMoodSet(path);
    loadMoodSet(path);
    // After a save and a load there are still 2 sets, so the cleaned name did not open a set of
    // its own.
    EXPECT_EQ(moodSetCount(), 2);
    EXPECT_EQ(getMoodSet(1).name, "Evening mood set>");
}

TEST_F(MoodFiles, AFailedPresetSaveSaysSoAndKeepsWhatTheFileHolds)
{
    // Creating moodring_presets/x makes moodring_presets a folder, so the write fails.
    QDir().mkpath(home() + "/moodring_presets/x"); // a folder in the file's place: it cannot be written
    expectInputBox("Enter preset name", "Party");
    savePreset();
    EXPECT_EQ(status(), "Mood ring preset not saved: the presets file could not be written.");
    EXPECT_EQ(presetCount(), 0);
    // A failed save adds the preset neither to the list nor to the window's preset box.
    EXPECT_EQ(frmMood::get()->cmbPreset->count(), 0);
    EXPECT_TRUE(debugLog().contains("Error in genreManager.savePreset() : could not write"));
}

// ---- Genre list

TEST_F(MoodFiles, MissingGenreFileIsWrittenWithTheStandardNames)
{
    loadGenres();
    const QStringList file = lines(home() + "/genres.txt");
    // The names of the older taggers, 0 to 115, with "FastFusion" at 84 as everywhere else.
    ASSERT_EQ(file.size(), 116);
    EXPECT_EQ(file.first(), "Blues");
    EXPECT_EQ(file[84], "FastFusion");
    EXPECT_EQ(file.last(), "Folklore");
    EXPECT_EQ(genreCount(), 116);
    frmMood* w = frmMood::get();
    // The box holds the 116 names plus the two fixed entries at the top: 118.
    EXPECT_EQ(w->cmbGenre[4]->count(), 118);
    EXPECT_EQ(w->cmbGenre[4]->itemText(0), "0-(Unassigned)");
    EXPECT_EQ(w->cmbGenre[4]->itemText(1), "1-(All)");
    QStringList names;
    for (int i = 2; i < w->cmbGenre[4]->count(); ++i)
        names << w->cmbGenre[4]->itemText(i);
    // Only the names after the two fixed entries must be sorted.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), SortedList::less));
}

TEST_F(MoodFiles, GenreLinesAndNumbers)
{
    // The lines are Rock, an empty line, three blanks, 254 a's, 255 b's and "(Live)". Only the
    // empty line and the 255-character line are expected to be left out.
    writeFile(home() + "/genres.txt", ("Rock\r\n\r\n   \r\n" + QString(254, 'a') + "\r\n" + QString(255, 'b') + "\r\n(Live)\r\n").toUtf8());
    loadGenres();
    EXPECT_EQ(genreList(), (QStringList{"Rock", "   ", QString(254, 'a'), "(Live)"}));
    EXPECT_EQ(getGenreName(1), "Rock");
    // Genre numbers start at 1; 0 and 5 lie outside the four names, give "", and log the error.
    EXPECT_EQ(getGenreName(0), "");
    EXPECT_EQ(getGenreName(5), "");
    EXPECT_TRUE(debugLog().contains("Error in genreManager.getGenreName() : supplied genre number is invalid."));
    // Only a leading bracketed number is stripped: "(102) Opera" gives Opera and "(17)" is
    // dropped. "(Live)", "(Rock" and "()Rock" stay as they are.
    EXPECT_EQ(strippedGenreNames({"(102) Opera", "(Live)", "Rock", "(Rock", "()Rock", "(17)", "(Live) Jazz"}),
              (QStringList{"Opera", "(Live)", "Rock", "(Rock", "()Rock", "(Live) Jazz"}));
}

TEST_F(MoodFiles, GenresWindowAddsSavesAndCancels)
{
    writeFile(home() + "/genres.txt", "Rock\r\nBlues\r\n");
    loadGenres();
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    frmGenreList* w = frmGenreList::get();
    EXPECT_EQ(w->entries(), (QStringList{"Blues", "Rock"}));
    w->show();
    w->txtNewGenre->setText("rock");
    // "rock" matches Rock without case, so it is refused and the field is cleared.
    expectMsgBox("That genre is already on the list.", vbOK);
    w->addGenre();
    EXPECT_EQ(w->txtNewGenre->text(), "");
    w->txtNewGenre->setText("Jazz");
    w->addGenre();
    // The save label takes this colour after an unsaved change, and the other one checked below
    // after a save.
    EXPECT_EQ(w->lbcSave->palette().color(QPalette::Window), QColor(0xFF8080));
    w->cancel();
    // Cancel leaves the file as it was.
    EXPECT_EQ(readFile(home() + "/genres.txt"), "Rock\r\nBlues\r\n");

    // show() alone keeps the window's list as it was left, so Jazz is still there to save. The
    // file is written sorted, with CR LF endings.
    w->show();
    w->saveGenres();
    EXPECT_EQ(readFile(home() + "/genres.txt"), "Blues\r\nJazz\r\nRock\r\n");
    EXPECT_EQ(genreList(), (QStringList{"Blues", "Jazz", "Rock"}));
    EXPECT_EQ(w->lbcSave->palette().color(QPalette::Window), QColor(0xFFC080));
}

// A line of the genre list that is no genre stays in the file through a save; a file that could
// not be read is not written over.
TEST_F(MoodFiles, AGenreFileKeepsWhatItCouldNotReadThroughASave)
{
    const QString tooLong(300, 'z');
    writeFile(home() + "/genres.txt", ("Rock\r\n" + tooLong + "\r\nBlues\r\n").toUtf8());
    loadGenres();
    EXPECT_EQ(genreList(), (QStringList{"Rock", "Blues"}));
    EXPECT_TRUE(debugLog().contains("line 2 of " + appPath() + "\\genres.txt is longer than a genre may be"));
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    frmGenreList* w = frmGenreList::get();
    w->show();
    w->txtNewGenre->setText("Jazz");
    w->addGenre();
    w->saveGenres();
    // Sorted genres come first, then the line that could not be read, kept at the end.
    EXPECT_EQ(readFile(home() + "/genres.txt"), ("Blues\r\nJazz\r\nRock\r\n" + tooLong + "\r\n").toUtf8());
    EXPECT_EQ(genreList(), (QStringList{"Blues", "Jazz", "Rock"}));

    const QByteArray big = "Rock\r\n" + QByteArray(5 * 1024 * 1024, 'x');
    writeFile(home() + "/genres.txt", big);
    loadGenres();
    w->txtNewGenre->setText("Soul");
    w->addGenre();
    // With the big file loaded, the save is refused with a box and the file is not touched.
    expectMsgBox("The genre list was not saved: the file " + appPath() + "\\genres.txt could not be read", vbOK);
    w->saveGenres();
    EXPECT_EQ(readFile(home() + "/genres.txt"), big);
}

// A genre list and a presets file an editor saved are written back in the form it left them in:
// their code (Windows-1252, UTF-8 with a mark, UTF-16), their line ends and a last line without one.
TEST_F(MoodFiles, TheGenreListAndPresetsAreWrittenBackInTheFormTheyCameIn)
{
    const auto wide = [](const QString& text) {
        // UTF-16LE with a byte-order mark, the third form under test.
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    const struct {
        const char* what;
        QByteArray before, after;
    } forms[] = {
        {"windows-1252, LF", "Caf\xE9 \x93x\x94\nRock\n", "Caf\xE9 \x93x\x94\nJazz\nRock\n"},
        {"utf-8 with a mark, CR, last line unended", "\xEF\xBB\xBF" "Caf\xC3\xA9\rRock", "\xEF\xBB\xBF" "Caf\xC3\xA9\rJazz\rRock"},
        {"utf-16le", wide(QString::fromUtf8("Caf\u00e9 \u266a\r\nRock\r\n")),
         wide(QString::fromUtf8("Caf\u00e9 \u266a\r\nJazz\r\nRock\r\n"))},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.what);
        writeFile(home() + "/genres.txt", f.before);
        loadGenres();
        expectModal("Genres", [](QWidget*) { return 0; });
        showGenreList();
        frmGenreList* w = frmGenreList::get();
        w->show();
        w->txtNewGenre->setText("Jazz");
        w->addGenre();
        w->saveGenres();
        // Comparing in hex shows exactly which bytes differ. Jazz must go in sorted, in the same
        // code and with the same line ends, and the unended last line must stay unended.
        EXPECT_EQ(readFile(home() + "/genres.txt").toHex(' ').toStdString(), f.after.toHex(' ').toStdString());
        // Cancel closes the window between forms, so each pass opens it again on the newly loaded
        // list.
        w->cancel();
    }

    writeFile(home() + "/moodring_presets", "my caf\xE9 notes\n<preset>\n name:Calm\n emo:quiet\n</preset>\n");
    loadPresets();
    expectInputBox("Enter preset name", "Fresh");
    savePreset();
    const QByteArray saved = readFile(home() + "/moodring_presets");
    // The notes line holds a byte that is not UTF-8 and uses LF endings. The save must keep those
    // bytes and add no CR.
    EXPECT_TRUE(saved.startsWith("my caf\xE9 notes\n")) << saved.toStdString();
    EXPECT_FALSE(saved.contains('\r'));
    EXPECT_TRUE(saved.endsWith("</preset>\n"));

    // A mood set file saved over the one loaded keeps its form; one saved elsewhere is UTF-8 with CR LF.
    getMoodSet(1).name = QString::fromUtf8("Calme \u266a");
    saveMoodSet(win(tmp("sets.vqm")));
    // The saved set file is turned into UTF-16 with LF endings before being loaded again.
    const QByteArray utf16 = wide(QString::fromUtf8(readFile(tmp("sets.vqm"))).replace("\r\n", "\n"));
    writeFile(tmp("sets.vqm"), utf16);
    loadMoodSet(win(tmp("sets.vqm")));
    ASSERT_EQ(getMoodSet(1).name, QString::fromUtf8("Calme \u266a"));
    saveMoodSet(win(tmp("sets.vqm")));
    // Saving over the loaded file must give the same bytes back.
    EXPECT_EQ(readFile(tmp("sets.vqm")).toHex(' ').toStdString(), utf16.toHex(' ').toStdString());
    saveMoodSet(win(tmp("other.vqm")));
    // A file saved to another path is written as UTF-8 with CR LF endings.
    EXPECT_TRUE(readFile(tmp("other.vqm")).contains("Calme \xE2\x99\xAA\r\n"));
}

// A genre list with lines ended by CR alone reads line by line; one this user may write but not
// read (mode 0200) is neither replaced by the standard names at the load nor written over by the
// Genres window's save, which says why.
TEST_F(MoodFiles, AGenreFileInCrLinesReadsAndOneThatCannotBeReadIsNeverWritten)
{
    // CR alone splits the lines, the 300-character line is kept aside as unread, and the unended
    // "Jazz" is read.
    writeFile(home() + "/genres.txt", "Rock\rBlues\r" + QByteArray(300, 'z') + "\rJazz");
    loadGenres();
    EXPECT_EQ(genreList(), (QStringList{"Rock", "Blues", "Jazz"}));
    EXPECT_EQ(unreadGenreLines(), QStringList{QString(300, 'z')});

    const QByteArray mine = "Rock\r\nMy own genre\r\n";
    writeWriteOnlyFile(home() + "/genres.txt", mine);
    if (!asUserWithoutRights([&] {
            loadGenres();
            // With no right to read, the load keeps the list empty and does not fall back to the
            // standard names.
            EXPECT_TRUE(genreList().isEmpty());
            EXPECT_TRUE(genresFileUnread());
            EXPECT_TRUE(debugLog().contains("Error while loading genres file (genres.txt): (70) Permission denied"))
                << debugLog().toStdString();
            expectModal("Genres", [](QWidget*) { return 0; });
            showGenreList();
            frmGenreList* w = frmGenreList::get();
            w->show();
            w->txtNewGenre->setText("Soul");
            w->addGenre();
            expectMsgBox("The genre list was not saved: the file " + appPath() + "\\genres.txt could not be read", vbOK);
            w->saveGenres();
        }))
        return;
    EXPECT_EQ(readFile(home() + "/genres.txt"), mine);
}

TEST_F(MoodFiles, EveryOpeningOfTheGenresWindowStartsFresh)
{
    writeFile(home() + "/genres.txt", "Rock\r\nBlues\r\n");
    loadGenres();
    // Add, the tools opened, a half-typed name, then Cancel.
    expectModal("Genres", [](QWidget* g) {
        auto* w = static_cast<frmGenreList*>(g);
        w->show();
        w->txtNewGenre->setText("Jazz");
        w->addGenre();
        w->lbcExpand->onClick();
        w->txtNewGenre->setText("Half typ");
        EXPECT_EQ(w->lbcSave->palette().color(QPalette::Window), QColor(0xFF8080));
        EXPECT_TRUE(w->frameTools->isVisible());
        // Cancel comes after an add, the tools opened and a half-typed name, so every one of those
        // must be undone on the next opening.
        w->cancel();
        return 0;
    });
    showGenreList();
    expectModal("Genres", [](QWidget* g) {
        auto* w = static_cast<frmGenreList*>(g);
        w->show();
        EXPECT_EQ(w->lbcSave->palette().color(QPalette::Window), QColor(0xFFC080));
        EXPECT_EQ(w->lbcExpand->text(), ">");
        EXPECT_FALSE(w->frameTools->isVisible());
        EXPECT_EQ(w->width(), ui::px(2955));
        EXPECT_EQ(w->height(), ui::px(5445));
        EXPECT_EQ(w->txtNewGenre->text(), "");
        // The list comes from the genre manager again, without the cancelled Jazz.
        EXPECT_EQ(w->entries(), (QStringList{"Blues", "Rock"}));
        w->hide();
        return 0;
    });
    showGenreList();
}

TEST_F(MoodFiles, GenreToolsWorkOnTheWindowsList)
{
    // The library's genres are Rock, Jazz and rock, and the file holds Rock, Polka and (Live).
    openLibrary({"Rock||", "Jazz||", "rock||"});
    writeFile(home() + "/genres.txt", "Rock\r\nPolka\r\n(Live)\r\n");
    loadGenres();
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    frmGenreList* w = frmGenreList::get();
    removeGenresNotInUse();
    // Polka and (Live) are used by no song, so 2 are removed.
    EXPECT_EQ(status(), "Removed 2 genres from the manager.");
    EXPECT_EQ(w->entries(), (QStringList{"Rock"}));
    removeGenresNotInUse();
    EXPECT_EQ(status(), "No genres needed to be removed.");
    addUsedGenres();
    // Of the library's genres only Jazz is new; "rock" matches Rock without case.
    EXPECT_EQ(w->entries(), (QStringList{"Jazz", "Rock"}));

    // Entries starting with "(" sort before letters, which is why these two come first.
    w->addEntry("(102) Opera");
    w->addEntry("(Live)");
    // Answering No changes the window's list only, not the songs.
    expectMsgBox("Affect this change to songs in the library as well?", vbNo);
    stripGenreNumbers();
    EXPECT_EQ(w->entries(), (QStringList{"Opera", "(Live)", "Jazz", "Rock"}))
        << "stripped in place, not sorted again; a name in brackets is no number";
    EXPECT_EQ(status(), "Done stripping numbers from genres");

    addStandardGenres();
    EXPECT_EQ(w->entries().size(), 4 + 116 - 2) << "Rock and Polka are on the loaded list already";
}

TEST_F(MoodFiles, RemovingGenresNotInUseKeepsTheOrderSelectionAndCurrentEntryOfTheRest)
{
    openLibrary({"rock||", "Jazz||", "Blues||"});
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    frmGenreList* w = frmGenreList::get();
    // An order of its own, as renamed entries leave it.
    w->lstGenres->clear();
    // Current row 1 is Rock, and Polka and jazz are selected. Zed and Polka are used by no song.
    w->lstGenres->addItems({"Zed", "Rock", "Polka", "jazz"});
    w->lstGenres->setCurrentRow(1);
    w->lstGenres->item(2)->setSelected(true);
    w->lstGenres->item(3)->setSelected(true);
    removeGenresNotInUse();
    EXPECT_EQ(status(), "Removed 2 genres from the manager.");
    EXPECT_EQ(w->entries(), (QStringList{"Rock", "jazz"}));
    // Rock and jazz stay because they match the library's genres without case. Rock moves from row
    // 1 to row 0 and stays current, and jazz keeps its selection.
    EXPECT_EQ(w->lstGenres->currentRow(), 0);
    ASSERT_EQ(w->lstGenres->selectedItems().size(), 2);
    EXPECT_TRUE(w->lstGenres->item(0)->isSelected());
    EXPECT_TRUE(w->lstGenres->item(1)->isSelected());
}

// Adding entries in two steps, the window answering between them: an entry added meanwhile
// stays, and no text goes in twice.
TEST_F(MoodFiles, AddingEntriesInTwoStepsKeepsWhatChangedBetweenThem)
{
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    frmGenreList* w = frmGenreList::get();
    w->lstGenres->clear();
    w->lstGenres->addItems({"Blues", "Rock"});
    // additions is worked out against the list as it is now: "rock" matches Rock, so only jazz and
    // Polka are returned.
    const frmGenreList::Additions a = w->additions({"jazz", "Polka", "rock"});
    EXPECT_EQ(a.added, (QStringList{"jazz", "Polka"}));
    w->addEntry("Jazz");
    // Jazz was added in between, so addEntries adds only Polka and returns 1.
    EXPECT_EQ(w->addEntries(a), 1);
    EXPECT_EQ(w->entries(), (QStringList{"Blues", "Jazz", "Polka", "Rock"}));
}

TEST_F(MoodFiles, AddingGenresInUseReadsTheListAFewTimesNotOnceForEachGenre)
{
    // 20,000 songs over 8,000 genres, the even ones listed already; one genre is written in
    // two cases, the later song's form in upper case.
    QStringList songs;
    for (int i = 0; i < 20000; ++i) {
        const QString g = "Genre " + QString::number(i % 8000);
        // Song 9001 gives genre 1001 in upper case; song 1001 came earlier with the same genre in
        // its first form.
        songs << (i == 9001 ? g.toUpper() : g) + "||";
    }
    openLibrary(songs);
    QByteArray listed;
    // Only the 4,000 even genres are listed, so addUsedGenres must add the 4,000 odd ones, giving
    // 8,000.
    for (int g = 0; g < 8000; g += 2)
        listed += "Genre " + QByteArray::number(g) + "\r\n";
    writeFile(home() + "/genres.txt", listed);
    loadGenres();
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    frmGenreList* w = frmGenreList::get();
    w->lstGenres->item(2)->setSelected(true);
    // The selection is checked by text, because entries added in front of it move its row.
    const QString selected = w->lstGenres->item(2)->text();

    const quint64 rows = frmGenreList::rowsRead();
    addUsedGenres();
    const quint64 rowsRead = frmGenreList::rowsRead() - rows;

    const QStringList entries = w->entries();
    ASSERT_EQ(entries.size(), 8000);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), SortedList::less));
    EXPECT_TRUE(entries.contains("Genre 1001")); // as the first song having it writes it
    EXPECT_FALSE(entries.contains("GENRE 1001"));
    ASSERT_EQ(w->lstGenres->selectedItems().size(), 1);
    EXPECT_EQ(w->lstGenres->selectedItems().first()->text(), selected);
    EXPECT_EQ(status(), "Done adding genres from library");
    // The list is read whole a few times, not once for every genre added or every song (that
    // reads some 4,000 times the list).
    EXPECT_LE(rowsRead, 4u * 8000) << rowsRead << " rows of the list read";
}

TEST_F(MoodFiles, DoubleClickedGenreGoesToTheDetailsWindowElseTheSearchAssistant)
{
    writeFile(home() + "/genres.txt", "Rock\r\nBlues\r\n");
    loadGenres();
    frmGenreList* w = frmGenreList::get();
    expectModal("Genres", [](QWidget*) { return 0; });
    showGenreList();
    // The signal is emitted directly, so the window's slot runs as it would on a real
    // double-click.
    auto doubleClick = [w](int row) { emit w->lstGenres->itemDoubleClicked(w->lstGenres->item(row)); };

    // Neither window open: nothing is filled and the list stays.
    w->show();
    // Row 0 is Blues, because the window shows the list sorted.
    doubleClick(0);
    EXPECT_TRUE(w->isVisible());

    frmSearchAssist::get()->show();
    frmSongDetails::get()->show();
    doubleClick(0);
    // With both windows open, the details window gets the genre, the search assistant gets
    // nothing, and the list closes.
    EXPECT_EQ(frmSongDetails::get()->txtSongDetails[7]->text(), "Blues");
    EXPECT_EQ(frmSearchAssist::get()->txtValue->text(), "");
    EXPECT_FALSE(w->isVisible());

    frmSongDetails::get()->hide();
    w->show();
    // With only the search assistant open, row 1's Rock goes there.
    doubleClick(1);
    EXPECT_EQ(frmSearchAssist::get()->txtValue->text(), "Rock");
    EXPECT_FALSE(w->isVisible());
    // TearDown unloads only the mood windows, so these two are unloaded here.
    frmSongDetails::unload();
    frmSearchAssist::unload();
}
