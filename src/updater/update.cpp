#include "platform/Application.h"
#include "platform/batchThread.h"
#include "platform/endRequests.h"
#include "updater/modUpdateMain.h"
#include <csignal>

// The updater: "update getFilename=Velloquin.exe&".
int main(int argc, char** argv)
{
    // A file size limit (a shell's "ulimit -f", a quota) fails a write, as a full disk does,
    // instead of ending the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    Application app(argc, argv);
    // An end from outside (a logout's SIGTERM, Ctrl+C in its terminal, the display gone) ends the
    // download or install that runs with it: its command processor and the programs it started
    // go too. The update is then not made (a swap cut short puts the old program back).
    endRequests::install([](const QString&) {
        batchThread::endAll();
        Application::endProgram(QCoreApplication::instance());
    });
    return modUpdateMain::startUpdater(QCoreApplication::arguments().mid(1).join(' '));
}
