/*
 * Tests how menu items and dynamic buttons reach the main window's commands. A button made by
 * record() stays recording and takes the next command triggered as its binding instead of running
 * it; the log level items and the album guess's list check still run, and a sync button pressed
 * while one is recording also runs. A bound button switches to its mode unless it is any-mode,
 * then runs its keyword, and a keyword it does not know is logged as undefined. The other tests
 * queue the answer to each dialog before the trigger that shows it, then check the library, the
 * debug log, registry settings and the desktop opener.
 */
#include "core/frmLog.h"
#include "mainWindowTest.h"
#include <QDir>
#include <QTimer>
#include "core/frmConfirm.h"
#include "core/mainModule.h"
#include "playlist/audioCDman.h"
#include "platform/registry.h"
#include "support/desktopHandler.h"
#include <QMenuBar>

using namespace dialogs;

namespace {
class Commands : public MainWindowTest {
protected:
    // Unlocks the dynamic buttons and adds one; the assertion requires the recording button to be
    // the last one, so callers can use dynCount() as its number.
    void record()
    {
        f->setDynsLocked(false);
        f->createDynButton();
        ASSERT_EQ(f->findRecordingDynButton(), f->dynCount());
    }
    // Adds a bound button directly through a recording one.
    int bind(const QString& keyword, bool anyMode, int mode)
    {
        // The mode is switched before recording, so the button is bound with this mode as its own;
        // the number returned is the newly bound last button.
        listman::switchMode(mode);
        record();
        f->assignDynButton(keyword, 1, "tip", anyMode);
        return f->dynCount();
    }
};
}

TEST_F(Commands, MenuBarHoldsTheMenusAndEveryCommandItem)
{
    QStringList titles;
    for (QAction* a : f->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Library", "&MP3 Player", "Mi&x Disc", "&Playlist", "&RSS", "&Help",
                                   "&Debug"}));
    EXPECT_TRUE(f->mnuLib->menuAction()->isVisible());
    EXPECT_FALSE(f->mnuPlaylist->menuAction()->isVisible());
    EXPECT_TRUE(f->menuItem("mnuDebugWhatErrors")->isChecked());
    EXPECT_EQ(f->menuItem("mnuHelpContents")->shortcut(), QKeySequence(Qt::Key_F1));

    // 71 items carry a command, 67 distinct keywords; every one is reachable in the menus.
    int items = 0;
    QSet<QString> keywords;
    for (QAction* a : f->menuBar()->findChildren<QAction*>()) {
        frmMain::Command c;
        // Items without an object name are skipped; commandOf fills c only for names that map to a
        // command.
        if (!a->objectName().isEmpty() && f->commandOf(a->objectName(), c)) {
            ++items;
            // Keywords are lowercased so that spellings differing only in case count once; 71
            // items over 67 keywords means several items share a keyword.
            keywords << c.keyword.toLower();
        }
    }
    EXPECT_EQ(items, 71);
    EXPECT_EQ(keywords.size(), 67);
    EXPECT_EQ(f->menuItem("mnuFileSettings")->text(), "&Settings");
    EXPECT_EQ(f->menuItem("mnuLibAddToLibrary")->text(), "Add Songs to &Library");
    EXPECT_EQ(f->menuItem("mnuMp3SetOffline")->text(), "&Set: All checkmarked songs as \"offline\" (force resync)");
}

TEST_F(Commands, AClickBindsToARecordingButtonInsteadOfRunning)
{
    listman::switchMode(3);
    record();
    // With a button recording, the trigger binds instead of running: the button takes
    // openPlaylist, its tooltip, and mode 3 from the current mode, with anymode false.
    f->menuItem("mnuPlaylistOpen")->trigger(); // no file dialog
    const frmMain::dynButton& b = f->dyn(1);
    EXPECT_FALSE(b.recording);
    EXPECT_EQ(b.function, "openPlaylist");
    EXPECT_EQ(b.icon, 5);
    EXPECT_EQ(b.tooltip, "Open a playlist.");
    EXPECT_FALSE(b.anymode);
    EXPECT_EQ(b.mode, 3);
    // No openPlaylistAskForFilename line in the log shows the command itself never ran.
    EXPECT_FALSE(debugLog().contains("playlistMan.openPlaylistAskForFilename"));

    // The log levels always run and leave the button recording.
    record();
    // Button 1 is bound now, so the new recording button is number 2.
    f->menuItem("mnuDebugWhatEverything")->trigger();
    EXPECT_TRUE(f->dyn(2).recording);
    EXPECT_TRUE(f->menuItem("mnuDebugWhatEverything")->isChecked());
    EXPECT_FALSE(f->menuItem("mnuDebugWhatErrors")->isChecked());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "debugLogEverything", ""), "True");

    // The album guess tests the list first, even while recording.
    expectMsgBox("This tool can only be used on the library list.", vbOK);
    // The mode is still 3, so the album guess refuses with its message and does not bind.
    f->menuItem("mnuLibGuessAlbumName")->trigger();
    EXPECT_TRUE(f->dyn(2).recording);
    // The artist guess binds first.
    f->menuItem("mnuLibGuessArtistName")->trigger();
    EXPECT_EQ(f->dyn(2).function, "guessArtistName");
}

TEST_F(Commands, DynamicButtonsSwitchModeAndRunTheirKeyword)
{
    const int newLib = bind("newLibrary", false, 0);
    const int exitAny = bind("exit", true, 1);
    // Upper case still finds the saveLibrary command below, while a leading space makes the
    // keyword unknown.
    const int caps = bind("SAVELIBRARY", false, 0);
    const int blank = bind(" saveLibrary", false, 0);

    listman::switchMode(3);
    // The button was bound in mode 0, so pressing it in mode 3 switches back to 0 and then runs
    // New Library, whose save dialog is answered with an empty name.
    expectSaveFile("New Library", ""); // the New Library command runs
    f->doDynButton(newLib);
    EXPECT_EQ(listman::getMode(), 0);

    listman::switchMode(0);
    f->doDynButton(exitAny); // any-mode: no switch; the exit check asks nothing here
    EXPECT_EQ(listman::getMode(), 0);
    // Exit starts the end-of-program timer; it is stopped here so the test run is not ended.
    EXPECT_TRUE(f->tmrEndProgram->isActive());
    f->tmrEndProgram->stop();

    clearLog();
    expectMsgBox("Save what library?", vbOK); // Save Library runs
    f->doDynButton(caps);
    EXPECT_FALSE(debugLog().contains("undefined"));
    f->doDynButton(blank);
    EXPECT_TRUE(debugLog().contains("Error in frmMain.doDynButton() : function [ saveLibrary] undefined"));

    clearLog();
    // Valid buttons are 1 to dynCount(), so both 0 and one past the end log the invalid-number
    // error, twice in all.
    f->doDynButton(0);
    f->doDynButton(f->dynCount() + 1);
    EXPECT_EQ(debugLog().count("Error in frmMain.doDynButton() : button # is invalid"), 2);

    // A button still recording runs "unknown".
    record();
    clearLog();
    f->doDynButton(f->dynCount());
    EXPECT_TRUE(debugLog().contains("function [unknown] undefined"));
    EXPECT_TRUE(f->dyn(f->dynCount()).recording);
}

TEST_F(Commands, KeywordsThatGoThroughTheirMenuItemBindInstead)
{
    const int check = bind("checkUpdates", true, 0);
    const int sync = bind("syncMP3", false, 1);
    listman::switchMode(0);
    record();
    const int recording = f->dynCount();
    // Pressing a bound checkUpdates button while another records gives the recording button its
    // keyword; the empty RemoteHost shows no network check was started.
    f->doDynButton(check);
    EXPECT_EQ(f->dyn(recording).function, "checkUpdates");
    EXPECT_TRUE(f->net->RemoteHost.isEmpty()); // no check started

    record();
    clearLog();
    // The sync button runs: its message reaches the log window, and the newest button is left
    // recording.
    f->doDynButton(sync);
    EXPECT_TRUE(frmLog::get()->text().contains("Synchronizing your MP3 player..."));
    EXPECT_TRUE(f->dyn(f->dynCount()).recording);
}

TEST_F(Commands, MovePrompt)
{
    openNumbered(10);
    frmSettings::get()->chkConfirmMove->setChecked(false);
    // Row 7 is the current row, so the answer "7" is the place it already holds; the prompt ends
    // with column 0 selected.
    f->grid->setCurrentCell(7, 3);
    expectInputBox("Move songs to what number?", "7");
    expectMsgBox("Didn't move anything, song is already at that location.", vbOK);
    f->menuItem("mnuLibMoveSongs")->trigger();
    EXPECT_EQ(f->grid->col(), 0);

    // Answering 3 moves the song at row 7 to position 3.
    expectInputBox("Move songs to what number?", "3");
    f->menuItem("mnuLibMoveSongs")->trigger();
    EXPECT_EQ(libraryMan::songAt(3)->title(), "Song 7");

    // An empty answer is read as number 0, which is logged as invalid; the input box being the
    // last thing asked shows no message box followed.
    expectInputBox("Move songs to what number?", "");
    f->menuItem("mnuLibMoveSongs")->trigger();
    EXPECT_TRUE(debugLog().contains("Cannot move songs, newNum 0 is invalid"));
    EXPECT_EQ(asked().last(), "Move songs to what number?");
}

TEST_F(Commands, GuessToolsAskWhichSongs)
{
    // Each song's IDnum is its title, and both share a file name the title guess can read.
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (const char* title : {"?", "Kept"})
        b += QByteArray("<song>\r\n IDnum:") + title + "\r\n artist:A\r\n title:" + title +
             "\r\n path:C:\\Music\\A\\B\r\n longFilename:01 - Found Title.mp3\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    libraryMan::checkAll(true);

    const QString question = "   YES =  All songs \r\n    NO =  Only songs with no title \r\nCANCEL = Do nothing";
    // Answering No guesses titles only for songs without one: song 1, titled "?", is changed and
    // "Kept" stays, so "?" counts as no title here.
    expectMsgBox(question, vbNo);
    f->menuItem("mnuLibToolsGuessTitle")->trigger();
    EXPECT_NE(libraryMan::songAt(1)->title(), "?");
    EXPECT_EQ(libraryMan::songAt(2)->title(), "Kept");
    EXPECT_TRUE(libraryMan::isDirty());

    // Cancel leaves every artist as it was.
    expectMsgBox("NO =  Only songs with no artist name ", vbCancel);
    f->menuItem("mnuLibGuessArtistName")->trigger();
    EXPECT_EQ(libraryMan::songAt(2)->artist(), "A");

    listman::switchMode(2);
    expectMsgBox("This tool can only be used on the library list.", vbOK);
    // bind() switches to mode 2, and in that list the album guess shows its library-only message.
    f->doDynButton(bind("guessAlbumName", false, 2));
}

TEST_F(Commands, LibraryCDImportAsksAboutRipping)
{
    // Makes a modal handler that clicks the confirm window's button of that number; 0 clicks
    // nothing, as if the window were closed.
    auto answer = [](int button) {
        return [button](QWidget*) {
            if (button > 0)
                frmConfirm::get()->cmd[static_cast<size_t>(button)]->click();
            return 0;
        };
    };
    audioCDman::setNoRip(false);
    // The answers are taken in order: first the rip question, then the import window, which is
    // closed at once.
    expectModal("", answer(3)); // No: added without ripping
    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->mnuLibAddAudioCDTracks_Click();
    EXPECT_TRUE(audioCDman::noRip());
    // Target mode 0 is the library list.
    EXPECT_EQ(audioCDman::targetMode(), 0);

    expectModal("", answer(4)); // Cancel: no import window
    f->mnuLibAddAudioCDTracks_Click();

    // With the question closed, noRip keeps the value set by the first round.
    expectModal("", answer(0)); // closed: the earlier choice stays
    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->mnuLibAddAudioCDTracks_Click();
    EXPECT_TRUE(audioCDman::noRip());

    // From the MP3 player list no rip question is queued: only the import window opens, with
    // target mode 1.
    listman::switchMode(1);
    expectModal("Add Audio CD Tracks", [](QWidget*) { return 0; });
    f->menuItem("mnuMp3AddAudioCDTracks")->trigger();
    EXPECT_EQ(audioCDman::targetMode(), 1);
}

TEST_F(Commands, PlaylistFolderImports)
{
    frmSettings* s = frmSettings::get();
    // With the temp path empty, the temp import uses the ripTemp folder under the application
    // path.
    s->txtRssTempPath->setText("");
    listman::switchMode(3);
    f->menuItem("mnuPlaylistImportMixDisc")->trigger(); // no mix disc folder yet: nothing
    f->menuItem("mnuPlaylistImportTemp")->trigger();    // the rip folder only
    const QString log = debugLog();
    // One "Importing [" line shows the mix disc item logged no import while it had no folder.
    EXPECT_EQ(log.count("Importing ["), 1);
    EXPECT_TRUE(log.contains("Importing [" + appPath() + "\\ripTemp] contents into playlist"));

    // The mix disc folder stored in an earlier run, while the settings window was not opened in this one.
    registry::saveSetting("velloquin", "mixDisc", "outputFolder", win(tmp("mix")) + "\\");
    clearLog();
    f->menuItem("mnuPlaylistImportMixDisc")->trigger();
    EXPECT_TRUE(debugLog().contains("Importing [" + win(tmp("mix")) + "] contents into playlist"));

    // "Other" waits for its window without blocking the main window: Cancel imports nothing,
    // "Import" the chosen folder.
    QDir().mkpath(tmp("mix"));
    QDir().mkpath(tmp("other"));
    // Button 0 cancels and button 1 imports, as the comment above says.
    for (int button : {0, 1}) {
        bool seen = false;
        // The window is not modal, so this zero timer runs while the trigger is still waiting, and
        // can check the window is visible with no modal widget active.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(frmImportOther::exists());
            frmImportOther* w = frmImportOther::get();
            seen = w->isVisible() && QApplication::activeModalWidget() == nullptr;
            w->txtPath->setText(win(tmp("other")));
            w->lbcClick(button);
        });
        clearLog();
        f->menuItem("mnuPlaylistImportOther")->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(debugLog().contains("Importing [" + win(tmp("other")) + "]"), button == 1);
        // The window is gone after either button, so the next round opens a new one.
        EXPECT_FALSE(frmImportOther::exists());
    }
}

// The import folder typed by hand into the settings file as no full path ("tunes") is refused
// with the message the folder boxes give: nothing is listed or imported, and no "Imported" is
// said over nothing.
TEST_F(Commands, ImportingAnImportFolderThatIsNoFullPathIsRefusedByName)
{
    writeFile(home() + "/tunes/song.mp3", "abc");
    registry::saveSetting("velloquin", "fileCopying", "libHDDCopyPath", "tunes");
    // Loading the settings copies the stored path into the settings window, as the assertion
    // checks.
    mainModule::loadSettings();
    ASSERT_EQ(frmSettings::get()->txtLibHDDCopyPath->text(), "tunes");
    listman::switchMode(3);
    clearLog();
    expectMsgBox("\"tunes\" is not a full path: give the whole path, from a drive", vbOK);
    f->menuItem("mnuPlaylistImportImported")->trigger();
    EXPECT_EQ(playlistMan::getSongCount(), 0);
    EXPECT_FALSE(f->lbStatus->text().contains("Imported")) << f->lbStatus->text().toStdString();
    EXPECT_FALSE(debugLog().contains("Importing [")) << debugLog().toStdString();
}

TEST_F(Commands, DebugLogLevelAndDelete)
{
    // The third option is checked and saved, and an error logged after that writes no debug.log.
    f->menuItem("mnuDebugWhatNothing")->trigger();
    EXPECT_TRUE(frmSettings::get()->opnDebugLog[2]->isChecked());
    EXPECT_EQ(registry::getSetting("velloquin", "general", "debugLogNothing", ""), "True");
    clearLog();
    mainModule::debugLog("an error", true);
    EXPECT_FALSE(QFile::exists(home() + "/debug.log"));

    // With no file present, Yes deletes nothing and nothing else is asked.
    expectMsgBox("Are you sure you want to delete the debug.log file?", vbYes); // no file: nothing happens
    f->menuItem("mnuDebugDelFile")->trigger();
    writeFile(home() + "/debug.log", "x");
    expectMsgBox("Are you sure you want to delete the debug.log file?", vbNo);
    f->menuItem("mnuDebugDelFile")->trigger();
    EXPECT_TRUE(QFile::exists(home() + "/debug.log"));
    expectMsgBox("Are you sure you want to delete the debug.log file?", vbYes);
    f->menuItem("mnuDebugDelFile")->trigger();
    EXPECT_FALSE(QFile::exists(home() + "/debug.log"));
}

TEST_F(Commands, ViewDebugLogSaysWhyWhenThereIsNothingToShowOrNothingShowsIt)
{
    // The desktop's real opener, with no program for any kind of file at first.
    DesktopHandler desktop(tmp("desktop"));
    const QString log = appPath() + "\\debug.log";
    f->menuItem("mnuDebugWhatErrors")->trigger();
    clearLog();
    // With no log file, the message names the log's place under the application path and the
    // current level.
    expectMsgBox("There is no debug log yet: nothing has been written to " + log +
                     " (Debug Logging is set to \"Log Only Errors\").",
                 vbOK);
    f->menuItem("mnuDebugLog")->trigger();

    mainModule::debugLog("something went wrong", true);
    ASSERT_TRUE(QFile::exists(home() + "/debug.log"));
    expectMsgBox("The debug log " + log + " could not be opened: no program on the desktop took it.", vbOK);
    f->menuItem("mnuDebugLog")->trigger();
    // No program was registered, so the opener received no arguments.
    EXPECT_TRUE(desktop.arguments().isEmpty());

    // A program for text files: it gets the log, and nothing more is said.
    ASSERT_TRUE(desktop.registerFor(home() + "/debug.log"));
    f->menuItem("mnuDebugLog")->trigger();
    EXPECT_EQ(desktop.arguments(), QStringList{home() + "/debug.log"});
}
