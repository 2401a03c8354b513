// Shuffle and Group book the MP3 Player list's songs on the players again while the window
// answers: what they leave is what one booking in a stretch leaves, also when the list or the
// players changed meanwhile.
#include "playertest.h"
#include "library/trashMan.h"
#include "lists/songList.h"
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
    void fill(int songs, const std::vector<int>& order = {})
    {
        clsMP3DeviceType titles;
        titles.name("Titles");
        titles.rootFolder("Music");
        titles.fileNamingMethod(3);
        titles.createSubFolderForArtist(true);
        mp3man::setDevicesForTests({"Titles", "Standard", "iPod Shuffle"}, {titles});
        double total = 0;
        const mainModule::debugLogBatch logBatch; // the adds' looks at the copies log a line each
        {
            const addRun run; // the adds check a table of the listed songs
            for (int k = 1; k <= songs; ++k) {
                const int i = order.empty() ? k : order[static_cast<size_t>(k - 1)];
                const QString name = QString("s%1.mp3").arg(i);
                const double size = 1000 + (i * 37 % 9) * 500;
                total += size;
                song s = makeSong(name, size);
                s.title(QString("s%1").arg(i));
                s.artist("Artist " + QString::number(i % 3));
                s.genre(i % 5 ? "Rock" : "Jazz");
                mp3man::addSong(s, "t", true);
                if (i <= 600 && i % 2 == 0 && order.empty())
                    writeFile(playerDir() + "/Music/" + s.artist() + "/" + name, QByteArray(i % 4 ? 10 : int(size), 'x'));
            }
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
    // What a command left: the list's booking, the trash and the status line (the looks at the
    // copies log a line for each booking, so fewer bookings log fewer lines).
    static QString outcome() { return (booking() + trashed() + QStringList{status()}).join('\n'); }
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
// answers. The list is booked a few times, not once for every song: its songs take their numbers
// some few times the list's length, not the list's length for every song.
TEST_F(PlayerBooking, EmptyingTheListBooksItOnceNotForEverySong)
{
    const auto run = [this](int songs, bool roomChanges, const std::function<void()>& empty) {
        mp3man::clearSongs();
        trashMan::reset();
        fill(songs);
        quint64 before = song::numbersSet();
        mp3man::reallocateSongs();
        const quint64 booking = song::numbersSet() - before;
        mp3man::setDeviceSpaceForTests(1, mp3man::getDevice(1).capacity * 1.5);
        bool changed = false;
        SlowTurns turns(0, [&](int) {
            if (roomChanges && !changed && mp3man::getSongCount() <= songs - 10) {
                mp3man::setDeviceSpaceForTests(2, mp3man::getDevice(2).capacity * 0.5);
                changed = true;
            }
        });
        before = song::numbersSet();
        empty();
        const quint64 numbered = song::numbersSet() - before;
        EXPECT_EQ(mp3man::getSongCount(), 0);
        EXPECT_EQ(changed, roomChanges);
        return std::tuple{outcome(), numbered, booking};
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
    const auto [got, numbered, booking] = run(2000, false, empty);
    EXPECT_EQ(booking, 2000u);
   
    EXPECT_LT(numbered, 3 * booking) << numbered << " numbers set, " << booking << " for one booking";
}

// A checkmarked group dragged to the top takes the order, booking and status line that moving
// its songs one by one (each booking the list again) leaves, and costs about one booking: its songs
// take their numbers a few times, not once for each song moved.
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
        quint64 before = song::numbersSet();
        mp3man::reallocateSongs();
        const quint64 booking = song::numbersSet() - before;
        before = song::numbersSet();
        if (oneByOne) {
            for (int k = 0; k < ids.size(); ++k)
                mp3man::moveSongWithinList(mp3man::getSongNumByID(ids[k]), k + 1, true);
        } else {
            mp3man::moveSong(first + 10, 1);
        }
        const quint64 numbered = song::numbersSet() - before;
        return std::tuple{outcome(), numbered, booking};
    };
    const QString expected = std::get<0>(run(300, true));
    const QString got = std::get<0>(run(300, false));
    EXPECT_EQ(got.toStdString(), expected.toStdString());
    EXPECT_TRUE(got.startsWith("1 s76 "));
    const auto [big, numbered, booking] = run(2000, false);
   
    EXPECT_LT(numbered, 4 * booking) << numbered << " numbers set, " << booking << " for one booking";
}

// A checkmarked group dropped anywhere (above, inside itself, below, past either end, on a
// number between two songs) takes the order, booking, lines and status that finding each of its
// songs by ID and moving it with its own booking leaves. The drops are tried in halves, each a
// test of its own, so that none runs long on a busy machine.
class GroupDrops : public PlayerBooking, public ::testing::WithParamInterface<int> {
public:
    static constexpr int kParts = 2;
};

TEST_P(GroupDrops, AnywhereLeaveWhatMovingTheSongsOneByOneLeaves)
{
    const auto setUp = [this](int first, int last) {
        mp3man::clearSongs();
        fill(300);
        for (int n = first; n <= last; ++n)
            mp3man::getSongReference(n)->setChecked("true");
        newLogLines();
    };
    const auto moved = [this] {
        QStringList lines = newLogLines().filter(" moved to number ");
        return (QStringList{outcome()} + lines).join('\n').toStdString();
    };
    const struct {
        int first, last, n;
        double m;
    } drops[] = {{101, 160, 130, 1},   {101, 160, 130, 50},   {101, 160, 130, 120}, {101, 160, 101, 150},
                 {101, 160, 130, 200}, {101, 160, 130, 301},  {101, 160, 130, 0},   {101, 160, 130, -3},
                 {101, 160, 130, 400}, {101, 160, 130, 37.6}, {101, 160, 130, 0.5}, {101, 160, 160, 160.5},
                 {1, 40, 20, 300},     {261, 300, 270, 1},    {261, 300, 300, 2},   {1, 300, 150, 10}};
    constexpr int kDrops = int(std::size(drops));
    for (int i = kDrops * GetParam() / kParts; i < kDrops * (GetParam() + 1) / kParts; ++i) {
        const auto& d = drops[i];
        SCOPED_TRACE(QString("group %1-%2, song %3 dropped on %4").arg(d.first).arg(d.last).arg(d.n).arg(d.m).toStdString());
        setUp(d.first, d.last);
        QStringList ids;
        for (int k = d.first; k <= d.last; ++k)
            ids << mp3man::getSongReference(k)->IDnum();
        double target = d.m - 1;
        for (const QString& id : ids) {
            if (d.m < d.n)
                target += 1;
            if (d.m <= 0)
                target = 0;
            if (const double at = mp3man::getSongNumByID(id))
                mp3man::moveSongWithinList(at, target, true);
        }
        const std::string expected = moved();
        setUp(d.first, d.last);
        mp3man::moveSong(d.n, d.m);
        EXPECT_EQ(moved(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Halves, GroupDrops, ::testing::Range(0, GroupDrops::kParts));

// A group of 3,000 of 4,000 songs moves in one pass: the window answers only as the one booking
// after it does, and the move costs a few bookings (its songs take their numbers a few times), not
// a move along the list for every song, nor a walk of it to find each.
TEST_F(PlayerBooking, ALargeGroupMovesInOnePassAndOneBooking)
{
    fill(4000);
    for (int n = 501; n <= 3500; ++n)
        mp3man::getSongReference(n)->setChecked("true");
    quint64 before = song::numbersSet();
    mp3man::reallocateSongs();
    const quint64 booking = song::numbersSet() - before;
    const QString last = mp3man::getSongReference(3500)->IDnum();
    SlowTurns turns(0);
    before = song::numbersSet();
    const quint64 walks = songList<song>::walks();
    mp3man::moveSong(1000, 1);
    const quint64 numbered = song::numbersSet() - before;
   
    EXPECT_EQ(songList<song>::walks(), walks);
    EXPECT_EQ(mp3man::getSongNumByID(last), 3000);
    EXPECT_LT(turns.turns(), 300);
    EXPECT_LT(numbered, 4 * booking) << numbered << " numbers set, " << booking << " for one booking";
}

// A song's copy is named at each booking as a song added afresh at its place would be: a group
// dragged through places on the iPod, on no player and back leaves the names (and, off every
// player, no copy place) that the same songs added one by one in their new order take.
TEST_F(PlayerBooking, ABookingNamesEachCopyAsASongAddedAfreshThere)
{
    for (const double drop : {1.0, 250.0, 0.0}) {
        SCOPED_TRACE(drop);
        mp3man::clearSongs();
        fill(300);
        for (int n = 101; n <= 160; ++n)
            mp3man::getSongReference(n)->setChecked("true");
        mp3man::moveSong(130, drop);
        std::vector<int> order;
        for (int n = 1; n <= mp3man::getSongCount(); ++n)
            order.push_back(mp3man::getSongReference(n)->title().mid(1).toInt());
        const QStringList moved = booking();
        mp3man::clearSongs();
        fill(300, order);
        EXPECT_EQ(moved.join('\n').toStdString(), booking().join('\n').toStdString());
    }
}

} // namespace
