// Menu actions of several steps: moving songs, folder imports, name guesses, an audio CD, the debug log's level.
#include "mainwindow/frmMain.h"
#include "platform/ui.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "playlist/audioCDman.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmImportOther.h"
#include "playlist/playlistMan.h"
#include <QPointer>

void frmMain::moveSongsPrompt()
{
    grid->setCol(0);
    const int row = grid->row();
    // The current row's song number, from column 0, is offered as the default.
    const double cur = row >= 0 ? rt::val(grid->textMatrix(row, 0)) : 0;
    const QString answer = dialogs::inputBox("Move songs to what number?", "Move Songs", rt::str(cur));
    double target = rt::val(answer);
    // A number below 1 is logged and refused. The same number as the current one tells the user
    // nothing moved.
    if (target < 1) {
        mainModule::debugLog("Cannot move songs, newNum " + rt::str(target) + " is invalid", true);
        return;
    }
    if (target == cur) {
        dialogs::msgBox("Didn't move anything, song is already at that location.", dialogs::vbOKOnly);
        return;
    }
    listman::moveSong(cur, target);
}

void frmMain::importMixDiscFolder()
{
    // The folder set in the mix disc settings in this run ("\" alone while none is), else the one
    // they stored in an earlier run.
    QString folder = mixDiscMan::outputFolder();
    if (folder == "\\")
        folder = registry::getSetting("velloquin", "mixDisc", "outputFolder", QString());
    // Trailing backslashes are trimmed, so a stored value of nothing but backslashes ends up empty
    // and is refused below.
    while (folder.endsWith('\\'))
        folder.chop(1);
    if (folder.isEmpty()) {
        mainModule::setStatus("The mix disc has no folder yet: choose one in the mix disc settings.", true);
        return;
    }
    playlistMan::importFolder(folder);
}

void frmMain::importOtherFolder()
{
    // The folder window stays beside the main window, which goes on working while it is open.
    QPointer<frmImportOther> w = frmImportOther::get();
    // The result is reset, so a window closed without confirming gives no folder; only a result of
    // 1 reads its path.
    w->result = 0;
    ui::showRestored(w);
    // The wait ends when the window hides, when the main window is ending, or when the QPointer
    // turns null because the window was deleted.
    waitWhile([this, w] { return w && w->isVisible() && !m_ending; });
    const QString folder = w && w->result == 1 ? w->txtPath->text() : QString();
    // The window is unloaded before the import starts.
    frmImportOther::unload();
    doEvents();
    if (!folder.isEmpty())
        playlistMan::importFolder(folder);
}

void frmMain::guessTool(int which)
{
    if (listman::getMode() != 0) {
        dialogs::msgBox("This tool can only be used on the library list.", dialogs::vbOKOnly);
        return;
    }
    // which is 0 for artist, 1 for album, 2 for title. Yes takes all songs, No only those lacking
    // that name, and Cancel does nothing.
    const char* no[3] = {"    NO =  Only songs with no artist name ", "    NO =  Only songs with no album name ",
                         "    NO =  Only songs with no title "};
    const QString text = QString("   YES =  All songs \r\n") + no[which] + "\r\nCANCEL = Do nothing";
    const int answer = dialogs::msgBox(text, dialogs::vbYesNoCancel);
    if (answer != dialogs::vbYes && answer != dialogs::vbNo)
        return;
    const bool all = answer == dialogs::vbYes;
    if (which == 0)
        libraryMan::guessArtistOfChecked(all);
    else if (which == 1)
        libraryMan::guessAlbumOfChecked(all);
    else
        libraryMan::guessTitleOfChecked(all);
}

void frmMain::addAudioCD(int mode)
{
    if (mode == 0) {
        toolBox::askConfirm("Should I rip and encode this music to MP3 files and copy to your hard drive?", "",
                            "Yes", "No", "Cancel");
        // Buttons 2 and 3 set the no-rip choice, and 4 cancels. Any other result leaves the choice
        // as it was and goes on.
        const int button = toolBox::confirmResult().button;
        if (button == 2)
            audioCDman::setNoRip(false);
        else if (button == 3)
            audioCDman::setNoRip(true);
        else if (button == 4)
            return;
    }
    audioCDman::setTargetMode(mode);
    dialogs::showModal(frmAddAudioCD::get());
}

void frmMain::setLogLevel(int level)
{
    // level 0 to 2 checks one of three menu items, skipping any not found, and the matching
    // settings option, then saves.
    const char* names[3] = {"mnuDebugWhatEverything", "mnuDebugWhatErrors", "mnuDebugWhatNothing"};
    for (int i = 0; i < 3; ++i)
        if (QAction* a = menuItem(names[i]))
            a->setChecked(i == level);
    frmSettings::get()->opnDebugLog[level]->setChecked(true);
    mainModule::saveSettingsOrShowError();
}
