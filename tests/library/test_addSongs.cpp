#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

using namespace dialogs;

namespace {

class AddTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::setAddRoot(QString());
        libraryMan::setHDDCopyPath(QString());
        mainModule::setOSName("XP");
        mainModule::buildDriveTable();
        frmSettings::get()->chkNoDissolve->setChecked(true); // no status fades: they wait for the clock
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
    }
    void TearDown() override
    {
        frmAddToLibrary::unload();
        frmAskHDDPath::unload();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        VqTest::TearDown();
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    // A library of one song, E:\Music\a.mp3 of 3 bytes, added as a dropped file.
    void libraryWithOneSong()
    {
        writeFile(playerDir() + "/Music/a.mp3", "abc");
        libraryMan::addDroppedFile("E:\\Music\\a.mp3");
        ASSERT_EQ(libraryMan::getSongCount(), 1);
    }
};

// ---- The add-songs window

TEST_F(AddTest, WindowFollowsDrivesAndTypedPaths)
{
    writeFile(playerDir() + "/Music/Artist/x.mp3", "x");
    frmAddToLibrary* w = frmAddToLibrary::get();
    w->formActivate();
    EXPECT_EQ(w->txtPath->text(), w->Dir1->path()); // the starting folder
    EXPECT_EQ(w->Dir1->path(), win(QDir::currentPath()));

    // Offline by drive type: the CD drive ticks it, the hard drive unticks it.
    w->Drive1->setDrive("d");
    EXPECT_TRUE(w->chkOffline->isChecked());
    EXPECT_EQ(w->Dir1->path(), "D:\\");
    EXPECT_EQ(w->txtVolume->text(), "AUDIOCD");
    w->Drive1->setDrive("c");
    EXPECT_FALSE(w->chkOffline->isChecked());
    EXPECT_EQ(w->Dir1->path(), "C:\\");

    // A typed folder on another drive: the drive box follows and the folder list stays on it.
    w->txtPath->setText("e:\\music\\artist\\");
    w->txtPathEnter();
    EXPECT_EQ(w->Dir1->path(), "E:\\Music\\Artist");
    EXPECT_EQ(w->txtPath->text(), "E:\\Music\\Artist");
    EXPECT_EQ(w->Drive1->drive(), "e: [PLAYER1]");
    EXPECT_TRUE(w->chkOffline->isChecked());
    EXPECT_EQ(w->txtVolume->text(), "PLAYER1");
    ASSERT_EQ(w->File1->count(), 1);
    EXPECT_EQ(w->File1->item(0)->text(), "x.mp3");

    // A folder that does not exist: the error box, and nothing moves.
    w->txtPath->setText("E:\\Nowhere");
    expectMsgBox("Error #76\r\nPath not found", vbOK);
    w->txtPathEnter();
    EXPECT_EQ(w->Dir1->path(), "E:\\Music\\Artist");
    EXPECT_EQ(w->txtPath->text(), "E:\\Nowhere");
}

TEST_F(AddTest, AddScansTheTypedFolderAndTheNextOpeningOffersIt)
{
    writeFile(playerDir() + "/Music/a.mp3", "abc");
    writeFile(playerDir() + "/Other/b.mp3", "b");
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    expectModal("Add To Library", [](QWidget* window) {
        auto* w = static_cast<frmAddToLibrary*>(window);
        w->formActivate();
        w->txtPath->setText("E:\\Music\\");
        w->chkOffline->setChecked(false); // the box's state at "Add >>" counts
        w->txtVolume->setText("MY DISC");
        w->lbcNextClick();
        return 0;
    });
    expectMsgBox("Done, save library now?", vbYes);
    libraryMan::showAddToLibrary();

    EXPECT_EQ(libraryMan::getAddRoot(), "E:\\Music");
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    songPtr s = libraryMan::songAt(1);
    EXPECT_EQ(s->fullFilenameWithPath(true), "E:\\Music\\a.mp3");
    EXPECT_FALSE(s->offline());
    EXPECT_EQ(s->volumeLabel(), "MY DISC");
    EXPECT_TRUE(readFile(tmp("lib.vql")).contains("a.mp3"));

    frmAddToLibrary* w = frmAddToLibrary::get();
    w->Drive1->setDrive("c");
    w->formActivate();
    EXPECT_EQ(w->txtPath->text(), "E:\\Music");
    EXPECT_EQ(w->Dir1->path(), "E:\\Music");
}

// A folder typed or pasted as the shell writes it is scanned as that folder, through the real
// command processor: only its songs come in, never the program's own files.
TEST_F(AddTest, AFolderTypedAsTheHostWritesItAddsOnlyItsSongs)
{
    writeFile(playerDir() + "/Music/a.mp3", "abc");
    writeFile(playerDir() + "/Music/cover.jpg", "jpg");
    for (const char* own : {"/debug.log", "/genres.txt", "/thread1.bat", "/~velloquin.lck", "/help/intro.mp3", "/beep.mp3"})
        writeFile(home() + own, "own");
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());

    frmAddToLibrary* w = frmAddToLibrary::get();
    w->formActivate();
    w->txtPath->setText(playerDir() + "/Music/");
    w->txtPathEnter();
    EXPECT_EQ(w->Dir1->path(), "E:\\Music");
    EXPECT_EQ(w->txtPath->text(), "E:\\Music");
    w->txtPath->setText(playerDir() + "/Music");
    expectMsgBox("Done, save library now?", vbNo);
    w->lbcNextClick();
    EXPECT_EQ(w->txtPath->text(), "E:\\Music");
    EXPECT_EQ(libraryMan::getAddRoot(), "E:\\Music");
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true), "E:\\Music\\a.mp3");

    // A folder that holds the program folder: its songs come in, the program's files never do.
    writeFile(tmp("More/b.mp3"), "b");
    w->formActivate();
    w->txtPath->setText(tmp());
    expectMsgBox("Done, save library now?", vbNo);
    w->lbcNextClick();
    QStringList added;
    for (int n = 2; n <= libraryMan::getSongCount(); ++n)
        added << libraryMan::songAt(n)->longFilename();
    added.sort();
    EXPECT_EQ(added, QStringList({"a.mp3", "b.mp3"})); // the player's folder seen under C:, and More
}

// A host path that no drive letter holds, a text that is no full path and a file's path are
// refused by name: nothing is scanned or added.
TEST_F(AddTest, AFolderNoDriveHoldsIsRefusedByName)
{
    qputenv("VELLOQUIN_DRIVES", QString("E=%1:USB:PLAYER1").arg(playerDir()).toUtf8());
    drives::reload();
    writeFile(playerDir() + "/Music/a.mp3", "abc");
    expectSaveFile("New Library", win(playerDir() + "/lib.vql"));
    ASSERT_TRUE(libraryMan::newLibrary());
    frmAddToLibrary* w = frmAddToLibrary::get();
    for (const QString typed : {QString("/srv/none/Music"), QString("~/Music")}) {
        w->txtPath->setText(typed);
        expectMsgBox("\"" + typed + "\"", vbOK);
        w->txtPathEnter();
        expectMsgBox("\"" + typed + "\"", vbOK);
        w->lbcNextClick();
        EXPECT_EQ(w->txtPath->text(), typed);
    }
    // Text that is no full path, and a file's path, are refused by name alike by Enter and by
    // "Add >>": never looked for in some folder of the program's own.
    w->Dir1->setPath("E:\\");
    const std::pair<QString, QString> refused[] = {
        {"Music", "\"Music\" is not a full path"},
        {"E:Music", "\"E:Music\" is not a full path"},
        {playerDir() + "/Music/a.mp3", "\"E:\\Music\\a.mp3\" is a file, not a folder"},
    };
    for (const auto& [typed, said] : refused) {
        w->txtPath->setText(typed);
        expectMsgBox(said, vbOK);
        w->txtPathEnter();
        EXPECT_EQ(w->Dir1->path(), "E:\\");
        expectMsgBox(said, vbOK);
        w->lbcNextClick();
    }
    // A full path to no folder: both say the path is not found.
    w->txtPath->setText("E:\\Gone");
    expectMsgBox("Path not found", vbOK);
    w->txtPathEnter();
    expectMsgBox("Path not found", vbOK);
    w->lbcNextClick();
    EXPECT_EQ(libraryMan::getAddRoot(), "");
    EXPECT_EQ(libraryMan::getSongCount(), 0);
}

// A file whose name holds characters a drive path cannot hold reads as itself everywhere the
// user reads it or another program opens it: the guessed title, the library file, the page.
TEST_F(AddTest, ANameWithCharactersDrivePathsCannotHoldReadsAsItself)
{
    writeFile(playerDir() + "/Music/Why? (Live: 1999).mp3", "abc");
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    frmSettings::get()->opnGuessMode[1]->setChecked(true);
    libraryMan::setAddRoot("E:\\Music");
    expectMsgBox("Done, save library now?", vbYes);
    libraryMan::addToLibrary();
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    songPtr s = libraryMan::songAt(1);
    EXPECT_TRUE(fs::fileExists(s->fullFilenameWithPath(true)));
    const auto ownCharacters = [](const QString& text) {
        return text.contains("Why? (") && text.contains(": 1999)") &&
               std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xF000 && c.unicode() < 0xF100; });
    };
    EXPECT_TRUE(ownCharacters(s->title())) << s->title().toStdString();

    const QString library = QString::fromUtf8(readFile(tmp("lib.vql")));
    EXPECT_TRUE(library.contains(s->title())) << library.toStdString();
    expectMsgBox("The file was created, would you like to view it now?", vbNo);
    libraryMan::exportHTML(win(tmp("page.html")), {"Title", "Filename", "Folder"});
    const QString page = QString::fromUtf8(readFile(tmp("page.html")));
    EXPECT_TRUE(ownCharacters(page)) << page.toStdString();
    EXPECT_TRUE(page.contains(">Why? (Live: 1999).mp3<")) << page.toStdString();

    // The Add window's file list shows it so too.
    frmAddToLibrary* w = frmAddToLibrary::get();
    w->txtPath->setText(playerDir() + "/Music");
    w->txtPathEnter();
    ASSERT_EQ(w->File1->count(), 1);
    EXPECT_EQ(w->File1->item(0)->text(), "Why? (Live: 1999).mp3");
}

TEST_F(AddTest, AnAudioCDInTheDriveBoxIsNotScanned)
{
    writeFile(cdDir() + "/track01.cda", QByteArray(44, '\0'));
    frmAddToLibrary* w = frmAddToLibrary::get();
    w->Drive1->setDrive("d");
    w->txtPath->setText("E:\\");
    // The audio CD import takes over: its rip question, then its window.
    expectModal("Confirm", [](QWidget*) { return 0; });
    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    w->lbcNextClick(); // no scan
    EXPECT_EQ(libraryMan::getAddRoot(), "");
    EXPECT_EQ(libraryMan::getSongCount(), 0);
}

TEST_F(AddTest, NoLibraryOpenAsksFirst)
{
    expectMsgBox("No current library is open, create a new one now?", vbCancel);
    libraryMan::showAddToLibrary();
    expectMsgBox("No current library is open, create a new one now?", vbOK);
    expectSaveFile("New Library", "");
    libraryMan::showAddToLibrary(); // no window either time
}

TEST_F(AddTest, AddRootDropsOneTrailingBackslash)
{
    for (auto [in, out] : {std::pair{"D:\\", "D:"}, {"E:\\Music\\", "E:\\Music"}, {"E:\\a\\\\", "E:\\a\\"}, {"E:\\x", "E:\\x"}}) {
        libraryMan::setAddRoot(in);
        EXPECT_EQ(libraryMan::getAddRoot(), out);
    }
}

// ---- The import folder

TEST_F(AddTest, ImportFolderCachedAndAsked)
{
    frmSettings* s = frmSettings::get();
    s->chkAskLibHDDCopyPath->setChecked(false);
    s->txtLibHDDCopyPath->setText("C:\\Import\\");
    EXPECT_EQ(libraryMan::getHDDCopyPath(true), "C:\\Import\\"); // nothing stored yet: the setting as it is
    EXPECT_EQ(libraryMan::getHDDCopyPath(false), "C:\\Import");
    s->txtLibHDDCopyPath->setText("C:\\Elsewhere");
    EXPECT_EQ(libraryMan::getHDDCopyPath(true), "C:\\Import");

    s->chkAskLibHDDCopyPath->setChecked(true);
    expectModal("Set Import Folder", [](QWidget* w) {
        static_cast<frmAskHDDPath*>(w)->pbCancelClick();
        return 0;
    });
    EXPECT_EQ(libraryMan::getHDDCopyPath(false), "");

    // Accept takes the folder chosen in the list, without its trailing backslash.
    expectModal("Set Import Folder", [](QWidget* w) {
        auto* a = static_cast<frmAskHDDPath*>(w);
        a->Drive1->setDrive("e");
        a->pbAcceptClick();
        return 0;
    });
    EXPECT_EQ(libraryMan::getHDDCopyPath(false), "E:");
}

// Every opening starts afresh, its path box holding the folder its list shows, so that Accept at
// once takes the folder the user sees; a path box the user emptied is refused with a word, and
// the window stays for a choice.
TEST_F(AddTest, ImportFolderWindowStartsFreshAtEveryOpening)
{
    const QString listed = win(QDir::currentPath());
    frmSettings::get()->chkAskLibHDDCopyPath->setChecked(true);
    expectModal("Set Import Folder", [](QWidget* w) {
        auto* a = static_cast<frmAskHDDPath*>(w);
        a->txtPath->setText("E:\\Typed");
        a->pbAcceptClick();
        return 0;
    });
    EXPECT_EQ(libraryMan::getHDDCopyPath(false), "E:\\Typed");
    expectModal("Set Import Folder", [&](QWidget* w) {
        auto* a = static_cast<frmAskHDDPath*>(w);
        EXPECT_EQ(a->Dir1->path(), listed);
        EXPECT_EQ(a->txtPath->text(), listed);
        a->pbAcceptClick();
        return 0;
    });
    EXPECT_EQ(libraryMan::getHDDCopyPath(false), listed);

    for (const QString& emptied : {QString(""), QString("   ")}) {
        expectModal("Set Import Folder", [&](QWidget* w) {
            auto* a = static_cast<frmAskHDDPath*>(w);
            a->txtPath->setText(emptied);
            expectMsgBox("Choose the folder where the songs are to be saved: the path box is empty.", vbOK);
            a->pbAcceptClick();
            EXPECT_TRUE(frmAskHDDPath::exists()) << "the window waits for a folder";
            EXPECT_EQ(libraryMan::getHDDCopyPath(true), listed) << "nothing stored yet";
            a->pbCancelClick();
            return 0;
        });
        EXPECT_EQ(libraryMan::getHDDCopyPath(false), "");
        libraryMan::setHDDCopyPath(listed);
    }
}

// The import folder window as the user meets it, shown and clicked: the word about its emptied
// path box comes from the window's own Accept and is part of answering it, so it shows at once
// over the window (never waiting for the window that waits for it), and the window then takes
// the folder the user gives.
TEST_F(AddTest, TheWordFromTheImportFolderWindowsOwnAcceptShowsAtOnce)
{
    frmSettings::get()->chkAskLibHDDCopyPath->setChecked(true);
    dialogs::setResponder({}); // the real windows from here
    enum class Step { Empty, Accepting, Typed, Done } step = Step::Empty;
    QStringList words;           // the boxes the user read
    int looksWithoutTheWord = 0; // looks at the screen while Accept runs and no box is up
    bool gaveUp = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(shown); box && box->isVisible()) {
            words << box->text();
            click(box->button(QMessageBox::Ok));
            return;
        }
        auto* w = qobject_cast<frmAskHDDPath*>(shown);
        if (!w || !w->isVisible())
            return;
        switch (step) {
        case Step::Empty:
            w->txtPath->clear();
            step = Step::Accepting;
            // Clicked from an event of its own, as the mouse does, so that this look returns.
            QTimer::singleShot(0, &user, [&step, w] {
                click(w->pbAccept);
                if (step == Step::Accepting)
                    step = Step::Typed;
            });
            break;
        case Step::Accepting:
            // Only a box that waits for the window it came from lets the user look here more
            // than once; the user then cancels the window, which lets the box through.
            if (++looksWithoutTheWord == 50) {
                gaveUp = true;
                click(w->pbCancel);
            }
            break;
        case Step::Typed:
            w->txtPath->setText("E:\\Typed");
            step = Step::Done;
            QTimer::singleShot(0, &user, [w] { click(w->pbAccept); });
            break;
        case Step::Done: break;
        }
    });
    user.start(0);
    const QString folder = libraryMan::getHDDCopyPath(false);
    user.stop();

    EXPECT_EQ(words, QStringList{"Choose the folder where the songs are to be saved: the path box is empty."});
    EXPECT_FALSE(gaveUp) << "the box waited for the window it was asked from";
    EXPECT_LE(looksWithoutTheWord, 1);
    EXPECT_EQ(folder, "E:\\Typed");
    EXPECT_FALSE(frmAskHDDPath::exists());
}

// "Create Folder" makes the folder inside the one the list shows; where it cannot, it says why
// and everything stays.
TEST_F(AddTest, ImportFolderWindowCreatesAFolderWhereItsListStands)
{
    const QString working = QDir::currentPath();
    const QString start = tmp("start");
    QDir().mkpath(start);
    QDir::setCurrent(start);
    frmAskHDDPath* a = frmAskHDDPath::get();
    QDir::setCurrent(working);
    ASSERT_EQ(a->Dir1->path(), win(start));
    ASSERT_EQ(a->txtPath->text(), win(start));

    expectInputBox("Enter folder name", "New Music");
    a->pbCreateFolderClick();
    EXPECT_EQ(QDir(start).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"New Music"}));
    EXPECT_EQ(a->Dir1->path(), win(start + "/New Music"));
    EXPECT_EQ(a->txtPath->text(), win(start + "/New Music"));
    expectInputBox("Enter folder name", ""); // cancelled: nothing made, nothing said
    a->pbCreateFolderClick();

    // On the player's drive; a name already there, or no folder's name, is refused with the reason.
    a->Drive1->setDrive("e");
    expectInputBox("Enter folder name", "Imports");
    a->pbCreateFolderClick();
    EXPECT_TRUE(QDir(playerDir() + "/Imports").exists());
    EXPECT_EQ(a->txtPath->text(), "E:\\Imports");
    a->Dir1->setPath("E:\\");
    for (const QString& name : {QString("Imports"), QString("a\\b"), QString("..")}) {
        SCOPED_TRACE(name.toStdString());
        expectInputBox("Enter folder name", name);
        expectMsgBox(name == "Imports" ? "There is already a folder or file named \"Imports\" in E:\\"
                                       : "cannot be the name of a folder",
                     vbOK);
        a->pbCreateFolderClick();
        EXPECT_EQ(a->txtPath->text(), "E:\\");
    }
    EXPECT_EQ(QDir(start).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"New Music"}));

    a->Dir1->setPath("E:\\Imports");
    a->pbAcceptClick();
    EXPECT_EQ(libraryMan::getHDDCopyPath(true), "E:\\Imports");
}

// ---- Single songs

TEST_F(AddTest, SongOfAnotherListIsCopiedUnlessItsIDIsHeld)
{
    libraryWithOneSong();
    songPtr held = libraryMan::songAt(1);
    held->title("Held");

    song same;
    same.cloneSelf(*held, 0);
    libraryMan::addSongObject(same, "");
    EXPECT_EQ(status(), "The song [Held] is already on this list");
    EXPECT_EQ(libraryMan::getSongCount(), 1);

    // Another ID with the same name and size: a note, then the copy.
    song twin;
    twin.init(7, 3, "a.mp3", "a.mp3", "E:\\Elsewhere", false, "", "");
    twin.title("Twin");
    twin.setChecked("true");
    twin.setList(3);
    libraryMan::addSongObject(twin, "");
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    songPtr copy = libraryMan::songAt(2);
    EXPECT_EQ(status(), "Twin added to library");
    EXPECT_EQ(copy->getNum(), 2);
    EXPECT_FALSE(copy->checked());
    EXPECT_EQ(copy->listNum(), 0);
    EXPECT_TRUE(copy->offline()); // its file is not there
    EXPECT_EQ(twin.getNum(), 7);  // the given song is unchanged
    EXPECT_TRUE(twin.checked());

    // The hint by its first letter, in any case; anything else asks the file.
    struct { QString hint, folder; bool offline; } cases[] = {
        {"True", "E:\\Elsewhere", true}, {"t", "E:\\Music", true}, {"F", "E:\\Elsewhere", false},
        {"false", "E:\\Elsewhere", false}, {"", "E:\\Music", false}, {"x", "E:\\Elsewhere", true}};
    for (const auto& c : cases) {
        song s;
        s.init(0, 3, "a.mp3", "a.mp3", c.folder, !c.offline, "", "");
        libraryMan::addSongObject(s, c.hint);
        EXPECT_EQ(libraryMan::songAt(libraryMan::getSongCount())->offline(), c.offline) << c.hint.toStdString();
    }
    EXPECT_TRUE(libraryMan::isDirty());
}

TEST_F(AddTest, DroppedFileIsAddedUnlessHeld)
{
    libraryWithOneSong();
    libraryMan::setDirty(false);
    writeFile(tmp("drop/A.MP3"), "xyz");   // same size, name differs in case: held
    writeFile(tmp("drop2/a.mp3"), "wxyz"); // same name, other size: new
    libraryMan::addDroppedFile(win(tmp("drop/A.MP3")));
    EXPECT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_FALSE(libraryMan::isDirty());

    libraryMan::addDroppedFile(win(tmp("drop2/a.mp3")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    songPtr s = libraryMan::songAt(2);
    EXPECT_EQ(s->getNum(), 2);
    EXPECT_EQ(s->folder(), win(tmp("drop2")));
    EXPECT_EQ(s->storedShortFilename(), "a.mp3");
    EXPECT_EQ(s->storedLongFilename(), "a.mp3");
    EXPECT_EQ(s->getTrueFileSize(), 4);
    EXPECT_EQ(s->volumeLabel(), "(Unknown)");
    EXPECT_FALSE(s->offline());
    EXPECT_TRUE(libraryMan::isDirty());

    // A file that vanished before the call: logged, nothing added.
    libraryMan::addDroppedFile(win(tmp("drop/gone.mp3")));
    EXPECT_EQ(libraryMan::getSongCount(), 2);
}

// The import folder's "Create Folder" asks for the name, and a folder it cannot make is refused
// in a box of its own title that says why in full.
TEST_F(AddTest, ImportFolderCreateFolderSaysWhatItAsksAndWhyItRefuses)
{
    frmAskHDDPath* a = frmAskHDDPath::get();
    EXPECT_EQ(a->pbCreateFolder->text(), "Create Folder");
    a->Drive1->setDrive("e");
    a->Dir1->setPath("E:\\");
    QDir().mkpath(playerDir() + "/Imports");
    const QString tooLong(300, 'a');
    const struct {
        QString name;
        QString said;
    } cases[] = {
        {"Imports", "There is already a folder or file named \"Imports\" in E:\\."},
        {"a:b", "\"a:b\" cannot be the name of a folder: a name is not \".\" or \"..\" and holds none of the "
                "characters \\ / : * ? \" < > |."},
        {tooLong, "The folder E:\\" + tooLong + " could not be made: the drive may be full, read-only or not yours to "
                  "write to."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.left(20).toStdString());
        QList<dialogs::Question> questions;
        dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
            questions << q;
            return q.kind == dialogs::Kind::InputBox ? QVariant(c.name) : QVariant(int(vbOK));
        });
        a->pbCreateFolderClick();
        ASSERT_EQ(questions.size(), 2);
        EXPECT_EQ(questions[0].kind, dialogs::Kind::InputBox);
        EXPECT_EQ(questions[0].text, "Enter folder name");
        EXPECT_EQ(questions[1].kind, dialogs::Kind::MsgBox);
        EXPECT_EQ(questions[1].title, "Create Folder");
        EXPECT_EQ(questions[1].text, c.said);
        EXPECT_EQ(a->Dir1->path(), "E:\\");
    }
    EXPECT_EQ(QDir(playerDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Imports"}));
}

}
