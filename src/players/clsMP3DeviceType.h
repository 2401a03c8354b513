#pragma once
#include <QString>

// A kind of MP3 player: how copies are named on it and what is done to their tags.
// Only what the copy names and the tag write after a copy read so far.
class clsMP3DeviceType {
public:
    QString name() const { return m_name; }
    void name(const QString& newName) { m_name = newName; }
    // 0 "Velloquin Default", 1 "Track Number Only", 2 "Artist - Album - Title", 3 "Title Only", 4 "Custom".
    int fileNamingMethod() const { return m_fileNamingMethod; }
    void fileNamingMethod(int method) { m_fileNamingMethod = method; }
    // The custom pattern with "%ar", "%al", "%ti" and "%nm"; "%nm-%ti" when none was set.
    QString customNaming() const { return m_customNaming.isEmpty() ? QStringLiteral("%nm-%ti") : m_customNaming; }
    void customNaming(const QString& pattern) { m_customNaming = pattern; }
    // Flags, not 0 = on.
    int disableID3v2Tag() const { return m_disableID3v2Tag; }
    void disableID3v2Tag(int flag) { m_disableID3v2Tag = flag; }
    int writeID3v1Tag() const { return m_writeID3v1Tag; }
    void writeID3v1Tag(int flag) { m_writeID3v1Tag = flag; }
    int addTrackNumToID3Tag() const { return m_addTrackNumToID3Tag; }
    void addTrackNumToID3Tag(int flag) { m_addTrackNumToID3Tag = flag; }

private:
    QString m_name;
    int m_fileNamingMethod = 0;
    QString m_customNaming;
    int m_disableID3v2Tag = 0;
    int m_writeID3v1Tag = 0;
    int m_addTrackNumToID3Tag = 0;
};
