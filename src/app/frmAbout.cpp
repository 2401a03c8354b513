/*
 * Builds the About dialog and keeps one instance of it. get creates it on first use, exists
 * reports whether it is there, and unload hands it to Application::deleteWindow after clearing the
 * pointer. The constructor lays out a picture with the version and a notice drawn over it, a
 * credits box, and two labels that act as buttons. The dialog filters the two labels' mouse
 * events: a press draws the label sunken, a release draws it raised, and a left-button release
 * runs lbcAction.
 */
#include "app/frmAbout.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/frmSplash.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/ui.h"
#include <QMouseEvent>

namespace {
frmAbout* g_instance = nullptr;

// Sets Window, Base and the widget's own background role all to c. Auto-fill is turned on because
// without it a child widget would show its parent's background, not this colour.
void setBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// A label placed over the picture. The translucent background lets the pixmap show around the
// text, and WindowText gives the text its colour.
QLabel* overlayLabel(QWidget* parent, const QString& family, double points, bool bold, const QColor& colour)
{
    auto* l = new QLabel(parent);
    QFont f = faces::font(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    l->setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}
}

// The dialog is created without a parent, so it is a top-level window.
frmAbout* frmAbout::get()
{
    if (!g_instance)
        g_instance = new frmAbout();
    return g_instance;
}

bool frmAbout::exists() { return g_instance != nullptr; }

// Clearing g_instance before the delete means the destructor no longer finds itself the instance
// and leaves the pointer alone.
void frmAbout::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

QString frmAbout::creditsText()
{
    return "Velloquin: made by the Velloquin developers, " + mainModule::makerWebSite() + "\r\n"
           "\r\n"
           "CD Ripper: CDDA2WAV\r\n"
           "   https://sourceforge.net/projects/cdrtools/\r\n"
           "MP3 Encoder: LAME\r\n"
           "   https://lame.sourceforge.io/\r\n"
           "File Downloader: WGET\r\n"
           "   https://www.gnu.org/software/wget/\r\n"
           "Online CD Database: Free DB\r\n"
           "   http://www.freedb.org/\r\n";
}

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAbout");
    setWindowTitle("About - Velloquin");
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setBackground(this, QColor(203, 214, 186));
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(11565), ui::px(4425));

    picSplash = new QLabel(this);
    picSplash->setObjectName("picSplash");
    ui::place(picSplash, 4080, 60, 7410, 4275);
    // The picture is scaled to the label's size, so the label must be placed before this line.
    picSplash->setPixmap(frmSplash::picture(picSplash->size()));

    lblVersion = overlayLabel(picSplash, "Arial", 12, true, QColor(128, 255, 255));
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);
    lblVersion->setText("v " + mainModule::progVer());
    lblVersion->adjustSize();
    // lblVersion is a child of picSplash, so it is placed relative to the picture's origin at
    // (4080, 60). For example, dialog point (4680, 3420) becomes (600, 3360).
    lblVersion->move(ui::px(4680 - 4080), ui::px(3420 - 60));

    lblNotice = overlayLabel(picSplash, "Comic Sans MS", 8.25, false, Qt::white);
    lblNotice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNotice->setText("The Velloquin developers");
    ui::place(lblNotice, 4560 - 4080, 3780 - 60, 2655, 255);

    Label1 = new QLabel("Where credit is due:", this);
    Label1->setObjectName("Label1");
    QFont lf = faces::font("Comic Sans MS", 11.25);
    lf.setBold(true);
    Label1->setFont(lf);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::place(Label1, 60, 60, 3915, 495);

    txt = new QPlainTextEdit(this);
    txt->setObjectName("txt");
    txt->setLineWrapMode(QPlainTextEdit::NoWrap);
    txt->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette tp = txt->palette();
    tp.setColor(QPalette::Base, QColor(255, 255, 192));
    txt->setPalette(tp);
    QString shown = creditsText();
    // replace changes the local copy, so the text box gets LF line ends while creditsText still
    // returns CR LF.
    txt->setPlainText(shown.replace("\r\n", "\n"));
    ui::place(txt, 60, 360, 3975, 3675);

    const char* captions[2] = {"Check For Updates", "Close"};
    const int lefts[2] = {300, 2340};
    const int widths[2] = {1905, 1245};
    // captions, lefts and widths share one index, so entry i gives label lbc<i> its text, left
    // edge and width.
    for (int i = 0; i < 2; ++i) {
        QLabel* l = new QLabel(captions[i], this);
        l->setObjectName(QString("lbc%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Panel | QFrame::Raised);
        l->setLineWidth(1);
        setBackground(l, QColor(255, 192, 128));
        ui::place(l, lefts[i], 4080, widths[i], 315);
        // Without the filter, clicks on these labels would not reach eventFilter, and they would
        // do nothing.
        l->installEventFilter(this);
        lbc[i] = l;
    }
}

// The pointer is cleared only while it still points here. WA_DeleteOnClose can delete the dialog
// on close without going through unload.
frmAbout::~frmAbout()
{
    if (g_instance == this)
        g_instance = nullptr;
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // A press with any button is taken, but only the left button sinks the label. A release with
    // any button raises it, but only the left button acts. All other events go on to QDialog.
    for (int i = 0; i < 2; ++i) {
        if (watched != lbc[i])
            continue;
        if (event->type() == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                lbc[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            lbc[i]->setFrameStyle(QFrame::Panel | QFrame::Raised);
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                lbcAction(i);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Any index other than 0 closes the dialog, and WA_DeleteOnClose then deletes it.
void frmAbout::lbcAction(int index)
{
    if (index == 0)
        frmMain::get()->checkUpdates(true);
    else
        close();
}
