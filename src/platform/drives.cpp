#include "platform/drives.h"
#include "platform/cdAudio.h"
#include "platform/fs.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace drives {
namespace {
std::vector<Drive> g_map;
bool g_loaded = false;

constexpr char16_t kPrivateBase = 0xF000;

// True when QDir::cleanPath would give the path back as it is: no empty, "." or ".." name and
// no "/" at the end (but for "/" itself). Nearly every path the program maps is so already.
bool isClean(QStringView p)
{
    const qsizetype n = p.size();
    if (n == 0)
        return false;
    if (n == 1)
        return p != u".";
    if (p.endsWith(u'/'))
        return false;
    // Each name, from one "/" to the next: none empty (but before a leading "/"), "." or "..".
    const char16_t* const c = p.utf16();
    for (qsizetype i = 0, start = 0; i <= n; ++i) {
        if (i < n && c[i] != u'/')
            continue;
        const qsizetype length = i - start;
        if ((length == 0 && i > 0) || (length == 1 && c[start] == u'.') ||
            (length == 2 && c[start] == u'.' && c[start + 1] == u'.'))
            return false;
        start = i + 1;
    }
    return true;
}

QString cleanMount(const QString& p)
{
    if (isClean(p))
        return p;
    QString c = QDir::cleanPath(p);
    if (c.isEmpty())
        c = "/";
    return c;
}

// A character Windows forbids in names (see toWindowsName). A line break is one too: a name
// that holds one would end its line in a listing, a batch or a list file.
bool forbidden(char16_t c)
{
    switch (c) {
    case u'"': case u'<': case u'>': case u':': case u'|': case u'?': case u'*': case u'\\':
    case u'\r': case u'\n': return true;
    default: return false;
    }
}

// A line break as it shows inside the program: never shown as itself (see toShown).
bool mappedBreak(char16_t u) { return u == kPrivateBase + u'\r' || u == kPrivateBase + u'\n'; }

// A forbidden character as it shows inside the program.
bool mappedChar(char16_t u)
{
    return u > kPrivateBase && u < kPrivateBase + 0x80 && forbidden(char16_t(u - kPrivateBase));
}

// A byte of a host name that is not text, as it shows inside the program.
constexpr char16_t kByteBase = kPrivateBase + 0x80;
bool byteChar(char16_t u) { return u >= kByteBase && u <= kPrivateBase + 0xFF; }

// A code point of the range the stand-ins are taken from (U+F000..U+F0FF).
bool standInRange(char32_t cp) { return cp >= kPrivateBase && cp <= kPrivateBase + 0xFF; }

// The length of the valid UTF-8 sequence at b[i] (0 when there is none), and its code point.
// A sequence for a code of the stand-ins' range counts as invalid: its bytes are held one by one,
// so that a stand-in never meets a real character of the same code (toShown shows them as that
// character again). With `inRangeOnly`, only such a sequence counts.
int utf8Sequence(const unsigned char* b, qsizetype n, qsizetype i, char32_t& cp, bool inRangeOnly = false)
{
    const unsigned char c = b[i];
    int len = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || standInRange(cp) != inRangeOnly)
        return 0;
    return len;
}

// The map's generation: each reading of it makes a new one.
int g_generation = 0;

// The last path toWindows gave, and the host path it came from, which toHost gives back for it
// (a load maps each entry's path to its Windows form and then looks at the file by that).
struct LastMapped {
    int generation = -1;
    QString windows, host;
};
thread_local LastMapped t_lastMapped;

// "X=/folder[:KIND[:LABEL]]" -> a drive; false when the line is no such entry.
bool parseEntry(const QString& line, Drive& d, bool& hasKind)
{
    const QString item = line.trimmed();
    if (item.size() < 3 || item.at(1) != '=' || !item.at(0).isLetter() || item.at(0).unicode() > 'z')
        return false;
    const QStringList parts = item.mid(2).split(':');
    if (parts.value(0).isEmpty())
        return false;
    d.letter = item.at(0).toUpper();
    d.mountPoint = cleanMount(parts.value(0));
    hasKind = parts.size() > 1 && !parts.value(1).isEmpty();
    d.kind = hasKind ? parts.value(1) : QString("HDD");
    d.label = parts.value(2);
    return true;
}

void sortMap(std::vector<Drive>& m)
{
    std::sort(m.begin(), m.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
}

// "\040" and the other octal escapes of /proc/mounts.
QString unescapeMount(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && v >= 0 && v < 256) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return fromHostBytes(out);
}

// "\x20" and the other hex escapes of udev's link names.
QString unescapeHex(const QByteArray& name)
{
    QByteArray out;
    for (int i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int v = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(name[i]);
    }
    return QString::fromUtf8(out);
}

// The label of a block device, from /dev/disk/by-label.
QString labelOfDevice(const QString& device)
{
    if (!device.startsWith("/dev/"))
        return QString();
    const QString target = QFileInfo(device).canonicalFilePath();
    QDirIterator it("/dev/disk/by-label", QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().canonicalFilePath() == target)
            return unescapeHex(it.fileName().toUtf8());
    }
    return QString();
}

// The device of the file system a host folder lies on; -1 where it cannot be looked at.
qint64 deviceOf(const QString& hostPath)
{
    struct stat st {};
    if (::stat(hostBytes(hostPath).constData(), &st) != 0)
        return -1;
    return qint64(st.st_dev);
}

// Notes which folders of the map are volumes of their own: a folder on another device than
// the folder that holds it.
void noteVolumes(std::vector<Drive>& map)
{
    for (Drive& d : map) {
        d.volume = -1;
        if (d.mountPoint == u"/" || !d.mountPoint.startsWith(u'/'))
            continue;
        const qint64 own = deviceOf(d.mountPoint);
        const qint64 above = deviceOf(d.mountPoint.left(std::max<qsizetype>(1, d.mountPoint.lastIndexOf(u'/'))));
        if (own >= 0 && above >= 0 && own != above)
            d.volume = own;
    }
}

bool gone(const Drive& d)
{
    return d.volume >= 0 && deviceOf(d.mountPoint) != d.volume;
}

std::vector<Drive> mountedVolumes()
{
    QFile f("/proc/mounts");
    std::vector<Drive> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray mounts = f.readAll();
    for (const Mount& m : parseMounts(mounts)) {
        QString label = labelOfDevice(m.device);
        if (label.isEmpty())
            label = QFileInfo(m.mountPoint).fileName();
        out.push_back({QChar(), m.mountPoint, kindOf(m), label});
    }
    // Optical drives that are not mounted (empty, or holding an audio CD) get a letter of their
    // own, with the device as their folder: their root shows the track files of an audio disc.
    const QStringList optical = QDir("/sys/class/block").entryList({"sr*"}, QDir::AllEntries | QDir::System);
    for (const QString& name : optical) {
        const QString device = "/dev/" + name;
        if (cdAudio::isOpticalDevice(device) && QFileInfo::exists(device) && !mounts.contains((device + " ").toUtf8()))
            out.push_back({QChar(), device, "CDRom", QString()});
    }
    return out;
}

void load()
{
    g_map.clear();
    const QString env = qEnvironmentVariable("VELLOQUIN_DRIVES");
    if (!env.isEmpty()) {
        for (const QString& item : env.split(';', Qt::SkipEmptyParts)) {
            Drive d;
            bool hasKind = false;
            if (parseEntry(item, d, hasKind))
                g_map.push_back(d);
        }
        sortMap(g_map);
    } else {
        g_map = mapFromFile(drivesFile(), mountedVolumes());
    }
    noteVolumes(g_map);
    // Labels of folders mapped without one come from their volume.
    for (Drive& d : g_map)
        if (d.label.isEmpty() && d.mountPoint == "/")
            d.label = labelOfDevice(QStorageInfo("/").device());
    g_loaded = true;
    ++g_generation;
}
}

const std::vector<Drive>& map()
{
    if (!g_loaded)
        load();
    return g_map;
}

void reload()
{
    load();
}

bool volumeGone(QChar letter)
{
    const Drive* d = find(letter);
    return d && gone(*d);
}

const Drive* find(QChar letter)
{
    letter = letter.toUpper();
    for (const Drive& d : map())
        if (d.letter == letter)
            return &d;
    return nullptr;
}

QByteArray hostBytes(QStringView hostPath)
{
    const auto first = std::find_if(hostPath.begin(), hostPath.end(), [](QChar c) { return byteChar(c.unicode()); });
    if (first == hostPath.end())
        return hostPath.toUtf8();
    QByteArray out;
    out.reserve(hostPath.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i < hostPath.size(); ++i) {
        const char16_t u = hostPath.at(i).unicode();
        if (!byteChar(u))
            continue;
        out += hostPath.mid(from, i - from).toUtf8();
        out += char(u - kPrivateBase);
        from = i + 1;
    }
    out += hostPath.mid(from).toUtf8();
    return out;
}

QString fromHostBytes(QByteArrayView bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    if (std::all_of(b, b + n, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(bytes);
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        if (b[i] < 0x80) {
            out += QChar(char16_t(b[i++]));
            continue;
        }
        char32_t cp = 0;
        const int len = utf8Sequence(b, n, i, cp);
        if (len == 0) {
            out += QChar(char16_t(kPrivateBase + b[i++]));
            continue;
        }
        // The character itself: a decoder of UTF-32 text would take a U+FEFF here for a
        // byte-order mark and drop it, and the name would be another file's.
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray fileUrl(QStringView hostPath)
{
    return "file://" + hostBytes(hostPath).toPercentEncoding("/");
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList out;
    for (int i = 1; i < argc && argv[i]; ++i)
        out << fromHostBytes(QByteArrayView(argv[i]));
    return out;
}

QString workingFolder()
{
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    return fromHostBytes(QByteArrayView(buffer.data()));
}

QString fromFileUrl(const QUrl& url)
{
    return fromHostBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool holdsBytes(QStringView path)
{
    return std::any_of(path.begin(), path.end(), [](QChar c) { return byteChar(c.unicode()); });
}

QString toShown(const QString& pathOrName)
{
    if (std::none_of(pathOrName.begin(), pathOrName.end(), [](QChar c) { return standInRange(c.unicode()); }))
        return pathOrName;
    QString out;
    out.reserve(pathOrName.size() + 8);
    const qsizetype n = pathOrName.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t u = pathOrName.at(i).unicode();
        if (mappedBreak(u)) {
            out += QStringLiteral("\\x0") + QChar(u == kPrivateBase + u'\r' ? u'D' : u'A');
            ++i;
            continue;
        }
        if (mappedChar(u)) {
            out += QChar(char16_t(u - kPrivateBase));
            ++i;
            continue;
        }
        if (!byteChar(u)) {
            out += QChar(u);
            ++i;
            continue;
        }
        // A run of bytes: the real characters of the stand-ins' range they spell show as
        // themselves, every other byte as "\xNN".
        QByteArray run;
        for (; i < n && byteChar(pathOrName.at(i).unicode()); ++i)
            run += char(pathOrName.at(i).unicode() - kPrivateBase);
        const auto* b = reinterpret_cast<const unsigned char*>(run.constData());
        for (qsizetype k = 0; k < run.size();) {
            char32_t cp = 0;
            if (utf8Sequence(b, run.size(), k, cp, true) == 3) {
                out += QChar(char16_t(cp));
                k += 3;
            } else {
                out += QStringLiteral("\\x") + QString::number(b[k++], 16).toUpper();
            }
        }
    }
    return out;
}

QString fromText(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return standInRange(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!standInRange(c.unicode())) {
            out += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            out += QChar(char16_t(kPrivateBase + static_cast<unsigned char>(byte)));
    }
    return out;
}

QString toWindowsName(const QString& hostName)
{
    if (std::none_of(hostName.begin(), hostName.end(), [](QChar c) { return forbidden(c.unicode()); }))
        return hostName;
    QString out = hostName;
    for (QChar& c : out)
        if (forbidden(c.unicode()))
            c = QChar(char16_t(kPrivateBase + c.unicode()));
    return out;
}

QString toHostName(const QString& windowsName)
{
    if (std::none_of(windowsName.begin(), windowsName.end(), [](QChar c) { return mappedChar(c.unicode()); }))
        return windowsName;
    QString out = windowsName;
    for (QChar& c : out)
        if (mappedChar(c.unicode()))
            c = QChar(char16_t(c.unicode() - kPrivateBase));
    return out;
}

namespace {
// "X:", "X:\\…" or "X:/…": a path from the root of a drive.
bool isDrivePath(const QString& text)
{
    return text.size() >= 2 && text.at(1) == u':' && text.at(0).unicode() < 0x80 && text.at(0).isLetter() &&
           (text.size() == 2 || text.at(2) == u'\\' || text.at(2) == u'/');
}
}

Typed fromTyped(const QString& text)
{
    QString host;
    if (text.startsWith(u'/'))
        host = text;
    else if (text == u"~" || text.startsWith(u"~/"))
        host = QDir::homePath() + text.mid(1);
    else if (text.isEmpty() || isDrivePath(text))
        return {text, QString()};
    else
        return {QString(), "\"" + text + "\" is not a full path: give the whole path, from a drive (\"C:\\Music\") or from \"/\"."};
    const QString mapped = toWindows(host);
    if (mapped.isEmpty())
        return {QString(), "No drive letter holds the path \"" + text + "\"."};
    return {mapped, QString()};
}

// Both conversions write each character once into a text made at its longest (a load maps
// thousands of paths).
QString toHost(const QString& windowsPath)
{
    if (windowsPath.size() < 2 || windowsPath.at(1) != ':' || !windowsPath.at(0).isLetter())
        return windowsPath;
    if (t_lastMapped.generation == g_generation && windowsPath == t_lastMapped.windows)
        return t_lastMapped.host;
    const Drive* d = find(windowsPath.at(0));
    if (!d)
        return QString();
    // The mount point, then the names after "X:" joined by single "/" (runs of "\\" and "/"
    // are one, those at either end none), each name in its host form (see toHostName).
    const QString& mount = d->mountPoint;
    const qsizetype lead = mount == u"/" ? 1 : mount.size() + 1;
    QString out(lead + windowsPath.size() - 2, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    std::copy(mount.utf16(), mount.utf16() + mount.size(), begin);
    begin[lead - 1] = u'/';
    char16_t* w = begin + lead;
    bool separator = true; // a "/" was the last character written
    const char16_t* r = QStringView(windowsPath).utf16() + 2;
    for (const char16_t* const end = r - 2 + windowsPath.size(); r != end; ++r) {
        const char16_t c = *r;
        if (c == u'\\' || c == u'/') {
            if (!separator)
                *w++ = u'/';
            separator = true;
        } else {
            *w++ = mappedChar(c) ? char16_t(c - kPrivateBase) : c;
            separator = false;
        }
    }
    if (w == begin + lead)
        return mount;
    if (separator)
        --w;
    out.truncate(w - begin);
    return out;
}

QString toWindows(const QString& hostPath)
{
    const QString p = cleanMount(hostPath);
    const Drive* best = nullptr;
    for (const Drive& d : map()) {
        const QString& m = d.mountPoint;
        const bool inside = m == u"/" || (p.startsWith(m) && (p.size() == m.size() || p.at(m.size()) == '/'));
        if (inside && (!best || m.size() > best->mountPoint.size()))
            best = &d;
    }
    if (!best)
        return QString();
    // The names below the mount point, each mapped (see toWindowsName), joined by "\\".
    const QStringView rest = QStringView(p).mid(best->mountPoint == u"/" ? 1 : std::min(p.size(), best->mountPoint.size() + 1));
    QString out(3 + rest.size(), Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    begin[0] = best->letter.unicode();
    begin[1] = u':';
    begin[2] = u'\\';
    char16_t* w = begin + 3;
    bool separator = true; // a "\\" was the last character written
    bool privateUse = false; // a character toHost would read as a forbidden one
    for (const QChar ch : rest) {
        const char16_t c = ch.unicode();
        if (c == u'/') {
            if (!separator)
                *w++ = u'\\';
            separator = true;
        } else {
            *w++ = forbidden(c) ? char16_t(kPrivateBase + c) : c;
            privateUse = privateUse || mappedChar(c);
            separator = false;
        }
    }
    if (w - begin > 3 && separator)
        --w;
    out.truncate(w - begin);
    // The path goes back to this host path unless the letter names another drive first, a name
    // holds such a character or the path is not below the mount point as written (a relative
    // path "below" "/").
    if (!privateUse && find(best->letter) == best && (best->mountPoint != u"/" || p.startsWith(u'/')))
        t_lastMapped = {g_generation, out, p};
    return out;
}

int driveType(QChar letter)
{
    const Drive* d = find(letter);
    if (!d)
        return 1;
    if (cdAudio::isOpticalDevice(d->mountPoint))
        return 5;
    if (!QFileInfo(d->mountPoint).isDir())
        return 1;
    if (d->kind.compare("USB", Qt::CaseInsensitive) == 0)
        return 2;
    if (d->kind.compare("HDD", Qt::CaseInsensitive) == 0)
        return 3;
    if (d->kind.compare("LAN", Qt::CaseInsensitive) == 0)
        return 4;
    if (d->kind.compare("CDRom", Qt::CaseInsensitive) == 0)
        return 5;
    return 0;
}

QString volumeLabel(QChar letter)
{
    const Drive* d = find(letter);
    if (d && cdAudio::isOpticalDevice(d->mountPoint))
        return cdAudio::discFiles(d->mountPoint).empty() ? QString() : QString("Audio CD");
    return d ? d->label : QString();
}

// The sizes are asked of the file system that holds the letter's folder itself: a folder that
// no line of the mount table names (a chroot or container shows only its own mounts, often
// without "/") is measured all the same.
double capacity(QChar letter)
{
    const Drive* d = find(letter);
    if (!d || cdAudio::isOpticalDevice(d->mountPoint))
        return 0;
    struct statvfs s {};
    if (::statvfs(hostBytes(d->mountPoint).constData(), &s) != 0)
        return 0;
    return double(s.f_blocks) * double(s.f_frsize);
}

double freeBytes(QChar letter)
{
    const Drive* d = find(letter);
    if (!d || cdAudio::isOpticalDevice(d->mountPoint))
        return 0;
    struct statvfs s {};
    if (::statvfs(hostBytes(d->mountPoint).constData(), &s) != 0)
        return 0;
    return double(s.f_bavail) * double(s.f_frsize); // what a user may write: the root reserve left out
}

QString serialize()
{
    QStringList items;
    for (const Drive& d : map()) {
        // ":" and ";" would break the form; such a folder stays unmapped in the child.
        if (d.mountPoint.contains(':') || d.mountPoint.contains(';'))
            continue;
        // A volume gone since the map was read is mapped nowhere: the child writes nothing under
        // its empty mount point.
        if (gone(d))
            continue;
        QString label = d.label;
        label.remove(':').remove(';');
        items << QString(d.letter) + "=" + d.mountPoint + ":" + d.kind + ":" + label;
    }
    return items.join(';');
}

std::vector<Mount> parseMounts(const QByteArray& procMounts)
{
    std::vector<Mount> out;
    for (const QByteArray& line : procMounts.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 3)
            continue;
        Mount m{unescapeMount(f[0]), cleanMount(unescapeMount(f[1])), QString::fromUtf8(f[2])};
        const QString& mp = m.mountPoint;
        if (mp.startsWith("/media/") || mp.startsWith("/run/media/") || mp.startsWith("/mnt/"))
            out.push_back(m);
    }
    return out;
}

QString kindOf(const Mount& m)
{
    static const QStringList optical = {"iso9660", "udf"};
    static const QStringList remote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs",
                                       "fuse.sshfs", "sshfs", "davfs", "fuse.davfs", "fuse.rclone"};
    if (optical.contains(m.fsType) || m.device.startsWith("/dev/sr"))
        return "CDRom";
    if (remote.contains(m.fsType) || m.device.startsWith("//"))
        return "LAN";
    if (m.device.startsWith("/dev/")) {
        // The whole disk of a partition: /sys/class/block/sdb1 -> its parent sdb.
        const QString name = QFileInfo(QFileInfo(m.device).canonicalFilePath()).fileName();
        QString sys = QFileInfo("/sys/class/block/" + name).canonicalFilePath();
        if (!sys.isEmpty()) {
            if (QFileInfo::exists(sys + "/partition"))
                sys = QFileInfo(sys).absolutePath();
            QFile removable(sys + "/removable");
            const bool isRemovable = removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
            if (isRemovable || sys.contains("/usb"))
                return "USB";
        }
    }
    return "HDD";
}

std::vector<Drive> buildMap(const std::vector<Drive>& volumes, QStringList& fileLines)
{
    std::vector<Drive> result;
    std::vector<Drive> recorded;
    QString taken;
    bool haveC = false;
    for (const QString& line : fileLines) {
        Drive d;
        bool hasKind = false;
        if (!parseEntry(line, d, hasKind) || taken.contains(d.letter))
            continue;
        taken += d.letter;
        if (hasKind || d.letter == 'C') {
            haveC = haveC || d.letter == 'C';
            result.push_back(d);
        } else {
            recorded.push_back(d);
        }
    }
    if (!haveC && !taken.contains('C')) {
        result.push_back({QChar('C'), "/", "HDD", QString()});
        taken += 'C';
    }
    for (const Drive& v : volumes) {
        auto hit = std::find_if(recorded.begin(), recorded.end(),
                                [&](const Drive& r) { return r.mountPoint == v.mountPoint; });
        QChar letter;
        if (hit != recorded.end()) {
            letter = hit->letter;
        } else {
            for (char c = 'D'; c <= 'Y'; ++c)
                if (!taken.contains(QChar(c))) {
                    letter = QChar(c);
                    break;
                }
            if (letter.isNull())
                continue; // every letter is in use: the volume stays under C:
            taken += letter;
            recorded.push_back({letter, v.mountPoint, v.kind, v.label});
            fileLines << QString(letter) + "=" + v.mountPoint;
        }
        result.push_back({letter, v.mountPoint, v.kind, v.label});
    }
    sortMap(result);
    return result;
}

std::vector<Drive> mapFromFile(const QString& path, const std::vector<Drive>& volumes)
{
    QByteArray bytes;
    QFile in(path);
    bool unread = false; // there, but not read whole: never written over
    if (in.open(QIODevice::ReadOnly)) {
        bytes = in.readAll();
        unread = in.error() != QFileDevice::NoError;
    } else {
        unread = in.exists();
    }
    QStringList lines;
    // A line ends at CR LF, CR or LF (the empty lines between CR and LF are passed over).
    for (const QByteArray& raw : QByteArray(bytes).replace('\r', '\n').split('\n'))
        if (!raw.trimmed().isEmpty())
            lines << QString::fromUtf8(raw).trimmed();
    const qsizetype known = lines.size();
    std::vector<Drive> map = buildMap(volumes, lines);
    if (lines.size() == known)
        return map;
    if (unread) {
        qWarning("The drives file %s could not be read; the letters of new volumes are not recorded",
                 qPrintable(path));
        return map;
    }
    // The new letters are added after the file's own bytes, which stay as they were: a line the
    // map cannot read (a note, a name in another encoding) is still the user's.
    // They end as the file's own lines do (its first line end; LF in a file that has none).
    QByteArray end = "\n";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' || bytes.at(i) == '\r') {
            end = bytes.at(i) == '\n' ? "\n" : bytes.mid(i, 2) == "\r\n" ? "\r\n" : "\r";
            break;
        }
    }
    QByteArray out = bytes;
    if (!out.isEmpty() && !out.endsWith('\n') && !out.endsWith('\r'))
        out += end;
    for (qsizetype i = known; i < lines.size(); ++i)
        out += lines[i].toUtf8() + end;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(out);
        fs::commitWhole(file);
    }
    return map;
}

QString drivesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/velloquin/drives";
}

}
