#pragma once
#include <QStringList>
#include <QWidget>

// The find-CD-track window. Loaded hidden at start-up.
class frmFindCDTrack : public QWidget {
public:
    static frmFindCDTrack* get();
    static bool exists();
    static void unload();

    // Stores the request (disc label, track number, the CD id the track file must hold, the
    // drive to suggest) and starts the dialogue; resultCode is 0 while it runs.
    void init(const QString& label, int trackNum, const QString& cdID, const QString& driveLetter);
    // 0 running, 1 found (trackFile holds the path), 2 skip this song (also when closed),
    // 3 skip every song of this CD, 4 cancel everything.
    int resultCode() const { return m_resultCode; }
    QString trackFile() const { return m_trackFile; }
    // Until the dialogue is built, init answers at once with this (2, skip this song, by default).
    static void setStubAnswer(int code, const QString& trackFile = QString());
    // The last request: label, track number, CD id, drive.
    QStringList lastRequest() const { return m_request; }

private:
    explicit frmFindCDTrack(QWidget* parent = nullptr);
    int m_resultCode = 0;
    QString m_trackFile;
    QStringList m_request;
};
