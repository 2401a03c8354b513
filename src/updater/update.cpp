#include "platform/Application.h"
#include "platform/batchThread.h"
#include "platform/endRequests.h"
#include "updater/modUpdateMain.h"

// The updater: "update getFilename=Velloquin.exe&".
int main(int argc, char** argv)
{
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
