#include "playlist/playlistMan.h"
#include "platform/typedPath.h"
#include "core/abortHold.h"
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/heldID.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "mainwindow/recoveryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "moods/frmAskMoodRing.h"
#include "moods/genreManager.h"
#include "mainwindow/frmSongDetails.h"
#include "playlist/frmImportOther.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "song/id3.h"
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QScopedValueRollback>
#include <QSet>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <cmath>
#include <vector>

namespace playlistMan {

// ---- Playlist list and view

namespace {
// How many tables of the playlist's songs an import has made (tests).
quint64 g_songTablesMade = 0;
// Every change of the list, counted as the unsaved mark is set: a load or save that lets the
// window answer tells by it whether the list changed meanwhile.
quint64 g_changes = 0;

// The playlist's songs, its view and its unsaved mark.
songList<song>& list()
{
    static songList<song> l({.mode = 3,
                             .name = "playlist",
                             .module = "playlistMan",
                             .markButton = 3,
                             .markCaption = "Save Playlist",
                             .redraw = refreshList,
                             .showChanged = [](bool changed) {
                                 if (changed)
                                     ++g_changes;
                             }});
    return l;
}
QString g_playlistFile;
// The lines of the playlist's file that belong to no entry, kept as written for its saves: those
// before the first entry ("#EXTM3U" with what follows it on its line, a "#PLAYLIST:" title,
// comments) and those after the last; and how its text is written. A load that makes its file
// the current one sets them.
QStringList g_fileHead;
QStringList g_fileTail;
// How a playlist file's text is written, so that its saves write it so again: UTF-8, with or
// without a byte-order mark; UTF-16 or UTF-32 (either byte order) after its mark; or the 8-bit
// code page (Windows-1252) of the players that read an ".m3u" so. A file without a mark is 8-bit
// when it is no ".m3u8" and a line of it is not valid UTF-8; it is read whole as 8-bit. Its lines
// end as its first line does (CR LF, LF or CR), but for those that end otherwise, or not at all.
struct FileForm {
    bool bom = false;
    bool ansi = false;
    // UTF-8, or the wide encoding of a file marked so.
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    QByteArray lineEnd = "\r\n";
    // The lines that end otherwise than the first line, or not at all (the last one), found by
    // their text: the end of every line of that text, in the file's order ("" for none). A line
    // written again goes with the end of its text's next line read; any other with lineEnd.
    // Empty while every line ends as the first one does.
    QHash<QString, std::vector<QByteArray>> ownEnds;
};
FileForm g_fileForm;

// What runs on the playlist now and lets the window answer meanwhile. While a load or a save
// runs, no other load, save, clear or fill starts: two of them would mix one list's songs into
// another's file. While a fill runs, no load starts.
enum class Busy { No, Loading, Saving, Filling };
Busy g_busy = Busy::No;

// True (and said on the status line) when a command that changes the whole list must wait.
bool refusedWhileBusy(bool alsoDuringFill = false)
{
    QString why;
    if (g_busy == Busy::Loading)
        why = "A playlist is still loading. Try again when it has finished.";
    else if (g_busy == Busy::Saving)
        why = "The playlist is still being saved. Try again when it has finished.";
    else if (g_busy == Busy::Filling && alsoDuringFill)
        why = "Random songs are still being chosen for the playlist. Try again when they are in.";
    if (why.isEmpty())
        return false;
    mainModule::setStatus(why, true);
    return true;
}

song& at(int n) { return list().at(n); }
}

int getSongCount() { return list().count(); }

bool isDirty() { return list().changed(); }

void setDirty(bool dirty) { list().setChanged(dirty); }

QString getPlaylistFile() { return g_playlistFile; }

void reset()
{
    list().clear();
    list().setChanged(false, false);
    g_playlistFile.clear();
    g_fileHead.clear();
    g_fileTail.clear();
    g_fileForm = FileForm();
    if (list().playing())
        list().stopContinuous();
    list().setPlayingID(QString());
}

bool restoreSongObject(song& s) { return list().restoreOne(s, "playlist"); }

std::unique_ptr<restoreRun> beginRestore() { return list().beginRestore("playlist"); }

void refreshList() { list().drawRows(); }

void checkSong(double songNum, const QString& force)
{
    list().checkOne(songNum, force, "playlistMan.checkSong", "songNum (%1) is out of range)");
}

void checkAll(bool onOff)
{
    // A list of a million songs lets the window answer meanwhile, the user's commands held.
    const QString force = onOff ? "true" : "false";
    list().forEachListedAnswering([&force](song& s) { s.setChecked(force); });
}

void checkRange(double a, double b) { list().checkRange(a, b); }

void sortByColumn(const QString& column) { list().sortByAnswering(songList<song>::sortKeyOf(column)); }

void showSongDetails(double songNum) { list().showDetailsOf(songNum); }

void updateSongDetails() { list().storeShownDetails("on the playlist"); }

int getSongNumByID(const QString& id) { return list().numByID(id); }

int findSongNumByID(const QString& id) { return getSongNumByID(id); }

QString getSongID(double songNum) { return list().idOf(songNum); }

void setSongRating(double songNum, int rating)
{
    if (!list().require(songNum, "playlistMan.setSongRating", "supplied songNum (%1) is invalid"))
        return;
    song& s = at(static_cast<int>(songNum));
    s.rating(rating);
    if (frmSongDetails::visibleNow())
        s.setRatingMeter();
    setDirty(true);
}

songPtr getSongReference(double songNum) { return list().reference(songNum); }

QString getCheckedFileList() { return list().checkedFiles(); }

bool viewInUse() { return list().viewInUse(); }

QVector<int> viewOrder()
{
    const std::vector<int> v = list().view();
    return QVector<int>(v.begin(), v.end());
}

// ---- Moving songs within the playlist

void moveSong(double songNum, double newNum)
{
    if (list().moveOneOrGroup(songNum, newNum, "playlistMan.moveSong", "supplied song number (%1) is out of range",
                              moveSongGroup, [](int n, double m) { moveSongWithinList(n, m, false); }))
        setDirty(true);
}

void moveSongWithinList(double songNum, double newNum, bool noConfirm) { list().moveOne(songNum, newNum, noConfirm); }

void moveSongGroup(double songNum, double newNum)
{
    if (!list().require(songNum, "playlistMan.moveSongGroup", "supplied song number (%1) is out of range"))
        return;
    if (list().moveGroup(
            static_cast<int>(songNum), newNum, "songs", [](int n, double target) { moveSongWithinList(n, target, true); },
            true))
        setDirty(true);
}

// ---- Playback

QString tempPlaylistPath() { return songList<song>::tempPlaylistPath(); }

void playCheckedSongs()
{
    list().playChecked("playlistMan.playCheckedSongs", "songs", [](song& s, textOut& out) { s.addToWMPPlaylist(out); },
                       [] {
                           if (list().playing())
                               list().stopContinuous();
                           else
                               startContinuousPlay();
                       });
}

// The first song goes through playNext as every later one: it is bookmarked and the file saved.
void startContinuousPlay()
{
    if (list().startContinuous())
        playNext();
}

void playNext() { list().playNextSong("playlistMan.playNext", updateBookmark); }

void stopPlayback() { list().stopContinuous(); }

void playSong(double songNum) { list().playOne(songNum, "playlistMan.playSong"); }

namespace {
// bookmark: the save that keeps a new bookmark, which asks nothing.
bool save(bool bookmark = false);
}

void updateBookmark(double songNum)
{
    if (!list().require(songNum, "playlistMan.updateBookmark", "song # %1 is out of range."))
        return;
    for (int n = 1; n <= getSongCount(); ++n)
        at(n).bookmarked(n == songNum);
    // While a load or save runs the list is not yet the file's: the bookmark waits for the next save.
    if (g_busy == Busy::No && !g_playlistFile.isEmpty() && toolBox::fileExists(g_playlistFile) && !isDirty())
        save(true);
}

namespace {
// Scrolls the grid to the first bookmarked song. `between`, when given, is called every few
// thousand songs looked at: the songs of a long list lie all over the memory, and a look at
// every one of a million took some tens of milliseconds.
void scrollToBookmark(const std::function<void()>& between)
{
    for (int n = 1; n <= getSongCount(); ++n) {
        if (at(n).bookmarked()) {
            QSlider* slider = frmMain::get()->sldTopItem;
            if (n <= slider->maximum())
                slider->setValue(n);
            return;
        }
        if (between && (n & 0xFFF) == 0)
            between();
    }
}
}

void scrollToBookmark() { scrollToBookmark({}); }

bool continuousPlay() { return list().playing(); }

QString getPlayingSongID() { return list().playingID(); }

// ---- Adding songs

void addSong(song& s, const QString& offlineText, bool silent)
{
    if (list().refuseListed(s))
        return;
    songPtr copy = list().appendCopy(s, 3);
    const QString hint = offlineText.left(1).toLower();
    if (hint == "t")
        copy->offline(true);
    else if (hint == "f")
        copy->offline(false);
    else if (!copy->offline())
        copy->offline(!toolBox::fileReadable(copy->fullFilenameWithPath(false)));
    setDirty(true);
    // Songs added in a run are drawn once, at its end (see bulkChange).
    list().redrawIfShown();
    if (!silent)
        mainModule::setStatus(copy->title() + " added to playlist", false);
    genreManager::addToFill(1);
}

void addDroppedFile(const QString& path)
{
    songPtr s = songList<song>::droppedSong(path, 3, false, "playlistMan.addDroppedFile");
    if (!s || list().holdsFile(*s))
        return;
    s->analyizeID3();
    // A copy made for a player carries its library song's number in its tag: when an entry of the
    // playlist holds that number, the copy is an entry of its own under a number of its own.
    if (list().holdsID(s->IDnum())) {
        const QString tagged = s->IDnum();
        s->IDnum(toolBox::makeRandomID());
        mainModule::debugLog("playlistMan.addDroppedFile : [" + drives::toShown(path.left(260)) +
                                 "] carries the ID number " + tagged +
                                 " of an entry of the playlist in its tag, it has the ID number " + s->IDnum(),
                             true);
    }
    addSong(*s, QString(), false);
}

// ---- Trash and removal

void trashSong(double songNum)
{
    if (!list().require(songNum, "playlistMan.trashSong", "supplied song number (%1) is invalid."))
        return;
    const int n = static_cast<int>(songNum);
    song& s = at(n);
    if (s.checked()) {
        trashCheckedSongs();
        return;
    }
    bool deleteFile = s.deleteFile();
    // A web address, or a line naming no file of this computer, has no file to delete.
    if (libraryMan::songIDExists(s.IDnum()) || !s.playlistLine().isEmpty()) {
        deleteFile = false;
    } else {
        toolBox::askConfirm("Delete the file as well?", "Yes", "No", "Cancel", QString());
        const int answer = toolBox::confirmResult().button;
        if (answer == 3)
            return;
        if (answer == 1 || answer == 2)
            deleteFile = answer == 1;
    }
    list().trash(n, deleteFile);
}

void trashCheckedSongs()
{
    setDirty(true);
    // The files that may go: those of checkmarked entries that name a file outside the library.
    const auto ownFile = [](const song& s) { return s.playlistLine().isEmpty() && !libraryMan::songIDExists(s.IDnum()); };
    bool other = false;
    {
        // The window answers as a long list is looked through.
        const commandHold held;
        for (int n = 1; n <= getSongCount() && !other; ++n) {
            other = at(n).checked() && ownFile(at(n));
            if ((n & 0xFFF) == 0 && msSinceEvents() >= songList<song>::kSortTurnMs)
                doEvents();
        }
    }
    bool deleteFiles = false;
    if (other) {
        toolBox::askConfirm("Delete the files as well?\r\nNOTE: Will not delete library song files.", "Yes", "No",
                            "Cancel", QString());
        const int answer = toolBox::confirmResult().button;
        if (answer == 3)
            return;
        deleteFiles = answer == 1;
    }
    list().trashChecked([deleteFiles, ownFile](song& s) { return deleteFiles && ownFile(s); });
}

void clearList()
{
    if (refusedWhileBusy())
        return;
    // Cancel keeps the song: the clear ends there and the playlist stays unsaved.
    if (list().emptyFromEnd([] {
            const int before = getSongCount();
            trashSong(before);
            return getSongCount() < before;
        }))
        setDirty(false);
}

void removeSongFromList(double songNum)
{
    if (songNum == static_cast<int>(songNum))
        list().removeAt(static_cast<int>(songNum));
    setDirty(true);
}

// ---- Search filter

// A search of a long playlist lets the window answer as it goes, the user's commands held.
void applyFilter(const QString& filterType, const QString& filterText)
{
    list().applyFilterAnswering(filterType, filterText);
}

void clearFilter(bool quiet) { list().clearFilter(quiet, "songs"); }

// ---- Shuffling and grouping

void shuffleSongs()
{
    list().shuffleAll();
}

void groupSongs(const QString& byField) { list().groupByField(byField); }

// ---- Sending songs to other lists

void sendSongsToAnotherMode(int targetMode, double songNum)
{
    if (!list().require(songNum, "playlistMan.sendSongsToAnotherMode", "supplied song number (%1) is invalid."))
        return;
    const int dragged = static_cast<int>(songNum);
    if (at(dragged).getFileType().toLower() == "cda") {
        mainModule::setStatus("CD Audio tracks can only live in the playlist mode.", false);
        return;
    }
    // The copies into the import folder have a folder to go to, or nothing is added (the
    // refusal names the folder).
    if (targetMode == 0 && frmSettings::get()->chkLibHDDCopy->isChecked() && !libraryMan::importFolderUsable())
        return;
    songList<song>::sendAll(list().chosenWith(dragged),
                            [targetMode](song& s) { songList<song>::handTo(s, targetMode, 3); });
}

// ---- Playlist file

const QString kPlaylistFilter = "Playlists (*.m3u)|*.m3u|All Files (*.*)|*.*";

namespace {
// The values of the song block being read.
struct Collected {
    QString title, id, artist, album, genre, volume;
    bool hasRating = false;
    double rating = 0;
    bool bookmark = false;
};

// The file a listing names, as the duplicate test of a load compares them: its Windows path in
// one case, as Windows compares paths. Two songs of one name in two folders are two entries,
// whatever their sizes (every missing file measures the same).
struct FileKey {
    QString path;

    FileKey(const QString& folder, const QString& longName) : path(libraryMan::fileLookupKey(folder, longName)) {}
    explicit FileKey(const song& s) : FileKey(s.folder(), s.longFilename()) {}
    bool operator==(const FileKey& other) const = default;
};

size_t qHash(const FileKey& key, size_t seed) { return qHash(key.path, seed); }

// The texts a load's tables are keyed by, copied into large blocks of their own: as strings of
// their own, a million keys went back to the heap one by one as the tables were let go of, and
// the heap took up to a tenth of a second at a time to file them among its free blocks.
class KeyTexts {
public:
    QStringView keep(QStringView text)
    {
        if (m_blocks.empty() || m_used + text.size() > m_blockSize) {
            m_blockSize = std::max(kBlock, text.size());
            m_blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(static_cast<size_t>(m_blockSize)));
            m_used = 0;
        }
        char16_t* const at = m_blocks.back().get() + m_used;
        std::copy(text.utf16(), text.utf16() + text.size(), at);
        m_used += text.size();
        return QStringView(at, text.size());
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 19;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    qsizetype m_blockSize = 0;
    qsizetype m_used = 0;
};

// What the duplicate test of a load compares with: the ID numbers, the files and the kept lines
// of the playlist's songs, each with its song, kept up to date as the load adds songs; and which
// songs the load added.
struct Known {
    // Keyed by texts kept in `keys`: the number, the file (FileKey::path) and the kept line.
    QHash<QStringView, songPtr> ids;
    QHash<QStringView, songPtr> files;
    QHash<QStringView, songPtr> lines;
    KeyTexts keys;
    QSet<const song*> added;
    // How many entries of a number and a file (or line) took a number of their own so far.
    QHash<QString, int> toldApart;
    // The library's songs by their files, made when first asked.
    libraryMan::songsByFile libraryFiles;

    // The library song that an entry of the file folder\name listed under the number id is
    // (libraryMan::songOfEntry): of those that had the number in the library's file, the one of
    // that file; else the library's song of that file; else the number's song. An entry whose
    // number no library song holds is the library's only song of its file. nullptr when none.
    songPtr librarySongOf(const QString& id, const QString& folder, const QString& name)
    {
        return libraryMan::songOfEntry(id, folder, name, libraryFiles);
    }

    // Room for the songs a load adds.
    void reserve(qsizetype songs)
    {
        ids.reserve(songs);
        files.reserve(songs);
        added.reserve(songs);
    }
    // Whether a listing with the number of `listed`, the entry that holds it, names that entry's
    // file: the same path in any case, or the same kept line. Then it is a
    // later listing of the entry; else two songs share the number (a file written by an earlier
    // version, whose numbers could repeat), and the listing is an entry of its own.
    static bool namesEntry(const song& listed, const FileKey& fileKey)
    {
        return listed.playlistLine().isEmpty() && FileKey(listed) == fileKey;
    }
    static bool namesEntry(const song& listed, const QString& line) { return listed.playlistLine() == line; }
    // The ID number of a new entry that an entry listed before holds (the block's number, or one
    // its file's tag gave it): the new entry takes a number of its own, and the log says so. The
    // number is made from the number, the entry's file or line and how many entries of both were
    // told apart before it: the same file gives the same numbers at every load, so the list is
    // not changed by it. `taken` is the block's number when that was another entry's; ownID: the
    // entry's number is one made for it, which no other song holds.
    void tellApart(song& s, bool ownID, QString taken, int lineNum)
    {
        const songPtr other = ownID ? nullptr : ids.value(s.IDnum());
        if (other && other.get() != &s)
            taken = s.IDnum();
        if (taken.isEmpty())
            return;
        const QString file = s.playlistLine().isEmpty() ? libraryMan::fileLookupKey(s.folder(), s.longFilename())
                                                        : s.playlistLine();
        const QString key = taken + '\n' + file;
        s.IDnum(toolBox::makeDerivedID(key + '\n' + QString::number(toldApart[key]++), [this](const QString& id) {
            return ids.contains(id) || heldID::holders(id) > 0;
        }));
        // A list of many entries of one number gives this for each: past the first few, counted.
        mainModule::debugLogAlike(
            "playlistMan.loadPlaylistContents() : the entry of line " + QString::number(lineNum) + " [" +
                drives::toShown(s.longFilename().left(260)) + "] had the ID number " + taken +
                " of an entry listed before it, it now has the ID number " + s.IDnum(),
            "playlistMan.loadPlaylistContents() : an entry had the ID number of an entry listed before it, it now "
            "has a number of its own",
            true);
    }
    // Lets go of the tables while the window answers (pace), a piece at a time: their keys lie
    // in the heap among the songs the load made, and let go of all at once they would leave the
    // next command a million holes to file by size before its first request.
    template <class Pace>
    void letGo(Pace& pace)
    {
        emptyInPieces(ids, pace);
        emptyInPieces(files, pace);
        emptyInPieces(lines, pace);
        emptyInPieces(added, pace);
        emptyInPieces(toldApart, pace);
        keys = KeyTexts();
        libraryFiles = {};
        heap::sortFreed();
    }
    template <class Table, class Pace>
    static void emptyInPieces(Table& table, Pace& pace)
    {
        constexpr int kPiece = 4096;
        auto it = table.begin();
        while (it != table.end()) {
            for (int i = 0; i < kPiece && it != table.end(); ++i)
                it = table.erase(it);
            heap::sortFreed();
            pace.turnIfDue();
        }
        table = Table();
        heap::sortFreed();
    }
    // fromFile: an entry the load added. fileKey: the song's file when known already.
    void add(const songPtr& s, bool fromFile = false, const FileKey* fileKey = nullptr)
    {
        ids.insert(keys.keep(s->IDnum()), s);
        if (s->playlistLine().isEmpty())
            files.insert(keys.keep(fileKey ? fileKey->path : FileKey(*s).path), s);
        else
            lines.insert(keys.keep(s->playlistLine()), s);
        if (fromFile)
            added.insert(s.get());
    }
    // The song a listing names when the list holds it already: by the block's ID number while
    // that entry has the listing's file, else by the listing's key in `byKey`; null when none.
    // A block number that another file's entry holds is moved to `taken`.
    template <class Key>
    songPtr listed(QString& id, const QHash<QStringView, songPtr>& byKey, const Key& key, QString& taken) const
    {
        if (const songPtr byID = id.isEmpty() ? nullptr : ids.value(id)) {
            if (namesEntry(*byID, key))
                return byID;
            taken = id;
            id.clear();
        }
        return byKey.value(keyText(key));
    }
    static QStringView keyText(const FileKey& key) { return key.path; }
    static QStringView keyText(const QString& line) { return line; }
};

// Fills a new entry's details from the block's lines, the file's tags, guesses and the library
// song of its file (Known::librarySongOf). ownID: the entry has a number of its own, which no
// library song has.
void fillEntry(song& s, const Collected& c, bool guess, bool ownID, Known& known)
{
    if (!c.id.isEmpty())
        s.IDnum(c.id);
    if (!c.title.isEmpty())
        s.title(c.title);
    if (!c.artist.isEmpty())
        s.artist(c.artist);
    if (!c.album.isEmpty())
        s.album(c.album);
    if (!c.genre.isEmpty())
        s.genre(c.genre);
    if (!c.volume.isEmpty())
        s.volumeLabel(c.volume);
    if (c.hasRating)
        s.rating(static_cast<int>(rt::roundHalfEven(c.rating)));
    s.bookmarked(c.bookmark);
    if (guess) {
        if (s.artist().isEmpty())
            s.guessArtistName();
        if (s.album().isEmpty())
            s.guessAlbumName();
        if (s.title().isEmpty())
            s.guessSongTitle();
    }
    if (!ownID) {
        const songPtr lib = known.librarySongOf(s.IDnum(), s.folder(), s.longFilename());
        if (lib && rt::val(lib->IDnum()) > 0)
            s.cloneSelf(*lib, 2);
    }
}

// The texts the block gave none of: what the entry took for them elsewhere (its tag, the
// library, a guess from its path) is not written into the file by a save while it stands.
void givenNone(song& s, const Collected& c)
{
    const std::pair<const QString*, const char*> texts[] = {
        {&c.artist, "#VQ_ARTIST"}, {&c.album, "#VQ_ALBUM"}, {&c.title, "#VQ_TITLE"}, {&c.genre, "#VQ_GENRE"}};
    for (const auto& [given, key] : texts)
        if (given->isEmpty())
            s.m3uGivenNone(key);
}

// The load's redraws and turns of the event loop. The load is a bulk change: the grid is drawn
// with each song while the songs still fill its first page, then at most once a tenth of a
// second as the window answers (see bulkChange), and once at the end: the list grows on screen,
// and twenty thousand songs no longer mean twenty thousand redraws. The window answers after the
// first entry and then every hundredth of a second (not after every entry: twenty thousand looks
// for events cost more than the entries). The folder listings the load keeps are set aside while
// the event loop runs, and the lines it logged are written there once a second.
class LoadPace {
public:
    explicit LoadPace(fs::FolderListings& listings) : m_listings(listings) { m_bulk.emplace(); }

    void entryAdded(bool added)
    {
        if (added) {
            list().redrawIfShown();
            if (listman::getMode() == 3 && getSongCount() <= listman::getVisibleRowCount() + 1) {
                bulkChange::drawNow();
                m_sinceEvents.invalidate(); // the window shows it
            }
        }
        turnIfDue();
    }
    // Lets the window answer when it is due.
    void turnIfDue()
    {
        if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsMs)
            return;
        mainModule::debugLogBatch::turn();
        m_listings.outside(doEvents);
        m_sinceEvents.start();
    }
    // Waits while busy() holds, the window answering.
    void waitWhile(const std::function<bool()>& busy)
    {
        m_listings.outside([&busy] { ::waitWhile(busy); });
        m_sinceEvents.start();
    }
    // The load has read its entries: the songs that came after the last draw are drawn.
    void finish() { m_bulk.reset(); }

private:
    static constexpr qint64 kEventsMs = 10;
    fs::FolderListings& m_listings;
    QElapsedTimer m_sinceEvents;
    std::optional<bulkChange> m_bulk;
};

// The lines read since the last entry, which go with the next one.
struct Pending {
    std::vector<song::m3uLine> lines;
    // The number of the line being read, from 1.
    int lineNum = 0;

    void add(const QString& line, song::m3uLine::Kind kind)
    {
        if (lines.empty())
            lines.reserve(2); // an entry's title line, and the room its block takes after it
        lines.push_back({line, kind});
    }
    // Hands the lines to the new entry.
    void giveTo(song& s, const QString& pathLine)
    {
        s.m3uLines(std::move(lines), pathLine);
        lines.clear();
    }
    // A listing not added (an append of a file the list holds already): it is not this list's.
    void notAdded() { lines.clear(); }
    QStringList texts() const
    {
        QStringList out;
        for (const song::m3uLine& line : lines)
            out << line.text;
        return out;
    }
};

// One path line: a new song unless the playlist holds it already.
// path: the entry's Windows path, its file name after `slash`.
void addEntry(Collected& c, Known& known, LoadPace& pace, Pending& pending, const QString& line, const QString& path,
              qsizetype slash)
{
    const QString folder = path.left(slash);
    const QString name = path.mid(slash + 1);
    bool offline = true;
    double size = 5000000;
    qint64 length = 0;
    if (toolBox::fileReadable(path, &length)) {
        offline = false;
        size = double(length);
    }
    const FileKey fileKey(folder, name);
    // The block's number names the library song of this file: of the songs that shared it in the
    // library's file, this file's own (whatever the order of the entries).
    if (const songPtr lib = known.librarySongOf(c.id, folder, name))
        c.id = lib->IDnum();
    QString taken;
    const songPtr listed = known.listed(c.id, known.files, fileKey, taken);
    // A file listed again in the file being read (another player's repeat) is an entry of its own,
    // under a number of its own; one the list held before this load adds nothing.
    const bool duplicate = listed != nullptr && !known.added.contains(listed.get());
    if (!duplicate) {
        auto s = std::make_shared<song>();
        s->init(getSongCount() + 1, size, QString(), name, folder, offline, c.volume, QString());
        // Without a number of the block's, the entry's new one is held by no other song.
        bool ownID = c.id.isEmpty();
        list().append(s);
        s->setList(3);
        if (!offline) {
            s->analyizeID3();
            ownID = false; // its tag may have given it another number
        }
        fillEntry(*s, c, true, ownID, known);
        known.tellApart(*s, ownID, taken, pending.lineNum);
        known.add(s, true, &fileKey);
        pending.giveTo(*s, line);
        givenNone(*s, c);
    } else {
        pending.notAdded();
    }
    c = Collected();
    pace.entryAdded(!duplicate);
}

// A line that names no file here: a web address, which the player streams, or a line the
// program cannot map, shown offline. Either is kept as it was read and saved back so.
// The line itself is written back on save; the entry shows at most as much of it as a tag text
// holds, since the grid lays out its texts at every paint.
void addKeptEntry(Collected& c, Known& known, LoadPace& pace, Pending& pending, const QString& line)
{
    QString taken;
    const songPtr listed = known.listed(c.id, known.lines, line, taken);
    const bool duplicate = listed != nullptr && !known.added.contains(listed.get());
    if (!duplicate) {
        const QString address = line.trimmed().left(id3::kMaxText);
        const bool stream = toolBox::isHttpAddress(address);
        const QString shown = stream ? QUrl(address).fileName() : QString();
        auto s = std::make_shared<song>();
        s->init(getSongCount() + 1, stream ? 0 : 5000000, QString(), shown.isEmpty() ? address : shown, QString(),
                !stream, c.volume, QString());
        const bool ownID = c.id.isEmpty();
        s->playlistLine(line);
        list().append(s);
        s->setList(3);
        if (c.title.isEmpty())
            s->title(address);
        fillEntry(*s, c, false, ownID, known);
        known.tellApart(*s, ownID, taken, pending.lineNum);
        known.add(s, true);
        pending.giveTo(*s, QString());
        givenNone(*s, c);
    } else {
        pending.notAdded();
    }
    c = Collected();
    pace.entryAdded(!duplicate);
}

// Whether the text holds a percent escape ("%20").
bool holdsEscapes(QStringView text)
{
    const auto hex = [](QChar c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (qsizetype i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '%' && hex(text[i + 1]) && hex(text[i + 2]))
            return true;
    return false;
}

// The Windows path of a path line. The drive-letter form ("E:\\Music\\a.mp3", also written
// with "/") is taken as it is; a host path ("/music/a b.mp3"), a file URL of this computer and
// a path relative to the playlist's own folder (as other players on this machine write them)
// go through the drive map. "" when the line names no place the program can reach.
QString entryPath(const QString& line, const QString& playlistFile)
{
    auto driveForm = [](const QString& text) {
        return text.size() >= 3 && text.at(1) == ':' && text.at(0).isLetter() &&
               (text.at(2) == '\\' || text.at(2) == '/');
    };
    if (driveForm(line))
        return QString(line).replace('/', '\\');
    if (line.startsWith(u"\\\\"))
        return line; // a network share
    QString host;
    if (line.startsWith('/')) {
        host = line;
    } else if (line.startsWith(u"file:", Qt::CaseInsensitive)) {
        const QUrl url(line);
        const QString hostName = url.host();
        if (!url.isLocalFile() || (!hostName.isEmpty() && hostName.compare("localhost", Qt::CaseInsensitive) != 0))
            return QString();
        host = drives::fromFileUrl(url); // "%E9" is that byte of the name
        // A Windows player's file URL: "file:///C:/Music/a.mp3".
        if (driveForm(host.mid(1)))
            return host.mid(1).replace('/', '\\');
    } else if (line.startsWith('\\')) {
        // From the root of the playlist's drive.
        return playlistFile.left(2) + line;
    } else if (line.contains(u"://")) {
        return QString(); // an address of another kind
    } else {
        // Relative to the playlist's folder; a Windows program writes "\\" between the names.
        QString rel = line;
        if (!rel.contains('/'))
            rel.replace('\\', '/');
        const QString folder = playlistFile.left(std::max<qsizetype>(0, playlistFile.lastIndexOf('\\')));
        const QString hostFolder = folder.isEmpty() ? QString() : fs::host(folder);
        if (hostFolder.isEmpty())
            return QString();
        host = hostFolder + "/" + rel;
        // Some players write a relative entry percent-encoded ("Some%20Artist/01%20-%20Song.flac"):
        // when no file has the name as written, the name decoded is tried ("%E9" is that byte).
        if (holdsEscapes(rel)) {
            const QString written = drives::toWindows(host);
            if (!fs::fileExists(written)) {
                const QString decoded = drives::toWindows(
                    hostFolder + "/" + drives::fromHostBytes(QByteArray::fromPercentEncoding(rel.toUtf8())));
                return fs::fileExists(decoded) ? decoded : written;
            }
            return written;
        }
    }
    if (!host.startsWith('/'))
        return QString();
    return drives::toWindows(host); // which cleans it first
}

// The longest path any system here takes; a longer line names no file.
constexpr qsizetype kLongestPath = 32767;

// A line that belongs to an entry rather than to the whole file: "#EXTINF:" and the other
// "#EXT" lines of one entry ("#EXTGRP:", "#EXTVLCOPT:", ...), and the program's own "#VQ_" lines.
bool entryLine(QStringView line)
{
    if (line.startsWith(u"#VQ_", Qt::CaseInsensitive))
        return true;
    return line.startsWith(u"#EXT", Qt::CaseInsensitive) && !line.startsWith(u"#EXTM3U", Qt::CaseInsensitive) &&
           !line.startsWith(u"#EXTENC", Qt::CaseInsensitive);
}

// A line from its first character that is not a blank: a line whose text begins with "#" is a
// tag line, also when a player indented it.
QStringView tagText(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return QStringView(line).sliced(i);
}

// Whether the line begins with `lower` (lower-case ASCII) in any case: line.left(n).toLower()
// == lower, without making either text for a line of plain ASCII.
bool beginsWith(QStringView line, QLatin1StringView lower)
{
    const qsizetype n = std::min(line.size(), lower.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = line.at(i).unicode();
        if (c >= 0x80)
            return line.left(lower.size()).toString().toLower() == lower;
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != char16_t(lower.at(i).unicode()))
            return false;
    }
    return line.size() >= lower.size();
}

// What a load read.
struct ReadResult {
    // The lines that could not be read (each logged); they were passed over.
    int unreadable = 0;
    QStringList head, tail;
};

// Reads the lines of a playlist file into the list. A tag line that cannot be read is logged,
// counted and read as absent; it stays in the entry's lines as written. current: the file
// becomes the current playlist file, whose lines outside the entries are kept.
ReadResult readPlaylist(const QString& file, const QStringList& lines, LoadPace& pace, bool current)
{
    ReadResult result;
    Collected c;
    Known known;
    Pending pending;
    qsizetype pathLines = 0, looked = 0;
    for (const QString& line : lines) {
        pathLines += tagText(line).startsWith('#') ? 0 : 1;
        if ((++looked & 0xFFF) == 0)
            pace.turnIfDue();
    }
    known.reserve(getSongCount() + pathLines);
    list().reserve(int(pathLines));
    {
        // The table of the ID numbers held takes its size at once (grown as the entries came,
        // it was made anew, its pages written, in one go each time), its pages made aside while
        // the window answers: the first entries land in it at random.
        const heap::PagesAside aside;
        heldID::reserve(pathLines);
    }
    pace.waitWhile(heap::pagesBeingMade);
    // An entry takes some 1.5 KB of the heap (its song, texts and keys): a long list gets its
    // room at once, in large pages where the system has them, rather than a page fault every
    // 4 KB of it the first time the program holds so many songs.
    const heap::Room room(pathLines * 2048);
    for (int n = 1; n <= getSongCount(); ++n)
        known.add(list().ptr(n));
    const auto unreadable = [&result](const QString& line, const QString& why) {
        ++result.unreadable;
        mainModule::logError("playlistMan.loadPlaylistContents",
                             why + " [" + line.left(260) + (line.size() > 260 ? "...]" : "]") +
                                 ", the line is passed over");
    };
    // The file's own lines come first: the header, a title, comments, up to the first entry.
    bool inHead = true;
    for (const QString& line : lines) {
        ++pending.lineNum;
        const QStringView tag = tagText(line);
        if (inHead) {
            if ((tag.startsWith('#') || tag.isEmpty()) && !entryLine(tag)) {
                result.head << line;
                continue;
            }
            inHead = false;
        }
        auto kind = song::m3uLine::Kept;
        if (beginsWith(tag, QLatin1StringView("#extinf:"))) {
            c.title = song::m3uInfoTitle(line);
            kind = song::m3uLine::Info;
        }
        if (!tag.startsWith('#')) {
            // A file's name is its bytes, blanks at its ends too: the line as written names the
            // file when there is one so. Otherwise blanks around a path are taken for no part of
            // it (other players write and read it so); the line as written is kept when it names
            // no file either way.
            const QString entry = line.trimmed();
            if (entry.isEmpty()) {
                pending.add(line, song::m3uLine::Kept);
                continue;
            }
            if (toolBox::isHttpAddress(entry)) {
                addKeptEntry(c, known, pace, pending, line);
                continue;
            }
            QString path;
            if (line.size() <= kLongestPath && line.size() != entry.size()) {
                path = entryPath(line, file);
                if (!path.isEmpty() && !fs::fileExists(path))
                    path.clear();
            }
            if (path.isEmpty() && entry.size() <= kLongestPath)
                path = entryPath(entry, file);
            const qsizetype slash = path.lastIndexOf('\\');
            if (slash < 0 || slash == path.size() - 1) {
                mainModule::debugLog("playlistMan.loadPlaylistContents() : " +
                                         QString(slash < 0 ? "no drive holds [" : "no file name in [") +
                                         line.left(260) + "], the entry is kept as it is",
                                     false);
                addKeptEntry(c, known, pace, pending, line);
                continue;
            }
            addEntry(c, known, pace, pending, line, path, slash);
            continue;
        }
        if (beginsWith(tag, QLatin1StringView("#vq_"))) {
            const qsizetype colon = tag.indexOf(':');
            const QString key = colon < 0 ? QString() : tag.left(colon).toString().toLower();
            const QString value = tag.mid(colon + 1).left(id3::kMaxText).toString();
            kind = song::m3uLine::Own;
            if (colon < 0) {
                unreadable(line, "5 Invalid procedure call or argument");
                kind = song::m3uLine::Kept;
            } else if (key == "#vq_idnum") {
                c.id = tag.mid(colon + 1).toString();
            } else if (key == "#vq_artist") {
                c.artist = value;
            } else if (key == "#vq_album") {
                c.album = value;
            } else if (key == "#vq_title") {
                c.title = value;
            } else if (key == "#vq_genre") {
                c.genre = value;
            } else if (key == "#vq_rating") {
                bool overflow = false;
                const double r = rt::val(value);
                rt::cInt(r, &overflow);
                if (overflow) {
                    unreadable(line, "6 Overflow");
                    kind = song::m3uLine::Kept;
                } else {
                    c.hasRating = true;
                    c.rating = r;
                }
            } else if (key == "#vq_volume") {
                c.volume = value;
            } else if (key == "#vq_bookmark") {
                c.bookmark = value.left(1).toLower() == "t";
            } else {
                kind = song::m3uLine::Kept; // not a line of this program's: it stays as written
            }
        }
        pending.add(line, kind);
    }
    // Lines after the last entry: read and forgotten, but the file keeps them.
    if (current) {
        result.tail = pending.texts();
    } else {
        result.head.clear();
    }
    known.letGo(pace);
    return result;
}

// Whether every surrogate of the text is one of a pair: only then is it text that UTF-8 holds.
// `between`, when given, is called after every million characters or so.
bool wellFormed(QStringView text, const std::function<void()>& between = {})
{
    qsizetype nextLook = qsizetype(1) << 20;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
        if (between && i >= nextLook) {
            between();
            nextLook += qsizetype(1) << 20;
        }
    }
    return true;
}

// The size of the pieces a playlist file is read, checked and decoded in: a long one lets the
// window answer between them.
constexpr qsizetype kReadPiece = qsizetype(1) << 20;

// Lets the window answer during a long read or save once kSortTurnMs have passed since it last
// did (a read holds the user's commands; a save leaves a list changed meanwhile unsaved).
void answerIfDue()
{
    if (msSinceEvents() >= songList<song>::kSortTurnMs)
        doEvents();
}

// The lines of a playlist text, cut as textfile::splitLines cuts them; the form notes the ends
// of those that end otherwise than the first one (FileForm::ownEnds). `between`, when given, is
// called every few thousand lines.
QStringList splitNotingEnds(const QString& text, FileForm& form, const std::function<void()>& between = {})
{
    form.ownEnds.clear();
    const QByteArrayView endText[] = {"", "\r\n", "\n", "\r"};
    enum : char { None, CrLf, Lf, Cr };
    const char first = form.lineEnd == "\r\n" ? CrLf : form.lineEnd == "\n" ? Lf : Cr;
    QStringList lines;
    std::vector<char> ends; // of each line
    QSet<QStringView> odd;  // the texts of the lines that end otherwise than the first
    const QChar* d = text.constData();
    const qsizetype n = text.size();
    const auto add = [&](qsizetype start, qsizetype length, char end) {
        lines.append(text.mid(start, length));
        ends.push_back(end);
        if (end != first)
            odd.insert(QStringView(d + start, length));
        if (between && (lines.size() & 0xFFF) == 0)
            between();
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        const char end = c == u'\n' ? Lf : i + 1 < n && d[i + 1] == u'\n' ? CrLf : Cr;
        add(start, i - start, end);
        if (end == CrLf)
            ++i;
        start = i + 1;
    }
    if (start < n)
        add(start, n - start, None);
    if (!odd.isEmpty())
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (odd.contains(QStringView(lines[i])))
                form.ownEnds[lines[i]].push_back(endText[static_cast<int>(ends[static_cast<size_t>(i)])].toByteArray());
    return lines;
}

// Whether bytes are valid UTF-8, looked at a piece at a time (between after each). A piece ends
// before a byte that can begin a sequence, so the pieces are valid exactly when the whole is.
bool validUtf8(QByteArrayView all, const std::function<void()>& between)
{
    for (qsizetype at = 0; at < all.size();) {
        qsizetype end = std::min(all.size(), at + kReadPiece);
        qsizetype cut = end;
        while (cut > at && cut < all.size() && (static_cast<unsigned char>(all[cut]) & 0xC0) == 0x80)
            --cut;
        if (cut > at)
            end = cut; // else a piece of continuation bytes alone, which is no UTF-8
        if (!all.sliced(at, end - at).isValidUtf8())
            return false;
        at = end;
        if (between && at < all.size())
            between();
    }
    return true;
}

// The text of a playlist file of these bytes and how it is written (see FileForm). False when
// the bytes are no text the program reads: a marked file that breaks its encoding's rules, or
// one that holds a NUL character (a file of another kind, or UTF-16 without its mark), which a
// save would destroy.
bool decodePlaylist(const QString& path, const QByteArray& bytes, QString& text, FileForm& form,
                    const std::function<void()>& between = {})
{
    form = FileForm();
    // The longer marks first: UTF-32 LE begins as UTF-16 LE does.
    struct Mark {
        const char* bytes;
        qsizetype size;
        QStringConverter::Encoding encoding;
        qsizetype unit;
    };
    static const Mark marks[] = {{"\xFF\xFE\0\0", 4, QStringConverter::Utf32LE, 4},
                                 {"\0\0\xFE\xFF", 4, QStringConverter::Utf32BE, 4},
                                 {"\xFF\xFE", 2, QStringConverter::Utf16LE, 2},
                                 {"\xFE\xFF", 2, QStringConverter::Utf16BE, 2}};
    const QByteArrayView all(bytes);
    const Mark* wide = nullptr;
    for (const Mark& m : marks)
        if (all.startsWith(QByteArrayView(m.bytes, m.size))) {
            wide = &m;
            break;
        }
    if (wide) {
        form.bom = true;
        form.encoding = wide->encoding;
        const QByteArrayView body = all.sliced(wide->size);
        if (body.size() % wide->unit != 0)
            return false;
        // A long file is decoded a piece at a time, each ending where a character ends (never
        // between the two halves of a UTF-16 pair), as the whole would be: the decoder goes on
        // from one piece to the next, and a file that ends in the first half of a pair, which
        // it would wait for the rest of, breaks the rules as it does whole.
        const bool bigEndian = wide->encoding == QStringConverter::Utf16BE;
        const auto firstHalf = [&body, bigEndian](qsizetype at) {
            const unsigned unit = bigEndian ? (static_cast<uchar>(body[at]) << 8) | static_cast<uchar>(body[at + 1])
                                            : static_cast<uchar>(body[at]) | (static_cast<uchar>(body[at + 1]) << 8);
            return unit >= 0xD800 && unit <= 0xDBFF;
        };
        const bool utf16 = wide->unit == 2;
        if (utf16 && body.size() >= 2 && firstHalf(body.size() - 2))
            return false;
        QStringDecoder decoder(wide->encoding);
        text.clear();
        text.reserve(body.size() / wide->unit);
        for (qsizetype at = 0; at < body.size();) {
            qsizetype end = std::min(body.size(), at + kReadPiece);
            if (utf16 && end < body.size() && firstHalf(end - 2))
                end -= 2;
            text += decoder(body.sliced(at, end - at));
            at = end;
            if (between && at < body.size())
                between();
        }
        if (decoder.hasError() || !wellFormed(text, between))
            return false;
    } else {
        form.bom = all.startsWith("\xEF\xBB\xBF");
        // One line that is not UTF-8 makes the file 8-bit: UTF-8 never holds such a line. A long
        // file is looked at and decoded a piece at a time, as the whole would be.
        form.ansi = !form.bom && !path.endsWith(".m3u8", Qt::CaseInsensitive) && !validUtf8(all, between);
        text.clear();
        if (form.ansi) {
            text.reserve(all.size());
            for (qsizetype at = 0; at < all.size(); at += kReadPiece) {
                text += textfile::fromAnsi(all.sliced(at, std::min(kReadPiece, all.size() - at)));
                if (between && at + kReadPiece < all.size())
                    between();
            }
        } else {
            // As textfile::decode reads them: a byte-order mark goes.
            textfile::decodeAppend(text, form.bom ? all.sliced(3) : all, between, kReadPiece);
        }
    }
    for (qsizetype at = 0; at < text.size(); at += kReadPiece) {
        if (QStringView(text).sliced(at, std::min(kReadPiece, text.size() - at)).contains(QChar(0)))
            return false;
        if (between && at + kReadPiece < text.size())
            between();
    }
    // The first line's end.
    const qsizetype cr = text.indexOf('\r'), lf = text.indexOf('\n');
    if (lf >= 0 && (cr < 0 || lf < cr))
        form.lineEnd = "\n";
    else if (cr >= 0 && lf != cr + 1)
        form.lineEnd = "\r";
    return true;
}

// Lets go of a long list's hold on its songs a part at a time, the window answering between the
// parts: the songs lie all over the memory, and a million of them let go of at once held it some
// tens of milliseconds.
void letGoOfSongs(std::vector<songPtr>& songs)
{
    for (size_t i = 0; i < songs.size(); ++i) {
        songs[i].reset();
        if ((i & 0xFFF) == 0xFFF)
            answerIfDue();
    }
    songs = {};
}

// Lets go of a long text a part at a time, the window answering between the parts: the pages of
// a text of some hundred megabytes, handed back to the system in one go, held it up to a tenth
// of a second.
void letGoOfBytes(QByteArray& bytes)
{
    if (bytes.isDetached() && bytes.capacity() > kReadPiece) {
        char* const data = bytes.data();
        for (qsizetype at = 0; at < bytes.capacity(); at += kReadPiece) {
            heap::releasePages(data + at, static_cast<size_t>(std::min(kReadPiece, bytes.capacity() - at)));
            answerIfDue();
        }
    }
    bytes = QByteArray();
}

// A playlist text (UTF-8, or Windows-1252 for an 8-bit file; every line ended by CR LF) with
// each line ended as the file's line of its text was (FileForm::ownEnds), or by the first line's
// end. Only the last line may go without an end.
QByteArray withOwnEnds(const QByteArray& text, const FileForm& form)
{
    QHash<QString, size_t> used;
    QByteArray out;
    out.reserve(text.size());
    int lines = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype crlf = text.indexOf("\r\n", at);
        if (crlf < 0) {
            out.append(QByteArrayView(text).sliced(at));
            break;
        }
        const QByteArrayView line = QByteArrayView(text).sliced(at, crlf - at);
        at = crlf + 2;
        QByteArrayView end = form.lineEnd;
        const QString key = form.ansi ? textfile::fromAnsi(line) : QString::fromUtf8(line);
        if (const auto ends = form.ownEnds.constFind(key); ends != form.ownEnds.cend()) {
            size_t& next = used[key];
            if (next < ends->size())
                end = (*ends)[next];
            ++next;
            if (end.isEmpty() && at < text.size())
                end = form.lineEnd;
        }
        out.append(line);
        out.append(end);
        if ((++lines & 0xFFF) == 0)
            answerIfDue();
    }
    return out;
}

// A text whose lines end by CR LF with each ended by `end` instead, as replace() would make it
// (no UTF-8 sequence or code-page character holds CR or LF), the window answering meanwhile.
QByteArray withLineEnd(const QByteArray& text, QByteArrayView end)
{
    QByteArray out;
    out.reserve(text.size());
    int lines = 0;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype crlf = text.indexOf("\r\n", at);
        const qsizetype stop = crlf < 0 ? text.size() : crlf;
        out.append(QByteArrayView(text).sliced(at, stop - at));
        if (crlf < 0)
            break;
        out.append(end);
        at = crlf + 2;
        if ((++lines & 0xFFF) == 0)
            answerIfDue();
    }
    return out;
}

// Writes a file as fs::writeAll does, a block at a time, the window answering between them and
// while the disk takes the bytes.
bool writeInBlocks(const QString& path, const QByteArray& data)
{
    // A quarter of a megabyte at a time: the system takes a page of its own for every page
    // written, and a megabyte of them could take it some tens of milliseconds.
    constexpr qsizetype kBlock = kReadPiece / 4;
    fs::BlockWriter file(path);
    for (qsizetype at = 0; at < data.size() && file.ok(); at += kBlock) {
        file.write(QByteArray::fromRawData(data.constData() + at, std::min(kBlock, data.size() - at)));
        if (at + kBlock < data.size())
            answerIfDue();
    }
    return file.ok() && file.commit(data.size() > kReadPiece ? answerIfDue : std::function<void()>());
}

// The bytes of a playlist text (UTF-8, every line ended by CR LF) as its file is written.
QByteArray inFileForm(QByteArray text, const FileForm& form)
{
    if (!form.ownEnds.isEmpty() || form.lineEnd != "\r\n") {
        QByteArray ended = form.ownEnds.isEmpty() ? withLineEnd(text, form.lineEnd) : withOwnEnds(text, form);
        letGoOfBytes(text);
        text = std::move(ended);
    }
    if (form.encoding != QStringConverter::Utf8) {
        // A megabyte at a time, each piece ending where a character ends, the window answering
        // between: the encoder writes the mark before the first.
        QStringEncoder encoder(form.encoding, QStringEncoder::Flag::WriteBom);
        const bool utf32 = form.encoding == QStringConverter::Utf32LE || form.encoding == QStringConverter::Utf32BE;
        QByteArray wide;
        wide.reserve(text.size() * (utf32 ? 4 : 2) + 4);
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = std::min(text.size(), at + kReadPiece);
            while (end > at + 1 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            wide += encoder(QString::fromUtf8(QByteArrayView(text).sliced(at, end - at)));
            at = end;
            answerIfDue();
        }
        letGoOfBytes(text);
        return wide;
    }
    if (form.bom)
        text.prepend("\xEF\xBB\xBF");
    return text;
}

// Lets go of a long file's lines a part at a time, the window answering between the parts: one
// string each, a million of them cost some hundreds of milliseconds to let go of at once.
void letGoOfLines(QStringList& lines)
{
    while (!lines.isEmpty()) {
        lines.resize(std::max<qsizetype>(0, lines.size() - 4096));
        heap::sortFreed();
        answerIfDue();
    }
    lines = QStringList();
}

// Reads a whole file as fs::readAll does, a block at a time, calling between between them.
fs::ReadResult readInBlocks(const QString& path, QByteArray& bytes, const std::function<void()>& between)
{
    bytes.clear();
    fs::BlockReader reader(path, fs::cap::kSongList);
    if (!reader.result())
        return reader.result();
    QByteArray all;
    all.reserve(static_cast<qsizetype>(reader.length()) + kReadPiece);
    for (;;) {
        const qsizetype at = all.size();
        all.resize(at + kReadPiece);
        const qsizetype got = reader.read(all.data() + at, kReadPiece);
        all.resize(at + got);
        if (got < kReadPiece)
            break;
        between();
    }
    if (reader.result())
        bytes = std::move(all);
    return reader.result();
}

// Reads a playlist file's lines, and how its text is written; a file that cannot be read is
// logged and shown in the status bar. The window answers while a long file is read, decoded and
// cut into lines (the caller holds the user's commands).
bool readPlaylistFile(const QString& path, QStringList& lines, FileForm* form = nullptr)
{
    lines.clear();
    const std::function<void()> between = answerIfDue;
    QByteArray bytes;
    const fs::ReadResult read = path.isEmpty() ? fs::ReadResult{} : readInBlocks(path, bytes, between);
    QString text;
    FileForm f;
    if (read && !decodePlaylist(path, bytes, text, f, between)) {
        mainModule::logError("playlistMan.loadPlaylistContents",
                             "[" + drives::toShown(path) + "] is not text in an encoding the program reads");
        mainModule::setStatus("Could not read the playlist file " + drives::toShown(path) +
                                  ": it is not text in an encoding the program reads",
                              true);
        return false;
    }
    if (read) {
        bytes = QByteArray();
        lines = splitNotingEnds(text, f, between);
        if (form)
            *form = f;
        return true;
    }
    mainModule::logError("playlistMan.loadPlaylistContents",
                         read.tooLarge() ? read.refusal(path) : "53 File not found [" + drives::toShown(path) + "]");
    mainModule::setStatus("Could not read the playlist file " + drives::toShown(path), true);
    return false;
}

// The load; makeCurrent: the file becomes the current playlist file unless the load was
// cancelled (the open dialog's file, also when it appends). A file that cannot be read leaves
// the list, its file and its saved state as they were. Refused while another load, a save or a
// fill runs.
void load(const QString& pathIn, bool makeCurrent)
{
    if (refusedWhileBusy(true))
        return;
    const QScopedValueRollback<Busy> busy(g_busy, Busy::Loading); // put back at the end
    const commandHold held;
    const QString path = pathIn.isEmpty() ? g_playlistFile : pathIn;
    QStringList lines;
    FileForm form;
    const bool emptyAtStart = getSongCount() == 0;
    if (!readPlaylistFile(path, lines, &form))
        return;
    // Songs added to an empty list while the file was read stay, with its entries after them:
    // nothing to ask about, and the list is then unsaved.
    const bool addedMeanwhile = emptyAtStart && getSongCount() > 0;
    bool replace = true;
    if (getSongCount() > 0 && !addedMeanwhile) {
        const int answer = dialogs::msgBox("Append new entries to existing ones?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (answer == dialogs::vbCancel)
            return;
        replace = answer == dialogs::vbNo;
    }
    if (replace && isDirty() && !addedMeanwhile) {
        const int answer =
            dialogs::msgBox("Save current playlist before closing it?", dialogs::vbYesNoCancel | dialogs::vbQuestion);
        if (answer == dialogs::vbCancel)
            return;
        if (answer == dialogs::vbYes) {
            // A save that did not happen (cancelled, declined, not written) keeps the list, and so
            // does one the list changed during: what it holds is not in any file.
            const bool saved = save();
            if (!saved || isDirty()) {
                mainModule::setStatus((saved ? QString("The playlist changed while it was saved: ")
                                             : QString("Playlist not saved: ")) +
                                          drives::toShown(path) + " was not opened",
                                      true);
                return;
            }
            // The save may have written this very file.
            if (!readPlaylistFile(path, lines, &form))
                return;
        }
    }
    if (replace && !addedMeanwhile)
        list().clear(); // the view named songs of the list just dropped: it goes too
    if (makeCurrent || replace)
        g_playlistFile = path;
    const int before = getSongCount();
    const quint64 changesBefore = g_changes;
    fs::FolderListings listings;
    const mainModule::debugLogBatch logBatch; // a line for each entry that cannot be read
    LoadPace pace(listings);
    // The file the list is saved to next keeps its own lines outside the entries (an append
    // that makes its file current takes that file's).
    const bool current = makeCurrent || replace;
    const ReadResult read = readPlaylist(path, lines, pace, current);
    letGoOfLines(lines);
    pace.finish();
    if (current) {
        g_fileHead = read.head;
        g_fileTail = read.tail;
        g_fileForm = form;
    }
    if (read.unreadable > 0)
        mainModule::setStatus(read.unreadable == 1
                                  ? QString("1 line of the playlist file could not be read: it was passed over and "
                                            "is kept as it is.")
                                  : QString::number(read.unreadable) +
                                        " lines of the playlist file could not be read: they were passed over and "
                                        "are kept as they are.",
                              true);
    // A change made while the load let the window answer (a song dropped or trashed) is not
    // in the file: the list stays unsaved.
    // Entries told apart by new ID numbers are no change: the next load tells them apart alike.
    if (replace && !addedMeanwhile && g_changes == changesBefore)
        setDirty(false);
    else if (getSongCount() > before)
        setDirty(true);
    scrollToBookmark([&listings] { listings.outside(answerIfDue); });
}

// Where the lines of one song are in a playlist text: from `start` to `end`.
struct SongLines {
    qsizetype start, end;
    songPtr s;
};

// The text of the playlist's file `file` for the list as it is now, in UTF-8: the songs it holds
// when this starts (the window answers meanwhile), with the file's own lines outside the entries.
// `where`, when given, gets where each song's lines are.
QByteArray playlistText(const QString& file, std::vector<SongLines>* where = nullptr);

// The path line of a file (a Windows path) in the form of another entry's line `form` of the
// playlist `file`: relative to the playlist's folder, with the separator that line has, where
// that line is relative; with the drive letter where it has one. "" for any other form, and
// where the line made would not name the file when read (the host path is written then).
QString lineInForm(const QString& path, const QString& form, const QString& file)
{
    if (form.isEmpty())
        return QString();
    const QString written = form.trimmed();
    const bool driveForm = written.size() >= 3 && written.at(1) == ':' && written.at(0).isLetter();
    const bool relative = !driveForm && !written.startsWith('/') && !written.startsWith('\\') &&
                          !written.contains(u"://") && !written.startsWith(u"file:", Qt::CaseInsensitive);
    QString line;
    if (driveForm) {
        line = drives::toShown(path);
        if (written.at(2) == '/')
            line.replace('\\', '/');
    } else if (relative) {
        const QString host = fs::host(path);
        const qsizetype slash = file.lastIndexOf('\\');
        const QString hostFolder = slash > 0 ? fs::host(file.left(slash)) : QString();
        if (!host.startsWith('/') || !hostFolder.startsWith('/') || drives::holdsBytes(host) || host.trimmed() != host)
            return QString();
        line = QDir(hostFolder).relativeFilePath(host);
        if (written.contains('\\') && !written.contains('/'))
            line.replace('/', '\\');
    } else {
        return QString();
    }
    return entryPath(line, file) == path ? line : QString();
}

QByteArray playlistText(const QString& file, std::vector<SongLines>* where)
{
    // The songs as they stand now, taken a part at a time as the window answers (a change of the
    // list meanwhile leaves the pass the songs as they stood).
    std::vector<songPtr> songs;
    {
        songList<song>::heldItems held(list(), getSongCount());
        songs.reserve(static_cast<size_t>(held.count()));
        for (int n = 1; n <= held.count(); ++n) {
            songs.push_back(held.ptr(n));
            if ((n & 0xFFF) == 0)
                answerIfDue();
        }
    }
    const QStringList head = g_fileHead;
    const QStringList tail = g_fileTail;
    textOut out;
    // Room for a long list's text at once, its pages taken as it is written: grown as it fills,
    // the text of a million songs was copied into ever larger blocks, the window waiting.
    out.bytes().reserve(static_cast<qsizetype>(songs.size()) * 512 + 4096);
    if (head.isEmpty() || !head.first().startsWith("#EXTM3U", Qt::CaseInsensitive))
        out.writeLine("#EXTM3U");
    for (const QString& line : head)
        out.writeLine(line);
    {
        fs::FolderListings listings;
        // A path line as its file wrote it goes back while it names the same file from here.
        const auto namesFile = [&file](const QString& written, const QString& path) {
            return entryPath(written, file) == path || entryPath(written.trimmed(), file) == path;
        };
        // An entry without such a line goes in the form of the file's own entries: that of the
        // first one read from it that still names its file from here.
        QString formOf;
        for (size_t i = 0; i < songs.size() && formOf.isNull(); ++i) {
            const QString& written = songs[i]->m3uPathLine();
            if (!written.isEmpty() && namesFile(written, songs[i]->folder() + "\\" + songs[i]->longFilename()))
                formOf = written;
            if ((i & 0xFFF) == 0xFFF)
                answerIfDue();
        }
        const auto listsForm = [&file, &formOf](const QString& path) { return lineInForm(path, formOf, file); };
        for (size_t i = 0; i < songs.size(); ++i) {
            const qsizetype start = out.bytes().size();
            songs[i]->saveToM3U(out, namesFile, listsForm);
            if (where)
                where->push_back({start, out.bytes().size(), songs[i]});
            // The window answers at the pace of the steps before (see msSinceEvents).
            if (msSinceEvents() >= songList<song>::kSortTurnMs)
                listings.outside(doEvents);
        }
    }
    for (const QString& line : tail)
        out.writeLine(line);
    letGoOfSongs(songs);
    return std::move(out.bytes());
}

// The form in Windows-1252 of a line of the program's own in an entry (ended by CR LF), whose
// text has a character the code page has no code for (a tag's title in another script): such a
// line never keeps the file from being written. It goes without its value: a "#VQ_" line's
// value the entry then takes from its song file, the library or the guess from its name when
// read, as it did this time; other players show the file's name for a title line without a title.
// Empty for a line that is not the program's own.
QByteArray ownLineInAnsi(QString line)
{
    if (line.endsWith(u"\r\n"))
        line.chop(2);
    qsizetype cut = -1;
    if (line.startsWith(u"#VQ_"))
        cut = line.indexOf(':');
    else if (line.startsWith(u"#EXTINF:"))
        cut = song::m3uInfoComma(line);
    if (cut < 0 || !textfile::fitsAnsi(QStringView(line).left(cut + 1)))
        return QByteArray();
    return textfile::toAnsi(line.left(cut + 1)) + "\r\n";
}

// A playlist text in UTF-8 written in Windows-1252. `unwritable` gets the entries (and the
// other lines) with a character that the code page has no code for, as the user reads them;
// those lines are left out. The program's own lines of an entry are written in a form the code
// page holds. The window answers during a long one.
QByteArray eightBitText(const QByteArray& utf8, const std::vector<SongLines>& songs, QStringList& unwritable)
{
    QByteArray out;
    out.reserve(utf8.size());
    int lines = 0;
    size_t next = 0; // the first song whose lines do not end before the line read
    const song* told = nullptr;
    for (qsizetype at = 0; at < utf8.size();) {
        const qsizetype lf = utf8.indexOf('\n', at);
        const qsizetype end = lf < 0 ? utf8.size() : lf + 1;
        const QByteArrayView line = QByteArrayView(utf8).sliced(at, end - at);
        if (std::all_of(line.begin(), line.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
            out += line;
        } else if (const QString text = QString::fromUtf8(line); textfile::fitsAnsi(text)) {
            out += textfile::toAnsi(text);
        } else {
            while (next < songs.size() && songs[next].end <= at)
                ++next;
            if (next < songs.size() && songs[next].start <= at) {
                const song& s = *songs[next].s;
                if (const QByteArray own = ownLineInAnsi(text); !own.isEmpty()) {
                    mainModule::debugLog("playlistMan.savePlaylist() : Windows-1252 cannot hold [" +
                                             text.trimmed().left(200) + "], written as [" +
                                             textfile::fromAnsi(own).trimmed() + "]",
                                         false);
                    out += own;
                } else {
                    if (told != &s)
                        unwritable << s.title() + " [" +
                                          drives::toShown(s.playlistLine().isEmpty() ? s.fullFilenameWithPath(true)
                                                                                     : s.playlistLine().trimmed()) +
                                          "]";
                    told = &s;
                }
            } else {
                unwritable << "[" + text.trimmed().left(200) + "]";
            }
        }
        at = end;
        if ((++lines & 0xFFF) == 0)
            answerIfDue();
    }
    return out;
}

// The question when an 8-bit playlist file cannot hold some entries: true to save it in UTF-8.
bool saveAsUTF8(const QString& file, const QStringList& unwritable)
{
    constexpr qsizetype kShown = 10;
    QString list = QStringList(unwritable.mid(0, kShown)).join("\r\n");
    if (unwritable.size() > kShown)
        list += "\r\n... and " + QString::number(unwritable.size() - kShown) + " more";
    return dialogs::msgBox("The playlist file [" + drives::toShown(file) +
                               "] is written in the 8-bit code page Windows-1252, which cannot hold these "
                               "entries:\r\n\r\n" + list +
                               "\r\n\r\nSave the whole playlist in UTF-8 instead? Players that read the file "
                               "as 8-bit will then show its accented names wrongly.\r\nNo leaves the file as it "
                               "was, and the playlist unsaved.",
                           dialogs::vbYesNo | dialogs::vbExclamation | dialogs::vbDefaultButton2) == dialogs::vbYes;
}

// The save. The window answers during a long one; it writes the songs the list held when it
// started, and a list changed meanwhile stays unsaved. An 8-bit file is written in its code page
// again; when some entry cannot be, the user chooses between UTF-8 and no save (the save that
// keeps a bookmark leaves the file as it is). False when nothing was saved.
bool save(bool bookmark)
{
    const QScopedValueRollback<Busy> busy(g_busy, Busy::Saving); // put back at the end
    if (g_playlistFile.isEmpty()) {
        // The question below is the only one about overwriting.
        const QString name = dialogs::getSaveFileNameOfKind("Save Playlist", kPlaylistFilter, QString(), false);
        if (name.isEmpty())
            return false; // cancelled
        if (toolBox::fileExists(name) &&
            dialogs::msgBox("Overwrite existing file?", dialogs::vbOKCancel | dialogs::vbQuestion) == dialogs::vbCancel) {
            mainModule::setStatus("Playlist not saved", true);
            return false;
        }
        g_playlistFile = name;
    }
    const QString file = g_playlistFile;
    const quint64 changesBefore = g_changes;
    FileForm form = g_fileForm;
    std::vector<SongLines> songLines;
    QByteArray text = playlistText(file, form.ansi ? &songLines : nullptr);
    if (form.ansi) {
        QStringList unwritable;
        QByteArray eightBit = eightBitText(text, songLines, unwritable);
        for (size_t i = 0; i < songLines.size(); ++i) {
            songLines[i].s.reset();
            if ((i & 0xFFF) == 0xFFF)
                answerIfDue();
        }
        if (unwritable.isEmpty()) {
            letGoOfBytes(text);
            text = std::move(eightBit);
        } else if (bookmark) {
            mainModule::logError("playlistMan.savePlaylist", "the 8-bit file [" + drives::toShown(file) +
                                                                 "] cannot hold " + unwritable.first() +
                                                                 ", the bookmark is not saved");
            return false;
        } else if (!saveAsUTF8(file, unwritable)) {
            mainModule::setStatus("Playlist not saved", true);
            return false;
        } else {
            // Marked, so that players that read an ".m3u" as 8-bit see it is not.
            form.bom = true;
            form.ansi = false;
        }
    }
    text = inFileForm(std::move(text), form);
    if (!writeInBlocks(file, text)) {
        const QString why = fs::whyNotWritten(file, text.size());
        mainModule::debugLog("Unknown error in playlistMan.savePlaylist() : 75 Path/File access error [" +
                                 drives::toShown(file) + "] : " + why,
                             true);
        mainModule::setStatus("Playlist not saved", true);
        letGoOfBytes(text);
        dialogs::msgBox("Could not save the playlist to [" + drives::toShown(file) + "]: " + why +
                            ".\r\nThe file on disk was left as it was; your changes are not saved.",
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    }
    letGoOfBytes(text);
    if (g_playlistFile == file)
        g_fileForm = form;
    if (g_changes == changesBefore)
        setDirty(false);
    recoveryMan::forgetSavedLists();
    return true;
}
}

// In UTF-8 always, so that it holds every entry.
bool writeCopy(const QString& path)
{
    return fs::writeAll(path, playlistText(g_playlistFile));
}

bool openRecovered(const QString& file, const QString& original)
{
    if (isDirty() || refusedWhileBusy(true))
        return false;
    const QScopedValueRollback<Busy> busy(g_busy, Busy::Loading); // put back at the end
    const commandHold held;
    QStringList lines;
    FileForm form;
    if (!readPlaylistFile(file, lines, &form))
        return false;
    // The copy is in UTF-8 whatever its file's form: the file is saved in its own form again.
    QByteArray originalBytes;
    QString originalText;
    FileForm originalForm;
    if (!original.isEmpty() && fs::readAll(original, originalBytes, fs::cap::kSongList) &&
        decodePlaylist(original, originalBytes, originalText, originalForm)) {
        splitNotingEnds(originalText, originalForm);
        form = originalForm;
    }
    list().clear();
    g_playlistFile = original;
    fs::FolderListings listings;
    const mainModule::debugLogBatch logBatch;
    LoadPace pace(listings);
    // Read as the file it was written for: its paths name files from there, and the later
    // listings of entries go back into that file.
    const ReadResult read = readPlaylist(original, lines, pace, true);
    letGoOfLines(lines);
    pace.finish();
    g_fileHead = read.head;
    g_fileTail = read.tail;
    g_fileForm = form;
    setDirty(true);
    scrollToBookmark([&listings] { listings.outside(answerIfDue); });
    return true;
}

void openPlaylistAskForFilename()
{
    if (refusedWhileBusy(true))
        return;
    const QString name = dialogs::getOpenFileName("Open Playlist", kPlaylistFilter, QString());
    if (name.isEmpty())
        return;
    load(name, true);
}

void loadPlaylistContents(const QString& path)
{
    load(path, false);
}

void savePlaylist()
{
    if (!refusedWhileBusy())
        save();
}

// ---- HTML export

namespace {
void writeHTMLRows(textOut& out, const QStringList& used)
{
    list().forEachListedAnswering([&](song& s) { s.addToHTMLFile(out, used); });
}

QString htmlHeaderCell() { return "Playlist (" + g_playlistFile + ")"; }
}

QByteArray htmlText(const QStringList& fields)
{
    return libraryMan::htmlListText(libraryMan::htmlFields(fields), htmlHeaderCell(), writeHTMLRows);
}

void exportHTML(const QString& path, const QStringList& fields)
{
    libraryMan::exportHTMLList(path, fields, htmlHeaderCell(), writeHTMLRows);
}

// ---- Folder import

namespace {
QString importListing() { return App::Path() + "\\~import.lst"; }

// Runs a listing command and reads the listing back: "" when it was read whole, otherwise why
// not. A listing that is not whole (a full disk, a stopped batch) is never read as a shorter folder.
QString runListing(const QString& command, QStringList& lines)
{
    const QString listing = importListing();
    // A listing left by an earlier import must not stand in for one that never ran.
    fs::remove(listing);
    bool ended = true;
    {
        clsThread thread;
        if (thread.launch(command, 300)) {
            thread.wait();
            ended = !thread.stopped() && !thread.lost();
        }
    }
    return dirListing::readBack(listing, ended, lines);
}

// A run over the listed songs lets the window answer once this many milliseconds have passed.
constexpr qint64 kTurnMs = 20;

// Matches the listed songs with the library and adds them to the playlist. The window answers
// every so often (the caller holds the user's commands); what each song says is shown and the
// list drawn as the window answers, not after each song.
void addListedSongs(std::vector<songPtr>& listed)
{
    // Nothing to add: the playlist's songs are not gathered at all.
    if (listed.empty())
        return;
    libraryMan::songsBySize library;
    // The window answers while the table of the playlist's songs is made and let go of.
    ++g_songTablesMade;
    listedSongs<song> onList(list(), [] {
        if (msSinceEvents() >= kTurnMs)
            doEvents();
    });
    QStringList said;
    bool added = false;
    const auto show = [&] {
        if (added) {
            setDirty(true);
            listman::refreshList();
        }
        mainModule::setStatuses(said, false);
        said.clear();
        added = false;
    };
    for (const songPtr& s : listed) {
        if (msSinceEvents() >= kTurnMs) {
            show();
            doEvents();
            if (Application::programEnded())
                return;
            if (onList.stale())
                onList.make();
        }
        const QString id = library.find(s->fileSize(), s->longFilename(), 0);
        if (!id.isEmpty()) {
            const QString longName = s->storedLongFilename();
            const QString shortName = s->storedShortFilename();
            const QString folder = s->folder();
            s->cloneSelf(*libraryMan::getSongReference(id), 0);
            s->longFilename(longName);
            s->shortFilename(shortName);
            s->folder(folder);
        } else {
            s->analyizeID3(); // which guesses the names the tags leave empty
        }
        QString libID;
        if (!s->IDnum().isEmpty() && libraryMan::songIDExists(s->IDnum()))
            libID = s->IDnum();
        else
            libID = library.find(s->fileSize(), s->longFilename(), 0);
        if (!libID.isEmpty()) {
            songPtr lib = libraryMan::getSongReference(libID);
            if (rt::val(lib->IDnum()) > 0)
                s->cloneSelf(*lib, 2);
        }
        // As addSong takes it.
        if (onList.refuses(*s, said))
            continue;
        const songPtr copy = list().appendCopy(*s, 3);
        copy->offline(false);
        onList.add(*copy);
        added = true;
        said << copy->title() + " added to playlist";
        genreManager::addToFill(1);
    }
    show();
}

void importDone(const QString& folder)
{
    mainModule::setStatus("Imported [" + drives::toShown(folder) + "] contents into playlist", true);
    mainModule::debugLog(" -> done", false);
    listman::refreshList();
}
}

QString importCommand(const QString& folder, const QString& listingFile)
{
    // Only cleaned values go into the batch line: a name cannot end the quotes or redirect.
    return "dir \"" + batchText::clean(folder) + "\" /X /-c /on > \"" + batchText::clean(listingFile) + "\"";
}

void importFolder(const QString& typedFolder)
{
    // A settings folder saved as the host writes it is listed in its drive form; one that is no
    // full path ("tunes", typed into the settings file by hand) or that no drive letter holds is
    // refused with the message the folder boxes give, and nothing is imported.
    // The window answers while the folder is listed and its songs are added: the user's commands
    // wait meanwhile, so the playlist stays as the run reads it.
    const commandHold held;
    bool mapped = false;
    const QString folder = typedPath::mapFolder(typedFolder, &mapped);
    if (!mapped || folder.isEmpty())
        return;
    mainModule::setStatus("importing [" + drives::toShown(folder) + "] contents into playlist", true);
    mainModule::debugLog("Importing [" + drives::toShown(folder) + "] contents into playlist", false);
    const QString os = mainModule::osName();
    if (os == "98" || os == "95" || os == "ME") {
        importFolder98(folder);
        return;
    }
    QStringList lines;
    if (const QString why = runListing(importCommand(folder, importListing()), lines); !why.isEmpty()) {
        mainModule::listingRefused("playlistMan.importFolder", "The folder " + drives::toShown(folder), why,
                                   "Nothing was added to the playlist.");
        return;
    }
    importListed(lines, libraryMan::ListingLayout::NT);
    importDone(folder);
}

void importListed(const QStringList& lines, libraryMan::ListingLayout layout)
{
    const QStringList types = toolBox::fileTypes();
    std::vector<songPtr> listed;
    for (const libraryMan::ListedFile& f : libraryMan::parseListing(lines, layout, types)) {
        QString shortName = f.shortName;
        if (layout == libraryMan::ListingLayout::NT) {
            if (!toolBox::isMusicFileType(toolBox::getFileExtension(f.longName)))
                continue;
        } else {
            // The short name's extension column in lower case.
            const qsizetype dot = shortName.lastIndexOf('.');
            if (dot >= 0)
                shortName = shortName.left(dot + 1) + shortName.mid(dot + 1).toLower();
        }
        auto s = std::make_shared<song>();
        s->init(static_cast<int>(listed.size()) + 1, f.size, shortName, f.longName, f.folder, false, QString(),
                QString());
        listed.push_back(s);
    }
    addListedSongs(listed);
}

void importFolder98(const QString& folder)
{
    const commandHold held;
    mainModule::debugLog("deferred to Windows 95/98 compatible function", false);
    mainModule::debugLog("importing [" + drives::toShown(folder) + "] contents into playlist", false);
    const QStringList types = toolBox::fileTypes();
    const QString command = libraryMan::scanCommand(libraryMan::ListingLayout::Win9x, folder, types, importListing());
    QStringList lines;
    if (const QString why = runListing(command, lines); !why.isEmpty()) {
        mainModule::listingRefused("playlistMan.importFolder98", "The folder " + drives::toShown(folder), why,
                                   "Nothing was added to the playlist.");
        return;
    }
    importListed(lines, libraryMan::ListingLayout::Win9x);
    importDone(folder);
}

void importOther()
{
    frmImportOther* w = frmImportOther::get();
    dialogs::showModal(w);
    const QString folder = w->result == 1 ? w->txtPath->text() : QString();
    frmImportOther::unload();
    doEvents();
    if (!folder.isEmpty())
        importFolder(folder);
}

// ---- Random fill

void fillRandom()
{
    if (refusedWhileBusy() || abortHold::refused())
        return;
    if (libraryMan::getSongCount() < 1) {
        dialogs::msgBox("Random songs are plucked from the library.\r\nHowever you don't have a library open!",
                        dialogs::vbOKOnly);
        return;
    }
    frmAskMoodRing::ask(3);
}

void pickRandomSongs(bool useMoodRing)
{
    if (refusedWhileBusy() || !listView::fillMayStart())
        return;
    if (!libraryMan::anySongPasses([](song& s) { return listView::passesFillSettings(s); })) {
        listView::reportNoSongPassesLimits();
        return;
    }
    const QScopedValueRollback<Busy> busy(g_busy, Busy::Filling); // put back at the end
    const double target = std::max(1.0, rt::intPart(libraryMan::getSongCount() * 0.1));
    double added = 0;
    listView::runFill(
        "Choosing random songs for your playlist.", target, [&added, target] { return added < target; },
        [&added, useMoodRing] {
            if (!pickRandomSong(useMoodRing))
                return false;
            added += 1;
            return true;
        },
        [] { list().redrawIfShown(); });
}

bool pickRandomSong(bool useMoodRing)
{
    songPtr drawn = listView::drawRandomSong(useMoodRing);
    if (!drawn)
        return false;
    song candidate;
    candidate.cloneSelf(*drawn, 0);
    if (!listView::passesFillSettings(candidate) ||
        list().holdsSameSong(candidate, frmSettings::get()->chkIgnoreRemixes->isChecked()))
        return false;
    if (!listView::acceptedByChance(candidate.rating() + 50 - libraryMan::getRecentScore(candidate.IDnum())))
        return false;
    libraryMan::addToCurrentMix(candidate.IDnum());
    candidate.setChecked("false");
    addSong(candidate, QString(), true);
    return true;
}

}

quint64 playlistMan::songTablesMade() { return g_songTablesMade; }
