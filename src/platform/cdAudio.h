#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The audio tracks of a disc in an optical drive, shown as the system's 44-byte track files
// ("track01.cda" ...) in the root of the drive's letter. The drive map gives such a letter the
// device as its folder ("/dev/sr0"); fs asks here for the files below it. The bytes are made
// from the disc's table of contents, so the same disc gives the same bytes every time.
namespace cdAudio {

// One entry of a table of contents: a track (or the lead-out, track 0xAA) and its start sector.
struct TocEntry {
    int track = 0;
    qint64 startSector = 0;
    bool audio = true;
};
constexpr int kLeadOut = 0xAA;

// The track files of a table of contents (tracks in order, the lead-out last): the audio tracks
// only, each name with its 44 bytes.
std::vector<std::pair<QString, QByteArray>> trackFiles(const std::vector<TocEntry>& toc);

// True for a host path that names an optical drive ("/dev/sr0").
bool isOpticalDevice(const QString& hostPath);
// The track files of the disc in the drive; empty when it holds no audio disc. The table of
// contents is read at most once every two seconds.
std::vector<std::pair<QString, QByteArray>> discFiles(const QString& device);
// A path below an optical drive ("/dev/sr0/track01.cda", the name in any case): true with the
// file's bytes when the disc has that track file.
bool trackFile(const QString& hostPath, QByteArray& bytes);
// The names of the track files of the disc in the drive.
QStringList trackNames(const QString& device);
// The whole table of contents of the disc in the drive: every track, data tracks too, and the
// lead-out last. False when the drive holds no readable disc.
bool tableOfContents(const QString& device, std::vector<TocEntry>& toc);

// Tests: a reader of tables of contents in place of the drives (an empty function: the drives).
using TocReader = std::function<bool(const QString& device, std::vector<TocEntry>& toc)>;
void setTocReader(TocReader reader);

}
