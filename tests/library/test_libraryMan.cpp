#include "core/frmConfirm.h"
#include "core/frmSettings.h"
#include "support/fixture.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/registry.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/fs.h"
#include <QDir>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <unistd.h>
#include <QFile>
#include <QProcess>

using namespace dialogs;

namespace {

class LibraryTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        frmSettings::get()->chkConfirmVQLVersion->setChecked(true); // the first-run value
    }

    // Expects the newer-version question in the confirm window and presses button n
    // (1 "Always", 2 "Yes", 3 "No").
    void answerNewerVersion(int n)
    {
        expectModal("Confirm", [n](QWidget* w) {
            frmConfirm* f = qobject_cast<frmConfirm*>(w);
            EXPECT_TRUE(f->lblMsg->text().startsWith("This library file was created using a newer version of Velloquin."));
            EXPECT_EQ(f->cmd[1]->text(), "Always");
            EXPECT_TRUE(f->cmd[4]->isHidden());
            f->cmd[n]->click();
            return n;
        });
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        VqTest::TearDown();
    }

    // A library file of n songs with ID numbers prefix1..prefixN (host path written, Windows path returned).
    QString makeLibrary(const QString& name, int n, const QString& prefix, const QString& version = "3.7.3")
    {
        QByteArray b = "<ver>" + version.toUtf8() + "</ver>\r\n";
        for (int i = 1; i <= n; ++i)
            b += "<song>\r\n IDnum:" + (prefix + QString::number(i)).toUtf8() + "\r\n title:" + prefix.toUtf8() + " " +
                 QByteArray::number(i) + "\r\n</song>\r\n";
        writeFile(tmp(name), b);
        return win(tmp(name));
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    static QString titleOf(int n) { return libraryMan::songAt(n)->title(); }
};

const QString kAppend = "Append to already loaded songs?";

TEST_F(LibraryTest, HandWrittenFileOpens)
{
    const QString path = win(QString(VQ_TEST_DATA) + "/library.vql");
    libraryMan::openLibrary(path);
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::getLibraryFile(), path);
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), path);
    EXPECT_EQ(status(), "Library loaded, there are now 3 songs");

    songPtr a = libraryMan::songAt(1);
    EXPECT_EQ(a->getNum(), 1);
    EXPECT_EQ(a->IDnum(), "4521773310");
    EXPECT_EQ(a->storedShortFilename(), "THEQUI~1.MP3");
    EXPECT_EQ(a->folder(), "D:\\Music\\Tessel Orchard");
    EXPECT_EQ(a->getTrueFileSize(), 4194304);
    EXPECT_EQ(a->artist(), QString::fromUtf8("Tessel Orchard Café")); // a file made on Windows
    EXPECT_EQ(a->storedGenre(), "Rock");
    EXPECT_EQ(a->mood(), "Calm ");
    EXPECT_EQ(a->duration(), "4:05");
    EXPECT_EQ(a->rating(), 35);
    EXPECT_TRUE(a->neverChoose());
    EXPECT_FALSE(a->neighborAfter());
    EXPECT_EQ(a->volumeLabel(), "DISC|ONE");
    EXPECT_EQ(a->id3Tag().URL, "http://example.org/a:b");
    EXPECT_EQ(a->id3Tag().tagVersion, 2);
    EXPECT_EQ(a->remixes(), 1); // the link to a song that is not in the library is dropped
    EXPECT_EQ(a->remix(1), "77001234567");

    EXPECT_EQ(titleOf(2), " Second");
    EXPECT_EQ(libraryMan::songAt(2)->listNum(), 0);
    EXPECT_EQ(titleOf(3), "Third again"); // the indented record before it was skipped whole
    EXPECT_EQ(libraryMan::getSongNumByID("999"), 0);

    // Records without an ID number are given new, different ones.
    writeFile(tmp("noid.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n title:a\r\n</song>\r\n<song>\r\n title:b\r\n</song>\r\n");
    expectMsgBox(kAppend, vbNo);
    libraryMan::openLibrary(win(tmp("noid.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_FALSE(libraryMan::songAt(1)->IDnum().isEmpty());
    EXPECT_NE(libraryMan::songAt(1)->IDnum(), libraryMan::songAt(2)->IDnum());
}

TEST_F(LibraryTest, SaveAndOpenGiveTheSameLibrary)
{
    libraryMan::openLibrary(win(QString(VQ_TEST_DATA) + "/library.vql"));
    const QString copy = win(tmp("copy.vql"));
    expectSaveFile("Save Library As", copy);
    libraryMan::saveLibraryAs();
    EXPECT_EQ(status(), "Saved " + copy);
    const QByteArray first = readFile(tmp("copy.vql"));
    EXPECT_TRUE(first.startsWith("<ver>3.7.3</ver>\r\n<song>\r\n IDnum:4521773310\r\n"));

    libraryMan::closeLibrary(true);
    libraryMan::openLibrary(copy);
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(titleOf(3), "Third again");
    libraryMan::saveLibrary();
    EXPECT_EQ(readFile(tmp("copy.vql")), first);

    // An empty library with a file name saves one version line.
    libraryMan::closeLibrary(false);
    expectSaveFile("New Library", win(tmp("empty")));
    ASSERT_TRUE(libraryMan::newLibrary());
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("empty.vql")));
    libraryMan::saveLibrary();
    EXPECT_EQ(readFile(tmp("empty.vql")), "<ver>3.7.3</ver>\r\n");
}

TEST_F(LibraryTest, VersionLineQuestions)
{
    const QString old = makeLibrary("old.vql", 2, "old");
    libraryMan::openLibrary(old);
    ASSERT_EQ(libraryMan::getSongCount(), 2);

    // Not a library file: refusing keeps the current library.
    writeFile(tmp("odd.vql"), "hello\r\n<song>\r\n IDnum:x1\r\n</song>\r\n");
    expectMsgBox(kAppend, vbNo);
    expectMsgBox("This does not appear to be a Velloquin Library file.Continue trying to load it anyway?", vbNo);
    libraryMan::openLibrary(win(tmp("odd.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(libraryMan::getLibraryFile(), old);
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), old);

    // A newer version: "No" keeps the current library; going on loads it.
    const QString newer = makeLibrary("newer.vql", 1, "new", "3.10.0");
    expectMsgBox(kAppend, vbNo);
    answerNewerVersion(3);
    libraryMan::openLibrary(newer);
    EXPECT_EQ(titleOf(1), "old 1");
    EXPECT_EQ(libraryMan::getLibraryFile(), old);

    expectMsgBox(kAppend, vbNo);
    answerNewerVersion(2);
    libraryMan::openLibrary(newer);
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(titleOf(1), "new 1");

    // Capital tags, an older or equal version: no question. The check switched off: none either.
    writeFile(tmp("caps.vql"), "<VER>3.7.2</VER>\r\n<song>\r\n title:caps\r\n</song>\r\n");
    expectMsgBox(kAppend, vbNo);
    libraryMan::openLibrary(win(tmp("caps.vql")));
    EXPECT_EQ(titleOf(1), "caps");
    frmSettings::get()->chkConfirmVQLVersion->setChecked(false);
    expectMsgBox(kAppend, vbNo);
    libraryMan::openLibrary(newer);
    EXPECT_EQ(titleOf(1), "new 1");

    // "Always" goes on and turns the check off for good.
    frmSettings::get()->chkConfirmVQLVersion->setChecked(true);
    expectMsgBox(kAppend, vbNo);
    answerNewerVersion(1);
    libraryMan::openLibrary(newer);
    EXPECT_EQ(titleOf(1), "new 1");
    EXPECT_FALSE(frmSettings::get()->chkConfirmVQLVersion->isChecked());
    EXPECT_EQ(registry::getSetting("velloquin", "confirmations", "vqlVersion"), "0");

    // Going on past the format question still checks the version; a first "<song>" line is a record.
    frmSettings::get()->chkConfirmVQLVersion->setChecked(true);
    writeFile(tmp("nover.vql"), "<song>\r\n title:first\r\n</song>\r\n<song>\r\n title:second\r\n</song>\r\n");
    expectMsgBox(kAppend, vbNo);
    expectMsgBox("This does not appear", vbYes);
    answerNewerVersion(2); // "<song>" sorts after the program's version
    libraryMan::openLibrary(win(tmp("nover.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(titleOf(1), "first");
}

TEST_F(LibraryTest, FileWithoutSongs)
{
    const QString none = makeLibrary("none.vql", 0, "x");
    expectMsgBox("I could'nt find any songs in this file, are you SURE this is a Velloquin library file (.vql)?", vbOK);
    libraryMan::openLibrary(none);
    EXPECT_EQ(libraryMan::getLibraryFile(), "");
    EXPECT_EQ(libraryMan::getLibraryFileText(), none);
    EXPECT_EQ(registry::getSetting("velloquin", "general", "libraryFile"), none);

    // After an append the old songs count; no message.
    libraryMan::openLibrary(makeLibrary("one.vql", 1, "a"));
    expectMsgBox(kAppend, vbYes);
    expectMsgBox("If you save the library, all songs will be stored in " + none, vbOK);
    libraryMan::openLibrary(none);
    EXPECT_EQ(status(), "Library loaded, there are now 1 songs");
}

TEST_F(LibraryTest, AppendThenSaveWritesAllSongsToTheNewFile)
{
    const QString a = makeLibrary("a.vql", 2, "a");
    const QString b = makeLibrary("b.vql", 3, "b");
    libraryMan::openLibrary(a);
    expectMsgBox(kAppend, vbYes);
    expectMsgBox("If you save the library, all songs will be stored in " + b, vbOK);
    libraryMan::openLibrary(b);
    ASSERT_EQ(libraryMan::getSongCount(), 5);
    EXPECT_EQ(libraryMan::songAt(4)->getNum(), 4);
    EXPECT_EQ(titleOf(4), "b 2");
    EXPECT_EQ(libraryMan::getLibraryFileText(), a + ";" + b);
    EXPECT_EQ(libraryMan::getLibraryFile(), b);
    EXPECT_TRUE(libraryMan::isDirty());

    const QByteArray aBefore = readFile(tmp("a.vql"));
    libraryMan::saveLibrary();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(readFile(tmp("a.vql")), aBefore);
    EXPECT_EQ(readFile(tmp("b.vql")).count("<song>"), 5);
}

TEST_F(LibraryTest, UnsavedChangesAreAlwaysOfferedForSaving)
{
    libraryMan::openLibrary(makeLibrary("a.vql", 2, "a"));
    libraryMan::setDirty(true);
    const QString b = makeLibrary("b.vql", 1, "b");

    // Replacing: Cancel at the save question leaves everything as it was.
    expectMsgBox(kAppend, vbNo);
    expectMsgBox("Save changes to library before closing?", vbCancel);
    libraryMan::openLibrary(b);
    EXPECT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("a.vql")));

    // Yes saves the old library first, then the new one replaces it.
    libraryMan::songAt(1)->title("edited");
    expectMsgBox(kAppend, vbNo);
    expectMsgBox("Save changes to library before closing?", vbYes);
    libraryMan::openLibrary(b);
    EXPECT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_TRUE(readFile(tmp("a.vql")).contains(" title:edited\r\n"));

    // A library that has no file yet is offered too: Yes asks for a name; cancelling keeps it.
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(true);
    expectMsgBox("Save changes to library before closing?", vbYes);
    expectSaveFile("Save Library As", "");
    EXPECT_FALSE(libraryMan::closeLibrary(true));
    expectMsgBox("Save current library before closing?", vbCancel);
    EXPECT_FALSE(libraryMan::newLibrary());
    expectMsgBox("Save current library before closing?", vbYes);
    expectSaveFile("Save Library As", win(tmp("saved.vql")));
    expectSaveFile("New Library", win(tmp("fresh.VQL")));
    EXPECT_TRUE(libraryMan::newLibrary());
    EXPECT_EQ(readFile(tmp("saved.vql")), "<ver>3.7.3</ver>\r\n");
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("fresh.VQL")));
    EXPECT_EQ(status(), "New library created");

    // An existing name asks before it is taken.
    expectSaveFile("New Library", win(tmp("saved")));
    expectMsgBox("That file already exists, overwrite?", vbNo);
    EXPECT_FALSE(libraryMan::newLibrary());
}

TEST_F(LibraryTest, NewLibraryOverAnExistingFileAsksOnlyItsOwnQuestion)
{
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
    writeFile(tmp("taken.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:1\r\n</song>\r\n");
    // Every question of the run, as the user would meet them.
    QList<dialogs::Question> questions;
    dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
        questions << q;
        if (q.kind == dialogs::Kind::SaveFile)
            return win(tmp("taken.vql"));
        return vbYes;
    });
    EXPECT_TRUE(libraryMan::newLibrary());
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0].kind, dialogs::Kind::SaveFile);
    EXPECT_FALSE(questions[0].confirmsOverwrite) << "the file dialog asks about the existing file too";
    EXPECT_EQ(questions[1].text, "That file already exists, overwrite?");
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("taken.vql")));
    EXPECT_EQ(readFile(tmp("taken.vql")), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:1\r\n</song>\r\n")
        << "replaced only at the next save";
}

TEST_F(LibraryTest, SaveThatCannotWriteKeepsTheOldFile)
{
    const QString path = makeLibrary("keep/lib.vql", 2, "k");
    libraryMan::openLibrary(path);
    libraryMan::setDirty(true);
    const QByteArray before = readFile(tmp("keep/lib.vql"));
    frmMain::get()->lbStatus->setText("");

    // A folder the program may not write into (made immutable when the tests run as root).
    const QString dir = tmp("keep");
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    const bool root = QFile(dir + "/probe").open(QIODevice::WriteOnly);
    if (root) {
        QFile::remove(dir + "/probe");
        if (QProcess::execute("chattr", {"+i", dir}) != 0) {
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            GTEST_SKIP() << "cannot make a read-only folder here";
        }
    }
    expectMsgBox("Could not save the library to [" + path + "]", vbOK);
    libraryMan::saveLibrary();
    if (root)
        QProcess::execute("chattr", {"-i", dir});
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_EQ(readFile(tmp("keep/lib.vql")), before);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"lib.vql"});
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_FALSE(status().startsWith("Saved "));
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log")).contains("Error in libraryMan.saveLibrary() : "));
}

// Save As to a file that cannot be written leaves the library with the file it had: the next
// Save goes there, not to a name whose file was never made.
TEST_F(LibraryTest, SaveAsThatCannotWriteKeepsTheLibrarysOwnFile)
{
    const QString path = makeLibrary("own/lib.vql", 2, "o");
    libraryMan::openLibrary(path);
    libraryMan::songAt(1)->title("edited");
    libraryMan::setDirty(true);
    const QString elsewhere = win(tmp("own")) + "\\gone\\other.vql"; // a folder that is not there
    expectSaveFile("Save Library As", elsewhere);
    expectMsgBox("Could not save the library to [" + elsewhere + "]", vbOK);
    libraryMan::saveLibraryAs();
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(libraryMan::getLibraryFile(), path);
    EXPECT_EQ(frmMain::get()->ctxtLibraryFile->text(), libraryMan::getLibraryFileText());
    EXPECT_FALSE(QFile::exists(tmp("own/gone/other.vql")));

    libraryMan::saveLibrary();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_TRUE(readFile(tmp("own/lib.vql")).contains(" title:edited\r\n"));
}

TEST_F(LibraryTest, MergeKeepsEveryLineButTheVersionLines)
{
    const QString a = makeLibrary("a.vql", 2, "a");
    const QString b = makeLibrary("b.vql", 1, "a"); // "a1" again: duplicates stay
    const QString out = win(tmp("merged.vql"));
    expectSaveFile("Merge Libraries", out);
    expectMsgBox("Merge complete, load the new (merged) library file now?", vbNo);
    libraryMan::mergeLibraries({a, b});
    QByteArray expected = "<ver>3.7.3</ver>\r\n";
    expected += readFile(tmp("a.vql")).mid(18) + readFile(tmp("b.vql")).mid(18);
    EXPECT_EQ(readFile(tmp("merged.vql")), expected);
    EXPECT_EQ(libraryMan::getSongCount(), 0);

    expectSaveFile("Merge Libraries", out);
    expectMsgBox("Merge complete", vbYes);
    libraryMan::mergeLibraries({a, b});
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::getSongNumByID("a1"), 1);
    EXPECT_EQ(libraryMan::getLibraryFile(), out);
}

// The window answers while the disk takes a saved library or a merged file (putting its bytes on
// the disk and giving it its name may take a busy disk seconds): the disk here takes each library
// file only once the message loop has run meanwhile, and gives up waiting after a few seconds.
TEST_F(LibraryTest, TheWindowAnswersWhileTheDiskTakesASavedOrMergedFile)
{
    std::atomic<int> turns{0};
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(0);
    int synced = 0, answered = 0;
    fs::setDiskSync([&](int fd) {
        // Only the library files, known by their first line (the settings are written too).
        char head[5] = {};
        if (::pread(fd, head, sizeof head, 0) != qsizetype(sizeof head) || QByteArrayView(head, 5) != "<ver>")
            return ::fdatasync(fd);
        ++synced;
        const int before = turns;
        for (int i = 0; i < 5000 && turns < before + 3; ++i)
            ::usleep(1000);
        answered += turns >= before + 3 ? 1 : 0;
        return ::fdatasync(fd);
    });
    const auto lift = qScopeGuard([] {
        registry::waitWritten(); // the settings' writes run the sync above too
        fs::setDiskSync({});
    });

    const QString a = makeLibrary("a.vql", 3, "a"), b = makeLibrary("b.vql", 2, "b");
    libraryMan::openLibrary(a);
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    libraryMan::songAt(2)->title("Changed");
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_TRUE(readFile(tmp("a.vql")).contains(" title:Changed\r\n"));

    expectSaveFile("Merge Libraries", win(tmp("merged.vql")));
    expectMsgBox("Merge complete, load the new (merged) library file now?", vbNo);
    libraryMan::mergeLibraries({a, b});
    EXPECT_EQ(readFile(tmp("merged.vql")).count("<song>"), 5);
    EXPECT_EQ(synced, 2);
    EXPECT_EQ(answered, 2);
}

TEST_F(LibraryTest, ANumberThatDoesNotFitIsReportedAndEverySongIsKept)
{
    writeFile(tmp("bad.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n title:ok\r\n</song>\r\n<song>\r\n rating:99999\r\n"
                              " title:kept\r\n</song>\r\n<song>\r\n title:after\r\n rating:40\r\n</song>\r\n");
    const QString path = win(tmp("bad.vql"));
    expectMsgBox("Error #6\r\nOverflow\r\nFilename [" + path + "]", vbOK);
    libraryMan::openLibrary(path);
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(titleOf(2), "kept");
    EXPECT_EQ(libraryMan::songAt(2)->rating(), 0); // the number that did not fit
    EXPECT_EQ(titleOf(3), "after");
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("Error in libraryMan.openLibrary() : 6 Overflow in record 2 of [" + path + "]"));
    // Saved over itself, the file keeps all three songs.
    EXPECT_EQ(libraryMan::getLibraryFile(), path);
    libraryMan::saveLibrary();
    const QByteArray saved = readFile(tmp("bad.vql"));
    EXPECT_EQ(saved.count("<song>"), 3);
    EXPECT_TRUE(saved.contains(" title:after\r\n") && saved.contains(" rating:40\r\n"));
}

// A library file cut short (a copy or download that stopped) ends inside its last record: the
// user is told, and every song read is kept, the last one with what it held.
TEST_F(LibraryTest, AFileCutInsideASongRecordSaysSoAndKeepsWhatWasRead)
{
    makeLibrary("whole.vql", 15, "s");
    const QByteArray whole = readFile(tmp("whole.vql"));
    const qsizetype last = whole.lastIndexOf("<song>");
    ASSERT_GT(last, 0);
    struct Case {
        const char* name;
        QByteArray cut;     // the file as it was left
        QString lastTitle;  // of song 15
        QString lastID;     // "" for a new one
    };
    const QList<Case> cases{
        {"inside a value", whole.left(whole.indexOf(" title:s 15") + 10), "s 1", "s15"},
        {"after a whole line", whole.left(whole.lastIndexOf("</song>")), "s 15", "s15"},
        {"inside the closing line", whole.left(whole.lastIndexOf("</song>") + 4), "s 15", "s15"},
        {"right after the opening line", whole.left(last + 8), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        libraryMan::closeLibrary(false);
        writeFile(tmp("cut.vql"), c.cut);
        const QString path = win(tmp("cut.vql"));
        expectMsgBox("Error #62\r\nThe library file ends inside a song record: song 15" +
                         (c.lastTitle.isEmpty() ? QString() : " (" + c.lastTitle + ")") +
                         " may be missing some of its details. The songs read are kept.\r\nFilename [" + path + "]",
                     vbOK);
        libraryMan::openLibrary(path);
        ASSERT_EQ(libraryMan::getSongCount(), 15);
        EXPECT_EQ(titleOf(14), "s 14");
        EXPECT_EQ(libraryMan::songAt(14)->IDnum(), "s14");
        EXPECT_EQ(titleOf(15), c.lastTitle);
        if (!c.lastID.isEmpty())
            EXPECT_EQ(libraryMan::songAt(15)->IDnum(), c.lastID);
        EXPECT_EQ(status(), "Library loaded, there are now 15 songs");
        EXPECT_EQ(libraryMan::getLibraryFile(), path);
        EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                        .contains("Error in libraryMan.openLibrary() : 62 Input past end of file: the file ends inside "
                                  "record 15 of [" +
                                  path + "]"));
    }
    // The whole file says nothing more (an unexpected box fails the test).
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("whole.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 15);
    EXPECT_EQ(status(), "Library loaded, there are now 15 songs");
}

// A record that lost its "</song>" (or a file cut short) keeps what it holds and ends where the
// next record begins: the user is told which songs, by their numbers in the list, and every
// other song keeps its own details; so too when the file is added to songs already loaded.
TEST_F(LibraryTest, ARecordWithoutItsEndIsCutWhereTheNextBeginsAndEverySongIsKept)
{
    makeLibrary("base.vql", 3, "b");
    makeLibrary("five.vql", 5, "s");
    const QByteArray whole = readFile(tmp("five.vql"));
    // The file without the "</song>" of the records named (1 to 5).
    const auto unclosed = [&whole](std::initializer_list<int> records) {
        QByteArray out = whole;
        for (auto r = std::rbegin(records); r != std::rend(records); ++r) {
            qsizetype at = -1;
            for (int i = 0; i < *r; ++i)
                at = out.indexOf("</song>\r\n", at + 1);
            out.remove(at, 9);
        }
        return out;
    };
    const QString noEnd = "A song record of the library file has no end (the next record begins inside it): ";
    const QString kept = " may be missing some of its details. The songs read are kept.";
    struct Case {
        const char* name;
        QByteArray file;
        bool onTop; // added to the three songs of base.vql
        QString told;
        QString logged;
    };
    const QList<Case> cases{
        {"record 3 without its end", unclosed({3}), false, noEnd + "song 3 (s 3)" + kept,
         "record 3 has no end, the next one begins inside it"},
        {"the same on top of three songs", unclosed({3}), true, noEnd + "song 6 (s 3)" + kept,
         "record 3 has no end, the next one begins inside it"},
        {"the next record begun in capitals", unclosed({3}).replace("<song>\r\n IDnum:s4", "<SONG>\r\n IDnum:s4"), false,
         noEnd + "song 3 (s 3)" + kept, "record 3 has no end"},
        {"records 2 and 4 and the file's end", unclosed({2, 4, 5}), true,
         "3 song records of the library file are cut short: song 5 (s 2), song 7 (s 4) and song 8 (s 5) may be "
         "missing some of their details. The songs read are kept.",
         "the file ends inside record 5"},
        {"the file ends inside record 5, on top of three songs", whole.left(whole.lastIndexOf("</song>")), true,
         "The library file ends inside a song record: song 8 (s 5)" + kept, "the file ends inside record 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        libraryMan::closeLibrary(false);
        QFile::remove(home() + "/debug.log");
        const int before = c.onTop ? 3 : 0;
        if (c.onTop)
            libraryMan::openLibrary(win(tmp("base.vql")));
        writeFile(tmp("cut.vql"), c.file);
        const QString path = win(tmp("cut.vql"));
        if (c.onTop) {
            expectMsgBox(kAppend, vbYes);
            expectMsgBox("If you save the library, all songs will be stored in " + path, vbOK);
        }
        expectMsgBox("Error #62\r\n" + c.told + "\r\nFilename [" + path + "]", vbOK);
        libraryMan::openLibrary(path);
        ASSERT_EQ(libraryMan::getSongCount(), before + 5);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_EQ(titleOf(before + i), "s " + QString::number(i)) << i;
            EXPECT_EQ(libraryMan::songAt(before + i)->IDnum(), "s" + QString::number(i)) << i;
        }
        EXPECT_EQ(status(), "Library loaded, there are now " + QString::number(before + 5) + " songs");
        EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                        .contains("Error in libraryMan.openLibrary() : 62 Input past end of file: " + c.logged))
            << readFile(home() + "/debug.log").toStdString();
    }
    libraryMan::setDirty(false);
}

// Merging a library that holds a record cut short says so, and which song; the merged file
// closes that record with what it holds, and every song of every input loads from it.
TEST_F(LibraryTest, MergingACutLibrarySaysWhichSongWasCutAndKeepsEverySong)
{
    const QString b = makeLibrary("b.vql", 2, "b");
    makeLibrary("a.vql", 3, "a");
    const QByteArray whole = readFile(tmp("a.vql"));
    struct Case {
        const char* name;
        QByteArray a;
        QString cut; // what the question says of it
    };
    const QList<Case> cases{
        {"a record without its end", QByteArray(whole).replace(" title:a 2\r\n</song>\r\n", " title:a 2\r\n"),
         "song 2 (a 2)"},
        {"a file that ends inside its last record", whole.left(whole.lastIndexOf("</song>")), "song 3 (a 3)"},
    };
    const QString out = win(tmp("merged.vql"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        libraryMan::closeLibrary(false);
        writeFile(tmp("a.vql"), c.a);
        const QString a = win(tmp("a.vql"));
        expectSaveFile("Merge Libraries", out);
        expectMsgBox("The libraries were merged, but a song record was cut short:\r\n[" + a + "] " + c.cut +
                         "\r\nThat song keeps the details that were read, and every other song was merged whole.\r\n"
                         "Load the new (merged) library file now?",
                     vbYes);
        libraryMan::mergeLibraries({a, b});
        ASSERT_EQ(libraryMan::getSongCount(), 5);
        const QStringList ids{"a1", "a2", "a3", "b1", "b2"};
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(libraryMan::songAt(n)->IDnum(), ids[n - 1]) << n;
            EXPECT_EQ(titleOf(n), ids[n - 1].left(1) + " " + ids[n - 1].mid(1)) << n;
        }
        EXPECT_EQ(status(), "Library loaded, there are now 5 songs");
    }
}

// Each line of the merged file is the input's line with a CR LF end: ANSI text becomes UTF-8, a
// line longer than the merge's block stays whole, and the name of a cut record is found under a
// key in any case and after a tab.
TEST_F(LibraryTest, MergeWritesEachLineWholeWithItsEndMadeCrLf)
{
    const QByteArray longLine = " comment:" + QByteArray(3 << 19, 'c');
    writeFile(tmp("a.vql"), "<ver>3.7.3</ver>\r\n<song>\n\tTITLE: Caf\xE9 \r longFilename:x.mp3\r\n" + longLine +
                                "\r\n<VER>9</VER>\r\n<other>\r\n<song>\r\n title:next\r\n</song>");
    const QString b = makeLibrary("b.vql", 1, "b");
    const QString a = win(tmp("a.vql"));
    expectSaveFile("Merge Libraries", win(tmp("merged.vql")));
    expectMsgBox("The libraries were merged, but a song record was cut short:\r\n[" + a + "] song 1 (" +
                     QString::fromUtf8("Caf\xC3\xA9") +
                     ")\r\nThat song keeps the details that were read, and every other song was merged whole.\r\n"
                     "Load the new (merged) library file now?",
                 vbNo);
    libraryMan::mergeLibraries({a, b});
    const QByteArray expected = "<ver>3.7.3</ver>\r\n<song>\r\n\tTITLE: Caf\xC3\xA9 \r\n longFilename:x.mp3\r\n" +
                                longLine + "\r\n<other>\r\n</song>\r\n<song>\r\n title:next\r\n</song>\r\n" +
                                readFile(tmp("b.vql")).mid(18);
    const QByteArray merged = readFile(tmp("merged.vql"));
    EXPECT_EQ(merged.size(), expected.size());
    EXPECT_TRUE(merged == expected);
}

TEST_F(LibraryTest, ADamagedLineLeavesTheTextOfTheOtherSongsAsItWas)
{
    // UTF-8, but for one line that is not.
    writeFile(tmp("mixed.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n artist:Bj\xC3\xB6rk\r\n</song>\r\n"
                                "<song>\r\n artist:Caf\xE9\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("mixed.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(libraryMan::songAt(1)->artist(), QString::fromUtf8("Björk"));
    EXPECT_EQ(libraryMan::songAt(2)->artist(), QString::fromUtf8("Café"));
}

TEST_F(LibraryTest, IdLookups)
{
    writeFile(tmp("ids.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:AbC\r\n</song>\r\n<song>\r\n IDnum:abc\r\n"
                              "</song>\r\n<song>\r\n IDnum:77\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("ids.vql")));
    EXPECT_EQ(libraryMan::getSongNumByID("ABC"), 1);
    EXPECT_EQ(libraryMan::getSongReference("abc"), libraryMan::songAt(1));
    EXPECT_TRUE(libraryMan::songIDExists("abc"));
    EXPECT_FALSE(libraryMan::songIDExists("ABC"));
    EXPECT_FALSE(libraryMan::songIDExists("zz"));

    songPtr blank = libraryMan::getSongReference("zz");
    EXPECT_EQ(blank->IDnum(), "-1");
    EXPECT_EQ(blank->getNum(), 0);
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("Error in libraryman.getSongReference() : I couldn't find a song matching the ID number specified"));

    // An ID number changed in place is found under its new value only.
    libraryMan::songAt(1)->IDnum("new");
    EXPECT_EQ(libraryMan::getSongNumByID("abc"), 2);
    EXPECT_EQ(libraryMan::getSongNumByID("NEW"), 1);
    blank->IDnum("77"); // not a library song: changes nothing
    EXPECT_EQ(libraryMan::getSongNumByID("77"), 3);
}

TEST_F(LibraryTest, TheGridFollowsNewEmptyAndRestoredLibraries)
{
    listman::switchMode(0);
    FlexGrid* grid = frmMain::get()->grid;
    auto shownTitles = [grid] {
        QStringList titles;
        for (int r = 1; r < grid->rows() && !grid->textMatrix(r, 0).isEmpty(); ++r)
            titles << grid->textMatrix(r, 3);
        return titles;
    };
    libraryMan::openLibrary(makeLibrary("two.vql", 2, "s"));
    ASSERT_EQ(shownTitles(), QStringList({"s 1", "s 2"}));
    song kept;
    kept.cloneSelf(*libraryMan::songAt(2), 0);

    expectSaveFile("", win(tmp("fresh.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    EXPECT_EQ(shownTitles(), QStringList());

    // A song restored into the empty library comes back last, and shows.
    kept.setNum(1, true);
    libraryMan::restoreSongObject(kept);
    EXPECT_EQ(shownTitles(), QStringList({"s 2"}));

    // A file without songs replaces the library: the grid shows it empty.
    expectMsgBox(kAppend, vbNo);
    expectMsgBox("Save changes to library before closing?", vbNo);
    expectMsgBox("I could'nt find any songs in this file", vbOK);
    libraryMan::openLibrary(makeLibrary("none.vql", 0, "x"));
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_EQ(shownTitles(), QStringList());
}

TEST_F(LibraryTest, RestoreFromTrash)
{
    libraryMan::openLibrary(makeLibrary("ten.vql", 10, "s"));
    song trashed;
    trashed.cloneSelf(*libraryMan::songAt(3), 0);
    trashed.IDnum("gone");
    trashed.title("Back");
    trashed.setChecked("t");
    libraryMan::restoreSongObject(trashed);
    ASSERT_EQ(libraryMan::getSongCount(), 11);
    EXPECT_EQ(titleOf(3), "Back");
    EXPECT_EQ(titleOf(4), "s 3");
    EXPECT_FALSE(libraryMan::songAt(3)->checked());
    EXPECT_EQ(libraryMan::getSongNumByID("gone"), 3);
    EXPECT_EQ(libraryMan::getSongNumByID("s10"), 11);

    // Its ID number is in the library now: it comes back under a new one.
    EXPECT_TRUE(libraryMan::restoreSongObject(trashed));
    ASSERT_EQ(libraryMan::getSongCount(), 12);
    EXPECT_EQ(titleOf(3), "Back");
    const QString id = libraryMan::songAt(3)->IDnum();
    EXPECT_NE(id, "gone");
    EXPECT_EQ(libraryMan::getSongNumByID("gone"), 4);
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("libraryMan.restoreSongObject : a song of the library has the ID number gone, [Back] is "
                              "restored with the new ID number " + id));
}

}

namespace {

// Edits still open in the details window belong to the library that is being replaced.
TEST_F(LibraryTest, EditsInTheDetailsWindowAreOfferedBeforeTheLibraryIsReplaced)
{
    libraryMan::openLibrary(makeLibrary("a.vql", 2, "a"));
    ASSERT_FALSE(libraryMan::isDirty());
    const QString b = makeLibrary("b.vql", 1, "b");

    libraryMan::showSongDetails(2);
    frmSongDetails::get()->txtSongDetails[0]->setText("typed in the window");
    expectMsgBox(kAppend, vbNo);
    expectMsgBox("Save changes to library before closing?", vbYes);
    libraryMan::openLibrary(b);
    EXPECT_FALSE(frmSongDetails::visibleNow());
    EXPECT_TRUE(readFile(tmp("a.vql")).contains(" title:typed in the window\r\n"));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(titleOf(1), "b 1");

    // A new library: the question covers the edit as well.
    libraryMan::showSongDetails(1);
    frmSongDetails::get()->txtSongDetails[5]->setText("New Artist");
    expectMsgBox("Save current library before closing?", vbYes);
    expectSaveFile("New Library", win(tmp("fresh.vql")));
    EXPECT_TRUE(libraryMan::newLibrary());
    EXPECT_TRUE(readFile(tmp("b.vql")).contains(" artist:New Artist\r\n"));
    EXPECT_FALSE(frmSongDetails::exists());
}

}

namespace {

TEST_F(LibraryTest, ClosingWithNoLeavesNothingMarkedUnsaved)
{
    libraryMan::openLibrary(makeLibrary("a.vql", 2, "a"));
    const QByteArray before = readFile(tmp("a.vql"));
    libraryMan::songAt(1)->title("changed, then let go");
    libraryMan::setDirty(true);
    expectMsgBox("Save changes to library before closing?", vbNo);
    EXPECT_TRUE(libraryMan::closeLibrary(true));
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(readFile(tmp("a.vql")), before);
    // Nothing is left to offer: a new library asks no save question.
    expectSaveFile("New Library", win(tmp("next.vql")));
    EXPECT_TRUE(libraryMan::newLibrary());
}

}
