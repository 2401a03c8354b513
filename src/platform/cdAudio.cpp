/*
 * Makes the 44-byte RIFF "CDDA" track files of an audio disc out of its table of contents, which
 * comes from the Linux CD-ROM ioctls or from a reader set by setTocReader. disc() keeps each
 * device's table and files in g_cache for two seconds, and discFiles, tableOfContents, trackFile
 * and trackNames all go through it once isOpticalDevice accepts the path. setTocReader empties the
 * cache, so the next call reads with the new reader.
 */
#include "platform/cdAudio.h"
#include <QFile>
#include <chrono>
#include <map>

#ifdef __linux__
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace cdAudio {
namespace {
// Added to a start sector before it is written as minute, second and frame: sector 0 becomes 150,
// which putMSF writes as 0:02:00.
constexpr qint64 kLeadIn = 150;

// Least significant byte first.
void put32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Frame, second and minute of a sector count.
void putMSF(QByteArray& b, int at, qint64 frames)
{
    // Example: 4650 gives frame 0, second 62 % 60 = 2 and minute 4650 / 4500 = 1, so 1:02:00.
    b[at] = char(frames % 75);
    b[at + 1] = char((frames / 75) % 60);
    b[at + 2] = char(frames / 4500);
    b[at + 3] = 0;
}

// A serial number of the disc made from its table of contents.
quint32 discSerial(const std::vector<TocEntry>& toc)
{
    quint32 serial = 0;
    int tracks = 0;
    for (const TocEntry& e : toc) {
        if (e.track == kLeadOut)
            continue;
        const qint64 f = e.startSector + kLeadIn;
        // Each audio or data track's position, packed as minute, second and frame, is summed; the
        // sum wraps in 32 bits.
        serial += quint32((f / 4500) << 16 | ((f / 75) % 60) << 8 | (f % 75));
        ++tracks;
    }
    // With fewer than three tracks, the span from the first entry to the last is added as well;
    // the last entry is the lead-out when the table has one.
    if (tracks < 3 && !toc.empty())
        serial += quint32(toc.back().startSector - toc.front().startSector);
    return serial;
}

// Empty unless a test sets it; while empty, the drive itself is read.
TocReader g_reader;

bool readToc(const QString& device, std::vector<TocEntry>& toc)
{
    toc.clear();
    if (g_reader)
        return g_reader(device, toc);
#ifdef __linux__
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK;
    cdrom_tochdr header{};
    ok = ok && ::ioctl(fd, CDROMREADTOCHDR, &header) == 0 && header.cdth_trk0 >= 1 &&
         header.cdth_trk1 >= header.cdth_trk0 && header.cdth_trk1 <= 99;
    // One step past the last track reads the lead-out's entry, so its sector ends the last track.
    for (int t = header.cdth_trk0; ok && t <= header.cdth_trk1 + 1; ++t) {
        cdrom_tocentry entry{};
        entry.cdte_track = quint8(t > header.cdth_trk1 ? CDROM_LEADOUT : t);
        entry.cdte_format = CDROM_LBA;
        ok = ::ioctl(fd, CDROMREADTOCENTRY, &entry) == 0 && entry.cdte_addr.lba >= 0;
        if (ok)
            toc.push_back({entry.cdte_track == CDROM_LEADOUT ? kLeadOut : int(entry.cdte_track),
                           qint64(entry.cdte_addr.lba), (entry.cdte_ctrl & CDROM_DATA_TRACK) == 0});
    }
    ::close(fd);
    // Any failed entry leaves no partial table.
    if (!ok)
        toc.clear();
    return ok;
#else
    Q_UNUSED(device);
    return false;
#endif
}

struct Cached {
    std::chrono::steady_clock::time_point at;
    std::vector<TocEntry> toc;
    std::vector<std::pair<QString, QByteArray>> files;
};
std::map<QString, Cached> g_cache;

// The disc in the drive, read again when the last reading is two seconds old.
const Cached& disc(const QString& device)
{
    const auto now = std::chrono::steady_clock::now();
    auto it = g_cache.find(device);
    // A failed reading is cached too, as an empty table, so a drive with no disc is asked again
    // only after two seconds.
    if (it != g_cache.end() && now - it->second.at < std::chrono::seconds(2))
        return it->second;
    Cached c{now, {}, {}};
    if (readToc(device, c.toc))
        c.files = trackFiles(c.toc);
    else
        c.toc.clear();
    // The reference stays valid until the next reading of this device or setTocReader.
    return g_cache[device] = std::move(c);
}
}

void setTocReader(TocReader reader)
{
    g_reader = std::move(reader);
    g_cache.clear();
}

std::vector<std::pair<QString, QByteArray>> trackFiles(const std::vector<TocEntry>& toc)
{
    std::vector<std::pair<QString, QByteArray>> out;
    const quint32 serial = discSerial(toc);
    // Each track's length is the next entry's start minus its own, so the last entry (the
    // lead-out) makes no file.
    for (size_t i = 0; i + 1 < toc.size(); ++i) {
        const TocEntry& e = toc[i];
        if (!e.audio || e.track < 1 || e.track > 99)
            continue;
        const qint64 length = toc[i + 1].startSector - e.startSector;
        if (length <= 0)
            continue;
        QByteArray b(44, '\0');
        b.replace(0, 4, "RIFF");
        // The RIFF size 36 is the 44 bytes less the first 8; the fmt chunk holds 24 bytes.
        put32(b, 4, 36);
        b.replace(8, 8, "CDDAfmt ");
        put32(b, 16, 24);
        b[20] = 1; // format version
        b[22] = char(e.track);
        put32(b, 24, serial);
        put32(b, 28, quint32(e.startSector));
        put32(b, 32, quint32(length));
        putMSF(b, 36, e.startSector + kLeadIn);
        putMSF(b, 40, length);
        // Track 3 is named "Track03.cda".
        out.emplace_back(QString("Track%1.cda").arg(e.track, 2, 10, QChar('0')), b);
    }
    return out;
}

bool isOpticalDevice(const QString& hostPath)
{
    // "/dev/sr" is 7 characters long: at least one character must follow, and every one of them
    // must be a digit ("/dev/sr0" passes, "/dev/sr0a" does not).
    if (!hostPath.startsWith(QLatin1String("/dev/sr")) || hostPath.size() == 7)
        return false;
    for (qsizetype i = 7; i < hostPath.size(); ++i)
        if (!hostPath[i].isDigit())
            return false;
    return true;
}

std::vector<std::pair<QString, QByteArray>> discFiles(const QString& device)
{
    if (!isOpticalDevice(device))
        return {};
    return disc(device).files;
}

bool tableOfContents(const QString& device, std::vector<TocEntry>& toc)
{
    toc.clear();
    if (!isOpticalDevice(device))
        return false;
    toc = disc(device).toc;
    return !toc.empty();
}

bool trackFile(const QString& hostPath, QByteArray& bytes)
{
    if (!hostPath.startsWith(QLatin1String("/dev/sr")))
        return false;
    // "/dev/sr0/track01.cda" splits into the device "/dev/sr0" and the name "track01.cda".
    const int slash = hostPath.lastIndexOf('/');
    if (!isOpticalDevice(hostPath.left(slash)))
        return false;
    const QString name = hostPath.mid(slash + 1);
    for (const auto& [file, data] : discFiles(hostPath.left(slash)))
        if (file.compare(name, Qt::CaseInsensitive) == 0) {
            bytes = data;
            return true;
        }
    return false;
}

QStringList trackNames(const QString& device)
{
    QStringList names;
    for (const auto& f : discFiles(device))
        names << f.first;
    return names;
}

}
