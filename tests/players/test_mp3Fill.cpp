#include "playertest.h"
#include <QLineEdit>
#include "platform/fs.h"
#include <thread>
#include <unistd.h>

namespace {

constexpr double MB = 1048576;

class Mp3Fill : public PlayerTest {
protected:
    // A library of n songs of 1 MB, each of that rating.
    void openLibraryOf(int n, int rating)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 1; i <= n; ++i)
            b += "<song>\r\n IDnum:" + QByteArray::number(100 + i) + "\r\n title:T" + QByteArray::number(i) +
                 "\r\n rating:" + QByteArray::number(rating) + "\r\n duration:3:00\r\n size:1048576\r\n"
                 " path:C:\\m\r\n longFilename:f" + QByteArray::number(i) + ".mp3\r\n</song>\r\n";
        writeFile(tmp("lib.vql"), b);
        libraryMan::openLibrary(win(tmp("lib.vql")));
    }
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

TEST_F(Mp3Fill, FillNeedsALibraryAPlayerAndRoomOnIt)
{
    expectMsgBox("However you don't have a library open!", dialogs::vbOK);
    mp3man::fillRandom();
    openLibraryOf(3, 0);
    expectMsgBox("There is no MP3 player to fill.", dialogs::vbOK);
    mp3man::fillRandom();
    mp3man::setDevicesForTests({"Standard"}, {}); // a player never explored: no room known
    expectMsgBox("There is no free space left on your MP3 player for random songs.", dialogs::vbOK);
    mp3man::fillRandom();
    mp3man::pickRandomSongs(false); // from the mood ring's window: said on the status line
    EXPECT_EQ(status(), "There is no free space left on your MP3 player for random songs.");
    EXPECT_EQ(mp3man::getSongCount(), 0);
}

TEST_F(Mp3Fill, AFillStopsWhenTheLibraryHasNothingMoreToGive)
{
    openLibraryOf(3, -50); // never chosen: every song drawn is passed over
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100 * MB);
    // Only a safety net for a fill that would never end by itself.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
    watchdog.start(60000);
    mp3man::pickRandomSongs(false);
    EXPECT_EQ(status(), "Stopped choosing random songs: none of the last 500 songs drawn could be added");
    EXPECT_EQ(mp3man::getSongCount(), 0);
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
}

// The recently chosen songs a fill writes at its end go to the disk aside from the window's
// thread, the window answering meanwhile, and the file holds them.
TEST_F(Mp3Fill, TheRecentsOfAFillGoToTheDiskWhileTheWindowAnswers)
{
    openLibraryOf(5, 50);
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 3 * MB);
    const std::thread::id window = std::this_thread::get_id();
    int onWindow = 0, aside = 0;
    fs::setDiskSync([&](int fd) {
        ++(std::this_thread::get_id() == window ? onWindow : aside);
        return ::fdatasync(fd);
    });
    mp3man::pickRandomSongs(false);
    fs::setDiskSync({});
    ASSERT_GE(mp3man::getSongCount(), 1);
    EXPECT_EQ(onWindow, 0);
    EXPECT_GE(aside, 1);
    const QByteArray recents = readFile(home() + "/recents.xml");
    for (int n = 1; n <= mp3man::getSongCount(); ++n)
        EXPECT_TRUE(recents.contains(mp3man::getSongReference(n)->IDnum().toUtf8())) << n;
    libraryMan::clearRecents();
}

TEST_F(Mp3Fill, AFillThatNoSongCanPassSaysWhichLimitsLeaveThemOut)
{
    // Libraries of three songs of 1 MB, some marked never to be chosen, with or without a limit
    // of size: no song can be added, and the fill says why before it draws a single one.
    const struct {
        const char* name;
        std::vector<int> neverChosen;
        bool smallLimit;
        QString reasons;
    } cases[] = {
        {"a size limit and one song marked", {1}, true,
         "songs below 2 MB, songs marked never to be randomly selected"},
        {"every song marked, no other limit", {1, 2, 3}, false, "songs marked never to be randomly selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mp3man::clearSongs();
        libraryMan::closeLibrary(false);
        openLibraryOf(3, 50);
        mp3man::setDevicesForTests({"Standard"}, {});
        mp3man::setDeviceSpaceForTests(1, 100 * MB);
        frmSettings* f = frmSettings::get();
        f->chkIgnoreSmall->setChecked(c.smallLimit);
        f->txtIgnoreSmall->setText("2");
        for (int n : c.neverChosen)
            libraryMan::songAt(n)->neverChoose(true);
        QTimer watchdog; // only a safety net for a fill that would never end by itself
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
        watchdog.start(60000);
        mp3man::pickRandomSongs(false);
        EXPECT_EQ(status().toStdString(), ("No random songs were chosen: the Randomizing settings leave out every "
                                           "song of your library (" + c.reasons + ").").toStdString());
        EXPECT_EQ(mp3man::getSongCount(), 0);
        EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
    }
}

TEST_F(Mp3Fill, AbortKeepsTheSongsPickedSoFar)
{
    // Room for 400 of 600 songs; Abort is pressed, as the user does, once three are on the list.
    openLibraryOf(600, 50);
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 400 * MB);
    QFile::remove(home() + "/recents.xml");
    int countAtAbort = -1;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        QPushButton* abort = frmMain::get()->cmdAbort;
        if (countAtAbort < 0 && mp3man::getSongCount() >= 3 && !abort->isHidden()) {
            countAtAbort = mp3man::getSongCount();
            abort->click();
        }
    });
    presser.start(0);
    mp3man::pickRandomSongs(false);
    presser.stop();

    ASSERT_GE(countAtAbort, 3);
    EXPECT_EQ(mp3man::getSongCount(), countAtAbort); // nothing picked after the press, nothing lost
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
    EXPECT_FALSE(frmMain::get()->abortRandomSelection); // the next fill starts afresh

    // The recents file holds exactly the songs the player list holds.
    QStringList listed;
    for (int n = 1; n <= mp3man::getSongCount(); ++n)
        listed << mp3man::getSongReference(n)->IDnum();
    QStringList recorded;
    bool inIDs = false;
    for (const QString& line : QString::fromUtf8(readFile(home() + "/recents.xml")).split("\r\n")) {
        if (line.trimmed() == "</songIDs>")
            inIDs = false;
        if (inIDs)
            recorded << line.trimmed();
        if (line.trimmed() == "<songIDs>")
            inIDs = true;
    }
    listed.sort();
    recorded.sort();
    EXPECT_EQ(recorded.join(" ").toStdString(), listed.join(" ").toStdString());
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
