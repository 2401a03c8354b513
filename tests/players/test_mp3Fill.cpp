#include "playertest.h"
#include <QLineEdit>

namespace {

constexpr double MB = 1048576;

class Mp3Fill : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        frmSettings* f = frmSettings::get();
        for (QCheckBox* box : {f->chkIgnoreOffline, f->chkIgnoreSmall, f->chkIgnoreBig, f->chkIgnoreSmallMinutes,
                               f->chkIgnoreBigMinutes, f->chkIgnoreRemixes, f->chkTimelineRemixes})
            box->setChecked(false);
    }
};

TEST_F(Mp3Fill, ChanceFollowsTheRating)
{
    song s = makeSong("a.mp3", MB);
    for (auto [rating, chance] : std::vector<std::pair<int, int>>{{50, 100}, {-50, 0}, {0, 50}, {20, 70}}) {
        s.rating(rating);
        EXPECT_EQ(mp3man::pickChance(s), chance) << rating;
    }
}

TEST_F(Mp3Fill, SizeAndLengthLimits)
{
    frmSettings* f = frmSettings::get();
    song s = makeSong("a.mp3", 2.5 * MB);
    s.duration("1:30");
    f->chkIgnoreSmall->setChecked(true);
    // 0, 32767 and a text that is no number switch the limit off; 2.9 MB acts as 2 MB.
    for (auto [limit, passes] : std::vector<std::pair<const char*, bool>>{
             {"0", true}, {"32767", true}, {"abc", true}, {"2.9", true}, {"3", false}}) {
        f->txtIgnoreSmall->setText(limit);
        EXPECT_EQ(mp3man::passesFillFilters(s), passes) << limit;
    }
    f->chkIgnoreSmall->setChecked(false);
    f->chkIgnoreBigMinutes->setChecked(true);
    f->txtIgnoreBigMinutes->setText("0");
    EXPECT_FALSE(mp3man::passesFillFilters(s)); // one minute or more
    s.duration("59");
    EXPECT_TRUE(mp3man::passesFillFilters(s)); // no ":" counts as 0 minutes
    f->chkIgnoreBigMinutes->setChecked(false);
    s.neverChoose(true);
    EXPECT_FALSE(mp3man::passesFillFilters(s));
}

TEST_F(Mp3Fill, SongsAlreadyListedAreNotPickedAgain)
{
    song listed = makeSong("Same.mp3", MB);
    mp3man::addSong(listed, "t", true);
    song copy;
    copy.cloneSelf(listed, 0);
    EXPECT_FALSE(mp3man::passesFillFilters(copy));
    song lookalike = makeSong("SAME.MP3", MB);
    EXPECT_FALSE(mp3man::passesFillFilters(lookalike));
    song other = makeSong("same.mp3", MB + 1);
    EXPECT_TRUE(mp3man::passesFillFilters(other));
}

TEST_F(Mp3Fill, FillNeedsALibrary)
{
    expectMsgBox("However you don't have a library open!", dialogs::vbOK);
    mp3man::fillRandom();
    EXPECT_EQ(mp3man::getSongCount(), 0);
}

TEST_F(Mp3Fill, ShuffleAndGrouping)
{
    song only = makeSong("only.mp3", 1);
    mp3man::addSong(only, "t", true);
    mp3man::shuffleSongs();
    EXPECT_EQ(mp3man::getSongReference(1)->title(), "only.mp3");

    const char* genres[4] = {"Rock", "Jazz", "Rock", "Blues"};
    const char* ids[4] = {"20", "30", "100", "40"};
    mp3man::clearSongs();
    for (int i = 0; i < 4; ++i) {
        song s = makeSong(QString("s%1.mp3").arg(i), 1);
        s.genre(genres[i]);
        s.IDnum(ids[i]);
        mp3man::addSong(s, "t", true);
    }
    mp3man::groupSongs("GENRE");
    QStringList order;
    for (int n = 1; n <= 4; ++n)
        order << mp3man::getSongReference(n)->IDnum();
    // By genre, then by the text of the ID numbers ("100" before "20").
    EXPECT_EQ(order, QStringList({"40", "30", "100", "20"}));
    EXPECT_EQ(status(), "Song grouping done");

    mp3man::groupSongs("Artist");
    EXPECT_TRUE(log().contains("Error in mp3man.groupSongs() byField name artist is unknown"));
    EXPECT_EQ(mp3man::getSongReference(1)->IDnum(), "40");
}

}
