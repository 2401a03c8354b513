#include "app/installLinks.h"
#include "clipboardOwner.h"
#include "desktopSession.h"
#include "platform/Application.h"
#include "platform/display.h"
#include "platform/faces.h"
#include "support/ownFolders.h"
#include <gtest/gtest.h>

// The window place tests run on a desktop of their own (desktopSession), not offscreen. A test
// of a Wayland desktop runs this program again on the compositor it started (VQ_WAYLAND_RUN
// names the run's folder): that process chooses its display as the program does.
int main(int argc, char** argv)
{
    // Run again as another program holding the clipboard.
    if (const int owner = clipboardOwner::runIfOwner(argc, argv); owner >= 0)
        return owner;
    const OwnFolders folders; // before the desktop starts: it keeps its files there
    const bool onWayland = !qEnvironmentVariableIsEmpty("VQ_WAYLAND_RUN");
    if (onWayland)
        display::preferX11(argc, argv);
    else
        desktopSession::start();
    int rc = 0;
    {
        Application app(argc, argv);
        display::choiceMade();
        faces::useOwnFaces();
        installLinks();
        ::testing::InitGoogleTest(&argc, argv);
        OwnFolders::perTest();
        rc = RUN_ALL_TESTS();
    }
    if (!onWayland)
        desktopSession::stop();
    return OwnFolders::nothingCameBack() ? rc : 1;
}
