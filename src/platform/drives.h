#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

// The drive map: Windows drive letters over host folders.
//
// C: is "/" by default. Volumes mounted under /media, /run/media and /mnt get free letters
// from D: on (kinds "USB", "CDRom", "LAN", "HDD"); a letter once given to a volume is recorded
// in the drives file of the user's config folder and kept for it in later runs. The user may
// set letters in that file by hand. VELLOQUIN_DRIVES ("C=/;E=/tmp/player:USB:PLAYER1")
// overrides all of it.
//
// Host names holding a character that Windows forbids in names ("<>:|?*\, the double quote,
// and the line breaks CR and LF) show inside the program with that character moved to the
// private-use code point U+F000 + its code, and go back unchanged. So a name never ends a line
// of a listing, a batch or a list file before its end.
//
// A host name whose bytes are not valid UTF-8 is held the same way: each byte that is not part
// of a valid sequence shows as U+F000 + the byte (U+F080..U+F0FF) and goes back as that byte, so
// such a name lists, opens and deletes as itself and never as another file whose name decodes
// alike. A name that holds a real character of that range (U+F000..U+F0FF, private-use
// characters some fonts use) is held by the bytes of that character, so the two forms never
// meet and a name always goes back to its own bytes. Host paths inside the program hold that
// form; the bytes of a host path for the system come from hostBytes(), and names the system
// gives are read with fromHostBytes().
namespace drives {

struct Drive {
    QChar letter;        // upper case
    QString mountPoint;  // host folder, no trailing "/" except for "/"
    QString kind;        // "HDD", "USB", "CDRom", "LAN"
    QString label;       // volume label
    // The device of the volume mounted on the folder when the map was read (-1 where the folder
    // was no mount of its own): the same folder on another device is that volume gone.
    qint64 volume = -1;
};

// One line of /proc/mounts that may get a letter.
struct Mount {
    QString device;
    QString mountPoint;
    QString fsType;
};

// The current map, sorted by letter.
const std::vector<Drive>& map();
// Reads the map again (after the environment or the mounts changed).
void reload();
// The drive of a letter, or nullptr when the letter is not mapped.
const Drive* find(QChar letter);
// True when the letter's folder was a volume of its own when the map was read and is no longer
// (unmounted or pulled out): what is left there is the empty mount point on the disk that held
// it, where nothing of the volume's belongs.
bool volumeGone(QChar letter);

// "E:\Music\a.mp3" -> "/tmp/player/Music/a.mp3"; a path on an unmapped letter gives "".
// Relative paths and host paths pass through unchanged.
QString toHost(const QString& windowsPath);
// "/tmp/player/Music/a.mp3" -> "E:\Music\a.mp3"; the letter with the longest mount point wins.
QString toWindows(const QString& hostPath);

// A path the user typed or pasted into a text box, in the drive form. A host path ("/home/me/Music",
// "~/Music", "~" alone) is mapped through the map; a drive path ("E:\Music") and "" are given
// back as they are. When no letter maps a host path, or the text is no full path at all (a
// relative name such as "music"), `path` is "" and `error` names the text for the user.
struct Typed {
    QString path;
    QString error;
};
Typed fromTyped(const QString& text);

// One name (no separators) between its host and its Windows form.
QString toWindowsName(const QString& hostName);
QString toHostName(const QString& windowsName);

// A host path or name in the form the system takes it: its own bytes.
QByteArray hostBytes(QStringView hostPath);
// A name or path as the system gives it, losslessly: hostBytes() gives the same bytes back.
QString fromHostBytes(QByteArrayView bytes);
// The process's arguments after the program's name, each as its bytes (see fromHostBytes): a
// file name that is not UTF-8 is still that file's name.
QStringList argumentsOf(int argc, char** argv);
// The working folder as a host path, held as its bytes.
QString workingFolder();
// The file address of a host path, each byte of its name as itself ("file:///m/a%E9.mp3").
QByteArray fileUrl(QStringView hostPath);
// The host path of a local file address, read as bytes (the inverse of fileUrl).
QString fromFileUrl(const QUrl& url);
// Whether a path holds a byte that is not text (see above).
bool holdsBytes(QStringView path);
// A path or name as the user reads it: characters that a name holds in its in-program form only
// (see toWindowsName, and the real characters held by their bytes) are given back as the real
// characters, and each byte that is not text shows as "\xE9" (a form no character has, so
// such a name never reads like one that holds U+FFFD or any other character). A line break
// shows so too, "\x0A" or "\x0D": one line of text never shows a name as two.
QString toShown(const QString& pathOrName);
// The in-program form of a real text made into a name (a title, a shown name): each character of
// the stand-ins' range is held by its bytes, so it reaches the disk as itself.
QString fromText(const QString& text);

// The system drive type of a letter's root, in the old numbering: 1 no root folder,
// 2 removable ("USB"), 3 fixed ("HDD"), 4 remote ("LAN"), 5 CD-ROM ("CDRom").
int driveType(QChar letter);
// Volume label, total and free bytes of a letter's volume ("" and 0 when unmapped).
QString volumeLabel(QChar letter);
double capacity(QChar letter);
double freeBytes(QChar letter);

// The map in the VELLOQUIN_DRIVES form, for processes the program starts.
QString serialize();

// The parts of the map building that tests can feed directly.
// Mounted volumes under /media, /run/media and /mnt ("\040" and the like unescaped).
std::vector<Mount> parseMounts(const QByteArray& procMounts);
// The kind of a mounted volume: its file system type, then the bus of its device.
QString kindOf(const Mount& m);
// Lines of the drives file: "X=/host/folder" records a volume's letter (mapped while a volume
// is mounted there); "X=/host/folder:KIND[:LABEL]" maps a folder by hand. Volumes without a
// line get the first free letter from D to Y and a new line. Returns the map, sorted.
std::vector<Drive> buildMap(const std::vector<Drive>& volumes, QStringList& fileLines);
// The map from the drives file at path and the volumes; the letters given to new volumes are
// added to the file, whose own bytes stay as they were. A file there that could not be read is
// not written.
std::vector<Drive> mapFromFile(const QString& path, const std::vector<Drive>& volumes);
// The drives file: $XDG_CONFIG_HOME/velloquin/drives.
QString drivesFile();

}
