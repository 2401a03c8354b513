#include "cdtest.h"
#include <QDir>

namespace {
class FindCDTrackTest : public CDTest {
protected:
    frmFindCDTrack* start()
    {
        frmFindCDTrack* f = frmFindCDTrack::get();
        f->init("Band-Record", 5, hexOf(m_wanted), "D");
        f->show();
        return f;
    }
    QString chat() const { return frmFindCDTrack::get()->chatText(); }
    QString lastLine() const { return chat().section("\r\n", -1); }

    const QByteArray m_wanted = cdaBytes(5, 54000, 13500, 'A');
};
}

TEST_F(FindCDTrackTest, TryingAgainFindsTheDiscInAnyCDDrive)
{
    frmFindCDTrack* f = start();
    EXPECT_EQ(f->resultCode(), 0);
    EXPECT_TRUE(chat().startsWith("\r\nVelloquin> Please insert the audio cd 'Band-Record' into any CD drive."));
    EXPECT_EQ(f->lblResponse[1]->text(), "Okay try now");

    // No disc yet: the prompt again.
    f->responseClick(1);
    EXPECT_EQ(f->resultCode(), 0);
    EXPECT_EQ(chat().count("Please insert the audio cd"), 2);
    EXPECT_EQ(f->chatState(), "start");

    f->responseClick(0);
    EXPECT_EQ(f->chatState(), "givesecond");
    EXPECT_EQ(lastLine(), "Velloquin> One, one thousand.... Ready now?");

    writeFile(cdDir() + "/track05.cda", m_wanted);
    f->responseClick(1);
    EXPECT_EQ(f->resultCode(), 1);
    EXPECT_EQ(f->trackFile(), "D:\\track05.cda");
    EXPECT_EQ(lastLine(), "Velloquin> It looks like the correct track.");
    EXPECT_FALSE(f->isVisible());
}

TEST_F(FindCDTrackTest, ThePickedDriveIsSearchedAndTheUserMayOverruleTheBytes)
{
    writeFile(cdDir() + "/track05.cda", cdaBytes(5, 54000, 13500, 'B')); // another disc
    frmFindCDTrack* f = start();
    f->responseClick(2);
    EXPECT_EQ(f->chatState(), "itsthere");
    EXPECT_TRUE(f->cmdAcceptDrive->isVisibleTo(f));
    for (QLabel* l : f->lblResponse)
        EXPECT_TRUE(l->text().isEmpty());
    f->responseClick(0); // an empty answer only writes an empty user line
    EXPECT_EQ(lastLine(), "User> ");
    EXPECT_EQ(f->chatState(), "itsthere");

    // A drive without the track.
    f->Drive1->setDrive("e");
    f->cmdAcceptDriveClick();
    EXPECT_TRUE(chat().contains("User> Drive e: [PLAYER1]"));
    EXPECT_EQ(f->chatState(), "really_filenotfound");
    EXPECT_EQ(lastLine(), "Velloquin> Really?  Because I can't find the track on that disc.");
    EXPECT_FALSE(f->cmdAcceptDrive->isVisibleTo(f));

    // The drive with the other disc: the user insists.
    f->responseClick(0); // "Oops, try again": the wrong disc is found, so the prompt comes again
    EXPECT_EQ(f->chatState(), "start");
    EXPECT_TRUE(chat().contains("I think this is the wrong disc."));
    f->responseClick(2);
    f->Drive1->setDrive("d");
    f->cmdAcceptDriveClick();
    EXPECT_EQ(f->chatState(), "really_bytesmismatch");
    EXPECT_EQ(lastLine(), "Velloquin> Really?  Because that doesn't look like the right disc.");
    f->responseClick(1);
    EXPECT_EQ(lastLine(), "Velloquin> If you say so...");
    EXPECT_EQ(f->resultCode(), 1);
    EXPECT_EQ(f->trackFile(), "D:\\track05.cda");
}

TEST_F(FindCDTrackTest, GivingUpEndsWithItsCode)
{
    for (int answer = 0; answer < 3; ++answer) {
        frmFindCDTrack* f = start();
        f->responseClick(2);
        f->Drive1->setDrive("e");
        f->cmdAcceptDriveClick();
        f->responseClick(1); // "I can't find the CD"
        ASSERT_EQ(f->chatState(), "cantfind");
        f->responseClick(answer);
        EXPECT_EQ(f->resultCode(), 2 + answer);
        EXPECT_FALSE(f->isVisible());
    }
    // Closing the window skips the song and keeps the window.
    frmFindCDTrack* f = start();
    f->close();
    EXPECT_EQ(f->resultCode(), 2);
    EXPECT_TRUE(frmFindCDTrack::exists());
    EXPECT_FALSE(f->isVisible());

    // A set answer is given at once, without the chat.
    frmFindCDTrack::setStubAnswer(3);
    f->init("X", 1, "00", "D");
    EXPECT_EQ(f->resultCode(), 3);
    EXPECT_TRUE(chat().isEmpty());
}
