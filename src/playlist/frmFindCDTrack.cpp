/*
 * Runs a scripted chat that asks the user to insert a given audio CD, keeping the transcript in a
 * read-only box and offering up to three answers as clickable labels with arrows. init stores the
 * request and enters the "start" state. Each answer click (responseClick) or the drive button
 * calls enterState, which prints the program's line, sets new answers and may search the drives
 * for the track's .cda file, comparing its bytes with the wanted CD id. finish records the result
 * code and hides the window, and closing the window counts as code 2. A non-zero stub code makes
 * init answer at once without any dialogue.
 */
#include "playlist/frmFindCDTrack.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
frmFindCDTrack* g_instance = nullptr;
// When non-zero, init returns this code and g_stubFile at once instead of starting the dialogue; 0
// runs the dialogue.
int g_stubCode = 0;
QString g_stubFile;

// Prefixes for the transcript: the program's lines and the user's echoed answers.
const QString kProgram = QStringLiteral("Velloquin> ");
const QString kUser = QStringLiteral("User> ");
}

frmFindCDTrack* frmFindCDTrack::get()
{
    if (!g_instance)
        g_instance = new frmFindCDTrack();
    return g_instance;
}

bool frmFindCDTrack::exists() { return g_instance != nullptr; }

void frmFindCDTrack::unload()
{
    // g_instance is cleared before the delete, so exists() turns false and the next get() builds a
    // fresh window.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

void frmFindCDTrack::setStubAnswer(int code, const QString& trackFile)
{
    g_stubCode = code;
    g_stubFile = trackFile;
}

frmFindCDTrack::frmFindCDTrack(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName("frmFindCDTrack");
    setWindowTitle("Find CD Track");
    setFixedSize(ui::px(6750), ui::px(4350));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::WindowText, QColor(0, 255, 0));
    p.setColor(QPalette::Text, QColor(0, 255, 0));
    p.setColor(QPalette::ButtonText, QColor(0, 255, 0));
    setPalette(p);
    setAutoFillBackground(true);
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);

    txtSysop = new QPlainTextEdit(this);
    txtSysop->setReadOnly(true);
    txtSysop->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::place(txtSysop, 60, 60, 6615, 2835);

    // A small green arrow in front of each answer.
    QPixmap arrow(ui::px(375), ui::px(375));
    arrow.fill(Qt::black);
    {
        QPainter painter(&arrow);
        painter.setBrush(QColor(0, 255, 0));
        painter.setPen(Qt::NoPen);
        const int w = arrow.width(), h = arrow.height();
        painter.drawPolygon(QPolygon({QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 2), QPoint(w / 4, 3 * h / 4)}));
    }
    for (int i = 0; i < 3; ++i) {
        lblResponse[i] = new QLabel(this);
        lblResponse[i]->setTextFormat(Qt::PlainText);
        ui::place(lblResponse[i], 480, 3000 + 420 * i, 6195, 315);
        // Both the label and its arrow are watched, so a click on either chooses answer i.
        lblResponse[i]->installEventFilter(this);
        imgResponse[i] = new QLabel(this);
        imgResponse[i]->setPixmap(arrow);
        ui::place(imgResponse[i], 60, 3000 + 420 * i, 375, 375);
        imgResponse[i]->installEventFilter(this);
    }
    // The drive list and its button stay hidden until the "itsthere" state shows them.
    Drive1 = new ui::DriveListBox(this);
    ui::place(Drive1, 960, 3360, 3495, 360);
    Drive1->hide();
    cmdAcceptDrive = new QPushButton("This Drive!", this);
    ui::place(cmdAcceptDrive, 4680, 3360, 1335, 375);
    cmdAcceptDrive->hide();
    connect(cmdAcceptDrive, &QPushButton::clicked, this, [this] { cmdAcceptDriveClick(); });
}

void frmFindCDTrack::init(const QString& label, int trackNum, const QString& cdID, const QString& driveLetter)
{
    // The raw request kept for lastRequest, with the track number as text.
    m_request = {label, QString::number(trackNum), cdID, driveLetter};
    m_wantedLabel = label;
    m_wantedTrack = trackNum;
    m_wantedBytes = cdID;
    m_driveHint = driveLetter;
    // 0 marks the dialogue as running, and the transcript is cleared so each request starts fresh.
    m_resultCode = 0;
    m_chat.clear();
    txtSysop->clear();
    if (g_stubCode != 0) {
        m_resultCode = g_stubCode;
        m_trackFile = g_stubFile;
        return;
    }
    enterState("start");
}

void frmFindCDTrack::say(const QString& prefix, const QString& text)
{
    // Every line begins with CR LF, so the transcript opens with an empty line. The whole text is
    // reset and scrolled to the end so the newest line shows.
    m_chat += "\r\n" + prefix + text;
    txtSysop->setPlainText(m_chat);
    txtSysop->moveCursor(QTextCursor::End);
    txtSysop->verticalScrollBar()->setValue(txtSysop->verticalScrollBar()->maximum());
}

void frmFindCDTrack::setAnswers(const QString& a0, const QString& a1, const QString& a2)
{
    lblResponse[0]->setText(a0);
    lblResponse[1]->setText(a1);
    lblResponse[2]->setText(a2);
}

void frmFindCDTrack::finish(int code)
{
    m_resultCode = code;
    hide();
}

void frmFindCDTrack::enterState(const QString& state)
{
    // States compare in lower case; an unknown state only hides the drive controls.
    m_chatState = state.toLower();
    Drive1->hide();
    cmdAcceptDrive->hide();
    if (m_chatState == "start") {
        say(kProgram, "Please insert the audio cd '" + m_wantedLabel + "' into any CD drive.");
        setAnswers("Give me a second", "Okay try now", "What are you talking about?!  It's in there!");
    } else if (m_chatState == "givesecond") {
        say(kProgram, "One, one thousand.... Ready now?");
        setAnswers("Give me another second", "Okay try now", "What are you talking about?!  It's in there!");
    } else if (m_chatState == "itsthere") {
        say(kProgram, "Really? What drive");
        // Blank answers: responseClick has no branch for "itsthere", so a click only echoes the
        // empty text.
        setAnswers(QString(), QString(), QString());
        Drive1->refresh();
        Drive1->show();
        cmdAcceptDrive->show();
    } else if (m_chatState == "cantfind") {
        say(kProgram, "Hmm I bet your friend has it, he's always borrowing CDs and not returning them.  What do "
                      "you want to do?");
        setAnswers("Skip this song", "Skip any song from this cd", "Cancel everything");
    } else if (m_chatState == "really_bytesmismatch") {
        say(kProgram, "Really?  Because that doesn't look like the right disc.");
        setAnswers("Oops, try again", "Well that's the right disc, trust me", "I can't find the CD");
    } else if (m_chatState == "really_filenotfound") {
        say(kProgram, "Really?  Because I can't find the track on that disc.");
        setAnswers("Oops, try again", "I can't find the CD", QString());
    } else if (m_chatState == "thisdrive") {
        // Only the first character of the chosen drive is used, upper-cased, as the letter.
        if (!searchDrive(Drive1->drive().left(1).toUpper())) {
            enterState("really_filenotfound");
        } else if (checkBytes()) {
            say(kProgram, "Alrighty then!");
            finish(1);
        } else {
            enterState("really_bytesmismatch");
        }
    } else if (m_chatState == "tryagain") {
        bool right = false;
        // Finishing needs both a file found and matching bytes; a found file with the wrong bytes
        // goes back to "start", just like no file found.
        if (searchAllDrives(right) && right)
            finish(1);
        else
            enterState("start");
    }
}

bool frmFindCDTrack::searchDrive(const QString& letter)
{
    // For example, letter "E" and track 7 give "E:\track07.cda".
    m_trackFile = letter + ":\\track" + rt::format(m_wantedTrack, "00") + ".cda";
    say(kProgram, "Looking for " + m_trackFile + " ...");
    if (!toolBox::fileReadable(m_trackFile))
        return false;
    say(kProgram, "File exists!");
    return true;
}

bool frmFindCDTrack::searchAllDrives(bool& rightBytes)
{
    // The bound is inclusive. The search stops at the first drive holding a readable track file,
    // even when its bytes later fail to match.
    for (int i = 0; i <= mainModule::getLastCDRomIndex(); ++i) {
        m_trackFile = mainModule::getCDRomLetter(i) + ":\\track" + rt::format(m_wantedTrack, "00") + ".cda";
        if (toolBox::fileReadable(m_trackFile)) {
            say(kProgram, "Found " + m_trackFile + " ...");
            rightBytes = checkBytes();
            return true;
        }
    }
    return false;
}

bool frmFindCDTrack::checkBytes()
{
    // Compares the file's bytes with the cdID given to init.
    if (toolBox::getCDABytes(m_trackFile) == m_wantedBytes) {
        say(kProgram, "It looks like the correct track.");
        return true;
    }
    say(kProgram, "I think this is the wrong disc.");
    return false;
}

void frmFindCDTrack::responseClick(int index)
{
    if (index < 0 || index > 2)
        return;
    say(kUser, lblResponse[index]->text());
    const QString& s = m_chatState;
    // Answer 0 waits a second, 1 retries every drive, and 2 asks which drive.
    if (s == "start" || s == "givesecond") {
        enterState(index == 0 ? "givesecond" : index == 1 ? "tryagain" : "itsthere");
    } else if (s == "really_bytesmismatch") {
        if (index == 0) {
            enterState("tryagain");
        } else if (index == 1) {
            say(kProgram, "If you say so...");
            finish(1);
        } else {
            enterState("cantfind");
        }
    } else if (s == "really_filenotfound") {
        // The third label is empty here, so index 2 only echoes an empty line.
        if (index == 0)
            enterState("tryagain");
        else if (index == 1)
            enterState("cantfind");
    } else if (s == "cantfind") {
        // Answers 0, 1 and 2 become codes 2, 3 and 4.
        finish(2 + index);
    }
}

void frmFindCDTrack::cmdAcceptDriveClick()
{
    say(kUser, "Drive " + Drive1->drive());
    enterState("thisdrive");
}

void frmFindCDTrack::closeEvent(QCloseEvent* e)
{
    // The close is refused; finish hides the window instead, reporting code 2.
    e->ignore();
    finish(2);
}

bool frmFindCDTrack::eventFilter(QObject* watched, QEvent* e)
{
    // Only left-button releases on an answer label or arrow count; every other event goes on to
    // the base filter.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        for (int i = 0; i < 3; ++i)
            if (watched == lblResponse[i] || watched == imgResponse[i]) {
                responseClick(i);
                return true;
            }
    }
    return QWidget::eventFilter(watched, e);
}
