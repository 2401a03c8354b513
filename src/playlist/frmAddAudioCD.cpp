/*
 * The add-CD window lists the drives and shows one button per track file found on the chosen
 * drive, up to 99, for picking the tracks to import. It also holds the CD database server and
 * port, which are saved with the "use" choice when Add is pressed. It owns the lookup's socket:
 * the connect, data, error and close events collect the reply, reading each line as UTF-8 or else
 * as ANSI, and pass it to audioCDman, which answers with the next command. A one-second timer
 * keeps the hourglass shown and, after 180 ticks, imports the tracks without names and unloads the
 * window.
 */
#include "playlist/frmAddAudioCD.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "platform/Winsock.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include "playlist/audioCDman.h"
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPointer>

namespace {
// The one window, made by get on first use and cleared by unload; exists tests it without making
// one.
frmAddAudioCD* g_instance = nullptr;

constexpr QRgb kSelected = 0xFFFF00;
constexpr QRgb kUnselected = 0xC0C0C0;
constexpr int kNarrow = 4365;
constexpr int kWide = 9000;

// Sets Window, the control's own background role and Base, so line edits, lists and check boxes
// all show the colour; autoFillBackground makes the widget paint it.
void setBack(QWidget* w, QRgb colour)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor::fromRgb(colour));
    p.setColor(QPalette::Base, QColor::fromRgb(colour));
    w->setPalette(p);
}
}

frmAddAudioCD* frmAddAudioCD::get()
{
    if (!g_instance)
        g_instance = new frmAddAudioCD();
    return g_instance;
}

bool frmAddAudioCD::exists() { return g_instance != nullptr; }

// The pointer is cleared before deletion, so a get made while events still run builds a new
// window. The timer is stopped so no tick reaches this one, and deleteLater waits until control
// returns to the event loop, so a handler of this window still running is not left on a freed
// object.
void frmAddAudioCD::unload()
{
    frmAddAudioCD* w = g_instance;
    if (!w)
        return;
    g_instance = nullptr;
    w->tmrNetTimeout->stop();
    w->hide();
    w->deleteLater();
}

frmAddAudioCD::frmAddAudioCD(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName("frmAddAudioCD");
    setWindowTitle("Add Audio CD Tracks");
    setBack(this, qRgb(203, 214, 186));
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);

    Label1 = new QLabel(" Select CD Drive", this);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(Label1, 180, 120, 2835, 1215);
    Drive1 = new ui::DriveListBox(this);
    ui::place(Drive1, 300, 420, 2595, 360);
    setBack(Drive1, qRgb(160, 158, 241));
    txtDriveLabel = new QLineEdit(this);
    txtDriveLabel->setReadOnly(true);
    ui::place(txtDriveLabel, 300, 840, 2595, 360);
    setBack(txtDriveLabel, kUnselected);
    lbcAdd = new LabelButton("Add", this);
    ui::place(lbcAdd, 3300, 600, 735, 255);
    lbcAdd->onClick = [this] { lbcAddClick(); };
    chkUseFreeDB = new QCheckBox("Get song information from the internet", this);
    ui::place(chkUseFreeDB, 120, 1440, 3795, 315);
    lbcExpand = new LabelButton(">", this, qRgb(192, 255, 192));
    lbcExpand->setToolTip("Expand to configure online database connection.");
    ui::place(lbcExpand, 3960, 1500, 195, 255);
    lbcExpand->onClick = [this] { lbcExpandClick(); };

    Label2 = new QLabel("Select Tracks", this);
    Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(Label2, 120, 1860, 4035, 3135);
    lbcTRall = new LabelButton("All/None", this);
    ui::place(lbcTRall, 3060, 1920, 915, 255);
    lbcTRall->onClick = [this] { lbcTRallClick(); };
    lbcTRall->installEventFilter(this); // any other button selects all
    // Eleven buttons to a row: track 23 gives r = 2, c = 0, so it sits at left 180 and top 2220 +
    // 600 = 2820. Capturing n by value makes each button toggle its own track.
    for (int n = 1; n <= 99; ++n) {
        const int r = (n - 1) / 11, c = (n - 1) % 11;
        lbcTR[n] = new LabelButton(QString::number(n), this, kUnselected);
        ui::place(lbcTR[n], 180 + 360 * c, 2220 + 300 * r, 315, 255);
        lbcTR[n]->onClick = [this, n] { lbcTRClick(n); };
    }

    Frame1 = new QGroupBox("Online Database Configuration", this);
    ui::place(Frame1, 4500, 120, 4275, 1515);
    lblCDDB[0] = new QLabel(" Server", Frame1);
    ui::place(lblCDDB[0], 120, 300, 3795, 495);
    lblCDDB[1] = new QLabel(" Port", Frame1);
    ui::place(lblCDDB[1], 120, 840, 1455, 495);
    txtServer = new QLineEdit(Frame1);
    ui::place(txtServer, 900, 360, 2955, 360);
    setBack(txtServer, qRgb(192, 192, 255));
    txtPort = new QLineEdit(Frame1);
    ui::place(txtPort, 900, 900, 615, 360);
    setBack(txtPort, qRgb(192, 192, 255));
    lbcDefault = new LabelButton("Reset", Frame1);
    ui::place(lbcDefault, 2940, 960, 735, 255);
    lbcDefault->onClick = [this] { lbcDefaultClick(); };

    frmMatchList = new QGroupBox("Possible Match List", this);
    ui::place(frmMatchList, 4500, 1800, 4215, 3135);
    frmMatchList->hide();
    lstMatches = new QListWidget(frmMatchList);
    ui::place(lstMatches, 120, 240, 3975, 2730);
    setBack(lstMatches, qRgb(192, 192, 255));
    lstMatches->setFont(faces::font("Comic Sans MS", 8));
    lstMatches->setToolTip("Click and drag left to right to pan over");
    lstMatches->viewport()->installEventFilter(this);

    // The byte count of DataArrival is ignored because dbSockDataArrival reads everything that is
    // waiting.
    dbSock = new Winsock(this);
    connect(dbSock, &Winsock::Connected, this, [this] { dbSockConnect(); });
    connect(dbSock, &Winsock::DataArrival, this, [this](qint64) { dbSockDataArrival(); });
    connect(dbSock, &Winsock::Error, this, [this](int number, const QString& text) { dbSockError(number, text); });
    connect(dbSock, &Winsock::Closed, this, [this] { dbSockClose(); });
    tmrNetTimeout = new QTimer(this);
    // Ticks come once a second; with the limit of 180 in tmrNetTimeoutTimer, the import gives up
    // after about three minutes.
    tmrNetTimeout->setInterval(1000);
    connect(tmrNetTimeout, &QTimer::timeout, this, [this] { tmrNetTimeoutTimer(); });

    // Loading.
    setFixedSize(ui::px(kNarrow), ui::px(5430));
    lbcExpand->setText(">");
    // The lookup is on unless the setting was saved as "0"; a missing setting reads as "1".
    chkUseFreeDB->setChecked(registry::getSetting("velloquin", "freedb", "use", "1") != "0");
    txtServer->setText(registry::getSetting("velloquin", "freedb", "server", audioCDman::defaultServer));
    txtPort->setText(registry::getSetting("velloquin", "freedb", "port", audioCDman::defaultPort));
    Drive1->refresh();
    setNumTracks(0);
    Drive1->onChange = [this] { Drive1Change(); };

    // Find the drive holding the audio CD: one labelled "audio cd", else the first CD drive that
    // shows tracks; with neither, the last drive stays selected.
    QPointer<frmAddAudioCD> self(this);
    // Index of the first CD drive with tracks, or -1 while there is none.
    int firstWithTracks = -1;
    const commandHold held;
    for (int i = 0; i < Drive1->count(); ++i) {
        Drive1->setCurrentIndex(i);
        Drive1Change();
        // Pending events run here; if they delete the window, self becomes null and the loop stops
        // before it touches any member.
        doEvents();
        if (!self)
            return;
        const QChar letter = Drive1->itemText(i).at(0);
        // Returning here leaves this drive selected, with its tracks shown by the Drive1Change
        // call just made.
        if (drives::volumeLabel(letter).toLower() == "audio cd")
            return;
        // m_numTracks was just set by Drive1Change for drive i; only the first drive that matches
        // is kept.
        if (firstWithTracks < 0 && m_numTracks > 0 && drives::driveType(letter) == 5)
            firstWithTracks = i;
    }
    if (firstWithTracks >= 0) {
        Drive1->setCurrentIndex(firstWithTracks);
        Drive1Change();
    }
}

void frmAddAudioCD::paintTrack(int n)
{
    // Every change to m_enabledTracks goes through here, so the colour always follows the
    // selection.
    lbcTR[n]->setBackColour(m_enabledTracks[n] ? kSelected : kUnselected);
}

// Shows and selects the buttons up to the count and hides and deselects the rest: 12 shows buttons
// 1 to 12 selected, and 0 hides all 99.
void frmAddAudioCD::setNumTracks(int intNumTracks)
{
    m_numTracks = intNumTracks;
    for (int n = 1; n <= 99; ++n) {
        m_enabledTracks[n] = n <= intNumTracks;
        lbcTR[n]->setVisible(n <= intNumTracks);
        paintTrack(n);
    }
}

void frmAddAudioCD::enableTrack(int intTrackNum)
{
    // Tracks past m_numTracks are refused, so a hidden button is never selected; disableTrack, by
    // contrast, accepts any number from 1 to 99.
    if (intTrackNum < 1 || intTrackNum > m_numTracks || intTrackNum > 99)
        return;
    m_enabledTracks[intTrackNum] = true;
    paintTrack(intTrackNum);
}

void frmAddAudioCD::disableTrack(int intTrackNum)
{
    if (intTrackNum < 1 || intTrackNum > 99)
        return;
    m_enabledTracks[intTrackNum] = false;
    paintTrack(intTrackNum);
}

bool frmAddAudioCD::isTrackEnabled(int intTrackNum)
{
    // The check guards the index into m_enabledTracks, which holds entries 1 to 99.
    if (intTrackNum < 1 || intTrackNum > 99) {
        mainModule::debugLog("Error in fromAddAudioCD.trackEnabled() : supplied track number (" +
                                 QString::number(intTrackNum) + ") is out of range",
                             true);
        return false;
    }
    return m_enabledTracks[intTrackNum];
}

void frmAddAudioCD::Drive1Change()
{
    // Everything is reset first, so an empty or not-ready drive shows no label and no tracks.
    setNumTracks(0);
    txtDriveLabel->clear();
    const QString item = Drive1->drive();
    if (item.isEmpty())
        return;
    const QString root = item.left(1) + ":\\";
    if (drives::driveType(item.at(0)) == 1)
        return; // not ready: no label, no tracks
    txtDriveLabel->setText(drives::volumeLabel(item.at(0)));
    int found = 0;
    // Counts track files in a row from track01 and stops at the first unreadable one: with track05
    // missing, the count is 4 even if track06 exists.
    for (int n = 1; n <= 99; ++n) {
        if (!toolBox::fileReadable(root + "track" + rt::format(n, "00") + ".cda"))
            break;
        found = n;
    }
    setNumTracks(found);
}

void frmAddAudioCD::lbcTRClick(int n)
{
    if (n < 1 || n > 99)
        return;
    m_enabledTracks[n] = !m_enabledTracks[n];
    paintTrack(n);
}

void frmAddAudioCD::lbcTRallClick()
{
    // If any track is selected, every track is cleared; otherwise every shown track is selected.
    // Hidden tracks are never selected because setNumTracks clears them and enableTrack refuses
    // them.
    bool any = false;
    for (int n = 1; n <= 99; ++n)
        any = any || m_enabledTracks[n];
    for (int n = 1; n <= 99; ++n) {
        if (any)
            disableTrack(n);
        else
            enableTrack(n);
    }
}

void frmAddAudioCD::lbcExpandClick()
{
    // The button text holds the state: ">" means narrow, "<" means wide with the database settings
    // and the match list in view.
    if (lbcExpand->text() == ">") {
        lbcExpand->setText("<");
        setFixedWidth(ui::px(kWide));
        // Grown to the right: a window near the right edge of the work area comes back onto it.
        if (isVisible()) {
            // geometry() leaves out the window frame, so the frame is added to find the outer
            // corner and size before checking them against the screen.
            const QMargins frame = ui::frameOf(this);
            const QPoint at = geometry().topLeft() - QPoint(frame.left(), frame.top());
            const QPoint place = ui::wholeOnScreen(at, size().grownBy(frame));
            if (place != at)
                ui::moveFrame(this, place);
        }
    } else {
        lbcExpand->setText(">");
        setFixedWidth(ui::px(kNarrow));
    }
}

void frmAddAudioCD::lbcDefaultClick()
{
    txtServer->setText(audioCDman::defaultServer);
    txtPort->setText(audioCDman::defaultPort);
}

void frmAddAudioCD::lbcAddClick()
{
    // The settings are saved before the import starts, whether or not the lookup is used.
    registry::saveSetting("velloquin", "freedb", "server", txtServer->text());
    registry::saveSetting("velloquin", "freedb", "port", txtPort->text());
    registry::saveSetting("velloquin", "freedb", "use", chkUseFreeDB->isChecked() ? "1" : "0");
    // The timer runs through the whole import and counts up from zero here.
    connectTime = 0;
    tmrNetTimeout->start();
    const QString drive = Drive1->drive();
    // Only the upper-cased first letter of the drive text is passed, with the count found by
    // Drive1Change.
    audioCDman::addCDAudio(chkUseFreeDB->isChecked(), drive.left(1).toUpper(), m_numTracks);
}

void frmAddAudioCD::dbSockConnect()
{
    mainModule::debugLog("Connecting to freeDB server, sending hello");
    // Leftovers of any earlier reply are dropped before the server's greeting can arrive.
    replyHandled();
    // The hello line is sent only while the socket is still connected, and ends in CR LF like
    // every protocol line.
    if (dbSock->State() == Winsock::sckConnected)
        dbSock->SendData((audioCDman::helloCommand() + "\r\n").toUtf8());
}

void frmAddAudioCD::replyHandled()
{
    // Both the decoded text and the raw bytes are kept for a reply, since the record is read from
    // the bytes; both empty here together.
    netData.clear();
    netBytes.clear();
    newReplyLine();
}

void frmAddAudioCD::newReplyLine()
{
    m_lineBytes.clear();
    m_lineChars = 0;
    // A new decoder for each line, so an error or a held-back partial letter from the previous
    // line does not carry over. m_lineChars counts what this line added to netData, so the line
    // can be taken back out.
    m_lineUtf8 = QStringDecoder(QStringDecoder::Utf8);
    m_lineAnsi = false;
}

void frmAddAudioCD::takePiece(const QByteArray& bytes)
{
    // Each line of a reply reads on its own: a line that is valid UTF-8 as UTF-8, any other as
    // Windows-1252, so that one stray byte changes only the line it stands in.
    netBytes += bytes;
    // Each part runs up to and including a '\n', or to the end of the piece; the '\n' stays in the
    // text.
    QByteArrayView rest(bytes);
    while (!rest.isEmpty()) {
        const qsizetype lf = rest.indexOf('\n');
        const QByteArrayView part = lf < 0 ? rest : rest.first(lf + 1);
        rest = rest.sliced(part.size());
        if (m_lineAnsi) {
            const QString text = textfile::fromAnsi(part);
            netData += text;
            m_lineChars += text.size();
        } else {
            // The line's bytes are kept while it reads as UTF-8. Take "ab" followed by a byte that
            // is not UTF-8 and "\r\n": the decoder reports an error, the chars of earlier pieces
            // of this line are chopped, and the whole line is read again as ANSI.
            m_lineBytes += part;
            const QString text = m_lineUtf8.decode(part);
            if (m_lineUtf8.hasError()) {
                // The line read so far is read again, a letter held back at a piece's end too.
                m_lineAnsi = true;
                netData.chop(m_lineChars);
                const QString ansi = textfile::fromAnsi(m_lineBytes);
                netData += ansi;
                m_lineChars = ansi.size();
                m_lineBytes.clear();
            } else {
                netData += text;
                m_lineChars += text.size();
            }
        }
        if (lf >= 0)
            newReplyLine();
    }
}

void frmAddAudioCD::takeLastPiece(const QByteArray& bytes)
{
    takePiece(bytes);
    // Nothing more comes: a last line that ends inside a letter is no UTF-8.
    if (!m_lineAnsi && !m_lineBytes.isEmpty() && !QUtf8StringView(m_lineBytes).isValidUtf8()) {
        netData.chop(m_lineChars);
        netData += textfile::fromAnsi(m_lineBytes);
    }
    newReplyLine();
}

void frmAddAudioCD::dbSockDataArrival()
{
    QPointer<frmAddAudioCD> self(this);
    // Reads in 64 KiB pieces until nothing is waiting, letting events run between them; self stops
    // the loop if those events deleted the window.
    while (self && dbSock->State() == Winsock::sckConnected) {
        const QByteArray piece = dbSock->GetData(64 * 1024);
        if (piece.isEmpty())
            break;
        takePiece(piece);
        // A peer may not make us hold more than a reply can sensibly be.
        if (netData.size() > audioCDman::maxReplyChars) {
            mainModule::debugLog("Error in frmAddAudioCD.dbSock_DataArrival() : the cd database server sent more than " +
                                     QString::number(audioCDman::maxReplyChars) + " characters without ending its reply",
                                 true);
            replyHandled();
            dialogs::msgBox("The cd database server sent more than I can take, so I stopped listening.");
            // This call closes the window, so the handler returns at once.
            audioCDman::dbAddCDTracksDone();
            return;
        }
        doEvents();
    }
    if (self)
        audioCDman::dbProcessReply(netData, netBytes);
}

void frmAddAudioCD::dbSockError(int number, const QString& description)
{
    mainModule::debugLog("error in frmAddAudioCD.dbSock_Error() : " + QString::number(number) + " " + description,
                         true);
    // Any socket error ends the lookup with the default text, and the tracks are added without
    // names.
    audioCDman::dbConnectionFailed();
}

void frmAddAudioCD::dbSockClose()
{
    tmrNetTimeout->stop();
    // State 0 means no lookup is waiting, so a close then needs no handling.
    if (audioCDman::dbState() == 0)
        return;
    // The server hung up before the lookup was through: what it said before is read, and when
    // that does not end the lookup, nothing more will.
    mainModule::debugLog("The freeDB server closed the connection in step " + QString::number(audioCDman::dbState()));
    QPointer<frmAddAudioCD> self(this);
    // Reads what is left with the end-of-data check, so a final broken letter is read as ANSI.
    takeLastPiece(dbSock->GetData());
    audioCDman::dbProcessReply(netData, netBytes);
    // If processing the reply finished the import and removed the window, nothing more is done.
    // Otherwise the status says whether nothing came in before the close or a reply was cut off.
    if (self)
        audioCDman::dbConnectionFailed(netData.isEmpty() ? audioCDman::kClosedText : audioCDman::kCutOffText);
}

void frmAddAudioCD::tmrNetTimeoutTimer()
{
    ++connectTime;
    if (frmMain::exists()) {
        // The hourglass is shown and painted again on every tick while the import waits.
        frmMain::get()->picHourglass->show();
        frmMain::get()->paintHourglass();
    }
    // After tick 180, the waiting stops: the selected tracks become songs without names, and the
    // window is unloaded.
    if (connectTime <= 180)
        return;
    mainModule::debugLog("Cannot connect to freeDB server, giving up and adding tracks as they are...", true);
    tmrNetTimeout->stop();
    connectTime = 0;
    audioCDman::addCDTracksAsSongs();
    if (frmMain::exists())
        frmMain::get()->picHourglass->hide();
    doEvents();
    unload();
}

void frmAddAudioCD::lstMatchesDblClick()
{
    QListWidgetItem* item = lstMatches->currentItem();
    if (!item)
        return;
    // Keeps the first two words of the chosen match, the category and the disc ID: "rock 1234abcd
    // Band / Record" becomes "rock 1234abcd".
    const QString text = item->text().section(' ', 0, 1);
    frmMatchList->hide();
    audioCDman::dbSubmitGetRecord(text);
}

void frmAddAudioCD::lstMatchesMouseDown(bool leftButton)
{
    // The full texts are saved only when a pan starts, so a press during a pan keeps the first
    // copy.
    if (!leftButton || m_panOffset != 0)
        return;
    m_matchLines.clear();
    for (int i = 0; i < lstMatches->count(); ++i)
        m_matchLines << lstMatches->item(i)->text();
}

void frmAddAudioCD::lstMatchesMouseMove(bool leftButton, double x)
{
    if (!leftButton)
        return;
    // Each move to the right scrolls the text one character further, and each move to the left
    // scrolls back one, never below zero.
    if (x > m_lastPanX)
        ++m_panOffset;
    else if (x < m_lastPanX && m_panOffset > 0)
        --m_panOffset;
    // With an offset of 3, a line of 20 characters shows from its fourth character, while a line
    // of 8 characters, no more than offset + 5, stays as it is.
    for (int i = 0; i < m_matchLines.size() && i < lstMatches->count(); ++i)
        if (m_matchLines[i].size() > m_panOffset + 5)
            lstMatches->item(i)->setText(m_matchLines[i].mid(m_panOffset));
    m_lastPanX = x;
}

void frmAddAudioCD::lstMatchesMouseUp()
{
    // Releasing the button puts the full texts back and keeps the selected row.
    if (!m_matchLines.isEmpty()) {
        const int selected = lstMatches->currentRow();
        lstMatches->clear();
        lstMatches->addItems(m_matchLines);
        if (selected >= 0 && selected < lstMatches->count())
            lstMatches->setCurrentRow(selected);
    }
    m_panOffset = 0;
}

bool frmAddAudioCD::eventFilter(QObject* watched, QEvent* e)
{
    // A release of any other button on All/None selects every shown track and consumes the event,
    // so the normal click handling does not also toggle the selection.
    if (watched == lbcTRall && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) {
        for (int n = 1; n <= 99; ++n)
            enableTrack(n);
        return true;
    }
    if (watched == lstMatches->viewport()) {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            // Let the list select the line first.
            QMetaObject::invokeMethod(this, [this] { lstMatchesDblClick(); }, Qt::QueuedConnection);
            break;
        case QEvent::MouseButtonPress:
            lstMatchesMouseDown(static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton);
            break;
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            lstMatchesMouseMove(m->buttons() & Qt::LeftButton, m->position().x());
            break;
        }
        case QEvent::MouseButtonRelease: lstMatchesMouseUp(); break;
        default: break;
        }
    }
    // Every other event passes on unchanged.
    return QWidget::eventFilter(watched, e);
}

void frmAddAudioCD::closeEvent(QCloseEvent* e)
{
    e->accept();
    // Closing from the title bar ends the import the same way the lookup's own end does.
    audioCDman::dbAddCDTracksDone();
}
