#include "platform/events.h"
#include "playlistTest.h"
#include "lists/songList.h"
#include "platform/fs.h"
#include "support/loopMeter.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringEncoder>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace dialogs;

namespace {

// The cells of one grid row, joined by "|".
QString gridRow(int row)
{
    FlexGrid* g = frmMain::get()->grid;
    QStringList cells;
    for (int c = 0; c < g->cols(); ++c)
        cells << g->textMatrix(row, c);
    return cells.join('|');
}

class OpenSave : public PlaylistTest {
protected:
    // A playlist of `count` songs named "<prefix> n", files "<prefix> n.mp3" in folder (a host
    // path; the files need not exist).
    static QByteArray listOf(int count, const QString& prefix, const QString& folder)
    {
        QByteArray b = "#EXTM3U\n";
        for (int n = 1; n <= count; ++n)
            b += "#EXTINF:1," + (prefix + " " + QString::number(n)).toUtf8() + "\n" +
                 (folder + "/" + prefix + " " + QString::number(n) + ".mp3").toUtf8() + "\n";
        return b;
    }
    // Shows the main window with the Playlist in it, as the program runs an Open.
    static frmMain* showWindow()
    {
        frmMain* f = frmMain::get();
        showPlaylist();
        f->show();
        QApplication::processEvents();
        return f;
    }
};

TEST_F(OpenSave, CommandsThatReplaceOrWriteTheListWaitForARunningLoad)
{
    constexpr int kSongs = 2000;
    const QString a = tmp("lists/a.m3u");
    const QString b = tmp("lists/b.m3u");
    const QByteArray aBytes = listOf(kSongs, "A", tmp("gone a"));
    const QByteArray bBytes = listOf(2, "B", tmp("gone b"));
    writeFile(a, aBytes);
    writeFile(b, bBytes);
    frmMain* f = showWindow();
    const QString refusal = "A playlist is still loading. Try again when it has finished.";

    struct Case {
        const char* name;
        std::function<void()> act;
        bool refused; // else: the change stands and the list stays unsaved
    };
    const QList<Case> cases{
        {"Open", [f] { f->menuItem("mnuPlaylistOpen")->trigger(); }, true},
        {"dropped playlist", [b] { listman::openDroppedItem(win(b)); }, true},
        {"Clear List", [f] { f->menuItem("mnuPlaylistClear")->trigger(); }, true},
        {"Fill with Random", [f] { f->menuItem("mnuPlaylistFillRandom")->trigger(); }, true},
        {"Save", [f] { f->menuItem("mnuPlaylistSave")->trigger(); }, true},
        {"a song added", [] {
             song s = makeSong("Added", "added1");
             playlistMan::addSong(s, "f", true);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playlistMan::reset();
        mainModule::setStatus("", false);
        QStringList asked;
        int opens = 0;
        dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
            asked << q.text;
            if (q.kind == dialogs::Kind::OpenFile)
                return win(opens++ == 0 ? a : b);
            if (q.kind == dialogs::Kind::MsgBox)
                return vbNo; // replace, and do not save first
            return QVariant();
        });
        // The command comes at the load's first turn of the event loop.
        QTimer::singleShot(0, c.act);
        f->menuItem("mnuPlaylistOpen")->trigger();
        QApplication::processEvents();

        EXPECT_EQ(asked.join(" | ").toStdString(), "Open Playlist");
        EXPECT_EQ(playlistMan::getPlaylistFile().toStdString(), win(a).toStdString());
        QStringList fromA, others;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
            const QString title = playlistMan::getSongReference(n)->title();
            (title.startsWith("A ") ? fromA : others) << title;
        }
        ASSERT_EQ(fromA.size(), kSongs);
        for (int n = 1; n <= kSongs; ++n)
            ASSERT_EQ(fromA[n - 1].toStdString(), ("A " + QString::number(n)).toStdString());
        EXPECT_EQ(others.join(" | ").toStdString(), c.refused ? "" : "Added");
        if (c.refused) {
            EXPECT_EQ(status().toStdString(), refusal.toStdString());
            EXPECT_FALSE(playlistMan::isDirty());
        } else {
            EXPECT_TRUE(playlistMan::isDirty()); // the file does not hold the added song
        }
        EXPECT_EQ(readFile(a), aBytes);
        EXPECT_EQ(readFile(b), bBytes);

        // The next Save writes the list into its own file, and only there.
        playlistMan::savePlaylist();
        EXPECT_EQ(readFile(a).count("#VQ_IDNUM:"), kSongs + (c.refused ? 0 : 1));
        EXPECT_EQ(readFile(b), bBytes);
        EXPECT_FALSE(playlistMan::isDirty());
        writeFile(a, aBytes);
    }
}

TEST_F(OpenSave, WithTheGridShownALoadRedrawsItAtMostEveryTenthOfASecondAndTheListGrowsOnScreen)
{
    constexpr int kSongs = 30000;
    writeFile(tmp("big.m3u"), listOf(kSongs, "Song", tmp("gone")));
    frmMain* f = showWindow();
    const int rows = listman::getVisibleRowCount();
    ASSERT_GT(rows, 5);

    // Paints of the grid, and what the grid showed while the songs came in.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    f->grid->viewport()->installEventFilter(&counter);
    bool grewOnScreen = false;
    int turns = 0; // of the event loop during the load
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++turns;
        const int count = playlistMan::getSongCount();
        if (count > 0 && count < kSongs && gridRow(1).contains("Song 1|"))
            grewOnScreen = true;
    });
    watch.start(0);

    expectOpenFile("Open Playlist", win(tmp("big.m3u")));
    f->menuItem("mnuPlaylistOpen")->trigger();
    watch.stop();
    QApplication::processEvents();
    f->grid->viewport()->removeEventFilter(&counter);

    ASSERT_EQ(playlistMan::getSongCount(), kSongs);
    EXPECT_TRUE(grewOnScreen);
    // One redraw a song while the first page fills, then one a tenth of a second, and the last.
    // The window answers every hundredth of a second: some ten turns of the loop a redraw (two
    // for slack: a busy machine makes the turns later), where a redraw at each turn would be one
    // a turn.
    EXPECT_LE(counter.paints, rows + 5 + turns / 2) << "over " << turns << " turns";
    // The grid ends showing the list from its top, with the slider over all of it.
    EXPECT_TRUE(gridRow(1).contains("Song 1|")) << gridRow(1).toStdString();
    EXPECT_EQ(f->sldTopItem->maximum(), kSongs + rows);
}

// A long playlist file is read, decoded and cut into lines a part at a time, the window
// answering before its first entry is in, and each form reads as the whole file read at once
// does: a letter across the end of the first megabyte; a byte that is no UTF-8 only late in the
// file (the whole file then reads as 8-bit, but for an ".m3u8", where only that line does); a
// byte-order mark with lines ended by CR and blank lines among them. One with a NUL late in it
// is not opened over the list held.
TEST_F(OpenSave, ALongFileIsReadInPartsAsTheWindowAnswersAndReadsAsAWhole)
{
    const QByteArray ae = "\xC3\xA6"; // æ
    const QByteArray folder = tmp("long").toUtf8();
    // Entry "æble" first, comment lines to 3 MB (a run of "æ" across the first megabyte's end,
    // a blank line after each when asked), and the last entry with `last` in its title.
    const auto longList = [&](const QByteArray& mark, const QByteArray& end, bool blanks, const QByteArray& last) {
        QByteArray b = mark + "#EXTM3U" + end + "#EXTINF:1," + ae + "ble" + end + folder + "/a.mp3" + end;
        constexpr qsizetype kMark = qsizetype(1) << 20;
        while (b.size() < 3 * kMark) {
            if (b.size() < kMark && b.size() + 70000 > kMark)
                b += "#" + QByteArray(kMark - 99 - b.size() - 1, 'x') + ae.repeated(100) + end;
            else
                b += "#" + QByteArray(65536, 'y') + end;
            if (blanks)
                b += end;
        }
        return b + "#EXTINF:1,Last " + last + end + folder + "/b.mp3" + end;
    };
    struct Form {
        const char* name;
        const char* file;
        QByteArray bytes;
        QStringList titles; // empty: not opened
    };
    const QString aeText = QString::fromUtf8("\xC3\xA6" "ble");
    QList<Form> forms{
        {"UTF-8, CR LF", "utf8.m3u", longList("", "\r\n", false, ae), {aeText, "Last " + QString::fromUtf8(ae)}},
        {"8-bit by a late byte, LF", "late.m3u", longList("", "\n", false, "Caf\xE9"),
         {QString::fromLatin1("\xC3\xA6") + "ble", QString::fromLatin1("Last Caf\xE9")}},
        {"marked UTF-8, CR, blank lines", "marked.m3u", longList("\xEF\xBB\xBF", "\r", true, ae),
         {aeText, "Last " + QString::fromUtf8(ae)}},
        {"an .m3u8 with a late byte that is no UTF-8", "late.m3u8", longList("", "\n", false, "Caf\xE9"),
         {aeText, QString::fromLatin1("Last Caf\xE9")}},
        {"a NUL late", "nul.m3u", longList("", "\n", false, QByteArray("a\0b", 3)), {}},
    };
    // UTF-16 (either byte order) with a run of pairs across the first megabyte's end, a pair
    // split by it; UTF-32; and UTF-16 that ends in the first half of a pair, which is no text.
    const QString note = QString::fromUcs4(U"\U0001F3B5");
    const QString head = "#EXTM3U\r\n#EXTINF:1," + aeText + "\r\n" + QString::fromUtf8(folder) + "/a.mp3\r\n#";
    QString wide = head + QString((1 << 19) - 1 - 2 * 50 - head.size(), 'x') + note.repeated(100) + "\r\n";
    while (wide.size() < 3 << 19)
        wide += "#" + note.repeated(16384) + "\r\n";
    wide += "#EXTINF:1,Last " + note + "\r\n" + QString::fromUtf8(folder) + "/b.mp3\r\n";
    const auto encoded = [](const QString& text, QStringConverter::Encoding e) {
        QStringEncoder encoder(e, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    const QStringList wideTitles{aeText, "Last " + note};
    const QList<Form> wideForms{
        {"UTF-16 LE, a pair across the first megabyte's end", "le.m3u", encoded(wide, QStringConverter::Utf16LE), wideTitles},
        {"UTF-16 BE, likewise", "be.m3u", encoded(wide, QStringConverter::Utf16BE), wideTitles},
        {"UTF-32 LE", "le32.m3u", encoded(wide, QStringConverter::Utf32LE), wideTitles},
        {"UTF-16 LE ending in half a pair", "half.m3u", encoded(wide + note.left(1), QStringConverter::Utf16LE), {}},
    };
    // The first megabyte after the mark ends in the first half of a pair.
    ASSERT_EQ(wideForms[0].bytes.mid(2 + (1 << 20) - 2, 4), QByteArray("\x3C\xD8\xB5\xDF", 4));
    forms.append(wideForms);
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        playlistMan::reset();
        if (form.titles.isEmpty()) {
            song held = makeSong("Held", "held");
            playlistMan::addSong(held, "true", true);
        }
        const int before = playlistMan::getSongCount();
        const QString file = tmp("lists/") + form.file;
        writeFile(file, form.bytes);
        int turnsBeforeEntries = 0;
        SlowTurns turns(20, [&](int) {
            if (playlistMan::getSongCount() == before)
                ++turnsBeforeEntries;
        });
        playlistMan::loadPlaylistContents(win(file));
        EXPECT_GE(turnsBeforeEntries, 3);
        EXPECT_EQ(titles(), form.titles.isEmpty() ? QStringList{"Held"} : form.titles);
        // A wide file is saved in its encoding again, written in pieces as it would be whole.
        if (!form.titles.isEmpty() && QByteArray(form.file).startsWith("le")) {
            ASSERT_TRUE(playlistMan::writeCopy(win(tmp("lists/copy.m3u"))));
            const QString text = QString::fromUtf8(readFile(tmp("lists/copy.m3u")));
            playlistMan::setDirty(true);
            playlistMan::savePlaylist();
            const QStringConverter::Encoding e =
                form.file == QByteArray("le.m3u") ? QStringConverter::Utf16LE : QStringConverter::Utf32LE;
            EXPECT_TRUE(readFile(file) == encoded(text, e));
        }
    }
}

// The load's last step, the look for the bookmarked entry, lets the window answer too over a
// long list: each turn of the loop once every entry is in lasts 25 ms, so a step that answers
// when due does at every look; the turns after the status line reports the unreadable line (said
// just before the look) and before the grid scrolls are the look's. (The turns of the load itself
// are not slowed: on a busy machine they are many.)
TEST_F(OpenSave, TheLookForTheBookmarkOfALongListLetsTheWindowAnswer)
{
    constexpr int kEntries = 20000;
    QByteArray b = "#EXTM3U\n";
    for (int n = 1; n <= kEntries; ++n)
        b += QByteArray(n == 2 ? "#VQ_ARTIST\n" : n == kEntries ? "#VQ_BOOKMARK:True\n" : "") + tmp("gone").toUtf8() +
             "/" + QByteArray::number(n) + ".mp3\n";
    writeFile(tmp("marked.m3u"), b);
    showWindow();
    QSlider* slider = frmMain::get()->sldTopItem;
    mainModule::setStatus(QString(), false);
    int turnsInLook = 0;
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, [&] {
        if (playlistMan::getSongCount() < kEntries || slider->value() == kEntries)
            return;
        turnsInLook += status().contains("could not be read") ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    slow.start(0);
    // A turn at every look the step makes, however fast the machine: on a quiet one the whole
    // look takes less than a turn's time.
    turnAtEveryLook(true);
    playlistMan::loadPlaylistContents(win(tmp("marked.m3u")));
    turnAtEveryLook(false);
    slow.stop();
    ASSERT_EQ(playlistMan::getSongCount(), kEntries);
    EXPECT_EQ(slider->value(), kEntries);
    EXPECT_GE(turnsInLook, 3) << status().toStdString();
}

TEST_F(OpenSave, FilesMissingFromALargeFolderCostOneListingAndASaveLetsTheWindowAnswer)
{
    static constexpr int kFolderFiles = 3000;
    static constexpr int kLines = 2000;
    QDir().mkpath(tmp("big"));
    QDir().mkpath(tmp("small"));
    for (int n = 1; n <= kFolderFiles; ++n) {
        QFile file(tmp("big/Track " + QString::number(n) + ".mp3"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    writeFile(tmp("big.m3u"), listOf(kLines, "Renamed", tmp("big")));
    writeFile(tmp("small.m3u"), listOf(kLines, "Renamed", tmp("small")));
    // The folders a load lists, and those a save lists.
    const auto load = [](const QString& hostPath) {
        playlistMan::reset();
        const quint64 before = fs::foldersListed();
        playlistMan::loadPlaylistContents(win(hostPath));
        EXPECT_EQ(playlistMan::getSongCount(), kLines);
        return fs::foldersListed() - before;
    };
    const auto save = [] {
        const quint64 before = fs::foldersListed();
        playlistMan::savePlaylist();
        return fs::foldersListed() - before;
    };
    const quint64 inSmall = load(tmp("small.m3u"));
    const quint64 saveSmall = save();
    const quint64 inBig = load(tmp("big.m3u"));
    EXPECT_TRUE(playlistMan::getSongReference(1)->offline());
    const quint64 saveBig = save();
    // Each folder is listed once by each, not once for every file missing from it.
    EXPECT_LE(inSmall, 1u);
    EXPECT_LE(inBig, 1u);
    EXPECT_LE(saveSmall, 1u);
    EXPECT_LE(saveBig, 1u);
    EXPECT_EQ(readFile(tmp("big.m3u")).count("/big/Renamed "), kLines);
    // The save lets the window answer as it goes: with each turn of the loop lasting longer than
    // the save waits between turns, it turns the loop at each of its looks.
    {
        SlowTurns slow(20);
        playlistMan::savePlaylist();
        EXPECT_GE(slow.turns(), 20);
    }
    EXPECT_EQ(readFile(tmp("big.m3u")).count("/big/Renamed "), kLines);

    // A listing lasts one load: a file that turns up afterwards (named in another case) is found
    // by the next load.
    writeFile(tmp("big/renamed 1.MP3"), "abc");
    load(tmp("big.m3u"));
    EXPECT_FALSE(playlistMan::getSongReference(1)->offline());
    EXPECT_EQ(fs::host(playlistMan::getSongReference(1)->fullFilenameWithPath(true)).toStdString(),
              tmp("big/renamed 1.MP3").toStdString());
}

// A long save takes the list's songs a part at a time, the window answering between the parts
// (at a turn then the first songs are held by the save as well, the last not yet); a song removed
// meanwhile is saved all the same, as the list stood, and the list stays unsaved.
TEST_F(OpenSave, ALongSaveTakesTheSongsAsTheWindowAnswersAsTheyStoodWhenItBegan)
{
    const int n = 3 * 4096 + 1;
    writeFile(tmp("saved.m3u"), "#EXTM3U\r\n");
    playlistMan::loadPlaylistContents(win(tmp("saved.m3u"))); // the file the save writes
    {
        const addRun run;
        addNumbered(n);
    }
    const songPtr first = playlistMan::getSongReference(1), last = playlistMan::getSongReference(n);
    int midway = 0;
    SlowTurns turns(3, [&](int turn) {
        if (first.use_count() > last.use_count())
            ++midway;
        if (turn == 3) {
            playlistMan::removeSongFromList(1);
        }
    });
    playlistMan::savePlaylist();
    EXPECT_GE(midway, 2);
    EXPECT_EQ(playlistMan::getSongCount(), n - 1);
    EXPECT_TRUE(playlistMan::isDirty());
    const QByteArray saved = readFile(tmp("saved.m3u"));
    EXPECT_TRUE(saved.contains("S1.mp3\r\n"));
    EXPECT_EQ(saved.count(".mp3\r\n"), n);
}

TEST_F(OpenSave, ThousandsOfNewEntriesReadWithinOneSecondKeepEachTheirOwnID)
{
    // New ID numbers come from the clock's second and a random draw: at one second, 2,000 draws
    // meet each other's numbers many times over.
    fixClock(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0)));
    constexpr int kLines = 2000;
    writeFile(tmp("bare.m3u"), listOf(kLines, "Bare", tmp("gone")));
    playlistMan::loadPlaylistContents(win(tmp("bare.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), kLines);
    QSet<QString> ids;
    for (int n = 1; n <= kLines; ++n)
        ids << playlistMan::getSongID(n);
    EXPECT_EQ(ids.size(), kLines);
    playlistMan::savePlaylist();
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("bare.m3u")));
    EXPECT_EQ(playlistMan::getSongCount(), kLines);
}

TEST_F(OpenSave, ALineNamingAPipeIsAnOfflineEntryAndNothingWaitsForIt)
{
    const QString pipe = tmp("music/pipe.mp3");
    QDir().mkpath(tmp("music"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    writeFile(tmp("music/after.mp3"), "12345");
    const QByteArray list = "#EXTM3U\n#EXTINF:1,Pipe\n" + pipe.toUtf8() + "\n" + tmp("music/after.mp3").toUtf8() + "\n";
    writeFile(tmp("pipe.m3u"), list);

    // Should anything open the pipe, a writer comes after five seconds and the test fails
    // instead of hanging.
    std::atomic<bool> done{false}, unblocked{false};
    std::thread writer([&] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                unblocked = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The pipe is there, but it is no file a song can be read from; neither look opens it.
    const bool exists = toolBox::fileExists(win(pipe));
    const bool readable = toolBox::fileReadable(win(pipe));
    expectOpenFile("Open Playlist", win(tmp("pipe.m3u")));
    frmMain::get()->menuItem("mnuPlaylistOpen")->trigger();
    playlistMan::savePlaylist();
    done = true;
    writer.join();

    EXPECT_FALSE(unblocked);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(readable);
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    songPtr entry = playlistMan::getSongReference(1);
    EXPECT_TRUE(entry->offline());
    EXPECT_EQ(entry->fileSize(), 5000000);
    EXPECT_EQ(entry->title().toStdString(), "Pipe");
    EXPECT_FALSE(playlistMan::getSongReference(2)->offline());
    const QByteArray saved = readFile(tmp("pipe.m3u"));
    EXPECT_TRUE(saved.contains("\n" + pipe.toUtf8() + "\n")) << saved.toStdString(); // its own line ends
}

// A path line names the file its bytes name, blanks at its ends included, when there is one;
// else the file without the blanks around it (other programs write stray blanks).
TEST_F(OpenSave, PathLinesNameTheirFileAsWrittenElseWithoutTheBlanksAroundAndSaveBackTheSame)
{
    writeFile(tmp("m/both.mp3"), "1");
    writeFile(tmp("m/both.mp3 "), "1234567");
    writeFile(tmp("lists/ lead.mp3"), "12345678");
    writeFile(tmp("lists/lead.mp3"), "123456789");
    writeFile(tmp("m/b2.mp3"), "12");
    writeFile(tmp("m/trail.mp3"), "123");
    writeFile(tmp("lists/rel.mp3"), "1234");
    writeFile(tmp("m/take_.mp3"), "12345");
    writeFile(tmp("m/ends in a blank "), "123456");
    struct Case {
        QByteArray line;
        QString file;  // host path of the file found ("" for a line kept as written)
        QString title; // guessed from the file name
    };
    const QList<Case> cases{
        {"  " + tmp("m/b2.mp3").toUtf8(), tmp("m/b2.mp3"), "B2"},
        {tmp("m/trail.mp3").toUtf8() + "  ", tmp("m/trail.mp3"), "Trail"},
        {"\trel.mp3 ", tmp("lists/rel.mp3"), "Rel"},
        {tmp("m/take_.mp3").toUtf8(), tmp("m/take_.mp3"), "Take"},
        {QUrl::fromLocalFile(tmp("m/ends in a blank ")).toEncoded(), tmp("m/ends in a blank "), "Ends In A Blank"},
        {tmp("m/both.mp3 ").toUtf8(), tmp("m/both.mp3 "), ""},
        {tmp("m/both.mp3").toUtf8(), tmp("m/both.mp3"), "Both"},
        {" lead.mp3", tmp("lists/ lead.mp3"), ""},
        {"lead.mp3", tmp("lists/lead.mp3"), "Lead"},
        // No file in these: kept as written.
        {"  gopher://127.0.0.1/x  ", "", ""},
        {win(tmp("m")).toUtf8() + "\\", "", ""},
        {"/", "", ""},
    };
    QByteArray text = "#EXTM3U\r\n";
    for (const Case& c : cases)
        text += c.line + "\r\n";
    writeFile(tmp("lists/blanks.m3u"), text);

    const auto entries = [] {
        QStringList out;
        for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
            songPtr s = playlistMan::getSongReference(n);
            out << s->title() + " | " + s->fullFilenameWithPath(true) + " | " + s->playlistLine() + " | " +
                       (s->offline() ? "offline" : "online");
        }
        return out;
    };
    playlistMan::loadPlaylistContents(win(tmp("lists/blanks.m3u")));
    ASSERT_EQ(playlistMan::getSongCount(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line.toStdString());
        songPtr s = playlistMan::getSongReference(i + 1);
        if (c.file.isEmpty()) {
            EXPECT_EQ(s->playlistLine().toStdString(), c.line.toStdString());
            EXPECT_TRUE(s->offline());
        } else {
            EXPECT_EQ(s->fullFilenameWithPath(true).toStdString(), win(c.file).toStdString());
            EXPECT_FALSE(s->offline());
            EXPECT_EQ(s->fileSize(), double(QFileInfo(c.file).size()));
            if (!c.title.isEmpty())
                EXPECT_EQ(s->title().toStdString(), c.title.toStdString());
        }
    }
    const QStringList loaded = entries();

    // Saved and read again: the same entries, each line as it was written, and a second save
    // writes the same bytes.
    playlistMan::savePlaylist();
    const QByteArray saved = readFile(tmp("lists/blanks.m3u"));
    EXPECT_TRUE(saved.contains("\r\n  " + tmp("m/b2.mp3").toUtf8() + "\r\n"));
    EXPECT_TRUE(saved.contains("\r\n\trel.mp3 \r\n"));
    EXPECT_TRUE(saved.contains("\r\n" + tmp("m/both.mp3 ").toUtf8() + "\r\n"));
    EXPECT_TRUE(saved.contains("\r\n lead.mp3\r\n"));
    EXPECT_TRUE(saved.contains("\r\n  gopher://127.0.0.1/x  \r\n"));
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("lists/blanks.m3u")));
    EXPECT_EQ(entries().join("\n").toStdString(), loaded.join("\n").toStdString());
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("lists/blanks.m3u")), saved);
}

}
