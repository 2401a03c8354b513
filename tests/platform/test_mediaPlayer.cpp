#include "support/fixture.h"
#include "platform/MediaPlayer.h"
#include <QUrl>

// The player's own handling of what it is given, on the silent backend.
class MediaPlayerTest : public VqTest {};

TEST_F(MediaPlayerTest, APlaylistPlaysItsEntriesInOrderPassingOverThoseThatCannotBePlayed)
{
    writeFile(tmp("m/a.mp3"), "x");
    writeFile(tmp("m/c.ogg"), "x");
    writeFile(tmp("m/d.wav"), "x");
    // Windows paths, a host path and a file address; comments and blank lines are no entries.
    const QString text = "#EXTM3U\r\n" + win(tmp("m/a.mp3")) + "\r\n\r\n" + win(tmp("m/b.mp3")) + "\r\n" +
                         tmp("m/c.ogg") + "\r\n# note\r\n" + QUrl::fromLocalFile(tmp("m/d.wav")).toString() + "\r\n";
    writeFile(tmp("list.m3u"), text.toUtf8());
    MediaPlayer p;
    QStringList errors;
    QList<int> states;
    QObject::connect(&p, &MediaPlayer::Error, [&](const QString& e) { errors << e; });
    QObject::connect(&p, &MediaPlayer::PlayStateChange, [&](int s) { states << s; });

    p.setURL(win(tmp("list.m3u")));
    EXPECT_EQ(p.entries().size(), 4);
    EXPECT_EQ(p.currentEntry(), 0);
    EXPECT_EQ(p.playState(), MediaPlayer::Playing);
    p.simulatePlayState(MediaPlayer::MediaEnded); // a ends; b is not there
    EXPECT_EQ(errors, QStringList{"file not found [" + win(tmp("m/b.mp3")) + "]"});
    EXPECT_EQ(p.currentEntry(), 2);
    EXPECT_EQ(p.playState(), MediaPlayer::Playing);
    p.simulateError("not audio"); // c is damaged
    EXPECT_EQ(errors.last(), "not audio [" + tmp("m/c.ogg") + "]");
    EXPECT_EQ(p.currentEntry(), 3);
    EXPECT_FALSE(p.lastEntryFailed()); // d plays
    p.simulatePlayState(MediaPlayer::MediaEnded);
    EXPECT_EQ(p.playState(), MediaPlayer::Stopped);
    EXPECT_EQ(states.mid(0, 2), QList<int>({MediaPlayer::Transitioning, MediaPlayer::Playing}));
    EXPECT_EQ(states.mid(states.size() - 2), QList<int>({MediaPlayer::MediaEnded, MediaPlayer::Stopped}));
    p.play(); // after the end: from the top
    EXPECT_EQ(p.currentEntry(), 0);

    // Nothing playable at all: stopped at once, each reason told.
    errors.clear();
    p.setURL(win(tmp("m/gone.mp3")));
    EXPECT_EQ(p.playState(), MediaPlayer::Stopped);
    EXPECT_TRUE(p.lastEntryFailed());
    p.setURL(win(tmp("none.m3u")));
    EXPECT_EQ(p.playState(), MediaPlayer::Stopped);
    EXPECT_EQ(errors, QStringList({"file not found [" + win(tmp("m/gone.mp3")) + "]",
                                   "cannot read the playlist [" + win(tmp("none.m3u")) + "]"}));
}

TEST_F(MediaPlayerTest, StopEndsThePlaylistAndPlayStartsItAgain)
{
    writeFile(tmp("a.mp3"), "x");
    MediaPlayer p;
    p.setURL(win(tmp("a.mp3")));
    p.pause();
    EXPECT_EQ(p.playState(), MediaPlayer::Paused);
    p.stop();
    EXPECT_EQ(p.playState(), MediaPlayer::Stopped);
    p.play();
    EXPECT_EQ(p.playState(), MediaPlayer::Playing);
    EXPECT_EQ(p.currentEntry(), 0);
}
