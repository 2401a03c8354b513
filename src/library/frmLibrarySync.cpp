#include "library/frmLibrarySync.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include "platform/ui.h"
#include <QMouseEvent>

namespace {
frmLibrarySync* g_instance = nullptr;

void setBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}

frmLibrarySync* frmLibrarySync::get()
{
    if (!g_instance)
        g_instance = new frmLibrarySync();
    return g_instance;
}

bool frmLibrarySync::exists() { return g_instance != nullptr; }

void frmLibrarySync::unload() { delete g_instance; }

frmLibrarySync::frmLibrarySync(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmLibrarySync");
    setWindowTitle("Sync Library with another");
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setBackground(this, QColor(203, 214, 186));
    QFont f("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(7545), ui::px(4350));

    Label1 = new QLabel("This tool takes details about songs in another library and copies those properties to "
                        "matching songs in the currently loaded library.  ",
                        this);
    Label1->setWordWrap(true);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    ui::place(Label1, 60, 60, 7335, 615);
    Label2 = new QLabel("Copy FROM library file:", this);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(Label2, QColor(255, 255, 128));
    ui::place(Label2, 240, 900, 7035, 735);
    txtLibFrom = new QLineEdit(this);
    txtLibFrom->setObjectName("txtLibFrom");
    setBackground(txtLibFrom, QColor(160, 158, 241));
    ui::place(txtLibFrom, 300, 1200, 6135, 300);
    const char* captions[2] = {"Browse", "Begin"};
    const int lefts[2] = {6480, 3300};
    const int tops[2] = {1200, 1680};
    for (int i = 0; i < 2; ++i) {
        QLabel* l = new QLabel(captions[i], this);
        l->setObjectName(QString("lbc%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        setBackground(l, QColor(255, 192, 128));
        ui::place(l, lefts[i], tops[i], 705, 315);
        l->installEventFilter(this);
        lbc[static_cast<size_t>(i)] = l;
    }
    Label4 = new QLabel("Log:", this);
    ui::place(Label4, 90, 1770, 1635, 255);
    txtLog = new QPlainTextEdit(this);
    txtLog->setObjectName("txtLog");
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    setBackground(txtLog, QColor(224, 224, 224));
    ui::place(txtLog, 60, 2040, 7425, 1905);
    pBar = new QProgressBar(this);
    pBar->setTextVisible(false);
    ui::place(pBar, 60, 4020, 7395, 255);
}

frmLibrarySync::~frmLibrarySync()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void frmLibrarySync::done(int result)
{
    QDialog::done(result);
    if (g_instance == this) {
        g_instance = nullptr;
        deleteLater();
    }
}

void frmLibrarySync::addLog(const QString& message)
{
    if (txtLog->toPlainText().size() > 32000)
        txtLog->clear();
    // The box shows each CR LF line end as one line break.
    txtLog->moveCursor(QTextCursor::End);
    txtLog->insertPlainText(message + "\n");
    txtLog->moveCursor(QTextCursor::End);
}

void frmLibrarySync::browseLibraryFile()
{
    const QString name = dialogs::getOpenFileName("Open", "Velloquin Libraries (*.vql)|*.vql|All Files (*.*)|*.*");
    if (!name.isEmpty())
        txtLibFrom->setText(name);
}

void frmLibrarySync::lbcMouseUp(int index, int button)
{
    QLabel* l = lbc[static_cast<size_t>(index)];
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(l, QColor(255, 192, 128));
    if (button != 1)
        return;
    if (index == 0)
        browseLibraryFile();
    else
        libraryMan::syncLibrary(txtLibFrom->text());
}

bool frmLibrarySync::event(QEvent* e)
{
    if (m_activation.isActivation(this, e)) {
        pBar->setMinimum(0);
        pBar->setMaximum(100);
        pBar->setValue(0);
    }
    return QDialog::event(e);
}

bool frmLibrarySync::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != lbc[static_cast<size_t>(i)])
            continue;
        if (event->type() == QEvent::MouseButtonPress) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            lbcMouseUp(i, static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton ? 1 : 2);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
