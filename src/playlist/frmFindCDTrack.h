#pragma once
#include "platform/listBoxes.h"
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <array>

// The "Find CD Track" window: a chat that asks the user for the disc of a CD song whose track
// file no CD drive holds. The caller runs init, shows the window without making it modal and
// lets the message loop run until resultCode is not 0. Loaded hidden at start-up; closing it
// only hides it.
class frmFindCDTrack : public QWidget {
public:
    static frmFindCDTrack* get();
    static bool exists();
    static void unload();

    QPlainTextEdit* txtSysop = nullptr;
    std::array<QLabel*, 3> lblResponse{};
    std::array<QLabel*, 3> imgResponse{};
    ui::DriveListBox* Drive1 = nullptr;
    QPushButton* cmdAcceptDrive = nullptr;

    // Keeps the request (disc label, track number, the CD id the track file must hold, a drive
    // that is not used), sets resultCode to 0, empties the chat and starts the dialogue.
    void init(const QString& label, int trackNum, const QString& cdID, const QString& driveLetter);
    // 0 running, 1 found (trackFile holds the path), 2 skip this song (also when closed),
    // 3 skip every song of this CD, 4 cancel everything.
    int resultCode() const { return m_resultCode; }
    QString trackFile() const { return m_trackFile; }
    QString chatState() const { return m_chatState; }
    // The chat as said, lines joined by CR LF.
    QString chatText() const { return m_chat; }

    // The user's clicks: an answer line (or its picture), and the "This Drive!" button.
    void responseClick(int index);
    void cmdAcceptDriveClick();

    // For tests of the callers: a code from 1 to 4 makes init answer at once with it (and the
    // track file); 0 runs the dialogue.
    static void setStubAnswer(int code, const QString& trackFile = QString());
    // The last request: label, track number, CD id, drive.
    QStringList lastRequest() const { return m_request; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frmFindCDTrack(QWidget* parent = nullptr);
    void say(const QString& prefix, const QString& text);
    void setAnswers(const QString& a0, const QString& a1, const QString& a2);
    void enterState(const QString& state);
    void finish(int code);
    bool searchDrive(const QString& letter);
    // The first CD drive holding the track file; "" when none does.
    bool searchAllDrives(bool& rightBytes);
    bool checkBytes();

    int m_resultCode = 0;
    QString m_trackFile;
    QStringList m_request;
    QString m_wantedLabel;
    int m_wantedTrack = 0;
    QString m_wantedBytes;
    QString m_driveHint;
    QString m_chatState;
    QString m_chat;
};
