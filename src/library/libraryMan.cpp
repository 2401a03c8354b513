#include "library/libraryMan.h"
#include "core/appLinks.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/frmLog.h"
#include "core/heldID.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "core/clsThread.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/binfile.h"
#include "platform/questions.h"
#include "platform/shell.h"
#include "platform/sortedList.h"
#include "platform/textfile.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSet>
#include <QUrl>
#include <cmath>
#include <optional>
#include <cstring>
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "mainwindow/recoveryMan.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "mainwindow/frmSongDetails.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/heap.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"

#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/textfile.h"
#include "moods/genreManager.h"
#include <array>
#include <unordered_set>
#include <QHash>
#include <QSet>
#include <cmath>
#include <optional>
#include <algorithm>
#include <cmath>
#include <optional>
#include "core/frmSettings.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

namespace libraryMan {

// ---- Library list and its file

namespace {
const QString kLibraryFilter = "Velloquin Library (*.vql)|*.vql|All Files (*.*)|*.*";

QString g_libraryFile;
QString g_libraryFileText;

// The library file text, also shown in the main window's library file box.
void setLibraryFileText(const QString& text)
{
    g_libraryFileText = text;
    if (frmMain::exists())
        frmMain::get()->ctxtLibraryFile->setText(text);
}
int g_guessMode = 0;

// Every change of the library, counted as the unsaved mark is set: a save that lets the window
// answer tells by it whether the library changed meanwhile.
quint64 g_changes = 0;

// The library's songs (with an ID index: a library may hold 100,000 songs), its view and its
// unsaved mark.
songList<song>& list()
{
    static songList<song> l = [] {
        songList<song> made({.mode = 0,
                             .name = "library",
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

// What runs on the library now and lets the window answer meanwhile. While a load or a save
// runs, no other load or save starts and the list is not replaced, merged into or closed: the
// save would write another list into its file, or the load's songs would go into another one.
enum class Busy { No, Loading, Saving, Adding, Merging, Linking };
Busy g_busy = Busy::No;
// While a load runs: how many of the library's songs it held before the load began. Those are
// the library an end of the program keeps meanwhile (the songs of an appended file count only
// once the whole file is read).
int g_songsBeforeLoad = 0;

// When a command was last refused: the save's progress leaves the refusal standing a while.
QElapsedTimer g_refusedAt;
constexpr qint64 kRefusalShownMs = 3000;

bool confirmVersionCheck()
{
    return frmSettings::get()->chkConfirmVQLVersion->isChecked();
}

// The confirm dialog's "Always" (1), "Yes" (2) and "No" (3); 0 when closed without a button.
int askAlwaysYesNo(const QString& text)
{
    toolBox::askConfirm(text, "Always", "Yes", "No", QString());
    return toolBox::confirmResult().button;
}

// Saves to the library file, or asks for one when there is none.
void saveOrSaveAs()
{
    if (g_libraryFile.isEmpty())
        saveLibraryAs();
    else
        saveLibrary();
}

void showError(int number, const QString& text, const QString& extra = QString())
{
    dialogs::msgBox("Error #" + QString::number(number) + "\r\n" + text + extra, dialogs::vbOKOnly | dialogs::vbCritical);
}

// What the user is told of song records cut short: the songs by number and title (or file
// name), the first few of many. atEnd: the last of them is where the file ends.
QString cutRecordsText(const std::vector<songPtr>& cuts, bool atEnd)
{
    constexpr size_t kNamed = 5;
    QStringList named;
    for (size_t i = 0; i < cuts.size() && i < kNamed; ++i) {
        const QString name = !cuts[i]->title().isEmpty() ? cuts[i]->title() : cuts[i]->longFilename();
        named << "song " + rt::str(cuts[i]->getNum()) + (name.isEmpty() ? QString() : " (" + name + ")");
    }
    if (cuts.size() > kNamed)
        named << QString::number(cuts.size() - kNamed) + " more";
    if (cuts.size() == 1)
        return (atEnd ? QString("The library file ends inside a song record: ")
                      : QString("A song record of the library file has no end (the next record begins inside it): ")) +
               named.first() + " may be missing some of its details. The songs read are kept.";
    const QString last = named.takeLast();
    return QString::number(cuts.size()) + " song records of the library file are cut short: " + named.join(", ") +
           " and " + last + " may be missing some of their details. The songs read are kept.";
}

// A library file over the cap, refused with a log line and a message.
void refuseLibraryFile(const QString& procedure, const QString& path, const fs::ReadResult& read)
{
    mainModule::logError(procedure, read.refusal(path));
    showError(7, read.refusal(path));
}

// Reads a library file whole; one over the cap is refused.
fs::ReadResult readLibraryFile(const QString& procedure, const QString& path, QByteArray& bytes)
{
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kSongList);
    if (read.tooLarge())
        refuseLibraryFile(procedure, path, read);
    return read;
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
    if (why.isEmpty())
        return false;
    mainModule::setStatus(why, false);
    g_refusedAt.start();
    return true;
}

bool writeLibraryFile(const QString& path, const std::function<void(int percent)>& progress)
{
    // The songs the library holds as the write starts: the window may answer while it runs.
    // While a load runs, those it held before the load began.
    const int held = g_busy == Busy::Loading ? std::min(g_songsBeforeLoad, getSongCount()) : getSongCount();
    std::vector<songPtr> songs;
    songs.reserve(static_cast<size_t>(held));
    for (int n = 1; n <= held; ++n)
        songs.push_back(list().ptr(n));
    const qint64 count = static_cast<qint64>(songs.size());
    // Written a block at a time to a temporary file renamed over the old one: a failed write
    // leaves the old file whole, and a library of any size costs one block of memory.
    constexpr qsizetype kBlock = qsizetype(1) << 20;
    fs::BlockWriter file(path);
    textOut f;
    f.bytes().reserve(kBlock + 64 * 1024);
    f.writeLine(versionLine());
    // The progress shows, and the window answers, as the percentage grows, at most every
    // hundredth of a second: more often is more than the eye can see, and in a small library
    // would cost the save more than its songs.
    constexpr qint64 kShowMs = 10;
    QElapsedTimer sinceShown;
    int shown = -1;
    for (qint64 i = 0; file.ok() && i < count; ++i) {
        songs[static_cast<size_t>(i)]->saveSelf(f);
        if (f.bytes().size() >= kBlock) {
            file.write(f.bytes());
            f.bytes().resize(0);
        }
        const int percent = static_cast<int>((i + 1) * 100 / count);
        if (percent != shown) {
            shown = percent;
            if (progress && (!sinceShown.isValid() || sinceShown.elapsed() >= kShowMs)) {
                progress(percent);
                sinceShown.start();
            }
        }
    }
    return file.write(f.bytes()) && file.commit();
}

void saveLibrary()
{
    if (refusedWhileBusy())
        return;
    if (g_libraryFile.isEmpty()) {
        dialogs::msgBox("Save what library?  You don't have one open.", dialogs::vbOKOnly);
        return;
    }
    const QScopedValueRollback<Busy> busy(g_busy, Busy::Saving); // put back at the end
    // The window answers while the save runs: the save writes the songs the library held when
    // it started into the file it started with, and the library counts as saved only when that
    // file is whole in place and nothing changed meanwhile.
    const QString path = g_libraryFile;
    const quint64 changesBefore = g_changes;
    g_refusedAt.invalidate();
    const bool written = writeLibraryFile(path, [](int percent) {
        // A command refused meanwhile stays readable a while.
        if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
            frmMain::get()->lbStatus->setText("Saving library " + QString::number(percent) + "% complete...");
        doEvents();
    });
    if (!written) {
        setDirty(true);
        mainModule::logError("libraryMan.saveLibrary", "75 could not write the library file [" + path + "]");
        mainModule::setStatus("Library not saved: could not write " + path, false);
        dialogs::msgBox("Could not save the library to [" + path + "]." + "\r\n" +
                            "The file on disk was left as it was; your changes are not saved.",
                        dialogs::vbOKOnly | dialogs::vbCritical);
        return;
    }
    // A change made while the save let the window answer may not be in the file.
    if (g_changes == changesBefore)
        setDirty(false);
    // The file now holds the library: the next start opens it, as it would one opened, and asks
    // nothing about a copy kept of it at an end (one that came during this save included).
    registry::saveSetting("velloquin", "general", "libraryFile", path);
    recoveryMan::forgetSavedLists();
    mainModule::setStatus("Saved " + path);
}

void saveLibraryAs()
{
    if (refusedWhileBusy())
        return;
    const QString name = dialogs::getSaveFileNameOfKind("Save Library As", kLibraryFilter, g_libraryFile);
    if (name.isEmpty())
        return;
    g_libraryFile = name;
    setLibraryFileText(name);
    saveLibrary();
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
    list().clear();
    g_toldApart.clear();
    // The memory the songs held leaves the process with them.
    heap::giveBack();
    g_libraryFile.clear();
    setLibraryFileText(QString());
    // What was not saved was let go of (No): the empty list has nothing left to save.
    setDirty(false);
    return true;
}

namespace {
QString bareFolder(const QString& folder)
{
    return folder.endsWith('\\') ? folder.chopped(1) : folder;
}

bool sameFile(const song& a, const song& b)
{
    return libraryMan::sameFile(a, b.folder(), b.longFilename());
}

// Whether a list's entry is one of the song s: an entry of its file, or a copy of it on a player.
bool entryOfSong(const song& entry, const song& s)
{
    return sameFile(entry, s) || (entry.listNum() == 1 && namesCopyOf(s, entry.longFilename()));
}

// Whether what holds the ID number id besides the library (an entry of the MP3 Player, Mix Disc or
// Playlist list, or of the trash) is the song s itself: entries of its file, its copies on a
// player, its own trashed self, kept from when the library was open before. A number that
// anything else holds (another song's entry, a feed item) is not s's.
bool heldOnlyBy(const QString& id, const song& s)
{
    bool own = false;
    const auto look = [&own, &s](const songPtr& entry) {
        if (!entry)
            return true;
        if (!entryOfSong(*entry, s))
            return false;
        own = true;
        return true;
    };
    if (const int n = playlistMan::getSongNumByID(id); n > 0 && !look(playlistMan::getSongReference(n)))
        return false;
    if (const double n = mp3man::getSongNumByID(id); n > 0 && !look(mp3man::getSongReference(n)))
        return false;
    if (const double n = mixDiscMan::getSongNumByID(id); n > 0 && !look(mixDiscMan::getSongReference(n)))
        return false;
    for (int n = 1; n <= trashMan::getCount(); ++n) {
        const songPtr entry = trashMan::entry(n);
        if (entry->IDnum() == id && !look(entry))
            return false;
    }
    return own;
}

// Of the songs `candidates`, those whose ID number a song before them holds, as a library written
// by an earlier version can have them: each takes a number of its own, and the log says so. The
// number is made from the file's record (its old number, its file, and how many records of that
// file had that number before it), so the same file gives the same numbers at every open and the
// lists saved meanwhile find their songs again; no other song of the library holds it, nor
// anything else but the song's own entries and copies. A record the file did not hold whole
// (`damaged`) never keeps a number that a whole record has: the whole ones are dealt with first,
// and a damaged record that came first with the number is told apart in its place, so a whole
// record has the same number whatever damage its neighbours took. A CD track keeps its number:
// it is its track's identity on the disc. The ID index is kept as the numbers change, not made
// anew. Returns how many took a new number.
int tellApartSharedIDs(const std::vector<int>& candidates, const std::unordered_set<const song*>& damaged)
{
    if (candidates.empty())
        return 0;
    const mainModule::debugLogBatch logBatch;
    const auto isDamaged = [&damaged](int n) { return !damaged.empty() && damaged.count(&list().at(n)) > 0; };
    std::vector<int> order;
    order.reserve(candidates.size());
    for (const int n : candidates)
        if (!isDamaged(n))
            order.push_back(n);
    const size_t wholeCount = order.size();
    for (const int n : candidates)
        if (isDamaged(n))
            order.push_back(n);
    // The candidates that kept their numbers (another case of an earlier song's number), by number.
    QHash<QString, int> kept;
    // Damaged records that held a number first and gave it up to a whole record.
    QSet<int> displaced;
    // How many records of a number and a file were told apart so far.
    QHash<QString, int> seen;
    int told = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const int n = order[i];
        song& s = list().at(n);
        const QString old = s.IDnum();
        const int first = list().numByID(old);
        const int holder = first > 0 && first != n && !displaced.contains(first) && list().at(first).IDnum() == old
                               ? first
                               : kept.value(old);
        if (holder == 0) {
            kept.insert(old, n);
            continue;
        }
        if (i < wholeCount && isDamaged(holder)) {
            displaced.insert(holder);
            kept.insert(old, n);
            order.push_back(holder);
            continue;
        }
        // The title names the song; a damaged record's title of megabytes is not written out whole.
        const QString named =
            "libraryMan.openLibrary() : song " + QString::number(n) + " [" + s.title().left(260) + "]";
        const QString holding = "the ID number " + old + " of song " + QString::number(holder);
        if (s.getFileType().toLower() == u"cda") {
            mainModule::debugLog(named + " is the CD track of song " + QString::number(holder) + ", both keep " + old,
                                 true);
            continue;
        }
        const QString file = fileLookupKey(s.folder(), s.longFilename());
        const QString seed = old + '\n' + file + '\n' + QString::number(seen[old + '\n' + file]++);
        s.IDnum(toolBox::makeDerivedID(seed, [&s](const QString& id) {
            if (list().numByID(id) > 0)
                return true;
            return heldID::holders(id) > 0 && !heldOnlyBy(id, s);
        }));
        g_toldApart[old] << s.IDnum();
        ++told;
        mainModule::debugLog(named + " had " + holding + ", it now has the ID number " + s.IDnum(), true);
    }
    return told;
}
}

bool sameFile(const song& s, const QString& folder, const QString& longName)
{
    return s.longFilename().compare(longName, Qt::CaseInsensitive) == 0 &&
           bareFolder(s.folder()).compare(bareFolder(folder), Qt::CaseInsensitive) == 0;
}

QString fileLookupKey(const QString& folder, const QString& longName)
{
    return (bareFolder(folder) + '\\' + longName).toLower();
}

std::vector<songPtr> songsListedAs(const QString& id)
{
    std::vector<songPtr> out;
    const auto add = [&out](const QString& number) {
        const songPtr s = list().ptr(list().numByID(number));
        if (s && s->IDnum() == number)
            out.push_back(s);
    };
    add(id);
    for (const QString& number : g_toldApart.value(id))
        add(number);
    return out;
}

bool namesCopyOf(const song& s, const QString& name)
{
    const QString copyName = s.copyFilename(); // the device-safe long name when none was given
    const auto names = [&s, &copyName](QStringView n) {
        return n.compare(s.longFilename(), Qt::CaseInsensitive) == 0 || n.compare(copyName, Qt::CaseInsensitive) == 0;
    };
    const auto digit = [&name](int i) { return name.at(i) >= u'0' && name.at(i) <= u'9'; };
    return names(name) || (name.size() > 5 && digit(0) && digit(1) && digit(2) && digit(3) && name.at(4) == u'-' &&
                           names(QStringView(name).mid(5)));
}

void songsByFile::make()
{
    m_made = true;
    m_first.reserve(getSongCount());
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr s = list().ptr(n);
        const QString key = fileLookupKey(s->folder(), s->longFilename());
        const auto it = m_first.constFind(key);
        if (it == m_first.cend())
            m_first.insert(key, s);
        else
            m_several.insert(key);
    }
}

songPtr songsByFile::found(const songPtr& s, const QString& folder, const QString& longName) const
{
    // The library may have changed meanwhile: the song must still be in it, with that file.
    if (!s || !sameFile(*s, folder, longName) || !songIDExists(s->IDnum()))
        return nullptr;
    return s;
}

songPtr songsByFile::first(const QString& folder, const QString& longName)
{
    if (!m_made)
        make();
    return found(m_first.value(fileLookupKey(folder, longName)), folder, longName);
}

songPtr songsByFile::only(const QString& folder, const QString& longName)
{
    if (!m_made)
        make();
    const QString key = fileLookupKey(folder, longName);
    return m_several.contains(key) ? nullptr : found(m_first.value(key), folder, longName);
}

songPtr songOfEntry(const QString& id, const QString& folder, const QString& longName, songsByFile& files, bool copy)
{
    const std::vector<songPtr> songs = id.isEmpty() ? std::vector<songPtr>{} : songsListedAs(id);
    if (songs.empty())
        return folder.isEmpty() || id.isEmpty() ? nullptr : files.only(folder, longName);
    for (const songPtr& s : songs)
        if (sameFile(*s, folder, longName))
            return s;
    if (copy)
        for (const songPtr& s : songs)
            if (namesCopyOf(*s, longName))
                return s;
    if (folder.isEmpty()) // an address, or a line naming no file here
        return songs.front();
    if (const songPtr own = files.first(folder, longName))
        return own;
    return songs.front();
}

int relinkListEntries()
{
    if (getSongCount() == 0)
        return 0;
    songsByFile files;
    int changed = 0;
    const auto relink = [&files, &changed](int count, const std::function<songPtr(int)>& entry, bool copies) {
        for (int n = 1; n <= count; ++n) {
            const songPtr e = entry(n);
            if (!e || !e->playlistLine().isEmpty() || e->getFileType().toLower() == u"cda")
                continue;
            const songPtr lib = songOfEntry(e->IDnum(), e->folder(), e->longFilename(), files, copies);
            if (!lib || lib->IDnum() == e->IDnum() || rt::val(lib->IDnum()) <= 0)
                continue;
            mainModule::debugLog("libraryMan.openLibrary() : the entry [" + e->fullFilenameWithPath(false).left(260) +
                                     "] of the " + (e->listNum() == 1 ? QString("mp3 player")
                                                    : e->listNum() == 2 ? QString("mix disc")
                                                                        : QString("playlist")) +
                                     " had the ID number " + e->IDnum() + ", it is the library song [" +
                                     lib->title().left(260) + "] of the ID number " + lib->IDnum(),
                                 false);
            e->cloneSelf(*lib, 1);
            ++changed;
        }
    };
    relink(playlistMan::getSongCount(), [](int n) { return playlistMan::getSongReference(n); }, false);
    relink(static_cast<int>(mp3man::getSongCount()), [](int n) { return mp3man::getSongReference(n); }, true);
    relink(static_cast<int>(mixDiscMan::getSongCount()), [](int n) { return mixDiscMan::getSongReference(n); }, false);
    return changed;
}

namespace {
// Opens a library file (see openLibrary). recovered: a recovery file, which the settings never
// name as the library's file.
void readLibrary(const QString& pathIn, bool recovered)
{
    if (refusedWhileBusy())
        return;
    QString path = pathIn;
    if (path.isEmpty()) {
        path = dialogs::getOpenFileName("Open Library", kLibraryFilter, QString());
        if (path.isEmpty())
            return;
    }

    enum class How { Fresh, Replace, Append } how = How::Fresh;
    if (getSongCount() >= 1) {
        const int a = dialogs::msgBox(QStringList{"Append to already loaded songs?",
                                                  "   YES = Add songs from the library to songs already loaded",
                                                  "    NO = Unload current songs and load the new library instead",
                                                  "CANCEL = Do nothing, leave things how they are"}
                                          .join("\r\n"),
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbCancel)
            return;
        how = a == dialogs::vbYes ? How::Append : How::Replace;
    }

    // Read a block at a time: a library of 100,000 songs is some 70 MB of text, which is not held
    // beside the songs made of it.
    fs::BlockReader file(path, fs::cap::kSongList);
    if (file.result().tooLarge()) {
        refuseLibraryFile("libraryMan.openLibrary", path, file.result());
        return;
    }
    if (!file.result()) {
        const int number = toolBox::fileExists(path) ? 70 : 53;
        showError(number, number == 53 ? "File not found" : "Permission denied", "\r\nFilename [" + path + "]");
        return;
    }
    textIn f(file);

    // The questions about the file come first: refusing leaves the current library as it was.
    bool firstIsSong = false;
    if (!f.atEnd()) {
        const QString first = f.readLine();
        if (first.left(5).toLower() != "<ver>" &&
            dialogs::msgBox("This does not appear to be a Velloquin Library file.Continue trying to load it anyway?",
                            dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbNo)
            return;
        if (confirmVersionCheck() && toolBox::compareVersion(first) == ">") {
            const int b = askAlwaysYesNo(QStringList{"This library file was created using a newer version of Velloquin.",
                                                     "Continuing to load this library may cause unexpected problems.",
                                                     "I would highly recommend obtaining and updated copy of Velloquin.",
                                                     "Continue loading?"}
                                             .join("\r\n"));
            if (b == 1) {
                frmSettings::get()->chkConfirmVQLVersion->setChecked(false);
                registry::saveSetting("velloquin", "confirmations", "vqlVersion", "0");
            }
            else if (b == 3)
                return;
        }
        firstIsSong = first.left(6).toLower() == "<song>";
    }

    // Now the file becomes the library; unsaved changes are offered for saving first.
    if (how == How::Replace)
        storeOpenEdits();
    if (how != How::Append && isDirty() && !closeLibrary(true))
        return;
    // The program ended while it asked: nothing more is read.
    if (Application::programEnded())
        return;
    // From here the list is this file's: a save or another load waits until it is read.
    const QScopedValueRollback<Busy> loading(g_busy, Busy::Loading); // put back at the end
    // An appended file's songs join the library, under that file's name and unsaved, once the
    // whole file is read: an end of the program meanwhile keeps the library as it was.
    g_refusedAt.invalidate();
    if (how == How::Append) {
        dialogs::msgBox("If you save the library, all songs will be stored in " + path, dialogs::vbOKOnly);
    } else {
        const bool held = getSongCount() > 0;
        list().clear();
        g_toldApart.clear();
        if (held)
            heap::giveBack(); // the songs let go of leave the process with their memory
        setDirty(false);
        g_libraryFile = path;
        setLibraryFileText(path);
    }
    g_songsBeforeLoad = getSongCount();
    // An end of the program stops the load (the end kept what there was to keep): the library
    // is left as it was before the load, the songs read of an appended file taken off again.
    const auto stopAtEnd = [&how, &path] {
        if (how == How::Append) {
            const bool dirty = isDirty();
            list().removeIf([](song& s) { return s.getNum() > g_songsBeforeLoad; });
            setDirty(dirty);
        } else {
            list().clear();
            g_libraryFile.clear();
        }
        mainModule::debugLog("libraryMan.openLibrary() : the program ended while [" + toolBox::escapeControls(path) +
                                 "] was read; the library is left as it was before",
                             false);
    };
    // The load's two messages show at once: a status bar dissolve would hold the load back by
    // half a second each.
    mainModule::setStatus("Reading library file contents...", false);
    doEvents();
    if (Application::programEnded()) {
        stopAtEnd();
        return;
    }
    // The window answers while the file is read, a block at a time and at least every 50 ms
    // however long its lines: it draws itself and shows how far the read is, a close of the
    // window or a library command is refused with a word (see refusedWhileBusy), and the
    // user's clicks and keys wait until the library is read, as they could change the list
    // the records go into.
    auto inputHeld = std::make_unique<QObject>();
    Application::refuseUserInput(inputHeld.get());
    QElapsedTimer sinceTurn;
    const qint64 length = std::max<qint64>(1, file.length());
    bool endCame = false;
    file.onEachBlock([&sinceTurn, &endCame, length](qint64 done) {
        if (endCame || (sinceTurn.isValid() && sinceTurn.elapsed() < 50))
            return;
        sinceTurn.start();
        // A command refused meanwhile stays readable a while.
        if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
            frmMain::get()->lbStatus->setText("Reading library file contents... " +
                                              QString::number(std::min<qint64>(100, done * 100 / length)) + "%");
        doEvents();
        endCame = Application::programEnded();
    });

    const int firstNew = getSongCount() + 1;
    // A record with a number too big for its field keeps the rest of its details, and the
    // records after it are read: a save then keeps every song.
    int damaged = 0;
    // A record cut short keeps what was read, and the user is told: a file cut short (a copy or
    // download that stopped) ends inside its last record; a record that lost its "</song>" ends
    // where the next one begins.
    std::vector<songPtr> cuts;
    bool cutAtEnd = false;
    // The records without an ID number: each gets the new one init would have given it once the
    // file is read, so that no number the file holds is made for one of them.
    std::vector<songPtr> unnumbered;
    // The songs whose ID number the ID index held already (in any case) when they came: the ones
    // that share a number with a song before them are among them. The index is made up to date
    // now (a lookup makes it), and the appends keep it so.
    std::vector<int> sharing;
    // The records the file did not hold whole (cut short, or with lines the reader could not
    // take): one that shares a number with a whole record is the one told apart.
    std::unordered_set<const song*> damagedRecords;
    list().numByID(QString());
    auto readRecord = [&] {
        // A new song as init makes one for no file.
        auto s = std::make_shared<song>();
        s->setNum(getSongCount() + 1, true);
        bool idRead = false;
        bool closed = false;
        bool allTaken = true;
        const bool whole = s->loadSelf(f, &idRead, &closed, &allTaken);
        if (endCame)
            return; // the record the end came in is not taken
        if (!idRead)
            unnumbered.push_back(s);
        if (!whole || !closed || !allTaken)
            damagedRecords.insert(s.get());
        if (!list().append(s) && idRead)
            sharing.push_back(getSongCount());
        if (whole && closed)
            return;
        const QString record = rt::str(getSongCount() - firstNew + 1);
        if (!whole) {
            ++damaged;
            mainModule::logError("libraryMan.openLibrary", "6 Overflow in record " + record + " of [" + path + "]");
        }
        if (!closed) {
            cuts.push_back(s);
            cutAtEnd = f.atEnd();
            mainModule::logError("libraryMan.openLibrary",
                                 "62 Input past end of file: " +
                                     (cutAtEnd ? "the file ends inside record " + record
                                               : "record " + record + " has no end, the next one begins inside it") +
                                     " of [" + path + "]");
        }
    };
    {
        // The songs and their texts take about twice the file's bytes; the list has room for as
        // many songs as the file can hold (every record the program writes takes more bytes than
        // this, all its keys included).
        const heap::Room room(file.length() * 5 / 2);
        constexpr qint64 kLeastRecordBytes = 512;
        list().reserve(static_cast<int>(std::min<qint64>(file.length() / kLeastRecordBytes, 1 << 24)));
        if (firstIsSong)
            readRecord();
        while (!endCame && !f.atEnd()) {
            if (song::recordStart(f.readLineBytes()))
                readRecord();
        }
    }
    file.onEachBlock({});
    inputHeld.reset();
    if (endCame) {
        stopAtEnd();
        return;
    }
    if (how == How::Append) {
        setLibraryFileText(g_libraryFileText + ";" + path);
        setDirty(true);
        g_libraryFile = path;
    }
    if (!recovered)
        registry::saveSetting("velloquin", "general", "libraryFile", g_libraryFile);
    // A file that grew past the cap while it was read: the songs read so far stay, the file is
    // not saved over (a save would drop the rest of it).
    if (file.result().tooLarge())
        refuseLibraryFile("libraryMan.openLibrary", path, file.result());
    if (damaged)
        showError(6, "Overflow", "\r\nFilename [" + path + "]");
    if (!cuts.empty())
        showError(62, cutRecordsText(cuts, cutAtEnd), "\r\nFilename [" + path + "]");
    // The songs that share a number are told apart first: their numbers do not depend on the new
    // random ones. Telling them apart is no change of the library: the next open tells them apart
    // alike.
    tellApartSharedIDs(sharing, damagedRecords);
    for (const songPtr& s : unnumbered)
        s->IDnum(toolBox::makeRandomID());

    // The lists opened before the library link their entries to the songs of their own files.
    if (relinkListEntries() > 0)
        listman::refreshList();
    verifyNeighborLinks();
    verifyAllRemixes();
    if (getSongCount() >= 1) {
        mainModule::setStatus("Library loaded, there are now " + rt::format(getSongCount(), "###,###,###") + " songs",
                              false);
        clearFilter(true);
        listman::forgetSearchText(0);
        frmMain::get()->txtFilter->clear();
        listman::switchMode(0);
        frmMain::get()->sldTopItem->setValue(1);
    } else {
        dialogs::msgBox("I could'nt find any songs in this file, are you SURE this is a Velloquin library file (.vql)?",
                        dialogs::vbOKOnly);
        g_libraryFile.clear();
        list().redrawIfShown();
    }
}

}

void openLibrary(const QString& path)
{
    readLibrary(path, false);
}

bool openRecoveredLibrary(const QString& file, const QString& original)
{
    if (!fs::fileExists(file) || !closeLibrary(true))
        return false;
    const QString last = registry::getSetting("velloquin", "general", "libraryFile", QString());
    // A library emptied and not saved comes back empty (the open would take it for no library).
    QByteArray head;
    if (!fs::readHead(file, 64 * 1024, head))
        return false;
    if (head.toLower().contains("<song>")) {
        readLibrary(file, true);
        // An end of the program stopped the load: the recovery file stays for the next start.
        if (getSongCount() == 0 || Application::programEnded())
            return false;
    }
    g_libraryFile = original;
    setLibraryFileText(original);
    registry::saveSetting("velloquin", "general", "libraryFile", original.isEmpty() ? last : original);
    setDirty(true);
    list().redrawIfShown();
    return true;
}

namespace {
// True when the bytes are plain ASCII.
bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Writes the merged file `name` from the library files; false when it was not written (the
// user was told why). Song records an input holds cut short (it ends inside one, or one lost its
// "</song>"): the merged file closes each with what it holds, and `cuts` names them.
bool writeMergedLibrary(const QString& name, const QStringList& lstLibraries, QStringList& cuts)
{
    // The files are read and written a block at a time: libraries of half a million songs are
    // some 350 MB of text each. Meanwhile the window answers as the open lets it: it shows how
    // far the merge is, the user's clicks wait, and a library command or the exit is refused
    // with a word (a save could write into a file being merged, an open could give the merged
    // file's name to another list).
    const QScopedValueRollback<Busy> merging(g_busy, Busy::Merging); // put back at the end
    g_refusedAt.invalidate();
    qint64 total = 0;
    for (const QString& path : lstLibraries)
        total += std::max<qint64>(0, fs::length(path));
    total = std::max<qint64>(1, total);
    qint64 before = 0; // the bytes of the files read whole
    mainModule::setStatus("Merging libraries...", false);
    // The progress goes from the status line however the merge ends.
    const auto progressGone = qScopeGuard([] {
        if (frmMain::get()->lbStatus->text().startsWith("Merging libraries..."))
            mainModule::setStatus(QString(), false);
    });
    doEvents();
    auto inputHeld = std::make_unique<QObject>();
    Application::refuseUserInput(inputHeld.get());
    QElapsedTimer sinceTurn;
    const auto turn = [&sinceTurn, &before, total](qint64 done) {
        if (sinceTurn.isValid() && sinceTurn.elapsed() < 50)
            return;
        sinceTurn.start();
        // A command refused meanwhile stays readable a while.
        if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
            frmMain::get()->lbStatus->setText("Merging libraries... " +
                                              QString::number(std::min<qint64>(100, (before + done) * 100 / total)) +
                                              "%");
        doEvents();
    };
    // An end of the program meanwhile stops the merge: the merged file is not made.
    const auto ended = [] { return Application::programEnded(); };

    constexpr qsizetype kBlock = qsizetype(1) << 20;
    fs::BlockWriter writer(name);
    textOut out;
    out.bytes().reserve(kBlock + 64 * 1024);
    out.writeLine(versionLine());
    for (const QString& path : lstLibraries) {
        fs::BlockReader file(path, fs::cap::kSongList);
        if (file.result().tooLarge()) {
            refuseLibraryFile("libraryMan.mergeLibraries", path, file.result());
            return false;
        }
        if (!file.result()) {
            showError(53, "File not found", "\r\nFilename [" + path + "]");
            return false;
        }
        file.onEachBlock(turn);
        textIn in(file);
        int records = 0;
        bool inRecord = false;
        QString title, longName; // of the record being copied
        const auto closeCut = [&] {
            out.writeLine("</song>");
            const QString shown = !title.isEmpty() ? title : longName;
            cuts << "[" + path + "] song " + QString::number(records) + (shown.isEmpty() ? QString() : " (" + shown + ")");
            mainModule::logError("libraryMan.mergeLibraries", "62 Input past end of file: record " +
                                                                  QString::number(records) + " of [" + path +
                                                                  "] is cut short");
        };
        while (!in.atEnd() && !ended()) {
            const QByteArrayView bytes = in.readLineBytes();
            if (song::recordStart(bytes)) {
                if (inRecord)
                    closeCut();
                inRecord = true;
                ++records;
                title.clear();
                longName.clear();
            } else if (inRecord && song::recordEnd(bytes, in)) {
                inRecord = false;
            } else if (inRecord) {
                // The record's title and file name name it when it is cut short.
                if (const qsizetype colon = bytes.indexOf(':'); colon > 0) {
                    const QByteArrayView key = bytes.first(colon).trimmed();
                    if (key.compare("title", Qt::CaseInsensitive) == 0)
                        title = in.decode(bytes.sliced(colon + 1)).trimmed();
                    else if (key.compare("longFilename", Qt::CaseInsensitive) == 0)
                        longName = in.decode(bytes.sliced(colon + 1)).trimmed();
                }
            }
            if (bytes.size() >= 5 && bytes.first(5).compare("<ver>", Qt::CaseInsensitive) == 0)
                continue;
            // A line of plain ASCII is the same bytes in the merged file; any other is written
            // as UTF-8 from its text.
            if (isAscii(bytes)) {
                out.bytes() += bytes;
                out.endLine();
            } else {
                out.writeLine(in.decode(bytes));
            }
            if (out.bytes().size() >= kBlock) {
                if (!writer.write(out.bytes()))
                    break;
                out.bytes().resize(0);
            }
        }
        // A record the end stopped in is not cut short in its file.
        if (inRecord && !ended())
            closeCut();
        file.onEachBlock({});
        // A file that grew past the limit while it was read: the merged file would miss the rest.
        if (file.result().tooLarge()) {
            refuseLibraryFile("libraryMan.mergeLibraries", path, file.result());
            return false;
        }
        if (!writer.ok() || ended())
            break;
        before += file.length();
    }
    inputHeld.reset();
    if (ended()) {
        mainModule::debugLog("The program ended while libraries were merged: [" + name + "] was not made", false);
        return false;
    }
    if (!writer.write(out.bytes()) || !writer.commit()) {
        showError(75, "Path/File access error", "\r\nFilename [" + name + "]");
        return false;
    }
    return true;
}
}

void mergeLibraries(const QStringList& lstLibraries)
{
    if (refusedWhileBusy())
        return;
    const QString name = dialogs::getSaveFileName("Merge Libraries", kLibraryFilter, QString());
    if (name.isEmpty())
        return;
    QStringList cuts;
    if (!writeMergedLibrary(name, lstLibraries, cuts))
        return;
    QString question = "Merge complete, load the new (merged) library file now?";
    if (!cuts.isEmpty())
        question = "The libraries were merged, but " +
                   QString(cuts.size() == 1 ? "a song record was cut short:\r\n" : "song records were cut short:\r\n") +
                   cuts.join("\r\n") + "\r\n" + (cuts.size() == 1 ? "That song keeps" : "Those songs keep") +
                   " the details that were read, and every other song was merged whole.\r\nLoad the new (merged) "
                   "library file now?";
    if (dialogs::msgBox(question, dialogs::vbYesNo | (cuts.isEmpty() ? dialogs::vbQuestion : dialogs::vbExclamation)) ==
        dialogs::vbYes) {
        if (closeLibrary(true))
            openLibrary(name);
    }
}

bool restoreSongObject(song& s)
{
    return list().restore(s, "libraryMan.restoreSongObject", "library",
                          [](int from, int to) { moveSongWithinList(from, to, true); }) != nullptr;
}

void verifyAllRemixes()
{
    mainModule::debugLog("Verifying song remixes...", false);
    for (int n = 1; n <= getSongCount(); ++n)
        list().at(n).verifyRemixes();
    mainModule::debugLog(" --> done", false);
}

int getSongNumByID(const QString& id)
{
    return list().numByID(id);
}

songPtr getSongReference(const QString& id)
{
    if (songPtr s = list().ptr(getSongNumByID(id)))
        return s;
    mainModule::debugLog("Error in libraryman.getSongReference() : I couldn't find a song matching the ID number specified", true);
    auto blank = std::make_shared<song>();
    blank->IDnum("-1");
    return blank;
}

bool songIDExists(const QString& id)
{
    return list().holdsID(id);
}

int idIndexBuilds()
{
    return list().indexBuilds();
}

void songIDChanged(const song* s, const QString& oldID)
{
    list().idChanged(s, oldID);
}

// ---- Lookups

namespace {
int g_lastContentHit = 0; // song number of the last content search hit, for the whole run
}

QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance)
{
    QString result;
    int matches = 0;
    bool nameMatched = false; // a song of that name was found: later songs of that size never replace it
    for (int i = 1; i <= getSongCount(); ++i) {
        song& s = list().at(i);
        if (std::fabs(s.fileSize() - fileSize) > tolerance)
            continue;
        if (longName.isEmpty() || matches <= 0) {
            result = s.IDnum();
            ++matches;
            if (!longName.isEmpty())
                nameMatched = toolBox::fuzzyEquals(longName, s.longFilename());
        } else if (!nameMatched && toolBox::fuzzyEquals(longName, s.longFilename())) {
            result = s.IDnum();
            nameMatched = true;
        }
    }
    if (longName.isEmpty() && matches > 1)
        result.clear(); // several songs fit the size: none is chosen
    return result;
}

QString findSongIDByContent(const QString& block)
{
    const int count = getSongCount();
    int& last = g_lastContentHit;
    if (last < 1)
        last = 1;
    if (last >= count)
        last = 1;
    if (last - 20 >= 1)
        last -= 20;
    const QByteArray wanted = textfile::toAnsi(block);
    constexpr int kBlock = 2048;
    constexpr int kLastStart = 8000;
    frmMain* f = frmMain::get();
    for (int i = last; i <= count; ++i) {
        if (f->abortRandomSelection) {
            mainModule::setStatus("Aborting operation", false);
            return QString();
        }
        song& s = list().at(i);
        if (s.offline())
            continue;
        const QString path = s.fullFilenameWithPath(false);
        if (!toolBox::fileExists(path))
            continue;
        mainModule::setStatus("Examining " + path, false);
        doEvents();
        if (wanted.size() != kBlock)
            continue; // a block of another length equals no 2048 bytes of a file
        binfile::FileSource src(path);
        const qint64 length = src.size();
        const QByteArray head = src.read(0, kLastStart - 1 + kBlock);
        for (qint64 p = 1; p <= kLastStart && p + kBlock <= length && p - 1 + kBlock <= head.size(); ++p) {
            if (std::memcmp(head.constData() + p - 1, wanted.constData(), kBlock) == 0) {
                last = i;
                return s.IDnum();
            }
        }
    }
    return QString();
}

void resetContentSearch()
{
    g_lastContentHit = 0;
}

void findDuplicateIDs()
{
    clearFilter(true);
    mainModule::setStatus("Searching for duplicate ID numbers...", true);
    const int count = getSongCount();
    // Songs by exact ID number, in song-number order: every pair the full comparison of every
    // song with every other would find, in the same order.
    QHash<QString, QVector<int>> byID;
    for (int n = 1; n <= count; ++n)
        byID[list().at(n).IDnum()].push_back(n);
    auto describe = [](int n) {
        const song& s = list().at(n);
        return "Song " + QString::number(n) + " artist:" + s.artist() + " album:" + s.album() + " title:" + s.title() +
               " ID:" + s.IDnum();
    };
    qint64 pairs = 0;
    for (int a = 1; a <= count; ++a) {
        const QVector<int>& same = byID[list().at(a).IDnum()];
        for (int i : same) {
            if (i == a)
                continue;
            ++pairs;
            mainModule::debugLog(describe(a) + "\r\n" + describe(i), false);
        }
        doEvents();
    }
    mainModule::setStatus("Found " + QString::number(pairs) +
                              (pairs != 0 ? " songs with duplicate id numbers, view debug.log file."
                                          : " songs with duplicate id numbers, what a relief!"),
                          true);
}

// ---- Moving and sending

void moveSong(int songNum, int target)
{
    if (list().moveOneOrGroup(songNum, target, "libraryMan.moveSong", "supplied song number (%1) is out of range",
                              [](int n, double m) { moveSongGroup(n, static_cast<int>(m)); },
                              [](int n, double m) { moveSongWithinList(n, static_cast<int>(m), false); }))
        verifyNeighborLinks();
}

void moveSongGroup(int songNum, int target)
{
    list().moveGroup(songNum, target, "songs",
                     [](int n, double t) { moveSongWithinList(n, static_cast<int>(t), true); });
}

void moveSongWithinList(int songNum, int target, bool skipConfirm)
{
    list().moveWithinList(songNum, target, skipConfirm, "libraryMan.moveSongWithinList", "songNum (%1) is invalid");
}

void sendSongsToAnotherMode(int targetMode, int songNum)
{
    if (!list().require(songNum, "libraryMan.sendSongsToAnotherMode", "supplied song number (%1) is invalid."))
        return;
    for (const songPtr& s : list().chosenWith(songNum))
        // The song counts as chosen whether or not the target took it.
        if (songList<song>::handTo(*s, targetMode, 0) && !frmSettings::get()->chkRecentRandomOnly->isChecked())
            addToCurrentMix(s->IDnum());
}

// ---- Playback

QString tempPlaylistPath()
{
    return songList<song>::tempPlaylistPath();
}

bool isPlaying() { return list().playing(); }

QString getPlayingSongID() { return list().playingID(); }

void playSong(int songNum)
{
    if (list().require(songNum, "libraryMan.playSong", "supplied song number (%1) is invalid."))
        list().at(songNum).play(false);
}

void playCheckedSongs()
{
    list().playChecked("libraryMan.playCheckedSongs", "songs", [](song& s, textOut& out) { s.addToWMPPlaylist(out); },
                       [] { list().togglePlayback("libraryMan.playNext"); });
}

void startPlayback() { list().startPlayback("libraryMan.playNext"); }

void playNext() { list().playNextSong("libraryMan.playNext"); }

void stopPlayback()
{
    list().stopContinuous();
}

QString getCheckedFileList()
{
    return list().checkedFileList([](song& s) { return s.fullFilenameWithPath(false); });
}

// ---- Trash

void trashSong(int songNum)
{
    if (!list().require(songNum, "libraryMan.trashSong", "supplied song number (%1) is invalid."))
        return;
    song& s = list().at(songNum);
    if (s.checked()) {
        trashCheckedSongs();
        return;
    }
    bool deleteFile = false;
    // A web address, or a playlist line naming no file of this computer, has no file to delete.
    if (!s.offline() && s.playlistLine().isEmpty()) {
        const int a = dialogs::msgBox(QStringList{"Delete audio file as well?",
                                                  "   YES = Delete entry from the library, and the audio file",
                                                  "    NO = Delete entry from the library but preserve the audio file",
                                                  "CANCEL = Abort"}
                                          .join("\r\n"),
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a != dialogs::vbYes && a != dialogs::vbNo)
            return;
        deleteFile = a == dialogs::vbYes;
    }
    list().trash(songNum, deleteFile);
}

void trashCheckedSongs()
{
    const int a = dialogs::msgBox(QStringList{"Delete audio files as well ('Online' songs only)?",
                                              "   YES = Delete library entries and audio files",
                                              "    NO = Delete library entries only", "CANCEL = Abort"}
                                      .join("\r\n"),
                                  dialogs::vbYesNoCancel | dialogs::vbQuestion);
    if (a != dialogs::vbYes && a != dialogs::vbNo)
        return;
    list().trashChecked([a](song& s) { return a == dialogs::vbYes && !s.offline() && s.playlistLine().isEmpty(); });
}

void removeSongEntry(int songNum)
{
    list().removeAt(songNum);
}

// ---- HTML export

QString htmlEscaped(QString v)
{
    v = drives::toShown(v); // a page holds the names' own characters
    v.replace('&', "&amp;");
    v.replace('<', "&lt;");
    v.replace('>', "&gt;");
    v.replace('"', "&quot;");
    v.replace('\r', ' ');
    v.replace('\n', ' ');
    return v;
}

QStringList htmlFields(const QStringList& fields)
{
    QStringList chosen;
    for (const QString& field : fields) {
        if (field.isEmpty() || field == " " || chosen.size() == 7)
            break;
        chosen << field;
    }
    return chosen;
}

QByteArray htmlListText(const QStringList& chosen, const QString& headerCell, const HTMLRows& writeRows,
                        HeaderCells cells)
{
    const QString site = htmlEscaped(mainModule::makerWebSite());
    const QDateTime now = rt::now();
    const QLocale locale = QLocale::system();
    textOut f;
    f.writeLine("  <head>");
    f.writeLine("  <title>");
    f.writeLine("   Velloquin Playlist");
    f.writeLine("  </title>");
    f.writeLine("  </head>");
    f.writeLine("<br>Velloquin, <a href=\"" + site + "\">" + site + "</a><br>");
    f.writeLine("Press CTRL+P to print this list<br>");
    f.writeLine(locale.toString(now.date(), QLocale::ShortFormat) + " " +
                locale.toString(now.time(), QLocale::ShortFormat) + "<br>");
    f.writeLine("  <body bgcolor=white text=black link=black vlink=black alink=black>");
    f.writeLine("  <table border=1 align=center width=100% cellpadding=0 cellspacing=0>");
    f.writeLine("   <tr><td align=center colspan=" + QString::number(chosen.size() + 1) + "><strong>" +
                htmlEscaped(headerCell) + "</strong></td></tr>");
    f.writeLine("   <tr>");
    f.writeLine("    <td align=center>#</td>");
    if (cells == HeaderCells::Spaced)
        f.writeLine("");
    for (const QString& field : chosen) {
        f.writeLine("    <td align=center>" + htmlEscaped(field) + "</td>");
        if (cells == HeaderCells::Spaced)
            f.writeLine("");
    }
    f.writeLine("   </tr>");
    f.writeLine("");
    writeRows(f, chosen);
    f.writeLine("</table>");
    return f.bytes();
}

bool writeHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                   const HTMLRows& writeRows, HeaderCells cells)
{
    const QStringList chosen = htmlFields(fields);
    if (chosen.isEmpty()) {
        dialogs::msgBox("You have not selected any fields to print", dialogs::vbOKOnly);
        return false;
    }
    if (path.isEmpty() || !fs::writeAll(path, htmlListText(chosen, headerCell, writeRows, cells))) {
        mainModule::logError("libraryMan.exportHTML", "could not write the file [" + path + "]");
        dialogs::msgBox("Could not create the file " + path, dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    }
    return true;
}

void exportHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                    const HTMLRows& writeRows, HeaderCells cells)
{
    if (!writeHTMLList(path, fields, headerCell, writeRows, cells))
        return;
    if (dialogs::msgBox("The file was created, would you like to view it now?", dialogs::vbYesNo | dialogs::vbQuestion) !=
        dialogs::vbYes)
        return;
    // The browser is given the page's own file on this machine.
    const QString host = fs::host(path);
    if (host.isEmpty() || !shell::openDocument(QUrl::fromLocalFile(host).toString()))
        mainModule::logError("libraryMan.exportHTML", "no browser opened [" + path + "]");
}

void exportHTML(const QString& path, const QStringList& fields)
{
    exportHTMLList(path, fields, "Library (" + getLibraryFile() + ")", [](textOut& f, const QStringList& chosen) {
        list().forEachListed([&](int n) { list().at(n).addToHTMLFile(f, chosen); });
    });
}

// ---- Remixes and links

namespace {
// The title in lower case, without a bracketed remark that follows its first character.
QString baseTitle(const song& s)
{
    const QString t = s.title().toLower();
    const qsizetype bracket = t.indexOf('(');
    return bracket >= 1 ? t.left(bracket) : t;
}

// True when the fuzzy compare finds nothing in the text to compare (it never equals itself).
bool foldsToNothing(const QString& text)
{
    return !toolBox::fuzzyEquals(text, text);
}

// Equal artists and equal albums, each compared in lower case.
bool sameArtistAndAlbum(const song& a, const song& b)
{
    return a.artist().toLower() == b.artist().toLower() && a.album().toLower() == b.album().toLower();
}
}

void setCheckedAsRemixes()
{
    if (refusedWhileBusy())
        return;
    if (dialogs::msgBox("Are you sure that all of the checkmarked songs are different versions of the same song?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    // The checkmarked songs as they stand now, in library order, each with the IDs it already
    // lists: the run links by these, whatever the window does meanwhile.
    struct Member {
        songPtr s;
        QString id;
        QSet<QString> listed;
    };
    std::vector<Member> checked;
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n) {
        songPtr s = list().ptr(n);
        if (!s->checked())
            continue;
        Member m{s, s->IDnum(), {}};
        for (int r = 1; r <= s->remixes(); ++r)
            m.listed.insert(s->remix(r));
        checked.push_back(std::move(m));
    }
    if (checked.size() < 2) {
        mainModule::setStatus("Done setting remixes.", true);
        return;
    }

    // Song k is linked with every checkmarked song before it, in both directions, so that the
    // links made when an Abort comes are all there are from either side; each song's new
    // entries still follow the library order.
    const QScopedValueRollback<Busy> linking(g_busy, Busy::Linking); // put back at the end
    frmMain* f = frmMain::get();
    f->abortRandomSelection = false;
    f->cmdAbort->setText("Abort!  Setting song remixes.");
    f->cmdAbort->show();
    std::vector<bool> touched(checked.size(), false);
    qint64 links = 0;
    auto link = [&](size_t to, size_t from) {
        Member& m = checked[to];
        if (m.listed.contains(checked[from].id))
            return;
        m.listed.insert(checked[from].id);
        m.s->appendRemixQuietly(checked[from].id);
        touched[to] = true;
        if (links++ == 0)
            setDirty(true); // once: the mark draws the button's caption
    };
    bool aborted = false;
    const size_t total = checked.size();
    for (size_t k = 1; k < total; ++k) {
        for (size_t j = 0; j < k; ++j) {
            link(j, k);
            link(k, j);
        }
        f->lbStatus->setText(QString::number(total - 1 - k) + " remaining.  Setting remixes...");
        doEvents();
        if (appLinks::get().programEnding()) // the exit was confirmed: what is linked stays
            return;
        if (f->abortRandomSelection && k + 1 < total) {
            aborted = true;
            break;
        }
    }
    f->cmdAbort->hide();
    for (size_t i = 0; i < total; ++i)
        if (touched[i])
            checked[i].s->drawRemixGrid();
    if (links > 0)
        frmLog::get()->tLog("Set " + QString::number(links) + " remix links between " + QString::number(total) +
                            " checkmarked songs.");
    mainModule::setStatus(aborted ? "Stopping setting remixes." : "Done setting remixes.", true);
}

void autoFindAllRemixes()
{
    const QString q = QStringList{"This tool isn't perfect!",
                                  "I will perform some guesses and try to determine by artist & title which songs are "
                                  "different versions of each other.",
                                  "For best results you should do this manually.",
                                  "Please see the help document section of remixes", "", "Continue?"}
                          .join("\r\n");
    if (dialogs::msgBox(q, dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    mainModule::setStatus("Searching for remixes...", true);
    frmMain* f = frmMain::get();
    f->abortRandomSelection = false;
    f->cmdAbort->setText("Abort!  Finding song remixes.");
    f->cmdAbort->show();
    const int count = getSongCount();
    bool aborted = false;
    for (int i = 1; i <= count; ++i) {
        if (i <= getSongCount() && list().at(i).checked())
            autoFindRemixes(i);
        f->lbStatus->setText(QString::number(count - i) + " remaining.  Searching for remixes...");
        doEvents();
        if (f->abortRandomSelection) {
            mainModule::setStatus("Stopping the search for remixes.", true);
            f->cmdAbort->hide();
            aborted = true;
            break;
        }
    }
    if (!aborted)
        mainModule::setStatus("Done finding remixes", true);
    f->cmdAbort->hide();
}

void autoFindRemixes(int songNum)
{
    const int count = getSongCount();
    if (songNum < 1 || songNum > count) {
        mainModule::logError("libraryMan.autoFindRemixes", "songNum(" + rt::str(songNum) + ") is out of range.");
        return;
    }
    song& s = list().at(songNum);
    const QString b = baseTitle(s);
    const QString a = s.artist().toLower();
    if (rt::val(b) > 1)
        return; // "2 ..." and above: numbered parts, not versions
    // A title with no letter or digit to compare (empty, blanks, signs alone) tells nothing
    // about versions: it would be "contained" in every title by its artist.
    if (foldsToNothing(b))
        return;
    for (int i = 1; i <= count; ++i) {
        if (i == songNum)
            continue;
        song& o = list().at(i);
        const QString bi = baseTitle(o);
        const bool artistHolds = toolBox::fuzzyContains(o.artist().toLower(), a);
        // The other title, too, must hold something to be contained in this one (equal or
        // containing this one, it does).
        if (toolBox::fuzzyEquals(bi, b) || (artistHolds && toolBox::fuzzyContains(bi, b)) ||
            (artistHolds && !foldsToNothing(bi) && toolBox::fuzzyContains(b, bi))) {
            s.addRemix(o.IDnum());
            o.addRemix(s.IDnum());
        }
    }
}

void removeSongRemix(int songNum, const QString& remixID)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.removeSongRemix", "songNum(" + rt::str(songNum) + ") is out of range.");
        return;
    }
    const int k = getSongNumByID(remixID);
    song& s = list().at(songNum);
    const QString ownID = s.IDnum();
    bool removed = s.isRemix(remixID);
    s.removeRemix(remixID);
    if (k > 0 && k <= getSongCount()) {
        song& other = list().at(k);
        removed = removed || other.isRemix(ownID);
        other.removeRemix(ownID);
    }
    if (removed)
        setDirty(true);
}

void verifyNeighborLinks()
{
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n) {
        song& s = list().at(n);
        song* before = n - 1 >= 1 ? list().ptr(n - 1).get() : nullptr;
        song* after = n + 1 <= count ? list().ptr(n + 1).get() : nullptr;
        if (s.neighborBefore()) {
            if (before && sameArtistAndAlbum(*before, s))
                before->neighborAfter(true);
            else
                s.neighborBefore(false);
        } else if (before) {
            before->neighborAfter(false);
        }
        if (s.neighborAfter()) {
            if (after && sameArtistAndAlbum(*after, s))
                after->neighborBefore(true);
            else
                s.neighborAfter(false);
        } else if (after) {
            after->neighborBefore(false);
        }
    }
}

void setNeighborLink(const QString& idNum, const QString& strBeforeAfter, bool onOff)
{
    const QString where = "libraryMan.setNeighborLink";
    const int n = getSongNumByID(idNum);
    if (n < 1 || n > getSongCount()) {
        mainModule::logError(where, "couldn't find the song number matching the ID number in the library.");
        return;
    }
    const QString side = strBeforeAfter.left(1).toLower();
    if (side != "b" && side != "a") {
        mainModule::logError(where, "function called with an invalid argument.  strBeforeAfter needs to be 'b' or 'a' "
                                    "or at least start with 'b' or 'a'");
        return;
    }
    const int other = side == "b" ? n - 1 : n + 1;
    if (other < 1 || other > getSongCount()) {
        mainModule::logError(where, "the song i tried to link to doesn't exist in the library");
        return;
    }
    song& s = list().at(n);
    song& o = list().at(other);
    if (o.artist().toLower() != s.artist().toLower()) {
        mainModule::logError(where, "the song i tried to link to isn't by the same artist");
        return;
    }
    if (o.album().toLower() != s.album().toLower()) {
        mainModule::logError(where, "the song i tried to link to isn't part of the same album");
        return;
    }
    if (side == "b") {
        s.neighborBefore(onOff);
        o.neighborAfter(onOff);
    } else {
        s.neighborAfter(onOff);
        o.neighborBefore(onOff);
    }
}

void addSongChain(const QString& idNum, int listMode)
{
    const int count = getSongCount();
    const int n = getSongNumByID(idNum);
    if (n < 1 || n > count) {
        mainModule::logError("libraryMan.addSongChain", "couldn't find a song matching the id number specified.");
        return;
    }
    const song& start = list().at(n);
    auto inChain = [&start](int i) { return sameArtistAndAlbum(list().at(i), start); };
    int first = n;
    while (first > 1 && list().at(first).neighborBefore() && inChain(first - 1) && inChain(first))
        --first;
    int last = n;
    while (last < count && list().at(last).neighborAfter() && inChain(last + 1) && inChain(last))
        ++last;
    for (int i = first; i <= last; ++i) {
        songPtr s = list().ptr(i);
        switch (listMode) {
        case 1:
            mp3man::addSong(*s, QString(), false);
            break;
        case 2:
            mixDiscMan::addSong(*s, QString(), false);
            break;
        case 3:
            playlistMan::addSong(*s, QString(), false);
            break;
        default:
            break;
        }
        addToCurrentMix(s->IDnum());
        doEvents();
    }
}

// ---- Matching another list's song

void findMatchingSong(int listMode, int songNum)
{
    if (listMode < 1 || listMode > 3) {
        mainModule::debugLog("error in libraryMan.findMatchingSong() : list type is invalid", true);
        return;
    }
    auto showLibrarySong = [](int n) {
        // The details window closes first, so that its edits are handed over before the
        // window shows the library song.
        frmSongDetails::unload();
        listman::switchMode(0);
        frmMain::get()->sldTopItem->setValue(n);
        listman::refreshList();
        showSongDetails(n);
    };
    const QString id = listMode == 1 ? mp3man::getSongID(songNum)
                       : listMode == 2 ? mixDiscMan::getSongID(songNum)
                                       : playlistMan::getSongID(songNum);
    if (!id.isEmpty())
        for (int n = 1; n <= getSongCount(); ++n)
            if (list().at(n).IDnum() == id) {
                showLibrarySong(n);
                return;
            }
    if (dialogs::msgBox("I couldn't find a song in the library containing that ID number.\r\nShould I try harder?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    songPtr other = listMode == 1 ? mp3man::getSongReference(songNum)
                    : listMode == 2 ? mixDiscMan::getSongReference(songNum)
                                    : playlistMan::getSongReference(songNum);
    if (!other)
        other = std::make_shared<song>(); // a blank song stands in for a number the list lacks
    for (int n = 1; n <= getSongCount(); ++n) {
        const song& s = list().at(n);
        const bool candidate = s.fileSize() == other->fileSize() || s.longFilename() == other->longFilename() ||
                               (s.artist() == other->artist() && s.album() == other->album() &&
                                s.title() == other->title());
        if (!candidate)
            continue;
        const int a = dialogs::msgBox("What about this song?:\r\n" + s.longFilename() + "\r\nArtist:" + s.artist() +
                                          "\r\nAlbum:" + s.album() + "\r\nTitle:" + s.title(),
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbYes) {
            showLibrarySong(n);
            return;
        }
        if (a != dialogs::vbNo)
            return;
    }
    dialogs::msgBox("Well I don't know then, I give up...", dialogs::vbOKOnly);
}

// ---- Missing songs

void checkMissingSongs()
{
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n) {
        if (!list().at(n).checked())
            continue;
        const int a = dialogs::msgBox("You already have song(s) checked, should I uncheck these first so that ONLY songs "
                                      "with missing files will be checked?",
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a != dialogs::vbYes && a != dialogs::vbNo)
            return;
        if (a == dialogs::vbYes)
            for (int i = 1; i <= count; ++i)
                list().at(i).setChecked("false");
        break;
    }
    list().redrawIfShown();
    mainModule::setStatus("Scanning for existance of online song files.", true);
    int scanned = 0;
    int missing = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        song& s = list().at(n);
        if (!s.offline()) {
            ++scanned;
            const QString path = s.fullFilenameWithPath(false);
            if (!toolBox::fileExists(path)) {
                s.setChecked("true");
                ++missing;
                mainModule::debugLog("Song File [" + path + "] does not exist", true);
            }
        }
        mainModule::setStatus(QString::number(scanned) + " scanned.  " + QString::number(missing) + " missing so far...",
                              false);
        doEvents();
    }
    mainModule::setStatus("Done scanning for existance of online song files.  " + QString::number(missing) +
                              " turned up missing",
                          true);
    frmMain* f = frmMain::get();
    f->txtFilter->setText("checked:");
    listman::applyFilter("all", "checked:");
    f->sldTopItem->setValue(1);
    listman::refreshList();
}

void locateMissingSong(int songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.locateMissingSong", "songNum (" + rt::str(songNum) + ") is out of range.");
        return;
    }
    songPtr s = list().ptr(songNum);
    const QString path = s->fullFilenameWithPath(false);
    if (toolBox::fileExists(path) &&
        dialogs::msgBox(path + "\r\nThis file DOES exist, as far as I can tell this song isn't missing.\r\n"
                               "Are you sure you want to change what file this song is associated with?",
                        dialogs::vbOKCancel | dialogs::vbQuestion) != dialogs::vbOK)
        return;
    const QString type = s->getFileType();
    QString filter = "(*." + type + ")|*." + type;
    for (const QString& t : toolBox::fileTypes())
        filter += "|(*." + t + ")|*." + t;
    filter += "|(*.*)|*.*";
    const QString chosen = dialogs::getOpenFileName("Locate " + s->title(), filter, QString());
    if (chosen.isEmpty())
        return;
    const qsizetype cut = chosen.lastIndexOf('\\');
    const QString folder = cut >= 0 ? chosen.left(cut) : QString();
    const QString name = cut >= 0 ? chosen.mid(cut + 1) : chosen;
    const qint64 length = std::max<qint64>(0, fs::length(chosen));
    s->longFilename(name);
    s->folder(folder);
    s->shortFilename(QString());
    if (length > 0)
        s->fileSize(static_cast<double>(length));
    setDirty(true);
    if (frmSongDetails::visibleNow()) {
        frmSongDetails* f = frmSongDetails::get();
        if (f->fromListMode() == 0 && f->shownSongNum() == songNum) {
            f->txtSongDetails[1]->setText(name);
            f->txtSongDetails[2]->setText(QString());
            f->txtSongDetails[3]->setText(s->folder());
            f->lblFileSize->setText(frmSongDetails::sizeCaption(s->fileSize()));
        }
    }
}

// ---- Import folder copies

namespace {
// Whether a copy named `name` (as it goes into the batch line) lands in `folder` itself: not
// empty, not "." or "..", nothing Windows would trim to those (only dots and blanks), and no
// separator that leads into another folder once the path is cleaned.
bool staysInFolder(const QString& folder, const QString& name)
{
    bool onlyDotsAndBlanks = true;
    for (const QChar c : name)
        onlyDotsAndBlanks = onlyDotsAndBlanks && (c == u'.' || c == u' ');
    if (onlyDotsAndBlanks)
        return false;
    const QString hostFolder = drives::toHost(folder);
    const QString hostTarget = drives::toHost(folder + "\\" + name);
    if (hostFolder.isEmpty() || hostTarget.isEmpty())
        return false;
    const QString inside = QDir::cleanPath(hostTarget);
    const QString parent = QDir::cleanPath(hostFolder);
    return inside.startsWith(parent == "/" ? parent : parent + "/") &&
           !inside.mid(parent == "/" ? 1 : parent.size() + 1).contains('/');
}

// Whether two paths name one and the same existing file.
bool sameFile(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && fs::sameFile(a, b);
}

// The most numbered names tried for a copy before it is given up.
constexpr int kMaxCopyNumber = 999;

// The targets of the copies whose batch still runs (a copy waits in the event loop, where the
// user may start another): no second copy takes one of these names meanwhile.
QSet<QString> g_copyTargets;

QString copyTargetKey(const QString& path) { return QDir::cleanPath(fs::host(path)).toLower(); }

// Holds a target name for as long as its copy runs.
class CopyTargetClaim {
public:
    explicit CopyTargetClaim(const QString& path) : m_key(copyTargetKey(path)) { g_copyTargets.insert(m_key); }
    ~CopyTargetClaim() { g_copyTargets.remove(m_key); }
    CopyTargetClaim(const CopyTargetClaim&) = delete;
    CopyTargetClaim& operator=(const CopyTargetClaim&) = delete;

private:
    QString m_key;
};
}

void copySongToHDD(song& s, bool update)
{
    const QString source = s.fullFilenameWithPath(false);
    if (!toolBox::fileExists(source))
        return;
    QString folder = getHDDCopyPath(true);
    if (folder.isEmpty()) {
        mainModule::debugLog("Cannot copy file to HDD, the path is not set in settings.", true);
        return;
    }
    fs::makeDir(folder);
    if (!folder.endsWith('\\'))
        folder += '\\';
    // The batch line holds the name without the characters that could change what it does, so
    // the copy is written, and looked for, under that name.
    QString name = batchText::clean(toolBox::stripLeadingNumber(s.longFilename()));
    // A name such as "1 .." would put the copy beside the import folder, or over it.
    if (!staysInFolder(folder.left(folder.size() - 1), name)) {
        mainModule::debugLog("Copying " + source + " to " + folder + name, false);
        mainModule::debugLog(" -> Error: 52 Bad file name or number", true);
        return;
    }
    // Only this song's own file is copied over: the source itself, or the copy its library
    // entry already points at. Any other file of that name keeps it, and the copy is numbered
    // as the players' copies are.
    const int entry = update ? getSongNumByID(s.IDnum()) : 0;
    const QString entryFile = entry >= 1 && entry <= getSongCount() ? list().at(entry).fullFilenameWithPath(true) : QString();
    const auto mayWrite = [&](const QString& path) {
        if (g_copyTargets.contains(copyTargetKey(path)))
            return false;
        return !fs::exists(path) || sameFile(path, source) || sameFile(path, entryFile);
    };
    if (!mayWrite(folder + name)) {
        const QString plain = name;
        int n = 2;
        while (n <= kMaxCopyNumber && !mayWrite(folder + toolBox::numberedFilename(plain, n)))
            ++n;
        if (n > kMaxCopyNumber) {
            mainModule::debugLog("Copying " + source + " to " + folder + plain, false);
            mainModule::debugLog(" -> Error: 58 File already exists", true);
            return;
        }
        name = toolBox::numberedFilename(plain, n);
    }
    const QString target = folder + name;
    // The paths go into the line in a form that names the very files they name here.
    const QString command = "copy /Y \"" + batchText::path(source) + "\" \"" + batchText::path(target) + "\"";
    mainModule::debugLog("Copying " + source + " to " + target, false);
    const CopyTargetClaim claim(target);
    clsThread thread;
    if (!thread.launch(command, 120)) {
        mainModule::debugLog(" -> Error: could not start the copy", true);
        return;
    }
    thread.wait();
    const qint64 length = fs::length(source);
    if (!toolBox::fileExists(target)) {
        mainModule::debugLog(" -> Error: Destination file doesn't exist.", true);
    } else if (!toolBox::verifyFileSize(target, static_cast<double>(length))) {
        mainModule::debugLog(" -> Error: Destination file exists but size doesn't match source file.", true);
    } else {
        mainModule::debugLog(" -> done", false);
        if (update) {
            const int n = getSongNumByID(s.IDnum());
            if (n < 1 || n > getSongCount()) {
                mainModule::debugLog(" -> Error while updating song, couldn't find a song matching the ID number", true);
                return;
            }
            song& lib = list().at(n);
            lib.folder(folder);
            lib.shortFilename(QString());
            lib.longFilename(name);
            lib.offline(false);
        }
    }
    listman::refreshList();
}

// ---- Bulk tools

void forceSetDurations()
{
    toolBox::askConfirm("Would you like to use an alternate method?\r\nIt's more acurate, but sometimes crashes.",
                        QString(), "Sure", "No", "Cancel");
    const int b = toolBox::confirmResult().button;
    if (b == 4)
        return;
    const bool alternate = b == 2;
    mainModule::setStatus("Setting song durations", true);
    const int count = getSongCount();
    for (int n = 1; n <= count && n <= getSongCount(); ++n) {
        song& s = list().at(n);
        if (!s.checked())
            continue;
        s.setDuration(alternate);
        mainModule::setStatus("Setting song durations [" + QString::number(n) + "/" + QString::number(count) + "]",
                              false);
        doEvents();
    }
    mainModule::setStatus("Done setting song durations", true);
    setDirty(true);
    list().redrawIfShown();
}

bool isGenreInUse(const QString& genre)
{
    const QString g = genre.toLower();
    for (int n = 1; n <= getSongCount(); ++n)
        if (list().at(n).genre().toLower() == g)
            return true;
    return false;
}

void listLibraryGenres(QStringList& lstGenres)
{
    // One pass: each genre once, in the form the first song having it gives it.
    QSet<QString> seen;
    QStringList inUse;
    for (int n = 1; n <= getSongCount(); ++n) {
        const QString g = list().at(n).genre().trimmed();
        if (!g.isEmpty()) {
            QString lower = g.toLower();
            if (!seen.contains(lower)) {
                seen.insert(std::move(lower));
                inUse << g;
            }
        }
        // A look at one song costs far less than a turn of the message loop: the window still
        // answers within a fraction of a millisecond.
        if (n % 256 == 0)
            doEvents();
    }
    // Then those not listed join the list, which stays sorted as the list box keeps it.
    QSet<QString> listed;
    listed.reserve(lstGenres.size());
    for (const QString& item : lstGenres)
        listed.insert(item.toLower());
    const bool sorted = std::is_sorted(lstGenres.begin(), lstGenres.end(), SortedList::less);
    bool added = false;
    for (const QString& g : inUse) {
        if (listed.contains(g.toLower()))
            continue;
        if (sorted) {
            lstGenres << g;
            added = true;
        } else {
            lstGenres.insert(std::upper_bound(lstGenres.begin(), lstGenres.end(), g, SortedList::less), g);
        }
    }
    if (added) {
        SortedList sorter; // folds each text once
        sorter.reserve(static_cast<int>(lstGenres.size()));
        for (const QString& g : lstGenres)
            sorter.addItem(g);
        lstGenres = sorter.items();
    }
}

void stripAllGenreNumbers()
{
    for (int n = 1; n <= getSongCount(); ++n)
        list().at(n).stripGenreNumber();
    setDirty(true);
    list().redrawIfShown();
}

// ---- Sync and merge

void syncLibrary(const QString& path)
{
    if (refusedWhileBusy())
        return;
    if (!toolBox::fileExists(path)) {
        dialogs::msgBox("Cannot sync: The FROM library file doesn't exist", dialogs::vbOKOnly);
        return;
    }
    if (getSongCount() < 1) {
        dialogs::msgBox("You must have a library open to sync it from another library", dialogs::vbOKOnly);
        return;
    }
    frmLibrarySync* w = frmLibrarySync::get();
    QPointer<frmLibrarySync> window(w);
    // The box shows every line the sync logged once it ends, however it ends.
    const auto logShown = qScopeGuard([&window] {
        if (window)
            window->showLog();
    });
    w->addLog("Loading song data from " + path);
    QByteArray bytes;
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kSongList);
    if (read.tooLarge()) {
        mainModule::logError("libraryMan.syncLibrary", read.refusal(path));
        w->addLog(" -> " + read.refusal(path));
        return;
    }
    textIn in(std::move(bytes));
    std::vector<songPtr> others;
    int records = 0;
    while (!in.atEnd()) {
        if (!song::recordStart(in.readLineBytes()))
            continue;
        ++records;
        auto s = std::make_shared<song>();
        bool closed = false;
        const bool whole = s->loadSelf(in, nullptr, &closed);
        if (whole && closed)
            others.push_back(s);
        else if (!closed) { // the record was cut short: it would copy blank details
            const QString where = in.atEnd() ? "the file ends inside record " + QString::number(records)
                                             : "record " + QString::number(records) + " has no end";
            mainModule::logError("libraryMan.syncLibrary",
                                 "62 Input past end of file: " + where + " of [" + path + "], record skipped");
            w->addLog(" -> " + QString(in.atEnd() ? "The file ends inside song record " : "No end to song record ") +
                      QString::number(records) + ": that record is skipped.");
        } else // a number too big for its field: the record would copy a wrong detail
            mainModule::logError("libraryMan.syncLibrary", "6 Overflow in record " + QString::number(records) + " of [" +
                                                               path + "], record skipped");
    }
    w->addLog(" -> Done, found " + QString::number(others.size()) + " songs.");
    if (others.empty())
        return;
    const int count = getSongCount();
    w->pBar->setMinimum(1);
    w->pBar->setMaximum(std::max(1, count));
    // The other file's songs by lower-cased long name, in file order.
    QHash<QString, QVector<int>> byName;
    for (size_t j = 0; j < others.size(); ++j)
        byName[others[j]->longFilename().toLower()].push_back(static_cast<int>(j));
    auto open = [&window] { return frmLibrarySync::exists() && window && window->isVisible(); };
    for (int i = 1; i <= count && i <= getSongCount(); ++i) {
        // The user closed the window: the sync stops, but the songs already synced still get
        // their neighbour links checked below.
        if (!open())
            break;
        w->pBar->setValue(i);
        song& lib = list().at(i);
        w->addLog("Looking for a match for # " + QString::number(i) + " " + lib.longFilename());
        const auto it = byName.constFind(lib.longFilename().toLower());
        if (it != byName.constEnd()) {
            for (int j : *it) {
                w->addLog(" -> File name match found");
                if (others[static_cast<size_t>(j)]->fileSize() != lib.fileSize()) {
                    w->addLog(" -> Size mismatch");
                    continue;
                }
                w->addLog(" -> Size matches, syncing...");
                const QString oldID = lib.IDnum();
                lib.cloneSelf(*others[static_cast<size_t>(j)], 1);
                // The details window knows its song by ID number: it follows the song to its new
                // one, so that its close still stores the user's edits there.
                if (frmSongDetails::visibleNow() && frmSongDetails::get()->fromListMode() == 0 &&
                    frmSongDetails::get()->shownSongID() == oldID)
                    frmSongDetails::get()->shownSongID(lib.IDnum());
                setDirty(true);
            }
        }
        doEvents();
    }
    const bool finished = open();
    if (finished)
        w->addLog("Updating neighbor links...");
    verifyNeighborLinks();
    if (finished)
        w->addLog("Library sync complete, yet unsaved at this time.");
    list().redrawIfShown();
}

// ---- Folder scan and adding songs

namespace {
QString g_addRoot;
bool g_addOffline = false;
QString g_addVolumeLabel;
QString g_hddCopyPath;

// The duplicate test's key: the long name within its folder, the folder as a song stores it
// (without a trailing backslash, so the files of a drive's root match too).
QString fileKey(const QString& folder, const QString& longName)
{
    const QString f = folder.endsWith('\\') ? folder.left(folder.size() - 1) : folder;
    return f + QChar('\n') + longName;
}

// The exit was confirmed: a long run stops and says nothing more.
bool exiting()
{
    return appLinks::get().programEnding();
}

QString listingFile()
{
    return App::Path() + "\\dir.lst";
}

// The program's own folder and those below it hold its files, never songs.
bool inProgramFolder(const QString& folder)
{
    QString own = App::Path();
    while (own.endsWith('\\'))
        own.chop(1);
    if (own.size() <= 2)
        return false; // a drive's root: the check would take every folder
    return folder.startsWith(own, Qt::CaseInsensitive) &&
           (folder.size() == own.size() || folder.at(own.size()) == '\\');
}

// The trash's entry of another file than s's that holds the ID number id; nullptr when none.
songPtr trashedHolder(const QString& id, const song& s)
{
    if (heldID::holders(id) <= 1) // s alone
        return nullptr;
    for (int n = 1; n <= trashMan::getCount(); ++n) {
        const songPtr entry = trashMan::entry(n);
        if (entry->IDnum() == id && !sameFile(*entry, s))
            return entry;
    }
    return nullptr;
}

// Song n came into the library from its file. A copy made for a player carries its library
// song's number in its tag; when another song of the library holds that number, or a song in the
// trash that may come back to it, the new song takes a number of its own (the song it was copied
// from keeps its number), and the log says so.
void ownNumberOfCopy(int n, const QString& where)
{
    song& s = list().at(n);
    const QString tagged = s.IDnum();
    const int holder = list().numByID(tagged);
    QString whose;
    if (holder != n && holder != 0)
        whose = "song " + QString::number(holder);
    else if (const songPtr trashed = trashedHolder(tagged, s))
        whose = "the trashed song [" + trashed->title().left(260) + "]";
    else
        return;
    s.IDnum(toolBox::makeRandomID());
    mainModule::debugLog(where + " : [" + s.fullFilenameWithPath(false).left(260) + "] carries the ID number " +
                             tagged + " of " + whose + " in its tag, it has the ID number " + s.IDnum(),
                         true);
}

void scanFolder(ListingLayout layout)
{
    if (refusedWhileBusy())
        return;
    const QString listing = listingFile();
    QStringList types = toolBox::fileTypes();
    const QString command = scanCommand(layout, g_addRoot, types, listing);
    // While the folder is listed and the tags are read the window answers: the songs go into the
    // library the scan began with, so nothing may replace, close or save it meanwhile (an exit
    // may: the scan then stops without a word).
    std::optional<QScopedValueRollback<Busy>> adding(std::in_place, g_busy, Busy::Adding);
    g_refusedAt.invalidate();

    // 3. Have the command processor list the folder tree. A listing left by an earlier scan
    // is removed first, so a command that never ran reads as an empty listing.
    mainModule::setStatus("Please wait, getting list of songs...", true);
    fs::remove(listing);
    if (layout == ListingLayout::Win9x || !types.isEmpty()) {
        clsThread thread;
        if (thread.launch(command, 300))
            thread.wait();
    }
    // The exit was confirmed while the listing was made: the scan stops here without a word
    // (what it found is not added, and nothing is asked after the exit question).
    if (exiting()) {
        fs::remove(listing);
        return;
    }
    if (layout == ListingLayout::Win9x)
        types = toolBox::fileTypes();

    // 4. Read the listing: a song for every listed file the library does not hold yet.
    const int firstNew = getSongCount() + 1;
    QStringList lines;
    const fs::ReadResult read = textfile::readLines(listing, lines, fs::cap::kSongList);
    if (read.tooLarge())
        mainModule::logError("libraryMan.scanFolder", read.refusal(listing));
    if (read) {
        const std::vector<ListedFile> files = parseListing(lines, layout, types);
        QSet<QString> known;
        known.reserve(static_cast<qsizetype>(getSongCount() + files.size()));
        for (int n = 1; n <= getSongCount(); ++n) {
            const song& s = list().at(n);
            known.insert(fileKey(s.folder(), s.longFilename()));
        }
        list().reserve(static_cast<int>(files.size()));
        bool added = false;
        for (const ListedFile& f : files) {
            const QString key = fileKey(f.folder, f.longName);
            if (known.contains(key) || inProgramFolder(f.folder))
                continue;
            known.insert(key);
            added = true;
            auto s = std::make_shared<song>();
            s->init(getSongCount() + 1, f.size, f.shortName, f.longName, f.folder, g_addOffline, g_addVolumeLabel, QString());
            list().append(s);
        }
        if (added)
            setDirty(true); // once: each mark draws the button's caption
    }

    // 5. Nothing new: the listing stays for a look at what the command found.
    if (getSongCount() < firstNew) {
        dialogs::msgBox("Couldn't find any new music", dialogs::vbOKOnly);
        return;
    }

    // 6. Guess mode by the folder layout of the whole library.
    frmSettings* settings = frmSettings::get();
    if (settings->chkGuessAuto->isChecked()) {
        mainModule::debugLog("Guessing the guess mode...", false);
        const QString first = list().at(1).folder();
        bool same = true;
        for (int n = 2; n <= getSongCount() && same; ++n)
            same = list().at(n).folder() == first;
        if (same) {
            mainModule::debugLog(" -> Setting guess mode to filename structure", false);
            settings->opnGuessMode[1]->setChecked(true);
        } else {
            mainModule::debugLog(" -> Setting guess mode to folder structure", false);
            settings->opnGuessMode[0]->setChecked(true);
        }
    }

    // 7. Tags and guesses of the new songs. The count shows, and the window answers, at the
    // first and the last song and every hundredth of a second between (not after every file:
    // that would cost more than reading its tags).
    std::array<int, 3> tagCounts{0, 0, 0};
    QLabel* status = frmMain::get()->lbStatus;
    QElapsedTimer sinceShown;
    for (int n = firstNew; n <= getSongCount(); ++n) {
        if (!sinceShown.isValid() || sinceShown.elapsed() >= 10 || n == getSongCount()) {
            // A command refused meanwhile stays readable a while.
            if (!g_refusedAt.isValid() || g_refusedAt.elapsed() >= kRefusalShownMs)
                status->setText(tagPassStatus(n, getSongCount(), tagCounts));
            doEvents();
            sinceShown.start();
            // The exit was confirmed meanwhile: "Goodbye!" stays, and nothing more is asked.
            if (exiting()) {
                fs::remove(listing);
                return;
            }
        }
        // The tag pass guesses the names the tags left empty.
        song& s = list().at(n);
        s.analyizeID3();
        ownNumberOfCopy(n, "libraryMan.scanFolder");
        tagCounts[static_cast<size_t>(std::clamp(s.getID3TagVersion(), 0, 2))] += 1;
    }

    adding.reset();
    // 8. Save or keep as unsaved; the listing has served.
    if (dialogs::msgBox("Done, save library now?", dialogs::vbYesNo | dialogs::vbQuestion) == dialogs::vbYes)
        saveLibrary();
    else
        setDirty(true);
    fs::remove(listing);
    refreshList();
}
}

QString scanCommand(ListingLayout layout, const QString& root, const QStringList& types, const QString& listingFile)
{
    // Only cleaned values go into the batch line: a name cannot end the quotes or redirect.
    const QString folder = batchText::clean(root);
    const QString out = "\"" + batchText::clean(listingFile) + "\"";
    if (layout == ListingLayout::Win9x)
        return "dir \"" + folder + "\\*.*\" /s /on > " + out;
    QString command = "dir ";
    for (int i = 0; i < types.size(); ++i) {
        if (i > 0)
            command += ";";
        command += "\"" + folder + "\\*." + batchText::clean(types[i]) + "\"";
    }
    return command + " /X /s /-c /on > " + out;
}

std::vector<ListedFile> parseListing(const QStringList& lines, ListingLayout layout, const QStringList& types)
{
    std::vector<ListedFile> files;
    QSet<QString> lowerTypes;
    for (const QString& t : types)
        lowerTypes.insert(t.toLower());
    QString folder;
    for (const QString& line : lines) {
        if (layout == ListingLayout::NT) {
            if (line.left(14).toLower() == " directory of ")
                folder = line.mid(14);
            const QString head = line.left(20);
            if (!head.contains('/') || !head.contains(':'))
                continue;
            const QString name = line.mid(52).trimmed();
            if (name.isEmpty())
                continue; // a damaged line: no file to add
            // Only files of the music types count, whatever the command listed.
            const qsizetype dot = name.lastIndexOf('.');
            if (dot < 0 || !lowerTypes.contains(name.mid(dot + 1).toLower()))
                continue;
            files.push_back({folder, std::max(0.0, rt::val(line.mid(20, 19))), line.mid(39, 13).trimmed(), name});
        } else {
            if (line.trimmed().left(12).toLower() == "directory of")
                folder = line.mid(13);
            const QString ext = line.mid(9, 3);
            if (!lowerTypes.contains(ext.toLower()))
                continue;
            // The size column carries digit grouping ("4,567,890").
            const double size = std::max(0.0, rt::val(line.mid(12, 14).remove(',')));
            if (line.mid(44).trimmed().isEmpty())
                continue; // a damaged line: no file to add
            files.push_back({folder, size, line.left(8).trimmed() + "." + ext, line.mid(44)});
        }
    }
    return files;
}

void addToLibrary()
{
    const QString os = mainModule::osName();
    if (os == "98" || os == "95" || os == "ME") {
        addToLibrary98();
        return;
    }
    scanFolder(ListingLayout::NT);
}

void addToLibrary98()
{
    mainModule::debugLog("Using windows 98 compatible function: libraryMan.addToLibrary98", false);
    scanFolder(ListingLayout::Win9x);
}

QString tagPassStatus(int n, int count, const std::array<int, 3>& tagCounts)
{
    return "Analyzing ID3 tags [" + rt::str(n) + " / " + rt::str(count) + " songs] [" + rt::str(tagCounts[0]) +
           " No Tags] [" + rt::str(tagCounts[1]) + " v1 Tags] [" + rt::str(tagCounts[2]) + " v2 Tags]";
}

void showAddToLibrary()
{
    if (refusedWhileBusy())
        return;
    if (getLibraryFile().isEmpty()) {
        if (dialogs::msgBox("No current library is open, create a new one now?", dialogs::vbOKCancel | dialogs::vbQuestion) ==
            dialogs::vbCancel)
            return;
        if (!newLibrary())
            return;
    }
    dialogs::showModal(frmAddToLibrary::get());
}

QString getAddRoot()
{
    return g_addRoot;
}

void setAddRoot(const QString& folder)
{
    g_addRoot = folder.endsWith('\\') ? folder.left(folder.size() - 1) : folder;
}

bool getAddOffline()
{
    return g_addOffline;
}

void setAddOffline(bool flag)
{
    g_addOffline = flag;
}

QString getAddVolumeLabel()
{
    return g_addVolumeLabel;
}

void setAddVolumeLabel(const QString& label)
{
    g_addVolumeLabel = label;
}

QString getHDDCopyPath(bool cached)
{
    frmSettings* settings = frmSettings::get();
    if (cached)
        return g_hddCopyPath.isEmpty() ? settings->txtLibHDDCopyPath->text() : g_hddCopyPath;
    if (settings->chkAskLibHDDCopyPath->isChecked()) {
        // This question's own answer, as Accept or Cancel left it (a question asked later may
        // have been answered before this call returns); Cancel once the program has ended.
        QString answer;
        if (questions::awaitTurn()) {
            answer = g_hddCopyPath;
            questions::askModal(frmAskHDDPath::get(), [&answer] { answer = g_hddCopyPath; });
            if (Application::programEnded())
                answer.clear();
        }
        g_hddCopyPath = answer;
    } else
        g_hddCopyPath = settings->txtLibHDDCopyPath->text();
    if (g_hddCopyPath.endsWith('\\'))
        g_hddCopyPath.chop(1);
    return g_hddCopyPath;
}

void setHDDCopyPath(const QString& folder)
{
    g_hddCopyPath = folder;
}


bool addSongObject(song& s, const QString& offlineHint)
{
    if (list().refuseListed(s))
        return false;
    songPtr copy = list().appendCopy(s, 0);
    const QString hint = offlineHint.left(1).toLower();
    if (hint == "t") {
        copy->offline(true);
    } else if (hint == "f") {
        copy->offline(false);
    } else if (toolBox::fileExists(copy->fullFilenameWithPath(false))) {
        copy->offline(false);
    } else {
        copy->offline(true);
        copy->setDuration(false);
    }
    setDirty(true);
    listman::refreshList();
    mainModule::setStatus(copy->title() + " added to library", false);
    return true;
}

void addDroppedFile(const QString& path)
{
    songPtr s = songList<song>::droppedSong(path, 0, false, "libraryMan.addDroppedFile");
    if (!s || list().holdsFile(*s))
        return;
    s->analyizeID3();
    list().append(s);
    s->setNum(getSongCount(), false);
    ownNumberOfCopy(getSongCount(), "libraryMan.addDroppedFile");
    setDirty(true);
    refreshList();
}

// ---- Library view

bool viewInUse() { return list().viewInUse(); }

QVector<int> viewOrder()
{
    const std::vector<int> v = list().view();
    return QVector<int>(v.begin(), v.end());
}

void refreshList()
{
    list().drawRows();
}

void sortByColumn(const QString& column)
{
    list().sortBy(songList<song>::sortKeyOf(column));
}

void applyFilter(const QString& filterType, const QString& filterText)
{
    list().applyFilter(filterType, filterText);
}

void clearFilter(bool quiet)
{
    list().clearFilter(quiet, "songs");
}

void showSongDetails(double songNum)
{
    if (list().require(songNum, "libraryMan.showSongDetails", "songNum (%1) is out of range)"))
        list().at(static_cast<int>(songNum)).showDetails();
}

QString getSongEmo(double songNum)
{
    if (!list().require(songNum, "getSongEmo", "songNum is invalid"))
        return QString();
    return list().at(static_cast<int>(songNum)).mood();
}

void checkSong(double songNum, const QString& force)
{
    list().checkOne(songNum, force, "libraryMan.checkSong", "songNum (%1) is out of range)");
}

void checkRange(double first, double second)
{
    list().checkRange(first, second);
}

void checkAll(bool check)
{
    list().checkAll(check);
}

void checkSongsByField(const QString& fieldName, const QString& value, const QString& artistValue)
{
    const QString field = fieldName.toLower();
    const QString v = value.trimmed().toLower();
    const QString artist = artistValue.trimmed().toLower();
    list().forEachListed([&](int n) {
        song& s = list().at(n);
        bool tick = false;
        if (field == "artist")
            tick = s.artist().trimmed().toLower() == v;
        else if (field == "album")
            tick = s.album().trimmed().toLower() == v && s.artist().trimmed().toLower() == artist;
        else if (field == "folder")
            tick = s.folder().trimmed().toLower() == v;
        if (tick)
            s.setChecked("true");
    });
}

// ---- Services for other subsystems

namespace {
std::vector<mix> g_mixes{mix{}}; // slot 0 unused; earlier mixes 1 to g_mixCount, then the current one
int g_mixCount = 0;
QHash<QString, int> g_recentScore; // trimmed ID -> percentage of the oldest earlier mix holding it

QString recentsFile()
{
    return App::Path() + "\\recents.xml";
}

// The current run's mix, opened when the run has none yet.
mix& currentMix()
{
    if (static_cast<int>(g_mixes.size()) < g_mixCount + 2) {
        mix m;
        m.date = rt::today().toString("yyyyMMdd");
        m.time = rt::timeText();
        g_mixes.push_back(m);
    }
    return g_mixes[static_cast<size_t>(g_mixCount + 1)];
}

int leadingPercent(const QString& text)
{
    const double v = rt::intPart(rt::val(text));
    return v > 0 ? static_cast<int>(std::min(v, 1e9)) : 0;
}
}

void loadRecents()
{
    g_mixes.assign(1, mix{});
    g_mixCount = 0;
    g_recentScore.clear();
    mainModule::debugLog("Loading lists of recently randomly chosen songs.");
    QStringList lines;
    const fs::ReadResult read = toolBox::fileExists(recentsFile())
                                    ? textfile::readLines(recentsFile(), lines, fs::cap::kLarge)
                                    : fs::ReadResult{};
    if (read.tooLarge())
        mainModule::logError("libraryMan.loadRecents", read.refusal(recentsFile()));
    if (read) {
        for (const mix& m : readRecentsLines(lines))
            g_mixes.push_back(m);
        g_mixCount = static_cast<int>(g_mixes.size()) - 1;
    }
    mainModule::debugLog(" -> done");

    frmSettings* f = frmSettings::get();
    qint64 p = leadingPercent(f->txtRecentProb->text());
    const qint64 d = leadingPercent(f->txtRecentProbDec->text());
    for (int i = g_mixCount; i >= 1; --i) {
        g_mixes[static_cast<size_t>(i)].percentage = p >= 0 && p <= 255 ? static_cast<unsigned char>(p) : 0;
        p -= d;
    }
    // The oldest mix that holds an ID gives its score.
    for (int i = g_mixCount; i >= 1; --i)
        for (const QString& id : g_mixes[static_cast<size_t>(i)].songIDs)
            g_recentScore.insert(id.trimmed(), std::min<int>(g_mixes[static_cast<size_t>(i)].percentage, 100));
    currentMix();
}

void saveRecents()
{
    currentMix();
    if (!textfile::writeLines(recentsFile(), recentsFileLines()))
        mainModule::logError("libraryMan.saveRecents", "could not write " + recentsFile());
}

void clearRecents()
{
    g_mixes.assign(1, mix{});
    g_mixCount = 0;
    g_recentScore.clear();
    currentMix();
}

// ---- Start-up notice

void showVistaWarning()
{
    const QString text = "Notice to Windows Vista users:\r\n"
                         "You will need to run Velloquin as an administrator (right click on your shortcut and click "
                         "'Run as administrator')\r\n"
                         "Also you will need a patch from microsoft to be able to read from the help file, \r\n"
                         "However there is an online version of the help file on the web site, " +
                         mainModule::makerWebSite() + "\r\n"
                         "\r\n"
                         "Continue showing this warning on startup?";
    const bool keep = dialogs::msgBox(text, dialogs::vbYesNo, "Velloquin") == dialogs::vbYes;
    frmSettings::get()->chkVistaWarning->setChecked(keep);
    registry::saveSetting("velloquin", "confirmations", "showVistaWarning", keep ? "True" : "False");
}

// ---- Copying details

namespace {
bool copyCombinationExists(const QString& prop, const QString& kind)
{
    if (prop == "offline")
        return true;
    static const QStringList kinds = {"artist", "album", "folder", "checked"};
    if (!kinds.contains(kind))
        return false;
    if (prop == "album")
        return kind != "artist";
    return prop == "artist" || prop == "genre" || prop == "mood" || prop == "volume label" || prop == "rating";
}

bool songMatches(const song& s, const QString& prop, const QString& kind, const QString& matchValue)
{
    const QString m = matchValue.toLower();
    if (prop == "offline")
        return s.volumeLabel().toLower() == m;
    if (kind == "artist")
        return s.artist().toLower() == m;
    if (kind == "album")
        return s.album().toLower() == m;
    if (kind == "folder")
        return s.folder().toLower() == m;
    return s.checked(); // "checked"
}

void setDetail(song& s, const QString& prop, const QString& value)
{
    if (prop == "artist")
        s.artist(value);
    else if (prop == "album")
        s.album(value);
    else if (prop == "genre")
        s.genre(value);
    else if (prop == "mood")
        s.mood(value);
    else if (prop == "volume label")
        s.volumeLabel(value);
    else if (prop == "rating") {
        const double r = rt::roundHalfEven(rt::val(value));
        s.rating(r > 1e6 ? 1000000 : (r < -1e6 ? -1000000 : static_cast<int>(r)));
    } else if (prop == "offline")
        s.offline(value.left(1).toLower() == "t");
}
}

void updateSongDetails(const QString& idNum)
{
    // A copy in another list hands over only what the user edited in the window (song.updateDetails).
    list().storeDetails(idNum.isEmpty() ? frmSongDetails::get()->shownSongNum() : getSongNumByID(idNum),
                        "libraryMan.updateSongDetails", "in the library");
}

void copyDetailToSongs(const QString& strProperty, const QString& strValue, const QString& strMatchKind,
                       const QString& strMatchValue)
{
    const QString prop = strProperty.toLower();
    const QString kind = strMatchKind.toLower();
    int count = 0;
    if (copyCombinationExists(prop, kind))
        for (int n = 1; n <= getSongCount(); ++n) {
            song& s = list().at(n);
            if (songMatches(s, prop, kind, strMatchValue)) {
                setDetail(s, prop, strValue);
                ++count;
            }
        }
    if (count > 0)
        setDirty(true);
    refreshList();
    mainModule::setStatus("Changed " + strProperty + " on " + rt::str(count) + " songs.");
}

void setSongRating(int songNum, int rating)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.setSongRating", "supplied songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    songPtr s = songAt(songNum);
    s->rating(rating);
    s->setRatingMeter();
    setDirty(true);
}

void showNeighborLinks(int songNum)
{
    frmSongDetails* f = frmSongDetails::get();
    songPtr s = songAt(songNum);
    auto show = [&](int other, QCheckBox* box, QLabel* label, bool linked) {
        songPtr o = s ? songAt(other) : nullptr;
        if (!o) {
            box->setEnabled(false);
            box->setChecked(false);
            label->setText("(none)");
        } else if (o->album() != s->album() || o->artist() != s->artist()) {
            box->setEnabled(false);
            box->setChecked(false);
            label->setText("(different album)");
        } else {
            box->setEnabled(true);
            label->setText(o->title());
            box->setChecked(linked);
        }
    };
    show(songNum - 1, f->chNeighborBefore, f->lblNeighborBefore, s && s->neighborBefore());
    show(songNum + 1, f->chNeighborAfter, f->lblNeighborAfter, s && s->neighborAfter());
    // What the boxes show now is the song's own: the close stores them only when the user changes them.
    f->rememberNeighborLinks();
}

// ---- Random pick and recents

namespace {
std::array<QVector<int>, 7> g_randomLists;
int g_blankPicks = 0;

// A song of no list: number -1, no size, no names, offline.
songPtr blankSong(bool offline)
{
    auto s = std::make_shared<song>();
    s->init(-1, 0, QString(), QString(), QString(), offline, QString(), QString());
    return s;
}
}

void buildRandomLists()
{
    g_blankPicks = 0;
    const bool ignoreOffline = frmSettings::get()->chkIgnoreOffline->isChecked();
    for (int n = 0; n <= 6; ++n) {
        const QString genre = genreManager::getDotGenre(n).toLower();
        QVector<int>& candidates = g_randomLists[static_cast<size_t>(n)];
        candidates.clear();
        if (genre.isEmpty())
            continue;
        for (int j = 1; j <= getSongCount(); ++j) {
            const song& s = list().at(j);
            if (genre != "1-(all)" && genre != s.genre().toLower())
                continue;
            if (ignoreOffline && s.offline())
                continue;
            if (!genreManager::moodMatches(s.mood()))
                continue;
            candidates.append(j);
        }
    }
}

QVector<int> randomList(int n)
{
    return n >= 0 && n <= 6 ? g_randomLists[static_cast<size_t>(n)] : QVector<int>();
}

int blankPickCount()
{
    return g_blankPicks;
}

songPtr getRandomSong(bool useMoodRing)
{
    if (g_blankPicks > 30) {
        g_blankPicks = 0;
        genreManager::nextMoodSetOrAbort();
    }
    songPtr result = blankSong(true);
    const int count = getSongCount();
    if (count < 1) {
        mainModule::setStatus("You must load your library before you can choose random songs from it", false);
        return result;
    }
    if (!useMoodRing)
        return songAt(std::clamp(static_cast<int>(rt::rnd() * count + 1), 1, count));

    if (genreManager::checkFillProgress())
        buildRandomLists();
    std::array<bool, 7> tried{};
    int draws = 0;
    int dot = 0;
    for (;;) {
        ++draws;
        dot = std::clamp(static_cast<int>(rt::rnd() * 7), 0, 6);
        if (g_randomLists[static_cast<size_t>(dot)].isEmpty())
            tried[static_cast<size_t>(dot)] = true;
        if (!tried[static_cast<size_t>(dot)]) {
            const int roll = static_cast<int>(rt::rnd() * 100 + 1);
            if (roll <= genreManager::getDotProbability(dot))
                break;
            tried[static_cast<size_t>(dot)] = true;
            continue;
        }
        if (draws % 100 == 0)
            doEvents();
        if (draws > 2000)
            break;
    }
    const QVector<int>& list = g_randomLists[static_cast<size_t>(dot)];
    if (list.isEmpty()) {
        ++g_blankPicks;
        result->setNum(0, true);
        return result;
    }
    const int pos = std::clamp(static_cast<int>(rt::rnd() * list.size() + 1), 1, static_cast<int>(list.size()));
    const songPtr picked = songAt(list[pos - 1]);
    if (!picked) {
        mainModule::debugLog("error in libraryMan.getRandomSong() : list #:" + QString::number(dot) +
                                 " song # (from that list):" + QString::number(pos) +
                                 " items in this list:" + QString::number(list.size()),
                             true);
        result->setNum(0, true);
        return result;
    }
    return picked;
}

bool anySongPasses(const std::function<bool(song& copy)>& test)
{
    for (int n = 1; n <= getSongCount(); ++n) {
        song copy;
        copy.cloneSelf(list().at(n), 0);
        if (test(copy))
            return true;
    }
    return false;
}

bool hasOnlineSongFile()
{
    for (int n = 1; n <= getSongCount(); ++n) {
        const song& s = list().at(n);
        if (!s.offline() && toolBox::fileExists(s.fullFilenameWithPath(false)))
            return true;
    }
    return false;
}

songPtr getRandomListedSong()
{
    const int count = getSongCount();
    if (count >= 1) {
        const QVector<int> view = viewOrder();
        for (int tries = 0; tries < 201; ++tries) {
            int n;
            if (!view.isEmpty())
                n = view[std::clamp(static_cast<int>(rt::rnd() * view.size() + 1), 1, static_cast<int>(view.size())) - 1];
            else
                n = std::clamp(static_cast<int>(rt::rnd() * count + 1), 1, count);
            const songPtr s = songAt(n);
            if (s && !s->offline())
                return s;
        }
    }
    songPtr blank = blankSong(false);
    blank->setNum(0, true);
    return blank;
}

std::vector<mix> readRecentsLines(const QStringList& lines)
{
    std::vector<mix> mixes;
    bool inIDs = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const QString lower = line.toLower();
        if (!inIDs && lower == "<mix>")
            mixes.push_back(mix{});
        if (lower == "<songids>")
            inIDs = true;
        if (lower.left(2) == "</")
            inIDs = false;
        if (mixes.empty())
            continue;
        if (!inIDs) {
            if (line.left(5) == "date:")
                mixes.back().date = line.mid(5);
            else if (line.left(5) == "time:")
                mixes.back().time = line.mid(5);
        } else if (rt::val(line) > 0) {
            mixes.back().songIDs.append(line);
        }
    }
    return mixes;
}

QStringList recentsFileLines()
{
    QStringList out;
    const int current = g_mixCount + 1;
    for (int i = 1; i < static_cast<int>(g_mixes.size()) && i <= current; ++i) {
        const mix& m = g_mixes[static_cast<size_t>(i)];
        if (i != current && m.percentage == 0)
            continue;
        out << "<mix>" << " date:" + m.date << " time:" + m.time << " <songIDs>";
        for (const QString& id : m.songIDs)
            out << "  " + id;
        out << " </songIDs>" << "</mix>";
    }
    return out;
}

int mixCount()
{
    return g_mixCount;
}

const mix& getMix(int n)
{
    static const mix none;
    if (n == g_mixCount + 1)
        return currentMix();
    if (n < 1 || n > g_mixCount)
        return none;
    return g_mixes[static_cast<size_t>(n)];
}

void addToCurrentMix(const QString& id)
{
    currentMix().songIDs.append(id);
}

int getRecentScore(const QString& id)
{
    return g_recentScore.value(id.trimmed(), 0);
}


// ---- Guess tools on checkmarked songs

namespace {
void guessChecked(bool all, QString (song::*field)() const, void (song::*guess)())
{
    for (int n = 1; n <= getSongCount(); ++n) {
        songPtr s = songAt(n);
        if (!s || !s->checked())
            continue;
        const QString value = ((*s).*field)();
        if (all || value.isEmpty() || value.startsWith('?'))
            ((*s).*guess)();
    }
    setDirty(true);
    listman::refreshList();
}
}

void guessArtistOfChecked(bool all) { guessChecked(all, &song::artist, &song::guessArtistName); }
void guessAlbumOfChecked(bool all) { guessChecked(all, &song::album, &song::guessAlbumName); }
void guessTitleOfChecked(bool all) { guessChecked(all, &song::title, &song::guessSongTitle); }

// ---- Recents to the playlist

void addRecentsToPlaylist()
{
    // Every earlier mix read from the file (not the current one); a song standing in several
    // mixes is sent several times, and the playlist refuses the repeats.
    const int mixes = mixCount();
    for (int m = 1; m <= mixes; ++m) {
        const QStringList ids = getMix(m).songIDs;
        for (const QString& id : ids)
            for (int n = 1; n <= getSongCount(); ++n)
                if (list().at(n).IDnum() == id)
                    sendSongsToAnotherMode(3, n);
        doEvents();
    }
    listman::refreshList();
}


// ---- Plugin scripts

namespace {

// A value as it goes into a line of the script: without the characters that could change what
// the line does. A value the caller quoted keeps its enclosing quotes.
QString scriptValue(const QString& value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return '"' + batchText::clean(value.mid(1, value.size() - 2)) + '"';
    return batchText::clean(value);
}

// A list of quoted paths separated by blanks, each path cleaned and quoted again.
QString scriptFileList(const QString& list)
{
    const QStringList parts = list.split('"');
    QStringList items;
    for (int i = 1; i < parts.size(); i += 2)
        if (!parts[i].isEmpty())
            items << '"' + batchText::clean(parts[i]) + '"';
    return items.join(' ');
}

}

QString expandScriptVariables(const QString& strScript, QString& strIDnum, int intTrackNum, QString& strTitle,
                              const QString& strCDIndex, QString& strArtist, const QString& strLabel,
                              song* aSong)
{
    if (aSong) {
        if (strIDnum.isEmpty())
            strIDnum = aSong->IDnum();
        if (strArtist.isEmpty())
            strArtist = aSong->artist();
        if (strTitle.isEmpty())
            strTitle = aSong->title();
    }
    QString out;
    out.reserve(strScript.size() * 2);
    for (qsizetype i = 0; i < strScript.size(); ++i) {
        const QChar c = strScript[i];
        if (c != '$') {
            out += c;
            continue;
        }
        if (++i >= strScript.size())
            break;
        switch (strScript[i].toLower().unicode()) {
        case 'a': out += scriptValue(App::Path()); break;
        case 'd': out += scriptValue(App::Path().left(1)); break;
        case 'i': out += scriptValue(strIDnum); break;
        case 'm': out += scriptValue(getHDDCopyPath(true)); break;
        case '#': out += rt::format(intTrackNum, "00"); break;
        case 't': out += scriptValue(strTitle); break;
        case 'v': out += scriptValue(strCDIndex); break;
        case 'x': {
            QString folder = mixDiscMan::outputFolder();
            if (folder.endsWith('\\'))
                folder.chop(1);
            out += scriptValue(folder);
            break;
        }
        case 'r': out += scriptValue(strArtist); break;
        case 'l': out += scriptValue(strLabel); break;
        case 'f':
            if (aSong)
                out += scriptValue(aSong->fullFilenameWithPath(false));
            break;
        case 'c': out += scriptFileList(listman::getCheckedFileList()); break;
        default: break;
        }
    }
    return out;
}

}
