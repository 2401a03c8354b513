// The program's end: the exit's stages, an end at once, the work files deleted, every close sent to the exit question.
#include "mainwindow/frmMain.h"
#include "core/appLinks.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "mainwindow/recoveryMan.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchThread.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/questions.h"
#include "playlist/audioCDman.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/rssMan.h"
#include <QCloseEvent>
#include <QRegularExpression>

namespace {
// The files of a folder whose names match a wildcard pattern, without regard to case.
QStringList matchingFiles(const QString& folder, const QString& pattern)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& name : fs::listFiles(folder))
        if (re.match(name).hasMatch())
            out << folder + "\\" + name;
    return out;
}
}

void frmMain::beginExit()
{
    m_exitConfirmed = true;
    // A question that waits its turn now is not shown: nothing it would start is started.
    questions::dropWaiting();
    Application::refuseUserInput(this);
    tmrPlayback->stop();
    tmrScanMp3Device->stop();
    // The outside programs end with the program: what they were making is not whole, and the
    // waits for them return at once (no batch starts from now on).
    batchThread::endAll();
    tmrEndProgram->start();
}

void frmMain::storeOpenEdits()
{
    frmSongDetails::storeEdits();
    frmRSSFeedDetails::storeEdits();
    // The settings are saved by the first stage of the exit: their script boxes with them.
    if (frmSettings::exists() && frmSettings::get()->isVisible())
        frmSettings::get()->takeOverScriptEdits();
}

void frmMain::runEndStage()
{
    // A stage that lets the message loop run (a question about the settings save) holds the
    // ticks that come meanwhile, so the settings are saved before anything is deleted or the
    // program ends.
    if (m_inStage)
        return;
    m_inStage = true;
    ++m_endStage;
    try {
        switch (m_endStage) {
        case 1:
            mainModule::setFinalStatus("Goodbye!");
            // A failed save is said; the exit goes on after it.
            try {
                mainModule::saveSettingsOrShowError();
            } catch (...) {
            }
            break;
        case 2:
            listman::unhookMouseWheel();
            break;
        case 3:
            deleteWorkFiles();
            recoveryMan::forgetKeptLists();
            break;
        default:
            // "Goodbye!" is seen before the window goes: the end waits for its fade, a while at most.
            if (mainModule::statusFading() && ++m_goodbyeWaits < 40) {
                --m_endStage;
                break;
            }
            tmrEndProgram->stop();
            m_ending = true;
            // The end is final: the loops return and the waits end, and no window is asked to
            // close (a window that refuses its close would keep the program running).
            Application::endProgram(this);
            break;
        }
    } catch (...) {
    }
    m_inStage = false;
}

void frmMain::endAtOnce(const QString& why)
{
    if (Application::programEnded())
        return;
    // The user answered the exit question: what it let go of stays let go of.
    const bool confirmed = m_exitConfirmed || m_endStage > 0;
    mainModule::debugLog("Ending at once on " + why +
                             (confirmed ? QString(": the exit was confirmed") : QString(": unsaved lists are kept")),
                         false);
    m_ending = true;
    tmrEndProgram->stop();
    tmrPlayback->stop();
    tmrScanMp3Device->stop();
    // First: from now on nothing is asked and every wait ends, so nothing below can wait for a
    // user who is not there (a question of an edit's store, the save of a list).
    Application::endProgram(this);
    // The outside programs of running batches end with the program, and leave no work file.
    batchThread::endAll();
    // Before the settings were loaded a save would write the defaults over them.
    const bool saveSettings = mainModule::settingsLoaded() && m_endStage < 1;
    if (!confirmed)
        storeOpenEdits();
    bool saved = true;
    QStringList notWritten;
    if (saveSettings) {
        try {
            saved = mainModule::saveSettings(&notWritten);
        } catch (...) {
            saved = false;
        }
    }
    // No one is there to read a box: the log alone says it.
    if (!saved)
        mainModule::logError("frmMain.endAtOnce", "75 Path/File access error: the settings could not be written whole: " +
                                                      notWritten.join("; "));
    if (!confirmed)
        recoveryMan::keepUnsavedLists();
    if (m_endStage < 2)
        listman::unhookMouseWheel();
    if (m_endStage < 3) {
        deleteWorkFiles();
        if (confirmed)
            recoveryMan::forgetKeptLists();
    }
    m_endStage = 4;
}

QStringList frmMain::workFiles()
{
    const QString home = App::Path();
    QStringList files;
    for (const char* pattern : {"~tmpPlaylist.m3u", "thread*.bat", "~*.bat", "~*.lck", "~*.lst", "dir.lst"})
        files << matchingFiles(home, pattern);
    // The batches that still run (another copy of the program in this folder runs them) keep
    // their lock and batch files.
    files.removeIf([](const QString& file) { return batchThread::inUse(file); });
    // A ripped track that could not be encoded keeps its WAV file when no other folder took it.
    const QStringList kept = audioCDman::keptInRipTemp();
    for (const QString& file : matchingFiles(home + "\\ripTemp", "*"))
        if (!kept.contains(file, Qt::CaseInsensitive))
            files << file;
    if (fs::fileExists(home + "\\quorrick.exe"))
        files << home + "\\quorrick.exe";
    return files;
}

void frmMain::deleteWorkFiles() { deleteWorkFiles(workFiles()); }

void frmMain::deleteWorkFiles(const QStringList& files)
{
    // The music ends with the program.
    tmrPlayback->stop();
    frmPlayer::unload();
    mainModule::debugLog("Deleting temporary work files and media ...", false);
    for (const QString& file : files)
        fs::remove(file);
    // The podcast temporary folder may be any folder (a drive root, a music folder): only
    // the files that podcast downloads put there are removed, never the user's own.
    const QStringList removed = rssMan::deleteTempDownloads();
    mainModule::debugLog("Podcast downloads removed from the temporary folder: " +
                             (removed.isEmpty() ? QString("none") : drives::toShown(removed.join(", "))),
                         false);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    // Every close goes through the exit question; the shut-down stages end the program.
    event->ignore();
    appLinks::get().confirmExit();
}
