#pragma once
#include <QString>
#include <QWidget>

// The locate-file window. Loaded hidden at start-up.
class frmFindFile : public QWidget {
public:
    static frmFindFile* get();
    static bool exists();
    static void unload();

    // The drive on which a file was last found; tried first next time.
    void setLastFoundDrive(const QString& drive) { m_lastFoundDrive = drive; }
    QString lastFoundDrive() const { return m_lastFoundDrive; }


    // ---- stub: the syncs' protocol, until the window is built. init prepares the answer set by
    // setStubAnswer and the window is never shown.
    // The answer as text: "0" none or found, "1" skip this song, "2" skip this volume, "3" cancel.
    QString userOp() const { return QString::number(m_userOp); }
    void resetUserOp() { m_userOp = 0; }
    void init(const QString& strOriginalPath, const QString& strLongFilename, const QString& strShortFilename,
              const QString& strVolumeLabel, const QString& startPath, const QString& strArist,
              const QString& strAlbum, const QString& strTitle);
    // The folder in which the file was found (the start folder when none was).
    QString getFoundLocation() const { return m_foundLocation; }
    // The answer and found folder the next init gives (tests).
    static void setStubAnswer(int userOp, const QString& foundLocation = QString());

private:
    explicit frmFindFile(QWidget* parent = nullptr);
    QString m_lastFoundDrive;
    int m_userOp = 0;
    QString m_foundLocation;
};
