#include "platform/fs.h"
#include "platform/cdAudio.h"
#include "platform/drives.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringBuilder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unordered_map>
#include <unistd.h>

namespace fs {
namespace {

// Set and read under the lock: the disk is synced from threads of their own (a large save's,
// the settings').
std::mutex g_diskSyncLock;
DiskSync g_diskSync;

// Puts the bytes written to the descriptor on the disk; 0, or -1 with errno set.
int toDisk(int fd)
{
    DiskSync sync;
    {
        const std::lock_guard<std::mutex> hold(g_diskSyncLock);
        sync = g_diskSync;
    }
    return sync ? sync(fd) : ::fdatasync(fd);
}


// Runs work (system calls that may wait on the disk: putting a file's bytes on it, giving the
// file its name) while whileWaiting is called again and again, when given: the work runs in a
// thread of its own meanwhile, and errno is as the work left it.
bool whileDiskWorks(const std::function<bool()>& work, const std::function<void()>& whileWaiting)
{
    if (!whileWaiting)
        return work();
    int error = 0;
    std::future<bool> done = std::async(std::launch::async, [&work, &error] {
        const bool ok = work();
        error = errno;
        return ok;
    });
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        whileWaiting();
    const bool ok = done.get();
    errno = error;
    return ok;
}

// The bytes the system takes for a host path ("" is the current folder).
QByteArray hostName(const QString& hostPath)
{
    return drives::hostBytes(hostPath.isEmpty() ? QStringView(u".") : QStringView(hostPath));
}

// What stat() says of a host path (following links); false when nothing is there.
bool statOf(const QString& hostPath, struct stat& st)
{
    return !hostPath.isEmpty() && ::stat(hostName(hostPath).constData(), &st) == 0;
}
bool isThere(const QString& hostPath)
{
    struct stat st {};
    return statOf(hostPath, st);
}
bool isFile(const QString& hostPath)
{
    struct stat st {};
    return statOf(hostPath, st) && S_ISREG(st.st_mode);
}
bool isDir(const QString& hostPath)
{
    struct stat st {};
    return statOf(hostPath, st) && S_ISDIR(st.st_mode);
}
// The folder a host path names its last name in.
QString folderOf(const QString& hostPath)
{
    const qsizetype slash = hostPath.lastIndexOf('/');
    return slash < 0 ? QString(".") : slash == 0 ? QString("/") : hostPath.left(slash);
}

// Folders listed by entries() below, on any thread.
std::atomic<quint64> g_foldersListed{0};

// The entries of a folder (no "." or ".."), unsorted; false when it cannot be read. `keep` picks
// them by name and what stat() says of them (`st` is null when it could not be looked at).
bool entries(const QString& hostFolder, QStringList& out,
             const std::function<bool(const QString&, const struct stat*)>& keep = {})
{
    const QByteArray folder = hostName(hostFolder);
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return false;
    g_foldersListed.fetch_add(1, std::memory_order_relaxed);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const QString name = drives::fromHostBytes(e->d_name);
        if (keep) {
            struct stat st {};
            const QByteArray path = folder.endsWith('/') ? folder + e->d_name : folder + '/' + e->d_name;
            if (!keep(name, ::stat(path.constData(), &st) == 0 ? &st : nullptr))
                continue;
        }
        out << name;
    }
    ::closedir(d);
    return true;
}

// Names in order: without regard to case, ties in ordinal order.
bool caseLess(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// Opens a host path with open(2) flags into `f`; false when it cannot be opened.
bool openInto(QFile& f, const QString& hostPath, int flags, QIODevice::OpenMode mode)
{
    const int fd = ::open(hostName(hostPath).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (f.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

// Copies a regular file to a new file (which must not exist), with the source's permissions;
// the new file is removed again when any of it could not be written.
bool copyFile(const QString& from, const QString& to)
{
    QFile in;
    if (!openInto(in, from, O_RDONLY, QIODevice::ReadOnly))
        return false;
    struct stat st {};
    if (::fstat(in.handle(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const QByteArray target = hostName(to);
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (fd < 0)
        return false;
    QFile out;
    bool ok = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    // The bytes go from file to file inside the system where it can, not through this process;
    // what it cannot take that way (another kind of file system, a file grown meanwhile) is read
    // and written on from there.
    loff_t inAt = 0, outAt = 0;
    while (ok && inAt < st.st_size) {
        const ssize_t n = ::copy_file_range(in.handle(), &inAt, fd, &outAt, size_t(st.st_size - inAt), 0);
        if (n <= 0)
            break;
    }
    if (ok && inAt > 0)
        ok = in.seek(inAt) && out.seek(outAt);
    while (ok) {
        const QByteArray block = in.read(qint64(1) << 20);
        if (block.isEmpty()) {
            ok = !in.error() || in.atEnd();
            break;
        }
        ok = out.write(block) == block.size();
    }
    ok = ok && out.flush();
    if (!out.isOpen())
        ::close(fd);
    out.close();
    if (!ok)
        ::unlink(target.constData());
    return ok;
}

// Host paths of files that a read refused, for their size or because they could not be opened
// (a file without read permission): they hold something the program did not take in, so its
// saves do not replace them.
QSet<QString>& refused()
{
    static QSet<QString> paths;
    return paths;
}

QStringList entriesOf(const QString& hostFolder)
{
    QStringList e;
    entries(hostFolder, e);
    std::sort(e.begin(), e.end());
    return e;
}

bool fits83(const QString& name)
{
    static const QRegularExpression re("^[A-Za-z0-9_$~!#%&'(){}^@`-]{1,8}(\\.[A-Za-z0-9_$~!#%&'(){}^@`-]{1,3})?$");
    return re.match(name).hasMatch();
}

// Stem and extension of the alias of a name that does not fit 8.3.
void aliasParts(const QString& name, QString& stem, QString& ext)
{
    const auto keep = [](const QString& s) {
        QString out;
        for (QChar c : s) {
            if (c == ' ' || c == '.')
                continue;
            if (c.unicode() > 127 || c.unicode() < 32 || QStringLiteral("+,;=[]\"<>:|?*/\\").contains(c))
                out += '_';
            else
                out += c.toUpper();
        }
        return out;
    };
    QString base = name;
    while (base.startsWith('.'))
        base.remove(0, 1);
    const int dot = base.lastIndexOf('.');
    ext = dot >= 0 ? keep(base.mid(dot + 1)).left(3) : QString();
    stem = keep(dot >= 0 ? base.left(dot) : base).left(6);
}

QString alias(const QString& stem, const QString& ext, int n)
{
    const QString num = "~" + QString::number(n);
    QString s = stem.left(8 - num.size()) + num;
    return ext.isEmpty() ? s : s + "." + ext;
}

// The first entry named `name` without regard to case, or "".
QString firstMatch(const QStringList& entries, const QString& name)
{
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

// The entries of a folder that do not fit 8.3 by their short names (in case-folded form), the
// first one of each name: one pass over the folder's entries (as listed, in any order) in the
// order shortName() numbers them.
QHash<QString, QString> aliasIndex(QStringList entries)
{
    std::sort(entries.begin(), entries.end());
    QHash<QString, int> numbered;
    QHash<QString, QString> out;
    for (const QString& e : entries) {
        if (fits83(e))
            continue;
        QString stem, ext;
        aliasParts(e, stem, ext);
        const int n = ++numbered[stem + QChar(0) + ext];
        const QString key = alias(stem, ext, n).toCaseFolded();
        if (!out.contains(key))
            out.insert(key, e);
    }
    return out;
}

QString folded(QStringView name);

// What a process that keeps folder indexes (see keepFolderIndexes) learnt of a folder it
// searched: its entries by case-folded name, each name's entries in the order a search goes
// through them. The system tells of every entry made or removed in the folder since (by this
// process or another), and the index follows; a folder that went, or another one at its path,
// is listed anew.
struct FolderIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    int watch = -1;
    QHash<QString, QStringList> byName;

    void add(const QString& entry)
    {
        QStringList& same = byName[folded(entry)];
        if (!same.contains(entry))
            same.insert(std::lower_bound(same.begin(), same.end(), entry, caseLess), entry);
    }
    void remove(const QString& entry)
    {
        const auto it = byName.find(folded(entry));
        if (it != byName.end() && it->removeOne(entry) && it->isEmpty())
            byName.erase(it);
    }
};
bool g_keepIndexes = false;
int g_notices = -1; // the inotify descriptor telling of changes in the indexed folders
std::unordered_map<QString, FolderIndex>* g_indexes = nullptr;
std::unordered_map<int, QString>* g_watched = nullptr; // watch -> folder

void dropIndex(const QString& hostFolder)
{
    const auto it = g_indexes->find(hostFolder);
    if (it == g_indexes->end())
        return;
    if (it->second.watch >= 0) {
        ::inotify_rm_watch(g_notices, it->second.watch);
        g_watched->erase(it->second.watch);
    }
    g_indexes->erase(it);
}

// Takes what the system told of the indexed folders since the last look into their indexes.
void takeNotices()
{
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(g_notices, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + e->len;
            if (e->mask & IN_Q_OVERFLOW) {
                // Notices were lost: every index is made anew.
                while (!g_indexes->empty())
                    dropIndex(g_indexes->begin()->first);
                continue;
            }
            const auto w = g_watched->find(e->wd);
            if (w == g_watched->end())
                continue;
            const QString folder = w->second;
            FolderIndex& f = (*g_indexes)[folder];
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                dropIndex(folder);
            } else if (e->len > 0) {
                const QString name = drives::fromHostBytes(e->name);
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    f.add(name);
                if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    f.remove(name);
            }
        }
    }
}

// The entry named `name` without regard to case from the folder's index, made when the folder
// has none yet. False when there is no index to ask (not kept, the folder not there).
bool indexedEntry(const QString& hostFolder, const QString& name, QString& found)
{
    struct stat st {};
    if (!g_keepIndexes || !statOf(hostFolder, st) || !S_ISDIR(st.st_mode))
        return false;
    if (g_notices < 0) {
        g_notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_notices < 0) {
            g_keepIndexes = false;
            return false;
        }
        g_indexes = new std::unordered_map<QString, FolderIndex>;
        g_watched = new std::unordered_map<int, QString>;
    }
    takeNotices();
    if (const auto it = g_indexes->find(hostFolder);
        it != g_indexes->end() && (it->second.dev != st.st_dev || it->second.ino != st.st_ino))
        dropIndex(hostFolder);
    if (!g_indexes->count(hostFolder)) {
        // Watched before it is listed: an entry made meanwhile is in the listing, or told of
        // after it (and taken twice does no harm).
        const int watch = ::inotify_add_watch(g_notices, hostName(hostFolder).constData(),
                                              IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                                  IN_MOVE_SELF | IN_ONLYDIR);
        QStringList listed;
        if (watch < 0 || !entries(hostFolder, listed)) {
            if (watch >= 0)
                ::inotify_rm_watch(g_notices, watch);
            return false;
        }
        // One watch for one folder: a path that names a folder watched already under another
        // path (a link) shares its notices, so it is not indexed twice.
        if (g_watched->count(watch)) {
            return false;
        }
        FolderIndex& f = (*g_indexes)[hostFolder];
        f.dev = st.st_dev;
        f.ino = st.st_ino;
        f.watch = watch;
        (*g_watched)[watch] = hostFolder;
        for (const QString& e : listed)
            f.add(e);
        takeNotices();
    }
    const auto it = g_indexes->find(hostFolder);
    if (it == g_indexes->end())
        return false;
    const QStringList same = it->second.byName.value(folded(name));
    found = same.isEmpty() ? QString() : same.front();
    return true;
}

// The entry of a folder named `name` without regard to case, or else by its short name; "". From
// one listing of the folder: the short names of all its entries are numbered in one pass.
QString findEntry(const QString& hostFolder, const QString& name)
{
    if (QString found; !name.contains('~') && indexedEntry(hostFolder, name, found))
        return found;
    QStringList listed;
    entries(hostFolder, listed);
    QStringList byCase = listed;
    std::sort(byCase.begin(), byCase.end(), caseLess);
    const QString found = firstMatch(byCase, name);
    if (!found.isEmpty() || !name.contains('~'))
        return found;
    return aliasIndex(listed).value(folded(name));
}

FolderListings* g_listings = nullptr; // the listings host() keeps now, if any

// A name as a look-up without regard to case compares it: case-folded (plain ASCII, nearly every
// name, by a shorter way to the same text).
QString folded(QStringView name)
{
    QString out(name.size(), Qt::Uninitialized);
    QChar* w = out.data();
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return name.toString().toCaseFolded();
        *w++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
    return out;
}

QString resolve(const QString& mappedPath);
}

// The folders searched while a FolderListings lives, each listed once, and the folders looked
// at, each looked at once.
struct FolderListings::Kept {
    struct Folder {
        bool indexed = false;
        bool whole = false; // the listing holds every entry: the folder could be read
        QStringList entries; // as listed
        QHash<QString, QString> byName; // case-folded name -> the first entry of that name
        bool aliased = false;
        QHash<QString, QString> byAlias; // case-folded short name -> entry
    };
    std::unordered_map<QString, Folder> folders; // by host path

    struct Looked {
        QString host; // the folder's host path, as host() gives it
        bool isDir = false;
        bool asMapped = false; // host is the path as mapped, and has no "/" at its end
        mutable const Folder* listing = nullptr; // its listing, once it was listed
    };
    // A key of text looked up by a view of it, with no text made for the look-up.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };
    std::unordered_map<QString, Looked, TextHash, std::equal_to<>> looked; // by the host path as mapped, before any search
    using Entry = std::pair<const QString, Looked>;
    const Entry* last = nullptr; // the folder asked for last (a list's entries come an album at a time)

    // What was learnt of a folder (by its path as mapped), looked at now when it is new. Nothing
    // is below a place that is not a folder: a folder in one (a list's album folders in an artist
    // folder that is not there) is found not to be there, and its host path made, with no look.
    const Looked& folder(QStringView mappedFolder)
    {
        if (!last || mappedFolder != last->first)
            last = &lookedAt(mappedFolder, true);
        return last->second;
    }
    // byParent: what is learnt of the parent folder tells of this one (the parent is looked at).
    const Entry& lookedAt(QStringView mappedFolder, bool byParent)
    {
        if (const auto it = looked.find(mappedFolder); it != looked.end())
            return *it;
        const QString key = mappedFolder.toString();
        const qsizetype slash = key.lastIndexOf('/');
        const Looked* parent = nullptr;
        if (byParent && slash > 0 && slash < key.size() - 1 && !key.contains(u"//"))
            parent = &lookedAt(QStringView(key).first(slash), false).second;
        Looked f;
        if (parent && !parent->isDir) {
            f.host = parent->host % QLatin1Char('/') % QStringView(key).sliced(slash + 1);
        } else {
            f.host = resolve(key);
            f.isDir = isDir(f.host);
        }
        f.asMapped = f.host == key && !f.host.endsWith('/');
        return *looked.emplace(key, f).first;
    }

    // The entry of hostFolder named `name` without regard to case, or by its short name; "".
    QString find(const QString& hostFolder, const QString& name)
    {
        Folder& f = folders[hostFolder];
        if (!f.indexed) {
            index(f, hostFolder);
            f.indexed = true;
        }
        const QString key = folded(name);
        QString found = f.byName.value(key);
        if (found.isEmpty() && name.contains('~')) {
            if (!f.aliased) {
                f.byAlias = aliasIndex(f.entries);
                f.aliased = true;
            }
            found = f.byAlias.value(key);
        }
        return found;
    }

    // Each name's first entry in the order a look-up without regard to case goes through them.
    // The folder is read as it comes; only one with two entries of a name in different cases is
    // put in that order.
    static void index(Folder& f, const QString& hostFolder)
    {
        f.whole = entries(hostFolder, f.entries);
        bool twice = false;
        for (const QString& e : f.entries) {
            const QString key = folded(e);
            if (f.byName.contains(key))
                twice = true;
            else
                f.byName.insert(key, e);
        }
        if (!twice)
            return;
        f.byName.clear();
        QStringList byCase = f.entries;
        std::sort(byCase.begin(), byCase.end(), caseLess);
        for (const QString& e : byCase) {
            const QString key = folded(e);
            if (!f.byName.contains(key))
                f.byName.insert(key, e);
        }
    }

    // True when the folder was listed whole and holds no entry of the name in any case (nor can
    // hold it as a short name): the name is not there, with no look of its own. Thousands of
    // names missing from one folder are then told from the folder's one listing.
    bool listedWithout(const Looked& folder, QStringView name) const
    {
        if (!folder.listing) {
            const auto it = folders.find(folder.host);
            if (it == folders.end() || !it->second.indexed)
                return false;
            folder.listing = &it->second;
        }
        if (!folder.listing->whole || name.contains(u'~') || name == u"." || name == u"..")
            return false;
        return !folder.listing->byName.contains(folded(name));
    }
};

FolderListings::FolderListings() : m_kept(std::make_unique<Kept>()), m_previous(g_listings) { g_listings = this; }

FolderListings::~FolderListings() { g_listings = m_previous; }

void FolderListings::outside(const std::function<void()>& f)
{
    FolderListings* const kept = g_listings;
    g_listings = nullptr;
    f();
    g_listings = kept;
}

QString shortName(const QString& hostFolder, const QString& name)
{
    if (fits83(name))
        return name.toUpper();
    QString stem, ext;
    aliasParts(name, stem, ext);
    int n = 0;
    for (const QString& e : entriesOf(hostFolder)) {
        if (fits83(e))
            continue;
        QString s2, e2;
        aliasParts(e, s2, e2);
        if (s2 == stem && e2 == ext) {
            ++n;
            if (e == name)
                return alias(stem, ext, n);
        }
    }
    return alias(stem, ext, n + 1);
}

QHash<QString, QString> shortNames(QStringList entries)
{
    std::sort(entries.begin(), entries.end());
    QHash<QString, int> numbered;
    QHash<QString, QString> out;
    for (const QString& e : entries) {
        if (fits83(e)) {
            out.insert(e, e.toUpper());
            continue;
        }
        QString stem, ext;
        aliasParts(e, stem, ext);
        out.insert(e, alias(stem, ext, ++numbered[stem + QChar(0) + ext]));
    }
    return out;
}

namespace {
// The host path a Windows path maps to before any search; "" for one that names no place.
QString mapped(const QString& windowsPath)
{
    // No file anywhere has a NUL in its name (a damaged list may hold one).
    if (windowsPath.contains(QChar(u'\0')))
        return QString();
    return drives::toHost(windowsPath);
}
}

QString host(const QString& windowsPath)
{
    return resolve(mapped(windowsPath));
}

namespace {
// The host path of a mapped path, with each missing component found without regard to case.
QString resolve(const QString& mappedPath)
{
    const QString& h = mappedPath;
    if (h.isEmpty() || isThere(h))
        return h;
    // Resolve each component that is missing by a case-insensitive match, as Windows does.
    const bool absolute = h.startsWith('/');
    const QStringList parts = h.split('/', Qt::SkipEmptyParts);
    QString cur = absolute ? "/" : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString next = cur.isEmpty() ? part : (cur.endsWith('/') ? cur + part : cur + "/" + part);
        if (!isThere(next)) {
            QString found;
            found = g_listings ? g_listings->kept().find(cur, part) : findEntry(cur, part);
            if (found.isEmpty()) {
                // Nothing below a missing folder exists: the rest of the path stays as it was given.
                for (int j = i + 1; j < parts.size(); ++j)
                    next += "/" + parts[j];
                return next;
            }
            next = cur.isEmpty() ? found : (cur.endsWith('/') ? cur + found : cur + "/" + found);
        }
        cur = next;
    }
    return cur;
}

// What one stat of a host path finds (following links), into a look.
bool statInto(const QString& hostPath, Look& l)
{
    struct stat st {};
    if (::stat(hostName(hostPath).constData(), &st) != 0)
        return false;
    l.kind = S_ISREG(st.st_mode) ? Look::Kind::File : S_ISDIR(st.st_mode) ? Look::Kind::Folder : Look::Kind::Other;
    l.size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
    return true;
}
}

bool statHost(const QString& windowsPath, QString& hostPath, struct stat& st)
{
    QByteArray bytes;
    return statHost(windowsPath, hostPath, bytes, st);
}

bool statHost(const QString& windowsPath, QString& hostPath, QByteArray& hostBytes, struct stat& st)
{
    const QString m = mapped(windowsPath);
    hostPath = m;
    if (m.isEmpty())
        return false;
    hostBytes = hostName(m);
    if (::stat(hostBytes.constData(), &st) == 0)
        return true;
    const int error = errno; // why it is not there, for the caller
    hostPath = resolve(m);
    if (hostPath == m) {
        errno = error;
        return false;
    }
    hostBytes = hostName(hostPath);
    return ::stat(hostBytes.constData(), &st) == 0;
}

Look look(const QString& path)
{
    Look l;
    const QString m = mapped(path);
    const qsizetype slash = m.lastIndexOf('/');
    if (!g_listings || slash <= 0 || slash == m.size() - 1) {
        l.host = resolve(m);
        if (!l.host.isEmpty() && !statInto(l.host, l))
            l.folderThere = isDir(folderOf(l.host));
    } else {
        // The folder from what was learnt of it, the name by one look.
        FolderListings::Kept& kept = g_listings->kept();
        const FolderListings::Kept::Looked& f = kept.folder(QStringView(m).first(slash));
        const QStringView name = QStringView(m).sliced(slash + 1);
        const auto inFolder = [&f](QStringView entry) -> QString {
            if (f.host.endsWith('/'))
                return f.host % entry;
            return f.host % QLatin1Char('/') % entry;
        };
        l.host = f.asMapped ? m : inFolder(name);
        l.folderThere = f.isDir;
        if (f.isDir && !kept.listedWithout(f, name) && !statInto(l.host, l)) {
            const QString found = kept.find(f.host, name.toString());
            if (!found.isEmpty() && found != name) {
                l.host = inFolder(found);
                statInto(l.host, l);
            }
        }
    }
    if (l.kind == Look::Kind::File) {
        // Opened without waiting, as canRead does.
        const int fd = ::open(hostName(l.host).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            l.readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
            ::close(fd);
        }
    }
    return l;
}

// An audio CD's track file, or the root of an optical drive holding an audio disc.
namespace {
bool cdTrackFile(const QString& hostPath, QByteArray* bytes = nullptr)
{
    QByteArray b;
    if (!cdAudio::trackFile(hostPath, b))
        return false;
    if (bytes)
        *bytes = b;
    return true;
}
bool cdRoot(const QString& hostPath)
{
    return cdAudio::isOpticalDevice(hostPath) && !cdAudio::discFiles(hostPath).empty();
}
}

bool exists(const QString& path)
{
    const QString h = host(path);
    return isThere(h) || cdTrackFile(h) || cdRoot(h);
}
bool fileExists(const QString& path)
{
    const QString h = host(path);
    return isFile(h) || cdTrackFile(h);
}
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (!statOf(host(a), sa) || !statOf(host(b), sb) || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
bool dirExists(const QString& path)
{
    const QString h = host(path);
    return isDir(h) || cdRoot(h);
}

bool canRead(const QString& path)
{
    const QString h = host(path);
    if (h.isEmpty())
        return false;
    const int fd = ::open(hostName(h).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

qint64 length(const QString& path)
{
    const QString h = host(path);
    QByteArray cda;
    if (cdTrackFile(h, &cda))
        return cda.size();
    struct stat st {};
    return statOf(h, st) && S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
}

QString ReadResult::refusal(const QString& path) const
{
    return "File too large [" + drives::toShown(path) + "] : " + QString::number(size) + " bytes, at most " +
           QString::number(cap);
}

ReadResult readAll(const QString& path, QByteArray& out, qint64 cap)
{
    ReadResult r;
    r.cap = cap;
    out.clear();
    const QString h = host(path);
    QByteArray bytes;
    if (cdTrackFile(h, &bytes)) {
        r.status = ReadResult::Status::Ok;
    } else {
        // Only a plain file: opening a pipe would wait for a writer, a device might never end.
        QFile f;
        if (!isFile(h))
            return r;
        if (!openInto(f, h, O_RDONLY | O_NONBLOCK, QIODevice::ReadOnly)) {
            refused().insert(h); // there, but not to be read: never written over
            return r;
        }
        // The size first, so a huge file is never read; then in blocks up to one byte past the
        // cap, for a file that grows meanwhile or shows no size (a file of /proc).
        if (f.size() > cap) {
            r.status = ReadResult::Status::TooLarge;
            r.size = f.size();
            refused().insert(h);
            return r;
        }
        bytes.reserve(f.size() + 1);
        while (bytes.size() <= cap) {
            const QByteArray block = f.read(std::min<qint64>(qint64(1) << 20, cap + 1 - bytes.size()));
            if (block.isEmpty())
                break;
            bytes += block;
        }
        r.status = ReadResult::Status::Ok;
    }
    if (bytes.size() > cap) {
        r.status = ReadResult::Status::TooLarge;
        r.size = bytes.size();
        refused().insert(h);
        return r;
    }
    refused().remove(h);
    out = std::move(bytes);
    return r;
}

bool refusedUnread(const QString& path)
{
    const QString h = host(path);
    if (!refused().contains(h))
        return false;
    if (isFile(h))
        return true;
    refused().remove(h); // gone meanwhile: a save may make it anew
    return false;
}

qint64 modifiedTime(const QString& path)
{
    struct stat st {};
    if (!statOf(host(path), st) || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

namespace {
// Reads up to `max` bytes of an open file from `offset` into `out`: fewer only at its end or on a
// failure.
void readAt(int fd, qint64 offset, qint64 max, QByteArray& out)
{
    out.resize(qsizetype(std::max<qint64>(max, 0)));
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(out.size() - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    out.truncate(got);
}
}

bool readHead(const QString& path, qint64 maxBytes, QByteArray& out)
{
    out.clear();
    const QString h = host(path);
    if (h.isEmpty() || maxBytes < 0)
        return false;
    // Opened without waiting (a pipe would block a plain open), then checked to be a regular file.
    const int fd = ::open(hostName(h).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
        readAt(fd, 0, std::min<qint64>(maxBytes, st.st_size), out);
    ::close(fd);
    return ok;
}

bool writeAll(const QString& path, const QByteArray& data)
{
    BlockWriter f(path);
    return f.write(data) && f.commit();
}

BlockReader::BlockReader(const QString& path, qint64 cap)
{
    m_result.cap = cap;
    m_host = host(path);
    if (cdTrackFile(m_host, &m_bytes)) {
        m_result.status = ReadResult::Status::Ok;
        m_length = m_bytes.size();
        return;
    }
    // Only a plain file, looked at before it is opened: opening a pipe would wait for a writer.
    struct stat st {};
    const QByteArray name = hostName(m_host);
    if (m_host.isEmpty() || ::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        refused().insert(m_host); // there, but not to be read: never written over
        return;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if (st.st_size > cap) {
        ::close(fd);
        m_result.status = ReadResult::Status::TooLarge;
        m_result.size = st.st_size;
        refused().insert(m_host);
        return;
    }
    m_fd = fd;
    m_length = st.st_size;
    m_result.status = ReadResult::Status::Ok;
}

BlockReader::~BlockReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qsizetype BlockReader::read(char* to, qsizetype max)
{
    if (!m_result || max <= 0)
        return 0;
    if (m_fd < 0) { // a track file
        const qsizetype n = std::min<qsizetype>(max, m_bytes.size() - m_done);
        std::memcpy(to, m_bytes.constData() + m_done, static_cast<size_t>(n));
        m_done += n;
        return n;
    }
    // One byte past the cap tells that the file grew past it.
    const qsizetype want = static_cast<qsizetype>(std::min<qint64>(max, m_result.cap + 1 - m_done));
    qsizetype got = 0;
    while (got < want) {
        const ssize_t n = ::read(m_fd, to + got, static_cast<size_t>(want - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    m_done += got;
    if (m_done > m_result.cap) {
        m_result.status = ReadResult::Status::TooLarge;
        // The refusal tells the size the file has grown to, not the byte past the cap read.
        struct stat st {};
        m_result.size = ::fstat(m_fd, &st) == 0 && st.st_size > m_done ? st.st_size : m_done;
        refused().insert(m_host);
        return 0;
    }
    if (got < max) // the end: the file was taken in whole
        refused().remove(m_host);
    if (m_onBlock)
        m_onBlock(m_done);
    return got;
}

// A name the system takes as text is written through QSaveFile; one holding bytes that are not
// text (which QSaveFile cannot name) through a temporary file of its own beside it, renamed over
// the old one once every byte is on disk.
struct BlockWriter::File {
    explicit File(const QString& hostPath) : save(hostPath) {}
    ~File()
    {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temp.constData());
        }
    }
    bool open(const QString& hostPath)
    {
        if (!drives::holdsBytes(hostPath))
            return save.open(QIODevice::WriteOnly);
        target = hostName(hostPath);
        // A link is replaced through: the file it names gets the new bytes.
        struct stat st {};
        if (::lstat(target.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* real = ::realpath(target.constData(), nullptr)) {
                target = real;
                ::free(real);
            }
        }
        mode_t mode = 0666;
        if (::stat(target.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return false;
            mode = st.st_mode & 0777;
        }
        for (int n = 0; n < 100 && fd < 0; ++n) {
            temp = target + ".vq" + QByteArray::number(::getpid()) + "-" + QByteArray::number(n);
            fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST)
                return false;
        }
        if (fd >= 0 && ::fchmod(fd, mode) != 0) { /* the default mode stays */ }
        return fd >= 0;
    }
    bool write(const QByteArray& bytes)
    {
        if (fd < 0)
            return save.write(bytes) == bytes.size();
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    void cancel()
    {
        if (fd < 0) {
            save.cancelWriting();
            return;
        }
        ::close(fd);
        ::unlink(temp.constData());
        fd = -1;
    }
    bool commit(const std::function<void()>& whileWaiting)
    {
        if (fd < 0)
            return commitWhole(save, whileWaiting);
        // The name taken replaces the old file, whose room the system frees then: for a large
        // file that too may take a while.
        const int file = std::exchange(fd, -1);
        return whileDiskWorks(
            [this, file] {
                bool ok = toDisk(file) == 0;
                ok = ::close(file) == 0 && ok; // closed either way
                if (ok && ::rename(temp.constData(), target.constData()) == 0)
                    return true;
                ::unlink(temp.constData());
                return false;
            },
            whileWaiting);
    }

    QSaveFile save;
    QByteArray target, temp;
    int fd = -1;
};

BlockWriter::BlockWriter(const QString& path)
{
    if (refusedUnread(path))
        return;
    const QString h = host(path);
    m_file = std::make_unique<File>(h);
    m_ok = !h.isEmpty() && m_file->open(h);
}

BlockWriter::~BlockWriter() = default;

bool BlockWriter::write(const QByteArray& bytes)
{
    if (m_ok && !m_file->write(bytes)) {
        m_file->cancel();
        m_ok = false;
    }
    return m_ok;
}

bool BlockWriter::commit(const std::function<void()>& whileWaiting)
{
    m_ok = m_ok && m_file->commit(whileWaiting);
    return m_ok;
}

void setDiskSync(DiskSync sync)
{
    const std::lock_guard<std::mutex> hold(g_diskSyncLock);
    g_diskSync = std::move(sync);
}

namespace {
// Drops a file written through QSaveFile: its temporary file goes, the old file stays as it was.
bool failed(QSaveFile& file)
{
    file.cancelWriting();
    file.commit(); // removes the temporary file
    return false;
}
}

bool syncToDisk(int fd, const std::function<void()>& whileWaiting)
{
    return whileDiskWorks([fd] { return toDisk(fd) == 0; }, whileWaiting);
}

QStringList syncFiles(const QStringList& paths, const std::function<void()>& whileWaiting)
{
    std::vector<QByteArray> names;
    names.reserve(static_cast<size_t>(paths.size()));
    // The host paths are found here (a look of its own each), letting the caller's loop turn
    // between every few hundred of them.
    for (const QString& p : paths) {
        if (whileWaiting && !names.empty() && names.size() % 256 == 0)
            whileWaiting();
        names.push_back(hostName(host(p)));
    }
    std::vector<bool> failed(names.size(), false);
    whileDiskWorks(
        [&names, &failed] {
            for (const QByteArray& n : names) {
                const int fd = ::open(n.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                    ::close(fd);
                }
            }
            for (size_t i = 0; i < names.size(); ++i) {
                const int fd = ::open(names[i].constData(), O_RDONLY | O_CLOEXEC);
                failed[i] = fd < 0 || toDisk(fd) != 0;
                if (fd >= 0)
                    ::close(fd);
            }
            return true;
        },
        whileWaiting);
    QStringList out;
    for (size_t i = 0; i < failed.size(); ++i)
        if (failed[i])
            out << paths[static_cast<qsizetype>(i)];
    return out;
}

bool commitWhole(QSaveFile& file, const std::function<void()>& whileWaiting)
{
    // The temporary file's buffered bytes are handed over and on the disk before it takes the
    // old file's place: commit() alone flushes too, but can rename a cut file into place after
    // that flush failed (a full disk, a user over quota, a file size limit).
    if (!file.isOpen() || !file.flush() || file.error() != QFileDevice::NoError)
        return failed(file);
    // The bytes go to the disk and the file takes its name (the old file's room freed) while
    // the caller waits as it asked.
    bool flushed = false;
    const bool committed = whileDiskWorks(
        [&file, &flushed] {
            flushed = toDisk(file.handle()) == 0;
            return flushed && file.commit();
        },
        whileWaiting);
    if (!flushed)
        return failed(file);
    return committed;
}

bool openExisting(const QString& path, QFile& f, QIODevice::OpenMode mode)
{
    const QString h = host(path);
    if (!isFile(h))
        return false;
    const bool writes = mode & QIODevice::WriteOnly;
    const int flags = writes ? ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (!openInto(f, h, flags | O_NONBLOCK, mode & ~QIODevice::ExistingOnly))
        return false;
    struct stat st {};
    if (::fstat(f.handle(), &st) == 0 && S_ISREG(st.st_mode))
        return true;
    f.close();
    return false;
}

namespace {
// Writes all the bytes to the descriptor from where it is; the bytes written, short on a failure.
qsizetype writeWhole(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}
}

bool appendAll(const QString& path, const QByteArray& data)
{
    if (refusedUnread(path))
        return false;
    const QString h = host(path);
    if (h.isEmpty())
        return false;
    const int fd = ::open(hostName(h).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    const qsizetype done = writeWhole(fd, data);
    const bool whole = done == data.size();
    // What could not be appended whole is taken back, so the next append never follows a cut
    // line (unless another writer appended meanwhile: its lines are left alone).
    if (!whole && done > 0 && before >= 0 && ::fstat(fd, &st) == 0 && st.st_size == before + done)
        (void)::ftruncate(fd, before);
    ::close(fd);
    return whole;
}

AppendFile::AppendFile(const QString& path) : m_path(path) {}

AppendFile::~AppendFile() { close(); }

void AppendFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool AppendFile::asLeft() const
{
    struct stat now {};
    return ::stat(m_host.constData(), &now) == 0 && now.st_dev == m_left.st_dev && now.st_ino == m_left.st_ino &&
           now.st_size == m_left.st_size && now.st_mtim.tv_sec == m_left.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == m_left.st_mtim.tv_nsec;
}

bool AppendFile::ready(bool& opened)
{
    opened = false;
    if (refusedUnread(m_path)) {
        close();
        return false;
    }
    if (m_fd >= 0 && asLeft())
        return true;
    close();
    const QString h = host(m_path);
    if (h.isEmpty())
        return false;
    m_host = hostName(h);
    // Not waiting on a pipe that has no reader: only a regular file is kept.
    const int fd = ::open(m_host.constData(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::fstat(fd, &m_left) != 0 || !S_ISREG(m_left.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    opened = true;
    return true;
}

qint64 AppendFile::size() const { return m_fd >= 0 ? qint64(m_left.st_size) : 0; }

QByteArray AppendFile::readAt(qint64 offset, qint64 max) const
{
    QByteArray out;
    if (m_fd >= 0 && offset >= 0)
        fs::readAt(m_fd, offset, max, out);
    return out;
}

bool AppendFile::append(const QByteArray& bytes)
{
    if (m_fd < 0)
        return false;
    const off_t before = m_left.st_size;
    const qsizetype done = writeWhole(m_fd, bytes);
    struct stat st {};
    const bool seen = ::fstat(m_fd, &st) == 0;
    if (done == bytes.size() && seen) {
        m_left = st;
        return true;
    }
    // What could not be appended whole is taken back (unless another writer appended meanwhile:
    // its lines are left alone), and the file is looked at anew at the next append.
    if (done > 0 && seen && st.st_size == before + done)
        (void)::ftruncate(m_fd, before);
    close();
    return false;
}

QString whyNotWritten(const QString& path, qint64 bytes, Writing what)
{
    const bool folder = what == Writing::Folder;
    const QString h = host(path);
    if (h.isEmpty())
        return "no drive holds that path";
    struct stat st {};
    const bool there = statOf(h, st);
    if (!there)
        st.st_mode = 0;
    if (there) {
        if (S_ISDIR(st.st_mode) && !folder)
            return "a folder has that name";
        if (!S_ISDIR(st.st_mode) && folder)
            return "a file has that name";
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            return "it is not a plain file";
    }
    const QString parent = QFileInfo(h).absolutePath();
    if (!isDir(parent))
        return "its folder is missing";
    const QByteArray parentName = hostName(parent);
    struct statvfs vfs {};
    if (::statvfs(parentName.constData(), &vfs) == 0) {
        if (vfs.f_flag & ST_RDONLY)
            return "the disk is read-only";
        const double room = double(vfs.f_bavail) * double(vfs.f_frsize);
        // A new file needs a block or more besides its bytes.
        if (room < double(bytes) + double(vfs.f_frsize))
            return "the disk is full";
    }
    const qint64 size = what == Writing::Append && S_ISREG(st.st_mode) ? st.st_size + bytes : bytes;
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > 0 &&
        rlim_t(size) > limit.rlim_cur)
        return "it would be larger than files may be here";
    if (::access(parentName.constData(), W_OK) != 0)
        return "there is no permission to write there";
    return "the system refused to write it";
}

bool remove(const QString& path)
{
    const QString h = host(path);
    struct stat st {};
    if (h.isEmpty() || (statOf(h, st) && S_ISDIR(st.st_mode)) || ::unlink(hostName(h).constData()) != 0)
        return false;
    refused().remove(h);
    return true;
}

bool copy(const QString& from, const QString& to, bool overwrite)
{
    const QString src = host(from);
    const QString dst = host(to);
    if (src.isEmpty() || dst.isEmpty() || !isFile(src))
        return false;
    if (isThere(dst)) {
        if (!overwrite || isDir(dst) || ::unlink(hostName(dst).constData()) != 0)
            return false;
    }
    return copyFile(src, dst);
}

void keepFolderIndexes() { g_keepIndexes = true; }

quint64 foldersListed() { return g_foldersListed.load(std::memory_order_relaxed); }

namespace {

// Gives the file the new name only when no entry has it, in one step that another process
// cannot come between: a rename that refuses to replace, or, on a file system without one, a
// second link made and the old name let go, or the name taken by a new empty file of our own
// that the rename then replaces. Across file systems, a copy to a new file. False with errno
// EEXIST when the name is taken.
bool moveToFreeName(const QString& src, const QString& dst)
{
    const QByteArray from = hostName(src), to = hostName(dst);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EXDEV) {
        if (!copyFile(src, dst))
            return false;
        return ::unlink(from.constData()) == 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    if (::link(from.constData(), to.constData()) == 0)
        return ::unlink(from.constData()) == 0;
    if (errno == EEXIST)
        return false;
    const int held = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (held < 0)
        return false;
    ::close(held);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(to.constData());
    errno = error;
    return false;
}

}

bool move(const QString& from, const QString& to, bool overwrite)
{
    const QString src = host(from);
    const QString dst = host(to);
    if (src.isEmpty() || dst.isEmpty() || !isThere(src))
        return false;
    if (!overwrite) {
        if (isThere(dst)) {
            errno = EEXIST;
            return false;
        }
        return moveToFreeName(src, dst);
    }
    if (isThere(dst)) {
        if (!overwrite || isDir(dst) || ::unlink(hostName(dst).constData()) != 0)
            return false;
    }
    if (::rename(hostName(src).constData(), hostName(dst).constData()) == 0)
        return true;
    // Across file systems: copy, then delete the source.
    if (errno != EXDEV || !copyFile(src, dst))
        return false;
    return ::unlink(hostName(src).constData()) == 0;
}

bool makeDir(const QString& path)
{
    const QString h = host(path);
    if (h.isEmpty())
        return false;
    // A volume unmounted since the map was read leaves its mount point on the disk that held it:
    // nothing is made there.
    if (path.size() >= 2 && path.at(1) == u':' && drives::volumeGone(path.at(0)))
        return false;
    // On a drive, folders are made below its root only: a root that is gone (a player pulled out,
    // a folder removed) stays gone, and nothing above it is made.
    QString cur = h.startsWith('/') ? QString("/") : QString();
    QString below = h;
    if (path.size() >= 2 && path.at(1) == u':') {
        const drives::Drive* d = drives::find(path.at(0));
        if (d && d->mountPoint != u"/" && h.startsWith(d->mountPoint)) {
            cur = d->mountPoint;
            below = h.mid(d->mountPoint.size());
        }
    }
    // Each missing folder from there down.
    const QStringList parts = below.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        cur = cur.isEmpty() ? part : cur.endsWith('/') ? cur + part : cur + "/" + part;
        if (!isDir(cur) && ::mkdir(hostName(cur).constData(), 0777) != 0 && !(errno == EEXIST && isDir(cur)))
            return false;
    }
    return isDir(h);
}

FolderId folderId(const QString& path)
{
    struct stat st {};
    if (!statOf(host(path), st) || !S_ISDIR(st.st_mode))
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino), true};
}

bool makeDirBelow(const QString& root, const FolderId& id, const QString& path)
{
    const QString top = host(root);
    const QString h = host(path);
    if (!id.there || top.isEmpty() || h.isEmpty())
        return false;
    const QString rest = h == top ? QString() : top.endsWith('/') ? h.mid(top.size()) : h.mid(top.size() + 1);
    if (h != top && !h.startsWith(top.endsWith('/') ? top : top + "/"))
        return false;
    // Each level is made in the folder held open above it, from the root down: the root is held
    // only while it is the folder id names, so one removed meanwhile, or a volume unmounted from
    // under its mount point, has nothing made in it or in its place.
    int fd = ::open(hostName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || quint64(st.st_dev) != id.device || quint64(st.st_ino) != id.inode) {
        ::close(fd);
        return false;
    }
    for (const QString& part : rest.split('/', Qt::SkipEmptyParts)) {
        const QByteArray name = hostName(part);
        if (name == "." || name == "..") {
            ::close(fd);
            return false;
        }
        if (::mkdirat(fd, name.constData(), 0777) != 0 && errno != EEXIST) {
            ::close(fd);
            return false;
        }
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            return false;
        fd = next;
    }
    ::close(fd);
    return true;
}

HeldFolder::HeldFolder(const QString& root, const FolderId& id)
{
    const QString top = host(root);
    if (!id.there || top.isEmpty())
        return;
    m_fd = ::open(hostName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || quint64(st.st_dev) != id.device || quint64(st.st_ino) != id.inode)) {
        ::close(m_fd);
        m_fd = -1;
    }
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool HeldFolder::holdsWhole(const QString& root, const QString& path, qint64 length) const
{
    // The path as the map gives it, not as found on the disk now: the folder's path may name
    // another folder by now.
    const QString top = mapped(root), h = mapped(path);
    const QString prefix = top.endsWith('/') ? top : top + "/";
    if (m_fd < 0 || length < 0 || top.isEmpty() || !h.startsWith(prefix))
        return false;
    const QString rest = h.mid(prefix.size());
    for (const QString& part : rest.split('/'))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    const int fd = ::openat(m_fd, hostName(rest).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // A copy of a volume that went away (unmounted lazily, still held here) is counted only once
    // its bytes are on that volume's disk, as every other copy of the batch is.
    const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && qint64(st.st_size) == length && toDisk(fd) == 0;
    ::close(fd);
    return whole;
}

bool removeDir(const QString& path)
{
    const QString h = host(path);
    return !h.isEmpty() && ::rmdir(hostName(h).constData()) == 0;
}

QStringList listFiles(const QString& folder)
{
    const QString h = host(folder);
    if (cdAudio::isOpticalDevice(h))
        return cdAudio::trackNames(h);
    QStringList names;
    entries(h, names, [](const QString&, const struct stat* st) { return !st || !S_ISDIR(st->st_mode); });
    std::sort(names.begin(), names.end());
    for (QString& n : names)
        n = drives::toWindowsName(n);
    return names;
}

QStringList listDirs(const QString& folder)
{
    QStringList names;
    entries(host(folder), names, [](const QString&, const struct stat* st) { return st && S_ISDIR(st->st_mode); });
    std::sort(names.begin(), names.end());
    for (QString& n : names)
        n = drives::toWindowsName(n);
    return names;
}

}
