#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <dirent.h>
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
    std::vector<Folder> folders;
    QSet<FolderId> listed;
    int dirCount = 0;

    void list(const QString& windowsFolder, const QString& hostFolder)
    {
        const QByteArray hostBytes = drives::hostBytes(hostFolder);
        DIR* d = ::opendir(hostBytes.constData());
        Folder f{windowsFolder, {}};
        std::vector<Sub> subs;
        QStringList all; // every name, for the short names
        if (d) {
            while (const dirent* e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                    continue;
                const QString name = drives::fromHostBytes(e->d_name);
                if (options.shortNames)
                    all << name;
                if (e->d_name[0] == '.')
                    continue;
                // A pipe, socket or device is not looked at: nothing of it is listed.
                if (e->d_type == DT_FIFO || e->d_type == DT_SOCK || e->d_type == DT_CHR || e->d_type == DT_BLK)
                    continue;
                // Looked up in the folder held open, not along the whole path again.
                struct stat st {};
                ++looks().entries;
                if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0)
                    continue; // a link that leads nowhere
                if (S_ISDIR(st.st_mode)) {
                    subs.push_back({name, {st.st_dev, st.st_ino}});
                    continue;
                }
                if (!S_ISREG(st.st_mode))
                    continue;
                const QString shown = drives::toWindowsName(name);
                if (shown.contains('\r') || shown.contains('\n')) {
                    if (options.skipped)
                        options.skipped("Skipped a name holding a line break in " + windowsFolder);
                    continue;
                }
                if (options.wanted && !options.wanted(shown))
                    continue;
                // The host name waits in the short name's place until the short names are known.
                f.files.push_back({shown, name, qint64(st.st_size), wallClock(st.st_mtim)});
            }
            ::closedir(d);
        }
        if (options.shortNames) {
            const QHash<QString, QString> shorts = fs::shortNames(all);
            for (File& file : f.files)
                file.shortName = shorts.value(file.shortName);
        } else {
            for (File& file : f.files)
                file.shortName.clear();
        }
        std::sort(f.files.begin(), f.files.end(), [&](const File& a, const File& b) {
            return options.byName ? nameLess(a.name, b.name) : a.name < b.name;
        });
        folders.push_back(std::move(f));
        dirCount += int(subs.size());
        if (!options.recursive)
            return;
        std::sort(subs.begin(), subs.end(), [](const Sub& a, const Sub& b) { return nameLess(a.name, b.name); });
        for (const Sub& s : subs) {
            // Each real folder once: a link back up, or to a folder listed already, ends here.
            if (listed.contains(s.id))
                continue;
            const QString name = drives::toWindowsName(s.name);
            if (name.contains('\r') || name.contains('\n')) {
                if (options.skipped)
                    options.skipped("Skipped a folder name holding a line break in " + windowsFolder);
                continue;
            }
            listed.insert(s.id);
            list(joinWindows(windowsFolder, name), hostFolder.endsWith('/') ? hostFolder + s.name : hostFolder + "/" + s.name);
        }
    }
};

}

Looks& looks()
{
    static Looks counts;
    return counts;
}

std::vector<Folder> walk(const QString& windowsFolder, const QString& hostFolder, const WalkOptions& options,
                         int& dirCount)
{
    Walker w{options, {}, {}, 0};
    // The folder and those above it: a link to any of them would hold the walk itself.
    QByteArray up = drives::hostBytes(hostFolder);
    for (struct stat st {}; ::stat(up.constData(), &st) == 0; up += "/..") {
        if (w.listed.contains({st.st_dev, st.st_ino}))
            break; // the top
        w.listed.insert({st.st_dev, st.st_ino});
    }
    w.list(windowsFolder, hostFolder);
    dirCount += w.dirCount;
    return std::move(w.folders);
}

QString number(double value, int width, bool group)
{
    QString digits = QString::number(qint64(value));
    if (group) {
        const bool negative = digits.startsWith('-');
        if (negative)
            digits.remove(0, 1);
        for (int i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, ',');
        if (negative)
            digits.prepend('-');
    }
    return digits.rightJustified(width, ' ');
}

namespace {
// Digits of a number, at least `width` of them, after `to`.
char16_t* digits(char16_t* to, int value, int width)
{
    char16_t buf[12];
    int n = 0;
    do {
        buf[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 12);
    while (n < width)
        buf[n++] = u'0';
    while (n > 0)
        *to++ = buf[--n];
    return to;
}

// The date and time of a listing's file line, "MM/dd/yyyy  hh:mm AP" as the C locale writes
// it (a listing holds one a file: written here without the locale's format parsed each time).
QString ntWhen(const QDateTime& when)
{
    // A year of other than four digits (a file dated before year 1 or after 9999) as the locale
    // writes it.
    if (!when.isValid() || when.date().year() < 1 || when.date().year() > 9999)
        return QLocale::c().toString(when, "MM/dd/yyyy  hh:mm AP");
    const QDate d = when.date();
    const QTime t = when.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    char16_t out[32];
    char16_t* p = digits(out, d.month(), 2);
    *p++ = u'/';
    p = digits(p, d.day(), 2);
    *p++ = u'/';
    p = digits(p, d.year(), 4);
    *p++ = u' ';
    *p++ = u' ';
    p = digits(p, hour12, 2);
    *p++ = u':';
    p = digits(p, t.minute(), 2);
    *p++ = u' ';
    *p++ = t.hour() < 12 ? u'A' : u'P';
    *p++ = u'M';
    return QString(reinterpret_cast<const QChar*>(out), p - out);
}
}

QString fileLine(const File& f, Layout layout, bool group)
{
    const QLocale c = QLocale::c();
    if (layout == Layout::NT) {
        // Made in one piece: a listing holds a line for every file.
        const QString when = ntWhen(f.modified), size = number(f.size, 18, group);
        QString line;
        line.reserve(when.size() + size.size() + 14 + f.name.size());
        line.append(when).append(size).append(QString(14, u' ')).append(f.name);
        return line;
    }
    const int dot = f.shortName.lastIndexOf('.');
    const QString stem = (dot >= 0 ? f.shortName.left(dot) : f.shortName).left(8);
    const QString ext = dot >= 0 ? f.shortName.mid(dot + 1).left(3) : QString();
    const QTime t = f.modified.time();
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    const QString time = QString::number(hour12).rightJustified(2, ' ') + ":" +
                         QString::number(t.minute()).rightJustified(2, '0') + (t.hour() < 12 ? "a" : "p");
    return stem.leftJustified(8, ' ') + " " + ext.leftJustified(3, ' ') + number(f.size, 14, group) + "  " +
           c.toString(f.modified.date(), "MM-dd-yy") + " " + time + " " + f.name;
}

QStringList listing(const Volume& volume, const std::vector<Folder>& folders, int dirCount,
                    Layout layout, bool group, bool recursive)
{
    const bool nt = layout == Layout::NT;
    QStringList out;
    out << (volume.label.isEmpty() ? QString(" Volume in drive %1 has no label.").arg(volume.letter)
                                   : QString(" Volume in drive %1 is %2").arg(volume.letter).arg(volume.label));
    out << " Volume Serial Number is " + volume.serial;
    const auto filesLine = [&](qint64 count, double bytes) {
        return nt ? number(count, 16, false) + " File(s) " + number(bytes, 14, group) + " bytes"
                  : number(count, 10, false) + " file(s) " + number(bytes, 14, group) + " bytes";
    };
    const auto freeLine = [&] {
        return nt ? number(dirCount, 16, false) + " Dir(s)" + number(volume.freeBytes, 16, group) + " bytes free"
                  : number(dirCount, 10, false) + " dir(s) " + number(volume.freeBytes, 15, group) + " bytes free";
    };
    qint64 totalFiles = 0;
    double totalBytes = 0;
    for (const Folder& folder : folders) {
        if (folder.files.empty())
            continue;
        if (nt)
            out << "";
        out << (nt ? " Directory of " : "Directory of ") + folder.path;
        out << "";
        double bytes = 0;
        for (const File& f : folder.files) {
            out << fileLine(f, layout, group);
            bytes += f.size;
        }
        totalFiles += qint64(folder.files.size());
        totalBytes += bytes;
        out << filesLine(qint64(folder.files.size()), bytes);
        if (recursive && !nt)
            out << "";
    }
    if (totalFiles == 0) {
        if (!folders.empty()) {
            if (nt)
                out << "";
            out << (nt ? " Directory of " : "Directory of ") + folders.front().path;
            out << "";
        }
        return out;
    }
    if (recursive) {
        if (nt)
            out << "";
        out << (nt ? "     Total Files Listed:" : "Total files listed:");
        out << filesLine(totalFiles, totalBytes);
    }
    out << freeLine();
    return out;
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
    QString text;
    constexpr qsizetype kSlice = qsizetype(256) << 10;
    textfile::decodeAppend(text, QByteArrayView(bytes).sliced(bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0), between, kSlice);
    bytes = QByteArray();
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
    const QString why = notWhole(lines);
    if (why.isEmpty())
        return QString();
    lines.clear();
    return "the listing " + drives::toShown(path) + " " + why;
}

}
