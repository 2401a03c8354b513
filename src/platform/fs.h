#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Every file operation of the program, on Windows paths (see drives.h).
namespace fs {

// The host path of a Windows path, resolving missing components without regard to case; "" for
// a path that names no place (no drive of the map, or a NUL in it).
QString host(const QString& windowsPath);

// While one lives, host() lists each folder it has to search at most once and keeps what it
// found: a load or save that looks up thousands of files of one folder lists it once, not once a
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

private:
    struct Kept;
    std::unique_ptr<Kept> m_kept;
    FolderListings* m_previous;
    friend QString host(const QString& windowsPath);
};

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
constexpr qint64 kSongList = qint64(512) << 20;  // libraries, playlists, folder listings (100,000 songs take about 70 MB)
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
// A refused file is kept as it is: writeAll and appendAll refuse to write over it until a later
// read takes it in, or it is removed.
ReadResult readAll(const QString& path, QByteArray& out, qint64 cap = cap::kSongList);
// True when a read refused the file for its size and it is still there unread.
bool refusedForSize(const QString& path);
// Reads at most maxBytes from the start of a regular file; false for anything else (a folder,
// a pipe, a device) and when it cannot be read. Never waits for a writer.
bool readHead(const QString& path, qint64 maxBytes, QByteArray& out);
// Writes the whole file through a temporary file renamed over the old one; false, writing
// nothing, over a file refused for its size (see readAll).
bool writeAll(const QString& path, const QByteArray& data);
bool appendAll(const QString& path, const QByteArray& data);
bool remove(const QString& path);
bool copy(const QString& from, const QString& to, bool overwrite = true);
bool move(const QString& from, const QString& to, bool overwrite = true);
bool makeDir(const QString& path);          // with the folders above it
bool removeDir(const QString& path);        // an empty folder
// Names (not paths) of the files (or folders) in a folder, as the program sees them.
QStringList listFiles(const QString& folder);
QStringList listDirs(const QString& folder);

// The short (8.3) name that the old listings show for an entry of a host folder: the name
// itself in upper case when it already fits 8.3, else up to six characters of the name, "~",
// a number and up to three characters of the extension ("SONGNA~1.MP3"), numbered in name
// order among the entries that share the stem. Paths holding such a name resolve to the entry.
QString shortName(const QString& hostFolder, const QString& name);

}
