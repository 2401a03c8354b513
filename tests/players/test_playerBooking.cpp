// Shuffle and Group book the MP3 Player list's songs on the players again while the window
// answers: what they leave is what one booking in a stretch leaves, also when the list or the
// players changed meanwhile.
#include "playertest.h"
#include "players/clsMP3DeviceType.h"
#include "support/loopMeter.h"
#include <QRegularExpression>

namespace {

class PlayerBooking : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        frmSettings::get()->chkTrackNumFilename->setChecked(true);
    }
    // Three players: e: names each copy by its title in a folder of its artist under "Music",
    // f: (no drive) is a standard one and g: an iPod shuffle; the songs of 1 to 5 KB of three
    // artists and two genres take more room than the three have. On e:, a copy of every other
    // song of the first 600 lies in its place, of the song's size or not.
    void fill(int songs)
    {
        clsMP3DeviceType titles;
        titles.name("Titles");
        titles.rootFolder("Music");
        titles.fileNamingMethod(3);
        titles.createSubFolderForArtist(true);
        mp3man::setDevicesForTests({"Titles", "Standard", "iPod Shuffle"}, {titles});
        double total = 0;
        const mainModule::debugLogBatch logBatch; // the adds' looks at the copies log a line each
        for (int i = 1; i <= songs; ++i) {
            const QString name = QString("s%1.mp3").arg(i);
            const double size = 1000 + (i * 37 % 9) * 500;
            total += size;
            song s = makeSong(name, size);
            s.title(QString("s%1").arg(i));
            s.artist("Artist " + QString::number(i % 3));
            s.genre(i % 5 ? "Rock" : "Jazz");
            mp3man::addSong(s, "t", true);
            if (i <= 600 && i % 2 == 0)
                writeFile(playerDir() + "/Music/" + s.artist() + "/" + name, QByteArray(i % 4 ? 10 : int(size), 'x'));
        }
        mp3man::setDeviceSpaceForTests(1, total * 0.4);
        mp3man::setDeviceSpaceForTests(2, total * 0.3);
        mp3man::setDeviceSpaceForTests(3, total * 0.2);
        mp3man::reallocateSongs();
    }
    // Each song's number, player, copy and offline flag, and each player's room, as one text a line.
    static QStringList booking()
    {
        QStringList out;
        for (int n = 1; n <= mp3man::getSongCount(); ++n) {
            const songPtr s = mp3man::getSongReference(n);
            out << QString("%1 %2 @%3 [%4%5] %6")
                       .arg(n)
                       .arg(s->title())
                       .arg(s->outputDevice())
                       .arg(s->copyPath(), s->copyFilename())
                       .arg(s->offline() ? "offline" : "online");
        }
        for (int d = 1; d <= mp3man::deviceCount(); ++d) {
            const mp3man::mp3DeviceRecord r = mp3man::getDevice(d);
            out << QString("player %1: used %2 free %3%4").arg(d).arg(r.used).arg(r.free).arg(r.full ? " full" : "");
        }
        return out;
    }
    // The lines the debug log took since the last call, without their times.
    QStringList newLogLines()
    {
        const QString all = log();
        QStringList lines = all.mid(m_logRead).split("\r\n", Qt::SkipEmptyParts);
        m_logRead = all.size();
        lines.replaceInStrings(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d: "), QString());
        return lines;
    }
    // The booking and log lines the list has now, and those of one booking in a stretch of the
    // same list.
    void expectAsOneStretch(const QString& what)
    {
        const QStringList booked = booking(), logged = newLogLines();
        mp3man::reallocateSongs();
        EXPECT_EQ(booked.join('\n').toStdString(), booking().join('\n').toStdString()) << what.toStdString();
        EXPECT_EQ(logged.join('\n').toStdString(), newLogLines().join('\n').toStdString()) << what.toStdString();
    }
    qsizetype m_logRead = 0;
};

// 3,000 songs: the window answers all along (each of the first 40 turns lasts long enough
// for the booking to turn the loop again at once), and the booking, the copies' names, their
// offline flags, the players' room and the log are those of one booking in a stretch.
TEST_F(PlayerBooking, ShuffleAndGroupBookALongListWhileTheWindowAnswers)
{
    fill(3000);
    const struct {
        const char* name;
        void (*command)();
    } commands[] = {{"shuffle", [] { mp3man::shuffleSongs(); }}, {"group", [] { mp3man::groupSongs("genre"); }}};
    for (const auto& c : commands) {
        newLogLines();
        mp3man::setUnsyncedChanges(false);
        SlowTurns turns(40);
        c.command();
        EXPECT_GE(turns.turns(), 40) << c.name;
        EXPECT_TRUE(mp3man::unsyncedChanges());
        expectAsOneStretch(c.name);
    }
    // A drop of one song books the list as well.
    mp3man::moveSong(1, 2500);
    expectAsOneStretch("move");
}

// A player's room changed, a song added, a song moved while the window answers: the booking
// starts again, or stands as the move's own booking left it.
TEST_F(PlayerBooking, ABookingStartsAgainWhenTheListOrAPlayerChangesMeanwhile)
{
    fill(300);
    const struct {
        const char* name;
        void (*change)();
    } changes[] = {
        {"room", [] { mp3man::setDeviceSpaceForTests(1, mp3man::getDevice(1).capacity * 0.9); }},
        {"add",
         [] {
             song s = makeSong("late.mp3", 4000);
             mp3man::addSong(s, "t", true);
         }},
        {"move", [] { mp3man::moveSongWithinList(3, 1, true); }},
    };
    for (const auto& c : changes) {
        SlowTurns turns(6, [&c](int turn) {
            if (turn == 4)
                c.change();
        });
        mp3man::shuffleSongs();
        EXPECT_GE(turns.turns(), 4) << c.name;
        const QStringList booked = booking();
        mp3man::reallocateSongs();
        EXPECT_EQ(booked.join('\n').toStdString(), booking().join('\n').toStdString()) << c.name;
    }
    EXPECT_EQ(mp3man::getSongCount(), 301);
}

} // namespace
