/*
 * Checks mainModule's drive table, which is built from the platform drive list. That list comes
 * from VELLOQUIN_DRIVES and is read again by drives::reload. The tests cover the kind the table
 * gives a path by its letter, the list of CD-ROM drives by index, and the OS name chosen from a
 * version string or an /OS= switch.
 */
#include "support/fixture.h"
#include "core/mainModule.h"
#include "platform/drives.h"

class DriveTable : public VqTest {};

TEST_F(DriveTable, KindsOfPathsAndLettersAttachedLater)
{
    mainModule::buildDriveTable();
    // Letters are matched without regard to case. A and B, an empty path and a non-letter all give
    // an empty kind.
    struct { const char* path; const char* kind; } cases[] = {
        {"z:\\share", "LAN"}, {"Z", "LAN"}, {"A:\\", ""}, {"b", ""}, {"", ""}, {"1:\\", ""},
        {"C:\\tmp", "HDD"}, {"d:", "CDRom"}, {"E:\\Music\\a.mp3", "USB"}, {"G:\\", "None"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mainModule::getDriveType(c.path), c.kind) << c.path;
    // A player plugged in after start-up is found without building the table again.
    qputenv("VELLOQUIN_DRIVES", (qgetenv("VELLOQUIN_DRIVES") + ";G=" + playerDir().toUtf8() + ":USB:LATE"));
    // G gave "None" above. Once a USB entry for G is appended, the lookup sees it without
    // buildDriveTable.
    EXPECT_EQ(mainModule::getDriveType("g:\\x"), "USB");
}

TEST_F(DriveTable, CdRomList)
{
    mainModule::buildDriveTable();
    // The default list has one CD-ROM, D, at index 0, so index 1 has no letter.
    EXPECT_EQ(mainModule::getLastCDRomIndex(), 0);
    EXPECT_EQ(mainModule::getCDRomLetter(0), "D");
    EXPECT_EQ(mainModule::getCDRomIndex("d"), 0);
    EXPECT_EQ(mainModule::getCDRomLetter(1), "");

    qputenv("VELLOQUIN_DRIVES", ("C=/;E=" + playerDir() + ":USB:P").toUtf8());
    // The reload has to come before the rebuild, or the table is built from the old list.
    drives::reload();
    mainModule::buildDriveTable();
    EXPECT_EQ(mainModule::getLastCDRomIndex(), -1);
    EXPECT_EQ(mainModule::getCDRomLetter(0), "");
    EXPECT_EQ(mainModule::getCDRomLetter(-1), "");
    // With no CD-ROM, the index of D is still 0, so a 0 does not prove the drive exists.
    EXPECT_EQ(mainModule::getCDRomIndex("D"), 0);
}

TEST_F(DriveTable, OsNameFromTheVersionAndTheSwitches)
{
    EXPECT_EQ(mainModule::getOSName(""), "XP");
    // These are major.minor.build versions. Under 1.4, builds 0, 10 and 90 name 95, 98 and ME, and
    // any other build gives an empty name. Unknown 2.x versions are empty too, while 0.x, 3.x and
    // text give "Failed".
    struct { const char* version; const char* name; } cases[] = {
        {"1.4.0", "95"}, {"1.4.10", "98"}, {"1.4.90", "ME"}, {"1.4.3", ""},
        {"2.3.51", "NT351"}, {"2.4.0", "NT4"}, {"2.5.0", "2K"}, {"2.5.1", "XP"}, {"2.5.2", "XP"},
        {"2.6.0", "Vista"}, {"2.6.1", "Vista"}, {"2.10.0", ""}, {"0.0.0", "Failed"}, {"3.1.0", "Failed"},
        {"junk", "Failed"},
    };
    for (const auto& c : cases) {
        qputenv("VELLOQUIN_WINVER", c.version);
        EXPECT_EQ(mainModule::getOSName("C:\\lib.vql"), c.name) << c.version;
    }
    qputenv("VELLOQUIN_WINVER", "2.5.1");
    // An /OS= switch overrides the version, whatever its case. With both switches given, the
    // answer is 98.
    EXPECT_EQ(mainModule::getOSName("x /OS=9X"), "98");
    EXPECT_EQ(mainModule::getOSName("/os=xp /os=9x"), "98");
    // A switch naming XP comes back as the lowercase "xp".
    EXPECT_EQ(mainModule::getOSName("/Os=Xp"), "xp");
}
