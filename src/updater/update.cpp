#include "updater/modUpdateMain.h"
#include <QApplication>

// The updater: "update getFilename=Velloquin.exe&".
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return modUpdateMain::startUpdater(QCoreApplication::arguments().mid(1).join(' '));
}
