#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace binfile { class Source; }
class PictureBox;

// The program's tools: file types, text, files, durations and confirmations.
namespace toolBox {

// ---- Known file types
// The known music file types: the values of "type1" onward in the settings section "fileTypes",
// up to the first missing key (or one holding "notype" in any case), at most 500. The section is
// read once and kept in memory; write it only through these functions so the kept list stays true.
QStringList fileTypes();
// Reads the section again (the settings load does, so a load always sees the store).
void reloadFileTypes();
// True when the extension (without the full stop) is a known type, compared without regard to case.
// The end marker "notype" is never a music type.
bool isMusicFileType(const QString& extension);
// Stores a type under "type" + n (n from 1).
bool saveFileType(int n, const QString& type);
// Removes every stored type (an absent section is no error).
void clearFileTypes();
// A type the user may add: 1 to 32 letters or digits, as it goes into folder listing patterns.
bool isValidFileType(const QString& type);

// ---- Text tools and path guessers
// A name safe as a file or folder name on a player: accents folded, unsafe characters dropped.
QString makeDeviceSafeName(const QString& text);
// Title guess from a long file name: the last "-" part that holds a letter, title-cased.
QString guessTitleFromFilename(const QString& fileName);
// The last folder name, title-cased ("???" for a drive root): the album guess by folder.
QString guessFromFolderName(const QString& folderPath);
// "artist" or "album" from a name made of artist, album and title joined by "-".
QString guessFromFilenameParts(const QString& partName, const QString& fileName);
// The parent folder's name ("Misc" when there is none): the artist guess by folder.
QString guessFromParentFolderName(const QString& folderPath);
// Each word (separated by blanks) with a capital first letter and the rest lower case.
QString titleCase(const QString& text);
// Texts compared as upper-case letters and digits only ("&" read as "AND"), of every script:
// compatibility forms (full- and half-width) read as what they stand for, and the accents of
// Latin, Greek and Cyrillic letters and the vowel points of Hebrew and Arabic are dropped
// ("Grüße" reads as "GRUSSE"); the marks of other scripts count (a kana voicing mark, a
// Devanagari vowel sign).
bool fuzzyEquals(const QString& first, const QString& second);
// True when the second text, reduced the same way, occurs in the first; "&" reads as "AND" in
// both. A second text of signs alone ("♥", "!!", "&") is looked for as it reads (width and case
// folded), never found everywhere; one of blanks alone is found nowhere.
bool fuzzyContains(const QString& first, const QString& second);
// The second text of fuzzyContains reduced once, for a search through many first texts:
// foundIn(first) gives fuzzyContains(first, second).
class fuzzyNeedle {
public:
    fuzzyNeedle() = default;
    explicit fuzzyNeedle(const QString& second);
    bool foundIn(const QString& first) const;

private:
    QString m_reduced;       // the second text reduced
    QString m_signs;         // a text of signs alone, as it reads
    bool m_signsAlone = false;
};
// "01 - Title" -> "Title".
QString stripLeadingNumber(const QString& text);
// Replaces every occurrence, compared without regard to case.
QString replaceText(const QString& text, const QString& searched, const QString& replacement);
// A text usable as a file name: "?", "/", "\", ":", "*" become "_"; quotes, "<", ">", "|"
// and control characters go.
QString makeFilenameSafe(const QString& text);
// A name made from outside text (tags, the CD database), without its extension, as one that
// shows in a folder: a name beginning with a dot is a hidden file, so the dots and blanks it
// begins with go; "_" for a name that is empty or nothing else.
QString visibleName(const QString& stem);
// The code of a character in the program's one-byte code page ("?" for one it lacks).
int ansiCode(QChar c);

// ---- File tools
// Prints a caption centred on a picture button (measured with the main window's lblSizer),
// over what the box shows; callers put the blank picture back first.
void printCentered(PictureBox* box, const QString& caption);
// True when a file is there: also one this program may not read (no permission), a pipe or a
// device; its length then in `length` when one is given (0 for what is no plain file). A folder
// is no file. Errors other than "file not found" are logged. The file is looked at once. A
// reader asks this before it takes a missing file for an empty one: a file that is there but
// cannot be read is never written over.
bool fileExists(const QString& path, qint64* length = nullptr);
// True when a plain file is there and this program may open it for reading (a song to play, copy
// or look into); otherwise false, logged as fileExists logs (a file without read permission:
// "70 : Permission denied").
bool fileReadable(const QString& path, qint64* length = nullptr);
// fileReadable without the log line: for the further looks at one file (its path tried on other
// drives), whose failure the first look has told already.
bool fileReadableUnlogged(const QString& path);
// Why a file cannot be opened for reading, as the old file errors name it: 53 "File not found",
// 76 "Path not found", 70 "Permission denied", 75 "Path/File access error" (a folder, a pipe);
// number 0 and no text when it can.
struct readError {
    int number = 0;
    QString text;
};
readError whyNotReadable(const QString& path);
// The drive letter of the last path at which fileExists found a file ("" before any).
QString lastFoundDrive();
// Deletes the file; true when it is gone.
bool killAndConfirm(const QString& path);
void removeEmptyFolders(const QString& folder);
// "Create Folder" of a folder picker: makes the folder `name` inside `parent`, the folder its
// list shows, and gives the new folder's path. Where it cannot (no folder shown, a name that is
// no folder's, one already there, a drive that refuses), it says why in a message box headed
// `title` and gives empty text; a folder that could not be made is logged under `procedure`.
QString makeFolderIn(const QString& parent, const QString& name, const QString& title, const QString& procedure);
QString getFileExtension(const QString& name);
// A file name as long as a file system holds it (255 bytes): a longer one is cut at a whole
// character, its extension kept, and a mark made from the whole name keeps two names that differ
// only past the cut apart.
QString fitFilename(const QString& name);
// A file name with " (n)" before its extension: "Ember.mp3" and 2 give "Ember (2).mp3"; the name
// before it is cut so that the whole still fits a file system.
QString numberedFilename(const QString& name, int n);
bool verifyFileSize(const QString& path, double size);
// Whether the text is a web address of the kind the players stream: "http://" or "https://".
bool isHttpAddress(const QString& text);
// Whether the text holds a control character (C0 or C1, DEL) or a line or paragraph separator.
bool hasControls(const QString& text);
// The text with those characters written out ("\r", "\n", "\t", "\x01", "\u2028"), so that
// it stays on one line of a log or a status bar.
QString escapeControls(const QString& text);
// The text with each of those characters as a blank.
QString blankControls(const QString& text);
// Characters blankControls has looked through since the start (tests: a view that shows a long
// text bounded bounds it before it looks).
quint64 charactersLookedForControls();
// Opens a song, a playlist (Windows paths) or a web address with the computer's own player.
// When no program there takes it, the procedure `where` logs it and the user is told. True
// when a program took it.
// Nothing is opened once the program is ending.
bool openWithSystemPlayer(const QString& where, const QString& pathOrAddress);
// Every play asked of a player (the built-in one or the computer's own) takes the next number.
// A play may wait (for the sound system, for the desktop's opener) while the user asks for
// another: only the last one asked may then say what plays.
int askPlay();
bool lastPlayAsked(int play);
// True when the copy of a file that had sourceLength bytes is there whole; otherwise logs,
// as an error of the procedure `where`, whether it is missing or of another size.
bool copyArrived(const QString& where, const QString& source, qint64 sourceLength, const QString& target);
// True when the file holds MPEG audio as a decoder finds it: frames that the next one confirms.
bool holdsMpegAudio(const QString& path);
// ">" when the version line ("<ver>3.8.0</ver>") is newer than the program, "<" older, "=" equal.
QString compareVersion(const QString& line);
// The same against a given program version; versions compare numerically part by part.
QString compareVersion(const QString& line, const QString& programVersion);
// The first line of the player's marker file on a drive ("" when there is none).
QString readDeviceTag(const QString& driveLetter);
QString getHostFromURL(const QString& address);
// A new song ID number: the seconds since midnight followed by five random digits, one that no
// song or feed item holds (heldID). When the numbers of this second keep being held, it is a
// number of a second after it.
QString makeRandomID();
// A song ID number of the same form made from seed text: the same seed gives the same number at
// every run, on every machine. A number that taken() refuses is passed over for the next one the
// seed gives; after many refusals, a new random number.
QString makeDerivedID(const QString& seed, const std::function<bool(const QString&)>& taken);

// ---- Durations and CD track files
// Every byte of a file as two upper-case hexadecimal digits (the id of a CD track); "" on failure.
QString getCDABytes(const QString& path);
// "00000101" for 5.
QString byteToBinary(unsigned char b);
// "0A" for 10.
QString byteToHex(unsigned char b);
// Seconds an MP3 file plays, from its frames (any MPEG version, behind any ID3v2 tag); 0 when
// the file cannot be read.
double getMp3Duration(const QString& path);
// The same over bytes. Bytes without confirmed frames are estimated from the first header that
// looks like one (a Xing block's average, else its rate; 128 kbit/s when there is none).
double mp3Seconds(binfile::Source& src);
// Whole seconds of any audio file whose header gives its length; 0 on failure. `measured`, when
// given, tells a length that rounds to 0 (a sound shorter than half a second) from a failure.
qint32 getAnyDuration(const QString& path, bool* measured = nullptr);

// ---- ID3v1 write
// A file operation that failed, with the old runtime's error number and text.
struct fileIOError : std::runtime_error {
    fileIOError(int number, const QString& text)
        : std::runtime_error(text.toStdString()), number(number), text(text) {}
    int number;
    QString text;
};
// Takes the ID3v2 tags at the start of an MP3 file off it (one whose "ID3" an older version made
// "000" too), so that a player finds the sound at once and reads the ID3v1 tag: the sound moves
// to the start of the file in place, which then ends that much sooner (the file needs no room
// beside it). Returns the bytes taken off; 0 when there is no tag, or when what reads as one
// holds the whole file. Traps nothing: a file that cannot be opened, read or written throws
// fileIOError (a missing file is not created); a write that failed part way leaves the file cut.
qint64 disableID3v2Tag(const QString& path);
// A 128-byte ID3v1.0 tag: "TAG", then title, artist, album (30 bytes each), year (4) and
// comment (30), each in the program's one-byte code page, cut to its width and filled with
// blanks, then the genre byte.
QByteArray makeID3v1Tag(const QString& title, const QString& artist, const QString& album, const QString& year,
                        const QString& comment, unsigned char genre);

// ---- Confirm dialog
// The answer of the last askConfirm: button 1 to 4 (0 when the window was closed without one) and
// the checkbox value when a button was pressed (1 checked, 0 not; 0 when closed).
struct ConfirmResult {
    int button = 0;
    int checked = 0;
};
const ConfirmResult& confirmResult();
// Asks in the modal window frmConfirm: up to four buttons (an empty caption hides its button)
// and a checkbox, shown checked, when its caption is not empty. The answer is in confirmResult().
void askConfirm(const QString& message, const QString& caption1, const QString& caption2,
                const QString& caption3, const QString& caption4, const QString& checkboxCaption = QString());

}
