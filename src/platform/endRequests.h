#pragma once
#include <QString>
#include <functional>

// The ends that come from outside and ask the program nothing: a signal to end (SIGTERM from the
// system or the desktop, SIGHUP when the program's terminal goes, SIGINT from Ctrl+C), the
// desktop session's end of the program (the session manager's "die", which reaches the
// application as a quit), and the loss of the connection to the display. Each calls one
// handler, on the program's thread, which keeps what must be kept and ends the program.
namespace endRequests {

// why: "SIGTERM", "SIGHUP", "SIGINT", "the end of the desktop session" or "the loss of the display".
using Handler = std::function<void(const QString& why)>;

// Installs the handler (a second call replaces it), once the application object exists. From
// now on the program ends only through its own end (Application::endProgram), never because its
// last window closed. A signal and the session's end reach the handler from the event loop that
// runs when they come. A lost display reaches it at once, from the display connection's report
// of the loss, since nothing can run after that report: when the handler returns, the
// application's child processes are ended and the process exits with code 0. Xlib's report of
// the loss, and the Wayland connection's (made from its own thread as often as not), come to the
// same end, whichever thread of the program met it first.
void install(Handler handler);

}
