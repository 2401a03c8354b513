#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// The drive map: Windows drive letters over host folders. C: is "/" unless
// VELLOQUIN_DRIVES says otherwise ("C=/;E=/tmp/player:USB:PLAYER1").
namespace drives {

struct Drive {
    QChar letter;        // upper case
    QString mountPoint;  // host folder, no trailing "/" except for "/"
    QString kind;        // "HDD", "USB", "CDRom", "LAN"
    QString label;       // volume label
};

// The current map, sorted by letter.
const std::vector<Drive>& map();
// Reads the map again (after the environment or the mounts changed).
void reload();

// "E:\Music\a.mp3" -> "/tmp/player/Music/a.mp3"; a path on an unmapped letter gives "".
// Relative paths and host paths pass through unchanged.
QString toHost(const QString& windowsPath);
// "/tmp/player/Music/a.mp3" -> "E:\Music\a.mp3"; the letter with the longest mount point wins.
QString toWindows(const QString& hostPath);

}
