#include "platform/endRequests.h"
#include "platform/registry.h"
#include "platform/soundThread.h"
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
// Last: its names would clash with Qt's.
#include <X11/Xlib.h>

namespace endRequests {
namespace {

Handler g_handler;
// The signal handler's way into the event loop: it writes the signal's number into the pipe,
// and the loop reads it from there (nothing else is safe inside a signal handler).
int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
QtMessageHandler g_previousMessages = nullptr;
// Set once the end on the loss of the display has begun.
std::atomic<bool> g_displayLost = false;
pthread_t g_programThread{};
// The display connection of Qt's own X11 support; null on other platforms.
Display* g_qtDisplay = nullptr;
// Written into the pipe by another thread that met the loss of the display.
constexpr unsigned char kDisplayLost = 0xFF;

bool onProgramThread() { return g_handler && pthread_equal(pthread_self(), g_programThread); }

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

// The end on the loss of the display, on the program's thread. Nothing can run after the
// display's report of its loss (its connection ends the process right after it), so the end
// runs here, in full, and then every child the program started ends, as after the program's
// own end (the application's processes end with it), and the process exits with code 0.
[[noreturn]] void endOnDisplayLoss()
{
    g_displayLost = true;
    g_handler(QStringLiteral("the loss of the display"));
    if (QCoreApplication* app = QCoreApplication::instance())
        for (QProcess* child : app->findChildren<QProcess*>()) {
            child->disconnect();
            child->kill();
            child->waitForFinished(2000);
        }
    std::fflush(nullptr);
    registry::waitWritten(); // the settings the end wrote are in their file
    // The sound thread ends before the process's own clean-up takes the media backend apart
    // under it. One that a sound server holds is not waited for: the process ends without it.
    if (!soundThread::finish(2000))
        std::_Exit(0);
    std::exit(0);
}

void readSignals()
{
    unsigned char bytes[16];
    int first = 0;
    bool displayLost = false;
    ssize_t n = 0;
    while ((n = read(g_pipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kDisplayLost)
                displayLost = true;
            else if (first == 0)
                first = bytes[i];
        }
    if (displayLost && !g_displayLost && g_handler)
        endOnDisplayLoss();
    if (first != 0 && g_handler)
        g_handler(signalName(first));
}

// The display's connection reports its loss through the message log and ends the process right
// after the report (the X11 connection with exit code 1, the Wayland one with _exit(1)): the
// program is ended from within the report. The Wayland connection reports it from its own thread
// as often as from the program's: that thread wakes the program's thread for the end and waits
// for the process's exit, as the report's return would end the process at once.
void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_previousMessages(type, context, text);
    if (!QCoreApplication::instance() || !g_handler)
        return;
    if (!text.startsWith(QLatin1String("The X11 connection broke")) &&
        !text.startsWith(QLatin1String("The Wayland connection broke")) &&
        !text.startsWith(QLatin1String("The Wayland connection experienced a fatal error")))
        return;
    if (onProgramThread()) {
        if (!g_displayLost)
            endOnDisplayLoss();
        return; // met again from within the end: nothing more can be done for it
    }
    const unsigned char byte = kDisplayLost;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    for (;;)
        pause();
}

// Xlib's report of the loss, on whichever thread used the display then: its own handler would
// end the process with code 1 at once, in the middle of the end the program's thread may be
// running. On the program's thread the end runs from here. Another thread wakes the program's
// thread for the end and returns, where Xlib lets it go on (Qt's connection, whose exit is
// turned off below), or waits for the process's exit.
int onDisplayIOError(Display* display)
{
    if (onProgramThread()) {
        if (!g_displayLost)
            endOnDisplayLoss();
        return 0; // met again while the end runs: the end goes on
    }
    const unsigned char byte = kDisplayLost;
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    if (display == g_qtDisplay)
        return 0;
    for (;;)
        pause();
}

// Xlib ends the process after its report of a lost display unless told not to, per connection.
void noExit(Display*, void*) {}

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
    g_programThread = pthread_self();
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        g_qtDisplay = x11->display();
        if (g_qtDisplay)
            XSetIOErrorExitHandler(g_qtDisplay, noExit, nullptr);
    }
    XSetIOErrorHandler(onDisplayIOError);
    app->installEventFilter(new QuitWatch(app));
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

}
