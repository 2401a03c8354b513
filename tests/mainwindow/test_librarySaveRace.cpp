#include "mainWindowTest.h"
#include "core/appLinks.h"
#include "core/mainModule.h"
#include "platform/events.h"
#include "library/frmMergeLibraries.h"
#include <QDir>
#include <QTimer>
#include <QElapsedTimer>
#include <functional>

// The library save lets the window answer at every percent: the user's commands come in while it
// runs, through the real menu, buttons and drops. Each save is then read back from its file and
// compared with what the user left.
namespace {

class LibrarySaveRace : public MainWindowTest {
protected:
    static constexpr int kSongs = 4000;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        frmSettings::get()->chkNoDissolve->setChecked(true); // status lines show at once
        f->show();
    }

    // ID number and title of every library song, in order.
    static QStringList songsNow()
    {
        QStringList out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            out << libraryMan::songAt(n)->IDnum() + "|" + libraryMan::songAt(n)->title();
        return out;
    }

    // The songs the file holds, read back as the program opens it (into a fresh library).
    QStringList songsInFile(const QString& path)
    {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::openLibrary(win(path));
        return songsNow();
    }

    // Runs `act` once, from the event loop, while the save runs and has written `percent` or more.
    // The save lets the window answer at most every hundredth of a second: the first turn (at 0 %)
    // is the one a test can count on, however fast the machine.
    // Returns the status line as the act left it (through `said`).
    void duringTheSave(int percent, std::function<void()> act, QString* said = nullptr)
    {
        auto* t = new QTimer(f);
        t->setInterval(0);
        QObject::connect(t, &QTimer::timeout, f, [t, percent, act, said, this] {
            const QString text = f->lbStatus->text();
            if (!text.startsWith("Saving library ") || text.mid(15).section('%', 0, 0).toInt() < percent)
                return;
            t->stop();
            t->deleteLater();
            act();
            if (said)
                *said = f->lbStatus->text();
        });
        t->start();
    }

    QString libPath() const { return tmp("lib.vql"); }
};

TEST_F(LibrarySaveRace, CommandsThatWouldReplaceMergeIntoOrCloseTheLibraryWaitForTheSave)
{
    // A second library the commands could open or merge.
    const QByteArray other = "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:other1\r\n title:Other\r\n</song>\r\n";
    writeFile(tmp("other.vql"), other);
    const QString refusal = "The library is still being saved. Try again when it has finished.";
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Command> commands = {
        {"the New Library button", [this] { click(f->pbSubMenu[0]); }},
        {"Library > New Library", [this] { f->menuItem("mnuLibNewLibrary")->trigger(); }},
        {"Library > Open Library", [this] { f->menuItem("mnuLibOpenLibrary")->trigger(); }},
        {"a dropped library file", [this] { listman::openDroppedItem(win(tmp("other.vql"))); }},
        {"Merge Libraries", [this] { f->menuItem("mnuLibToolsMergeLibraries")->trigger(); }},
        {"Sync song data", [this] { f->menuItem("mnuLibToolsSync")->trigger(); }},
        {"Add to Library", [this] { f->menuItem("mnuLibAddToLibrary")->trigger(); }},
        {"Save Library again", [this] { f->menuItem("mnuLibSaveLibrary")->trigger(); }},
        {"Save As", [this] { f->menuItem("mnuLibSaveAs")->trigger(); }},
        {"File > Exit", [this] { f->menuItem("mnuFileExit")->trigger(); }},
        {"the window's close box", [this] { f->close(); }},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        libraryMan::closeLibrary(false);
        openNumbered(kSongs);
        libraryMan::songAt(7)->title("Edited title"); // the user's edit, not yet saved
        libraryMan::setDirty(true);
        const QStringList left = songsNow();
        QString said;
        duringTheSave(0, c.run, &said);
        f->menuItem("mnuLibSaveLibrary")->trigger();

        // Nothing was asked (the fixture fails on any question), the command said why it did
        // nothing, the program goes on, and the save ended as a save.
        EXPECT_EQ(said, refusal);
        EXPECT_FALSE(f->ending());
        EXPECT_FALSE(f->tmrEndProgram->isActive());
        EXPECT_EQ(libraryMan::getLibraryFile(), win(libPath()));
        EXPECT_EQ(f->lbStatus->text(), "Saved " + win(libPath()));
        EXPECT_FALSE(libraryMan::isDirty());
        EXPECT_EQ(songsNow(), left);
        EXPECT_EQ(songsInFile(libPath()), left);
        EXPECT_EQ(readFile(tmp("other.vql")), other);
    }
    // Once the save has ended, the commands work again.
    expectOpenFile("Open Library", win(tmp("other.vql")));
    expectMsgBox("Append to already loaded songs?", dialogs::vbNo);
    f->menuItem("mnuLibOpenLibrary")->trigger();
    EXPECT_EQ(songsNow(), QStringList{"other1|Other"});
}

TEST_F(LibrarySaveRace, ASaveWritesTheListItBeganWithAndAChangeMeanwhileLeavesTheLibraryUnsaved)
{
    openNumbered(kSongs);
    libraryMan::setDirty(true);
    const QStringList left = songsNow();
    // While it runs, the user trashes the first song (keeping its file) and moves the last to the
    // top.
    duringTheSave(0, [] {
        libraryMan::trashSong(1);
        libraryMan::moveSongWithinList(libraryMan::getSongCount(), 1, true);
    });
    expectMsgBox("Delete audio file as well?", dialogs::vbNo);
    f->menuItem("mnuLibSaveLibrary")->trigger();
    EXPECT_EQ(f->lbStatus->text(), "Saved " + win(libPath()));
    // The file holds the songs as they were when the save began; the changes are not in it, so
    // the library is still unsaved.
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(libraryMan::getSongCount(), kSongs - 1);
    EXPECT_EQ(songsInFile(libPath()), left);
}

TEST_F(LibrarySaveRace, AFailedSaveSaysSoOnTheStatusLineAndLeavesTheLibraryUnsaved)
{
    openNumbered(kSongs);
    // While it runs, a folder takes the file's place: the finished file cannot be put there.
    duringTheSave(0, [this] {
        QFile::remove(libPath());
        QDir().mkpath(libPath() + "/inside");
    });
    expectMsgBox("Could not save the library to [" + win(libPath()) + "].", dialogs::vbOK);
    f->menuItem("mnuLibSaveLibrary")->trigger();
    EXPECT_EQ(f->lbStatus->text(), "Library not saved: could not write " + win(libPath()));
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_TRUE(QFileInfo(libPath()).isDir());
    QDir(libPath()).removeRecursively();
}

TEST_F(LibrarySaveRace, ASaveAskedForWhileALibraryLoadsWaitsAndTheFileKeepsItsSongs)
{
    openNumbered(kSongs);
    const QStringList inFile = songsNow();
    libraryMan::closeLibrary(false);
    // The open lets the window answer before it reads: Save is pressed then.
    QString said;
    QTimer::singleShot(0, f, [this, &said] {
        f->menuItem("mnuLibSaveLibrary")->trigger();
        said = f->lbStatus->text();
    });
    libraryMan::openLibrary(win(libPath()));
    EXPECT_EQ(said, "The library is still loading. Try again when it has finished.");
    EXPECT_EQ(songsNow(), inFile);
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(songsInFile(libPath()), inFile);
}


// A library read lets the window answer at every block it reads, one line of many blocks too
// (a title of megabytes, a file without line breaks picked by mistake): the window draws itself
// and shows how far the read is, while the user's clicks wait and a close or a library command is
// refused with a word. The library is then the file's, whole.
// (The read turns at every block here, not once 20 ms have passed: a fast machine reads the whole
// line in less.)
TEST_F(LibrarySaveRace, ALibraryBeingReadLetsTheWindowAnswerAndRefusesWhatWouldChangeIt)
{
    turnAtEveryLook(true);
    const QByteArray title(8 << 20, 'x');
    writeFile(libPath(), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:one\r\n title:First\r\n</song>\r\n"
                         "<song>\r\n IDnum:two\r\n title:" + title + "\r\n</song>\r\n"
                         "<song>\r\n IDnum:three\r\n title:Third\r\n</song>\r\n");
    const QString refusal = "The library is still loading. Try again when it has finished.";
    int turnsInTheLongLine = 0;
    QString shown, afterClose, afterClick;
    auto* t = new QTimer(f);
    t->setInterval(0);
    QObject::connect(t, &QTimer::timeout, f, [&, t] {
        if (libraryMan::getSongCount() != 1)
            return;
        if (turnsInTheLongLine++ > 0)
            return;
        shown = f->lbStatus->text();
        f->close();
        afterClose = f->lbStatus->text();
        mainModule::setStatus("Something else", false);
        click(f->pbSubMenu[0]); // New Library: the click waits until the library is read
        afterClick = f->lbStatus->text();
    });
    t->start();
    libraryMan::openLibrary(win(libPath()));
    t->stop();
    EXPECT_GE(turnsInTheLongLine, 1) << "the window did not answer while the long line was read";
    EXPECT_TRUE(shown.startsWith("Reading library file contents... ")) << shown.toStdString();
    EXPECT_EQ(afterClose, refusal);
    EXPECT_EQ(afterClick, "Something else");
    EXPECT_FALSE(f->ending());
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::songAt(2)->title().size(), title.size());
    EXPECT_EQ(libraryMan::getLibraryFile(), win(libPath()));
    EXPECT_FALSE(libraryMan::isDirty());
}

// A command refused while a library is read stays readable on the status line: the read's next
// showing of how far it is does not put its percent over the refusal at once.
TEST_F(LibrarySaveRace, ARefusalWhileALibraryIsReadStaysOnTheStatusLine)
{
    turnAtEveryLook(true); // a turn at every block of the long line, however fast it is read
    const QByteArray title(8 << 20, 'x');
    writeFile(libPath(), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:one\r\n title:First\r\n</song>\r\n"
                         "<song>\r\n IDnum:two\r\n title:" + title + "\r\n</song>\r\n"
                         "<song>\r\n IDnum:three\r\n title:Third\r\n</song>\r\n");
    const QString refusal = "The library is still loading. Try again when it has finished.";
    QStringList said; // at the refusal, and at the read's next turn
    qint64 nextTurnAfter = -1;
    QElapsedTimer sinceRefusal;
    auto* t = new QTimer(f);
    t->setInterval(0);
    QObject::connect(t, &QTimer::timeout, f, [&, t] {
        if (said.isEmpty()) {
            // The read's first showing of how far it is: most of the file is still to come.
            if (!f->lbStatus->text().startsWith("Reading library file contents... "))
                return;
            f->menuItem("mnuLibSaveLibrary")->trigger();
            said << f->lbStatus->text();
            sinceRefusal.start();
            return;
        }
        if (libraryMan::getSongCount() == 3) // read
            return;
        t->stop();
        nextTurnAfter = sinceRefusal.elapsed();
        said << f->lbStatus->text();
    });
    t->start();
    libraryMan::openLibrary(win(libPath()));
    t->stop();
    ASSERT_EQ(said.size(), 2) << "the read did not let the window answer after the refusal";
    EXPECT_EQ(said[0], refusal);
    // (A turn that came seconds later, on a stalled machine, may show the percent again.)
    if (nextTurnAfter < 2000)
        EXPECT_EQ(said[1], refusal);
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_FALSE(libraryMan::isDirty());
}

// A merge lets the window answer as a library read does, at every block it reads: it shows how
// far the merge is, the user's clicks wait (in the merge window too), and a command that would
// replace, save or close the library, or end the program, is refused with a word. The merged
// file, opened, saved and opened again, holds every song of both files in order.
TEST_F(LibrarySaveRace, AMergeLetsTheWindowAnswerAndRefusesWhatWouldChangeTheLibrary)
{
    openNumbered(kSongs);
    QStringList all = songsNow();
    QByteArray more = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= 3; ++i) {
        more += "<song>\r\n IDnum:more" + QByteArray::number(i) + "\r\n title:More " + QByteArray::number(i) +
                "\r\n</song>\r\n";
        all << "more" + QString::number(i) + "|More " + QString::number(i);
    }
    writeFile(tmp("more.vql"), more);
    const QByteArray library = readFile(libPath());

    frmMergeLibraries* merge = frmMergeLibraries::get();
    merge->setWindowModality(Qt::ApplicationModal); // as the menu shows it
    merge->show();
    merge->lstLibraries->addItem(win(libPath()));
    merge->lstLibraries->addItem(win(tmp("more.vql")));
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Command> commands = {
        {"Library > Open Library", [this] { f->menuItem("mnuLibOpenLibrary")->trigger(); }},
        {"Library > New Library", [this] { f->menuItem("mnuLibNewLibrary")->trigger(); }},
        {"Save Library", [this] { f->menuItem("mnuLibSaveLibrary")->trigger(); }},
        {"Merge Libraries", [this] { f->menuItem("mnuLibToolsMergeLibraries")->trigger(); }},
        {"File > Exit", [this] { f->menuItem("mnuFileExit")->trigger(); }},
        {"the window's close box", [this] { f->close(); }},
    };
    int turns = 0;
    QString shown;
    QStringList said;
    bool mergeWindowShown = false;
    QString afterClick;
    auto* t = new QTimer(f);
    t->setInterval(0);
    QObject::connect(t, &QTimer::timeout, f, [&] {
        if (!f->lbStatus->text().startsWith("Merging libraries... ") || turns++ > 0)
            return;
        shown = f->lbStatus->text();
        for (const Command& c : commands) {
            mainModule::setStatus(QString(), false);
            c.run();
            said << QString(c.name) + ": " + f->lbStatus->text();
        }
        mainModule::setStatus("Something else", false);
        click(merge->lbcCancel);
        mergeWindowShown = merge->isVisible();
        click(f->pbSubMenu[0]); // New Library
        afterClick = f->lbStatus->text();
    });
    t->start();
    expectSaveFile("Merge Libraries", win(tmp("merged.vql")));
    expectMsgBox("Merge complete, load the new (merged) library file now?", dialogs::vbYes);
    click(merge->lbcSaveAs);
    t->stop();

    EXPECT_GE(turns, 1) << "the window did not answer during the merge";
    EXPECT_TRUE(shown.contains('%')) << shown.toStdString();
    const QString refusal = "Libraries are still being merged. Try again when that has finished.";
    QStringList refused;
    for (const Command& c : commands)
        refused << QString(c.name) + ": " + refusal;
    EXPECT_EQ(said, refused);
    EXPECT_TRUE(mergeWindowShown) << "a click closed the merge window while it merged";
    EXPECT_EQ(afterClick, "Something else");
    EXPECT_FALSE(f->ending());
    EXPECT_FALSE(frmMergeLibraries::exists());
    EXPECT_EQ(readFile(libPath()), library);

    // The merged library is open; saved and opened again, it holds every song.
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("merged.vql")));
    EXPECT_EQ(songsNow(), all);
    f->menuItem("mnuLibSaveLibrary")->trigger();
    EXPECT_EQ(f->lbStatus->text(), "Saved " + win(tmp("merged.vql")));
    EXPECT_EQ(songsInFile(tmp("merged.vql")), all);
}
}
