#include "platform/registry.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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
};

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
int g_batch = 0;
bool g_pending = false;
qint64 g_lastSize = 0; // bytes of the last write of the store
std::function<void(int)> g_beforeReplace;
std::function<void(bool)> g_afterReplace;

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
bool readFile(QByteArray* bytes)
{
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly)) {
        *bytes = QByteArray();
        return !f.exists();
    }
    *bytes = f.readAll();
    if (bytes->isNull())
        *bytes = QByteArray(""); // there, but empty
    return f.error() == QFileDevice::NoError;
}

bool applyChange(const Change& c);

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

// The store as the file holds it, this copy's unwritten changes dropped: after a write failed,
// what was not written is not in force.
void dropChanges()
{
    g_changes.clear();
    g_pending = false;
    QByteArray bytes;
    if (readFile(&bytes))
        g_fileBytes = bytes;
    parse(g_fileBytes);
}

bool writeNow();

bool write()
{
    if (g_batch > 0) {
        g_pending = true;
        return true;
    }
    const bool ok = writeNow();
    if (ok)
        g_changes.clear();
    else
        dropChanges();
    return ok;
}

bool writeNow()
{
    refresh();
    if (g_fileUnread && QFileInfo::exists(filePath()))
        return false;
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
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
    const QByteArray bytes = textfile::encodeLines(textfile::splitLines(text), g_form);
    g_lastSize = bytes.size();
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(bytes);
    if (g_beforeReplace)
        g_beforeReplace(int(f.handle()));
    const bool replaced = fs::commitWhole(f);
    if (g_afterReplace)
        g_afterReplace(replaced);
    if (replaced)
        g_fileBytes = bytes;
    return replaced;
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
    if (g_fileUnread && QFileInfo::exists(filePath()))
        return "it could not be read, and writing it would replace what it holds";
    const QString path = drives::toWindows(QFileInfo(filePath()).absoluteFilePath());
    return path.isEmpty() ? QString("the system refused to write it") : fs::whyNotWritten(path, g_lastSize);
}

void reset()
{
    g_loaded = false;
    g_changes.clear();
    g_fileBytes = QByteArray();
    g_pending = false;
    g_sections.clear();
    g_unreadHead.clear();
    g_fileUnread = false;
}

QString getSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue)
{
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

// Outside a run of changes each change is measured against the file as it is now; a run reads
// it once, at its start.
bool change(Change c)
{
    load();
    if (g_batch == 0)
        refresh();
    if (!applyChange(c))
        return false;
    g_changes.push_back(std::move(c));
    return true;
}

}

bool saveSetting(const QString& app, const QString& section, const QString& key, const QString& value)
{
    return !change({Change::Set, sectionName(app, section), key, value}) || write();
}

bool deleteSetting(const QString& app, const QString& section, const QString& key)
{
    return change({Change::Delete, sectionName(app, section), key, {}}) && write();
}

bool deleteSection(const QString& app, const QString& section)
{
    return change({Change::DeleteSection, sectionName(app, section), {}, {}}) && write();
}

std::vector<std::pair<QString, QString>> getAllSettings(const QString& app, const QString& section)
{
    std::vector<std::pair<QString, QString>> out;
    const Section* s = findSection(sectionName(app, section), false);
    if (s)
        for (const Entry& e : s->entries)
            out.emplace_back(e.key, e.value);
    return out;
}

void beginBatch()
{
    if (g_batch++ == 0) {
        load();
        refresh();
    }
}

bool endBatch()
{
    if (g_batch > 0)
        --g_batch;
    if (g_batch == 0 && g_pending) {
        g_pending = false;
        return write();
    }
    return true;
}

void followReplaces(std::function<void(int newFile)> before, std::function<void(bool replaced)> after)
{
    g_beforeReplace = std::move(before);
    g_afterReplace = std::move(after);
}

}
