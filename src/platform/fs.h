#pragma once
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/stat.h>

class QSaveFile;

// Every file operation of the program, on Windows paths (see drives.h).
namespace fs {

// The host path of a Windows path, resolving missing components without regard to case; "" for
// a path that names no place (no drive of the map, or a NUL in it).
QString host(const QString& windowsPath);

// From here on, this process keeps what it learns of each folder it searches for a name without
// regard to case, and follows the changes the system tells of in it (by this process or
// another) instead of listing it again: the command processor keeps them for its whole batch,
// where thousands of copies into one folder would otherwise list it for each.
void keepFolderIndexes();

// How many times this process has listed a folder's names, since its start.
quint64 foldersListed();

// While one lives, host() lists each folder it has to search at most once and keeps what it
// found (and look() each folder it looks at): a load or save that looks up thousands of files of one folder lists it once, not once a
// file. A listing kept shows the folder as it was; so one lives no longer than the run that made
// it (one load, one save), and what runs meanwhile in the event loop goes through outside().
class FolderListings {
public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;
    // Runs f with the listings set aside, so that f sees the folders as they are now.
    void outside(const std::function<void()>& f);

    // What was learnt of the folders (for fs alone).
    struct Kept;
    Kept& kept() { return *m_kept; }

private:
    std::unique_ptr<Kept> m_kept;
    FolderListings* m_previous;
};

// What one look at a path found: what the path names, and for a path that names nothing,
// whether the folder it names it in is there.
struct Look {
    enum class Kind { Nothing, File, Folder, Other }; // Other: a pipe, socket or device
    QString host;            // the host path, as host() gives it
    Kind kind = Kind::Nothing;
    qint64 size = -1;        // a file's length
    bool readable = false;   // a file this program may open for reading (see canRead)
    bool folderThere = false; // Nothing: the folder of the name is a folder
};
// Looks at a path once. While a FolderListings lives, each folder is looked at once as well: a
// load of thousands of entries of a few folders looks at each entry's file and nothing else
// again (and not even at that when its folder is not there).
Look look(const QString& path);

// host() and what stat() says of the place it names (following links), in one look where the
// path is there as given; false when nothing is there (hostPath is set either way).
bool statHost(const QString& windowsPath, QString& hostPath, struct stat& st);
// The same, also giving the host path as the bytes the system takes (for an open that follows).
bool statHost(const QString& windowsPath, QString& hostPath, QByteArray& hostBytes, struct stat& st);

bool exists(const QString& path);          // a file or a folder
bool fileExists(const QString& path);      // a file
bool dirExists(const QString& path);
// Whether two paths name one existing file, also when they reach it through other letters, another
// case of its names or links. False when either names no file.
bool sameFile(const QString& a, const QString& b);
// Whether the path names a regular file this program may open for reading. Decided without
// waiting: a pipe, socket or device is refused unopened (opening a pipe waits for a writer).
bool canRead(const QString& path);
qint64 length(const QString& path);        // -1 when missing
qint64 modifiedTime(const QString& path);  // of a file, in ms since 1970 UTC; -1 when missing

// The most bytes a file that comes from outside the program may have when it is read whole, by
// kind of file. A larger file is refused unread: a damaged or foreign file cannot fill the memory.
namespace cap {
constexpr qint64 kTrackFile = 4096;              // an audio CD's track file (44 bytes)
constexpr qint64 kSmall = qint64(64) << 10;      // a signature
constexpr qint64 kMedium = qint64(4) << 20;      // the lists a user keeps: genres, buttons, mood sets, presets,
                                                  // feeds lists, device types; a player's settings file; the
                                                  // note of podcast downloads
constexpr qint64 kLarge = qint64(16) << 20;      // the lists that grow with use: the seen list, recent songs
constexpr qint64 kProgram = qint64(256) << 20;   // a program file and its download
constexpr qint64 kSongList = qint64(512) << 20;  // playlists, folder listings, a library read whole (100,000 songs
                                                  // take about 70 MB)
constexpr qint64 kLibrary = qint64(4) << 30;     // a library read a block at a time: only its songs are held, in
                                                  // less memory than their bytes (1,000,000 songs take about 735 MB)
}

// The outcome of a read of a whole file.
struct ReadResult {
    enum class Status { Ok, Failed, TooLarge };
    Status status = Status::Failed;
    qint64 size = 0; // the file's size when it is too large
    qint64 cap = 0;
    operator bool() const { return status == Status::Ok; }
    bool tooLarge() const { return status == Status::TooLarge; }
    // The detail of the refusal for the log: "File too large [path] : N bytes, at most M".
    QString refusal(const QString& path) const;
};

// Reads a whole file of at most `cap` bytes. A missing or unreadable file fails; a larger one is
// refused (tooLarge) and `out` is left empty. The program's readers give the cap of their kind.
// A refused file, and one that is there but could not be opened (no read permission), is kept as
// it is: writeAll and appendAll refuse to write over it until a later read takes it in, or it is
// removed.
ReadResult readAll(const QString& path, QByteArray& out, qint64 cap = cap::kSongList);
// True when a read refused the file (for its size, or because it could not be opened) and it is
// still there unread.
bool refusedUnread(const QString& path);
// Reads at most maxBytes from the start of a regular file; false for anything else (a folder,
// a pipe, a device) and when it cannot be read. Never waits for a writer.
bool readHead(const QString& path, qint64 maxBytes, QByteArray& out);
// Writes the whole file through a temporary file renamed over the old one; false, writing
// nothing, over a file refused for its size (see readAll).
bool writeAll(const QString& path, const QByteArray& data);

// A file read a block at a time, for a reader of a large file that holds one block in memory
// rather than the whole file. It opens and refuses as readAll does: a missing or unreadable
// file fails, one larger than `cap` is refused unread; a file that grows past the cap while it
// is read ends there, refused (as readAll would have refused it).
class BlockReader {
public:
    BlockReader(const QString& path, qint64 cap);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;
    // How the file was opened; once read to its end, how the reading ended.
    const ReadResult& result() const { return m_result; }
    // Reads up to `max` bytes into `to`: fewer only at the end of the file; 0 there.
    qsizetype read(char* to, qsizetype max);
    // The file's length when it was opened; 0 when it did not open.
    qint64 length() const { return m_length; }
    // The bytes of that length not read yet.
    qint64 remaining() const { return std::max<qint64>(0, m_length - m_done); }
    // Called after each block read from the file (with the bytes read so far): a long read lets
    // the window answer from it, whatever the lengths of the lines it is read in.
    void onEachBlock(std::function<void(qint64 done)> call) { m_onBlock = std::move(call); }

private:
    QString m_host;
    std::function<void(qint64 done)> m_onBlock;
    ReadResult m_result;
    qint64 m_length = 0;
    int m_fd = -1;
    QByteArray m_bytes; // a CD's track file, made up rather than read
    qint64 m_done = 0;  // bytes read so far
};

// A file written a block at a time through a temporary file that replaces the old one when it
// is committed, for a writer of a large file that holds one block in memory rather than the
// whole file. Not committed (or failed), the old file stays as it was. It will not open over a
// file refused for its size (see readAll).
class BlockWriter {
public:
    explicit BlockWriter(const QString& path);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    // False once anything failed; the writes after a failure do nothing.
    bool ok() const { return m_ok; }
    bool write(const QByteArray& bytes);
    // Puts every byte on the disk, then gives the file its name. `whileWaiting`, when given, is
    // called again and again while the disk takes the bytes (which may take seconds for a large
    // file on a busy disk): the bytes are put on the disk by a thread of their own meanwhile,
    // and a caller whose window answers passes what turns the message loop.
    bool commit(const std::function<void()>& whileWaiting = {});

private:
    struct File;
    std::unique_ptr<File> m_file;
    bool m_ok = false;
};
// How a written file's bytes are put on the disk before it takes the old file's place: a
// function of the open file descriptor giving 0 or -1 with errno set, as fdatasync does. Tests
// put in one that fails as a failing disk or a network file system does (EIO); an empty
// function is fdatasync itself.
using DiskSync = std::function<int(int fd)>;
void setDiskSync(DiskSync sync);
// Puts the bytes written to an open file (a change made in place) on the disk; false, errno
// set, when they could not be. `whileWaiting`, when given, is called again and again meanwhile.
bool syncToDisk(int fd, const std::function<void()>& whileWaiting = {});
// Puts the bytes written to each of the files (the copies of a batch and their tags) on the disk:
// the writes of all of them are started first and then waited for one by one, so that many small
// files take about the time of one flush. The work runs in a thread of its own while
// `whileWaiting`, when given, is called again and again. Returns the paths whose bytes could not
// be put on the disk (or that could not be opened).
QStringList syncFiles(const QStringList& paths, const std::function<void()>& whileWaiting = {});
// Commits a file written through QSaveFile only once every byte of it is on the disk; otherwise
// cancels it, leaving the old file as it was, and returns false. Every writer of a whole file
// commits through this.
bool commitWhole(QSaveFile& file, const std::function<void()>& whileWaiting = {});
// Appends the bytes whole, or takes back what part of them was written and returns false.
bool appendAll(const QString& path, const QByteArray& data);

// A file held open to append to, for a writer that appends often (a log): it is opened (made when
// missing) once, and again only when it is no longer as this left it: removed, replaced by another
// file, or written by another program meanwhile (which is looked at by its name before each
// append), or after an append failed (a full disk). Appends as appendAll does: whole, or what
// part of them was written is taken back. Only a regular file is appended to.
class AppendFile {
public:
    explicit AppendFile(const QString& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    const QString& path() const { return m_path; }
    // Opens the file unless it is open and as this left it; false when it cannot be opened.
    // `opened` tells whether it was opened now: what the file holds is new to the caller then.
    bool ready(bool& opened);
    // What the open file holds: its length, and up to `max` bytes from `offset`.
    qint64 size() const;
    QByteArray readAt(qint64 offset, qint64 max) const;
    // Appends the bytes to the file made ready; false, the file let go, when they could not be
    // appended whole.
    bool append(const QByteArray& bytes);
    void close();

private:
    bool asLeft() const;
    QString m_path;
    QByteArray m_host; // the bytes of its host path
    int m_fd = -1;
    struct stat m_left {}; // what the file was when this last opened or wrote it
};
// Opens an existing regular file to read or change in place (a tag written into a song) by the
// bytes of its name; false when there is no such file or it cannot be opened so.
bool openExisting(const QString& path, QFile& f, QIODevice::OpenMode mode);
// Why a write at the path failed, for the user, found by looking at the place after the failure:
// "a folder has that name", "its folder is missing", "the disk is full", "it would be larger
// than files may be here", "the disk is read-only", "there is no permission to write there", or
// else "the system refused to write it". `bytes` is what the write needed on the disk: the whole
// file written anew, the bytes appended to the file there, or nothing for a folder made.
enum class Writing { WholeFile, Append, Folder };
QString whyNotWritten(const QString& path, qint64 bytes, Writing what = Writing::WholeFile);
bool remove(const QString& path);
bool copy(const QString& from, const QString& to, bool overwrite = true);
// Without overwrite, the file takes the new name only while no entry has it, even when another
// process takes it at the same time (false, errno EEXIST, when it is taken).
bool move(const QString& from, const QString& to, bool overwrite = true);
// With the folders above it; on a drive, below the drive's root only: a root that is not there
// is never made.
bool makeDir(const QString& path);
// What a folder is on its disk: the same path may come to name another folder (one removed and
// made again, or the empty mount point left when a volume is unmounted).
struct FolderId {
    quint64 device = 0;
    quint64 inode = 0;
    bool there = false; // a folder was there
    bool operator==(const FolderId&) const = default;
};
// The folder a path names now; not there when it names none.
FolderId folderId(const QString& path);
// Makes what is missing of the folder `path` inside the folder `root`, one level at a time from
// root down, while root is still the folder `id` names: a root that is gone or another folder
// now is never made again, and nothing is made in it. True when the folder is there.
bool makeDirBelow(const QString& root, const FolderId& id, const QString& path);
// A folder held open (a player's root as a sync found it): what lies below it is looked at in
// it even once its path names another folder (its volume unmounted from under the mount point)
// or none (it was removed), and its volume is flushed through it.
class HeldFolder {
public:
    HeldFolder() = default;
    // Holds the folder `root` while it is the folder id names; else holds nothing.
    HeldFolder(const QString& root, const FolderId& id);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    bool held() const { return m_fd >= 0; }
    // True when the file `path` (a path below the folder's own path `root`) is in the held
    // folder with `length` bytes, and its bytes could be put on its disk; false when it is not
    // there whole (or nothing is held), or its disk did not take it.
    bool holdsWhole(const QString& root, const QString& path, qint64 length) const;

private:
    int m_fd = -1;
};
bool removeDir(const QString& path);        // an empty folder
// Names (not paths) of the files (or folders) in a folder, as the program sees them.
QStringList listFiles(const QString& folder);
QStringList listDirs(const QString& folder);

// The short (8.3) name that the old listings show for an entry of a host folder: the name
// itself in upper case when it already fits 8.3, else up to six characters of the name, "~",
// a number and up to three characters of the extension ("SONGNA~1.MP3"), numbered in name
// order among the entries that share the stem. Paths holding such a name resolve to the entry.
QString shortName(const QString& hostFolder, const QString& name);
// The short names of all the entries of a folder at once (every name the folder holds, in any
// order), by name: what shortName gives for each, from one listing.
QHash<QString, QString> shortNames(QStringList entries);

}
