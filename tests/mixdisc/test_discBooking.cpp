// Shuffle and Group book the mix disc list's songs on the disc again while the window answers:
// what they leave is what one booking in a stretch leaves, also when the list or the disc
// changed meanwhile.
#include "support/fixture.h"
#include "support/loopMeter.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "lists/songList.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/frmManageMixDisc.h"
#include "mixdisc/mixDiscMan.h"
#include <QCheckBox>
#include <QLineEdit>
#include "platform/dialogs.h"
#include "platform/events.h"
#include "song/song.h"
#include <QRadioButton>
#include <QRegularExpression>

namespace {

class DiscBooking : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        mixDiscMan::reset();
        frmSettings* f = frmSettings::get();
        f->chkNoDissolve->setChecked(true);
        f->chkTrackNumFilename->setChecked(false);
        f->chkConfirmMove->setChecked(false);
        f->opnDebugLog[0]->setChecked(true);
        libraryMan::closeLibrary(false);
    }
    void TearDown() override
    {
        mixDiscMan::reset();
        VqTest::TearDown();
    }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    static void add(const QString& title, double bytes, const QString& folder)
    {
        song s;
        s.init(0, bytes, title + ".mp3", title + ".mp3", folder, false, "", "");
        s.title(title);
        s.genre(title.size() % 2 ? "Rock" : "Jazz");
        mixDiscMan::addSong(s, "", true);
    }
    // Songs of 1 to 5 KB on a disc with room for some 60% of them. Every third song's own file
    // lies in the output folder, and of the others every fourth has a copy there, of its size or
    // not.
    void fill(int songs)
    {
        const QString folder = tmp("mix");
        mixDiscMan::setOutputFolder(win(folder));
        double total = 0;
        const mainModule::debugLogBatch logBatch; // the adds' looks at the copies log a line each
        {
            const addRun run; // the list is drawn once, after the last
            for (int i = 1; i <= songs; ++i) {
                const QString title = QString("s%1").arg(i);
                const double size = 1000 + (i * 37 % 9) * 500;
                total += size;
                if (i % 3 == 0) {
                    writeFile(folder + "/" + title + ".mp3", QByteArray(int(size), 'x'));
                    add(title, size, win(folder));
                    continue;
                }
                if (i % 4 == 0)
                    writeFile(folder + "/" + title + ".mp3", QByteArray(i % 8 ? 10 : int(size), 'x'));
                add(title, size, "C:\\src");
            }
        }
        mixDiscMan::setDiscCapacity(total * 0.6);
        mixDiscMan::reallocateSongs();
    }
    // Each song's number, place on the disc, copy and offline flag, and the room left, a line each.
    static QStringList booking()
    {
        QStringList out;
        for (int n = 1; n <= mixDiscMan::getSongCount(); ++n) {
            const songPtr s = mixDiscMan::songAt(n);
            out << QString("%1 %2 @%3 [%4%5] %6")
                       .arg(n)
                       .arg(s->title())
                       .arg(s->outputDevice())
                       .arg(s->copyPath(), s->copyFilename())
                       .arg(s->offline() ? "offline" : "online");
        }
        out << QString("used %1 left %2").arg(mixDiscMan::usedBytes()).arg(mixDiscMan::remainingBytes());
        return out;
    }
    static std::string text(const QStringList& lines) { return lines.join('\n').toStdString(); }
    // The lines the debug log took since the last call, without their times.
    QStringList newLogLines()
    {
        const QString all = log();
        QStringList lines = all.mid(m_logRead).split("\r\n", Qt::SkipEmptyParts);
        m_logRead = all.size();
        lines.replaceInStrings(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d: "), QString());
        return lines;
    }
    qsizetype m_logRead = 0;
};

// 3,000 songs: the window answers all along (each of the first 40 turns lasts long enough for
// the booking to turn the loop again at once), and the booking, the copies' names, their
// offline flags, the room left and the log are those of one booking in a stretch.
TEST_F(DiscBooking, ShuffleAndGroupBookALongListWhileTheWindowAnswers)
{
    fill(3000);
    const struct {
        const char* name;
        void (*command)();
    } commands[] = {{"shuffle", [] { mixDiscMan::shuffleSongs(); }},
                    {"group", [] { mixDiscMan::groupSongs("genre"); }}};
    for (const auto& c : commands) {
        newLogLines();
        mixDiscMan::setUnsyncedChanges(false);
        SlowTurns turns(40);
        c.command();
        EXPECT_GE(turns.turns(), 40) << c.name;
        EXPECT_TRUE(mixDiscMan::unsyncedChanges());
        const QStringList booked = booking(), logged = newLogLines();
        mixDiscMan::reallocateSongs();
        EXPECT_EQ(text(booked), text(booking())) << c.name;
        EXPECT_EQ(text(logged), text(newLogLines())) << c.name;
    }
}

// A new disc chosen in the settings window books a long list on it while the window answers,
// as one booking in a stretch books it.
TEST_F(DiscBooking, ANewDiscBooksALongListWhileTheWindowAnswers)
{
    fill(3000);
    newLogLines();
    int turns = 0;
    expectModal("Manage Mix Disc", [&turns](QWidget* w) {
        auto* f = static_cast<frmManageMixDisc*>(w);
        f->opnDiscType[5]->setChecked(true); // a custom size, the modifiers left out
        f->txtCustomSize->setText("5"); // about 60% of the songs
        f->chkCustomUseModifiers->setChecked(false);
        const SlowTurns slow(40);
        EXPECT_TRUE(mixDiscMan::setMDsettings());
        turns = slow.turns();
        return 0;
    });
    expectMsgBox("Are you sure you want your Mix Disc size set to a mear", dialogs::vbYes);
    mixDiscMan::showSettings();
    EXPECT_GE(turns, 40);
    EXPECT_DOUBLE_EQ(mixDiscMan::capacityBytes(), 5 * 1024 * 1024);
    const QStringList booked = booking(), logged = newLogLines();
    EXPECT_GT(mixDiscMan::usedBytes(), 4 * 1024 * 1024);
    EXPECT_GE(mixDiscMan::remainingBytes(), 0);
    mixDiscMan::reallocateSongs();
    EXPECT_EQ(text(booked), text(booking()));
    EXPECT_EQ(text(logged), text(newLogLines()));
}

// The disc's size changed, a song added, a song moved while the window answers: the booking
// starts again, or stands as the move's own booking left it.
TEST_F(DiscBooking, ABookingStartsAgainWhenTheListOrTheDiscChangesMeanwhile)
{
    fill(300);
    const struct {
        const char* name;
        void (*change)();
    } changes[] = {
        {"size", [] { mixDiscMan::setDiscCapacity(mixDiscMan::capacityBytes() * 0.9); }},
        {"add", [] { add("late", 4000, "C:\\src"); }},
        {"move", [] { mixDiscMan::moveSongWithinList(3, 1, true); }},
    };
    for (const auto& c : changes) {
        SlowTurns turns(6, [&c](int turn) {
            if (turn == 4)
                c.change();
        });
        mixDiscMan::shuffleSongs();
        EXPECT_GE(turns.turns(), 4) << c.name;
        const QStringList booked = booking();
        mixDiscMan::reallocateSongs();
        EXPECT_EQ(text(booked), text(booking())) << c.name;
    }
    EXPECT_EQ(mixDiscMan::getSongCount(), 301);
}

// Clearing the list (two songs checkmarked, which go together when the later one's turn comes)
// and dragging a checkmarked group to the top leave the list, its booking, the trash and the
// status line as doing it song by song (each booking the list again) leaves them, also when
// the disc's size changes while the window answers during the clearing; each costs about one booking of the list
// (its songs take their numbers a few times, not once for every song).
// Each command's outcome, the clearing's while the disc's size changes, and each command's cost
// are tests of their own, so that none runs long on a busy machine.
class ClearAndGroup : public DiscBooking, public ::testing::WithParamInterface<int> {};

TEST_P(ClearAndGroup, BookTheListOnceNotForEverySong)
{
    using step = void (*)(int songs);
    const struct {
        const char* name;
        step prepare, oneByOne, command;
    } cases[] = {
        {"clear",
         [](int songs) {
             mixDiscMan::songAt(songs / 3)->setChecked("true");
             mixDiscMan::songAt(songs * 5 / 6)->setChecked("true");
         },
         [](int) {
             while (mixDiscMan::getSongCount() > 0) {
                 mixDiscMan::trashSong(mixDiscMan::getSongCount());
                 doEvents();
             }
         },
         [](int) { mixDiscMan::clearList(); }},
        {"group",
         [](int songs) {
             for (int n = songs / 4 + 1; n <= songs * 3 / 4; ++n)
                 mixDiscMan::songAt(n)->setChecked("true");
         },
         [](int songs) {
             QStringList ids;
             for (int n = songs / 4 + 1; n <= songs * 3 / 4; ++n)
                 ids << mixDiscMan::songAt(n)->IDnum();
             for (int k = 0; k < ids.size(); ++k) {
                 mixDiscMan::moveSongWithinList(mixDiscMan::getSongNumByID(ids[k]), k + 1, true);
                 doEvents();
             }
         },
         [](int songs) { mixDiscMan::moveSong(songs / 4 + 10, 1); }},
    };
    const auto run = [this](int songs, bool sizeChanges, step prepare, step command) {
        mixDiscMan::clearList();
        trashMan::reset();
        fill(songs);
        prepare(songs);
        quint64 before = song::numbersSet();
        mixDiscMan::reallocateSongs();
        const quint64 booked = song::numbersSet() - before;
        bool changed = false;
        SlowTurns turns(0, [&](int turn) {
            if (sizeChanges && !changed && turn >= 10) {
                mixDiscMan::setDiscCapacity(mixDiscMan::capacityBytes() * 0.8);
                changed = true;
            }
        });
        before = song::numbersSet();
        command(songs);
        const quint64 numbered = song::numbersSet() - before;
        QStringList out = booking();
        for (int k = 1; k <= trashMan::getCount(); ++k) {
            const songPtr s = trashMan::entry(k);
            out << QString("trashed %1 @%2 [%3%4]%5")
                       .arg(s->title())
                       .arg(s->outputDevice())
                       .arg(s->copyPath(), s->copyFilename())
                       .arg(s->deleteFile() ? " delete" : "");
        }
        out << frmMain::get()->lbStatus->text();
        return std::tuple{text(out), numbered, booked};
    };
    // 0 to 2: the outcome of the clearing, of the clearing while the disc's size changes, and of
    // the group (a group moves in one pass: the window answers only in the booking after it, whose
    // start again on a change of the disc is tried above); 3 and 4: the cost of each command.
    const int variant = GetParam();
    const auto& c = cases[variant == 2 || variant == 4 ? 1 : 0];
    const bool sizeChanges = variant == 1;
    SCOPED_TRACE(std::string(c.name) + (sizeChanges ? ", the disc's size changes" : ""));
    if (variant <= 2) {
        const std::string expected = std::get<0>(run(300, sizeChanges, c.prepare, c.oneByOne));
        EXPECT_EQ(std::get<0>(run(300, sizeChanges, c.prepare, c.command)), expected);
    } else {
        const auto [got, numbered, booked] = run(2000, false, c.prepare, c.command);
       
        EXPECT_LT(numbered, 4 * booked) << c.name << ": " << numbered << " numbers set, " << booked << " for one booking";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ClearAndGroup, ::testing::Range(0, 5));

} // namespace
