#include "app/installLinks.h"
#include <gtest/gtest.h>
#include "platform/Application.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    installLinks(); // as the program does at start-up: the base and the lists reach the windows

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
