// The library's songs and the module's state, the library file's name, the busy refusal, saving, and a new or closed library.
#include "library/libraryMan/libraryManState.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "lists/songList.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/recoveryMan.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include <QElapsedTimer>
#include <QHash>
#include <QScopedValueRollback>
#include <algorithm>

namespace libraryMan {

// ---- Library list and its file

namespace detail {
QString g_libraryFile;
QString g_libraryFileText;

// The library file text, also shown in the main window's library file box.
void setLibraryFileText(const QString& text)
{
    g_libraryFileText = text;
    if (frmMain::exists())
        frmMain::get()->ctxtLibraryFile->setText(text);
}
}

namespace {
int g_guessMode = 0;

// Every change of the library, counted as the unsaved mark is set: a save that lets the window
// answer tells by it whether the library changed meanwhile.
quint64 g_changes = 0;
}

namespace detail {
// The library's songs (with an ID index: a library may hold 100,000 songs), its view and its
// unsaved mark.
songList<song>& list()
{
    static songList<song> l = [] {
        songList<song> made({.mode = 0,
                             .name = "library",
                             .module = "libraryMan",
                             .markButton = 2,
                             .markCaption = "Save Library",
                             .redraw = refreshList,
                             .showChanged = [](bool changed) {
                                 if (changed)
                                     ++g_changes;
                             }});
        made.useIDIndex();
        return made;
    }();
    return l;
}

// The numbers of the library's file that songs were told apart from at an open, each with the new
// numbers of the songs that had it: a list entry under such a number may be one of theirs.
QHash<QString, QStringList> g_toldApart;

Busy g_busy = Busy::No;
// While a load runs: how many of the library's songs it held before the load began. Those are
// the library an end of the program keeps meanwhile (the songs of an appended file count only
// once the whole file is read).
int g_songsBeforeLoad = 0;

QElapsedTimer g_refusedAt;

void showError(int number, const QString& text, const QString& extra)
{
    dialogs::msgBox("Error #" + QString::number(number) + "\r\n" + text + extra, dialogs::vbOKOnly | dialogs::vbCritical);
}

// A library file over the cap, refused with a log line and a message.
void refuseLibraryFile(const QString& procedure, const QString& path, const fs::ReadResult& read)
{
    mainModule::logError(procedure, read.refusal(path));
    showError(7, read.refusal(path));
}
}

namespace {
// Saves to the library file, or asks for one when there is none.
void saveOrSaveAs()
{
    if (g_libraryFile.isEmpty())
        saveLibraryAs();
    else
        saveLibrary();
}

}

int getSongCount()
{
    return list().count();
}

songPtr songAt(int n)
{
    return list().ptr(n);
}

QString getLibraryFile()
{
    return g_libraryFile;
}

QString getLibraryFileText()
{
    return g_libraryFileText;
}

bool isDirty()
{
    return list().changed();
}

void setDirty(bool flag)
{
    list().setChanged(flag);
}

int getGuessMode()
{
    return g_guessMode;
}

void setGuessMode(int mode)
{
    g_guessMode = mode;
    registry::saveSetting("velloquin", "guessing", "mode", rt::str(mode));
}

namespace {
qint64 g_fileCap = 0;
}

qint64 fileCap()
{
    return g_fileCap > 0 ? g_fileCap : fs::cap::kLibrary;
}

void setFileCap(qint64 bytes)
{
    g_fileCap = bytes;
}

QString versionLine()
{
    return "<ver>" + mainModule::progVer() + "</ver>";
}

bool refusedWhileBusy(bool toExit)
{
    QString why;
    if (g_busy == Busy::Loading)
        why = "The library is still loading. Try again when it has finished.";
    else if (g_busy == Busy::Saving)
        why = "The library is still being saved. Try again when it has finished.";
    else if (g_busy == Busy::Merging)
        why = "Libraries are still being merged. Try again when that has finished.";
    else if (g_busy == Busy::Adding && !toExit)
        why = "Songs are still being added to the library. Try again when that has finished.";
    else if (g_busy == Busy::Linking && !toExit)
        why = "Remixes are still being set. Try again when that has finished.";
    else if (g_busy == Busy::Checking && !toExit)
        why = "The library's songs are still being checked. Try again when that has finished.";
    else if (g_busy == Busy::Closing && !toExit)
        why = "The library is still being closed. Try again when it has finished.";
    else if (g_busy == Busy::Searching && !toExit)
        why = "The library is still being searched. Try again when the search has finished.";
    else if (g_busy == Busy::Sorting && !toExit)
        why = "The library is still being sorted. Try again when the sort has finished.";
    if (why.isEmpty())
        return false;
    mainModule::setStatus(why, false);
    g_refusedAt.start();
    return true;
}

songPass::songPass(Busy busy) : m_busy(busy) {}

songPass::~songPass()
{
    if (m_holding && g_busy == m_busy)
        g_busy = m_before;
}

bool songPass::look()
{
    if (msSinceEvents() < kTurnMs)
        return !Application::programEnded();
    if (!m_inputHeld) {
        m_inputHeld = std::make_unique<QObject>();
        Application::refuseUserInput(m_inputHeld.get());
        if (g_busy == Busy::No) {
            m_holding = true;
            m_before = g_busy;
            g_busy = m_busy;
        }
    }
    doEvents();
    return !Application::programEnded();
}

bool writeLibraryFile(const QString& path, const std::function<void(int percent)>& progress, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // The songs the library holds as the write starts: the window may answer while it runs.
    // While a load runs, those it held before the load began. They are read through the list
    // (a copy of a large list's songs would hold the window before the first of them is
    // written); a change of the list's order meanwhile keeps the rest of them as they stood.
    const int held = g_busy == Busy::Loading ? std::min(g_songsBeforeLoad, getSongCount()) : getSongCount();
    songList<song>::heldItems songs(list(), held);
    const qint64 count = songs.count();
    // Written a block at a time to a temporary file renamed over the old one: a failed write
    // leaves the old file whole, and a library of any size costs one block of memory. A file
    // the open would refuse is not made: the old one stays.
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    const qint64 cap = fileCap();
    // A file past the cap is refused before a byte of it is written: the records' sizes are
    // counted first (the window answers meanwhile, as it does while they are written). A
    // duration measured as its record is written may still take the file past the cap: the
    // write below stops there.
    // The count reads the songs through a pass of its own: the write's pass starts at the first
    // song, as the list stood, whatever changes meanwhile.
    qint64 needed = versionLine().toUtf8().size() + 2;
    {
        songList<song>::heldItems counted(list(), held);
        for (qint64 i = 0; needed <= cap && i < count; ++i) {
            needed += counted.at(static_cast<int>(i + 1)).recordSize();
            if ((i & 255) == 255 && progress && msSinceEvents() >= songPass::kTurnMs)
                progress(0);
        }
    }
    if (needed > cap) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    qint64 written = 0;
    fs::BlockWriter file(path);
    textOut f;
    f.bytes().reserve(kBlock + 64 * 1024);
    f.writeLine(versionLine());
    // The progress shows, and the window answers, at the first song and then whenever the
    // message loop last ran kTurnMs ago, the clock looked at every few songs: a percent of a
    // large library takes far longer than the window may go without answering.
    constexpr qint64 kLookEvery = 64;
    bool shownOnce = false;
    for (qint64 i = 0; file.ok() && i < count; ++i) {
        songs.at(static_cast<int>(i + 1)).saveSelf(f);
        if (f.bytes().size() >= kBlock) {
            written += f.bytes().size();
            if (written > cap)
                break;
            file.write(f.bytes());
            f.bytes().resize(0);
        }
        if (!progress)
            continue;
        if (!shownOnce || ((i + 1) % kLookEvery == 0 && msSinceEvents() >= songPass::kTurnMs)) {
            shownOnce = true;
            progress(static_cast<int>((i + 1) * 100 / count));
        }
    }
    if (written <= cap)
        written += f.bytes().size();
    if (written > cap) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    if (!file.write(f.bytes()))
        return false;
    // The file goes to the disk and takes the old one's place (a large file may take a busy disk
    // a while): the window answers meanwhile as it did while the songs were written.
    if (!progress)
        return file.commit();
    return file.commit([&progress] {
        if (msSinceEvents() >= songPass::kTurnMs)
            progress(100);
    });
}

namespace {
bool writeSave();
}

void saveLibrary()
{
    writeSave();
}

namespace {
// The save; true when the library's file was written whole (a change made meanwhile may still
// leave the library unsaved).
bool writeSave()
{
    if (refusedWhileBusy())
        return false;
    if (g_libraryFile.isEmpty()) {
        dialogs::msgBox("Save what library?  You don't have one open.", dialogs::vbOKOnly);
        return false;
    }
    const QScopedValueRollback<Busy> busy(g_busy, Busy::Saving); // put back at the end
    // The window answers while the save runs: the save writes the songs the library held when
    // it started into the file it started with, and the library counts as saved only when that
    // file is whole in place and nothing changed meanwhile.
    const QString path = g_libraryFile;
    const quint64 changesBefore = g_changes;
    g_refusedAt.invalidate();
    bool tooLarge = false;
    const bool written = writeLibraryFile(
        path,
        [](int percent) {
        // A command refused meanwhile stays readable a while.
        if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
                frmMain::get()->lbStatus->setText("Saving library " + QString::number(percent) + "% complete...");
            doEvents();
        },
        &tooLarge);
    if (!written && tooLarge) {
        setDirty(true);
        const QString shown = drives::toShown(path);
        mainModule::logError("libraryMan.saveLibrary", "7 File too large [" + shown +
                                                           "] : the library would take more than " +
                                                           QString::number(fileCap()) + " bytes, at most " +
                                                           QString::number(fileCap()));
        mainModule::setStatus("Library not saved: it is too large for one library file", false);
        dialogs::msgBox("Could not save the library to [" + shown + "]." + "\r\n" +
                            "Its file would be larger than " + rt::format(double(fileCap()), "###,###,###,###") +
                            " bytes, the most a library file may have, and could not be opened again." +
                            "\r\n" + "The file on disk was left as it was; your changes are not saved.",
                        dialogs::vbOKOnly | dialogs::vbCritical);
        return false;
    }
    if (!written) {
        setDirty(true);
        const QString shown = drives::toShown(path);
        mainModule::logError("libraryMan.saveLibrary", "75 could not write the library file [" + shown + "]");
        mainModule::setStatus("Library not saved: could not write " + shown, false);
        dialogs::msgBox("Could not save the library to [" + shown + "]." + "\r\n" +
                            "The file on disk was left as it was; your changes are not saved.",
                        dialogs::vbOKOnly | dialogs::vbCritical);
        return false;
    }
    // A change made while the save let the window answer may not be in the file.
    if (g_changes == changesBefore)
        setDirty(false);
    // The file now holds the library: the next start opens it, as it would one opened, and asks
    // nothing about a copy kept of it at an end (one that came during this save included).
    registry::saveSetting("velloquin", "general", "libraryFile", path);
    recoveryMan::forgetSavedLists();
    mainModule::setStatus("Saved " + drives::toShown(path));
    return true;
}
}

void saveLibraryAs()
{
    if (refusedWhileBusy())
        return;
    const QString name = dialogs::getSaveFileNameOfKind("Save Library As", kLibraryFilter, g_libraryFile);
    if (name.isEmpty())
        return;
    // The library takes the new name only once its file is there: a save that failed leaves it
    // with the file it had.
    const QString before = g_libraryFile, beforeText = g_libraryFileText;
    g_libraryFile = name;
    setLibraryFileText(name);
    if (!writeSave()) {
        g_libraryFile = before;
        setLibraryFileText(beforeText);
    }
}

namespace {
// Asks whether to save the unsaved library (Yes/No/Cancel); false when the user cancelled or
// the save did not happen: the library stays.
bool offerSave(const QString& question)
{
    const int a = dialogs::msgBox(question, dialogs::vbYesNoCancel | dialogs::vbQuestion);
    if (a == dialogs::vbCancel)
        return false;
    if (a == dialogs::vbYes)
        saveOrSaveAs();
    return a != dialogs::vbYes || !isDirty();
}
}

namespace detail {
// The details window's open edits go into their song before the library is replaced, so that
// the offer to save covers them; the window then closes.
void storeOpenEdits()
{
    if (frmSongDetails::visibleNow())
        frmSongDetails::unload();
}
}

bool newLibrary()
{
    if (refusedWhileBusy())
        return false;
    storeOpenEdits();
    if (isDirty() && !offerSave("Save current library before closing?"))
        return false;
    // The question about an existing file is asked once, below.
    QString name = dialogs::getSaveFileName("New Library", kLibraryFilter, QString(), false);
    if (name.isEmpty())
        return false;
    if (!name.endsWith(".vql", Qt::CaseInsensitive))
        name += ".vql";
    if (toolBox::fileExists(name) &&
        dialogs::msgBox("That file already exists, overwrite?", dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
        return false;
    closeLibrary(false);
    g_libraryFile = name;
    setLibraryFileText(name);
    mainModule::setStatus("New library created");
    list().redrawIfShown();
    return true;
}

bool closeLibrary(bool ask)
{
    if (refusedWhileBusy())
        return false;
    if (ask)
        storeOpenEdits();
    if (isDirty() && ask && !offerSave("Save changes to library before closing?"))
        return false;
    g_toldApart.clear();
    g_libraryFile.clear();
    setLibraryFileText(QString());
    // What was not saved was let go of (No): the empty list has nothing left to save.
    setDirty(false);
    emptyList();
    return true;
}

namespace detail {
void emptyList()
{
    std::vector<songPtr> gone = list().takeAll();
    if (gone.size() <= 1)
        return;
    songPass pass(Busy::Closing);
    // The blocks of each few thousand songs are filed as they go, not all of a million songs'
    // at the next large request, in one piece (the table of held numbers, made smaller as they
    // go, makes one).
    constexpr size_t kFiledEvery = 4096;
    while (!gone.empty()) {
        gone.pop_back();
        if (gone.size() % kFiledEvery == 0)
            heap::sortFreed();
        // An end of the program meanwhile: the rest goes at once.
        if (!pass.next())
            break;
    }
    gone.clear();
    // The memory the songs held leaves the process with them.
    heap::giveBack();
}
}

}
