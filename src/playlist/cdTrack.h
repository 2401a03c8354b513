#pragma once
#include <QString>

// One track of an audio CD while it is imported. It reads the track file the system shows for
// the track ("trackNN.cda" in the drive's root) for its start sector, length and ID text,
// carries the names the CD database gives it, and names the ripped and encoded files.
class cdTrack {
public:
    QString wavFile() const { return m_wavFile; }
    void wavFile(const QString& strFile) { m_wavFile = strFile; }
    QString mp3File() const { return m_mp3File; }
    void mp3File(const QString& strFile) { m_mp3File = strFile; }
    QString driveLetter() const { return m_driveLetter; }
    bool enabled() const { return m_enabled; }
    void enabled(bool bEnabled) { m_enabled = bEnabled; }

    // Keeps the track number and the first character of the drive text.
    void init(int trackNumber, const QString& strDrive);
    // "track07.cda"; the number keeps every digit beyond two ("track100.cda").
    QString trackFile() const;
    int trackNum() const { return m_trackNum; }
    QString offset() const { return m_offset; }
    qint32 Length() const { return m_length; }

    // "Unknown" while the database has given no artist or album; "Track07" for a missing title.
    QString artist() const;
    QString album() const;
    QString title() const;
    QString genre() const { return m_genre; }
    // Stores the genre, spelled as in the genre list when one of its genres matches.
    void genre(const QString& strGenre);
    void artist(const QString& s) { m_artist = s; }
    void album(const QString& s) { m_album = s; }
    void title(const QString& s) { m_title = s; }
    QString cdaID() const { return m_cdaID; }

    // Reads the track file; false (and no message) when it cannot be read.
    bool loadDataFromCDA();
    // The same over the file's bytes (tests feed them directly).
    bool loadData(const QByteArray& bytes);

    // Moves the encoded file to its readable name in the import folder, or to the next free one
    // ("03-Blue (2).mp3") when that is taken; returns the name, or the encoder's own name (cdaID
    // + ".mp3") when no name up to kMaxNumberedName is free or the move failed.
    QString newMP3Filename();
    static constexpr int kMaxNumberedName = 99;
    // Moves the ripped file to its readable name in the mix disc folder; returns the name, or
    // cdaID + ".wav" as above.
    QString newWAVFilename();
    // The readable name by the guess mode: "03-Blue.mp3" or "Band-Record-03-Blue.mp3", made
    // safe as a file name (no folder separators, no characters a batch line would act on, no
    // leading dot).
    QString readableName(const QString& extension) const;
    double getMP3FileSize() const;
    double getWAVFileSize() const;
    // Megabytes: one a minute for an MP3, ten for a WAV, from the length in the ID text.
    double estimatedSize(bool bMP3) const;

    // The disc position of the track as the CD database reads it: the start sector and the
    // length in sectors of the track file (the length is 0 when the file gives none).
    qint64 startSector() const { return m_startSector; }
    qint64 lengthSectors() const { return m_lengthSectors; }

private:
    void matchGenre();
    // Moves a file by a batch line; false, logged and shown, when it is not where it was sent.
    bool moveTo(const QString& from, const QString& folder, const QString& name, const QString& procedure);
    double fileSize(const QString& path, const QString& procedure) const;

    int m_trackNum = 0;
    QString m_offset;
    qint32 m_length = 0;
    QString m_artist, m_album, m_title, m_genre;
    QString m_cdaID;
    QString m_driveLetter;
    bool m_enabled = false;
    QString m_wavFile, m_mp3File;
    qint64 m_startSector = 0;
    qint64 m_lengthSectors = 0;
};
