/*
 * Runs the single "Sync Library with another" window: Browse puts a chosen library file in the
 * path box, and Begin passes the accepted path to libraryMan::syncLibrary, which logs through
 * addLog. addLog gathers lines in m_waiting, and showLog adds them to the box in one edit at most
 * every kLogShownMs, with a one-shot timer showing the last ones once lines stop coming. Each
 * activation resets the progress bar, and closing the window deletes it.
 */
#include "library/frmLibrarySync.h"
#include "platform/typedPath.h"
#include "platform/Application.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/ui.h"
#include <utility>

namespace {
frmLibrarySync* g_instance = nullptr;
}

frmLibrarySync* frmLibrarySync::get()
{
    if (!g_instance)
        g_instance = new frmLibrarySync();
    return g_instance;
}

bool frmLibrarySync::exists() { return g_instance != nullptr; }

void frmLibrarySync::unload() { Application::deleteWindow(std::exchange(g_instance, nullptr)); }

frmLibrarySync::frmLibrarySync() : libraryToolWindow("frmLibrarySync", "Sync Library with another", 7545, 4350)
{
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
    lbc[0] = addLabelButton("lbc0", "Browse", QColor(255, 192, 128), 6480, 1200, 705, 315);
    lbc[1] = addLabelButton("lbc1", "Begin", QColor(255, 192, 128), 3300, 1680, 705, 315);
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
    // One shot: the timer shows the waiting lines once and then stays idle until addLog starts it
    // again.
    m_showLater.setSingleShot(true);
    connect(&m_showLater, &QTimer::timeout, this, &frmLibrarySync::showLog);
}

void frmLibrarySync::done(int result)
{
    QDialog::done(result);
    // Only the registered window deletes itself, and deleteLater waits until the closing events
    // are done.
    if (g_instance == this) {
        g_instance = nullptr;
        deleteLater();
    }
}

void frmLibrarySync::addLog(const QString& message)
{
    // Past 32000 characters the waiting lines are dropped and the box is emptied at the next
    // showing: with 32010 counted, the next line of 20 characters restarts the count at 21.
    if (m_logSize > 32000) {
        m_emptyFirst = true;
        m_waiting.clear();
        m_logSize = 0;
    }
    // The box shows each CR LF line end as one line break, and a file name's bytes that are not
    // text as "\xE9".
    const QString shown = drives::toShown(message);
    m_waiting += shown;
    m_waiting += u'\n';
    // The 1 counts the line break.
    m_logSize += shown.size() + 1;
    if (!m_sinceShown.isValid() || m_sinceShown.elapsed() >= kLogShownMs)
        showLog();
    else if (!m_showLater.isActive())
        m_showLater.start(kLogShownMs);
}

void frmLibrarySync::showLog()
{
    // Stopped because this showing already takes any lines the timer would have shown.
    m_showLater.stop();
    m_sinceShown.start();
    if (m_emptyFirst)
        txtLog->clear();
    m_emptyFirst = false;
    if (!m_waiting.isEmpty()) {
        // One edit for all the lines that came.
        txtLog->moveCursor(QTextCursor::End);
        txtLog->insertPlainText(m_waiting);
        m_waiting.clear();
    }
    // Keeps the view on the last line even when no lines were waiting.
    txtLog->moveCursor(QTextCursor::End);
}

void frmLibrarySync::browseLibraryFile()
{
    // An empty name, for instance when the dialog is cancelled, leaves the path box as it was.
    const QString name = dialogs::getOpenFileName("Open", "Velloquin Libraries (*.vql)|*.vql|All Files (*.*)|*.*");
    if (!name.isEmpty())
        txtLibFrom->setText(name);
}

void frmLibrarySync::labelButtonClicked(QLabel* button)
{
    if (button == lbc[0])
        browseLibraryFile();
    else if (QString file; typedPath::takeFile(txtLibFrom, &file))
        libraryMan::syncLibrary(file);
}

bool frmLibrarySync::event(QEvent* e)
{
    // Each activation reported by m_activation starts the bar at 0 of 100.
    if (m_activation.isActivation(this, e)) {
        pBar->setMinimum(0);
        pBar->setMaximum(100);
        pBar->setValue(0);
    }
    return QDialog::event(e);
}
