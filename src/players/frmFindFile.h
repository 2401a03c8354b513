#pragma once
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <array>

class song;

// "Locate File": asked by a sync when it cannot find a song's source file. Loaded hidden at
// start-up and never unloaded while the program runs; shown and hidden by its callers.
//
// The caller's protocol: init, show (not modal), wait while it is visible letting the message
// loop run, then test for the file in getFoundLocation(); when it is not there, act on userOp().
class frmFindFile : public QWidget {
public:
    using LabelButton = frmSettings::LabelButton;

    static frmFindFile* get();
    static bool exists();
    static void unload();

    QWidget* frameGreen = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtOriginalPath = nullptr;
    QLineEdit* txtFilename = nullptr;
    QLineEdit* txtArtist = nullptr;
    QLineEdit* txtAlbum = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtVolumeLabel = nullptr;
    LabelButton* lbcExpand = nullptr; // ">" collapsed, "<" expanded
    QLineEdit* txtPath = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    QLabel* Label3 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    ui::FileListBox* File1 = nullptr;
    QLabel* lblSearching = nullptr;
    QLineEdit* txtSearching = nullptr;
    std::array<LabelButton*, 4> lbc{}; // 1 "Skip this song", 2 "Skip all songs on this volume", 3 "Cancel sync"
    QTimer* tmrCheck = nullptr;

    // The answer as text: "0" none or found, "1" skip this song, "2" skip every song of this
    // volume, "3" cancel the sync.
    QString userOp() const { return QString::number(m_userOp); }
    void resetUserOp() { m_userOp = 0; }
    // Prepares a search for a song's file (by its short name) and probes once.
    void init(const QString& strOriginalPath, const QString& strLongFilename, const QString& strShortFilename,
              const QString& strVolumeLabel, const QString& startPath, const QString& strArist,
              const QString& strAlbum, const QString& strTitle);
    // Sets the folder searched by the second probe, shows it in the path box and probes at once.
    void currentScan(const QString& newPath);
    // The current scan folder: after a hit, the folder in which the file was found.
    QString getFoundLocation() const { return m_scanFolder; }
    // The whole protocol for one song of a sync: shows the window, waits until it is hidden and
    // tests for the song's file in the folder found. True with that folder in sourceFolder when
    // the file is there; false otherwise, and the caller acts on userOp().
    static bool askForSongFolder(const song& s, QString& sourceFolder);
    // The drive of the last file the program found anywhere (lower case), or "".
    static QString lastFoundDrive();

    // The events of the window's controls.
    void txtPath_KeyPress(int keyAscii);
    void lbc_Click(int index);
    void lbcExpand_Click();
    bool expanded() const { return lbcExpand->text() == "<"; }

    // Tests: every later showing answers at once with this answer (0: as though the file was
    // found in foundLocation, or in the start folder when that is empty) and hides the window.
    static void scriptAnswer(int userOp, const QString& foundLocation = QString());
    static void clearScript();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit frmFindFile(QWidget* parent = nullptr);
    void checkScanFolder();
    void found();

    QString m_scanFolder, m_longFilename, m_shortFilename, m_originalPath, m_startPath, m_volumeLabel;
    int m_userOp = 0;
};
