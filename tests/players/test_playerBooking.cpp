// Shuffle and Group book the MP3 Player list's songs on the players again while the window
// answers: what they leave is what one booking in a stretch leaves, also when the list or the
// players changed meanwhile.
#include "playertest.h"
#include "library/trashMan.h"
#include "players/clsMP3DeviceType.h"
#include "platform/events.h"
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
    // Each trashed song's name, player, copy and delete mark, in the order they were trashed.
    static QStringList trashed()
    {
        QStringList out;
        for (int k = 1; k <= trashMan::getCount(); ++k) {
            const songPtr s = trashMan::entry(k);
            out << QString("%1 @%2 [%3%4]%5")
                       .arg(s->title())
                       .arg(s->outputDevice())
                       .arg(s->copyPath(), s->copyFilename())
                       .arg(s->deleteFile() ? " delete" : "");
        }
        return out;
    }
    // What a command left: the list's booking, the trash and the status line. A song left off
    // every player keeps the copy of an earlier booking, which names nothing; the looks at the
    // copies log a line for each booking, so fewer bookings log fewer lines.
    static QString outcome()
    {
        QStringList booked = booking();
        booked.replaceInStrings(QRegularExpression(" @(0|-1) \\[.*\\]"), " @0");
        return (booked + trashed() + QStringList{status()}).join('\n');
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

// Emptying the list trashes the songs the last first, each booked as the list stood when it
// went, as trashing them one by one (each booking the list again) leaves them; also when the
// booking was out of date (a player grew) and when a player's room changes while the window
// answers. The list is booked a few times, not once for every song.
TEST_F(PlayerBooking, EmptyingTheListBooksItOnceNotForEverySong)
{
    const auto run = [this](int songs, bool roomChanges, const std::function<void()>& empty) {
        mp3man::clearSongs();
        trashMan::reset();
        fill(songs);
        const double start = threadCpuSeconds();
        mp3man::reallocateSongs();
        const double booking = threadCpuSeconds() - start;
        mp3man::setDeviceSpaceForTests(1, mp3man::getDevice(1).capacity * 1.5);
        bool changed = false;
        SlowTurns turns(0, [&](int) {
            if (roomChanges && !changed && mp3man::getSongCount() <= songs - 10) {
                mp3man::setDeviceSpaceForTests(2, mp3man::getDevice(2).capacity * 0.5);
                changed = true;
            }
        });
        const double before = threadCpuSeconds();
        empty();
        const double cpu = threadCpuSeconds() - before;
        EXPECT_EQ(mp3man::getSongCount(), 0);
        EXPECT_EQ(changed, roomChanges);
        return std::tuple{outcome(), cpu, booking};
    };
    const auto oneByOne = [] {
        while (mp3man::getSongCount() > 0) {
            mp3man::trashSong(mp3man::getSongCount(), true);
            doEvents();
        }
    };
    const auto empty = [] { mp3man::emptyPlayer(); };
    for (const bool roomChanges : {false, true}) {
        SCOPED_TRACE(roomChanges ? "a player's room changes" : "nothing changes");
        const QString expected = std::get<0>(run(300, roomChanges, oneByOne));
        EXPECT_EQ(std::get<0>(run(300, roomChanges, empty)).toStdString(), expected.toStdString());
    }
    const auto [got, cpu, booking] = run(2000, false, empty);
    EXPECT_LT(cpu, 25 * booking + 0.05) << cpu << " s against " << booking << " s for one booking";
}

// A checkmarked group dragged to the top takes the order, booking and status line that moving
// its songs one by one (each booking the list again) leaves, and costs about one booking.
TEST_F(PlayerBooking, AGroupMovedBooksTheListOnceAfterItsLastSong)
{
    const auto run = [this](int songs, bool oneByOne) {
        mp3man::clearSongs();
        fill(songs);
        const int first = songs / 4 + 1, last = songs * 3 / 4;
        QStringList ids;
        for (int n = first; n <= last; ++n) {
            mp3man::getSongReference(n)->setChecked("true");
            ids << mp3man::getSongReference(n)->IDnum();
        }
        double start = threadCpuSeconds();
        mp3man::reallocateSongs();
        const double booking = threadCpuSeconds() - start;
        start = threadCpuSeconds();
        if (oneByOne) {
            for (int k = 0; k < ids.size(); ++k)
                mp3man::moveSongWithinList(mp3man::getSongNumByID(ids[k]), k + 1, true);
        } else {
            mp3man::moveSong(first + 10, 1);
        }
        const double cpu = threadCpuSeconds() - start;
        return std::tuple{outcome(), cpu, booking};
    };
    const QString expected = std::get<0>(run(300, true));
    const QString got = std::get<0>(run(300, false));
    EXPECT_EQ(got.toStdString(), expected.toStdString());
    EXPECT_TRUE(got.startsWith("1 s76 "));
    const auto [big, cpu, booking] = run(2000, false);
    EXPECT_LT(cpu, 25 * booking + 0.05) << cpu << " s against " << booking << " s for one booking";
}

} // namespace
