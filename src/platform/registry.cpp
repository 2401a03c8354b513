#include "platform/registry.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace registry {
namespace {

struct Entry {
    QString key;
    QString value;
};
struct Section {
    QString name; // "app\section" as first written
    std::vector<Entry> entries;
    QStringList unread; // its lines that hold no setting (a note, a line without "="), kept as they were
};

// A change this copy made and has not yet written: put again over the file as it then is, so a
// write sets only this copy's own values and leaves what another program changed meanwhile.
struct Change {
    enum Kind { Set, Delete, DeleteSection } kind;
    QString section;
    QString key;
    QString value;
    quint64 serial = 0; // the changes' order: a write takes every change up to one serial
};

// The store is read and changed on the window's thread and written by a thread of its own; this
// guards everything below. The writer holds it while it reads the file and makes the bytes it
// writes, not while it waits for the disk.
std::mutex g_lock;

std::vector<Section> g_sections;
QStringList g_unreadHead; // lines before the first section, kept as they were
bool g_fileUnread = false; // the file is there but could not be read: it is never written over
QString g_loadedFrom;
bool g_loaded = false;
QByteArray g_fileBytes; // what the file held when last read or written (null: there was none)
// The form the file was read in (a user's editor may have saved it in Windows-1252, with a
// byte-order mark or in UTF-16, with CR LF): a change writes it back so. A new file is UTF-8 with LF.
textfile::Form g_form{.lineEnd = "\n"};
std::vector<Change> g_changes;
quint64 g_serial = 0; // of the last change made
int g_batch = 0;
bool g_pending = false;
qint64 g_lastSize = 0; // bytes of the last write of the store
std::function<void(int)> g_beforeReplace;
std::function<void(bool)> g_afterReplace;

// The writes: every change up to g_wanted is to be written, up to g_written has been (or its
// write failed: those serials are in g_failed, as ranges).
quint64 g_wanted = 0;
quint64 g_written = 0;
std::vector<std::pair<quint64, quint64>> g_failed;
std::condition_variable g_wake;    // the writer: a write is wanted
std::condition_variable g_settled; // a write ended, or the writer asks the window's thread for a call
std::thread* g_writer = nullptr;
bool g_stopping = false;
bool g_forked = false; // this process is a fork of the one whose writer it is: it writes itself
// A call the writer asks of the window's thread (what is told of a replace there), and whether
// it has run.
std::function<void()> g_call;
bool g_callDone = true;

// A value's text in the file. A backslash is doubled only where the reader would otherwise take
// it and what follows it for one of the store's escapes ("\\", "\n", "\r"; a line break is
// written as one of these too): a path such as "C:\Music\x.vql" is written as it reads, as a
// person would type it.
QString escape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == '\\') {
            const QChar next = i + 1 < v.size() ? v[i + 1] : QChar();
            const bool escapeFollows = next == '\\' || next == 'n' || next == 'r' || next == '\n' || next == '\r';
            out += escapeFollows ? QStringLiteral("\\\\") : QStringLiteral("\\");
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// The store's escapes are "\\", "\n" and "\r". A backslash before any other character (or at
// the end) is the user's own, typed by hand ("libraryFile=C:\Music\x.vql"): it is kept with the
// character after it.
QString unescape(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar next = i + 1 < v.size() ? v[i + 1] : QChar();
        if (v[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            out += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next;
            ++i;
        } else {
            out += v[i];
        }
    }
    return out;
}

void parse(const QByteArray& bytes)
{
    g_sections.clear();
    g_unreadHead.clear();
    // A line ends at CR LF, CR or LF, as in every file the program reads (a value's own line
    // breaks are written as "\r" and "\n").
    textfile::Form form{.lineEnd = "\n"};
    const QString text = textfile::decode(bytes, &form);
    form.lastEnded = true;
    g_form = form;
    // A file edited by hand reads as INI files read everywhere: a section's header and a key
    // may be indented, a line beginning with ";" or "#" is a note (kept as written), and
    // "key = value", with blanks before the "=", has no blanks around its key or value. What
    // the program writes ("key=value") reads as written: a value keeps blanks at its ends.
    for (const QString& line : textfile::splitLines(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            g_sections.push_back({trimmed.mid(1, trimmed.size() - 2), {}, {}});
            continue;
        }
        const int eq = line.indexOf('=');
        const bool note = trimmed.startsWith(';') || trimmed.startsWith('#');
        const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
        if (!g_sections.empty() && !note && !key.isEmpty()) {
            const bool spaced = line.at(eq - 1).isSpace();
            const QString value = line.mid(eq + 1);
            g_sections.back().entries.push_back({unescape(key), unescape(spaced ? value.trimmed() : value)});
        } else if (!trimmed.isEmpty()) {
            (g_sections.empty() ? g_unreadHead : g_sections.back().unread) << line;
        }
    }
}

// The file's bytes now; false when it is there but cannot be read. A missing file gives null bytes.
// Whether it is missing is what the open itself found: a look of its own after a failed open
// may find the file another program made meanwhile (a start of the program makes it, empty, when
// it finds none), and take a file that was not there for one that cannot be read.
bool readFile(QByteArray* bytes)
{
    *bytes = QByteArray();
    // (The file the store was read from, which its writes go to.)
    const int fd = ::open(QFile::encodeName(g_loadedFrom).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    *bytes = f.readAll();
    if (bytes->isNull())
        *bytes = QByteArray(""); // there, but empty
    return f.error() == QFileDevice::NoError;
}

bool applyChange(const Change& c);
void runWindowCall();

// Reads the file again when it changed since it was last read or written (another program
// edited it, or put another file in its place) and puts this copy's unwritten changes over it.
// A file that cannot be read now leaves what was read before.
void refresh()
{
    QByteArray bytes;
    if (!readFile(&bytes)) {
        g_fileUnread = true;
        return;
    }
    g_fileUnread = false;
    if (bytes == g_fileBytes && bytes.isNull() == g_fileBytes.isNull())
        return;
    g_fileBytes = bytes;
    parse(bytes);
    for (const Change& c : g_changes)
        applyChange(c);
}

void load()
{
    const QString path = filePath();
    if (g_loaded && g_loadedFrom == path)
        return;
    g_loaded = true;
    g_loadedFrom = path;
    g_changes.clear();
    g_sections.clear();
    g_unreadHead.clear();
    QByteArray bytes;
    g_fileUnread = !readFile(&bytes);
    g_fileBytes = g_fileUnread ? QByteArray() : bytes;
    if (!g_fileUnread)
        parse(bytes);
}

// After the write of the changes up to `upTo` failed: those are dropped, and the store is as
// the file holds it with the later changes over it (what was not written is not in force).
void dropChanges(quint64 upTo)
{
    std::erase_if(g_changes, [upTo](const Change& c) { return c.serial <= upTo; });
    if (g_batch == 0)
        g_pending = false;
    QByteArray bytes;
    if (readFile(&bytes))
        g_fileBytes = bytes;
    parse(g_fileBytes);
    for (const Change& c : g_changes)
        applyChange(c);
}

// What a write puts in the file: made from the file as it is now, with this copy's changes over it.
struct Prepared {
    bool ok = false;
    QString path;
    QByteArray bytes;
};

Prepared prepare()
{
    Prepared p;
    refresh();
    p.path = g_loadedFrom;
    if (g_fileUnread && QFileInfo::exists(p.path))
        return p;
    QString text;
    for (const QString& line : g_unreadHead)
        text += line + "\n";
    if (!g_unreadHead.isEmpty())
        text += "\n";
    for (const Section& s : g_sections) {
        if (s.entries.empty() && s.unread.isEmpty())
            continue;
        text += "[" + s.name + "]\n";
        for (const Entry& e : s.entries)
            text += escape(e.key) + "=" + escape(e.value) + "\n";
        for (const QString& line : s.unread)
            text += line + "\n";
        text += "\n";
    }
    p.bytes = textfile::encodeLines(textfile::splitLines(text), g_form);
    g_lastSize = p.bytes.size();
    p.ok = true;
    return p;
}

// Runs f on the window's thread and waits for it: what is told of a replace makes and lets go of
// objects of that thread. Called by the writer without the lock; the window's thread runs it from
// its event loop, or at once when it waits for a write itself.
void onWindowThread(const std::function<void()>& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread() || g_forked) {
        f();
        return;
    }
    std::unique_lock<std::mutex> hold(g_lock);
    g_call = f;
    g_callDone = false;
    g_settled.notify_all();
    QMetaObject::invokeMethod(app, [] { runWindowCall(); }, Qt::QueuedConnection);
    g_settled.wait(hold, [] { return g_callDone; });
}

// Puts the bytes in the file's place, every byte on the disk first. Without the lock.
bool put(const Prepared& p)
{
    QDir().mkpath(QFileInfo(p.path).absolutePath());
    QSaveFile f(p.path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(p.bytes);
    std::function<void(int)> before;
    std::function<void(bool)> after;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        before = g_beforeReplace;
        after = g_afterReplace;
    }
    if (before) {
        const int fd = int(f.handle());
        onWindowThread([&before, fd] { before(fd); });
    }
    const bool replaced = fs::commitWhole(f);
    if (after)
        onWindowThread([&after, replaced] { after(replaced); });
    return replaced;
}

// Held while a write reads the file and puts its own in its place: another copy's write (of this
// program, on the same file) comes wholly before or after it, and so reads what this one wrote
// instead of putting its own over it. The file's folder is locked (the file itself is replaced at
// each write). A folder that cannot be locked leaves the write as it was without.
class FolderLock {
public:
    explicit FolderLock(const QString& file)
    {
        const QString folder = QFileInfo(file).absolutePath();
        QDir().mkpath(folder);
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        // Let go of explicitly: a process forked meanwhile holds the folder open too (until its
        // exec), and a close alone would leave the lock held through its copy.
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// Writes every change made so far; with the lock held (let go meanwhile). Its result is noted
// for the changes it took.
void writeChanges(std::unique_lock<std::mutex>& hold)
{
    const QString path = g_loadedFrom;
    hold.unlock();
    const FolderLock folder(path);
    hold.lock();
    const quint64 upTo = g_serial;
    const quint64 from = g_written + 1;
    const Prepared p = prepare();
    hold.unlock();
    const bool replaced = p.ok && put(p);
    hold.lock();
    if (replaced) {
        g_fileBytes = p.bytes;
        std::erase_if(g_changes, [upTo](const Change& c) { return c.serial <= upTo; });
    } else {
        g_failed.emplace_back(from, upTo);
        dropChanges(upTo);
    }
    g_written = std::max(g_written, upTo);
    g_settled.notify_all();
}

void writerRuns()
{
    std::unique_lock<std::mutex> hold(g_lock);
    for (;;) {
        g_wake.wait(hold, [] { return g_stopping || g_wanted > g_written; });
        if (g_wanted > g_written)
            writeChanges(hold);
        else if (g_stopping)
            return;
    }
}

// A fork of this process has none of its threads: a writer's lock is let go in it, and it
// writes on its own thread.
void beforeFork() { g_lock.lock(); }
void afterForkParent() { g_lock.unlock(); }
void afterForkChild()
{
    g_forked = true;
    // What the writer had still to write is the parent's to write; the child's own next write
    // takes those changes too.
    g_written = g_wanted;
    g_call = {};
    g_callDone = true;
    g_lock.unlock();
}

// The writer, started at the first write. It ends with the process, once every write is done.
struct Writer {
    ~Writer()
    {
        waitWritten();
        {
            const std::lock_guard<std::mutex> hold(g_lock);
            g_stopping = true;
            g_wake.notify_all();
        }
        if (g_writer && !g_forked && g_writer->joinable())
            g_writer->join();
    }
};

// Asks for every change made so far to be written; with the lock held. The serial its write
// answers for; 0 when nothing is to be written.
quint64 write()
{
    if (g_batch > 0) {
        g_pending = true;
        return 0;
    }
    g_pending = false;
    if (g_wanted >= g_serial)
        return g_wanted;
    g_wanted = g_serial;
    if (g_forked) {
        std::unique_lock<std::mutex> hold(g_lock, std::adopt_lock);
        writeChanges(hold);
        hold.release();
        return g_wanted;
    }
    if (!g_writer) {
        static Writer writer;
        static const int atFork = pthread_atfork(beforeFork, afterForkParent, afterForkChild);
        (void)atFork;
        g_writer = new std::thread(writerRuns);
    }
    g_wake.notify_all();
    return g_wanted;
}

// Whether the write of the change of that serial took.
bool tookFor(quint64 serial)
{
    return std::none_of(g_failed.begin(), g_failed.end(),
                        [serial](const auto& r) { return serial >= r.first && serial <= r.second; });
}

Section* findSection(const QString& name, bool create)
{
    load();
    for (Section& s : g_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    if (!create)
        return nullptr;
    g_sections.push_back({name, {}, {}});
    return &g_sections.back();
}

QString sectionName(const QString& app, const QString& section)
{
    return app + "\\" + section;
}

}

QString filePath()
{
    const QString env = qEnvironmentVariable("VELLOQUIN_SETTINGS");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/velloquin/velloquin.ini";
}

QString whyNotWritten()
{
    bool unread = false;
    qint64 size = 0;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        unread = g_fileUnread;
        size = g_lastSize;
    }
    if (unread && QFileInfo::exists(filePath()))
        return "it could not be read, and writing it would replace what it holds";
    const QString path = drives::toWindows(QFileInfo(filePath()).absoluteFilePath());
    return path.isEmpty() ? QString("the system refused to write it") : fs::whyNotWritten(path, size);
}

namespace {
// Runs the call the writer asks of the window's thread, if it still waits.
void runWindowCall()
{
    std::unique_lock<std::mutex> hold(g_lock);
    if (g_callDone)
        return;
    const std::function<void()> f = g_call;
    hold.unlock();
    f();
    hold.lock();
    g_callDone = true;
    g_call = {};
    g_settled.notify_all();
}

// Waits until the changes up to `serial` are written (or their write failed); meanwhile runs
// what the writer asks of this thread.
void waitFor(quint64 serial)
{
    std::unique_lock<std::mutex> hold(g_lock);
    while (g_written < serial) {
        g_settled.wait(hold, [serial] { return g_written >= serial || !g_callDone; });
        if (!g_callDone) {
            hold.unlock();
            runWindowCall();
            hold.lock();
        }
    }
}
}

Written::operator bool() const
{
    if (m_serial == 0)
        return m_took;
    waitFor(m_serial);
    const std::lock_guard<std::mutex> hold(g_lock);
    return tookFor(m_serial);
}

bool waitWritten()
{
    quint64 serial = 0;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        serial = g_wanted;
    }
    return Written(serial, true);
}

void reset()
{
    waitWritten();
    const std::lock_guard<std::mutex> hold(g_lock);
    g_loaded = false;
    g_changes.clear();
    g_fileBytes = QByteArray();
    g_pending = false;
    g_sections.clear();
    g_unreadHead.clear();
    g_fileUnread = false;
    g_failed.clear();
}

QString getSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    const Section* s = findSection(sectionName(app, section), false);
    if (!s)
        return defaultValue;
    for (const Entry& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value;
    return defaultValue;
}

namespace {

// Makes a change in memory; false when it changes nothing there.
bool applyChange(const Change& c)
{
    if (c.kind == Change::DeleteSection) {
        for (auto it = g_sections.begin(); it != g_sections.end(); ++it) {
            if (it->name.compare(c.section, Qt::CaseInsensitive) == 0) {
                g_sections.erase(it);
                return true;
            }
        }
        return false;
    }
    Section* s = findSection(c.section, c.kind == Change::Set);
    if (!s)
        return false;
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
        if (it->key.compare(c.key, Qt::CaseInsensitive) != 0)
            continue;
        if (c.kind == Change::Delete) {
            s->entries.erase(it);
            return true;
        }
        if (it->value == c.value)
            return false;
        it->value = c.value;
        return true;
    }
    if (c.kind == Change::Delete)
        return false;
    s->entries.push_back({c.key, c.value});
    return true;
}

// Makes a change and has it written; `unchanged` is the result when it changes nothing. Outside
// a run of changes each change is measured against the file as it is now; a run reads it once,
// at its start.
Written change(Change c, bool unchanged)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    load();
    if (g_batch == 0)
        refresh();
    if (!applyChange(c))
        return Written(0, unchanged);
    c.serial = ++g_serial;
    g_changes.push_back(std::move(c));
    return Written(write(), true);
}

}

Written saveSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    return change({Change::Set, sectionName(app, section), key, value}, true);
}

Written deleteSetting(const QString& app, const QString& section, const QString& key)
{
    return change({Change::Delete, sectionName(app, section), key, {}}, false);
}

Written deleteSection(const QString& app, const QString& section)
{
    return change({Change::DeleteSection, sectionName(app, section), {}, {}}, false);
}

std::vector<std::pair<QString, QString>> getAllSettings(const QString& app, const QString& section)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::pair<QString, QString>> out;
    const Section* s = findSection(sectionName(app, section), false);
    if (s)
        for (const Entry& e : s->entries)
            out.emplace_back(e.key, e.value);
    return out;
}

void beginBatch()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_batch++ == 0) {
        load();
        refresh();
    }
}

Written endBatch()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_batch > 0)
        --g_batch;
    if (g_batch == 0 && g_pending)
        return Written(write(), true);
    return Written(0, true);
}

void followReplaces(std::function<void(int newFile)> before, std::function<void(bool replaced)> after)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_beforeReplace = std::move(before);
    g_afterReplace = std::move(after);
}

}
