#include "app/installLinks.h"
#include "desktopSession.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include <gtest/gtest.h>

// The window place tests run on a desktop of their own (desktopSession), not offscreen.
int main(int argc, char** argv)
{
    desktopSession::start();
    int rc = 0;
    {
        Application app(argc, argv);
        faces::useOwnFaces();
        installLinks();
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    desktopSession::stop();
    return rc;
}
