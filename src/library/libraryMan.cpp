#include "library/libraryMan.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/listView.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/frmAddToLibrary.h"
#include "library/frmAskHDDPath.h"
#include "core/clsThread.h"
#include "library/frmAskHDDPath.h"
#include "library/frmLibrarySync.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/binfile.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <cmath>
#include <cstring>
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "song/frmSongDetails.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QThread>

#include "platform/appPath.h"
#include "platform/textfile.h"
#include "moods/genreManager.h"
#include <array>
#include <QHash>
#include <QSet>
#include <cmath>
#include <algorithm>
#include <cmath>
#include "core/frmSettings.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include <unordered_map>

namespace libraryMan {

// ---- Library list and its file

namespace {
const QString kLibraryFilter = "Velloquin Library (*.vql)|*.vql|All Files (*.*)|*.*";

std::vector<songPtr> g_songs{nullptr}; // slot 0 is kept empty; songs are 1 to the count
QString g_libraryFile;
QString g_libraryFileText;

// The library file text, also shown in the main window's library file box.
void setLibraryFileText(const QString& text)
{
    g_libraryFileText = text;
    if (frmMain::exists())
        frmMain::get()->ctxtLibraryFile->setText(text);
}
bool g_dirty = false;
int g_guessMode = 0;

// The ID index: lower-cased ID number -> first song number with it. Kept up to date on
// appends; rebuilt on first use after anything else changed the list or an ID number.
struct idHash {
    size_t operator()(const QString& s) const noexcept
    {
        size_t h = 1469598103934665603ull; // FNV-1a over the UTF-16 units
        for (const QChar c : s)
            h = (h ^ c.unicode()) * 1099511628211ull;
        return h;
    }
};
std::unordered_map<QString, int, idHash> g_firstByID;
QSet<const song*> g_members;
bool g_indexValid = true;

// Only the first song with an ID number is kept.
void addToIndex(const QString& id, int n)
{
    g_firstByID.try_emplace(id.toLower(), n);
}

void rebuildIndex()
{
    g_firstByID.clear();
    g_firstByID.reserve(g_songs.size());
    for (size_t n = 1; n < g_songs.size(); ++n)
        addToIndex(g_songs[n]->IDnum(), static_cast<int>(n));
    g_indexValid = true;
}

void appendSong(const songPtr& s)
{
    g_songs.push_back(s);
    g_members.insert(s.get());
    if (g_indexValid)
        addToIndex(s->IDnum(), static_cast<int>(g_songs.size() - 1));
}

void emptyView();
void redrawIfShown();

void emptyList()
{
    // A sorted or filtered view named songs of the list that goes: it goes with them.
    emptyView();
    g_songs.assign(1, nullptr);
    g_members.clear();
    g_firstByID.clear();
    g_indexValid = true;
}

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

// Reads a library file whole; one over the cap is refused with a log line and a message.
fs::ReadResult readLibraryFile(const QString& procedure, const QString& path, QByteArray& bytes)
{
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kSongList);
    if (read.tooLarge()) {
        mainModule::logError(procedure, read.refusal(path));
        showError(7, read.refusal(path));
    }
    return read;
}
}

int getSongCount()
{
    return static_cast<int>(g_songs.size()) - 1;
}

songPtr songAt(int n)
{
    if (n < 1 || n > getSongCount())
        return nullptr;
    return g_songs[static_cast<size_t>(n)];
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
    return g_dirty;
}

void setDirty(bool flag)
{
    g_dirty = flag;
    // While the Library is shown, its "Save Library" button shows the flag.
    if (listman::getMode() == 0 && frmMain::exists()) {
        PictureBox* button = frmMain::get()->pbSubMenu[2];
        button->setPicture(frmImages::get()->imgButton[flag ? 1 : 0]);
        toolBox::printCentered(button, "Save Library");
    }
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

void saveLibrary()
{
    if (g_libraryFile.isEmpty()) {
        dialogs::msgBox("Save what library?  You don't have one open.", dialogs::vbOKOnly);
        return;
    }
    // Cleared first, so a change made while the save runs marks the library again.
    setDirty(false);
    textOut f;
    f.bytes().reserve(static_cast<qsizetype>(getSongCount()) * 900 + 64);
    f.writeLine(versionLine());
    int shown = -1;
    for (int n = 1; n <= getSongCount(); ++n) {
        songPtr s = g_songs[static_cast<size_t>(n)];
        s->saveSelf(f);
        const int percent = static_cast<int>(static_cast<qint64>(n) * 100 / getSongCount());
        if (percent != shown) {
            shown = percent;
            frmMain::get()->lbStatus->setText("Saving library " + QString::number(percent) + "% complete...");
            doEvents();
        }
    }
    // Written to a temporary file renamed over the old one: a failed save leaves the old file whole.
    if (!fs::writeAll(g_libraryFile, f.bytes())) {
        setDirty(true);
        mainModule::logError("libraryMan.saveLibrary", "75 could not write the library file [" + g_libraryFile + "]");
        dialogs::msgBox("Could not save the library to [" + g_libraryFile + "]." + "\r\n" +
                            "The file on disk was left as it was; your changes are not saved.",
                        dialogs::vbOKOnly | dialogs::vbCritical);
        return;
    }
    mainModule::setStatus("Saved " + g_libraryFile);
}

void saveLibraryAs()
{
    const QString name = dialogs::getSaveFileName("Save Library As", kLibraryFilter, g_libraryFile);
    if (name.isEmpty())
        return;
    g_libraryFile = name;
    setLibraryFileText(name);
    saveLibrary();
}

bool newLibrary()
{
    if (g_dirty) {
        const int a = dialogs::msgBox("Save current library before closing?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbCancel)
            return false;
        if (a == dialogs::vbYes) {
            saveOrSaveAs();
            if (g_dirty)
                return false; // not saved: keep the library
        }
    }
    QString name = dialogs::getSaveFileName("New Library", kLibraryFilter, QString());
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
    redrawIfShown();
    return true;
}

bool closeLibrary(bool ask)
{
    if (g_dirty && ask) {
        const int a = dialogs::msgBox("Save changes to library before closing?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a == dialogs::vbCancel)
            return false;
        if (a == dialogs::vbYes) {
            saveOrSaveAs();
            if (g_dirty)
                return false; // not saved: keep the library
        }
    }
    emptyList();
    g_libraryFile.clear();
    setLibraryFileText(QString());
    return true;
}

void openLibrary(const QString& pathIn)
{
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

    QByteArray bytes;
    const fs::ReadResult read = readLibraryFile("libraryMan.openLibrary", path, bytes);
    if (read.tooLarge())
        return;
    if (!read) {
        const int number = toolBox::fileExists(path) ? 70 : 53;
        showError(number, number == 53 ? "File not found" : "Permission denied", "\r\nFilename [" + path + "]");
        return;
    }
    textIn f(std::move(bytes));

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
    if (how != How::Append && g_dirty && !closeLibrary(true))
        return;
    if (how == How::Append) {
        setLibraryFileText(g_libraryFileText + ";" + path);
        setDirty(true);
        g_libraryFile = path;
        dialogs::msgBox("If you save the library, all songs will be stored in " + path, dialogs::vbOKOnly);
    } else {
        emptyList();
        setDirty(false);
        g_libraryFile = path;
        setLibraryFileText(path);
    }
    registry::saveSetting("velloquin", "general", "libraryFile", g_libraryFile);
    // The load's two messages show at once: a status bar dissolve would hold the load back by
    // half a second each.
    mainModule::setStatus("Reading library file contents...", false);
    doEvents();

    const int firstNew = getSongCount() + 1;
    // A record with a number too big for its field keeps the rest of its details, and the
    // records after it are read: a save then keeps every song.
    int damaged = 0;
    auto readRecord = [&] {
        // A new song as init makes one for no file; only a record without an ID number needs
        // the new ID number init would have given it (making one costs a clock reading).
        auto s = std::make_shared<song>();
        s->setNum(getSongCount() + 1, true);
        bool idRead = false;
        const bool whole = s->loadSelf(f, &idRead);
        if (!idRead)
            s->IDnum(toolBox::makeRandomID());
        appendSong(s);
        if (!whole) {
            ++damaged;
            mainModule::logError("libraryMan.openLibrary", "6 Overflow in record " + rt::str(getSongCount() - firstNew + 1) +
                                                               " of [" + g_libraryFile + "]");
        }
    };
    if (firstIsSong)
        readRecord();
    while (!f.atEnd()) {
        const QByteArrayView line = f.readLineBytes();
        if (line.size() >= 6 && line.first(6).compare("<song>", Qt::CaseInsensitive) == 0)
            readRecord();
    }
    if (damaged)
        showError(6, "Overflow", "\r\nFilename [" + g_libraryFile + "]");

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
        redrawIfShown();
    }
}

void mergeLibraries(const QStringList& lstLibraries)
{
    const QString name = dialogs::getSaveFileName("Merge Libraries", kLibraryFilter, QString());
    if (name.isEmpty())
        return;
    textOut out;
    out.writeLine(versionLine());
    for (const QString& path : lstLibraries) {
        QByteArray bytes;
        const fs::ReadResult read = readLibraryFile("libraryMan.mergeLibraries", path, bytes);
        if (read.tooLarge())
            return;
        if (!read) {
            showError(53, "File not found", "\r\nFilename [" + path + "]");
            return;
        }
        textIn in(std::move(bytes));
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.left(5).toLower() != "<ver>")
                out.writeLine(line);
        }
    }
    if (!fs::writeAll(name, out.bytes())) {
        showError(75, "Path/File access error", "\r\nFilename [" + name + "]");
        return;
    }
    if (dialogs::msgBox("Merge complete, load the new (merged) library file now?", dialogs::vbYesNo | dialogs::vbQuestion) ==
        dialogs::vbYes) {
        if (closeLibrary(true))
            openLibrary(name);
    }
}

void restoreSongObject(song& s)
{
    if (songIDExists(s.IDnum())) {
        mainModule::logError("libraryMan.restoreSongObject", "a song with this ID number already exists");
        return;
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->setChecked("false");
    appendSong(copy);
    setDirty(true); // the song is back: a change to save, wherever it lands
    mainModule::setStatus(copy->title() + " restored to library", false);
    if (copy->getNum() != getSongCount())
        moveSongWithinList(getSongCount(), copy->getNum(), true);
    else
        redrawIfShown(); // the move above redraws; a song that comes back last is drawn here
}

void verifyAllRemixes()
{
    mainModule::debugLog("Verifying song remixes...", false);
    for (int n = 1; n <= getSongCount(); ++n)
        g_songs[static_cast<size_t>(n)]->verifyRemixes();
    mainModule::debugLog(" --> done", false);
}

int getSongNumByID(const QString& id)
{
    if (!g_indexValid)
        rebuildIndex();
    const auto it = g_firstByID.find(id.toLower());
    return it == g_firstByID.end() ? 0 : it->second;
}

songPtr getSongReference(const QString& id)
{
    const int n = getSongNumByID(id);
    if (n >= 1 && n <= getSongCount())
        return g_songs[static_cast<size_t>(n)];
    mainModule::debugLog("Error in libraryman.getSongReference() : I couldn't find a song matching the ID number specified", true);
    auto blank = std::make_shared<song>();
    blank->IDnum("-1");
    return blank;
}

bool songIDExists(const QString& id)
{
    const int n = getSongNumByID(id);
    if (n == 0)
        return false;
    if (g_songs[static_cast<size_t>(n)]->IDnum() == id)
        return true;
    // Songs whose IDs differ only in letter case: look for the exact one.
    for (int i = n + 1; i <= getSongCount(); ++i)
        if (g_songs[static_cast<size_t>(i)]->IDnum() == id)
            return true;
    return false;
}

void songIDChanged(const song* s)
{
    if (g_indexValid && g_members.contains(s))
        g_indexValid = false;
}

// ---- Lookups

namespace {
int g_lastContentHit = 0; // song number of the last content search hit, for the whole run

// Redraws the library's rows when the Library is the list on screen.
void redrawIfShown()
{
    if (listman::getMode() == 0)
        refreshList();
}

// The songs of the library as shown (the view when there is one), by position.
QVector<int> listedSongs()
{
    if (viewInUse())
        return viewOrder();
    QVector<int> all;
    all.reserve(getSongCount());
    for (int n = 1; n <= getSongCount(); ++n)
        all.push_back(n);
    return all;
}
}

QString findSongIDBySizeAndName(double fileSize, const QString& longName, double tolerance)
{
    QString result;
    int matches = 0;
    bool nameMatched = false; // a song of that name was found: later songs of that size never replace it
    for (int i = 1; i <= getSongCount(); ++i) {
        song& s = *g_songs[static_cast<size_t>(i)];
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
        song& s = *g_songs[static_cast<size_t>(i)];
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
        byID[g_songs[static_cast<size_t>(n)]->IDnum()].push_back(n);
    auto describe = [](int n) {
        const song& s = *g_songs[static_cast<size_t>(n)];
        return "Song " + QString::number(n) + " artist:" + s.artist() + " album:" + s.album() + " title:" + s.title() +
               " ID:" + s.IDnum();
    };
    qint64 pairs = 0;
    for (int a = 1; a <= count; ++a) {
        const QVector<int>& same = byID[g_songs[static_cast<size_t>(a)]->IDnum()];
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
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.moveSong", "supplied song number (" + rt::str(songNum) + ") is out of range");
        return;
    }
    if (g_songs[static_cast<size_t>(songNum)]->checked())
        moveSongGroup(songNum, target);
    else
        moveSongWithinList(songNum, target, false);
    verifyNeighborLinks();
}

void moveSongGroup(int songNum, int target)
{
    const int count = getSongCount();
    if (songNum < 1 || songNum > count)
        return;
    auto checkedAt = [](int n) { return g_songs[static_cast<size_t>(n)]->checked(); };
    int first = songNum;
    while (first - 1 >= 1 && checkedAt(first - 1))
        --first;
    int last = songNum;
    while (last + 1 <= count && checkedAt(last + 1))
        ++last;
    QStringList ids;
    for (int n = first; n <= last; ++n)
        ids << g_songs[static_cast<size_t>(n)]->IDnum();
    if (frmSettings::get()->chkConfirmMove->isChecked() &&
        dialogs::msgBox("Are you sure you wish to move this group of " + QString::number(ids.size()) + " songs?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    int t = target - 1;
    for (const QString& id : ids) {
        if (target < songNum)
            ++t;
        if (target <= 0)
            t = 0;
        moveSongWithinList(getSongNumByID(id), t, true);
        doEvents();
    }
}

void moveSongWithinList(int songNum, int target, bool skipConfirm)
{
    const int count = getSongCount();
    if (songNum < 1 || songNum > count) {
        mainModule::logError("libraryMan.moveSongWithinList", "songNum (" + rt::str(songNum) + ") is invalid");
        return;
    }
    int m = target;
    if (m < 1 || m > count + 1)
        m = count + 1;
    songPtr s = g_songs[static_cast<size_t>(songNum)];
    if (!skipConfirm && frmSettings::get()->chkConfirmMove->isChecked() &&
        dialogs::msgBox("Are you sure you want to move [" + s->title() + "] to # " + rt::str(m),
                        dialogs::vbOKCancel | dialogs::vbQuestion) != dialogs::vbOK)
        return;
    setDirty(true);
    g_songs[0] = s; // held aside in the spare slot
    if (songNum > m) {
        for (int i = songNum; i >= m + 1; --i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i - 1)];
            g_songs[static_cast<size_t>(i)]->setNum(i, false);
        }
    } else if (songNum < m) {
        --m; // the song's own place is freed
        for (int i = songNum; i <= m - 1; ++i) {
            g_songs[static_cast<size_t>(i)] = g_songs[static_cast<size_t>(i + 1)];
            g_songs[static_cast<size_t>(i)]->setNum(i, false);
        }
    }
    g_songs[static_cast<size_t>(m)] = s;
    s->setNum(m, false);
    g_songs[0] = nullptr;
    g_indexValid = false;
    // A sorted or filtered view keeps showing the same songs.
    viewSongMoved(songNum, m);
    mainModule::setStatus(s->title() + " moved to number " + rt::str(m), false);
    redrawIfShown();
}

void sendSongsToAnotherMode(int targetMode, int songNum)
{
    const int count = getSongCount();
    if (songNum < 1 || songNum > count) {
        mainModule::logError("libraryMan.sendSongsToAnotherMode",
                             "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    auto handOver = [targetMode](song& s) {
        switch (targetMode) {
        case 1:
            mp3man::addSong(s, QString(), false);
            break;
        case 2:
            mixDiscMan::addSong(s, QString(), false);
            break;
        case 3:
            playlistMan::addSong(s, QString(), false);
            break;
        default:
            return;
        }
        if (!frmSettings::get()->chkRecentRandomOnly->isChecked())
            addToCurrentMix(s.IDnum());
    };
    if (!g_songs[static_cast<size_t>(songNum)]->checked()) {
        handOver(*g_songs[static_cast<size_t>(songNum)]);
        return;
    }
    for (int n = 1; n <= count; ++n)
        if (g_songs[static_cast<size_t>(n)]->checked())
            handOver(*g_songs[static_cast<size_t>(n)]);
}

// ---- Playback

namespace {
bool g_playing = false;
int g_playPos = 0; // place in the list as shown of the song last started
QString g_playingID;

bool systemPlayerChosen()
{
    return frmSettings::get()->opnSongPlayer[1]->isChecked();
}
}

QString tempPlaylistPath()
{
    return App::Path() + "\\~tmpPlaylist.m3u";
}

bool isPlaying() { return g_playing; }

QString getPlayingSongID() { return g_playingID; }

void playSong(int songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.playSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    g_songs[static_cast<size_t>(songNum)]->play(false);
}

void playCheckedSongs()
{
    textOut f;
    int n = 0;
    for (int i = 1; i <= getSongCount(); ++i) {
        song& s = *g_songs[static_cast<size_t>(i)];
        if (!s.checked())
            continue;
        s.addToWMPPlaylist(f);
        ++n;
    }
    const QString path = tempPlaylistPath();
    if (n == 0) {
        fs::remove(path);
        if (g_playing)
            stopPlayback();
        else
            startPlayback();
        return;
    }
    if (!fs::writeAll(path, f.bytes())) {
        mainModule::logError("libraryMan.playCheckedSongs", "could not write the temporary playlist [" + path + "]");
        return;
    }
    if (systemPlayerChosen()) {
        shell::openDocument(path);
        return;
    }
    frmPlayer::playChecked(path, "Playing " + QString::number(n) + " songs.");
}

void startPlayback()
{
    listman::stopPlayback();
    if (systemPlayerChosen()) {
        if (dialogs::msgBox(listView::builtInPlayerQuestion(), dialogs::vbOKCancel | dialogs::vbQuestion) !=
            dialogs::vbOK)
            return;
        frmSettings::get()->opnSongPlayer[0]->setChecked(true);
    }
    g_playPos = 0;
    FlexGrid* grid = frmMain::get()->grid;
    if (grid->row() > 0 && listman::getMode() == 0) {
        const int num = static_cast<int>(rt::val(grid->textMatrix(grid->row(), 0)));
        if (viewInUse())
            g_playPos = std::max(0, static_cast<int>(viewOrder().indexOf(num)));
        else
            g_playPos = std::max(0, num - 1);
    }
    g_playing = true;
    frmMain::get()->startPlaybackWatch();
    playNext();
}

void playNext()
{
    int skipped = 0;
    while (g_playing) {
        if (systemPlayerChosen()) {
            mainModule::setStatus("Aborting continuous playback because you switched to external media player", false);
            stopPlayback();
            return;
        }
        const QVector<int> listed = listedSongs();
        ++g_playPos;
        if (g_playPos > listed.size())
            g_playPos = 1;
        const int n = g_playPos <= listed.size() ? listed[g_playPos - 1] : 0;
        if (n < 1 || n > getSongCount()) {
            stopPlayback();
            return;
        }
        song& s = *g_songs[static_cast<size_t>(n)];
        if (!toolBox::fileExists(s.fullFilenameWithPath(false))) {
            mainModule::debugLog("libraryMan.playNext : skipped, the file cannot be found [" +
                                     s.fullFilenameWithPath(false) + "]",
                                 false);
            // Once every listed song was passed over, none can be played.
            if (++skipped >= listed.size()) {
                mainModule::debugLog("libraryMan.playNext : none of the listed songs' files exists", false);
                stopPlayback();
                return;
            }
            doEvents();
            continue;
        }
        g_playingID = s.IDnum();
        playSong(n);
        if (frmSettings::get()->chkPlaybackItemTop->isChecked()) {
            const int place = viewInUse() ? std::max(1, static_cast<int>(viewOrder().indexOf(n)) + 1) : n;
            QSlider* slider = frmMain::get()->sldTopItem;
            if (slider->maximum() < getSongCount() + listman::getVisibleRowCount()) {
                QSignalBlocker block(slider);
                slider->setMaximum(getSongCount() + listman::getVisibleRowCount());
            }
            slider->setValue(std::max(1, place - 5));
        }
        redrawIfShown();
        return;
    }
}

void stopPlayback()
{
    g_playing = false;
    frmMain::get()->stopPlaybackWatch();
    redrawIfShown();
    frmPlayer::unload(); // the sound ends, the temporary playlist goes
    mainModule::setMainCaption();
}

QString getCheckedFileList()
{
    QStringList paths;
    for (int i = 1; i <= getSongCount(); ++i) {
        const song& s = *g_songs[static_cast<size_t>(i)];
        if (s.checked())
            // The list goes into batch lines: nothing in a path may end its quotes.
            paths << "\"" + batchText::clean(s.fullFilenameWithPath(false)) + "\"";
    }
    return paths.join(' ');
}

// ---- Trash

void trashSong(int songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.trashSong", "supplied song number (" + rt::str(songNum) + ") is invalid.");
        return;
    }
    songPtr s = g_songs[static_cast<size_t>(songNum)];
    if (s->checked()) {
        trashCheckedSongs();
        return;
    }
    const QString title = s->title();
    bool deleteFile = false;
    if (!s->offline()) {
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
    setDirty(true);
    trashMan::addSong(s);
    s->deleteFile(deleteFile);
    removeSongEntry(songNum);
    if (frmSongDetails::exists() && frmSongDetails::visibleNow())
        frmSongDetails::unload();
    mainModule::setStatus(title + " Trashed", false);
    redrawIfShown();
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
    setDirty(true);
    int k = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        songPtr s = g_songs[static_cast<size_t>(n)];
        if (!s->checked())
            continue;
        trashMan::addSong(s);
        ++k;
        frmMain::get()->lbStatus->setText("Trashed " + QString::number(k) + " songs.");
        doEvents();
        s->deleteFile(a == dialogs::vbYes && !s->offline());
    }
    for (int n = getSongCount(); n >= 1; --n) {
        if (n <= getSongCount() && g_songs[static_cast<size_t>(n)]->checked())
            removeSongEntry(n);
        doEvents();
    }
    mainModule::setStatus("Entries deleted: " + QString::number(k), false);
    redrawIfShown();
}

void removeSongEntry(int songNum)
{
    if (songNum < 1 || songNum > getSongCount())
        return;
    const songPtr gone = g_songs[static_cast<size_t>(songNum)];
    g_songs.erase(g_songs.begin() + songNum);
    g_members.remove(gone.get());
    for (int n = songNum; n <= getSongCount(); ++n)
        g_songs[static_cast<size_t>(n)]->setNum(n, false);
    g_indexValid = false;
    viewSongRemoved(songNum);
}

// ---- HTML export

QString htmlEscaped(QString v)
{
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

QByteArray htmlListText(const QStringList& chosen, const QString& headerCell, const HTMLRows& writeRows)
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
    f.writeLine("");
    for (const QString& field : chosen) {
        f.writeLine("    <td align=center>" + htmlEscaped(field) + "</td>");
        f.writeLine("");
    }
    f.writeLine("   </tr>");
    f.writeLine("");
    writeRows(f, chosen);
    f.writeLine("</table>");
    return f.bytes();
}

bool writeHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                   const HTMLRows& writeRows)
{
    const QStringList chosen = htmlFields(fields);
    if (chosen.isEmpty()) {
        dialogs::msgBox("You have not selected any fields to print", dialogs::vbOKOnly);
        return false;
    }
    if (path.isEmpty() || !fs::writeAll(path, htmlListText(chosen, headerCell, writeRows))) {
        mainModule::logError("libraryMan.exportHTML", "could not write the file [" + path + "]");
        dialogs::msgBox("Could not create the file " + path, dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    }
    return true;
}

void exportHTMLList(const QString& path, const QStringList& fields, const QString& headerCell,
                    const HTMLRows& writeRows)
{
    if (!writeHTMLList(path, fields, headerCell, writeRows))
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
        for (int n : listedSongs())
            if (n >= 1 && n <= getSongCount())
                g_songs[static_cast<size_t>(n)]->addToHTMLFile(f, chosen);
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

// Equal artists and equal albums, each compared in lower case.
bool sameArtistAndAlbum(const song& a, const song& b)
{
    return a.artist().toLower() == b.artist().toLower() && a.album().toLower() == b.album().toLower();
}
}

void setCheckedAsRemixes()
{
    if (dialogs::msgBox("Are you sure that all of the checkmarked songs are different versions of the same song?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return;
    const int count = getSongCount();
    for (int i = 1; i <= count; ++i) {
        if (!g_songs[static_cast<size_t>(i)]->checked())
            continue;
        for (int j = 1; j <= count; ++j)
            if (j != i && g_songs[static_cast<size_t>(j)]->checked())
                g_songs[static_cast<size_t>(i)]->addRemix(g_songs[static_cast<size_t>(j)]->IDnum());
    }
    mainModule::setStatus("Done setting remixes.", true);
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
        if (i <= getSongCount() && g_songs[static_cast<size_t>(i)]->checked())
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
    song& s = *g_songs[static_cast<size_t>(songNum)];
    const QString b = baseTitle(s);
    const QString a = s.artist().toLower();
    if (rt::val(b) > 1)
        return; // "2 ..." and above: numbered parts, not versions
    for (int i = 1; i <= count; ++i) {
        if (i == songNum)
            continue;
        song& o = *g_songs[static_cast<size_t>(i)];
        const QString bi = baseTitle(o);
        const bool artistHolds = toolBox::fuzzyContains(o.artist().toLower(), a);
        if (toolBox::fuzzyEquals(bi, b) || (artistHolds && toolBox::fuzzyContains(bi, b)) ||
            (artistHolds && toolBox::fuzzyContains(b, bi))) {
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
    song& s = *g_songs[static_cast<size_t>(songNum)];
    const QString ownID = s.IDnum();
    bool removed = s.isRemix(remixID);
    s.removeRemix(remixID);
    if (k > 0 && k <= getSongCount()) {
        song& other = *g_songs[static_cast<size_t>(k)];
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
        song& s = *g_songs[static_cast<size_t>(n)];
        song* before = n - 1 >= 1 ? g_songs[static_cast<size_t>(n - 1)].get() : nullptr;
        song* after = n + 1 <= count ? g_songs[static_cast<size_t>(n + 1)].get() : nullptr;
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
    song& s = *g_songs[static_cast<size_t>(n)];
    song& o = *g_songs[static_cast<size_t>(other)];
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
    const song& start = *g_songs[static_cast<size_t>(n)];
    auto inChain = [&start](int i) { return sameArtistAndAlbum(*g_songs[static_cast<size_t>(i)], start); };
    int first = n;
    while (first > 1 && g_songs[static_cast<size_t>(first)]->neighborBefore() && inChain(first - 1) && inChain(first))
        --first;
    int last = n;
    while (last < count && g_songs[static_cast<size_t>(last)]->neighborAfter() && inChain(last + 1) && inChain(last))
        ++last;
    for (int i = first; i <= last; ++i) {
        songPtr s = g_songs[static_cast<size_t>(i)];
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
            if (g_songs[static_cast<size_t>(n)]->IDnum() == id) {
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
        const song& s = *g_songs[static_cast<size_t>(n)];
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
        if (!g_songs[static_cast<size_t>(n)]->checked())
            continue;
        const int a = dialogs::msgBox("You already have song(s) checked, should I uncheck these first so that ONLY songs "
                                      "with missing files will be checked?",
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (a != dialogs::vbYes && a != dialogs::vbNo)
            return;
        if (a == dialogs::vbYes)
            for (int i = 1; i <= count; ++i)
                g_songs[static_cast<size_t>(i)]->setChecked("false");
        break;
    }
    redrawIfShown();
    mainModule::setStatus("Scanning for existance of online song files.", true);
    int scanned = 0;
    int missing = 0;
    for (int n = 1; n <= getSongCount(); ++n) {
        song& s = *g_songs[static_cast<size_t>(n)];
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
    songPtr s = g_songs[static_cast<size_t>(songNum)];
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
            f->lblFileSize->setText(rt::str(s->fileSize()));
        }
    }
}

// ---- Import folder copies

namespace {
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
    const QString name = toolBox::stripLeadingNumber(s.longFilename());
    const QString target = folder + name;
    const QString command = "copy /Y \"" + batchText::clean(source) + "\" \"" + batchText::clean(target) + "\"";
    mainModule::debugLog("Copying " + source + " to " + target, false);
    clsThread thread;
    if (!thread.launch(command, 120)) {
        mainModule::debugLog(" -> Error: could not start the copy", true);
        return;
    }
    while (thread.isOpen())
        doEvents();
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
            song& lib = *g_songs[static_cast<size_t>(n)];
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
        song& s = *g_songs[static_cast<size_t>(n)];
        if (!s.checked())
            continue;
        s.setDuration(alternate);
        mainModule::setStatus("Setting song durations [" + QString::number(n) + "/" + QString::number(count) + "]",
                              false);
        doEvents();
    }
    mainModule::setStatus("Done setting song durations", true);
    setDirty(true);
    redrawIfShown();
}

bool isGenreInUse(const QString& genre)
{
    const QString g = genre.toLower();
    for (int n = 1; n <= getSongCount(); ++n)
        if (g_songs[static_cast<size_t>(n)]->genre().toLower() == g)
            return true;
    return false;
}

void listLibraryGenres(QStringList& lstGenres)
{
    for (int n = 1; n <= getSongCount(); ++n) {
        const QString g = g_songs[static_cast<size_t>(n)]->genre().trimmed();
        if (!g.isEmpty()) {
            const QString lower = g.toLower();
            const bool listed = std::any_of(lstGenres.begin(), lstGenres.end(),
                                            [&lower](const QString& item) { return item.toLower() == lower; });
            if (!listed) {
                // The list box keeps its items sorted without regard to case.
                auto at = std::upper_bound(lstGenres.begin(), lstGenres.end(), g, [](const QString& a, const QString& b) {
                    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
                });
                lstGenres.insert(at, g);
            }
        }
        doEvents();
    }
}

void stripAllGenreNumbers()
{
    for (int n = 1; n <= getSongCount(); ++n)
        g_songs[static_cast<size_t>(n)]->stripGenreNumber();
    setDirty(true);
    redrawIfShown();
}

// ---- Sync and merge

void syncLibrary(const QString& path)
{
    if (!toolBox::fileExists(path)) {
        dialogs::msgBox("Cannot sync: The FROM library file doesn't exist", dialogs::vbOKOnly);
        return;
    }
    if (getSongCount() < 1) {
        dialogs::msgBox("You must have a library open to sync it from another library", dialogs::vbOKOnly);
        return;
    }
    frmLibrarySync* w = frmLibrarySync::get();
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
        if (in.readLine().toLower() != "<song>")
            continue;
        ++records;
        auto s = std::make_shared<song>();
        if (s->loadSelf(in))
            others.push_back(s);
        else // a number too big for its field: the record would copy a wrong detail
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
    QPointer<frmLibrarySync> window(w);
    auto open = [&window] { return frmLibrarySync::exists() && window && window->isVisible(); };
    for (int i = 1; i <= count && i <= getSongCount(); ++i) {
        // The user closed the window: the sync stops, but the songs already synced still get
        // their neighbour links checked below.
        if (!open())
            break;
        w->pBar->setValue(i);
        song& lib = *g_songs[static_cast<size_t>(i)];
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
                lib.cloneSelf(*others[static_cast<size_t>(j)], 1);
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
    redrawIfShown();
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

QString listingFile()
{
    return App::Path() + "\\dir.lst";
}

void scanFolder(ListingLayout layout)
{
    const QString listing = listingFile();
    QStringList types = toolBox::fileTypes();
    const QString command = scanCommand(layout, g_addRoot, types, listing);

    // 3. Have the command processor list the folder tree. A listing left by an earlier scan
    // is removed first, so a command that never ran reads as an empty listing.
    mainModule::setStatus("Please wait, getting list of songs...", true);
    fs::remove(listing);
    if (layout == ListingLayout::Win9x || !types.isEmpty()) {
        clsThread thread;
        if (thread.launch(command, 300)) {
            while (thread.isOpen()) {
                doEvents();
                QThread::msleep(5);
            }
        }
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
            const songPtr& s = g_songs[static_cast<size_t>(n)];
            known.insert(fileKey(s->folder(), s->longFilename()));
        }
        g_songs.reserve(g_songs.size() + files.size());
        for (const ListedFile& f : files) {
            const QString key = fileKey(f.folder, f.longName);
            if (known.contains(key))
                continue;
            known.insert(key);
            setDirty(true);
            auto s = std::make_shared<song>();
            s->init(getSongCount() + 1, f.size, f.shortName, f.longName, f.folder, g_addOffline, g_addVolumeLabel, QString());
            appendSong(s);
        }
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
        const QString first = g_songs[1]->folder();
        bool same = true;
        for (int n = 2; n <= getSongCount() && same; ++n)
            same = g_songs[static_cast<size_t>(n)]->folder() == first;
        if (same) {
            mainModule::debugLog(" -> Setting guess mode to filename structure", false);
            settings->opnGuessMode[1]->setChecked(true);
        } else {
            mainModule::debugLog(" -> Setting guess mode to folder structure", false);
            settings->opnGuessMode[0]->setChecked(true);
        }
    }

    // 7. Tags and guesses of the new songs.
    std::array<int, 3> tagCounts{0, 0, 0};
    QLabel* status = frmMain::get()->lbStatus;
    for (int n = firstNew; n <= getSongCount(); ++n) {
        status->setText(tagPassStatus(n, getSongCount(), tagCounts));
        doEvents();
        const songPtr s = g_songs[static_cast<size_t>(n)];
        s->analyizeID3();
        tagCounts[static_cast<size_t>(std::clamp(s->getID3TagVersion(), 0, 2))] += 1;
        if (s->artist().isEmpty())
            s->guessArtistName();
        if (s->album().isEmpty())
            s->guessAlbumName();
        if (s->title().isEmpty())
            s->guessSongTitle();
    }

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
    if (settings->chkAskLibHDDCopyPath->isChecked())
        dialogs::showModal(frmAskHDDPath::get());
    else
        g_hddCopyPath = settings->txtLibHDDCopyPath->text();
    if (g_hddCopyPath.endsWith('\\'))
        g_hddCopyPath.chop(1);
    return g_hddCopyPath;
}

void setHDDCopyPath(const QString& folder)
{
    g_hddCopyPath = folder;
}


void addSongObject(song& s, const QString& offlineHint)
{
    if (songIDExists(s.IDnum())) {
        mainModule::setStatus("The song [" + s.title() + "] is already on this list", false);
        return;
    }
    // Same name and size under another ID number: only a note, the song is still added.
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr& other = g_songs[static_cast<size_t>(n)];
        if (other->longFilename() == s.longFilename() && other->fileSize() == s.fileSize())
            mainModule::setStatus("The song [" + s.title() + "] appears to be a duplicate", false);
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->setList(0);
    copy->setNum(getSongCount() + 1, false);
    copy->setChecked("false");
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
    appendSong(copy);
    setDirty(true);
    listman::refreshList();
    mainModule::setStatus(copy->title() + " added to library", false);
}

void addDroppedFile(const QString& path)
{
    const qint64 size = fs::length(path);
    const int slash = path.lastIndexOf('\\');
    if (size < 0 || slash < 0) {
        mainModule::logError("libraryMan.addDroppedFile", "cannot add [" + path + "]: no such file");
        return;
    }
    const QString name = path.mid(slash + 1);
    auto s = std::make_shared<song>();
    s->offline(false);
    s->init(0, double(size), name, name, path.left(slash), false, "(Unknown)", QString());
    s->setList(0);
    for (int n = 1; n <= getSongCount(); ++n) {
        const songPtr& other = g_songs[static_cast<size_t>(n)];
        if (other->fileSize() == s->fileSize() &&
            (other->longFilename().compare(s->longFilename(), Qt::CaseInsensitive) == 0 || other->IDnum() == s->IDnum()))
            return;
    }
    s->analyizeID3();
    appendSong(s);
    s->setNum(getSongCount(), false);
    if (s->artist().isEmpty())
        s->guessArtistName();
    if (s->album().isEmpty())
        s->guessAlbumName();
    if (s->title().isEmpty())
        s->guessSongTitle();
    setDirty(true);
    refreshList();
}

// ---- Library view

namespace {
// The sorted or filtered view: song numbers in display order at positions 1 to viewCount()
// (slot 0 unused). Empty when there is no view.
std::vector<int> g_viewIndex{0};

int viewCount() { return static_cast<int>(g_viewIndex.size()) - 1; }

void emptyView() { g_viewIndex.assign(1, 0); }

// The song at a position of the listed songs (the view when there is one, else the list),
// or 0 past the end or at a view entry outside the list: every walk stops there.
int listedSong(int pos)
{
    const int count = getSongCount();
    if (viewCount() > 0) {
        if (pos < 1 || pos > viewCount())
            return 0;
        const int n = g_viewIndex[static_cast<size_t>(pos)];
        return n >= 1 && n <= count ? n : 0;
    }
    return pos >= 1 && pos <= count ? pos : 0;
}

int listedCount() { return viewCount() > 0 ? viewCount() : getSongCount(); }

enum class SortKey { None, Artist, Album, Title, Genre, Duration, Online, Filename, Folder };

// The key a column sorts by; None for a column that does not sort.
SortKey sortKeyOf(const QString& column)
{
    const QString c = column.toLower();
    if (c == "artist")
        return SortKey::Artist;
    if (c == "album")
        return SortKey::Album;
    if (c == "title")
        return SortKey::Title;
    if (c == "genre")
        return SortKey::Genre;
    if (c == "length" || c == "time")
        return SortKey::Duration;
    if (c == "online?")
        return SortKey::Online;
    if (c == "filename")
        return SortKey::Filename;
    if (c == "folder")
        return SortKey::Folder;
    return SortKey::None;
}

QString keyText(SortKey k, song& s)
{
    switch (k) {
    case SortKey::Artist: return s.artist();
    case SortKey::Album: return s.album();
    case SortKey::Title: return s.title();
    case SortKey::Genre: return s.genre();
    case SortKey::Duration: return s.duration();
    case SortKey::Online: return s.offline() ? "True" : "False";
    case SortKey::Filename: return s.longFilename();
    case SortKey::Folder: return s.folder();
    case SortKey::None: break;
    }
    return QString();
}
}

bool viewInUse() { return viewCount() > 0; }

QVector<int> viewOrder()
{
    return QVector<int>(g_viewIndex.begin() + 1, g_viewIndex.end());
}

void viewSongRemoved(int songNum)
{
    listView::viewSongRemoved(g_viewIndex, songNum);
}

void viewSongMoved(int from, int to)
{
    listView::viewSongMoved(g_viewIndex, from, to);
}

void refreshList()
{
    listman::resetGrid(true);
    const int count = getSongCount();
    if (count < 1)
        return;
    frmMain* f = frmMain::get();
    const int rows = listman::getVisibleRowCount();
    {
        // The refresh sets the range itself; a value moved by it needs no second refresh.
        QSignalBlocker block(f->sldTopItem);
        f->sldTopItem->setMaximum(count + rows);
    }
    const int top = std::max(1, std::min(f->sldTopItem->value(), count));
    const int last = std::min(top + rows, listedCount());
    if (viewInUse() && f->txtFilter->text().isEmpty())
        f->txtFilter->setText("(Sorted)");
    int row = 1;
    for (int pos = top; pos <= last && row <= rows; ++pos, ++row) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n)->addToGrid(row);
    }
}

void sortByColumn(const QString& column)
{
    SortedList& lst = frmMain::get()->lstSort;
    lst.clear();
    doEvents();
    const SortKey k = sortKeyOf(column);
    if (k == SortKey::None)
        return; // not a column that sorts: the view stays as it is
    const int listed = listedCount();
    lst.reserve(listed);
    for (int pos = 1; pos <= listed; ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        // The song number as plain decimal text: an inner key, read back below.
        lst.addItem(keyText(k, *songAt(n)) + QLatin1Char('|') + QString::number(n));
    }
    doEvents();
    emptyView();
    const int items = lst.listCount();
    g_viewIndex.reserve(static_cast<size_t>(items) + 1);
    for (int i = 0; i < items; ++i) {
        // The number follows the last "|": a key may hold "|" itself.
        const QString& item = lst.list(i);
        g_viewIndex.push_back(QStringView(item).mid(item.lastIndexOf(QLatin1Char('|')) + 1).toInt());
    }
}

void applyFilter(const QString& filterType, const QString& filterText)
{
    emptyView();
    const QVector<listView::FilterTerm> terms = listView::filterTerms(filterType, filterText);
    const int count = getSongCount();
    for (int n = 1; n <= count; ++n)
        if (listView::matchesAll(*songAt(n), terms))
            g_viewIndex.push_back(n);
    listView::reportFilterResult(viewCount());
}

void clearFilter(bool quiet)
{
    emptyView();
    listView::reportFilterCleared(quiet, getSongCount(), "songs");
}

void showSongDetails(double songNum)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.showSongDetails", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    songAt(static_cast<int>(songNum))->showDetails();
}

void checkSong(double songNum, const QString& force)
{
    if (songNum < 1 || songNum > getSongCount()) {
        mainModule::logError("libraryMan.checkSong", "songNum (" + rt::str(songNum) + ") is out of range)");
        return;
    }
    songAt(static_cast<int>(songNum))->setChecked(force);
}

void checkRange(double first, double second)
{
    listView::checkBetween(
        first, second, viewInUse() ? viewCount() : 0, [](int p) { return g_viewIndex[static_cast<size_t>(p)]; },
        [](int p) { return listedSong(p); }, [](int n) -> song& { return *songAt(n); });
}

void checkAll(bool check)
{
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        songAt(n)->setChecked(check ? "true" : "false");
    }
}

void checkSongsByField(const QString& fieldName, const QString& value, const QString& artistValue)
{
    const QString field = fieldName.toLower();
    const QString v = value.trimmed().toLower();
    const QString artist = artistValue.trimmed().toLower();
    for (int pos = 1; pos <= listedCount(); ++pos) {
        const int n = listedSong(pos);
        if (n == 0)
            break;
        song& s = *songAt(n);
        bool tick = false;
        if (field == "artist")
            tick = s.artist().trimmed().toLower() == v;
        else if (field == "album")
            tick = s.album().trimmed().toLower() == v && s.artist().trimmed().toLower() == artist;
        else if (field == "folder")
            tick = s.folder().trimmed().toLower() == v;
        if (tick)
            s.setChecked("true");
    }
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
    frmSongDetails* f = frmSongDetails::get();
    // The window's own song is found again wherever it stands now: a trash or a move may have
    // given its number to another song.
    const int n = idNum.isEmpty() ? f->shownSongNum() : getSongNumByID(idNum);
    if (n < 0) {
        mainModule::debugLog("libraryMan.updateSongDetails : the song shown in the details window is no longer in the "
                             "library, its details were not stored");
        listman::refreshList();
        return;
    }
    if (n < 1 || n > getSongCount()) {
        mainModule::logError("libraryMan.updateSongDetails",
                             "supplied song number (" + rt::str(n) +
                                 ") which, i got from the frmSongDetails.lblSongNumber.caption, is invalid.");
        return;
    }
    // A copy in another list hands over only what the user edited in the window.
    if (songAt(n)->updateDetails(f->fromListMode() != 0)) {
        mainModule::setStatus("Updated song details.", false);
        setDirty(true);
    }
    listman::refreshList();
}

void copyDetailToSongs(const QString& strProperty, const QString& strValue, const QString& strMatchKind,
                       const QString& strMatchValue)
{
    const QString prop = strProperty.toLower();
    const QString kind = strMatchKind.toLower();
    int count = 0;
    if (copyCombinationExists(prop, kind))
        for (int n = 1; n <= getSongCount(); ++n) {
            song& s = *g_songs[static_cast<size_t>(n)];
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
        QVector<int>& list = g_randomLists[static_cast<size_t>(n)];
        list.clear();
        if (genre.isEmpty())
            continue;
        for (int j = 1; j <= getSongCount(); ++j) {
            const song& s = *g_songs[static_cast<size_t>(j)];
            if (genre != "1-(all)" && genre != s.genre().toLower())
                continue;
            if (ignoreOffline && s.offline())
                continue;
            if (!genreManager::moodMatches(s.mood()))
                continue;
            list.append(j);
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

bool hasOnlineSongFile()
{
    for (int n = 1; n <= getSongCount(); ++n) {
        const song& s = *g_songs[static_cast<size_t>(n)];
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
                if (g_songs[static_cast<size_t>(n)]->IDnum() == id)
                    sendSongsToAnotherMode(3, n);
        doEvents();
    }
    listman::refreshList();
}

}
