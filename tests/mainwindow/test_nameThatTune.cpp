#include "mainWindowTest.h"
#include "platform/registry.h"

using namespace dialogs;

namespace {
class NameThatTune : public MainWindowTest {
protected:
    struct Rec {
        QString title, artist, album;
        QStringList remixes;
        bool offline = false;
    };
    // A library whose songs have files (ID numbers "id1", "id2", ...).
    void openSongs(const std::vector<Rec>& recs)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        int i = 0;
        for (const Rec& r : recs) {
            ++i;
            writeFile(tmp("music/s" + QString::number(i) + ".mp3"), "x");
            b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n artist:" + r.artist.toUtf8() + "\r\n album:" +
                 r.album.toUtf8() + "\r\n title:" + r.title.toUtf8() + "\r\n path:" + win(tmp("music")).toUtf8() +
                 "\r\n longFilename:s" + QByteArray::number(i) + ".mp3\r\n offline:" + (r.offline ? "true" : "false") +
                 "\r\n";
            for (const QString& remix : r.remixes)
                b += " remix:" + remix.toUtf8() + "\r\n";
            b += "</song>\r\n";
        }
        writeFile(tmp("lib.vql"), b);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), static_cast<int>(recs.size()));
    }
    QColor colour(QLineEdit* box) const { return box->palette().color(QPalette::Base); }
    void guess(frmNameTune* g, const QString& title, const QString& artist, const QString& album)
    {
        g->txtTitle->setText(title);
        g->txtArtist->setText(artist);
        g->txtAlbum->setText(album);
        g->submitGuess();
    }
    const QColor green{0x80, 0xFF, 0x80}, red{0xFF, 0x80, 0x80}, grey{0xC0, 0xC0, 0xC0};
};
}

TEST_F(NameThatTune, NoOnlineSongFileClosesTheGame)
{
    expectMsgBox("Cannot play Name That Tune because your library does not have any online songs.", vbOK);
    frmNameTune::get()->activate();
    EXPECT_FALSE(frmNameTune::exists());
}

TEST_F(NameThatTune, ARoundScoresTitleArtistAndAlbumWithThePointsLeft)
{
    openSongs({{"Blue Sky (Live Version)", "Nova", "Clouds"}});
    fixClock(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    frmNameTune* g = frmNameTune::get();
    g->activate();
    g->newRound();
    EXPECT_EQ(g->points(), 30);
    EXPECT_TRUE(g->tmrTick->isActive());
    EXPECT_FALSE(frmPlayer::get()->isVisible()); // played without the player window
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), win(tmp("music")) + "\\s1.mp3");

    g->tick(); // the first tick only notes the second
    EXPECT_EQ(g->points(), 30);
    for (int i = 0; i < 5; ++i) {
        advanceClock(1000);
        g->tick();
    }
    EXPECT_EQ(g->points(), 25);
    g->tick(); // the same second again
    EXPECT_EQ(g->points(), 25);

    guess(g, "Blue Sky (Live Version)", "", ""); // the guess is not cut: wrong
    EXPECT_EQ(colour(g->txtTitle), red);
    EXPECT_EQ(colour(g->txtArtist), grey);
    EXPECT_EQ(g->resultPicture(), 1);
    EXPECT_TRUE(g->tmrTick->isActive());

    guess(g, "BLUE-SKY", "Someone", "clouds");
    EXPECT_EQ(g->currentScore(), 50);
    EXPECT_EQ(colour(g->txtTitle), green);
    EXPECT_EQ(colour(g->txtArtist), red);
    EXPECT_EQ(colour(g->txtAlbum), green);
    EXPECT_EQ(g->resultPicture(), 2);
    EXPECT_FALSE(g->tmrTick->isActive());
    EXPECT_EQ(registry::getSetting("velloquin", "nameThatTune", "highScore", ""), "50");

    guess(g, "blue sky", "nova", "clouds"); // the round is over
    EXPECT_EQ(g->currentScore(), 50);
    g->reveal();
    EXPECT_EQ(g->txtTitle->text(), "Blue Sky (Live Version)");
}

TEST_F(NameThatTune, PointsRunOutAndTheHighScoreOnlyRises)
{
    openSongs({{"(Intro) Sky", "Nova", "Clouds"}, {"Two", "Nova", "Clouds"}});
    registry::saveSetting("velloquin", "nameThatTune", "highScore", "90");
    fixClock(QDateTime(QDate(2026, 5, 1), QTime(10, 0, 0)));
    frmNameTune* g = frmNameTune::get();
    g->activate();
    EXPECT_EQ(g->highScore(), 90);
    g->newRound();
    g->tick();
    for (int i = 0; i < 30; ++i) {
        advanceClock(1000);
        g->tick();
    }
    EXPECT_EQ(g->points(), 0);
    EXPECT_FALSE(g->tmrTick->isActive());
    EXPECT_EQ(g->resultPicture(), 1);
    guess(g, g->currentSong()->title(), "", "");
    EXPECT_EQ(g->currentScore(), 0);

    g->newRound();
    guess(g, g->currentSong()->title(), "", ""); // a title starting with "(" is compared whole
    EXPECT_EQ(g->currentScore(), 30);
    EXPECT_EQ(registry::getSetting("velloquin", "nameThatTune", "highScore", ""), "90");
    EXPECT_EQ(frmNameTune::answerText("(Intro) Sky"), "(Intro) Sky");
    EXPECT_EQ(frmNameTune::answerText("Sky (Intro)"), "Sky ");
}

TEST_F(NameThatTune, PlayedSongsAndTheirRemixesDoNotComeBack)
{
    openSongs({{"One", "A", "B", {"id2", "id3"}}, {"Two", "A", "B", {"id1", "id3"}}, {"Three", "A", "B", {"id1", "id2"}},
               {"Four", "A", "B"}, {"Gone", "A", "B", {}, true}});
    frmNameTune* g = frmNameTune::get();
    g->activate();
    QStringList seen;
    g->newRound();
    seen << g->currentSong()->IDnum();
    EXPECT_EQ(g->playedIDs().size(), seen[0] == "id4" ? 1 : 3); // the song and its remixes
    g->newRound();
    seen << g->currentSong()->IDnum();
    // Whichever of 1, 2 or 3 came first kept the other two away; the offline song never comes.
    EXPECT_TRUE(seen.contains("id4"));
    EXPECT_FALSE(seen.contains("id5"));
    EXPECT_EQ(seen.contains("id1") + seen.contains("id2") + seen.contains("id3"), 1);

    expectMsgBox("I'm bored of this game now... maybe later..", vbOK);
    g->newRound();
    EXPECT_FALSE(frmNameTune::exists());

    // The run is kept when the window opens again.
    EXPECT_EQ(frmNameTune::get()->playedIDs().size(), 4);
}

TEST_F(NameThatTune, ReopeningTheWindowShowsTheHighScoreAndTheKeptScore)
{
    openSongs({{"One", "A", "B"}, {"Two", "A", "B"}});
    registry::saveSetting("velloquin", "nameThatTune", "highScore", "12");
    f->menuClick("mnuLibPlayNameTune");
    QApplication::processEvents();
    frmNameTune* g = frmNameTune::get();
    EXPECT_EQ(g->lblHighScore->text(), "12");
    g->newRound();
    guess(g, g->currentSong()->title(), "A", "");
    EXPECT_EQ(g->lblHighScore->text(), "60");

    g->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frmNameTune::exists());
    g = frmNameTune::get(); // filled before any activation
    EXPECT_EQ(g->lblHighScore->text(), "60");
    EXPECT_EQ(g->lblCurrentScore->text(), "60");
    f->menuClick("mnuLibPlayNameTune");
    QApplication::processEvents();
    g = frmNameTune::get();
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->lblHighScore->text(), "60");
    g->close();

    // Without an online song the game says so once and closes.
    libraryMan::closeLibrary(false);
    expectMsgBox("Cannot play Name That Tune because your library does not have any online songs.", vbOK);
    f->menuClick("mnuLibPlayNameTune");
    QApplication::processEvents();
    EXPECT_FALSE(frmNameTune::exists());
}
