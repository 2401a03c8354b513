/*
 * Runs this test program a second time, as a process of its own that owns the X clipboard and
 * selection, so that tests can paste data another program offers. Owner puts the kind of data in
 * VQ_CLIPBOARD_OWNER, forces the xcb platform and starts the executable; runIfOwner, called at the
 * child's start, sees the variable, sets both modes and prints a line. Owner counts as owning once
 * that line can be read and seen(true) holds in the parent; its destructor kills the child and
 * waits for seen(false).
 */
#include "clipboardOwner.h"
#include "desktopSession.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <cstdio>
#include <sys/prctl.h>
#include <csignal>

namespace clipboardOwner {

namespace {
constexpr char kAsk[] = "VQ_CLIPBOARD_OWNER";

// Called once for each mode, so each mode gets an object of its own; any value other than text or
// image gives the huge text.
QMimeData* offered(const QByteArray& holds)
{
    auto* data = new QMimeData;
    if (holds == "text") {
        data->setText(text());
    } else if (holds == "image") {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        data->setImageData(image);
    } else {
        QString huge;
        huge.reserve(kHugeBytes + 200);
        // Numbered lines of text() until kHugeBytes characters are reached; the reserve leaves
        // room for the last line going past that.
        for (int line = 0; huge.size() < kHugeBytes; ++line)
            huge += QString::number(line) + ' ' + text() + '\n';
        data->setText(huge);
    }
    return data;
}

// Whether the test program sees another program's data on the clipboard and the selection
// (offering), or sees neither held by another program any more.
bool seen(bool offering)
{
    QClipboard* c = QGuiApplication::clipboard();
    for (QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        const bool own = mode == QClipboard::Clipboard ? c->ownsClipboard() : c->ownsSelection();
        const QMimeData* data = c->mimeData(mode);
        // Data counts as another program's only when this process does not own that mode and the
        // data has at least one format.
        const bool offered = !own && data && !data->formats().isEmpty();
        if (offered != offering)
            return false;
    }
    return true;
}
} // namespace

QString text() { return QStringLiteral("Pasted from another program: caf\u00e9 \u00bd \u266b"); }

int runIfOwner(int argc, char** argv)
{
    // Empty in the test program itself, which then goes on with its own run.
    const QByteArray holds = qgetenv(kAsk);
    if (holds.isEmpty())
        return -1;
    // Gone with the test program that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setMimeData(offered(holds), QClipboard::Clipboard);
    QGuiApplication::clipboard()->setMimeData(offered(holds), QClipboard::Selection);
    // The line the parent waits for through canReadLine, written only after both modes are set.
    std::fputs("owned\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

Owner::Owner(Holds holds) : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kAsk, holds == Holds::Text ? "text" : holds == Holds::Image ? "image" : "huge");
    env.insert("QT_QPA_PLATFORM", "xcb");
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QCoreApplication::applicationFilePath(), {});
    if (!m_process->waitForStarted(30000))
        return;
    m_owns = desktopSession::waitFor([this] {
        return m_process->state() == QProcess::Running && m_process->canReadLine() && seen(true);
    });
}

Owner::~Owner()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(30000);
    }
    // Its ownership ends with its connection to the X server.
    desktopSession::waitFor([] { return seen(false); });
}

} // namespace clipboardOwner
