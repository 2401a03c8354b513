#include "game/mainModule.h"
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName("Quorrick");
    quorrick::mainModule::startGame();
    return app.exec();
}
