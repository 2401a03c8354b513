#include "library/trashMan.h"
#include "platform/ui.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmTrash.h"
#include "library/libraryMan.h"
#include "lists/songList.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/Application.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace trashMan {
namespace {
std::vector<songPtr> g_trash{nullptr}; // slot 0 unused
quint64 g_changes = 0;                 // every change of the trash's entries
quint64 g_listSongsWalked = 0;         // songs of the lists walked to see which files they use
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

// The files the songs of the four lists point at, gathered once for a run over many entries
// (Empty Trash, a drive's entries): the songs whose file names are those of the entries asked
// about, by those names, and, the first time an entry of a name asks, the files those songs of
// the name reach. Each entry then costs one look at its own file, not a walk over every song of
// every list. The walk over the lists lets the window answer (`turn` is called every kLookEvery
// songs); the lists may change meanwhile: the songs are gathered again when a list has another
// count or other songs at its ends.
class ListFiles {
public:
    // The walk looks at the clock every kLookEvery songs, and lets the window answer once kTurnMs
    // have passed since it last did; from its first turn on, the user's input is held.
    static constexpr int kLookEvery = 1024;
    static constexpr qint64 kTurnMs = 20;

    // The entry will be asked about: its name is gathered with the others at the next walk.
    void want(const song& entry)
    {
        const QString name = fileNameOf(pathOf(entry)).toCaseFolded();
        if (!m_wanted.contains(name)) {
            m_wanted.insert(name);
            m_lengths.insert(name.size());
            m_gathered = false;
        }
    }

    // Walks the lists when the names asked about or the lists changed since the last walk;
    // false when the program ended meanwhile.
    bool gatherIfDue()
    {
        while (!m_gathered || m_shape != shapeNow())
            if (!gather())
                return false;
        return true;
    }

    // The list ("library", "MP3 player", "mix disc", "playlist") of a song that points at the
    // entry's file now, or "" when no song does (also when the program ended meanwhile). A song
    // points at its own file and, on the MP3 player and mix disc lists, at its copy once that is
    // online; it points at the entry's file when a path of its of the same file name (without
    // regard to case) reaches that file, also through another letter, another case of its names
    // or a link. A list may have come to hold the entry's file again after the entry was trashed
    // (a mix disc cleared and filled anew books the same copy names): then the file is the
    // list's, and the trash never deletes it.
    QString listUsing(const song& entry)
    {
        want(entry);
        if (!gatherIfDue())
            return QString();
        const QString path = pathOf(entry);
        const auto it = m_byName.find(fileNameOf(path).toCaseFolded());
        if (it == m_byName.end())
            return QString();
        const FileId file = idOf(path);
        if (!file.isFile)
            return QString();
        Name& name = *it;
        if (!name.looked)
            look(it.key(), name);
        const auto users = name.byFile.constFind(file.key());
        if (users == name.byFile.cend())
            return QString();
        for (const User* u : *users)
            if (u->s.get() != &entry)
                return u->list;
        return QString();
    }

private:
    struct User {
        songPtr s;
        const char* list;
    };
    // A file of the file system, as stat() tells it.
    struct FileId {
        bool isFile = false;
        dev_t dev = 0;
        ino_t ino = 0;
        QByteArray key() const
        {
            return QByteArray::number(quint64(dev)) + ':' + QByteArray::number(quint64(ino));
        }
    };
    // The songs of one file name, in list order, and once looked at, the files they reach.
    struct Name {
        std::vector<User> users;
        bool looked = false;
        QHash<QByteArray, std::vector<const User*>> byFile;
    };

    static QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf('\\') + 1); }

    static bool copyOnline(const song& s)
    {
        return (s.listNum() == 1 || s.listNum() == 2) && !s.offline() && !s.copyPath().isEmpty();
    }

    static FileId idOf(const QString& path)
    {
        QString host;
        struct stat st {};
        if (fs::statHost(path, host, st) && S_ISREG(st.st_mode))
            return {true, st.st_dev, st.st_ino};
        return {};
    }

    // The files the songs of the name reach: their own file (by its short and long name) when
    // either name is this one, their copy when its name is this one.
    static void look(const QString& folded, Name& name)
    {
        name.looked = true;
        for (const User& u : name.users) {
            const song& s = *u.s;
            QStringList paths;
            if (s.shortFilename().toCaseFolded() == folded || s.longFilename().toCaseFolded() == folded)
                paths << pathOf(s) << s.fullFilenameWithPath(true);
            if (copyOnline(s) && s.copyFilename().toCaseFolded() == folded)
                paths << s.copyPath() + s.copyFilename();
            paths.removeDuplicates();
            for (const QString& p : paths) {
                const FileId id = idOf(p);
                if (!id.isFile)
                    continue;
                std::vector<const User*>& users = name.byFile[id.key()];
                if (users.empty() || users.back() != &u)
                    users.push_back(&u);
            }
        }
    }

    // Calls f(song, list name) for every song of the four lists, in the order library, MP3
    // player, mix disc, playlist, and turn() every kLookEvery songs. False when the program
    // ended or a list changed while the window answered (the walk stops there).
    bool forEachListSong(const std::function<void(const songPtr&, const char* list)>& f)
    {
        const std::vector<const void*> shape = shapeNow();
        std::unique_ptr<QObject> inputHeld;
        int walked = 0;
        const auto walk = [&](int (*count)(), songPtr (*at)(int), const char* list) {
            for (int n = 1; n <= count(); ++n) {
                f(at(n), list);
                ++g_listSongsWalked;
                if (++walked % kLookEvery != 0 || msSinceEvents() < kTurnMs)
                    continue;
                if (!inputHeld) {
                    inputHeld = std::make_unique<QObject>();
                    Application::refuseUserInput(inputHeld.get());
                }
                doEvents();
                if (Application::programEnded() || shapeNow() != shape)
                    return false;
            }
            return true;
        };
        return walk(libraryMan::getSongCount, [](int n) { return libraryMan::songAt(n); }, "library") &&
               walk(mp3man::getSongCount, [](int n) { return mp3man::getSongReference(n); }, "MP3 player") &&
               walk(mixDiscMan::getSongCount, [](int n) { return mixDiscMan::songAt(n); }, "mix disc") &&
               walk(playlistMan::getSongCount, [](int n) { return playlistMan::getSongReference(n); }, "playlist");
    }

    // Whether a song's file name, as it is, may fold to a name asked about: a name of plain
    // ASCII keeps its length when folded.
    bool mayBeWanted(const QString& name) const
    {
        if (m_lengths.contains(name.size()))
            return true;
        for (const QChar c : name)
            if (c.unicode() >= 0x80)
                return true;
        return false;
    }

    // Each list's count and the songs at its ends.
    static std::vector<const void*> shapeNow()
    {
        std::vector<const void*> shape;
        const auto add = [&shape](int count, const songPtr& first, const songPtr& last) {
            shape.push_back(reinterpret_cast<const void*>(static_cast<quintptr>(count)));
            shape.push_back(first.get());
            shape.push_back(last.get());
        };
        // An empty list has no ends to ask for: its lookup would log a false error.
        const auto ends = [&add](int count, songPtr (*at)(int)) {
            add(count, count > 0 ? at(1) : nullptr, count > 0 ? at(count) : nullptr);
        };
        ends(libraryMan::getSongCount(), [](int n) { return libraryMan::songAt(n); });
        ends(mp3man::getSongCount(), [](int n) { return mp3man::getSongReference(n); });
        ends(mixDiscMan::getSongCount(), [](int n) { return mixDiscMan::songAt(n); });
        ends(playlistMan::getSongCount(), [](int n) { return playlistMan::getSongReference(n); });
        return shape;
    }

    // One walk over the lists; false when it did not end (the program ended, or a list changed:
    // gatherIfDue walks again).
    bool gather()
    {
        m_byName.clear();
        m_shape = shapeNow();
        m_gathered = true;
        const bool walked = forEachListSong([this](const songPtr& s, const char* list) {
            // A web address or a playlist line that no drive holds points at no file.
            if (!s || !s->playlistLine().isEmpty())
                return;
            const auto add = [&](const QString& name, const QString& notAgain1, const QString& notAgain2) {
                if (name.isEmpty() || !mayBeWanted(name))
                    return QString();
                const QString folded = name.toCaseFolded();
                if (folded != notAgain1 && folded != notAgain2 && m_wanted.contains(folded))
                    m_byName[folded].users.push_back({s, list});
                return folded;
            };
            const QString shortName = add(s->shortFilename(), QString(), QString());
            const QString longName = add(s->longFilename(), shortName, QString());
            if (copyOnline(*s))
                add(s->copyFilename(), shortName, longName);
        });
        if (!walked) {
            m_byName.clear();
            m_gathered = false;
            return !Application::programEnded();
        }
        return true;
    }

public:
    // Forgets what it gathered a part at a time, the window answering between parts (the names of
    // a million entries took a second to free in one go).
    void releaseInParts()
    {
        m_byName.clear();
        for (auto it = m_wanted.begin(); it != m_wanted.end();) {
            it = m_wanted.erase(it);
            if (m_wanted.size() % kLookEvery == 0 && msSinceEvents() >= kTurnMs)
                doEvents();
        }
        m_wanted = QSet<QString>();
    }

private:
    QSet<QString> m_wanted;  // the folded file names asked about
    QSet<qsizetype> m_lengths; // their lengths
    QHash<QString, Name> m_byName;
    std::vector<const void*> m_shape;
    bool m_gathered = false;
};

// The lists' files gathered for the run over a drive's entries (deleteSongsOnDrive); null
// otherwise.
ListFiles* g_driveListFiles = nullptr;

// True when the entry's file is to go: it is marked, and no song of a list uses it (that is
// logged, and the file stays).
bool fileToDelete(const song& s)
{
    if (!marked(s))
        return false;
    ListFiles once;
    const QString list = (g_driveListFiles ? g_driveListFiles : &once)->listUsing(s);
    // Once the program has ended, what the lists use is not known: the file stays.
    if (Application::programEnded())
        return false;
    if (list.isEmpty())
        return true;
    mainModule::debugLog("Not deleting [" + drives::toShown(pathOf(s)) + "]: a song of the " + list +
                         " list uses this file");
    return false;
}

// "1 file", "2 files".
QString filesText(int count) { return QString::number(count) + (count == 1 ? " file" : " files"); }

// The box that names the files not deleted: those a list still uses (each with its list), those
// that were not there, and those that could not be deleted; the first ones of many.
QString notDeletedText(const QStringList& kept, const QStringList& missing, const QStringList& failed)
{
    constexpr int kNamed = 20;
    const auto named = [](const QStringList& paths) {
        QStringList lines = paths.mid(0, kNamed);
        if (paths.size() > kNamed)
            lines << "... and " + QString::number(paths.size() - kNamed) + " more (the debug log names them all)";
        return lines.join("\r\n");
    };
    QStringList parts;
    if (!kept.isEmpty())
        parts << (kept.size() == 1 ? QString("This file was not deleted, because a song of a list still uses it:")
                                   : QString("These files were not deleted, because songs of the lists still use them:")) +
                     "\r\n" + named(kept);
    if (!missing.isEmpty())
        parts << (missing.size() == 1 ? QString("This file was not found:") : QString("These files were not found:")) +
                     "\r\n" + named(missing);
    if (!failed.isEmpty())
        parts << (failed.size() == 1 ? QString("This file could not be deleted:")
                                     : QString("These files could not be deleted:")) +
                     "\r\n" + named(failed);
    return parts.join("\r\n\r\n");
}

// Drops the last references of songs that left the trash a part at a time, the window answering
// between parts (a million songs freed in one go held it for over a second).
void releaseInParts(std::vector<songPtr>& songs)
{
    while (!songs.empty()) {
        songs.pop_back();
        if (songs.size() % ListFiles::kLookEvery == 0 && msSinceEvents() >= ListFiles::kTurnMs)
            doEvents();
    }
}

void refillIfVisible()
{
    if (frmTrash::exists() && frmTrash::get()->isVisible())
        fillTrashGrid();
}

// Deletes the file, asking Retry/Cancel after each failure. False when the user cancelled.
bool deleteWithRetry(const QString& path)
{
    const QString shown = drives::toShown(path);
    frmLog::get()->tLog("Deleting [" + shown + "]");
    while (!toolBox::killAndConfirm(path)) {
        mainModule::setStatus("Failed to delete " + shown, false);
        frmLog::get()->tLog(" -> failed");
        if (dialogs::msgBox("Failed to delete the file " + shown + " this file may be in use by another application.",
                            dialogs::vbRetryCancel | dialogs::vbExclamation) != dialogs::vbRetry)
            return false;
    }
    frmLog::get()->tLog(" -> success");
    return true;
}
}

int getCount() { return static_cast<int>(g_trash.size()) - 1; }

quint64 listSongsWalked() { return g_listSongsWalked; }

songPtr entry(int n) { return n >= 1 && n <= getCount() ? g_trash[static_cast<size_t>(n)] : nullptr; }

void addSong(const songPtr& s)
{
    if (s) {
        g_trash.push_back(s);
        ++g_changes;
    }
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

namespace {
// A trash of more entries than this has its rows written as they come into view: the cells of a
// million rows are far more than a window can take in one step (or hold). A smaller trash is
// written whole.
constexpr int kRowsWrittenWhole = 1000;
QString rowText(int n)
{
    const song& s = *g_trash[static_cast<size_t>(n)];
    // A tab inside a value would shift the cells after it.
    auto cell = [](QString v) { return v.replace('\t', ' '); };
    return QStringList{"RESTORE", "DELETE", rt::str(n), marked(s) ? "YES" : "NO", cell(s.artist()),
                       cell(s.album()), cell(s.title()), cell(s.longFilename()), cell(s.folder())}
        .join('\t');
}

const char* const kHead = "Restore\tDelete\t#\tDEL?\tArtist\tAlbum\tTitle\tFilename\tFolder";

void setColumns(FlexGrid* grid)
{
    if (grid->rows() > 1) {
        // The head is styled as fixed once (a grid whose head is fixed already keeps its rows'
        // styles: each row added takes the style of its place).
        if (grid->fixedRows() != 1)
            grid->setFixedRows(1);
        const int widths[9] = {1000, 800, 465, 600, 1200, 1200, 1200, 1500, 2500};
        for (int c = 0; c < 9; ++c)
            grid->setColWidth(c, widths[c]);
    }
    // Every cell is made with its column's alignment; a column of another one is set anew.
    for (int c = 0; c < 9; ++c)
        if (grid->colAlignment(c) != FlexGrid::LeftCenter)
            grid->setColAlignment(c, FlexGrid::LeftCenter);
}

// Writes the cells of grid row r: entry r.
void writeRow(FlexGrid* grid, int r)
{
    if (r < 1 || r > getCount())
        return;
    const QStringList cells = rowText(r).split('\t');
    for (int c = 0; c < 9; ++c)
        grid->setTextMatrix(r, c, cells[c]);
}

void fillTrashGridNow()
{
    if (!frmTrash::exists())
        return;
    FlexGrid* grid = frmTrash::get()->grid;
    const int count = getCount();
    // A long grid's rows go first, each at no more than the cost of its cells (emptying and
    // restyling them one by one took seconds for a million).
    if (grid->rows() > kRowsWrittenWhole + 1)
        grid->setRows(1);
    if (count <= kRowsWrittenWhole) {
        grid->setRowWriter({});
        grid->clearCells();
        grid->setFixedRows(0);
        grid->setRows(0);
        grid->setCols(9);
        grid->setNameColumns({7, 8}); // the file's name and folder
        grid->addItem(kHead);
        for (int n = 1; n <= count; ++n)
            grid->addItem(rowText(n));
        setColumns(grid);
        return;
    }
    // A long trash: every row is there (the grid scrolls over all of them), and the cells of the
    // rows in view are written, the others as they come into view. The head stays as it is when
    // the grid has it already; the rows of another length are added or taken at the end.
    const bool headThere = grid->writesRowsInView() && grid->rows() >= 1 && grid->columnCount() == 9 &&
                           grid->fixedRows() == 1;
    if (!headThere) {
        grid->setRowWriter({});
        grid->clearCells();
        grid->setFixedRows(0);
        grid->setRows(0);
        grid->setCols(9);
        grid->setNameColumns({7, 8});
        grid->addItem(kHead);
        // The head fixed while it has a row under it and no more (the fix restyles every row).
        grid->setRows(2);
        grid->setFixedRows(1);
        grid->setRowWriter([grid](int r) { writeRow(grid, r); });
    }
    grid->setRows(count + 1);
    // The rows written before may show other entries now: emptied, and written again in view.
    grid->forgetWrittenRows();
    setColumns(grid);
    grid->writeRowsInView();
}
}

void fillTrashGrid()
{
    if (!frmTrash::exists())
        return;
    // During a bulk change (Restore All) the rows are drawn once it ends, or as the window answers.
    static const char key = 0;
    if (!bulkChange::defer(&key, fillTrashGridNow))
        fillTrashGridNow();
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
                frmLog::get()->tLog("Attempting to remove folder: " + drives::toShown(s->folder()));
                toolBox::removeEmptyFolders(s->folder());
            }
        }
    }
    g_trash.erase(g_trash.begin() + n);
    ++g_changes;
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
    // The entries go back in the trash's order as one add run: each list checks them against
    // tables of its songs (not a walk over it for each), appends them, and takes their moves back
    // to their old numbers at once when all are in; the lists and the trash are drawn once, and
    // what each entry says is said in turn. An entry its list refuses stays, as it was.
    const commandHold held;
    std::vector<songPtr> entries(g_trash.begin() + 1, g_trash.end());
    QSet<const song*> back;
    std::vector<songPtr> gone; // the entries taken back, freed once the run has ended
    {
        addRun run(true);
        std::array<std::unique_ptr<restoreRun>, 4> runs;
        // An entry that left the trash while the window answered stays gone.
        quint64 seen = g_changes;
        bool changed = false;
        QSet<const song*> there; // the entries now, once the trash changed meanwhile
        // A song taken back may look at its file (its length when it has none): each folder is
        // looked at, and listed when a name is missing from it, once for the whole run. What runs
        // while the window answers sees the folders as they are then.
        fs::FolderListings listings;
        // The errors of songs whose files are gone are written in one go now and then, the first
        // few of each kind and then counted, not one line a song.
        const mainModule::debugLogBatch logBatch;
        for (const songPtr& s : entries) {
            if (g_changes != seen) {
                there.clear();
                for (int n = 1; n <= getCount(); ++n)
                    there.insert(g_trash[static_cast<size_t>(n)].get());
                seen = g_changes;
                changed = true;
            }
            if (changed && !there.contains(s.get()))
                continue;
            const bool marked = s->deleteFile();
            s->deleteFile(false); // the song comes back without the mark
            const int list = s->listNum();
            std::unique_ptr<restoreRun>& r = runs[static_cast<size_t>(std::clamp(list, 0, 3))];
            if (list >= 0 && list <= 3 && !r)
                r = list == 0 ? libraryMan::beginRestore()
                    : list == 1 ? mp3man::beginRestore()
                    : list == 2 ? mixDiscMan::beginRestore()
                                : playlistMan::beginRestore();
            if (list < 0 || list > 3 || r->take(*s)) {
                back.insert(s.get());
            } else {
                // Refused (a CD track its list holds already): the entry stays as it was.
                s->deleteFile(marked);
                bulkChange::say(s->title() + " is on its list already, it stays in the trash");
            }
            bool going = true;
            listings.outside([&run, &going] {
                going = run.turnIfDue();
                mainModule::debugLogBatch::turn();
            });
            if (!going)
                break; // the program ended
        }
        listings.outside([&runs] {
            for (const std::unique_ptr<restoreRun>& r : runs)
                if (r)
                    r->finish();
        });
        std::vector<songPtr> kept{nullptr};
        for (size_t n = 1; n < g_trash.size(); ++n)
            (back.contains(g_trash[n].get()) ? gone : kept).push_back(std::move(g_trash[n]));
        g_trash = std::move(kept);
        ++g_changes;
        fillTrashGrid();
    }
    entries.clear();
    releaseInParts(gone);
}

void emptyTrash()
{
    mainModule::debugLog("Emptying trash");
    mainModule::debugLog("Deleting files that I'm supposed to delete");
    // The run lets the window answer (each deletion, the walk over the lists): the user's input
    // waits meanwhile, but for the questions the run asks.
    QObject inputHeld;
    Application::refuseUserInput(&inputHeld);
    bool ignore = false;
    QSet<const song*> deleted;
    const auto stopped = [&deleted](const QString& why) {
        // The entries whose files were deleted leave the trash; the others stay.
        std::erase_if(g_trash, [&deleted](const songPtr& t) { return t && deleted.contains(t.get()); });
        ++g_changes;
        fillTrashGrid();
        mainModule::setStatus(why + ": " + filesText(static_cast<int>(deleted.size())) +
                                  " deleted, the other entries stay in the trash",
                              false);
    };
    ListFiles listFiles;
    // The lines of the run are written in one go now and then.
    const mainModule::debugLogBatch logBatch;
    std::vector<songPtr> entries;
    {
        // The marked entries, gathered as the window answers (the trash is held meanwhile).
        std::vector<songPtr> trash(g_trash.begin() + 1, g_trash.end());
        for (size_t i = 0; i < trash.size(); ++i) {
            if (marked(*trash[i])) {
                entries.push_back(trash[i]);
                listFiles.want(*entries.back());
            }
            if (i % ListFiles::kLookEvery == 0 && msSinceEvents() >= ListFiles::kTurnMs) {
                doEvents();
                if (Application::programEnded()) {
                    stopped("Emptying the trash stopped");
                    return;
                }
            }
        }
    }
    // The files a list still uses stay; the user is told of them all at once, at the end, with
    // the files that were not there and those that could not be deleted.
    QStringList kept, missing, failed;
    // Each folder is looked at, and listed when a name is missing from it, once for the whole
    // emptying: thousands of files gone from one folder (or from folders gone from one large music
    // folder) cost a look each, not a listing each. What runs while the window answers (the walk
    // over the lists, a deletion, a question) sees the folders as they are then.
    fs::FolderListings listings;
    for (const songPtr& entry : entries) {
        const song& s = *entry;
        const QString path = pathOf(s);
        const QString shown = drives::toShown(path);
        bool stop = false, next = false;
        listings.outside([&] {
            const QString list = listFiles.listUsing(s);
            // Once the program has ended nobody answers: the emptying stops as on Abort.
            if (Application::programEnded()) {
                stop = true;
                return;
            }
            if (!list.isEmpty()) {
                // Logged at the usual level: the box below names only the first of many.
                mainModule::debugLog("Not deleting [" + shown + "]: a song of the " + list + " list uses this file", true);
                kept << shown + " (" + list + ")";
                next = true;
                return;
            }
            mainModule::debugLog(" DEL --> " + shown);
        });
        if (stop) {
            stopped("Emptying the trash stopped");
            return;
        }
        if (next)
            continue;
        const bool there = fs::exists(path);
        listings.outside([&] {
            // A file that is not there is not deleted: it is named, not counted. A run of such
            // files lets the window answer now and then, as a deletion does.
            if (!there) {
                mainModule::debugLog(" --> WARNING: FILE NOT FOUND", true);
                missing << shown;
                if (msSinceEvents() >= ListFiles::kTurnMs) {
                    doEvents();
                    mainModule::debugLogBatch::turn();
                }
                return;
            }
            while (true) {
                if (toolBox::killAndConfirm(path)) {
                    mainModule::debugLog(" --> Success");
                    deleted.insert(&s);
                    return;
                }
                mainModule::debugLog(" --> WARNING: FAILED TO DELETE FILE");
                if (ignore) {
                    failed << shown;
                    return;
                }
                const int a = dialogs::msgBox("Failed to delete the file " + shown +
                                                  " this file may be in use by another application.",
                                              dialogs::vbAbortRetryIgnore | dialogs::vbExclamation);
                if (a == dialogs::vbAbort || Application::programEnded()) {
                    stop = true;
                    return;
                }
                if (a == dialogs::vbIgnore) {
                    ignore = true;
                    failed << shown;
                    return;
                }
            }
        });
        if (stop) {
            stopped("Emptying the trash stopped");
            return;
        }
    }
    mainModule::debugLog(" --> Done");
    std::vector<songPtr> gone(std::make_move_iterator(g_trash.begin() + 1), std::make_move_iterator(g_trash.end()));
    g_trash.assign(1, nullptr);
    ++g_changes;
    fillTrashGrid();
    QString said = "Trash emptied";
    if (!entries.empty())
        said += ": " + filesText(static_cast<int>(deleted.size())) + " deleted";
    if (!missing.isEmpty())
        said += ", " + QString::number(missing.size()) + " not found";
    if (!failed.isEmpty())
        said += ", " + QString::number(failed.size()) + " could not be deleted";
    if (!kept.isEmpty())
        said += ", " + filesText(static_cast<int>(kept.size())) + " kept because a list still uses " +
                (kept.size() == 1 ? "it" : "them");
    mainModule::setStatus(said, false);
    if (!kept.isEmpty() || !missing.isEmpty() || !failed.isEmpty())
        dialogs::msgBox(notDeletedText(kept, missing, failed), dialogs::vbOKOnly | dialogs::vbInformation);
    entries.clear();
    releaseInParts(gone);
    listFiles.releaseInParts();
}

void deleteSongsOnDrive(const QString& letter)
{
    frmTrash* f = frmTrash::get();
    fillTrashGrid();
    ui::showRestored(f);
    const QChar l = letter.isEmpty() ? QChar() : letter[0].toLower();
    g_onDrive = true;
    g_noToAll = false;
    ListFiles listFiles;
    for (int n = 1; n <= getCount(); ++n) {
        const song& s = *g_trash[static_cast<size_t>(n)];
        if (marked(s) && !s.folder().isEmpty() && !l.isNull() && s.folder()[0].toLower() == l)
            listFiles.want(s);
    }
    g_driveListFiles = &listFiles;
    struct End {
        ~End()
        {
            g_onDrive = false;
            g_noToAll = false;
            g_driveListFiles = nullptr;
        }
    } end;
    // Entries left behind (the user kept their file) are passed over, so the search ends.
    const commandHold held;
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
    ++g_changes;
    g_yesToAll = false;
    g_noToAll = false;
    g_onDrive = false;
    if (frmTrash::exists())
        frmTrash::unload();
}

}
