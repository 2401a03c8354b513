#include "platform/display.h"
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <cstring>

namespace display {
namespace {
bool g_chosen = false; // preferX11 set the platform
}

void preferX11(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
                        std::strncmp(argv[i], "-platform=", 10) == 0))
            return;
    // Qt takes the first of the list it can start, and reads the variable once, as the
    // application object is made.
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    g_chosen = true;
}

void choiceMade()
{
    if (g_chosen)
        qunsetenv("QT_QPA_PLATFORM");
    g_chosen = false;
}

bool placesWindows()
{
    const QString name = QGuiApplication::platformName();
    return !name.startsWith(QLatin1String("wayland"));
}

}
