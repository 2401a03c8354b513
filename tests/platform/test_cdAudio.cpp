#include "support/fixture.h"
#include "platform/cdAudio.h"
#include "playlist/cdTrack.h"

using cdAudio::TocEntry;

TEST(CDAudio, TrackFilesAreMadeFromTheTableOfContents)
{
    // Three audio tracks, a data track (an enhanced CD) and the lead-out.
    const std::vector<TocEntry> toc{{1, 0, true},      {2, 13500, true},          {3, 27000, true},
                                    {4, 40000, false}, {cdAudio::kLeadOut, 60000, true}};
    const auto files = cdAudio::trackFiles(toc);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].first, "Track01.cda");
    EXPECT_EQ(files[2].first, "Track03.cda");
    const QByteArray& b = files[1].second;
    ASSERT_EQ(b.size(), 44);
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(b.mid(8, 8), "CDDAfmt ");
    EXPECT_EQ(b[22], 2);
    // Start 13500 and 13500 sectors long: 3:02.00 on the disc (with the lead-in), 3:00 long.
    EXPECT_EQ(quint8(b[28]) | quint8(b[29]) << 8, 13500);
    EXPECT_EQ(quint8(b[32]) | quint8(b[33]) << 8, 13500);
    EXPECT_EQ(int(b[36]), 0);
    EXPECT_EQ(int(b[37]), 2);
    EXPECT_EQ(int(b[38]), 3);
    EXPECT_EQ(int(b[41]), 0);
    EXPECT_EQ(int(b[42]), 3);

    // The same disc gives the same bytes; another disc another serial.
    EXPECT_EQ(cdAudio::trackFiles(toc)[1].second, b);
    std::vector<TocEntry> other = toc;
    other[2].startSector = 27075;
    EXPECT_NE(cdAudio::trackFiles(other)[1].second.mid(24, 4), b.mid(24, 4));

    // The import reads them as it reads the system's.
    cdTrack t;
    t.init(3, "D");
    ASSERT_TRUE(t.loadData(files[2].second));
    EXPECT_EQ(t.offset(), "27000");
    EXPECT_EQ(t.Length(), 173); // 13000 sectors up to the data track
    EXPECT_EQ(t.lengthSectors(), 13000);

    // No table of contents, no files.
    EXPECT_TRUE(cdAudio::trackFiles({}).empty());
}

TEST(CDAudio, OnlyOpticalDevicesAreAskedForTrackFiles)
{
    const std::vector<std::pair<QString, bool>> cases{
        {"/dev/sr0", true}, {"/dev/sr12", true}, {"/dev/sr", false}, {"/dev/sr0x", false},
        {"/dev/sda", false}, {"/media/cd", false}, {"/dev/sr0/track01.cda", false}};
    for (const auto& [path, optical] : cases)
        EXPECT_EQ(cdAudio::isOpticalDevice(path), optical) << path.toStdString();
    QByteArray bytes;
    EXPECT_FALSE(cdAudio::trackFile("/tmp/track01.cda", bytes));
    EXPECT_FALSE(cdAudio::trackFile("/dev/sda/track01.cda", bytes));
}
