#include "support/loopMeter.h"
#include "playertest.h"
#include "core/toolBox.h"
#include "platform/ui.h"
#include "players/frmFindFile.h"
#include "song/song.h"

namespace {

class LocateFile : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        frmFindFile::clearScript();
    }
    void TearDown() override
    {
        frmFindFile::get()->hide();
        frmFindFile::get()->tmrCheck->stop();
        PlayerTest::TearDown();
    }
};

TEST_F(LocateFile, FirstProbeLooksOnTheDriveOfTheLastFoundFile)
{
    writeFile(tmp("Music/Album/SONG.MP3"), "x");
    writeFile(tmp("any.txt"), "x");
    ASSERT_TRUE(toolBox::fileExists(win(tmp("any.txt")))); // the last file found was on C:
    const QString onC = win(tmp("Music/Album"));
    const QString onD = "D" + onC.mid(1);
    frmFindFile* f = frmFindFile::get();
    f->init(onD, "Song.mp3", "SONG.MP3", "DISC", onD, "Artist A", "Album B", "Title C");
    EXPECT_EQ(f->txtArtist->text(), "Artist A");
    EXPECT_EQ(f->txtFilename->text(), "Song.mp3");
    EXPECT_EQ(f->txtVolumeLabel->text(), "DISC");
    EXPECT_EQ(f->getFoundLocation(), "c" + onC.mid(1));
    EXPECT_EQ(f->userOp(), "0");
    // The timer runs again: shown by its caller, the dialog hides at the next tick.
    EXPECT_TRUE(f->tmrCheck->isActive());
}

TEST_F(LocateFile, TypedAndBrowsedFoldersAreProbedAtOnce)
{
    writeFile(tmp("here/a.mp3"), "x");
    writeFile(tmp("there/a.mp3"), "x");
    frmFindFile* f = frmFindFile::get();
    f->init("\\\\server\\share", "a.mp3", "a.mp3", "V", "\\\\server\\share", "", "", "");
    f->show();
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->txtSearching->text(), "\\\\server\\share\\a.mp3");

    f->txtPath->setText(win(tmp("here")));
    f->txtPath_KeyPress(13);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->getFoundLocation(), win(tmp("here")));
    EXPECT_FALSE(f->tmrCheck->isActive());

    f->init("Q:\\none", "a.mp3", "a.mp3", "V", "Q:\\none", "", "", "");
    f->show();
    f->Dir1->setPath(win(tmp("there")));
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->getFoundLocation().toLower(), win(tmp("there")).toLower());
}

TEST_F(LocateFile, ButtonsCloseBoxAndLayout)
{
    frmFindFile* f = frmFindFile::get();
    f->init("Q:\\none", "a.mp3", "a.mp3", "V", "Q:\\none", "", "", "");
    f->show();
    f->lbc_Click(2);
    EXPECT_EQ(f->userOp(), "2");
    EXPECT_FALSE(f->isVisible());

    f->init("Q:\\none", "a.mp3", "a.mp3", "V", "Q:\\none", "", "", "");
    EXPECT_EQ(f->userOp(), "0");
    f->show();
    f->close();
    EXPECT_EQ(f->userOp(), "1");
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(frmFindFile::exists());
    EXPECT_FALSE(f->tmrCheck->isActive());

    EXPECT_FALSE(f->expanded());
    f->lbcExpand_Click();
    EXPECT_EQ(f->lbcExpand->text(), "<");
    EXPECT_EQ(ui::height(f->frameGreen), 6555);
    EXPECT_EQ(ui::top(f->lbc[1]), 7140);
    f->lbcExpand_Click();
    EXPECT_EQ(f->lbcExpand->text(), ">");
    EXPECT_EQ(ui::height(f->frameGreen), 2475);
    EXPECT_EQ(ui::top(f->txtSearching), 2640);
}


TEST_F(LocateFile, TheWaitSleepsAndTheWindowAnswersMeanwhile)
{
    // The song's file turns up three seconds after the window was shown; the window's own timer
    // finds it, on the real clock.
    song s;
    s.init(1, 200, "late.mp3", "late.mp3", win(tmp("music")), false, "VOL", "");
    bool shownWhenWritten = false;
    QTimer::singleShot(3000, [this, &shownWhenWritten] {
        shownWhenWritten = frmFindFile::get()->isVisible();
        writeFile(tmp("music/late.mp3"), QByteArray(200, 'x'));
    });
    LoopMeter meter(100);
    const LoopPasses loop;
    QString folder;
    const bool found = frmFindFile::askForSongFolder(s, folder);
    EXPECT_TRUE(found);
    EXPECT_EQ(folder.toLower().toStdString(), win(tmp("music")).toLower().toStdString());
    EXPECT_FALSE(frmFindFile::get()->isVisible());
    EXPECT_TRUE(shownWhenWritten); // it waited for the file
    // Asleep: the loop looked for events a few times for each timer it woke for (a few hundred
    // over the wait); a wait that spins looks thousands of times a second. Answering: the loop
    // turned all along (about 30 turns of the meter's timer).
    EXPECT_LT(loop.passes(), 1500) << "the wait spun";
    EXPECT_GE(meter.turns(), 5) << "the window did not answer while it waited";
}

}
