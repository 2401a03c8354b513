#include "app/installLinks.h"
#include "platform/faces.h"
#include <gtest/gtest.h>
#include "platform/Application.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    faces::useOwnFaces(); // as the program does at start-up: its own faces for the windows' fonts
    installLinks();       // and the base and the lists reach the windows

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
