/*
 * Checks that mp3man, given a damaged device-types file, keeps each type whose lines all came
 * through, and reads back after a save exactly what it loaded. Three types with differing settings
 * are saved first to make the seed file, whose "<device type>" blocks are cut out so each type's
 * lines can be looked for in a damaged copy. Each of 600 damaged copies is written over the file,
 * loaded, compared with the three types as field lists, then saved and loaded again to show the
 * round trip changes nothing.
 */
#include "players/mp3man.h"
#include "support/fixture.h"
#include "support/mutate.h"
#include "robustness/records.h"

namespace {

// Every field a type keeps in the file.
QStringList fields(const clsMP3DeviceType& t)
{
    // The name comes first: the test reads it back as t[0] to bound its length to 50.
    return {t.name(),
            t.rootFolderAsStored(),
            QString::number(t.createSubFolderForArtist()),
            QString::number(t.createSubFolderForAlbum()),
            QString::number(t.maxFilenameSize()),
            QString::number(t.fileNamingMethod()),
            t.customNamingAsStored(),
            QString::number(t.addTrackNumToID3Tag()),
            QString::number(t.writeID3v1Tag()),
            QString::number(t.disableID3v2Tag())};
}

QList<QStringList> loadedTypes()
{
    QList<QStringList> out;
    // Types are numbered from 1 to typeCount inclusive.
    for (int n = 1; n <= mp3man::typeCount(); ++n)
        out << fields(mp3man::getType(n));
    return out;
}

}

class DeviceTypeRobustness : public VqTest {};

TEST_F(DeviceTypeRobustness, DamagedDeviceTypesFilesKeepTheirGoodTypesThroughASave)
{
    std::vector<clsMP3DeviceType> types(3);
    types[0].name(QString::fromUtf8("Autoradio M\xC3\xBCller"));
    types[0].rootFolder("Musik\\Neu");
    types[0].createSubFolderForArtist(true);
    types[0].maxFilenameSize(64);
    types[0].fileNamingMethod(4);
    types[0].customNaming("%nm - %ar: %ti");
    types[0].writeID3v1Tag(true);
    types[1].name("Pocket");
    types[1].createSubFolderForArtist(true);
    types[1].createSubFolderForAlbum(true);
    types[1].maxFilenameSize(-1);
    types[1].fileNamingMethod(2);
    types[1].addTrackNumToID3Tag(true);
    types[2].name("Watch");
    types[2].rootFolder("\\");
    types[2].fileNamingMethod(1);
    types[2].disableID3v2Tag(true);
    mp3man::setDevicesForTests({}, types);
    ASSERT_TRUE(mp3man::saveDeviceTypes());
    const QString file = home() + "/deviceTypes.xml";
    const QByteArray seed = readFile(file);
    QList<QList<QByteArray>> seedBlocks;
    // Splitting on '<' drops every '<' and puts each closing tag in a piece of its own, so both
    // are put back before a block is cut into lines.
    for (const QByteArray& block : seed.split('<'))
        if (block.startsWith("device type>"))
            seedBlocks << byteLines("<" + block + "</device type>");
    ASSERT_EQ(seedBlocks.size(), 3);

    mutate::run({seed}, 1603, [&](const QByteArray& bytes) {
        writeFile(file, bytes);
        mp3man::loadDeviceTypes();
        const QList<QStringList> loaded = loadedTypes();
        const QList<QByteArray> lines = byteLines(bytes);
        // The bound holds while each loaded type takes at least one line of the file.
        ASSERT_LE(loaded.size(), lines.size());
        for (const QStringList& t : loaded)
            ASSERT_LE(t[0].size(), 50);
        // A type whose lines all came through is read as it was written.
        for (size_t i = 0; i < types.size(); ++i)
            if (standsWhole(lines, seedBlocks[int(i)]))
                EXPECT_TRUE(loaded.contains(fields(types[i])))
                    << "lost " << types[i].name().toStdString() << " from:\n" << bytes.left(3000).toStdString();
        // The exit writes back every type read, and the next start reads the same.
        ASSERT_TRUE(mp3man::saveDeviceTypes());
        mp3man::loadDeviceTypes();
        ASSERT_EQ(loadedTypes(), loaded);
    }, {.count = 600});
}
