#include "library/trashMan.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmTrash.h"
#include "library/libraryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QSet>
#include <vector>

namespace trashMan {
namespace {
std::vector<songPtr> g_trash{nullptr}; // slot 0 unused
bool g_yesToAll = false;
bool g_noToAll = false;  // "No to all" within one clearing of a drive
bool g_onDrive = false;  // deleteSongsOnDrive runs

bool validEntry(int n, const char* where)
{
    if (n >= 1 && n <= getCount())
        return true;
    mainModule::logError(QString("trashMan.") + where, "supplied song num (" + rt::str(n) + ") is invalid");
    return false;
}

QString pathOf(const song& s) { return s.fullFilenameWithPath(false); }

// Whether the entry names a file of this computer: a web address or a playlist line that no
// drive holds names none, and no file is ever deleted for it.
bool namesFile(const song& s) { return s.playlistLine().isEmpty(); }

bool marked(const song& s) { return s.deleteFile() && namesFile(s); }

// The list ("library", "MP3 player", "mix disc", "playlist") of a song that points at the entry's
// file now, or "" when no song does. A song points at its own file and, on the MP3 player and mix
// disc lists, at its copy once that is online. A list may have come to hold the entry's file again
// after the entry was trashed (a mix disc cleared and filled anew books the same copy names):
// then the file is the list's, and the trash never deletes it.
QString listUsingFile(const song& entry)
{
    const QString path = pathOf(entry);
    const QString name = path.mid(path.lastIndexOf('\\') + 1);
    const auto named = [&name](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; };
    const auto uses = [&](const songPtr& s) {
        if (!s || s.get() == &entry || !s->playlistLine().isEmpty())
            return false;
        if ((named(s->shortFilename()) || named(s->longFilename())) &&
            (fs::sameFile(pathOf(*s), path) || fs::sameFile(s->fullFilenameWithPath(true), path)))
            return true;
        const bool copyOnline = (s->listNum() == 1 || s->listNum() == 2) && !s->offline() && !s->copyPath().isEmpty();
        return copyOnline && named(s->copyFilename()) && fs::sameFile(s->copyPath() + s->copyFilename(), path);
    };
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        if (uses(libraryMan::songAt(n)))
            return "library";
    for (int n = 1; n <= mp3man::getSongCount(); ++n)
        if (uses(mp3man::getSongReference(n)))
            return "MP3 player";
    for (int n = 1; n <= mixDiscMan::getSongCount(); ++n)
        if (uses(mixDiscMan::songAt(n)))
            return "mix disc";
    for (int n = 1; n <= playlistMan::getSongCount(); ++n)
        if (uses(playlistMan::getSongReference(n)))
            return "playlist";
    return QString();
}

// True when the entry's file is to go: it is marked, and no song of a list uses it (that is
// logged, and the file stays).
bool fileToDelete(const song& s)
{
    if (!marked(s))
        return false;
    const QString list = listUsingFile(s);
    if (list.isEmpty())
        return true;
    mainModule::debugLog("Not deleting [" + pathOf(s) + "]: a song of the " + list + " list uses this file");
    return false;
}

void refillIfVisible()
{
    if (frmTrash::exists() && frmTrash::get()->isVisible())
        fillTrashGrid();
}

// Deletes the file, asking Retry/Cancel after each failure. False when the user cancelled.
bool deleteWithRetry(const QString& path)
{
    frmLog::get()->tLog("Deleting [" + path + "]");
    while (!toolBox::killAndConfirm(path)) {
        mainModule::setStatus("Failed to delete " + path, false);
        frmLog::get()->tLog(" -> failed");
        if (dialogs::msgBox("Failed to delete the file " + path + " this file may be in use by another application.",
                            dialogs::vbRetryCancel | dialogs::vbExclamation) != dialogs::vbRetry)
            return false;
    }
    frmLog::get()->tLog(" -> success");
    return true;
}
}

int getCount() { return static_cast<int>(g_trash.size()) - 1; }

songPtr entry(int n) { return n >= 1 && n <= getCount() ? g_trash[static_cast<size_t>(n)] : nullptr; }

void addSong(const songPtr& s)
{
    if (s)
        g_trash.push_back(s);
}

void showTrash()
{
    frmTrash* f = frmTrash::get();
    fillTrashGrid();
    dialogs::showModal(f);
}

bool hasFilesToDelete()
{
    for (int n = 1; n <= getCount(); ++n)
        if (marked(*g_trash[static_cast<size_t>(n)]))
            return true;
    return false;
}

void fillTrashGrid()
{
    if (!frmTrash::exists())
        return;
    FlexGrid* grid = frmTrash::get()->grid;
    grid->clearCells();
    grid->setFixedRows(0);
    grid->setRows(0);
    grid->setCols(9);
    grid->addItem("Restore\tDelete\t#\tDEL?\tArtist\tAlbum\tTitle\tFilename\tFolder");
    for (int n = 1; n <= getCount(); ++n) {
        const song& s = *g_trash[static_cast<size_t>(n)];
        // A tab inside a value would shift the cells after it.
        auto cell = [](QString v) { return v.replace('\t', ' '); };
        grid->addItem(QStringList{"RESTORE", "DELETE", rt::str(n), marked(s) ? "YES" : "NO", cell(s.artist()),
                                  cell(s.album()), cell(s.title()), cell(s.longFilename()), cell(s.folder())}
                          .join('\t'));
    }
    if (grid->rows() > 1) {
        grid->setFixedRows(1);
        const int widths[9] = {1000, 800, 465, 600, 1200, 1200, 1200, 1500, 2500};
        for (int c = 0; c < 9; ++c)
            grid->setColWidth(c, widths[c]);
    }
    for (int c = 0; c < 9; ++c)
        grid->setColAlignment(c, FlexGrid::LeftCenter);
}

void deleteSong(int n)
{
    if (!validEntry(n, "deleteSong"))
        return;
    songPtr s = g_trash[static_cast<size_t>(n)];
    const bool fromPlayer = s->listNum() == 1;
    const bool noQuestion = g_yesToAll || fromPlayer;
    if (fileToDelete(*s)) {
        const QString path = pathOf(*s);
        // The user marked the file for deletion; with the question switched off it goes
        // without one.
        bool remove = true;
        if (!noQuestion && frmSettings::get()->chkConfirmDelete->isChecked()) {
            if (g_onDrive && g_noToAll) {
                remove = false; // "No to all" keeps the files of the drive's other entries
            } else {
                toolBox::askConfirm("Are you sure you want to delete this file? : \r\n" + path, "Yes to all", "Yes",
                                    "No", "No to all");
                const int b = toolBox::confirmResult().button;
                g_yesToAll = b == 1;
                g_noToAll = b == 4;
                remove = b == 1 || b == 2;
            }
        }
        if (remove) {
            if (!deleteWithRetry(path))
                return; // the entry stays, still marked
            if (fromPlayer) {
                frmLog::get()->tLog("Attempting to remove folder: " + s->folder());
                toolBox::removeEmptyFolders(s->folder());
            }
        }
    }
    g_trash.erase(g_trash.begin() + n);
    refillIfVisible();
}

void restoreSong(int n)
{
    if (!validEntry(n, "restoreSong"))
        return;
    songPtr s = g_trash[static_cast<size_t>(n)];
    const bool marked = s->deleteFile();
    s->deleteFile(false); // the song comes back without the mark
    bool back = true;
    switch (s->listNum()) {
    case 0:
        back = libraryMan::restoreSongObject(*s);
        break;
    case 1:
        back = mp3man::restoreSongObject(*s);
        break;
    case 2:
        back = mixDiscMan::restoreSongObject(*s);
        break;
    case 3:
        back = playlistMan::restoreSongObject(*s);
        break;
    default:
        break;
    }
    // Refused (a CD track its list holds already): the entry stays as it was.
    if (!back) {
        s->deleteFile(marked);
        mainModule::setStatus(s->title() + " is on its list already, it stays in the trash", false);
        refillIfVisible();
        return;
    }
    deleteSong(n);
}

void toggleDeleteFile(int n)
{
    if (!validEntry(n, "toggleDeleteFile"))
        return;
    song& s = *g_trash[static_cast<size_t>(n)];
    if (!namesFile(s)) {
        dialogs::msgBox("This entry names no file on this computer: there is no file to delete.",
                        dialogs::vbOKOnly | dialogs::vbInformation);
        return;
    }
    const QString q = s.deleteFile() ? "Currently set to delete file, should I *NOT* delete this file?"
                                     : "Currently set *NOT* to delete file, should I delete this file?";
    if (dialogs::msgBox(q, dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbYes)
        s.deleteFile(!s.deleteFile());
    fillTrashGrid();
}

void restoreAll()
{
    // An entry that stays (its list refused it) is passed over, so the walk ends.
    int n = 1;
    while (n <= getCount()) {
        const songPtr s = entry(n);
        restoreSong(n);
        if (entry(n) == s)
            ++n;
        doEvents();
    }
}

void emptyTrash()
{
    mainModule::debugLog("Emptying trash");
    mainModule::debugLog("Deleting files that I'm supposed to delete");
    bool ignore = false;
    QSet<const song*> deleted;
    for (int n = 1; n <= getCount(); ++n) {
        const song& s = *g_trash[static_cast<size_t>(n)];
        if (!fileToDelete(s))
            continue;
        const QString path = pathOf(s);
        mainModule::debugLog(" DEL --> " + path);
        while (true) {
            if (toolBox::killAndConfirm(path)) {
                mainModule::debugLog(" --> Success");
                deleted.insert(&s);
                break;
            }
            mainModule::debugLog(" --> WARNING: FAILED TO DELETE FILE");
            if (ignore)
                break;
            const int a = dialogs::msgBox("Failed to delete the file " + path +
                                              " this file may be in use by another application.",
                                          dialogs::vbAbortRetryIgnore | dialogs::vbExclamation);
            if (a == dialogs::vbAbort) {
                // The entries whose files were deleted leave the trash; the others stay.
                std::erase_if(g_trash, [&deleted](const songPtr& t) { return t && deleted.contains(t.get()); });
                fillTrashGrid();
                return;
            }
            if (a == dialogs::vbIgnore) {
                ignore = true;
                break;
            }
        }
    }
    mainModule::debugLog(" --> Done");
    g_trash.assign(1, nullptr);
    fillTrashGrid();
}

void deleteSongsOnDrive(const QString& letter)
{
    frmTrash* f = frmTrash::get();
    fillTrashGrid();
    f->show();
    f->activateWindow();
    const QChar l = letter.isEmpty() ? QChar() : letter[0].toLower();
    g_onDrive = true;
    g_noToAll = false;
    struct End {
        ~End() { g_onDrive = false; g_noToAll = false; }
    } end;
    // Entries left behind (the user kept their file) are passed over, so the search ends.
    int from = 1;
    while (true) {
        int found = 0;
        for (int n = from; n <= getCount(); ++n) {
            const QString folder = g_trash[static_cast<size_t>(n)]->folder();
            if (!folder.isEmpty() && !l.isNull() && folder[0].toLower() == l) {
                found = n;
                break;
            }
        }
        if (found == 0)
            return;
        const int before = getCount();
        deleteSong(found);
        doEvents();
        from = getCount() < before ? found : found + 1;
    }
}

void reset()
{
    g_trash.assign(1, nullptr);
    g_yesToAll = false;
    g_noToAll = false;
    g_onDrive = false;
    if (frmTrash::exists())
        frmTrash::unload();
}

}
