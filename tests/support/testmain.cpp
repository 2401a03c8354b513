#include "app/installLinks.h"
#include "platform/faces.h"
#include <gtest/gtest.h>
#include "platform/Application.h"
#include "support/ownFolders.h"
#include <fcntl.h>
#include <string>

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
        // A death test's child tells its end through a pipe the parent reads to its end: a
        // program the child starts must not hold it open after the child has gone, or the test
        // waits on it for good.
        const std::string deathTest = GTEST_FLAG_GET(internal_run_death_test);
        if (const size_t bar = deathTest.rfind('|'); bar != std::string::npos) {
            const int fd = std::atoi(deathTest.c_str() + bar + 1);
            if (const int flags = fcntl(fd, F_GETFD); fd > 2 && flags >= 0)
                fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
        OwnFolders::perTest();
        rc = RUN_ALL_TESTS();
    }
    return OwnFolders::nothingCameBack() ? rc : 1;
}
