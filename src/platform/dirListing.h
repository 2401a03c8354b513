#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The text of a folder listing, as the command processor's "dir" writes it. Two layouts:
//
// NT (with "/X"): columns 1-20 the date and time ("12/31/2004  11:59 PM"), the size right-aligned
// in columns 21-38, the short name in columns 40-51 (blank: no separate short names are kept),
// the long name from column 53; " Directory of " lines with the folder from column 15; the free
// bytes right-aligned in columns 24-39 of the line ending in "bytes free".
//
// 95/98/ME (otherwise): the short name's stem in columns 1-8 and its extension in columns 10-12,
// the size right-aligned in columns 13-26, date and time, the long name from column 45;
// "Directory of " lines from column 1 with the folder from column 14; the free bytes in columns
// 19-33 and "bytes free" in columns 35-44.
namespace dirListing {

enum class Layout { NT, Win9x };

struct File {
    QString name;       // long name, as the program sees it
    QString shortName;  // 8.3 name (shown by the 95/98/ME layout only)
    qint64 size = 0;
    QDateTime modified;
};

struct Folder {
    QString path;              // Windows path
    std::vector<File> files;   // in the order to list them
};

struct Volume {
    QChar letter;
    QString label;
    QString serial;            // "1A2B-3C4D"
    double freeBytes = 0;
};

// What a walk of folders takes and how (see walk).
struct WalkOptions {
    bool recursive = false;   // into the folders below, each real folder once
    bool shortNames = false;  // fill each file's short name
    bool byName = false;      // names without regard to case (ties in ordinal order); else ordinal
    std::function<bool(const QString& name)> wanted;       // a file's name (program form) to list
};
// The folders of a listing from a folder down (Windows path and its host path), and the count of
// folders met. Names beginning with "." are left out; a link is taken for what it leads to: a
// file for a file, a folder for a folder, listed under the link's path (a link to a folder
// listed already, or back to one above it, is not entered again). Pipes, sockets, devices and
// links that lead nowhere are passed over unopened. Each entry is looked at once, and the time
// zone once for the whole run.
std::vector<Folder> walk(const QString& windowsFolder, const QString& hostFolder, const WalkOptions& options,
                         int& dirCount);
// The same walk, each folder handed to `each` as it is read (in the order walk gives them) and
// let go of after: a long walk never holds the files of more than one folder.
void walkEach(const QString& windowsFolder, const QString& hostFolder, const WalkOptions& options, int& dirCount,
              const std::function<void(const Folder&)>& each);

// How often walk looked at an entry and read the time zone, for the tests and the bench.
struct Looks {
    qint64 entries = 0;
    qint64 zones = 0;
};
Looks& looks();

// A number right-aligned in `width` characters, with "," grouping when `group` is set.
QString number(double value, int width, bool group);
// One file line.
QString fileLine(const File& f, Layout layout, bool group);
// The whole listing. `recursive` adds the "Total Files Listed" block; with no file at all only
// the volume lines and the first folder line are written (the caller reports "File Not Found").
QStringList listing(const Volume& volume, const std::vector<Folder>& folders, int dirCount,
                    Layout layout, bool group, bool recursive);
// The same listing as the command processor writes it, in UTF-8 with each line ended by "\r\n",
// handed to `out` a part at a time.
void writeListing(const Volume& volume, const std::vector<Folder>& folders, int dirCount, Layout layout, bool group,
                  bool recursive, const std::function<void(const QByteArray&)>& out);

// The listing of writeListing written a folder at a time, as a walk hands them over: the volume
// lines at once, each folder's block as it comes, the closing lines at finish (with the count of
// folders met and the volume's free bytes as given at the start).
class Writer {
public:
    Writer(const Volume& volume, Layout layout, bool group, bool recursive, std::function<void(const QByteArray&)> out);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    void folder(const Folder& folder);
    void finish(int dirCount);
    // Whether a folder handed over held a file.
    bool anyFile() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

// Why the lines of a listing read back are not the whole listing, "" when they are. A whole
// listing (of either layout) ends with its closing summary lines, the file count and the free
// bytes, and each count agrees with the file lines it counts; one that found no file ends after
// its first folder line, and one of a folder that is not there is empty.
QString notWhole(const QStringList& lines);

// Reads back the listing the command processor wrote into `path` (a Windows path) for a batch
// that has ended; `batchEnded` is false when the batch was stopped before its end. "" when the
// listing was read whole; otherwise why not, for the user ("the listing [path] ends before its
// closing summary lines").
// `between`, when given, is called every so often while a long listing is read (a caller whose
// window answers meanwhile passes what turns the message loop).
QString readBack(const QString& path, bool batchEnded, QStringList& lines, const std::function<void()>& between = {});

}
