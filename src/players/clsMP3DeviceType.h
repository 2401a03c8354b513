#pragma once
#include <QString>
#include <QStringList>

class song;
class textIn;
class textOut;

// A user-made kind of MP3 player: where songs go on it, how their copies are named and what is
// done to their tags. "Standard" and "iPod Shuffle" are built in and are no objects of this class.
// A new object has every text empty, every number 0 and every flag false.
class clsMP3DeviceType {
public:
    // The pattern of method 4, or "%nm-%ti" when none is held (the field stays empty).
    QString customNaming() const { return m_customNaming.isEmpty() ? QStringLiteral("%nm-%ti") : m_customNaming; }
    void customNaming(const QString& pattern) { m_customNaming = pattern; }
    QString customNamingAsStored() const { return m_customNaming; }
    QString name() const { return m_name; }
    void name(const QString& newName) { m_name = newName; }
    // The root folder normalised ("\" for none, one leading "\", no trailing "\" unless it is
    // just "\"); the normalised form is kept.
    QString rootFolder();
    void rootFolder(const QString& folder) { m_rootFolder = folder; }
    QString rootFolderAsStored() const { return m_rootFolder; }
    bool createSubFolderForArtist() const { return m_createSubFolderForArtist; }
    void createSubFolderForArtist(bool on) { m_createSubFolderForArtist = on; }
    bool createSubFolderForAlbum() const { return m_createSubFolderForAlbum; }
    void createSubFolderForAlbum(bool on) { m_createSubFolderForAlbum = on; }
    // The most characters of a copy's name part; 0 or less: no limit.
    int maxFilenameSize() const { return m_maxFilenameSize; }
    void maxFilenameSize(int size) { m_maxFilenameSize = size; }
    // 0 "Velloquin Default", 1 "Track Number Only", 2 "Artist - Album - Title", 3 "Title Only", 4 "Custom".
    int fileNamingMethod() const { return m_fileNamingMethod; }
    void fileNamingMethod(int method) { m_fileNamingMethod = method; }
    bool addTrackNumToID3Tag() const { return m_addTrackNumToID3Tag; }
    void addTrackNumToID3Tag(bool on) { m_addTrackNumToID3Tag = on; }
    bool writeID3v1Tag() const { return m_writeID3v1Tag; }
    void writeID3v1Tag(bool on) { m_writeID3v1Tag = on; }
    bool disableID3v2Tag() const { return m_disableID3v2Tag; }
    void disableID3v2Tag(bool on) { m_disableID3v2Tag = on; }
    int index() const { return m_index; }

    void init(int intNum) { m_index = intNum; }

    // The full path on a player of this type to which the sync copies a song: the drive, the
    // root folder, the artist and album folders, and the name part by the naming method. Every
    // part taken from the song or the root is cleaned so that it stays a name inside the player.
    QString returnFileName(const QString& strDriveLetter, double dblTrackNum, song& theSong);

    // The settings dialog's "MP3 Player Types" fields: shown from this type, or taken into it.
    void populateSettingsDialog();
    void updateSelfFromSettingsForm();

    // One block of the device types file: "<device type>", eleven key lines, "</device type>".
    void saveSelf(textOut& f) const;
    // Reads the rest of a block (its first line already read) up to a line beginning "</" or the
    // end of the file. A value out of range is clamped or left out, with a logged line, and the
    // rest of the block is still read; a line left out (a value out of range that cannot be
    // clamped, a key of no field) is kept and written back by saveSelf as it was. A block that
    // lost its closing line ends where the next one begins (a line beginning "<"): true when it
    // ended so, that line being read.
    bool loadSelf(textIn& f);
    // The lines of its block that loadSelf could not read.
    QStringList unreadLines() const { return m_unread; }

    // A number at least four digits wide: 7 gives "0007", 12345 stays "12345".
    static QString trackNumber(double n);
    // One folder or file name on a player: cleaned by toolBox.makeDeviceSafeName, and "_" for a
    // name of dots alone, so that it never names the folder above.
    static QString safePart(const QString& text);
    // A folder named after the song (its artist, its album): a safe part that shows in its
    // folder (no leading dot) and fits a file system.
    static QString folderPart(const QString& text);
    // A root folder of one or more levels as "\a\b" (just "\" for none), each level made safe and
    // empty levels dropped.
    static QString safeRoot(const QString& root);

private:
    void selectInSettingsList();

    int m_index = 0;
    QString m_name;
    QString m_rootFolder;
    bool m_createSubFolderForArtist = false;
    bool m_createSubFolderForAlbum = false;
    int m_maxFilenameSize = 0;
    int m_fileNamingMethod = 0;
    QString m_customNaming;
    QStringList m_unread;
    bool m_addTrackNumToID3Tag = false;
    bool m_writeID3v1Tag = false;
    bool m_disableID3v2Tag = false;
};
