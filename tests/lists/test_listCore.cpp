// The mechanics every list shares, run against each list through its manager's own operations:
// a fault mended once is proven in every list. A list takes part through one traits struct.
#include "support/fixture.h"
#include "core/frmConfirm.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/runtime.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/rssMan.h"
#include "mainwindow/frmSongDetails.h"
#include "song/song.h"
#include "lists/listView.h"
#include "lists/songList.h"
#include "platform/sortedList.h"
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QFile>

namespace {

// A song of a file that does not exist, with its title and ID number.
song makeSong(const QString& title, const QString& id)
{
    song s;
    s.init(0, 100, title + ".mp3", title + ".mp3", "C:\\nowhere", true, QString(), QString());
    s.IDnum(id);
    s.title(title);
    return s;
}

// The songs of a list that found room: those booked on the first player or the disc.
template <class L>
int bookedSongs()
{
    int n = 0;
    for (int i = 1; i <= L::count(); ++i)
        n += L::item(i)->outputDevice() == 1 ? 1 : 0;
    return n;
}

// The number an item keeps of its own place.
int ownNumber(const song& s) { return s.getNum(); }
int ownNumber(const clsRssFile& f) { return f.Num(); }

// ---- One traits struct a list
// Every list: mode; reset(); add(title, id); count(); item(n) (the list's own item n); drop(n, m)
// (a drop of item n on number m); sort(column); tag(n) and filterTagged() (a filter that shows
// the tagged items); view(); checkRange(a, b); changed(); setChanged(bool).
// Song lists also: showDetails(n); trash(fixture, n), answering the list's question.

struct Library {
    static constexpr int mode = 0;
    static void reset() { libraryMan::closeLibrary(false); }
    static void add(const QString& title, const QString& id)
    {
        song s = makeSong(title, id);
        libraryMan::addSongObject(s, "true");
    }
    static int count() { return libraryMan::getSongCount(); }
    static songPtr item(int n) { return libraryMan::songAt(n); }
    static void drop(int n, int m) { libraryMan::moveSong(n, m); }
    static void sort(const QString& column) { libraryMan::sortByColumn(column); }
    static void tag(int n) { item(n)->album("x"); }
    static void filterTagged() { libraryMan::applyFilter("album", "x"); }
    static QVector<int> view() { return libraryMan::viewOrder(); }
    static void checkRange(double a, double b) { libraryMan::checkRange(a, b); }
    static bool changed() { return libraryMan::isDirty(); }
    static void setChanged(bool c) { libraryMan::setDirty(c); }
    static void showDetails(int n) { libraryMan::showSongDetails(n); }
    template <class F>
    static void trash(F&, int n)
    {
        libraryMan::trashSong(n); // an offline song: no question
    }
};

struct Playlist {
    static constexpr int mode = 3;
    static void reset() { playlistMan::reset(); }
    static void add(const QString& title, const QString& id)
    {
        song s = makeSong(title, id);
        playlistMan::addSong(s, "true", true);
    }
    static int count() { return playlistMan::getSongCount(); }
    static songPtr item(int n) { return playlistMan::getSongReference(n); }
    static void drop(int n, int m) { playlistMan::moveSong(n, m); }
    static void sort(const QString& column) { playlistMan::sortByColumn(column); }
    static void tag(int n) { item(n)->album("x"); }
    static void filterTagged() { playlistMan::applyFilter("album", "x"); }
    static QVector<int> view() { return playlistMan::viewOrder(); }
    static void checkRange(double a, double b) { playlistMan::checkRange(a, b); }
    static bool changed() { return playlistMan::isDirty(); }
    static void setChanged(bool c) { playlistMan::setDirty(c); }
    static void showDetails(int n) { playlistMan::showSongDetails(n); }
    template <class F>
    static void trash(F& f, int n)
    {
        f.answerConfirm("Delete the file as well?", 2); // No
        playlistMan::trashSong(n);
    }
    // A fill's room, in songs of 1 MB: the playlist's is a tenth of the library, whatever it is.
    static void makeRoom(int) {}
    static void fillRandom() { playlistMan::pickRandomSongs(false); }
    static int songsWithRoom() { return count(); }
    static void shuffle() { playlistMan::shuffleSongs(); }
    static void group(const QString& field) { playlistMan::groupSongs(field); }
};

struct Mp3Player {
    static constexpr int mode = 1;
    static void reset()
    {
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::setUnsyncedChanges(false);
    }
    static void add(const QString& title, const QString& id)
    {
        song s = makeSong(title, id);
        mp3man::addSong(s, "true", true);
    }
    static int count() { return mp3man::getSongCount(); }
    static songPtr item(int n) { return mp3man::getSongReference(n); }
    static void drop(int n, int m) { mp3man::moveSong(n, m); }
    static void sort(const QString& column) { mp3man::sortByColumn(column); }
    static void tag(int n) { item(n)->album("x"); }
    static void filterTagged() { mp3man::applyFilter("album", "x"); }
    static QVector<int> view()
    {
        const std::vector<int> v = mp3man::viewOrder();
        return QVector<int>(v.begin(), v.end());
    }
    static void checkRange(double a, double b) { mp3man::checkRange(a, b); }
    static bool changed() { return mp3man::unsyncedChanges(); }
    static void setChanged(bool c) { mp3man::setUnsyncedChanges(c); }
    static void showDetails(int n) { mp3man::showSongDetails(n); }
    template <class F>
    static void trash(F&, int n)
    {
        mp3man::trashSong(n, false); // a song on no player: no question
    }
    // Room for that many songs of 1 MB and half of one more: the song that does not fit fills the player.
    static void makeRoom(int songs)
    {
        mp3man::setDevicesForTests({"Standard"}, {});
        mp3man::setDeviceSpaceForTests(1, (songs + 0.5) * 1048576);
    }
    static void fillRandom() { mp3man::pickRandomSongs(false); }
    static int songsWithRoom() { return bookedSongs<Mp3Player>(); }
    static void shuffle() { mp3man::shuffleSongs(); }
    static void group(const QString& field) { mp3man::groupSongs(field); }
};

// The RSS list: items of linked files (author "Unknown"), found by their own numbers.
struct Rss {
    static constexpr int mode = 4;
    static void reset() { rssMan::reset(); }
    static void add(const QString& title, const QString& id)
    {
        rssMan::addLinkedFile("http://h/" + id + ".mp3");
        item(count())->title(title);
    }
    static int count() { return rssMan::getFileCount(); }
    static clsRssFile* item(int n) { return rssMan::fileAt(n); }
    static void drop(int n, int m) { rssMan::movefile(n, m); }
    static void sort(const QString& column) { rssMan::sortByColumn(column); }
    static void tag(int n) { item(n)->author("x"); }
    static void filterTagged() { rssMan::applyFilter("author", "x"); }
    static QVector<int> view() { return rssMan::viewOrder(); }
    static void checkRange(double a, double b) { rssMan::checkRange(a, b); }
    static bool changed() { return rssMan::isDirty(); }
    static void setChanged(bool c) { rssMan::setDirty(c); }
};

// ---- The mix disc list
struct MixDisc {
    static constexpr int mode = 2;
    static void reset() { mixDiscMan::reset(); }
    static void add(const QString& title, const QString& id)
    {
        song s = makeSong(title, id);
        mixDiscMan::addSong(s, "true", true);
    }
    static int count() { return mixDiscMan::getSongCount(); }
    static songPtr item(int n) { return mixDiscMan::songAt(n); }
    static void drop(int n, int m) { mixDiscMan::moveSong(n, m); }
    static void sort(const QString& column) { mixDiscMan::sortByColumn(column); }
    static void tag(int n) { item(n)->album("x"); }
    static void filterTagged() { mixDiscMan::applyFilter("album", "x"); }
    static QVector<int> view() { return mixDiscMan::viewOrder(); }
    static void checkRange(double a, double b) { mixDiscMan::checkRange(a, b); }
    static bool changed() { return mixDiscMan::unsyncedChanges(); }
    static void setChanged(bool c) { mixDiscMan::setUnsyncedChanges(c); }
    static void showDetails(int n) { mixDiscMan::showSongDetails(n); }
    template <class F>
    static void trash(F&, int n)
    {
        mixDiscMan::trashSong(n); // no question: only a copy in the output folder goes with it
    }
    static void makeRoom(int songs) { mixDiscMan::setDiscCapacity(songs * 1048576.0); }
    static void fillRandom() { mixDiscMan::pickRandomSongs(false); }
    static int songsWithRoom() { return bookedSongs<MixDisc>(); }
    static void shuffle() { mixDiscMan::shuffleSongs(); }
    static void group(const QString& field) { mixDiscMan::groupSongs(field); }
};
// ---- end of the mix disc list

template <class L>
class ListCore : public VqTest {
public:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        frmSettings* s = frmSettings::get();
        s->chkNoDissolve->setChecked(true);
        s->chkConfirmMove->setChecked(false);
        s->opnDebugLog[0]->setChecked(true);
        L::reset();
        trashMan::reset();
        listman::switchMode(L::mode);
    }
    void TearDown() override
    {
        frmSongDetails::unload(false);
        L::reset();
        trashMan::reset();
        listman::reset();
        VqTest::TearDown();
    }

    // Runs `adds`, the making of a long list, as one run of adds while another list is shown, and
    // shows the list again: a list on screen takes each song added one by one into its grid at
    // once, which a test of a step over a long list need not wait for (the step runs with its list
    // shown).
    static void addWhileAnotherListShows(const std::function<void()>& adds)
    {
        listman::switchMode(L::mode == 0 ? 4 : 0);
        {
            const addRun run;
            adds();
        }
        listman::switchMode(L::mode);
    }
    // Songs titled by the letters of `titles` ("cab": c, a, b), ID numbers "id1", "id2", ...
    static void fill(const QString& titles)
    {
        for (int i = 0; i < titles.size(); ++i)
            L::add(titles.mid(i, 1), "id" + QString::number(i + 1));
        L::setChanged(false);
    }
    // The titles in list order; every song knows its own number.
    static QString order()
    {
        QString out;
        for (int n = 1; n <= L::count(); ++n) {
            EXPECT_EQ(ownNumber(*L::item(n)), n);
            out += L::item(n)->title();
        }
        return out;
    }
    // The titles in the order shown by the view.
    static QString shown()
    {
        QString out;
        for (int n : L::view())
            out += n >= 1 && n <= L::count() ? L::item(n)->title() : QString("?");
        return out;
    }
    static int numOf(const QString& title)
    {
        for (int n = 1; n <= L::count(); ++n)
            if (L::item(n)->title() == title)
                return n;
        return 0;
    }
    void answerConfirm(const QString& text, int button)
    {
        expectModal("Confirm", [text, button](QWidget* w) {
            frmConfirm* f = qobject_cast<frmConfirm*>(w);
            EXPECT_EQ(f->lblMsg->text(), text);
            f->cmd[static_cast<size_t>(button)]->click();
            return button;
        });
    }
    // Opens the details window on a song and types a new album into it.
    static void editAlbum(int n, const QString& album)
    {
        L::showDetails(n);
        frmSongDetails::get()->txtSongDetails[6]->setText(album);
    }
};

// The song lists add trash, restore and the details window.
template <class L>
class SongListCore : public ListCore<L> {};

using Lists = ::testing::Types<Library, Playlist, Mp3Player, MixDisc, Rss>;
TYPED_TEST_SUITE(ListCore, Lists);
using SongLists = ::testing::Types<Library, Playlist, Mp3Player, MixDisc>;
TYPED_TEST_SUITE(SongListCore, SongLists);

TYPED_TEST(ListCore, MovesInASortedViewKeepTheViewOnTheSameSongs)
{
    using L = TypeParam;
    this->fill("dbeac");
    L::sort("Title");
    EXPECT_EQ(this->shown(), "abcde");
    // A single song: before the song now at number 2.
    L::drop(4, 2);
    EXPECT_EQ(this->order(), "dabec");
    EXPECT_EQ(this->shown(), "abcde");
    EXPECT_TRUE(L::changed());
    // A checkmarked run goes together, to the end.
    L::item(1)->setChecked("true");
    L::item(2)->setChecked("true");
    L::drop(2, 0);
    EXPECT_EQ(this->order(), "becda");
    EXPECT_EQ(this->shown(), "abcde");
}

TYPED_TEST(ListCore, MovesInAFilteredViewKeepTheViewOnTheSameSongs)
{
    using L = TypeParam;
    this->fill("abcdef");
    L::tag(2);
    L::tag(5);
    L::filterTagged();
    ASSERT_EQ(this->shown(), "be");
    L::drop(5, 1);
    EXPECT_EQ(this->order(), "eabcdf");
    EXPECT_EQ(this->shown(), "be");
    L::drop(1, 7); // past the end: last
    EXPECT_EQ(this->order(), "abcdfe");
    EXPECT_EQ(this->shown(), "be");
}

TYPED_TEST(ListCore, SortKeysHoldingTheBarStillGiveTheirSongNumbers)
{
    using L = TypeParam;
    for (const QString& t : {"k|2", "k|10", "k", "k|1"})
        L::add(t, "id" + t);
    L::sort("Title"); // the items "k|2|1", "k|10|2", "k|3", "k|1|4" in the sorted list's order
    EXPECT_EQ(L::view(), QVector<int>({4, 2, 1, 3}));
    EXPECT_EQ(this->shown(), "k|1k|10k|2k");
}

// A sort of a long list lets the window answer between its parts and gives the order the sorted
// list gives "title|number".
TYPED_TEST(ListCore, ALongSortLetsTheWindowAnswerAndKeepsTheOrder)
{
    using L = TypeParam;
    constexpr int kItems = NumberedSort::kPart + 200; // more than one part
    constexpr int kSlowTurns = 4;
    const char* const words[] = {"Kite", "kite", "Ember", "ember ", "Zed", "a|b", "Caf\u00e9", ""};
    this->addWhileAnotherListShows([&] {
        for (int i = 1; i <= kItems; ++i)
            L::add(QString::fromUtf8(words[(i * 7) % 8]) + QString::number(i % 13), "id" + QString::number(i));
    });
    ASSERT_EQ(L::count(), kItems);
    SortedList sorter;
    for (int n = 1; n <= kItems; ++n)
        sorter.addItem(L::item(n)->title() + "|" + QString::number(n));
    QVector<int> want;
    for (const QString& item : sorter.items())
        want << listView::sortedValue(item).toInt();

    int turns = 0;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        // The next look at the clock finds the window due to answer again: at the first few
        // turns, enough for what is counted (on a busy machine the sort turns often by itself,
        // and a pause at every turn would make it long).
        if (++turns <= kSlowTurns)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    during.start(0);
    L::sort("Title");
    during.stop();
    EXPECT_GE(turns, 2);
    EXPECT_EQ(L::view(), want);
}

TYPED_TEST(SongListCore, TrashAndRestoreKeepTheViewOnTheSameSongs)
{
    using L = TypeParam;
    this->fill("edcba");
    L::sort("Title");
    ASSERT_EQ(this->shown(), "abcde");
    L::trash(*this, 2); // d
    EXPECT_EQ(this->order(), "ecba");
    EXPECT_EQ(this->shown(), "abce");
    L::setChanged(false);
    trashMan::restoreAll();
    EXPECT_EQ(this->order(), "edcba"); // back at its own number
    EXPECT_EQ(this->shown(), "abce"); // the restored song waits for the next sort
    EXPECT_TRUE(L::changed());
    // A song that comes back last marks the list changed as well.
    L::trash(*this, 5);
    L::setChanged(false);
    trashMan::restoreAll();
    EXPECT_EQ(this->order(), "edcba");
    EXPECT_TRUE(L::changed());
}

TYPED_TEST(ListCore, CheckmarkRangesFollowTheView)
{
    using L = TypeParam;
    this->fill("ecadb");
    L::sort("Title"); // a b c d e = numbers 3 5 2 4 1
    // Between a and d as shown: b and c, not the numbers between 3 and 4.
    L::checkRange(this->numOf("a"), this->numOf("d"));
    QString ticked;
    for (int n = 1; n <= L::count(); ++n)
        if (L::item(n)->checked())
            ticked += L::item(n)->title();
    EXPECT_EQ(ticked, "cb");
}

TYPED_TEST(SongListCore, DetailsGoToTheShownSongAfterAMoveOrATrash)
{
    using L = TypeParam;
    this->fill("abcd");
    // Song 3 is shown; a move gives its number to another song.
    this->editAlbum(3, "Moved");
    L::drop(1, 0);
    frmSongDetails::unload();
    EXPECT_EQ(L::item(this->numOf("c"))->album(), "Moved");
    EXPECT_EQ(L::item(this->numOf("d"))->album(), "");

    // A trash of an earlier song likewise.
    this->editAlbum(this->numOf("d"), "Trashed before");
    L::trash(*this, this->numOf("b"));
    frmSongDetails::unload();
    EXPECT_EQ(L::item(this->numOf("d"))->album(), "Trashed before");
    EXPECT_EQ(this->order(), "cda");

    // The shown song itself goes to the trash with what was typed, and comes back with it.
    this->editAlbum(this->numOf("a"), "Kept");
    L::trash(*this, this->numOf("a"));
    EXPECT_FALSE(frmSongDetails::visibleNow());
    EXPECT_EQ(this->order(), "cd");
    trashMan::restoreAll();
    ASSERT_EQ(this->order(), "bcad"); // each back at the number it had
    EXPECT_EQ(L::item(3)->album(), "Kept");
}

// ---- The RSS list's own rules on top of the shared ones

class RssListCore : public ListCore<Rss> {
protected:
    void TearDown() override
    {
        frmRSSFeedDetails::unload();
        ListCore<Rss>::TearDown();
    }
    QString debugLog() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    static QString authors()
    {
        QString out;
        for (int n = 1; n <= Rss::count(); ++n)
            out += Rss::item(n)->title() + "=" + Rss::item(n)->author() + " ";
        return out.trimmed();
    }
    void removeAnswered(const QString& title)
    {
        expectMsgBox("remove", dialogs::vbYes);
        rssMan::trashFiles(numOf(title));
    }
};

TEST_F(RssListCore, RemovalsKeepTheViewOnTheSameItems)
{
    fill("edcba");
    Rss::sort("Title");
    ASSERT_EQ(shown(), "abcde");
    removeAnswered("d");
    EXPECT_EQ(order(), "ecba");
    EXPECT_EQ(shown(), "abce");
    Rss::item(numOf("b"))->setChecked("t");
    Rss::item(numOf("e"))->setChecked("t");
    removeAnswered("b"); // the checkmarked items go together
    EXPECT_EQ(order(), "ca");
    EXPECT_EQ(shown(), "ac");
    EXPECT_TRUE(Rss::changed());
}

TEST_F(RssListCore, DetailsGoToTheShownItemAfterAMoveOrARemoval)
{
    fill("abcd");
    // Item 3 is shown; a move gives its number to another item.
    rssMan::showFileDetails(3);
    frmRSSFeedDetails* d = frmRSSFeedDetails::get();
    d->txtStat[3]->setText("Moved");
    Rss::drop(1, 0);
    d->chkNewPressed(); // "Mark as New" cleared on the shown item
    d->lbcClick(5);     // Save & Exit
    EXPECT_EQ(authors(), "b=Unknown c=Moved d=Unknown a=Unknown");
    EXPECT_FALSE(Rss::item(numOf("c"))->isNew());
    EXPECT_TRUE(Rss::item(numOf("d"))->isNew());

    // A removal of an earlier item likewise.
    rssMan::showFileDetails(numOf("d"));
    d->txtStat[3]->setText("Removed before");
    removeAnswered("b");
    d->lbcClick(5);
    EXPECT_EQ(authors(), "c=Moved d=Removed before a=Unknown");

    // The shown item itself removed: nothing is stored into the item that took its number.
    rssMan::showFileDetails(numOf("c"));
    d->txtStat[3]->setText("Gone");
    removeAnswered("c");
    d->lbcClick(5);
    EXPECT_EQ(authors(), "d=Removed before a=Unknown");
    EXPECT_TRUE(debugLog().contains("the item shown in the details window is no longer on the RSS list"));
}

// ---- Song grid columns

TYPED_TEST(SongListCore, TheTimeColumnSortsByDuration)
{
    using L = TypeParam;
    this->fill("abc");
    L::item(1)->duration("3:00");
    L::item(2)->duration("2:00");
    L::item(3)->duration("1:00");
    L::sort("Time"); // the grid's header text
    EXPECT_EQ(this->shown(), "cba");
}
// ---- end of the song grid columns

// ---- Random fills

// The lists that fill themselves from the library.
template <class L>
class FillCore : public ListCore<L> {
protected:
    void SetUp() override
    {
        ListCore<L>::SetUp();
        frmSettings* f = frmSettings::get();
        for (QCheckBox* box : {f->chkIgnoreOffline, f->chkIgnoreSmall, f->chkIgnoreBig, f->chkIgnoreSmallMinutes,
                               f->chkIgnoreBigMinutes, f->chkIgnoreRemixes, f->chkTimelineRemixes})
            box->setChecked(false);
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        ListCore<L>::TearDown();
    }
    // A library of songs of 1 MB, every one of that rating.
    void openLibraryOf(int songs, int rating)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 1; i <= songs; ++i)
            b += "<song>\r\n IDnum:" + QByteArray::number(1000 + i) + "\r\n title:T" + QByteArray::number(i) +
                 "\r\n rating:" + QByteArray::number(rating) + "\r\n duration:3:00\r\n size:1048576\r\n"
                 " path:C:\\m\r\n longFilename:f" + QByteArray::number(i) + ".mp3\r\n</song>\r\n";
        this->writeFile(this->tmp("lib.vql"), b);
        libraryMan::openLibrary(this->win(this->tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), songs);
    }
};

using FillLists = ::testing::Types<Playlist, Mp3Player, MixDisc>;
TYPED_TEST_SUITE(FillCore, FillLists);

TYPED_TEST(FillCore, AFillStopsAfter500RefusalsInARowNotInAll)
{
    using L = TypeParam;
    // A rating of -47 gives every song a chance of 3 in 100: about 32 of every 33 songs drawn are
    // passed over, over a thousand in the fill, but never 500 in a row. Room for 30 songs (the
    // playlist's is a tenth of the library).
    this->openLibraryOf(300, -47);
    L::makeRoom(30);
    QTimer watchdog; // only a safety net for a fill that would never end by itself
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { frmMain::get()->abortRandomSelection = true; });
    watchdog.start(120000);
    rt::randomize(26); // the same draws every run
    L::fillRandom();
    EXPECT_EQ(L::songsWithRoom(), 30);
    EXPECT_EQ(frmMain::get()->lbStatus->text(), "Done choosing random songs");
    EXPECT_TRUE(frmMain::get()->cmdAbort->isHidden());
}

} // namespace

// ---- Shuffling and grouping

// The lists that shuffle and group themselves.
template <class L>
class ReorderCore : public ListCore<L> {
protected:
    QString log() const { return QString::fromUtf8(this->readFile(this->home() + "/debug.log")); }
    void clearLog() const { QFile::remove(this->home() + "/debug.log"); }
    // The titles, in list order, after each move (n, m) of the list's single move.
    static QStringList movedOneByOne(QStringList titles, const std::vector<std::pair<int, int>>& moves)
    {
        for (auto [n, m] : moves) {
            const QString t = titles.takeAt(n - 1);
            titles.insert(n < m ? m - 2 : m - 1, t);
        }
        return titles;
    }
    static QStringList titles()
    {
        QStringList out;
        for (int n = 1; n <= L::count(); ++n) {
            EXPECT_EQ(ownNumber(*L::item(n)), n);
            out << L::item(n)->title();
        }
        return out;
    }
};
using ReorderLists = ::testing::Types<Playlist, Mp3Player, MixDisc>;
TYPED_TEST_SUITE(ReorderCore, ReorderLists);

// A shuffle leaves the order its moves made one by one would leave, for the same draws.
TYPED_TEST(ReorderCore, AShuffleLeavesTheOrderOfItsMovesOneByOne)
{
    using L = TypeParam;
    for (int n : {1, 2, 3, 10, 57}) {
        L::reset();
        QStringList before;
        for (int i = 1; i <= n; ++i) {
            L::add("t" + QString::number(i), "id" + QString::number(i));
            before << "t" + QString::number(i);
        }
        for (double seed : {1.0, 7.5, 42.0}) {
            rt::randomize(seed);
            const std::vector<int> targets = listView::shuffleTargets(n);
            std::vector<std::pair<int, int>> moves;
            for (int i = 1; i <= n; ++i)
                moves.emplace_back(i, targets[size_t(i)]);
            const QStringList expected = this->movedOneByOne(this->titles(), moves);
            L::setChanged(false);
            rt::randomize(seed);
            L::shuffle();
            EXPECT_EQ(this->titles(), expected) << n << " songs, seed " << seed;
            EXPECT_TRUE(L::changed());
        }
    }
}

// A grouping leaves the order its moves to the top made one by one would leave: keys equal but
// for case, keys and ID numbers holding "|", ID numbers equal but for case (the first of them is
// the one found and moved).
TYPED_TEST(ReorderCore, AGroupingLeavesTheOrderOfItsMovesOneByOne)
{
    using L = TypeParam;
    const QStringList genres = {"Rock", "rock", "Jazz", "(8)", "a|b", "", "Blues"};
    const QStringList ids = {"x1", "X1", "q|7", "7", "Q|7", "10", "9", "b2"};
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        L::reset();
        const int n = 1 + int(rng() % 30);
        for (int i = 1; i <= n; ++i) {
            const QString id = i <= ids.size() && rng() % 2 ? ids[i - 1] : "id" + QString::number(rng() % 1000) + "_" + QString::number(i);
            L::add("t" + QString::number(i), id);
            L::item(L::count())->genre(genres[int(rng() % genres.size())]);
        }
        // The single moves: the sorted entries from the last to the first, each song found by the
        // text after the entry's last "|" (the first of that ID number in any case) to the top.
        SortedList sorted;
        QStringList order, idsNow;
        for (int i = 1; i <= L::count(); ++i) {
            sorted.addItem(L::item(i)->genre() + "|" + L::item(i)->IDnum());
            order << L::item(i)->title();
            idsNow << L::item(i)->IDnum();
        }
        int notFound = 0;
        for (int k = sorted.listCount() - 1; k >= 0; --k) {
            const QString id = listView::sortedValue(sorted.list(k));
            int at = -1;
            for (int i = 0; i < idsNow.size() && at < 0; ++i)
                if (idsNow[i].compare(id, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at < 0) {
                ++notFound;
                continue;
            }
            order.insert(0, order.takeAt(at));
            idsNow.insert(0, idsNow.takeAt(at));
        }
        this->clearLog();
        L::group("genre");
        EXPECT_EQ(this->titles(), order) << "round " << round;
        EXPECT_EQ(this->log().count("songNum (0) is invalid"), notFound) << "round " << round;
    }
}

// A shuffle or a grouping of a long list costs about what one move of a song over the whole list
// costs, not one such move for every song: its songs take their numbers a few times, not some
// thousand times each.
TYPED_TEST(ReorderCore, AShuffleOrAGroupingCostsAboutOneMoveOfTheWholeList)
{
    using L = TypeParam;
    const int n = 2000;
    this->addWhileAnotherListShows([&] {
        for (int i = 1; i <= n; ++i)
            L::add("t" + QString::number(i), "id" + QString::number(i));
    });
    for (int i = 1; i <= n; ++i)
        L::item(i)->genre(i % 3 ? "Rock" : "Jazz");
    const auto numbersSetBy = [](const std::function<void()>& step) {
        const quint64 before = song::numbersSet();
        step();
        return song::numbersSet() - before;
    };
    const quint64 oneMove = numbersSetBy([] { L::drop(1, 0); }); // the first song to the end: every song moves up
    EXPECT_GE(oneMove, quint64(n));
    const quint64 shuffle = numbersSetBy([] { L::shuffle(); });
    const quint64 group = numbersSetBy([] { L::group("genre"); });
    // Song by song, each would cost some thousand moves.
   
    EXPECT_LT(shuffle, 4 * oneMove) << shuffle << " numbers set, " << oneMove << " for one move";
    EXPECT_LT(group, 4 * oneMove) << group << " numbers set, " << oneMove << " for one move";
}
