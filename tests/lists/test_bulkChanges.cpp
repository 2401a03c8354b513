// Changes of many songs at once, with their list on screen: Clear List and Empty Player, a fill,
// Restore All, the remixes found with the details window open, a playlist load. Each draws its
// list once at its end (and at most once a turn of the loop meanwhile), looks its songs up in
// the list's tables rather than walking the list for each, and leaves the order, the messages
// and the result that taking the songs one by one leaves.
#include "support/fixture.h"
#include "core/frmConfirm.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "lists/songList.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/runtime.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "song/song.h"
#include "support/loopMeter.h"
#include <QApplication>
#include <ctime>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

namespace {

song makeSong(const QString& title, const QString& id, const QString& name = QString(), double size = 100,
              const QString& folder = "C:\\nowhere")
{
    song s;
    const QString file = name.isEmpty() ? title + ".mp3" : name;
    s.init(0, size, file, file, folder, true, QString(), QString());
    s.IDnum(id);
    s.title(title);
    return s;
}

// The song lists, through their managers.
struct Playlist {
    static constexpr int mode = 3;
    static void reset() { playlistMan::reset(); }
    // A playlist song that is a library song too: its trash asks nothing.
    static void add(const song& s)
    {
        song copy = s;
        libraryMan::addSongObject(copy, "true");
        playlistMan::addSong(copy, "true", true);
    }
    static int count() { return playlistMan::getSongCount(); }
    static songPtr item(int n) { return playlistMan::getSongReference(n); }
    static void clear() { playlistMan::clearList(); }
    static void trash(int n) { playlistMan::trashSong(n); }
    static void sort() { playlistMan::sortByColumn("Title"); }
    static QVector<int> view() { return playlistMan::viewOrder(); }
};

struct Mp3Player {
    static constexpr int mode = 1;
    static void reset()
    {
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::setUnsyncedChanges(false);
    }
    static void add(const song& s)
    {
        song copy = s;
        mp3man::addSong(copy, "true", true);
    }
    static int count() { return mp3man::getSongCount(); }
    static songPtr item(int n) { return mp3man::getSongReference(n); }
    static void clear() { mp3man::emptyPlayer(); }
    static void trash(int n) { mp3man::trashSong(n, false); }
    static void sort() { mp3man::sortByColumn("Title"); }
    static QVector<int> view()
    {
        const std::vector<int> v = mp3man::viewOrder();
        return QVector<int>(v.begin(), v.end());
    }
};

struct MixDisc {
    static constexpr int mode = 2;
    static void reset() { mixDiscMan::reset(); }
    static void add(const song& s)
    {
        song copy = s;
        mixDiscMan::addSong(copy, "true", true);
    }
    static int count() { return mixDiscMan::getSongCount(); }
    static songPtr item(int n) { return mixDiscMan::songAt(n); }
    static void clear() { mixDiscMan::clearList(); }
    static void trash(int n) { mixDiscMan::trashSong(n); }
    static void sort() { mixDiscMan::sortByColumn("Title"); }
    static QVector<int> view() { return mixDiscMan::viewOrder(); }
};

struct Library {
    static constexpr int mode = 0;
    static void reset() { libraryMan::closeLibrary(false); }
    static void add(const song& s)
    {
        song copy = s;
        libraryMan::addSongObject(copy, "true");
    }
    static int count() { return libraryMan::getSongCount(); }
    static songPtr item(int n) { return libraryMan::songAt(n); }
    static void trash(int n) { libraryMan::trashSong(n); } // an offline song: no question
    static void sort() { libraryMan::sortByColumn("Title"); }
    static QVector<int> view() { return libraryMan::viewOrder(); }
};

class BulkFixture : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        frmSettings* s = frmSettings::get();
        s->chkNoDissolve->setChecked(true);
        s->chkConfirmMove->setChecked(false);
        s->opnDebugLog[0]->setChecked(true);
        resetLists();
        frmMain* f = frmMain::get();
        f->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frmSongDetails::unload(false);
        resetLists();
        listman::reset();
        frmMain::get()->hide();
        VqTest::TearDown();
    }
    static void resetLists()
    {
        Playlist::reset();
        Mp3Player::reset();
        MixDisc::reset();
        Library::reset();
        libraryMan::setDirty(false);
        trashMan::reset();
    }
    // Draws made by a step: the list's rows, and the draws made while a change lasted.
    struct Draws {
        quint64 rows = songList<song>::rowsDrawn();
        quint64 meanwhile = bulkChange::drawsMeanwhile();
        quint64 rowsSince() const { return songList<song>::rowsDrawn() - rows; }
        quint64 meanwhileSince() const { return bulkChange::drawsMeanwhile() - meanwhile; }
    };
    template <class L>
    static QString titles()
    {
        QString out;
        for (int n = 1; n <= L::count(); ++n) {
            EXPECT_EQ(L::item(n)->getNum(), n);
            out += L::item(n)->title() + " ";
        }
        return out.trimmed();
    }
    static QString trashTitles()
    {
        QString out;
        for (int n = 1; n <= trashMan::getCount(); ++n)
            out += trashMan::entry(n)->title() + " ";
        return out.trimmed();
    }
};

template <class L>
class ClearList : public BulkFixture {};
using ClearedLists = ::testing::Types<Playlist, Mp3Player, MixDisc>;
TYPED_TEST_SUITE(ClearList, ClearedLists);

// The list on screen, sorted: every song goes to the trash, the last first, and the list is
// drawn once, at the end (and at most once a turn of the loop meanwhile), not after each song.
TYPED_TEST(ClearList, TheListIsDrawnOnceNotAfterEachSong)
{
    using L = TypeParam;
    constexpr int kSongs = 300;
    for (int i = 1; i <= kSongs; ++i)
        L::add(makeSong("T" + QString::number(i), "id" + QString::number(i)));
    ASSERT_EQ(L::count(), kSongs);
    listman::switchMode(L::mode);
    L::sort();
    ASSERT_EQ(L::view().size(), kSongs);
    trashMan::reset();
    int turns = 0;
    SlowTurns counted(0, [&turns](int) { ++turns; });
    const typename TestFixture::Draws draws;
    L::clear();
    EXPECT_EQ(L::count(), 0);
    EXPECT_TRUE(L::view().isEmpty());
    // Once at the end, and at most once a turn of the loop as it went (whatever waited then).
    EXPECT_GE(draws.rowsSince(), 1u);
    EXPECT_LE(draws.rowsSince(), 1 + draws.meanwhileSince());
    EXPECT_LE(draws.meanwhileSince(), quint64(turns));
    ASSERT_EQ(trashMan::getCount(), kSongs);
    EXPECT_EQ(trashMan::entry(1)->title(), "T300");
    EXPECT_EQ(trashMan::entry(kSongs)->title(), "T1");
    EXPECT_EQ(frmMain::get()->lbStatus->text(), "T1 Trashed");
}

class BulkChanges : public BulkFixture {};

// A sorted list keeps its view on its own songs when the last one leaves, and a song added
// afterwards takes the number that one had without showing in the view; the library's ID index
// lets go of the number of the song that left without being made again.
TEST_F(BulkChanges, TheLastSongLeavingKeepsTheViewAndTheIndexTrue)
{
    for (const char* t : {"d", "b", "e", "a", "c"})
        Library::add(makeSong(t, QString("id") + t));
    Library::sort();
    ASSERT_EQ(Library::view(), QVector<int>({4, 2, 5, 1, 3}));
    const int builds = libraryMan::idIndexBuilds();
    ASSERT_EQ(libraryMan::getSongNumByID("idc"), 5);
    Library::trash(5); // c
    EXPECT_EQ(Library::view(), QVector<int>({4, 2, 1, 3}));
    EXPECT_FALSE(libraryMan::songIDExists("idc"));
    Library::add(makeSong("f", "idc"));
    EXPECT_EQ(titles<Library>(), "d b e a f");
    EXPECT_EQ(Library::view(), QVector<int>({4, 2, 1, 3})); // the new song waits for the next sort
    EXPECT_EQ(libraryMan::getSongNumByID("idc"), 5);
    EXPECT_EQ(libraryMan::getSongNumByID("IDD"), 1);
    EXPECT_EQ(libraryMan::idIndexBuilds(), builds);
}

// Restore All over the four lists, entries of each interleaved in the trash: the same orders,
// views, ID numbers, trash, messages and log as restoring the entries one by one, with a song
// whose number another song took meanwhile (it comes back under a new one), a file listed again
// meanwhile and a CD track its list holds again (both stay in the trash).
TEST_F(BulkChanges, RestoreAllLeavesWhatRestoringOneByOneLeaves)
{
    fixClock(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    const auto prepare = [] {
        resetLists();
        for (int i = 1; i <= 8; ++i) {
            const QString t = QString(QChar(u'a' + (i * 5) % 8));
            Library::add(makeSong("L" + t, "lib" + QString::number(i), "l" + t + ".mp3"));
            Playlist::add(makeSong("P" + t, "pl" + QString::number(i), "p" + t + ".mp3"));
            Mp3Player::add(makeSong("M" + t, "mp" + QString::number(i), "m" + t + ".mp3"));
            MixDisc::add(makeSong("X" + t, "mx" + QString::number(i), "x" + t + ".mp3"));
        }
        song track = makeSong("Track", "cdid1", "Track01.cda");
        Playlist::add(track);
        Library::sort();
        Playlist::sort();
        // Songs leave from all over each list, the lists' entries one after another.
        for (int k : {2, 7, 4, 1}) {
            Library::trash(std::min(k, Library::count()));
            Playlist::trash(std::min(k + 1, Playlist::count()));
            Mp3Player::trash(std::min(k, Mp3Player::count()));
            MixDisc::trash(std::min(k, MixDisc::count()));
        }
        Playlist::trash(Playlist::count()); // the CD track
        // Meanwhile: a library song takes the number of a trashed one, the playlist holds a
        // trashed file and the CD track again.
        const QString taken = trashMan::entry(1)->IDnum();
        Library::add(makeSong("New", taken, "new.mp3"));
        Playlist::add(makeSong("Again", "again1", trashMan::entry(2)->longFilename()));
        Playlist::add(makeSong("Track", "cdid1", "Track01.cda"));
        frmLog::get()->setText(QString());
    };
    const auto outcome = [] {
        QStringList out;
        for (const auto& [name, count, item, view] :
             {std::tuple{"library", &Library::count, &Library::item, &Library::view},
              {"playlist", &Playlist::count, &Playlist::item, &Playlist::view},
              {"player", &Mp3Player::count, &Mp3Player::item, &Mp3Player::view},
              {"disc", &MixDisc::count, &MixDisc::item, &MixDisc::view}}) {
            QString line = QString(name) + ":";
            for (int n = 1; n <= count(); ++n)
                line += " " + item(n)->title() + "=" + item(n)->IDnum() + "@" + QString::number(item(n)->getNum());
            line += " view";
            for (int n : view())
                line += " " + QString::number(n);
            out << line;
        }
        out << "trash: " + trashTitles();
        for (int n = 1; n <= trashMan::getCount(); ++n)
            out << QString("  %1 %2").arg(trashMan::entry(n)->title()).arg(trashMan::entry(n)->deleteFile());
        out << "said: " + frmLog::get()->text();
        return out.join('\n').toStdString();
    };
    const auto debugLogText = [this] {
        QString text = QString::fromUtf8(readFile(home() + "/debug.log"));
        // The log's lines without their times.
        QStringList lines = text.split("\r\n");
        for (QString& line : lines)
            line = line.mid(line.indexOf(' ') + 1);
        return lines.join('\n').toStdString();
    };

    prepare();
    QFile::remove(home() + "/debug.log");
    rt::randomize(7);
    // As Restore All restored them before: one entry after another, each list walked for each.
    int n = 1;
    while (n <= trashMan::getCount()) {
        const songPtr s = trashMan::entry(n);
        trashMan::restoreSong(n);
        if (trashMan::entry(n) == s)
            ++n;
    }
    const std::string oneByOne = outcome();
    const std::string oneByOneLog = debugLogText();

    prepare();
    QFile::remove(home() + "/debug.log");
    rt::randomize(7);
    const quint64 walks = songList<song>::walks();
    trashMan::restoreAll();
    EXPECT_EQ(outcome(), oneByOne);
    EXPECT_EQ(debugLogText(), oneByOneLog);
    EXPECT_EQ(songList<song>::walks(), walks) << "a lookup walked a list";
    EXPECT_NE(oneByOne.find("Track"), std::string::npos);
    EXPECT_EQ(trashMan::getCount(), 2); // the file listed again and the CD track
}

// Restore All of many songs into a long library: each song's number and file are looked up in
// the library's tables (no walk of the library, the ID index not made anew for each), the
// library takes its new order once and is drawn once.
TEST_F(BulkChanges, RestoreAllLooksSongsUpAndDrawsTheListOnce)
{
    constexpr int kSongs = 3000;
    for (int i = 1; i <= kSongs; ++i)
        Library::add(makeSong("S" + QString::number(i), "id" + QString::number(i)));
    listman::switchMode(0);
    for (int n = kSongs; n >= 1; n -= 29)
        Library::trash(n);
    ASSERT_GT(trashMan::getCount(), 100);
    const int builds = libraryMan::idIndexBuilds();
    const quint64 walks = songList<song>::walks();
    const Draws draws;
    trashMan::restoreAll();
    EXPECT_EQ(trashMan::getCount(), 0);
    ASSERT_EQ(Library::count(), kSongs);
    EXPECT_EQ(songList<song>::walks(), walks);
    EXPECT_LE(libraryMan::idIndexBuilds(), builds + 1);
    EXPECT_GE(draws.rowsSince(), 1u);
    EXPECT_LE(draws.rowsSince(), 1 + draws.meanwhileSince());
    // Where restoring them one after another puts them: each appended, then moved before the
    // song at the number it had (none when that is past the end).
    QStringList expected;
    for (int i = 1; i <= kSongs; ++i)
        if ((kSongs - i) % 29 != 0)
            expected << "S" + QString::number(i);
    for (int i = kSongs; i >= 1; i -= 29) {
        expected << "S" + QString::number(i);
        if (i < expected.size())
            expected.move(expected.size() - 1, i - 1);
    }
    for (int n = 1; n <= kSongs; ++n)
        ASSERT_EQ(Library::item(n)->title(), expected[n - 1]) << n;
}

// The random fill of the playlist on screen adds its songs as one run: drawn once at its end
// (and at most once a turn meanwhile), each candidate checked against the run's tables.
TEST_F(BulkChanges, AFillDrawsThePlaylistOnce)
{
    constexpr int kSongs = 1000;
    for (int i = 1; i <= kSongs; ++i) {
        song s = makeSong("S" + QString::number(i), QString::number(100000 + i), QString(), 5000000);
        s.duration("3:00");
        libraryMan::addSongObject(s, "false");
    }
    frmSettings* st = frmSettings::get();
    for (QCheckBox* c : {st->chkIgnoreOffline, st->chkIgnoreSmall, st->chkIgnoreBig, st->chkIgnoreSmallMinutes,
                         st->chkIgnoreBigMinutes})
        c->setChecked(false);
    listman::switchMode(3);
    const quint64 walks = songList<song>::walks();
    const Draws draws;
    playlistMan::pickRandomSongs(false);
    ASSERT_GT(Playlist::count(), 50);
    EXPECT_GE(draws.rowsSince(), 1u);
    EXPECT_LE(draws.rowsSince(), 1 + draws.meanwhileSince());
    EXPECT_EQ(songList<song>::walks(), walks) << "a candidate was checked by a walk of the playlist";
}

// Auto-find remixes of a song shown in the details window, and of the checkmarked songs: the
// window's remix grid is filled once, with every version found, not once for each.
TEST_F(BulkChanges, TheRemixGridIsFilledOnceWhenManyVersionsAreFound)
{
    constexpr int kVersions = 200;
    for (int i = 1; i <= kVersions; ++i) {
        song s = makeSong("Intro", "v" + QString::number(i), "intro" + QString::number(i) + ".mp3");
        s.artist("Artist " + QString::number(i % 7));
        libraryMan::addSongObject(s, "true");
        song other = makeSong("Other " + QString::number(i), "o" + QString::number(i));
        libraryMan::addSongObject(other, "true");
    }
    listman::switchMode(0);
    const auto gridRows = [] { return frmSongDetails::get()->grid->rows(); };
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "the checkmarked songs" : "the song shown");
        for (int n = 1; n <= Library::count(); ++n)
            while (Library::item(n)->remixes() > 0)
                libraryMan::removeSongRemix(n, Library::item(n)->remix(1));
        libraryMan::showSongDetails(1);
        ASSERT_TRUE(frmSongDetails::visibleNow());
        const quint64 fills = frmSongDetails::remixGridFills();
        const Draws draws;
        if (checked) {
            libraryMan::checkAll(true);
            expectMsgBox("This tool isn't perfect!", dialogs::vbYes);
            libraryMan::autoFindAllRemixes();
            libraryMan::checkAll(false);
        } else {
            libraryMan::autoFindRemixes(1);
        }
        EXPECT_EQ(Library::item(1)->remixes(), kVersions - 1);
        EXPECT_EQ(gridRows(), kVersions); // the header and a row for each version
        EXPECT_GE(frmSongDetails::remixGridFills() - fills, 1u);
        EXPECT_LE(frmSongDetails::remixGridFills() - fills, 1 + draws.meanwhileSince());
        frmSongDetails::unload(false);
    }
}

// Thousands of songs of one title: Auto-Find Remixes looks each version up in a table of the
// song's remixes (not in its list, once a version: a time that grew with the square of their
// count) and draws the remix grid once, at its end; the grid has a row for each version, whose
// cells are written as they come into view. The remixes, their order and the rows read are those
// of the one-by-one search.
TEST_F(BulkChanges, ThousandsOfVersionsOfOneTitleAreFoundAndShownInParts)
{
    listman::switchMode(0);
    for (const int versions : {2000, 20000}) {
        SCOPED_TRACE(versions);
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 1; i <= versions; ++i)
            b += "<song>\r\n IDnum:v" + QByteArray::number(i) + "\r\n title:Intro\r\n artist:Kay\r\n duration:3:00\r\n"
                 " path:C:\\nowhere\r\n longFilename:intro" + QByteArray::number(i) + ".mp3\r\n</song>\r\n";
        writeFile(tmp("versions.vql"), b);
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(drives::toWindows(tmp("versions.vql")));
        ASSERT_EQ(Library::count(), versions);
        libraryMan::showSongDetails(1);
        ASSERT_TRUE(frmSongDetails::visibleNow());
        const quint64 fills = frmSongDetails::remixGridFills();
        libraryMan::autoFindRemixes(1);
        // Drawn once, at the end: each draw looks up every remix.
        EXPECT_EQ(frmSongDetails::remixGridFills() - fills, 1u);
        song& shown = *Library::item(1);
        ASSERT_EQ(shown.remixes(), versions - 1);
        bool inOrder = true;
        for (int r = 1; r <= shown.remixes(); ++r)
            inOrder = inOrder && shown.remix(r) == Library::item(r + 1)->IDnum() &&
                      Library::item(r + 1)->remixes() == 1 && Library::item(r + 1)->remix(1) == shown.IDnum();
        EXPECT_TRUE(inOrder);
        // A second search meets every version listed already, and adds nothing; it looks each
        // version up in a table, not along the song's whole list of remixes (that walk would look
        // at some versions * versions / 2 entries).
        const quint64 looked = song::remixEntriesLookedAt();
        libraryMan::autoFindRemixes(1);
        EXPECT_LT(song::remixEntriesLookedAt() - looked, quint64(8) * versions);
        EXPECT_EQ(shown.remixes(), versions - 1);

        FlexGrid* g = frmSongDetails::get()->grid;
        ASSERT_EQ(g->rows(), versions);
        int written = 0;
        for (int r = 1; r < g->rows(); ++r)
            written += g->item(r, 0) && !g->item(r, 0)->text().isEmpty();
        EXPECT_GT(written, 0);
        EXPECT_LT(written, 400) << "the rows in view and a view's worth around them";
        // Scrolled to its end, the rows in view show their own versions.
        g->scrollToBottom();
        QCoreApplication::processEvents();
        for (int r = std::max(1, g->rowAt(0)); r < g->rows() && g->rowAt(g->viewport()->height() - 1) >= 0 &&
                                              r <= g->rowAt(g->viewport()->height() - 1);
             ++r)
            EXPECT_EQ((QStringList{g->textMatrix(r, 0), g->textMatrix(r, 2), g->shownText(r, 7)}),
                      (QStringList{"v" + QString::number(r + 1), QString::number(r + 1), "intro" + QString::number(r + 1) + ".mp3"}))
                << r;
        EXPECT_EQ(g->textMatrix(versions - 1, 0), "v" + QString::number(versions));
        // A double click on a row the view has not reached opens that version.
        const int row = versions / 2;
        g->setRow(row);
        g->setCol(3);
        frmSongDetails::get()->grid_DblClick();
        EXPECT_EQ(frmSongDetails::get()->shownSongNum(), row + 1);
        frmSongDetails::unload(false);
    }
}

// A playlist load with the list on screen: drawn with each song while the first page fills,
// then once a turn at the most, and once at the end.
TEST_F(BulkChanges, ALoadDrawsTheListWhileItsFirstPageFillsAndThenOnce)
{
    constexpr int kSongs = 3000;
    QByteArray b = "#EXTM3U\n";
    for (int i = 1; i <= kSongs; ++i)
        b += "#EXTINF:180,Artist - Song " + QByteArray::number(i) + "\n" + tmp("gone").toUtf8() + "/song " +
             QByteArray::number(i) + ".mp3\n";
    writeFile(tmp("list.m3u"), b);
    listman::switchMode(3);
    const int rows = listman::getVisibleRowCount();
    ASSERT_GT(rows, 5);
    const Draws draws;
    playlistMan::loadPlaylistContents(win(tmp("list.m3u")));
    ASSERT_EQ(Playlist::count(), kSongs);
    EXPECT_LE(draws.rowsSince(), quint64(rows) + 1 + draws.meanwhileSince() + 1);
    EXPECT_EQ(frmMain::get()->sldTopItem->maximum(), kSongs + rows);
}

}

namespace {

// Turns of the loop until the library's ID index is up to date again: at most `most`, each
// woken by a tick of 5 ms when nothing else comes.
bool indexSettles(int most)
{
    QTimer tick;
    tick.start(5);
    for (int turn = 0; turn < most && !libraryMan::idIndexUpToDate(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return libraryMan::idIndexUpToDate();
}

// The number the first song holding id has, found by a walk of the library.
int walkedNumOf(const QString& id)
{
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        if (libraryMan::songAt(n)->IDnum().compare(id, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

} // namespace

// After its songs' numbers change, a large library's ID index is made again a part at a time as
// the window turns, not in one piece at the next lookup: the lookups then find every number as a
// walk of the library does (a number two songs share, the first of them), and put nothing more in
// the index. A number changed while the index is being made starts it again, so no lookup finds
// the old number or misses the new one.
TEST_F(BulkChanges, ALargeLibrarysIndexIsMadeAgainAPartAtATime)
{
    const int songs = songList<song>::kIndexInPartsFrom + 3000;
    QByteArray text = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= songs; ++i)
        text += "<song>\r\n IDnum:id" + QByteArray::number(i) +
                "\r\n title:S" + QByteArray::number(i) + "\r\n path:C:\\nowhere\r\n longFilename:s" +
                QByteArray::number(i) + ".mp3\r\n offline:true\r\n</song>\r\n";
    writeFile(tmp("large.vql"), text);
    libraryMan::openLibrary(win(tmp("large.vql")));
    ASSERT_EQ(Library::count(), songs);
    libraryMan::songAt(40000)->IDnum("ID7"); // song 7's number, in other letters
    ASSERT_EQ(walkedNumOf("id7"), 7);
    ASSERT_TRUE(indexSettles(2000));
    const QStringList ids = {"id1", "id7", "ID7", "id2", "id39999", "id40001", "id103000", "nothing"};

    // A move renumbers the songs: the index is out of date, and is made again as the loop turns.
    songList<song>::resetIndexMostInOnePiece();
    const int builds = libraryMan::idIndexBuilds();
    libraryMan::moveSong(1, songs);
    ASSERT_FALSE(libraryMan::idIndexUpToDate());
    ASSERT_TRUE(indexSettles(2000));
    EXPECT_EQ(libraryMan::idIndexBuilds(), builds + 1);
    EXPECT_LE(songList<song>::indexMostInOnePiece(), songList<song>::kIndexPart);
    for (const QString& id : ids)
        EXPECT_EQ(libraryMan::getSongNumByID(id), walkedNumOf(id)) << id.toStdString();
    EXPECT_LE(songList<song>::indexMostInOnePiece(), songList<song>::kIndexPart);

    // A number changed in the middle of the build: the build starts again.
    libraryMan::moveSong(songs, 1);
    {
        QTimer tick;
        tick.start(5);
        for (int turn = 0; turn < 2000 && libraryMan::idIndexBuilds() == builds + 1; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    ASSERT_EQ(libraryMan::idIndexBuilds(), builds + 2) << "no build began as the loop turned";
    ASSERT_FALSE(libraryMan::idIndexUpToDate()) << "the build ended within its first part";
    libraryMan::songAt(1)->IDnum("renamed");
    libraryMan::songAt(2)->IDnum("id1");
    ASSERT_TRUE(indexSettles(2000));
    const QStringList idsAndRenamed = QStringList(ids) << "renamed";
    for (const QString& id : idsAndRenamed)
        EXPECT_EQ(libraryMan::getSongNumByID(id), walkedNumOf(id)) << id.toStdString();
    EXPECT_EQ(libraryMan::getSongNumByID("renamed"), 1);
    EXPECT_EQ(libraryMan::getSongNumByID("id1"), 2);
    EXPECT_LE(songList<song>::indexMostInOnePiece(), songList<song>::kIndexPart);
}
