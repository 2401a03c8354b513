#include "mainWindowTest.h"
#include "platform/registry.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include <QDir>
#include <QTimer>

using namespace dialogs;

namespace {
class NameThatTune : public MainWindowTest {
protected:
    struct Rec {
        QString title, artist, album;
        QStringList remixes;
        bool offline = false;
        bool gone = false; // its file is not there
    };
    // A library whose songs have files (ID numbers "id1", "id2", ...).
    void openSongs(const std::vector<Rec>& recs)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        int i = 0;
        for (const Rec& r : recs) {
            ++i;
            if (!r.gone)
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

// A song whose file is gone is passed over before its round: every round plays a song that is
// there, and no message, status line or log names a song that was passed over. Once only such
// songs are left, the game ends as when every song has been played.
TEST_F(NameThatTune, SongsWhoseFilesAreGoneArePassedOverUnnamed)
{
    openSongs({{"Lost One", "A", "B", {}, false, true},
               {"Lost Two", "A", "B", {}, false, true},
               {"Here", "A", "B"},
               {"Lost Three", "A", "B", {}, false, true}});
    frmNameTune* g = frmNameTune::get();
    g->activate();
    ASSERT_TRUE(frmNameTune::exists());
    g->newRound();
    ASSERT_TRUE(g->currentSong());
    EXPECT_EQ(g->currentSong()->title(), "Here");
    EXPECT_TRUE(g->tmrTick->isActive());
    EXPECT_EQ(frmPlayer::get()->wmp->URL(), win(tmp("music")) + "\\s3.mp3");
    EXPECT_TRUE(g->txtTitle->text().isEmpty());
    guess(g, "Here", "", "");
    EXPECT_EQ(g->currentScore(), 30);

    expectMsgBox("I'm bored of this game now... maybe later..", vbOK);
    g->newRound();
    EXPECT_FALSE(frmNameTune::exists());
    EXPECT_EQ(asked().size(), 1) << asked().join(" | ").toStdString();
    const QString said = asked().join('\n') + frmLog::get()->text() + f->lbStatus->text() + f->windowTitle() +
                         QString::fromUtf8(readFile(home() + "/debug.log"));
    for (const char* title : {"Lost One", "Lost Two", "Lost Three"})
        EXPECT_FALSE(said.contains(title)) << title;
}

// Played for the game, a song whose file cannot be found is not named by the message that says
// so, and no round starts; played from a list it is named.
TEST_F(NameThatTune, AHiddenPlayThatCannotFindItsFileDoesNotNameTheSong)
{
    openSongs({{"Secret Title", "Who", "Where", {}, false, true}});
    songPtr s = libraryMan::getSongReference("id1");
    expectMsgBox("Could not play the song: the file cannot be located.", vbOK);
    EXPECT_FALSE(s->play(true));
    expectMsgBox("Could not play Secret Title (", vbOK);
    EXPECT_FALSE(s->play(false));
    ASSERT_EQ(asked().size(), 2);
    EXPECT_FALSE(asked()[0].contains("Secret") || asked()[0].contains("s1.mp3")) << asked()[0].toStdString();
}

// With the music drive gone, the game's look for a song it can play says how far it has got on
// the status line while the window answers, and the refusal follows; the line is as it was after.
TEST_F(NameThatTune, ALongLookForAPlayableSongShowsItsProgress)
{
    constexpr int kSongs = 20000;
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= kSongs; ++i)
        b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n title:Song " + QByteArray::number(i) +
             "\r\n path:E:\\Music\\Album " + QByteArray::number(i / 10) + "\r\n longFilename:Song " +
             QByteArray::number(i) + ".mp3\r\n offline:false\r\n</song>\r\n";
    writeFile(tmp("big.vql"), b);
    libraryMan::openLibrary(win(tmp("big.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    ASSERT_TRUE(QDir(playerDir()).removeRecursively()); // the drive the music is on is gone
    mainModule::setStatus("before", false);
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.last() != f->lbStatus->text())
            seen << f->lbStatus->text();
    });
    watch.start(0);
    expectMsgBox("Cannot play Name That Tune because your library does not have any online songs.", [&] {
        watch.stop();
        return int(vbOK);
    });
    frmNameTune::get()->activate();
    EXPECT_FALSE(frmNameTune::exists());
    const QStringList progress = seen.filter("Looking for a song file that can be played... ");
    EXPECT_FALSE(progress.isEmpty()) << seen.join(" | ").toStdString();
    if (!progress.isEmpty())
        EXPECT_TRUE(progress.last().endsWith(" of " + QString::number(kSongs))) << progress.last().toStdString();
    EXPECT_EQ(f->lbStatus->text(), "before");
}
