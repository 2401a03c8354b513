#include "game/mainModule.h"
#include "platform/Application.h"
#include <csignal>

int main(int argc, char** argv)
{
    // A file size limit (a shell's "ulimit -f", a quota) fails a write, as a full disk does,
    // instead of ending the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    Application app(argc, argv);
    app.setApplicationName("Quorrick");
    quorrick::mainModule::startGame();
    return app.exec();
}
