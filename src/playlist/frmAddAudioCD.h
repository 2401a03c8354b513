#pragma once
#include "core/frmSettings.h"
#include "platform/listBoxes.h"
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>

class Winsock;

// The "Add Audio CD Tracks" window: picks the CD drive, shows a toggle for every track found
// on it, holds the CD database settings and starts the import with Add. Its socket, timer and
// match list carry the CD database conversation (see audioCDman). Loaded afresh for every
// import; shown modally; closing it ends the import.
class frmAddAudioCD : public QWidget {
public:
    static frmAddAudioCD* get();
    static bool exists();
    // Hides the window and deletes it once control is back in the message loop.
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    QLabel* Label1 = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    QLineEdit* txtDriveLabel = nullptr;
    LabelButton* lbcAdd = nullptr;
    QCheckBox* chkUseFreeDB = nullptr;
    LabelButton* lbcExpand = nullptr;
    QLabel* Label2 = nullptr;
    LabelButton* lbcTRall = nullptr;
    std::array<LabelButton*, 100> lbcTR{}; // 1 to 99
    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, 2> lblCDDB{};
    QLineEdit* txtServer = nullptr;
    QLineEdit* txtPort = nullptr;
    LabelButton* lbcDefault = nullptr;
    QGroupBox* frmMatchList = nullptr;
    QListWidget* lstMatches = nullptr;
    Winsock* dbSock = nullptr;
    QTimer* tmrNetTimeout = nullptr;

    // Reply text gathered from the socket and not yet handled, and its bytes as they came (a
    // record's value continued over several lines is read from them); seconds since Add.
    QString netData;
    QByteArray netBytes;
    // The reply held was handled: the next bytes begin a new one.
    void replyHandled();
    int connectTime = 0;
    int numTracks() const { return m_numTracks; }

    // Tracks 1 to n become selected and shown, the others unselected and hidden.
    void setNumTracks(int intNumTracks);
    void enableTrack(int intTrackNum);
    void disableTrack(int intTrackNum);
    bool isTrackEnabled(int intTrackNum);

    // Commands and events.
    void Drive1Change();
    void lbcTRClick(int n);
    void lbcTRallClick();
    void lbcExpandClick();
    void lbcDefaultClick();
    void lbcAddClick();
    void dbSockConnect();
    void dbSockDataArrival();
    void dbSockError(int number, const QString& description);
    void dbSockClose();
    void tmrNetTimeoutTimer();
    void lstMatchesDblClick();
    // Panning over the match list while the left button drags.
    void lstMatchesMouseDown(bool leftButton);
    void lstMatchesMouseMove(bool leftButton, double x);
    void lstMatchesMouseUp();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit frmAddAudioCD(QWidget* parent = nullptr);
    void paintTrack(int n);
    // Adds a piece of the server's reply to netData.
    void takePiece(const QByteArray& bytes);
    // The reply is all there will be: bytes held for a character not yet whole are read.
    void takeLastPiece(const QByteArray& bytes);
    // The next bytes begin a line of the reply.
    void newReplyLine();

    int m_numTracks = 0;
    std::array<bool, 100> m_enabledTracks{};
    int m_panOffset = 0;
    QStringList m_matchLines;
    double m_lastPanX = 0;
    // The line of the reply still being read: its bytes, the characters of netData it gave,
    // and how it reads: UTF-8 (a letter may be split between two pieces) until a byte is not,
    // then Windows-1252.
    QByteArray m_lineBytes;
    qsizetype m_lineChars = 0;
    QStringDecoder m_lineUtf8{QStringDecoder::Utf8};
    bool m_lineAnsi = false;
};
