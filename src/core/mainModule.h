#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// The base every part stands on: the debug log and errors, the status bar, the settings store,
// the genre and drive tables and the values the program shares. The start-up and shut-down
// sequence that stands on everything is app/mainModule.
namespace mainModule {

// The program version, major.minor.revision ("3.7.3"), from the build.
QString progVer();
// The OS name worked out at start-up ("XP", "98", ...).
QString osName();
void setOSName(const QString& name);

// The command line text from the process arguments: an argument that names an existing
// host file becomes its Windows path; the others are kept as they are, joined by blanks.
QString commandLineFromArgs(const QStringList& args);

// Deletes debug.log when it is larger than 5,242,880 bytes or cannot be opened (a pipe or a device
// of its name cannot be opened without waiting).
void capDebugLog();

// What the command line asks for: a feed to subscribe to, a library to open, or nothing.
struct CommandLineAction {
    enum Kind { None, Feed, Library };
    Kind kind = None;
    QString argument;
};
// One leading and one trailing double quote are removed, and the blanks around what they held;
// "feed://" in any case subscribes to "http://" and the rest; any other text is a library file
// ("/os=" switches stay in it).
CommandLineAction parseCommandLine(const QString& text);

// Appends "hh:mm:ss: message" to debug.log when the log level asks for it. A log that
// cannot be written is left alone: the failure never reaches the caller.
// A message is shown as it is given, here and wherever the program shows one (status line,
// status log, boxes): a text (a title, a tag) shows as itself, and a file name or path goes into
// the message in the form the user reads (drives::toShown), so that only a name's bytes that are
// not text show as "\xE9".
void debugLog(const QString& message, bool isError = false);
// Logs a message that a step may give for many files alike (an error met for each file of a list
// that is gone): `kind` is the message without what tells the files apart. Within a step (a
// debugLogBatch) the first few messages of each kind are written and the rest counted: when the
// step ends, one line gives the kind and how many more there were. Outside a step, as debugLog.
void debugLogAlike(const QString& message, const QString& kind, bool isError = true);
// Logs "Error in <where>() : <detail>" as an error; where is "module.procedure".
void logError(const QString& where, const QString& detail);
// A folder's listing that could not be read whole: logs "<what> could not be listed whole: <why>"
// as an error of `where`, shows it on the status line and says it in a box, with `nothingDone`
// (what was left as it was).
void listingRefused(const QString& where, const QString& what, const QString& why, const QString& nothingDone);
// While one lives, the lines of the debug log are gathered and written in one go when the last
// of these goes. A run that may log a line for each of thousands of entries (a list's load) then
// writes them without opening, looking at and closing the file for each. Where it lets the
// window answer it calls turn(), which writes what was gathered once a second: the log a user
// opens meanwhile is at most a second behind. The batches that live at once are one step: the
// messages it gives for many files alike are counted (see debugLogAlike).
class debugLogBatch {
public:
    debugLogBatch();
    ~debugLogBatch();
    debugLogBatch(const debugLogBatch&) = delete;
    debugLogBatch& operator=(const debugLogBatch&) = delete;
    static void turn();
};
// Shows a message in the main window's status bar, fading the old text out and the new one
// in, and records it in the status log. The fade runs on a timer after the call has returned:
// the caller goes on at once, and nothing else runs inside the call.
void setStatus(const QString& text, bool fade = true);
// Messages of a long step said since the window last answered, as setStatus would have said
// them one by one: each goes into the status log in turn, the last one onto the status line.
void setStatuses(const QStringList& texts, bool fade = true);
// Shows a message the user must read that came without their asking (the built-in player found
// unable to play at the start): it stands on the status line for the time it takes to read, and
// a message of the program's start given meanwhile (the library opened) goes behind it: recorded
// in the status log as it is given, and shown once the notice has been read (the last one
// given). Text put straight into the line meanwhile (a progress count) takes its place for a
// while: the notice comes back at the next message, and stands its whole time from then. A
// message given once the start has ended answers what the user does: it shows at once, and the
// notice is over. A notice given while another is read (the start runs alone, and the built-in
// player cannot play) waits for it: each stands its own time, in the order given, before what
// waits behind them; one that waits while the user's answer stands comes once the answer has
// stood for its reading time.
void setNotice(const QString& text);
// The program's start runs (true) or has ended: see setNotice.
void setStarting(bool starting);
// Tests: while a hook is set, a fade runs all its greys at once inside the call and hands each
// grey to the hook as it is set (empty function: none, the fades run on their timer).
void setFadeHook(std::function<void(int grey)> hook);
// The number of status messages given so far: the serial of the last one.
int statusSerial();
// A message with a serial from first to last that its fade has not shown yet is dropped; the
// status bar keeps the text it shows. For messages about something that ended meanwhile.
void withdrawStatus(int first, int last);
// True while a fade of the status bar runs.
bool statusFading();
// How many times the fades' timer has woken them (a fade sleeps between its looks at the clock).
quint64 statusFadeTicks();
// Takes back a message that told of something that has ended (a wait): when it is still the last
// message given, the status line is emptied at once. The status log keeps it.
void takeBackStatus(int serial);
// The program's last message ("Goodbye!"), shown as setStatus shows it: the status line keeps it,
// and messages given after it go to the status log only.
void setFinalStatus(const QString& text);
// The tip of the start-up: at once when the status line is empty; otherwise once the message it
// shows has stood in full for a few seconds, so that it can be read. When another message comes
// first, or the program ends, no tip is shown.
void showTipOnceRead();
// Shows "Tip:" and a tip: a random one, or the one after the last shown.
void showTip(bool nextInOrder);
// The tip texts, 1 to 31 (0 is never shown).
QString tipText(int index);
int lastTipIndex();

// ---- Help, game, exit question

// The exit question for the warnings in the order: library unsaved, MP3 player not synced,
// mix disc not synced, playlist not saved, feeds list not saved, files in the trash to
// delete. Empty when none holds.
QString exitQuestion(const std::array<bool, 6>& warnings);
// Asks that exit question and gives true when the exit is confirmed (OK, or no question to ask).
// While it is up the program may still end (exitQuestionUp); an OK drops, as it is given, the
// questions that wait their turn behind it: they are answered as closed and start nothing.
bool exitConfirmed(const QString& question);
bool exitQuestionUp();
// Sets the main window caption to "Velloquin " and the version.
void setMainCaption();
// Copies qrk.mg to quorrick.exe in the program folder and starts it when the copy succeeded.
void launchGame();
// Opens the help page of a topic in the desktop's web browser; a message box says when the
// help pages are not installed or no browser took the page.
void showHelp(const QString& topic);
// The help page of a topic: "help\<topic>.html" in the program folder, the contents page for a
// topic that is not in the table.
QString helpPage(const QString& topic);
// The help context of a topic, without regard to case; 0 for an unknown topic.
int helpContext(const QString& topic);
// Hours, minutes and seconds of a number of seconds, each rounded down.
std::array<double, 3> splitSeconds(double seconds);
// True from the start-up update check until the check's notice step clears it.
bool startupUpdateCheck();
void setStartupUpdateCheck(bool on);
// The maker's web site (general / "makerWebSite", default "http://velloquin.example").
QString makerWebSite();

// ---- ID3v1 genre table
// Fills the names of the ID3v1 genre byte (0 to 191); called once at start-up.
void initGenreTable();
const QStringList& genreTable();

// ---- Settings store
// Moves the values an older layout kept in the flat section "settings" to their present places.
void migrateOldSettings();
// Reads every setting into the place that holds its live value (mostly frmSettings' controls),
// with a default for each missing key; writes the first-run defaults. Never fails: a value that
// cannot be read or assigned is skipped.
void loadSettings();
// True once loadSettings has filled the settings dialog that exists now: a save before that
// would write the controls' defaults over the stored settings.
bool settingsLoaded();
// Writes the live values back, as one write of the store, and clears frmSettings' changes mark.
// Returns false when a file of the settings could not be written (when it was the store, the
// mark stays); `notWritten` then names each such file and why ("path: the disk is full"), and
// the caller reports it: a box while someone is there, the log after an end.
bool saveSettings(QStringList* notWritten = nullptr);
// saveSettings for a save the user asked for: a failure shows the "Error #" box naming the files.
bool saveSettingsOrShowError();
// True when the last load found that the built-in player cannot play; the settings dialog's
// player option reads it.
bool noWMP();
// The user chose the song player in the settings: that choice is stored from now on, even where
// this run had fallen back from the built-in player.
void songPlayerChosen();
// True while this run plays through the computer's own player in place of the built-in one
// that the user chose, because the built-in player could not play (fellBackReason says why).
bool fellBack();
QString fellBackReason();
// The player that a Play uses now. In a run that fell back, the media backend is asked again
// first, waiting in the message loop for its answer ("Waiting for the sound system to
// answer..."); once it can play, the built-in player is the one again, as the settings hold.
// Dropped when another Play was asked meanwhile or the program ended: this one plays nothing.
enum class SongPlayer { BuiltIn, System, Dropped };
SongPlayer songPlayerForPlay();
// The default template of a plugin type 0 to 5 (the burners' are empty).
QString defaultPluginScript(int pluginType);

// ---- Genre table
// The name of an ID3v1 genre byte; "" past the table.
QString genreName(int index);
// The genres a fresh genre list starts with: 0 to 115, the names of the older taggers.
constexpr int kStandardGenres = 116;
// The lowest index whose name equals the name without regard to case, else the lowest whose name
// matches it as other taggers spell it (blanks, hyphens, "&" for "And", their own spellings of
// a few names). A text of several genres, parted by "/", ";", ",", "|", "\", "&", "+", or by
// blanks and hyphens where the name with them is not a genre ("Pop Rock"), gives its first
// known genre; the first 32 parts and 512 characters are read. 12 ("Other") when none is known.
unsigned char getGenreNumber(const QString& name);
// Characters of genre texts getGenreNumber has read into lookup keys since the start (tests: a
// text is read up to its bound, however long).
quint64 genreCharactersKeyed();

// ---- Drive table and OS name
// The OS name from the system version; "/os=9x" or "/os=xp" in the command line overrides it.
QString getOSName(const QString& commandLine);
// Fills the kinds of the letters C to Y and the CD-ROM list.
void buildDriveTable();
// The kind of a path's drive: "USB", "HDD", "LAN", "CDRom", "None" or "".
QString getDriveType(const QString& path);
// Index of the last CD-ROM drive (-1 when there is none).
int getLastCDRomIndex();
// Letter of CD-ROM drive n ("" when there is none).
QString getCDRomLetter(int n);
// Index of a CD-ROM drive's letter among the first 11 (0 when it is none of them).
int getCDRomIndex(const QString& letter);

}
