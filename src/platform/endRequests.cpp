#include "platform/endRequests.h"
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace endRequests {
namespace {

Handler g_handler;
// The signal handler's way into the event loop: it writes the signal's number into the pipe,
// and the loop reads it from there (nothing else is safe inside a signal handler).
int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
QtMessageHandler g_previousMessages = nullptr;
bool g_displayLost = false;

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

QString signalName(int number)
{
    switch (number) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    case SIGINT: return QStringLiteral("SIGINT");
    default: return QStringLiteral("signal ") + QString::number(number);
    }
}

void readSignals()
{
    unsigned char bytes[16];
    int first = 0;
    ssize_t n = 0;
    while ((n = read(g_pipe[0], bytes, sizeof bytes)) > 0)
        if (first == 0)
            first = bytes[0];
    if (first != 0 && g_handler)
        g_handler(signalName(first));
}

// The display's connection reports its loss through the message log and ends the process right
// after the report (the X11 connection with exit code 1, the Wayland one with an abort): the
// program is ended from within the report.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_previousMessages(type, context, text);
    if (g_displayLost || !g_handler || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (!text.startsWith(QLatin1String("The X11 connection broke")) &&
        !text.startsWith(QLatin1String("The Wayland connection broke")))
        return;
    g_displayLost = true;
    g_handler(QStringLiteral("the loss of the display"));
    std::exit(0);
}

// The session manager ends the session: Qt hands its "die" to the application as a quit, which
// would ask every window to close (and each window asks its own questions). The handler ends
// the program instead.
class QuitWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || !g_handler)
            return false;
        g_handler(QStringLiteral("the end of the desktop session"));
        return true;
    }
};

}

void install(Handler handler)
{
    g_handler = std::move(handler);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_notifier)
        return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(g_notifier, &QSocketNotifier::activated, app, [] { readSignals(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT})
        sigaction(number, &action, nullptr);
    g_previousMessages = qInstallMessageHandler(onMessage);
    app->installEventFilter(new QuitWatch(app));
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

}
