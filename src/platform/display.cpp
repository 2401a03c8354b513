/*
 * Chooses the Qt platform and asks the X server about the pointer. preferX11 must run before the
 * application object exists and sets QT_QPA_PLATFORM only when the user chose nothing. choiceMade,
 * called once that object exists, removes the variable only if preferX11 set it.
 */
#include "platform/display.h"
#include <QByteArray>
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <cstdlib>
#include <QString>
#include <cstring>

namespace display {
namespace {
// Lets choiceMade tell this program's choice apart from a user's, so a user's own setting is never
// unset.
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

bool buttonHeld()
{
    // With no X11 native interface (not on xcb), c stays null and the result is false.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    // xcb allocates the reply with malloc, so free releases it; a null reply counts as no button
    // held.
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    constexpr uint16_t kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
    const bool held = r && (r->mask & kButtons);
    free(r);
    return held;
}

bool placesWindows()
{
    const QString name = QGuiApplication::platformName();
    // Any platform other than Wayland counts as placing windows, offscreen included.
    return !name.startsWith(QLatin1String("wayland"));
}

}
