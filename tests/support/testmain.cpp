#include "app/installLinks.h"
#include "platform/faces.h"
#include <gtest/gtest.h>
#include "platform/Application.h"
#include "support/ownFolders.h"

int main(int argc, char** argv)
{
    const OwnFolders folders; // before anything reads the folders it sets
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int rc = 0;
    {
        Application app(argc, argv);
        faces::useOwnFaces(); // as the program does at start-up: its own faces for the windows' fonts
        installLinks();       // and the base and the lists reach the windows

        ::testing::InitGoogleTest(&argc, argv);
        OwnFolders::perTest();
        rc = RUN_ALL_TESTS();
    }
    return OwnFolders::nothingCameBack() ? rc : 1;
}
