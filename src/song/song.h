#pragma once
#include "core/heldID.h"
#include "core/toolBox.h"
#include "song/songTexts.h"
#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace binfile { class FileSource; class Folder; }
namespace fs { class BlockReader; }

// A text file being written: lines appended as UTF-8, each ended by CR LF. The record,
// playlist and HTML writers of a song append to one; its owner writes the bytes out, or has
// them handed to it a block at a time (sendEvery).
class textOut {
public:
    textOut() = default;
    textOut(const textOut&) = delete;
    textOut& operator=(const textOut&) = delete;
    void writeLine(QStringView line);
    void writeLine(const char* line) { writeLatin1(line); endLine(); }
    // Appends text as it stands (no line end).
    void write(QStringView text);
    void writeLatin1(const char* text) { m_bytes += text; }
    void endLine()
    {
        m_bytes += "\r\n";
        if (m_block > 0 && m_bytes.size() >= m_block)
            sendBlock();
    }
    QByteArray& bytes() { return m_bytes; }
    const QByteArray& bytes() const { return m_bytes; }
    // From now on, whenever a line ends with `block` bytes or more held, they are handed to
    // `send` and let go of: a large text costs one block of memory. The owner hands on what is
    // left at the end itself.
    void sendEvery(qsizetype block, std::function<void(const QByteArray&)> send);

private:
    void sendBlock();
    QByteArray m_bytes;
    qsizetype m_block = 0;
    std::function<void(const QByteArray&)> m_send;
};

// A text file being read one line at a time: UTF-8, or Windows-1252 when the bytes are not
// valid UTF-8 (decided for each piece read when the file as a whole is not); a line ends at
// CR LF, CR or LF. The library and its records read from one. It reads bytes held whole, or a
// file a block at a time (only the block and the line being read are held).
class textIn {
public:
    textIn() = default;
    explicit textIn(QByteArray bytes);
    explicit textIn(fs::BlockReader& file);
    bool atEnd();
    // The next line without its line end; an empty text at the end of the file.
    QString readLine();
    // The same as bytes of the file, valid until the next line is read (the last line read stays
    // held while the next block is read).
    QByteArrayView readLineBytes();
    // Goes back to the start of the line readLineBytes just gave, so that it is read again
    // (nothing else may be read or asked in between).
    void unreadLine()
    {
        if (m_lineStart >= 0)
            m_pos = m_lineStart;
    }
    QString decode(QByteArrayView bytes) const;
    // Bytes every reader has looked at since the start, for line ends and as UTF-8 (tests: reading
    // a file a block at a time looks at each byte a few times, not again at each block).
    static quint64 bytesLookedAt();

private:
    // Reads the next block of the file after the bytes not read yet; false at its end.
    bool readBlock();
    // Reads the next block of the file after the line being read, which starts the buffer;
    // false at its end.
    bool extendLine();
    // Adds to m_ansi the whole lines held that were not looked at yet (see m_checked); a line
    // end can be only at `from` or after it.
    void noteValidity(qsizetype from);

    QByteArray m_bytes;
    QByteArray m_spare;         // reading a file: the other buffer
    qsizetype m_pos = 0;
    qsizetype m_lineStart = -1; // where the last line read starts
    // Not valid UTF-8 as a whole: the bytes held, or (reading a file a block at a time) the whole
    // lines among them not read yet, and the last line read.
    bool m_ansi = false;
    qsizetype m_checked = 0;    // reading a file: the whole lines held up to here were looked at
    fs::BlockReader* m_file = nullptr;
};

// The ID3 tag fields a song keeps (a song gives them as one value: see song::id3Tag).
struct ID3Tag {
    QString TrackNum, EncodedBy, URL, Copywrite, OriginalArtist, Composer;
    QString Title, Artist, Album, Year, Comment, Genre;
    int tagVersion = 0; // 0 none, 1 ID3v1, 2 ID3v2
};

// One song entry: the unit every list of modes 0 to 3 holds. Lists share songs through
// std::shared_ptr<song>. A property is read by x() and changed by x(value).
class song {
    // The details window fills itself from the song's fields and stores its edits into them.
    friend class frmSongDetails;

public:
    song() = default;

    // ---- Members and properties

    bool bookmarked() const { return m_bookmarked; }
    void bookmarked(bool bBookmarked) { m_bookmarked = bBookmarked; }

    // Measures the song first when it has no duration yet.
    QString duration();
    void duration(const QString& newDuration) { setText(songTexts::Duration, newDuration); }
    // Whole minutes of the duration; logs and gives 0 when it holds no ":".
    int getMinutes();

    QString CDAfile() const { return extra().CDAfile; }
    int trackNum() const;
    QString wavFile() const { return extra().wavFile; }
    QString mp3File() const { return extra().mp3File; }
    QString CDABytes() const { return extra().CDABytes; }

    int remixes() const { return static_cast<int>(remixList().size()); }
    // The remix ID at position remixNum (1 to remixes()), else "".
    QString remix(double remixNum) const;
    // Drops the remix IDs that are not in the library.
    void verifyRemixes();

    int outputDevice() const { return m_outputDevice; }
    void outputDevice(int newDevice) { m_outputDevice = newDevice; }
    bool deleteFile() const { return m_deleteFile; }
    void deleteFile(bool bDelete) { m_deleteFile = bDelete; }
    // Deletes the song's file; every error is ignored.
    void killFile();
    bool doesMyFileExist();

    void setNum(int dNum, bool setOnly);
    // How many times a song took its number in a list since the start: a booking of the player
    // or disc list numbers each of its songs, a move each song it shifts (tests: a step that
    // books or moves song by song numbers some songs * songs / 2).
    static quint64 numbersSet();
    // Offline unless its copy (copy folder and copy name) exists and is this song's: the
    // song's own file, or a file of the song's size.
    void guessOffline();
    int getNum() const { return m_num; }
    void setList(int byList) { m_listNum = byList; }
    // "f..." clears, "t..." sets, anything else toggles.
    void setChecked(const QString& forceCheck);
    bool checked() const { return m_checked; }

    QString artist() const { return text(songTexts::Artist); }
    void artist(const QString& newArtist) { setText(songTexts::Artist, QStringView(newArtist).trimmed()); }
    QString album() const { return text(songTexts::Album); }
    void album(const QString& newAlbum) { setText(songTexts::Album, QStringView(newAlbum).trimmed()); }
    QString title() const { return text(songTexts::Title); }
    void title(const QString& newTitle) { setText(songTexts::Title, QStringView(newTitle).trimmed()); }
    QString folder() const { return text(songTexts::Folder); }
    void folder(const QString& newFolder);

    QString longFilename() const
    {
        return text(m_texts.isEmpty(songTexts::LongName) ? songTexts::ShortName : songTexts::LongName);
    }
    void longFilename(const QString& newFilename)
    {
        keepCopyName();
        setText(songTexts::LongName, newFilename);
    }
    // The long name (longFilename) and the folder as the song holds them, no text made of them:
    // for the keys of a list's tables.
    QAnyStringView longNameView() const
    {
        return m_texts.view(m_texts.isEmpty(songTexts::LongName) ? songTexts::ShortName : songTexts::LongName);
    }
    QAnyStringView folderView() const { return m_texts.view(songTexts::Folder); }
    QString shortFilename() const
    {
        return text(m_texts.isEmpty(songTexts::ShortName) ? songTexts::LongName : songTexts::ShortName);
    }
    void shortFilename(const QString& newFilename) { setText(songTexts::ShortName, newFilename); }
    // The stored copy name, or the long name made device-safe when none is stored.
    QString copyFilename() const;
    void copyFilename(const QString& newFilename);
    // The name a player's naming structure gives the song's copy (2 artist-album-title, 3 title,
    // 4 the custom structure, its "%nm" as `number`); "" for a structure that does not name the
    // copy from the song (0 and 1 number the file's own name).
    QString structuredCopyName(int fileNamingMethod, const QString& customNaming, const QString& number) const;
    QString copyPath() const { return extra().copyPath; }
    void copyPath(const QString& newPath) { setExtra(&extraFields::copyPath, newPath); }
    // The line of a playlist entry that names no file of this computer, kept as it was read and
    // written back so: a web address (the player streams it) or a line the program cannot map.
    // "" for the entry of a file.
    QString playlistLine() const { return extra().playlistLine; }
    void playlistLine(const QString& line) { setExtra(&extraFields::playlistLine, line); }
    // The lines of a playlist entry as its file held them, so that a save keeps what another
    // program wrote: each line before the path line, in order, with what it is to this program
    // (Kept: written back as it is; Info: the "#EXTINF:" line, written back as it is while the
    // title is the one the entry had when it was read; Own: one of the program's own "#VQ_"
    // lines, whose block the save writes in its place), and the path line as written. Given
    // after the entry's details were read.
    struct m3uLine {
        enum Kind : unsigned char { Kept, Info, Own };
        QString text;
        Kind kind = Kept;
    };
    const std::vector<m3uLine>& m3uLines() const { return extra().m3uLines; }
    QString m3uPathLine() const { return extra().m3uPathLine; }
    void m3uLines(std::vector<m3uLine> lines, const QString& pathLine);
    // The file gave no value for the text of that key ("#VQ_ARTIST", "#VQ_ALBUM", "#VQ_TITLE",
    // "#VQ_GENRE"): the one the entry took elsewhere (its tag, the library, a guess from its path)
    // goes back into the file as none while the entry keeps it, so a save of an unchanged entry
    // writes no value the file did not hold. Given after m3uLines.
    void m3uGivenNone(const QString& key);
    // Forgets the lines of the playlist file (a copy of the song for another list).
    void forgetM3U();
    // The title an "#EXTINF:" line gives: the text after its first "," outside double quotes
    // (the length and attributes come before it), or the whole line without one, at most as long
    // as a tag text. m3uInfoComma: where that "," is, -1 when there is none.
    static QString m3uInfoTitle(const QString& line);
    static qsizetype m3uInfoComma(const QString& line);
    // The stored names, without the fallbacks of the gets.
    QString storedShortFilename() const { return text(songTexts::ShortName); }
    QString storedLongFilename() const { return text(songTexts::LongName); }

    double fileSize() const;
    double getTrueFileSize() const { return m_fileSize; }
    void fileSize(double newSize) { m_fileSize = newSize; }
    // The text after the last "." of the short name, case kept; the whole name without a ".".
    QString getFileType() const;
    QString fullFilenameWithPath(bool bLongFilename) const;

    QString genre() const { return resolveGenre(storedGenre()); }
    void genre(const QString& newGenre) { setText(songTexts::Genre, QStringView(resolveGenre(newGenre)).trimmed()); }
    QString storedGenre() const { return text(songTexts::Genre); }
    QString mood() const { return text(songTexts::Mood); }
    void mood(const QString& newMood) { setText(songTexts::Mood, newMood); }
    int rating() const { return m_rating; }
    // Quantises to steps of 10 from -50 to 50; values outside -59..50 are ignored.
    void rating(int newRating);
    bool neverChoose() const { return m_neverChoose; }
    void neverChoose(bool newValue) { m_neverChoose = newValue; }
    bool neighborBefore() const { return m_neighborBefore; }
    void neighborBefore(bool onOff) { m_neighborBefore = onOff; }
    bool neighborAfter() const { return m_neighborAfter; }
    void neighborAfter(bool onOff) { m_neighborAfter = onOff; }
    bool offline() const { return m_offline; }
    void offline(bool newOffline) { m_offline = newOffline; }
    QString IDnum() const { return text(songTexts::IDnum); }
    // The ID number's characters as the song holds them, valid until its ID number changes (a
    // lookup by number reads them without a text made for each song).
    QAnyStringView IDview() const { return m_texts.view(songTexts::IDnum); }
    void IDnum(const QString& newNum) { setID(newNum); }
    QString volumeLabel() const { return text(songTexts::VolumeLabel); }
    void volumeLabel(const QString& newVolumeLabel);
    int listNum() const { return m_listNum; }
    void listNum(int newListNum) { m_listNum = newListNum; }
    ID3Tag id3Tag() const;
    int gridRow() const { return m_gridRow; }

    void init(int dNum, double dSize, const QString& strShortFilename, const QString& strLongFilename,
              const QString& strPath, bool bOffline, const QString& strVolumeLabel, const QString& cdaID);
    // Copies s into this song: level 0 a whole copy, 1 details only, 2 details and device.
    void cloneSelf(song& s, int simplicityLevel);

    // A leading "(n)" genre number (or "(RX)", "(CR)") turned into its name, or the text after
    // the ")"; "((" at the start stands for a literal "(", and other words in brackets stay.
    static QString resolveGenre(const QString& text);
    // Where the genre reference that begins a genre text ends: the index of the ")" of a leading
    // number (or RX, CR) in round brackets, -1 when the text begins with none ("((" is a literal
    // "(", and "(Live) Jazz" is a name of its own).
    static qsizetype genreReferenceEnd(const QString& text);

    // ---- Library record and rows

    // Writes the song's record ("<song>" ... "</song>").
    void saveSelf(textOut& f);
    // The bytes saveSelf would write, a duration still to be measured counted as it stands.
    qint64 recordSize();
    // Whether a line of a library file begins a song record ("<song>" in any case), or ends one
    // (trimmed, it begins with "</song>").
    static bool recordStart(QByteArrayView line);
    static bool recordEnd(QByteArrayView line, const textIn& f);
    // Reads record lines up to and including "</song>" (the "<song>" line already read).
    // Returns false when a number does not fit its field: that field keeps its value and the
    // rest of the record is read. idRead, when given, tells whether the record held an ID number;
    // closed, whether its "</song>" line came (false: the record was cut short, and the song
    // holds what was read: the file ended inside it, or, when the file is not at its end, the
    // next record begins there, its "<song>" line left to be read). allTaken, whether every
    // line of the record was a field read once (false: a line without a key, an unknown key, or
    // a key that came again, as damage leaves them).
    bool loadSelf(textIn& f, bool* idRead = nullptr, bool* closed = nullptr, bool* allTaken = nullptr);
    // One grid row: its nine cells, each text as it is.
    QStringList gridRowCells();
    void addToGrid(int Index);
    // Writes the song's playlist lines: its own (the "#EXTINF:" line, the eight "#VQ_" lines and
    // the path) among the lines its file held (m3uLines). The path line as written goes back when
    // writtenPathNames says it still names the song's file (folder, "\\" and long name) from
    // the file being written; otherwise the host path.
    // An entry without a path line that still names its file goes in the list's own form where
    // listsForm gives one for its path (relative to the list's folder, as the list's other
    // entries are written), else as the host path.
    void saveToM3U(textOut& f,
                   const std::function<bool(const QString& written, const QString& path)>& writtenPathNames = {},
                   const std::function<QString(const QString& path)>& listsForm = {});
    void addToWMPPlaylist(textOut& f);
    void addToHTMLFile(textOut& f, const QStringList& strFields);

    // ---- Search terms
    // True when the song matches one search term: a filter type ("artist", "all", "dur<", ...)
    // and its text.
    bool filterMatch(const QString& filterType, const QString& filterText);
    // A search term made ready once for a search through many songs: the tests its type selects
    // and its text reduced as the fuzzy compares read it.
    struct searchTerm {
        QString text;
        QString type; // lower-cased
        quint32 tests = 0; // bit k: test k+1 of filterMatch runs
        toolBox::fuzzyNeedle needle;
    };
    static searchTerm prepareTerm(const QString& filterType, const QString& filterText);
    // The same as filterMatch with the term's type and text.
    bool filterMatch(const searchTerm& term);

    // ---- Tags, guesses, playing and durations

    // Reads the ID3 tags of an MP3 file, then guesses the artist, album and title still missing.
    void analyizeID3();
    // The same, the file found by its name in its folder held open (a scan reads the files of a
    // folder one after another).
    void analyizeID3(const binfile::Folder& folder);
    int getID3TagVersion() const;
    // Drops a leading "(n)" from the stored genre.
    void stripGenreNumber();
    void guessSongTitle();
    void guessArtistName();
    void guessAlbumName();
    // Plays the file; true once a player has it. Played without the player window (the game),
    // nothing names the song: not the status line, the caption, nor a message that it cannot be
    // played.
    bool play(bool doNotShowPlayer);
    // A path at which the file exists, trying the other drive letters for a moved disc; "" when none.
    QString findPlayableFile();
    // Measures the duration and stores it as "m:ss".
    void setDuration(bool useMCImethod);
    // The 2,048 bytes at offset 4,095 of the file, one character a byte (NULs for a missing file).
    QString getSample();
    // The ID3v1 genre name of an index; "Unknown" past the genre table.
    static QString genreName(int index);
    // The duration text of a length in seconds: ":45", "4:05", "75:00".
    static QString durationText(double seconds);

private:
    void readTags(binfile::FileSource& src);
    void guessMissingNames();
    bool readID3v1(binfile::FileSource& src, songTexts::editor& e);
    bool readID3v2(binfile::FileSource& src, songTexts::editor& e);
    static QString stripAtNull(const QString& text);

    // Paints the song's grid row as the playing one.
    void highlightPlayingRow();

public:
    // ---- Details window and remixes

    // Fills the song details window from this song and shows it (not modal).
    void showDetails();
    // Shows this song's rating on the details window's meter.
    void setRatingMeter();
    // Copies the details window's edited values into this song; true when anything changed.
    // Logs and returns false when the window is not shown. A window that shows a song of the
    // MP3 Player, Mix Disc or Playlist list hands over only the fields the user changed since
    // the fill, and never the offline choice or the neighbour boxes: this to the list's own song
    // and to its library copy alike.
    bool updateDetails();
    // The remix list: ID numbers of other versions of this song, in the order added.
    void addRemix(const QString& strSongID);
    // Appends an ID number the caller knows is not listed yet, without a word and without
    // marking the library: a caller that links many songs at once reports and marks once.
    void appendRemixQuietly(const QString& strSongID);
    // Drops every entry equal to the ID number.
    void removeRemix(const QString& strSongID);
    bool isRemix(const QString& strIDnum) const;
    // How many remix entries isRemix has looked through since the start (tests: a search that
    // looks its versions up one by one walks the whole remix list for each).
    static quint64 remixEntriesLookedAt();
    // Fills the details window's remix grid, when the window shows this song's number.
    void drawRemixGrid();

private:
    // The record's lines into a writer of lines (the file's bytes, or a count of them); a
    // duration not yet known is measured first when `measure` says so.
    template <class Lines>
    void writeRecord(Lines& r, bool measure);
    // Stores the ID number and tells the library's ID index when it changed.
    void setID(const QString& id);
    // After the ID number was stored by other means (a record read): holds it and tells the
    // library's ID index, as setID would have.
    void idStored(const QString& old);

    // The text fields, in one block (see songTexts).
    QString text(songTexts::Field f) const { return m_texts.get(f); }
    QAnyStringView view(songTexts::Field f) const { return m_texts.view(f); }
    // Whether the text after the last "." of a file name is `type`, in any case (as getFileType
    // gives it).
    static bool fileTypeIs(QAnyStringView name, QLatin1StringView type);
    void setText(songTexts::Field f, QStringView value) { m_texts.set(f, value); }

    // The program's own text lines ("#VQ_ARTIST:" ...) whose value was longer than a tag text
    // holds, as read, each with the value the entry took from it: such a line is written back as
    // it was while the entry keeps that value.
    struct m3uLongLine {
        QString text;
        QString given;
    };
    // The fields of a song on a player's, a disc's or a playlist's list, and of a CD track. A
    // song of the library has none of them: it holds them only once one is set, so that a
    // library of 100,000 songs does not hold 100,000 sets of empty fields. Copies of a song share
    // them until one of the two changes them.
    struct extraFields : QSharedData {
        QString copyFilename;
        // The name a list's bookings number: the copy name, its number taken off, when a
        // booking first named the copy; forgotten when anything else names it.
        QString copyBase;
        QString copyPath;
        QString playlistLine;
        std::vector<m3uLine> m3uLines;
        QString m3uPathLine;
        // The title the entry had when its lines were read.
        QString m3uTitle;
        std::vector<m3uLongLine> m3uLongLines;
        QString CDAfile;
        QString wavFile;
        QString mp3File;
        QString CDABytes;
    };
    const extraFields& extra() const;
    extraFields& extraToSet();
    // The remix IDs, held only by a song that has some (and shared by its copies until one of
    // them changes them).
    struct remixIDs : QSharedData {
        std::vector<QString> ids; // positions 1.. in ids[0..]
    };
    const std::vector<QString>& remixList() const;
    std::vector<QString>& remixesToSet();
    // Stores a text into one of the extra fields; an empty one into none that is not held yet.
    void setExtra(QString extraFields::*field, QString value);
    // The field of one of the program's own text lines, by its key ("#VQ_ARTIST", any case);
    // -1 for another key.
    static int m3uOwnField(const QString& key);
    // The copy name stored (copyFilename gives the long name made device-safe when it is empty).
    QString storedCopyName() const;
    // Before the long name changes: a copy name that followed it is stored as it was.
    void keepCopyName();

    // The members are laid out so that a song takes little room: a library holds many (a song
    // and its shared pointer's counts take 96 bytes of the heap).
    songTexts m_texts;
    QExplicitlySharedDataPointer<extraFields> m_extra;
    QExplicitlySharedDataPointer<remixIDs> m_remixes;
    double m_fileSize = 0;
    heldID m_heldID; // the ID number, held: no new number repeats it
    int m_num = 0;
    int m_gridRow = 0;
    int m_listNum = 0;
    int m_outputDevice = 0;
    // Numbers a record holds in 16 bits.
    qint16 m_rating = 0;
    mutable qint16 m_trackNum = 0; // worked out by the trackNum get
    qint16 m_tagVersion = 0;       // of the ID3 tag: 0 none, 1 ID3v1, 2 ID3v2
    bool m_checked = false;
    bool m_neverChoose = false;
    bool m_neighborBefore = false;
    bool m_neighborAfter = false;
    bool m_bookmarked = false;
    bool m_offline = false;
    bool m_deleteFile = false;
    // The copy name is the long name made device-safe, as init stored it: made when asked, and
    // stored before the long name changes (see keepCopyName).
    bool m_copyNameFromLong = false;

public:
    // ---- Copy names

    // After the MP3 player sync has copied the song: the song's folder and long name become the
    // copy's, its short name is emptied.
    void finishSync();

    // ---- ID3v1 write

    // Fixes the tag of the song's copy on its player (copyPath + copyFilename) by the options of
    // the player's device type: switches ID3v2 off (a copy loses its ID3v2 tags; the song's only
    // file keeps them) and/or writes a new ID3v1 tag whose comment carries the ID number. True
    // exactly when an ID3v1 tag was written; failures are logged.
    // A write that fails leaves the file as it was before that write (a tag cut short on a full
    // player is cut off again); `failure`, when given, then says why ("" otherwise). With `flush`
    // false the tag is written but not put on the disk: the caller flushes the player once for
    // the tags of many copies (see fs::syncVolume) before it counts them as copied.
    bool updateID3AfterSync(QString* failure = nullptr, bool flush = true);

    // ---- Audio CD tracks

    // The size a CD track would have, from the length in its CD id: as MP3 or as WAV.
    double estimatedSize(bool bMP3) const;
    // The file name of a copy of the track with that extension (no dot in the argument).
    QString generateTrackName(const QString& strFileExtention) const;
    // Rips the track with the ripper plugin script into "ripTemp"; sets wavFile.
    bool ripTrack();
    // Finds the disc, rips and (for a player or a data disc) encodes the track; the song then
    // points at the ripped or encoded file. 0 ready, 1 skip this song, 2 skip the songs of this
    // CD, 3 cancel the sync.
    int prepareCDAforSync();

private:
    // The copy-name side of setNum on the player, mix disc and playlist lists.
    void bookAndNameCopy();
    bool encTrack();
    void refreshFileSize(const QString& path);
    void setFileFromPath(const QString& path);
    // Runs an expanded plugin script as a batch file, its window shown, and waits for its end;
    // empty when it ended well, else why not ("the encoder ended with an error").
    static QString runPluginScript(const QString& command, const QString& plugin);
};

using songPtr = std::shared_ptr<song>;
