#include "robustTest.h"
#include "playlist/cdtest.h"
#include "core/toolBox.h"
#include "platform/fs.h"

namespace {
class CDTrackRobustness : public RobustTest {
protected:
    void SetUp() override
    {
        RobustTest::SetUp();
        frmSettings* f = frmSettings::get();
        f->chkShowBat->setChecked(false);
        f->opnGuessMode[0]->setChecked(true);
        mainModule::buildDriveTable();
        audioCDman::resetStuff();
        audioCDman::setNoRip(true);
        audioCDman::setTargetMode(3);
        playlistMan::reset();
    }
    void TearDown() override
    {
        audioCDman::dbAddCDTracksDone();
        dropDeleted();
        audioCDman::resetStuff();
        playlistMan::reset();
        listman::reset();
        RobustTest::TearDown();
    }
};
}

// The track files come from the disc (or from anything mapped as a CD drive): a damaged one in
// the middle of a disc is read as far as it goes, never past its bytes, and what it gives
// stays within reach of the database query and the file names.
TEST_F(CDTrackRobustness, DamagedTrackFileImportsWithinItsBytes)
{
    const QList<QByteArray> seeds{cdaBytes(2, 13500, 13500), cdaBytes(2, 0x7FFFFF00, 0xFFFFFFFF),
                                  cdaBytes(2, 13500, 4499)};
    writeFile(cdDir() + "/track01.cda", cdaBytes(1, 0, 13500));
    writeFile(cdDir() + "/track03.cda", cdaBytes(3, 27000, 13500));
    mutate::run(seeds, 1640, [&](const QByteArray& bytes) {
        writeFile(cdDir() + "/track02.cda", bytes);
        playlistMan::reset();
        frmAddAudioCD* w = frmAddAudioCD::get();
        w->Drive1->setDrive("d");
        w->Drive1Change();
        ASSERT_EQ(w->numTracks(), 3);
        w->chkUseFreeDB->setChecked(false);
        clearLog();
        w->lbcAddClick();
        dropDeleted();
        ASSERT_LE(audioCDman::trackCount(), 3);
        if (bytes.size() > fs::cap::kTrackFile) {
            EXPECT_EQ(audioCDman::trackCount(), 1);
            EXPECT_TRUE(debugLog().contains("Error in cdTrack.loadDataFromCDA() : File too large [D:\\track02.cda]"));
            EXPECT_TRUE(toolBox::getCDABytes("D:\\track02.cda").isEmpty());
        } else {
            EXPECT_EQ(toolBox::getCDABytes("D:\\track02.cda"), hexOf(bytes));
        }
        EXPECT_LE(playlistMan::getSongCount(), audioCDman::trackCount());
        for (int n = 1; n <= audioCDman::trackCount(); ++n) {
            const cdTrack& t = audioCDman::track(n);
            ASSERT_LE(t.cdaID().size(), 2 * fs::cap::kTrackFile);
            EXPECT_GE(t.estimatedSize(true), 0);
        }
        EXPECT_EQ(audioCDman::getDiscTOC().split(' ').size(), audioCDman::trackCount() + 2);
    }, {.count = 250});
}
