#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/stat.h>

namespace dirListing {

namespace {

// A file's time as the clock on the wall showed it, from the zone read once for the run.
QDateTime wallClock(const struct timespec& when)
{
    static const bool zoneRead = [] {
        ::tzset();
        ++looks().zones;
        return true;
    }();
    (void)zoneRead;
    struct tm t {};
    const time_t secs = when.tv_sec;
    if (!::localtime_r(&secs, &t))
        return QDateTime();
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QTime(t.tm_hour, t.tm_min, std::min(t.tm_sec, 59), int(when.tv_nsec / 1000000)), Qt::UTC);
}

struct FolderId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId& o) const { return dev == o.dev && ino == o.ino; }
};
size_t qHash(const FolderId& id, size_t seed = 0) { return ::qHash(quint64(id.dev), seed) ^ ::qHash(quint64(id.ino), seed); }

struct Sub {
    QString name; // host form
    FolderId id;
};

bool nameLess(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString joinWindows(const QString& folder, const QString& name)
{
    return folder.endsWith('\\') ? folder + name : folder + "\\" + name;
}

struct Walker {
    const WalkOptions& options;
    const std::function<void(const Folder&)>& each;
    QSet<FolderId> listed;
    int dirCount = 0;
    Folder folder; // the folder being read, its files' room kept for the next folder
    std::unique_ptr<char[]> entries = std::make_unique<char[]>(kEntriesRoom); // the entries as the system hands them

    static constexpr size_t kEntriesRoom = 32768;

    void list(const QString& windowsFolder, const QString& hostFolder)
    {
        const QByteArray hostBytes = drives::hostBytes(hostFolder);
        std::vector<File>& found = folder.files;
        found.clear();
        std::vector<Sub> subs;
        QStringList all; // every name, for the short names
        // Read a part at a time into the walk's own room, which stays for the next folder.
        const int fd = ::open(hostBytes.constData(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
        const auto entry = [&](const char* hostName, unsigned char type) {
            if (std::strcmp(hostName, ".") == 0 || std::strcmp(hostName, "..") == 0)
                return;
            const QString name = drives::fromHostBytes(hostName);
            if (options.shortNames)
                all << name;
            if (hostName[0] == '.')
                return;
            // A pipe, socket or device is not looked at: nothing of it is listed.
            if (type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK)
                return;
            // The name as the listing shows it (a line break in it held as the program holds
            // it, so the name stays on its line), and whether it is to be listed, once known to
            // be a file's.
            QString shown;
            bool wanted = true;
            const auto weigh = [&] {
                shown = drives::toWindowsName(name);
                wanted = !options.wanted || options.wanted(shown);
            };
            // A file the listing does not want is not looked at.
            const bool regular = type == DT_REG;
            if (regular) {
                weigh();
                if (!wanted)
                    return;
            }
            // Looked up in the folder held open, not along the whole path again.
            struct stat st {};
            ++looks().entries;
            if (::fstatat(fd, hostName, &st, 0) != 0)
                return; // a link that leads nowhere
            if (S_ISDIR(st.st_mode)) {
                subs.push_back({name, {st.st_dev, st.st_ino}});
                return;
            }
            if (!S_ISREG(st.st_mode))
                return;
            if (!regular)
                weigh();
            if (!wanted)
                return;
            // The host name waits in the short name's place until the short names are known.
            found.push_back({shown, name, qint64(st.st_size), wallClock(st.st_mtim)});
        };
        if (fd >= 0) {
            for (;;) {
                const ssize_t n = ::getdents64(fd, entries.get(), kEntriesRoom);
                if (n <= 0)
                    break;
                for (ssize_t at = 0; at < n;) {
                    const auto* e = reinterpret_cast<const struct dirent64*>(entries.get() + at);
                    at += e->d_reclen;
                    entry(e->d_name, e->d_type);
                }
            }
            ::close(fd);
        }
        if (options.shortNames) {
            const QHash<QString, QString> shorts = fs::shortNames(all);
            for (File& file : found)
                file.shortName = shorts.value(file.shortName);
        } else {
            for (File& file : found)
                file.shortName.clear();
        }
        std::sort(found.begin(), found.end(), [&](const File& a, const File& b) {
            return options.byName ? nameLess(a.name, b.name) : a.name < b.name;
        });
        folder.path = windowsFolder;
        each(folder);
        found.clear();
        dirCount += int(subs.size());
        if (!options.recursive)
            return;
        std::sort(subs.begin(), subs.end(), [](const Sub& a, const Sub& b) { return nameLess(a.name, b.name); });
        for (const Sub& s : subs) {
            // Each real folder once: a link back up, or to a folder listed already, ends here.
            if (listed.contains(s.id))
                continue;
            listed.insert(s.id);
            list(joinWindows(windowsFolder, drives::toWindowsName(s.name)), hostFolder.endsWith('/') ? hostFolder + s.name : hostFolder + "/" + s.name);
        }
    }
};

}

Looks& looks()
{
    static Looks counts;
    return counts;
}

void walkEach(const QString& windowsFolder, const QString& hostFolder, const WalkOptions& options, int& dirCount,
              const std::function<void(const Folder&)>& each)
{
    Walker w{options, each, {}, 0, {}};
    // The folder and those above it: a link to any of them would hold the walk itself.
    QByteArray up = drives::hostBytes(hostFolder);
    for (struct stat st {}; ::stat(up.constData(), &st) == 0; up += "/..") {
        if (w.listed.contains({st.st_dev, st.st_ino}))
            break; // the top
        w.listed.insert({st.st_dev, st.st_ino});
    }
    w.list(windowsFolder, hostFolder);
    dirCount += w.dirCount;
}

std::vector<Folder> walk(const QString& windowsFolder, const QString& hostFolder, const WalkOptions& options,
                         int& dirCount)
{
    std::vector<Folder> folders;
    walkEach(windowsFolder, hostFolder, options, dirCount, [&folders](const Folder& f) { folders.push_back(f); });
    return folders;
}

namespace {
// The text of a listing as the command processor writes it: UTF-8, handed on a part at a time so
// that a long listing is never held whole.
class Text {
public:
    explicit Text(const std::function<void(const QByteArray&)>& out) : m_out(out) { m_bytes.reserve(kPart + 4096); }
    ~Text() { flush(); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    void append(const char* bytes, qsizetype n) { m_bytes.append(bytes, n); }
    void ascii(char c) { m_bytes.append(c); }
    void blanks(qsizetype n) { m_bytes.append(n, ' '); }
    void text(QStringView s)
    {
        // Names are mostly ASCII: those are copied unit by unit, the others encoded as toUtf8 does.
        const char16_t* u = s.utf16();
        const qsizetype n = s.size();
        qsizetype ascii = 0;
        while (ascii < n && u[ascii] < 0x80)
            ++ascii;
        if (ascii < n) {
            m_bytes.append(s.toUtf8());
            return;
        }
        const qsizetype at = m_bytes.size();
        m_bytes.resize(at + n);
        char* to = m_bytes.data() + at;
        for (qsizetype i = 0; i < n; ++i)
            to[i] = char(u[i]);
    }
    // The end of a line; a part is handed on once it is long enough.
    void endLine()
    {
        m_bytes.append("\r\n", 2);
        if (m_bytes.size() >= kPart)
            flush();
    }
    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        m_out(m_bytes);
        m_bytes.resize(0); // the room stays for the next part
    }

private:
    static constexpr qsizetype kPart = qsizetype(256) << 10;
    const std::function<void(const QByteArray&)>& m_out;
    QByteArray m_bytes;
};

// A number right-aligned in `width` characters, with "," grouping when `group` is set.
void appendNumber(Text& out, double value, int width, bool group)
{
    char digits[32];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, qint64(value));
    const char* first = digits;
    const bool negative = *first == '-';
    if (negative)
        ++first;
    const int n = int(r.ptr - first);
    const int commas = group ? (n - 1) / 3 : 0;
    const int length = int(negative) + n + commas;
    if (length < width)
        out.blanks(width - length);
    if (negative)
        out.ascii('-');
    for (int i = 0; i < n; ++i) {
        if (i > 0 && commas > 0 && (n - i) % 3 == 0)
            out.ascii(',');
        out.ascii(first[i]);
    }
}

// Digits of a number, at least `width` of them, after `to`.
char* digits(char* to, int value, int width)
{
    char buf[12];
    int n = 0;
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 12);
    while (n < width)
        buf[n++] = '0';
    while (n > 0)
        *to++ = buf[--n];
    return to;
}

// The date and time of a listing's file line, "MM/dd/yyyy  hh:mm AP" as the C locale writes
// it (a listing holds one a file: written here without the locale's format parsed each time).
void appendNtWhen(Text& out, const QDateTime& when)
{
    // A year of other than four digits (a file dated before year 1 or after 9999) as the locale
    // writes it.
    if (!when.isValid() || when.date().year() < 1 || when.date().year() > 9999) {
        out.text(QLocale::c().toString(when, "MM/dd/yyyy  hh:mm AP"));
        return;
    }
    const QDate d = when.date();
    const QTime t = when.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    char text[32];
    char* p = digits(text, d.month(), 2);
    *p++ = '/';
    p = digits(p, d.day(), 2);
    *p++ = '/';
    p = digits(p, d.year(), 4);
    *p++ = ' ';
    *p++ = ' ';
    p = digits(p, hour12, 2);
    *p++ = ':';
    p = digits(p, t.minute(), 2);
    *p++ = ' ';
    *p++ = t.hour() < 12 ? 'A' : 'P';
    *p++ = 'M';
    out.append(text, p - text);
}

void appendFileLine(Text& out, const File& f, Layout layout, bool group)
{
    if (layout == Layout::NT) {
        appendNtWhen(out, f.modified);
        appendNumber(out, double(f.size), 18, group);
        out.blanks(14);
        out.text(f.name);
        return;
    }
    const int dot = f.shortName.lastIndexOf('.');
    const QString stem = (dot >= 0 ? f.shortName.left(dot) : f.shortName).left(8);
    const QString ext = dot >= 0 ? f.shortName.mid(dot + 1).left(3) : QString();
    const QTime t = f.modified.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString time = QString::number(hour12).rightJustified(2, ' ') + ":" +
                         QString::number(t.minute()).rightJustified(2, '0') + (t.hour() < 12 ? "a" : "p");
    out.text(stem.leftJustified(8, ' ') + " " + ext.leftJustified(3, ' '));
    appendNumber(out, double(f.size), 14, group);
    out.text(QString("  ") + QLocale::c().toString(f.modified.date(), "MM-dd-yy") + " " + time + " " + f.name);
}

// The lines of text written by `write`, split again.
QStringList linesOf(const std::function<void(const std::function<void(const QByteArray&)>&)>& write)
{
    QByteArray bytes;
    write([&bytes](const QByteArray& part) { bytes += part; });
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line's end
    return lines;
}
}

QString number(double value, int width, bool group)
{
    return linesOf([&](const auto& out) {
        Text text(out);
        appendNumber(text, value, width, group);
        text.endLine();
    }).value(0);
}

QString fileLine(const File& f, Layout layout, bool group)
{
    return linesOf([&](const auto& out) {
        Text text(out);
        appendFileLine(text, f, layout, group);
        text.endLine();
    }).value(0);
}

struct Writer::State {
    State(const Volume& v, Layout layout, bool g, bool r, std::function<void(const QByteArray&)> o)
        : volume(v), nt(layout == Layout::NT), group(g), recursive(r), out(std::move(o)), text(out),
          folderLead(nt ? " Directory of " : "Directory of ")
    {
    }
    void line(QStringView s)
    {
        text.text(s);
        text.endLine();
    }
    void filesLine(qint64 count, double bytes)
    {
        appendNumber(text, double(count), nt ? 16 : 10, false);
        text.text(nt ? u" File(s) " : u" file(s) ");
        appendNumber(text, bytes, 14, group);
        text.text(u" bytes");
        text.endLine();
    }

    const Volume volume;
    const bool nt;
    const bool group;
    const bool recursive;
    const std::function<void(const QByteArray&)> out;
    Text text;
    const QString folderLead;
    bool anyFolder = false;
    QString firstPath;
    qint64 totalFiles = 0;
    double totalBytes = 0;
    bool finished = false;
};

Writer::Writer(const Volume& volume, Layout layout, bool group, bool recursive,
               std::function<void(const QByteArray&)> out)
    : m(std::make_unique<State>(volume, layout, group, recursive, std::move(out)))
{
    m->line(volume.label.isEmpty() ? QString(" Volume in drive %1 has no label.").arg(volume.letter)
                                   : QString(" Volume in drive %1 is %2").arg(volume.letter).arg(volume.label));
    m->line(QString(" Volume Serial Number is " + volume.serial));
}

Writer::~Writer() = default;

void Writer::folder(const Folder& folder)
{
    if (!m->anyFolder) {
        m->anyFolder = true;
        m->firstPath = folder.path;
    }
    if (folder.files.empty())
        return;
    if (m->nt)
        m->line(u"");
    m->line(QString(m->folderLead + folder.path));
    m->line(u"");
    double bytes = 0;
    for (const File& f : folder.files) {
        appendFileLine(m->text, f, m->nt ? Layout::NT : Layout::Win9x, m->group);
        m->text.endLine();
        bytes += f.size;
    }
    m->totalFiles += qint64(folder.files.size());
    m->totalBytes += bytes;
    m->filesLine(qint64(folder.files.size()), bytes);
    if (m->recursive && !m->nt)
        m->line(u"");
}

void Writer::finish(int dirCount)
{
    if (std::exchange(m->finished, true))
        return;
    const bool nt = m->nt;
    if (m->totalFiles == 0) {
        if (m->anyFolder) {
            if (nt)
                m->line(u"");
            m->line(QString(m->folderLead + m->firstPath));
            m->line(u"");
        }
        m->text.flush();
        return;
    }
    if (m->recursive) {
        if (nt)
            m->line(u"");
        m->line(nt ? u"     Total Files Listed:" : u"Total files listed:");
        m->filesLine(m->totalFiles, m->totalBytes);
    }
    appendNumber(m->text, dirCount, nt ? 16 : 10, false);
    m->text.text(nt ? u" Dir(s)" : u" dir(s) ");
    appendNumber(m->text, m->volume.freeBytes, nt ? 16 : 15, m->group);
    m->text.text(u" bytes free");
    m->text.endLine();
    m->text.flush();
}

bool Writer::anyFile() const
{
    return m->totalFiles > 0;
}

void writeListing(const Volume& volume, const std::vector<Folder>& folders, int dirCount, Layout layout, bool group,
                  bool recursive, const std::function<void(const QByteArray&)>& out)
{
    Writer w(volume, layout, group, recursive, out);
    for (const Folder& folder : folders)
        w.folder(folder);
    w.finish(dirCount);
}

QStringList listing(const Volume& volume, const std::vector<Folder>& folders, int dirCount,
                    Layout layout, bool group, bool recursive)
{
    return linesOf([&](const auto& out) { writeListing(volume, folders, dirCount, layout, group, recursive, out); });
}

QString notWhole(const QStringList& lines)
{
    static const QRegularExpression filesLine("^\\s*(\\d+) file\\(s\\)\\s+[\\d,]+ bytes$",
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression freeLine("^\\s*\\d+ dir\\(s\\)\\s*[\\d,]+ bytes free$",
                                             QRegularExpression::CaseInsensitiveOption);
    qsizetype last = lines.size() - 1;
    while (last >= 0 && lines[last].trimmed().isEmpty())
        --last;
    if (last < 0)
        return QString();
    // The count of a "file(s)" line; -1 for any other line.
    const auto filesCount = [](const QString& line) -> qint64 {
        const QRegularExpressionMatch m = filesLine.match(line);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    int folders = 0;
    qint64 inFolder = -1; // file lines of the folder being read; -1 outside a folder's block
    qint64 listed = 0;    // file lines of the folders closed by their count
    qint64 total = -1;    // the count of the closing block ("Total Files Listed:")
    for (qsizetype i = 0; i <= last; ++i) {
        const QString& line = lines[i];
        const QStringView trimmed = QStringView(line).trimmed();
        // A count line holds "(s)": the pattern is tried only on a line with both brackets.
        const bool mayCount = line.contains(u'(') && line.contains(u')');
        // (A file line begins with its date: only a line beginning with "d", or with a letter
        // outside ASCII, is compared without regard to case.)
        const char16_t lead = trimmed.isEmpty() ? 0 : trimmed.front().unicode();
        const bool mayBeFolder = lead == u'd' || lead == u'D' || lead >= 0x80;
        if (mayBeFolder && trimmed.startsWith(u"Directory of ", Qt::CaseInsensitive)) {
            if (inFolder >= 0)
                return "lists a folder without its file count";
            ++folders;
            inFolder = 0;
        } else if (qint64 count = -1; mayCount && (count = filesCount(line)) >= 0) {
            if (inFolder >= 0) {
                if (count != inFolder)
                    return "counts " + QString::number(count) + " files of a folder but lists " +
                           QString::number(inFolder);
                listed += inFolder;
                inFolder = -1;
            } else {
                total = count;
            }
        } else if (inFolder >= 0 && !trimmed.isEmpty()) {
            ++inFolder;
        }
    }
    if (freeLine.match(lines[last]).hasMatch() && inFolder < 0 && folders > 0) {
        if (total >= 0 && total != listed)
            return "counts " + QString::number(total) + " files but lists " + QString::number(listed);
        return QString();
    }
    // Nothing found: the volume lines and the first folder line alone.
    if (folders == 1 && inFolder == 0 && listed == 0)
        return QString();
    return "ends before its closing summary lines";
}

namespace {
constexpr qsizetype kSlice = qsizetype(256) << 10;

// The lines of a text, as textfile::readLines reads them: decoded by its rules (a part that is not
// UTF-8 line by line, as UTF-8 or Windows-1252), and cut at "\r\n", "\r" or "\n". `between` is
// called between slices of the text and runs of its lines.
void readLines(QByteArrayView bytes, QStringList& lines, const std::function<void()>& between)
{
    QString text;
    textfile::decodeAppend(text, bytes, between, kSlice);
    const QChar* c = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] != u'\r' && c[i] != u'\n')
            continue;
        lines.append(QString(c + start, i - start));
        if (c[i] == u'\r' && i + 1 < n && c[i + 1] == u'\n')
            ++i;
        start = i + 1;
        if (between && lines.size() % 4096 == 0)
            between();
    }
    if (start < n)
        lines.append(QString(c + start, n - start));
}

// The same lines of a text that is UTF-8 throughout (as the command processor writes it), each
// decoded straight into its own string, without the whole text decoded first. False, with some
// lines taken, at a part that is not valid UTF-8: the text is then read by readLines.
bool splitUtf8(QByteArrayView bytes, QStringList& lines, const std::function<void()>& between)
{
    // As decodeAppend decodes a valid part: a line break is never inside a sequence, so each
    // line decodes as it does inside the whole.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const char* b = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype from = 0; from < n;) {
        // A part of whole lines, checked as a whole (one long line is one part).
        qsizetype to = std::min(n, from + kSlice);
        if (to < n) {
            qsizetype cut = to;
            while (cut > from && b[cut - 1] != '\n' && b[cut - 1] != '\r')
                --cut;
            if (cut > from) {
                to = cut;
            } else {
                while (to < n && b[to] != '\n' && b[to] != '\r')
                    ++to;
                to = std::min(to + 1, n);
            }
        }
        if (!bytes.sliced(from, to - from).isValidUtf8())
            return false;
        qsizetype start = from;
        for (qsizetype i = from; i <= to; ++i) {
            const bool end = i == to;
            if (!end && b[i] != '\r' && b[i] != '\n')
                continue;
            // The text after the last line break is a line only when it holds something.
            if (end && (i == start || to < n))
                break;
            QString line(i - start, Qt::Uninitialized);
            const QChar* last = utf8.appendToBuffer(line.data(), bytes.sliced(start, i - start));
            line.resize(last - line.constData());
            lines.append(std::move(line));
            if (end)
                break;
            if (b[i] == '\r' && i + 1 < n && b[i + 1] == '\n')
                ++i;
            start = i + 1;
            if (between && lines.size() % 4096 == 0)
                between();
        }
        if (between)
            between();
        from = start > to ? start : to;
    }
    return true;
}
}

QString readBack(const QString& path, bool batchEnded, QStringList& lines, const std::function<void()>& between)
{
    lines.clear();
    if (!batchEnded)
        return "the listing was stopped before it ended";
    if (!fs::exists(path))
        return "the command processor could not write the listing " + drives::toShown(path);
    // Read as textfile::readLines reads a file, `between` called between slices of the text and
    // runs of its lines.
    QByteArray bytes;
    const fs::ReadResult read = fs::readAll(path, bytes, fs::cap::kSongList);
    if (read.tooLarge())
        return read.refusal(path);
    if (!read)
        return "the listing " + drives::toShown(path) + " could not be read";
    if (between)
        between();
    const QByteArrayView body = QByteArrayView(bytes).sliced(bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0);
    if (!splitUtf8(body, lines, between)) {
        lines.clear();
        readLines(body, lines, between);
    }
    bytes = QByteArray();
    const QString why = notWhole(lines);
    if (why.isEmpty())
        return QString();
    lines.clear();
    return "the listing " + drives::toShown(path) + " " + why;
}

}
