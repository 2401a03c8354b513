#include "core/toolBox.h"
#include "platform/registry.h"
#include "platform/textfile.h"
#include "support/fixture.h"
#include "support/mutate.h"

class DeviceTagRobustness : public VqTest {};

// The marker file on a player names its device type; whatever a damaged one holds, the name is
// its first line when that line is short, nothing otherwise, and it goes through the settings
// store (where the device list keeps it) unchanged.
TEST_F(DeviceTagRobustness, DamagedMarkerFilesGiveTheirShortFirstLineOrNothing)
{
    const QString marker = playerDir() + "/vlqn.nfo";
    const QList<QByteArray> seeds = {"Standard\r\n", "Pocket Player 2000\r\n", "Car Stereo\r\nleft over\r\n"};
    mutate::run(seeds, 1601, [&](const QByteArray& bytes) {
        writeFile(marker, bytes);
        const QString tag = toolBox::readDeviceTag("E");
        qsizetype end = 0;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QString expected = end < 4096 ? textfile::decode(bytes.left(end)) : QString();
        ASSERT_EQ(tag, expected) << "first line of " << end << " bytes";
        registry::saveSetting("velloquin", "devices", "type1", tag);
        registry::reset(); // read back from the file
        ASSERT_EQ(registry::getSetting("velloquin", "devices", "type1", "none"), tag);
    }, {.count = 1200});
}
