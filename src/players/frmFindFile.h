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

private:
    explicit frmFindFile(QWidget* parent = nullptr);
    QString m_lastFoundDrive;
};
