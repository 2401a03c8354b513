#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "song/song.h"
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "support/fullDisk.h"
#include "core/toolBox.h"
#include "platform/runtime.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include "platform/sortedList.h"
#include <tuple>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <chrono>
#include <thread>
#include <malloc.h>
#include <unistd.h>

using namespace dialogs;

namespace {

class LibraryFileTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::setFileCap(0);
        VqTest::TearDown();
    }
    // A library of `songs` songs as the program writes it, every field filled.
    static QByteArray libraryText(int songs)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 1; i <= songs; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray artist = "Artist " + QByteArray::number(i % 97), album = "Album " + QByteArray::number(i % 211);
            const QByteArray title = "Title number " + n;
            b += "<song>\r\n IDnum:" + QByteArray::number(1000000 + i) + "\r\n shortFilename:TITLE~" + n +
                 ".MP3\r\n longFilename:" + title + ".mp3\r\n path:D:\\Music\\" + artist + "\\" + album +
                 "\r\n size:" + QByteArray::number(2000000 + i * 7) + "\r\n title:" + title + "\r\n artist:" +
                 artist + "\r\n album:" + album + "\r\n genre:Rock\r\n mood:" + (i % 3 ? "" : "Calm") +
                 "\r\n duration:" + QByteArray::number(i % 9) + ":" + QByteArray::number(10 + i % 50) +
                 "\r\n rating:" + QByteArray::number(i % 11 * 10 - 50) +
                 "\r\n neverChoose:false\r\n neighborBefore:false\r\n neighborAfter:false\r\n offline:false\r\n"
                 " CDAfile:\r\n trackNum:0\r\n wavFile:\r\n mp3File:\r\n CDAbytes:\r\n volumeLabel:MUSIC_01\r\n"
                 " list:0\r\n ID3_TrackNum:" +
                 QByteArray::number(i % 20 + 1) +
                 "\r\n ID3_EncodedBy:\r\n ID3_URL:\r\n ID3_Copywrite:\r\n ID3_OriginalArtist:\r\n ID3_Composer:\r\n"
                 " ID3_Title:" +
                 title + "\r\n ID3_Artist:" + artist + "\r\n ID3_Album:" + album + "\r\n ID3_Year:" +
                 QByteArray::number(1960 + i % 60) + "\r\n ID3_Comment:" + (i % 5 ? "" : "Caf\xC3\xA9 comment") +
                 "\r\n ID3_Genre:Rock\r\n ID3_tagVersion:2\r\n" +
                 (i % 20 ? QByteArray() : " remix:" + QByteArray::number(1000000 + i - 1) + "\r\n") + "</song>\r\n";
        }
        return b;
    }
    // The bytes the program has allocated.
    static qint64 allocated()
    {
        const struct mallinfo2 m = mallinfo2();
        return qint64(m.uordblks + m.hblkhd);
    }
    // Runs f and gives the most memory it allocated beyond what was allocated before, as seen
    // each time f lets the window answer (while `when` holds).
    static qint64 mostHeldWhile(const std::function<void()>& f, const std::function<bool()>& when = {})
    {
        const qint64 before = allocated();
        qint64 most = 0;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!when || when())
                most = std::max(most, allocated() - before);
        });
        look.start(0);
        f();
        return most;
    }

    // The process's resident size in bytes.
    static qint64 resident()
    {
        QFile f("/proc/self/statm");
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
    }

    // Opens a copy of a file of the test data as the library.
    QString openCopy(const QString& name)
    {
        writeFile(tmp(name), readFile(QString(VQ_TEST_DATA) + "/" + name));
        libraryMan::openLibrary(win(tmp(name)));
        return tmp(name);
    }
};

// A library of every kind of record (texts of several scripts, a line of Windows-1252, line
// ends of each kind, a byte-order mark, numbers written otherwise, unknown keys, remixes) is saved
// byte for byte as earlier versions of the program saved it.
TEST_F(LibraryFileTest, SavedBytesAreThoseOfEarlierVersions)
{
    expectMsgBox("Overflow", vbOK);
    const QString path = openCopy("library_mixed.vql");
    ASSERT_EQ(libraryMan::getSongCount(), 5);
    libraryMan::saveLibrary();
    EXPECT_EQ(readFile(path), readFile(QString(VQ_TEST_DATA) + "/library_mixed_saved.vql"));
}

// A library of 12,000 songs (7.8 MB of text): its open holds a block of the file, not the whole
// file, beside the songs it makes; its save holds a block of what it writes, not the whole text.
// What the save writes is what was read, byte for byte, across the blocks of either.
TEST_F(LibraryFileTest, OpenAndSaveHoldABlockOfTheFileAtATime)
{
    const QByteArray text = libraryText(12000);
    ASSERT_GT(text.size(), 7 << 20);
    writeFile(tmp("big.vql"), text);
    frmMain::get();
    // Before the first song is made: a block of the file and small change (the window answers
    // again as the songs are read, which then hold their own memory).
    const qint64 opening = mostHeldWhile([&] { libraryMan::openLibrary(win(tmp("big.vql"))); },
                                         [] { return libraryMan::getSongCount() == 0; });
    ASSERT_EQ(libraryMan::getSongCount(), 12000);
    EXPECT_LT(opening, 4 << 20);
    EXPECT_GT(opening, 0); // it was seen
    const qint64 saving = mostHeldWhile([] { libraryMan::saveLibrary(); });
    EXPECT_LT(saving, 4 << 20);
    EXPECT_GT(saving, 0); // it was seen
    EXPECT_TRUE(readFile(tmp("big.vql")) == text);
}

// Read a block at a time, a file gives the lines it gives read whole: at every place a block
// may end (inside a CR LF, inside a character, inside a line longer than a block, after the
// line just read), with a byte-order mark, lines of Windows-1252 among lines of UTF-8, and a
// last line without its end.
TEST_F(LibraryFileTest, AFileReadABlockAtATimeGivesTheLinesOfTheWholeFile)
{
    QByteArray b = "\xEF\xBB\xBF" "first\r\n";
    const QByteArray pieces[] = {"plain ascii line\r\n", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\r\n", "lf only\n",
                                 "cr only\r", "\r\n", "na\xEFve ansi\r\n", "\xF0\x9F\x8E\xB5 four bytes\n", "\n"};
    int k = 0;
    while (b.size() < (3 << 20)) {
        // At every 64 KB a CR LF or a three-byte character astride the boundary, or a line
        // that ends right before it.
        const qsizetype boundary = (b.size() / 65536 + 1) * 65536;
        if (b.size() + 40 > boundary && b.size() < boundary) {
            b += QByteArray(boundary - b.size() - 1, 'x');
            const int kind = (boundary / 65536) % 8;
            b += kind % 2 ? QByteArray("\r\n") : kind == 4 ? QByteArray("\xE6\x97\xA5\r\n") : QByteArray("\n");
            continue;
        }
        b += pieces[k % 8];
        b += QByteArray(k % 37, 'a' + k % 26);
        ++k;
        if (k == 5000)
            b += QByteArray(700000, 'L') + "\r\n"; // longer than a block
    }
    b += "last line without its end \xC3\xA9";
    // Once all UTF-8 but one line, once all UTF-8.
    for (const QByteArray& bytes : {b, QByteArray(b).replace("na\xEFve", "naive")}) {
        writeFile(tmp("lines.txt"), bytes);
        fs::BlockReader file(win(tmp("lines.txt")), fs::cap::kSongList);
        ASSERT_TRUE(file.result());
        textIn blocks(file);
        textIn whole(bytes);
        int lines = 0;
        while (!whole.atEnd()) {
            ASSERT_FALSE(blocks.atEnd()) << "line " << lines;
            const QString expected = whole.readLine();
            if (lines % 2) {
                ASSERT_EQ(blocks.readLine(), expected) << "line " << lines;
            } else {
                // The bytes of a line stay good while the reader looks for the next block.
                const QByteArrayView bytes = blocks.readLineBytes();
                blocks.atEnd();
                ASSERT_EQ(blocks.decode(bytes), expected) << "line " << lines;
            }
            ++lines;
        }
        EXPECT_TRUE(blocks.atEnd());
        EXPECT_GT(lines, 80000);
    }
}

// A library file that grows past the size limit while it is read is refused there: the user is
// told, the songs read so far stay, and the file is not saved over (a save would drop what it
// holds past the part read). The file is of exactly the limit when it is opened, its room past
// the songs a hole, which takes no disk, with a line end every 128 KB; it grows by a byte once
// its reading has begun.
TEST_F(LibraryFileTest, AFileThatGrowsPastTheSizeLimitWhileItIsReadIsRefusedAndKeepsItsSongs)
{
    const QByteArray songs = libraryText(3);
    const QString path = tmp("growing.vql");
    // A library file's cap of 4 MB stands for the usual one, of gigabytes.
    const qint64 cap = qint64(4) << 20;
    libraryMan::setFileCap(cap);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(songs), songs.size());
        ASSERT_TRUE(f.resize(cap));
        for (qint64 at = qint64(128) << 10; at < cap; at += qint64(128) << 10)
            ASSERT_TRUE(f.seek(at) && f.write("\n") == 1);
    }
    // The window answers once the reading has begun, before the first song is made.
    QTimer grow;
    grow.setSingleShot(true);
    QObject::connect(&grow, &QTimer::timeout, [&path] {
        QFile f(path);
        if (f.open(QIODevice::Append))
            f.write("x");
    });
    grow.start(0);
    const QString refusal =
        "File too large [" + win(path) + "] : " + QString::number(cap + 1) + " bytes, at most " + QString::number(cap);
    expectMsgBox("Error #7\r\n" + refusal, vbOK);
    libraryMan::openLibrary(win(path));
    EXPECT_FALSE(grow.isActive()); // it grew while it was read
    EXPECT_EQ(asked().size(), 1) << asked().join('\n').toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("Error in libraryMan.openLibrary() : " + refusal));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::songAt(3)->title(), "Title number 3");
    // The save leaves the grown file as it is and says so.
    libraryMan::setDirty(true);
    expectMsgBox("Could not save the library to [" + win(path) + "]", vbOK);
    libraryMan::saveLibrary();
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(QFileInfo(path).size(), cap + 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(songs.size()) == songs);
    EXPECT_TRUE(f.seek(cap) && f.read(1) == "x");
}

// A library file is read a block at a time, so its cap is on the songs the open holds, far above
// the cap of a file read whole: a library of a million songs (some 735 MB) opens.
TEST_F(LibraryFileTest, ALibraryFileMayBeFarLargerThanAFileReadWhole)
{
    EXPECT_GE(libraryMan::fileCap(), qint64(2) << 30);
    EXPECT_GT(libraryMan::fileCap(), 4 * fs::cap::kSongList);
}

// Every library file a save or a merge writes opens again: one that would pass the cap is not
// written, in words, and the file already there stays as it was; a file at the cap saves, merges
// and opens whole.
TEST_F(LibraryFileTest, ASaveOrMergeWritesNoFileTheOpenWouldRefuse)
{
    writeFile(tmp("lib.vql"), libraryText(40));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 40);
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    ASSERT_FALSE(libraryMan::isDirty());
    const QByteArray saved = readFile(tmp("lib.vql"));

    // At the cap: saved, and it opens whole.
    libraryMan::setFileCap(saved.size());
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(readFile(tmp("lib.vql")), saved);
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 40);

    // One byte more than the cap: refused in words, the file as it was, the library unsaved.
    libraryMan::setFileCap(saved.size() - 1);
    libraryMan::setDirty(true);
    expectMsgBox("Could not save the library to [" + win(tmp("lib.vql")) + "].\r\nIts file would be larger than " +
                     rt::format(double(saved.size() - 1), "###,###,###,###") +
                     " bytes, the most a library file may have, and could not be opened again.",
                 vbOK);
    libraryMan::saveLibrary();
    EXPECT_EQ(asked().size(), 1) << asked().join('\n').toStdString();
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(readFile(tmp("lib.vql")), saved);
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("Error in libraryMan.saveLibrary() : 7 File too large [" + win(tmp("lib.vql")) + "]"));
    // ... as the open refuses that file.
    libraryMan::setDirty(false);
    libraryMan::closeLibrary(false);
    expectMsgBox("Error #7\r\nFile too large [" + win(tmp("lib.vql")) + "]", vbOK);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 0);

    // A merge of two halves: at the cap it is made and opens whole; past it, it is not made.
    const QByteArray half = libraryText(20);
    writeFile(tmp("a.vql"), half);
    writeFile(tmp("b.vql"), half);
    const qint64 merged = 2 * half.size() - (half.indexOf('\n') + 1);
    libraryMan::setFileCap(merged);
    expectSaveFile("Merge Libraries", win(tmp("merged.vql")));
    expectMsgBox("Merge complete, load the new (merged) library file now?", vbYes);
    libraryMan::mergeLibraries({win(tmp("a.vql")), win(tmp("b.vql"))});
    EXPECT_EQ(QFileInfo(tmp("merged.vql")).size(), merged);
    EXPECT_EQ(libraryMan::getSongCount(), 40);
    libraryMan::closeLibrary(false);
    libraryMan::setFileCap(merged - 1);
    expectSaveFile("Merge Libraries", win(tmp("merged2.vql")));
    expectMsgBox("The merged library would be larger than " + QString::number(merged - 1) +
                     " bytes, the most a library file may have, and could not be opened: [" +
                     win(tmp("merged2.vql")) + "] was not made.",
                 vbOK);
    libraryMan::mergeLibraries({win(tmp("a.vql")), win(tmp("b.vql"))});
    EXPECT_FALSE(QFileInfo::exists(tmp("merged2.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 0);
}

// A save or merge that would pass the cap is refused before a byte of it is written: here the disk
// takes no more than a few kilobytes, and the refusal is still the one of the cap, the old file
// as it was and no temporary file left. The size is counted exactly, texts beyond plain ASCII
// too: at the cap the library saves.
TEST_F(LibraryFileTest, ASaveOrMergePastTheCapIsRefusedBeforeAnythingIsWritten)
{
    const QByteArray others = "<song>\r\n IDnum:9000001\r\n longFilename:Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC "
                              "\xF0\x9D\x84\x9E.mp3\r\n path:D:\\M\xC3\xBCsik\r\n title:\xC3\xA9t\xC3\xA9\r\n"
                              " artist:\xE2\x98\x95\r\n rating:12.5\r\n</song>\r\n";
    QDir().mkpath(tmp("libs"));
    writeFile(tmp("libs/lib.vql"), libraryText(3000) + others);
    libraryMan::openLibrary(win(tmp("libs/lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3001);
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    ASSERT_FALSE(libraryMan::isDirty());
    const QByteArray saved = readFile(tmp("libs/lib.vql"));
    ASSERT_GT(saved.size(), 1 << 20) << "more than a block of the write";
    libraryMan::setFileCap(saved.size());
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    EXPECT_FALSE(libraryMan::isDirty()) << "a library at the cap saves";

    libraryMan::setFileCap(saved.size() - 1);
    libraryMan::setDirty(true);
    {
        FileSizeLimit full(4096);
        ASSERT_TRUE(full.ok());
        expectMsgBox("Its file would be larger than " + rt::format(double(saved.size() - 1), "###,###,###,###") +
                         " bytes, the most a library file may have",
                     vbOK);
        libraryMan::saveLibrary();
    }
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(readFile(tmp("libs/lib.vql")), saved);
    EXPECT_EQ(QDir(tmp("libs")).entryList(QDir::Files | QDir::Hidden), QStringList{"lib.vql"});
    libraryMan::setDirty(false);
    libraryMan::closeLibrary(false);

    // The merge of two libraries of more than a block each, past the cap.
    writeFile(tmp("libs/a.vql"), libraryText(1600));
    writeFile(tmp("libs/b.vql"), libraryText(1600));
    const qint64 merged = 2 * libraryText(1600).size() - qsizetype(QByteArray("<ver>3.7.3</ver>\r\n").size());
    libraryMan::setFileCap(merged - 1);
    {
        FileSizeLimit full(4096);
        ASSERT_TRUE(full.ok());
        expectSaveFile("Merge Libraries", win(tmp("libs/merged.vql")));
        expectMsgBox("The merged library would be larger than " + QString::number(merged - 1) + " bytes", vbOK);
        libraryMan::mergeLibraries({win(tmp("libs/a.vql")), win(tmp("libs/b.vql"))});
    }
    EXPECT_EQ(QDir(tmp("libs")).entryList(QDir::Files | QDir::Hidden), QStringList({"a.vql", "b.vql", "lib.vql"}));
    // At the cap the merge is made, and opens whole.
    libraryMan::setFileCap(merged);
    expectSaveFile("Merge Libraries", win(tmp("libs/merged.vql")));
    expectMsgBox("Merge complete, load the new (merged) library file now?", vbYes);
    libraryMan::mergeLibraries({win(tmp("libs/a.vql")), win(tmp("libs/b.vql"))});
    EXPECT_EQ(QFileInfo(tmp("libs/merged.vql")).size(), merged);
    EXPECT_EQ(libraryMan::getSongCount(), 3200);
}

// A save lets the window answer from its first song on, without copying the library's songs
// first: a song taken off the list or moved meanwhile is still written as the list stood when
// the save began, and the library stays unsaved.
TEST_F(LibraryFileTest, ASaveWritesTheListAsItStoodWhenItBeganThoughItChangesMeanwhile)
{
    writeFile(tmp("lib.vql"), libraryText(300));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 300);
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    const QByteArray whole = readFile(tmp("lib.vql"));
    for (const bool removal : {true, false}) {
        SCOPED_TRACE(removal ? "a removal" : "a move");
        // The first turn of the save comes at its first percent: the change comes then.
        int turns = 0;
        QTimer change;
        change.setSingleShot(true);
        QObject::connect(&change, &QTimer::timeout, [&] {
            ++turns;
            if (removal)
                libraryMan::removeSongEntry(200);
            else
                libraryMan::moveSongWithinList(250, 10, true);
        });
        change.start(0);
        libraryMan::setDirty(true);
        libraryMan::saveLibrary();
        EXPECT_EQ(turns, 1);
        EXPECT_TRUE(libraryMan::isDirty());
        EXPECT_EQ(readFile(tmp("lib.vql")), whole);
        // The list as it is now saves as it is.
        const QString moved = libraryMan::songAt(removal ? 200 : 10)->IDnum();
        libraryMan::saveLibrary();
        EXPECT_FALSE(libraryMan::isDirty());
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        EXPECT_EQ(libraryMan::getSongCount(), removal ? 299 : 300);
        EXPECT_EQ(libraryMan::songAt(removal ? 200 : 10)->IDnum(), moved);
        writeFile(tmp("lib.vql"), whole);
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
    }
}

// A save turns the loop by the clock, not by its percentage: where a percent of the library
// takes longer than the window may wait (here the window's own events hold it past the turn's
// time), the next turn comes a few songs on, within the same percent.
TEST_F(LibraryFileTest, ASaveTurnsTheLoopByTheClockWithinAPercent)
{
    writeFile(tmp("lib.vql"), libraryText(20000));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 20000);
    QLabel* status = frmMain::get()->lbStatus;
    QStringList shown;
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, [&] {
        if (shown.size() >= 10)
            return;
        shown << status->text();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    slow.start(0);
    libraryMan::setDirty(true);
    libraryMan::saveLibrary();
    slow.stop();
    ASSERT_EQ(shown.size(), 10);
    // Ten turns a percent apart would reach 9%; turns by the clock come every few dozen songs.
    const QString last = shown.last();
    ASSERT_TRUE(last.startsWith("Saving library ")) << last.toStdString();
    EXPECT_LE(last.section(' ', 2, 2).chopped(1).toInt(), 4) << shown.join(" | ").toStdString();
    EXPECT_FALSE(libraryMan::isDirty());
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 20000);
}

// A search of a library lets the window answer as it goes: meanwhile a library command is
// refused with a word and what the user types reaches its box; the search then ends with its
// result.
TEST_F(LibraryFileTest, ASearchRefusesLibraryCommandsAndTakesTheUsersTypingWhileTheWindowAnswers)
{
    writeFile(tmp("lib.vql"), libraryText(1000));
    writeFile(tmp("other.vql"), libraryText(3));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 1000);
    QLineEdit* box = frmMain::get()->txtFilter;
    box->setText("Title number 7");
    QString refusal;
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(box, &key);
        libraryMan::openLibrary(win(tmp("other.vql")));
        refusal = frmMain::get()->lbStatus->text();
    });
    during.start(0);
    // The window last answered long enough ago that the search's first look at the clock turns
    // the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    libraryMan::applyFilter("title", "Title number 7");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(box->text(), "Title number 7x");
    EXPECT_EQ(refusal, "The library is still being searched. Try again when the search has finished.");
    EXPECT_EQ(libraryMan::getSongCount(), 1000);
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("lib.vql")));
    const QVector<int> found = libraryMan::viewOrder();
    // 7, 70 to 79 and 700 to 799.
    EXPECT_EQ(found.size(), 111);
    for (int n : found)
        EXPECT_TRUE(libraryMan::songAt(n)->title().startsWith("Title number 7"));
    // Once it has ended, the library takes commands again.
    expectMsgBox("Append to already loaded songs?", vbCancel);
    libraryMan::openLibrary(win(tmp("other.vql")));
    EXPECT_EQ(asked().size(), 1);
}

// A large library is let go of while the window answers: the list is empty and no file is set
// from the start of the close, and a library command meanwhile is refused with a word.
TEST_F(LibraryFileTest, AClosedLibraryIsLetGoOfWhileTheWindowAnswers)
{
    writeFile(tmp("lib.vql"), libraryText(3000));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 3000);
    QString refusal;
    int turns = 0, countThen = -1;
    QString fileThen = "?";
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        countThen = libraryMan::getSongCount();
        fileThen = libraryMan::getLibraryFile();
        libraryMan::saveLibrary();
        refusal = frmMain::get()->lbStatus->text();
    });
    during.start(0);
    // The window last answered long enough ago that the close's first look at the clock turns
    // the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(libraryMan::closeLibrary(false));
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(countThen, 0);
    EXPECT_EQ(fileThen, "");
    EXPECT_EQ(refusal, "The library is still being closed. Try again when it has finished.");
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_FALSE(libraryMan::isDirty());
}

// A sort of a large library lets the window answer as it goes: meanwhile a library command is
// refused with a word; the sort then ends in the order of the sorted list, the library as it was.
TEST_F(LibraryFileTest, ASortRefusesLibraryCommandsWhileTheWindowAnswers)
{
    writeFile(tmp("lib.vql"), libraryText(5000));
    writeFile(tmp("other.vql"), libraryText(3));
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 5000);
    QString refusal;
    int turns = 0;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        libraryMan::openLibrary(win(tmp("other.vql")));
        refusal = frmMain::get()->lbStatus->text();
    });
    during.start(0);
    // The window last answered long enough ago that the sort's first look at the clock turns the
    // loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    libraryMan::sortByColumn("Title");
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(refusal, "The library is still being sorted. Try again when the sort has finished.");
    EXPECT_EQ(libraryMan::getSongCount(), 5000);
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("lib.vql")));
    SortedList reference;
    for (int n = 1; n <= 5000; ++n)
        reference.addItem(libraryMan::songAt(n)->title() + "|" + QString::number(n));
    QVector<int> expected;
    for (const QString& item : reference.items())
        expected << item.mid(item.lastIndexOf('|') + 1).toInt();
    EXPECT_EQ(libraryMan::viewOrder(), expected);
    // Once it has ended, the library takes commands again.
    expectMsgBox("Append to already loaded songs?", vbCancel);
    libraryMan::openLibrary(win(tmp("other.vql")));
    EXPECT_EQ(asked().size(), 1);
}

// Records without an ID number line take numbers of their own, however many are read within one
// second; nothing else of a record changes, and the save writes the numbers they took.
// A library file that cannot be read is named with why: one that is there but may not be read
// (mode 0200) is never said to be missing; a folder in its place neither. Nothing is opened.
TEST_F(LibraryFileTest, ALibraryThatCannotBeReadIsNamedWithWhy)
{
    const QString missing = win(tmp("missing.vql"));
    expectMsgBox("Error #53\r\nFile not found\r\nFilename [" + missing + "]", vbOK);
    libraryMan::openLibrary(missing);
    QDir().mkpath(tmp("folder.vql"));
    expectMsgBox("Error #75\r\nPath/File access error\r\nFilename [" + win(tmp("folder.vql")) + "]", vbOK);
    libraryMan::openLibrary(win(tmp("folder.vql")));

    writeWriteOnlyFile(tmp("mine.vql"), libraryText(2));
    if (!asUserWithoutRights([&] {
            const QString path = win(tmp("mine.vql"));
            expectMsgBox("Error #70\r\nPermission denied\r\nFilename [" + path + "]", vbOK);
            libraryMan::openLibrary(path);
            EXPECT_EQ(libraryMan::getSongCount(), 0);
            EXPECT_NE(libraryMan::getLibraryFile(), path);
        }))
        return;
    EXPECT_EQ(readFile(tmp("mine.vql")), libraryText(2));
}

TEST_F(LibraryFileTest, RecordsWithoutAnIDNumberOpenWithNumbersOfTheirOwn)
{
    fixClock(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    // The records as the program writes them, without their remix links (to numbers no song
    // holds now) and without their ID number lines.
    QList<QByteArray> lines = libraryText(2000).split('\n');
    lines.removeIf([](const QByteArray& line) { return line.startsWith(" remix:"); });
    QByteArray without;
    for (const QByteArray& line : lines)
        if (!line.startsWith(" IDnum:"))
            without += line + '\n';
    without.chop(1);
    writeFile(tmp("noids.vql"), without);
    libraryMan::openLibrary(win(tmp("noids.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2000);
    QSet<QString> ids;
    QByteArray expected;
    int n = 0;
    for (const QByteArray& line : lines) {
        if (!line.startsWith(" IDnum:")) {
            expected += line + '\n';
            continue;
        }
        const QString id = libraryMan::songAt(++n)->IDnum();
        ids.insert(id);
        EXPECT_EQ(libraryMan::getSongNumByID(id), n);
        expected += " IDnum:" + id.toUtf8() + "\r\n";
    }
    expected.chop(1);
    EXPECT_EQ(ids.size(), 2000);
    libraryMan::saveLibrary();
    EXPECT_TRUE(readFile(tmp("noids.vql")) == expected);
}

// A library written by an earlier version may hold two songs with one ID number: the later one
// takes a new number and the log says so. The file gives the same numbers at every open, so the
// library is not changed by it; and the ID index is kept as the numbers change, not made anew.
// Saved, every other line of the file is as it was read.
TEST_F(LibraryFileTest, SongsSharingAnIDNumberAreToldApartAlikeAtEveryOpen)
{
    QByteArray text = libraryText(6);
    text.replace("IDnum:1000004", "IDnum:1000001"); // song 4 has song 1's number
    text.replace("IDnum:1000006", "IDnum:1000001"); // and song 6 too
    text.replace("IDnum:1000005", "IDnum:x1000002"); // song 5 has song 2's
    text.replace("IDnum:1000002", "IDnum:x1000002");
    text.replace("IDnum:1000003", "IDnum:X1000002"); // song 3's differs in case: a number of its own
    // Song 6's title is of a megabyte (a damaged record): the log names it by its start.
    const QString longTitle = "Title number 6" + QString(1 << 20, 'x');
    text.replace("title:Title number 6", "title:" + longTitle.toUtf8());
    writeFile(tmp("shared.vql"), text);
    frmSettings::get()->opnDebugLog[0]->setChecked(true);
    const int builds = libraryMan::idIndexBuilds();
    libraryMan::openLibrary(win(tmp("shared.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 6);
    EXPECT_FALSE(libraryMan::isDirty());
    QSet<QString> ids;
    QStringList first;
    for (int n = 1; n <= 6; ++n) {
        ids.insert(libraryMan::songAt(n)->IDnum());
        first << libraryMan::songAt(n)->IDnum();
    }
    EXPECT_EQ(ids.size(), 6);
    EXPECT_EQ(libraryMan::songAt(1)->IDnum(), "1000001");
    EXPECT_EQ(libraryMan::songAt(2)->IDnum(), "x1000002");
    EXPECT_EQ(libraryMan::songAt(3)->IDnum(), "X1000002");
    for (const int n : {1, 4, 5, 6})
        EXPECT_EQ(libraryMan::getSongNumByID(libraryMan::songAt(n)->IDnum()), n);
    EXPECT_EQ(libraryMan::idIndexBuilds(), builds);
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    for (const auto& [n, id, holder] : {std::tuple{4, "1000001", 1}, {5, "x1000002", 2}, {6, "1000001", 1}})
        EXPECT_TRUE(log.contains(QString("libraryMan.openLibrary() : song %1 [%2] had the ID number %3 of song "
                                         "%4, it now has the ID number %5")
                                     .arg(n)
                                     .arg(n == 6 ? longTitle.left(260) : QString("Title number %1").arg(n))
                                     .arg(id)
                                     .arg(holder)
                                     .arg(libraryMan::songAt(n)->IDnum())))
            << n;
    EXPECT_LT(log.size(), 64 * 1024);

    // Opened again without a save: every song has the number it had.
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("shared.vql")));
    QStringList again;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        again << libraryMan::songAt(n)->IDnum();
    EXPECT_EQ(again, first);
    EXPECT_FALSE(libraryMan::isDirty());
    libraryMan::saveLibrary();
    QByteArray expected = text;
    const qsizetype song5 = expected.lastIndexOf("IDnum:x1000002");
    expected.replace(song5, 14, "IDnum:" + libraryMan::songAt(5)->IDnum().toUtf8());
    const qsizetype song4 = expected.indexOf("IDnum:1000001", expected.indexOf("IDnum:1000001") + 1);
    expected.replace(song4, 13, "IDnum:" + libraryMan::songAt(4)->IDnum().toUtf8());
    const qsizetype song6 = expected.lastIndexOf("IDnum:1000001");
    expected.replace(song6, 13, "IDnum:" + libraryMan::songAt(6)->IDnum().toUtf8());
    EXPECT_EQ(readFile(tmp("shared.vql")).toStdString(), expected.toStdString());
}

// A damaged record (cut short, or with a line the reader could not take) that has the ID number
// of a whole record never takes it from the whole record, whichever comes first in the file: the
// whole record keeps its number, and saved, it is written as it was read.
TEST_F(LibraryFileTest, ADamagedRecordNeverTakesTheNumberOfAWholeOne)
{
    const QByteArray original = libraryText(3);
    const auto record = [&original](int n) {
        qsizetype from = -1;
        for (int i = 0; i < n; ++i)
            from = original.indexOf("<song>", from + 1);
        return original.mid(from, original.indexOf("</song>\r\n", from) + 9 - from);
    };
    const struct {
        const char* damage;
        QByteArray line; // put after the record's ID number; empty: the record loses its "</song>"
        const char* box; // what the user is told of the damage
    } cases[] = {
        {"a line without a key", " ID3_Gen\r\n", nullptr},
        {"an unknown key", " bogus:1\r\n", nullptr},
        {"a key read twice", " title:again\r\n", nullptr},
        {"a number too big for its field", " rating:99999999\r\n", "Error #6"},
        {"cut short", QByteArray(), "Error #62"},
    };
    for (const auto& c : cases) {
        for (const auto& [damaged, whole] : {std::pair{1, 3}, std::pair{3, 1}}) {
            SCOPED_TRACE(std::string(c.damage) + (damaged < whole ? ", damaged first" : ", whole first"));
            const QByteArray wholeID = QByteArray::number(1000000 + whole);
            QByteArray bad = record(damaged);
            bad.replace("IDnum:" + QByteArray::number(1000000 + damaged), "IDnum:" + wholeID);
            if (c.line.isEmpty())
                bad.chop(9);
            else
                bad.insert(bad.indexOf("\r\n", 8) + 2, c.line);
            QByteArray text = original;
            text.replace(record(damaged), bad);
            writeFile(tmp("damaged.vql"), text);
            if (c.box)
                expectMsgBox(c.box, vbOK);
            libraryMan::closeLibrary(false);
            libraryMan::openLibrary(win(tmp("damaged.vql")));
            ASSERT_EQ(libraryMan::getSongCount(), 3);
            EXPECT_EQ(libraryMan::songAt(whole)->IDnum(), wholeID);
            EXPECT_EQ(libraryMan::songAt(whole)->title(), "Title number " + QString::number(whole));
            EXPECT_NE(libraryMan::songAt(damaged)->IDnum(), wholeID);
            EXPECT_EQ(libraryMan::getSongNumByID(wholeID), whole);
            libraryMan::saveLibrary();
            EXPECT_TRUE(readFile(tmp("damaged.vql")).contains(record(whole)));
        }
    }
}

// Two records of one CD track (two libraries that imported one disc, merged): the track's number
// is its identity on the disc, so both keep it, with their track number; the log says so.
TEST_F(LibraryFileTest, TwoRecordsOfOneCDTrackBothKeepItsNumber)
{
    // A table of contents' bytes as hex text, the track number (3) in byte 22.
    QString cdID = QString(88, '0');
    cdID.replace(44, 2, "03");
    const auto record = [&cdID](const QString& title) {
        return "<song>\r\n IDnum:" + cdID + "\r\n shortFilename:Track03.cda\r\n longFilename:Track03.cda\r\n" +
               " path:D:\r\n size:44\r\n title:" + title + "\r\n trackNum:3\r\n</song>\r\n";
    };
    writeFile(tmp("cd.vql"), ("<ver>3.7.3</ver>\r\n" + record("One") + record("Two")).toUtf8());
    frmSettings::get()->opnDebugLog[0]->setChecked(true);
    libraryMan::openLibrary(win(tmp("cd.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(libraryMan::songAt(n)->IDnum(), cdID) << n;
        EXPECT_EQ(libraryMan::songAt(n)->trackNum(), 3) << n;
    }
    EXPECT_FALSE(libraryMan::isDirty());
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    EXPECT_TRUE(log.contains("libraryMan.openLibrary() : song 2 [Two] is the CD track of song 1, both keep " + cdID));
    EXPECT_FALSE(log.contains("it now has the ID number"));
}

// A library whose songs all share one number, and CD track records all of one track (libraries
// merged again and again): each song after the first takes a number of its own, the tracks keep
// theirs, and the log names the first few of each and counts the others in a line, not a line a
// song.
TEST_F(LibraryFileTest, ManySongsSharingANumberAreSummedUpInTheLog)
{
    constexpr int kSongs = 40, kTracks = 9, kNamed = 5;
    QByteArray text = libraryText(kSongs);
    for (int i = 2; i <= kSongs; ++i)
        text.replace("IDnum:" + QByteArray::number(1000000 + i) + "\r\n", "IDnum:1000001\r\n");
    const QByteArray cdID = QByteArray(44, '0') + "03" + QByteArray(42, '0');
    for (int i = 1; i <= kTracks; ++i)
        text += "<song>\r\n IDnum:" + cdID + "\r\n shortFilename:Track03.cda\r\n longFilename:Track03.cda\r\n" +
                " path:D:\r\n size:44\r\n title:Track " + QByteArray::number(i) + "\r\n trackNum:3\r\n</song>\r\n";
    writeFile(tmp("shared.vql"), text);
    frmSettings::get()->opnDebugLog[0]->setChecked(true);
    libraryMan::openLibrary(win(tmp("shared.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), kSongs + kTracks);
    QSet<QString> ids;
    for (int n = 1; n <= kSongs; ++n)
        ids.insert(libraryMan::songAt(n)->IDnum());
    EXPECT_EQ(ids.size(), kSongs);
    EXPECT_EQ(libraryMan::songAt(1)->IDnum(), "1000001");
    for (int n = kSongs + 1; n <= kSongs + kTracks; ++n)
        EXPECT_EQ(libraryMan::songAt(n)->IDnum(), QString::fromLatin1(cdID)) << n;
    EXPECT_FALSE(libraryMan::isDirty());
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    EXPECT_EQ(log.count("it now has the ID number"), kNamed);
    EXPECT_EQ(log.count("both keep " + cdID), kNamed);
    for (int n = 2; n <= 1 + kNamed; ++n)
        EXPECT_TRUE(log.contains(QString("song %1 [Title number %1] had the ID number 1000001 of song 1").arg(n))) << n;
    EXPECT_TRUE(log.contains(QString("libraryMan.openLibrary() : %1 more songs had the ID number of a song before "
                                     "them, each now has an ID number of its own")
                                 .arg(kSongs - 1 - kNamed)));
    EXPECT_TRUE(log.contains(QString("libraryMan.openLibrary() : %1 more CD tracks have the ID number of the CD track "
                                     "of a song before them, both keep it")
                                 .arg(kTracks - 1 - kNamed)));
}

// Telling apart a few thousand songs of one number lets the window answer as it goes (the user's
// commands wait), not only once all have a number of their own.
TEST_F(LibraryFileTest, TellingApartManySongsOfOneNumberLetsTheWindowAnswer)
{
    constexpr int kSongs = 5000;
    QByteArray text = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= kSongs; ++i)
        text += "<song>\r\n IDnum:1000001\r\n longFilename:song " + QByteArray::number(i) +
                ".mp3\r\n path:D:\\Music\r\n title:Song " + QByteArray::number(i) + "\r\n</song>\r\n";
    writeFile(tmp("one number.vql"), text);
    // Each turn once the read is done lasts 25 ms, so the pass turns the loop at its next look.
    int midway = 0; // turns once the read was done, some songs told apart and others not yet
    QTimer t;
    t.setInterval(0);
    QObject::connect(&t, &QTimer::timeout, [&midway] {
        if (libraryMan::getSongCount() != kSongs || libraryMan::songAt(kSongs)->IDnum() != "1000001")
            return;
        if (libraryMan::songAt(2)->IDnum() != "1000001")
            ++midway;
        QThread::msleep(25);
    });
    t.start();
    libraryMan::openLibrary(win(tmp("one number.vql")));
    t.stop();
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    EXPECT_NE(libraryMan::songAt(kSongs)->IDnum(), "1000001");
    EXPECT_GE(midway, 2);
}

// A line of many blocks (a damaged record, a file without line breaks picked by mistake) reads as
// it reads in the whole file, a byte of Windows-1252 inside it too, and at about the cost of
// reading the file whole: each of its bytes is moved and looked at a few times, not once for
// every block that follows it.
TEST_F(LibraryFileTest, ALineOfManyBlocksReadsAsInTheWholeFileAtAboutItsCost)
{
    const auto lines = [](textIn& in) {
        QStringList out;
        while (!in.atEnd())
            out << in.decode(in.readLineBytes());
        return out;
    };
    QByteArray line(3 << 20, 'x');
    line[2 << 20] = '\xE9';
    for (const QByteArray& bytes : {"first\r\n" + line + "\r\nafter caf\xC3\xA9\r\nand caf\xE9\r\nlast", line + "\r", line}) {
        SCOPED_TRACE(bytes.size());
        writeFile(tmp("long.txt"), bytes);
        fs::BlockReader file(win(tmp("long.txt")), fs::cap::kSongList);
        ASSERT_TRUE(file.result());
        textIn blocks(file), whole(bytes);
        const QStringList expected = lines(whole), read = lines(blocks);
        ASSERT_EQ(read.size(), expected.size());
        for (qsizetype i = 0; i < read.size(); ++i)
            EXPECT_TRUE(read[i] == expected[i]) << "line " << i;
        EXPECT_TRUE(expected.contains(QString::fromLatin1(line)));
    }

    // The bytes looked at, beside reading the file whole: a line looked at again from its start
    // at each block of a long line would be looked at some 128 times over here (256 blocks).
    writeFile(tmp("long.txt"), QByteArray(64 << 20, 'y') + "\r\nnext\r\n");
    const QString path = win(tmp("long.txt"));
    const auto lookedAt = [&path](bool whole) {
        const quint64 start = textIn::bytesLookedAt();
        qsizetype n = 0;
        fs::BlockReader file(path, fs::cap::kSongList);
        QByteArray bytes;
        if (whole)
            fs::readAll(path, bytes);
        textIn in = whole ? textIn(std::move(bytes)) : textIn(file);
        while (!in.atEnd())
            n += in.readLineBytes().size();
        EXPECT_EQ(n, (64 << 20) + 4);
        return textIn::bytesLookedAt() - start;
    };
    const quint64 wholeBytes = lookedAt(true), blockBytes = lookedAt(false);
    EXPECT_GE(wholeBytes, quint64(64) << 20);
    EXPECT_LE(blockBytes, 4 * wholeBytes) << blockBytes << " bytes against " << wholeBytes;

    // Opened as a library, a record with a long title keeps it whole, and the next record follows.
    writeFile(tmp("long.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:1\r\n title:" + line +
                                   "\r\n artist:Long\r\n</song>\r\n<song>\r\n IDnum:2\r\n title:Next\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("long.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(libraryMan::songAt(1)->title(), QString::fromLatin1(line));
    EXPECT_EQ(libraryMan::songAt(1)->artist(), "Long");
    EXPECT_EQ(libraryMan::songAt(2)->title(), "Next");
}

// A library let go of hands its memory back to the system: once closed by a new library, or
// replaced by another, the process holds about what it held before the open (what the songs of
// the library in its place take aside).
TEST_F(LibraryFileTest, AClosedOrReplacedLibraryGivesItsMemoryBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps freed memory on purpose";
#endif
    writeFile(tmp("big.vql"), libraryText(60000));
    writeFile(tmp("small.vql"), libraryText(10));
    frmMain::get();
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "closed");
        // What earlier tests let go of and the heap still holds leaves first: the songs then
        // take new room, whatever ran before.
        heap::giveBack();
        const qint64 before = resident();
        libraryMan::openLibrary(win(tmp("big.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), 60000);
        const qint64 open = resident();
        ASSERT_GT(open - before, 10 << 20) << "the songs take room";
        if (replace) {
            expectMsgBox("Append to already loaded songs?", vbNo);
            libraryMan::openLibrary(win(tmp("small.vql")));
            ASSERT_EQ(libraryMan::getSongCount(), 10);
        } else {
            expectSaveFile("New Library", win(tmp("new.vql")));
            ASSERT_TRUE(libraryMan::newLibrary());
            ASSERT_EQ(libraryMan::getSongCount(), 0);
        }
        EXPECT_LT(resident() - before, (open - before) / 5)
            << before / 1024 << " KB before, " << open / 1024 << " KB open, " << resident() / 1024 << " KB after";
        libraryMan::closeLibrary(false);
    }
}

// A song read takes less memory than its record in the file: its texts lie in one block and it
// holds none of the fields of the other lists. A library of 100,000 songs goes into memory the
// system gives the program as the file is read, and that costs as much as reading the file.
TEST_F(LibraryFileTest, ASongReadTakesLessMemoryThanItsRecord)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's heap is counted otherwise";
#endif
    constexpr int kSongs = 20000;
    const QByteArray text = libraryText(kSongs);
    writeFile(tmp("lib.vql"), text);
    frmMain::get();
    const qint64 before = allocated();
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    const qint64 perSong = (allocated() - before) / kSongs;
    EXPECT_LT(perSong, text.size() / kSongs) << perSong << " bytes a song, " << text.size() / kSongs << " a record";
    EXPECT_EQ(libraryMan::songAt(kSongs)->title(), "Title number " + QString::number(kSongs));
}

// An open leaves no hole in the heap between its songs: records that are not whole (here each has
// a line this version does not take, as a newer version's file may) are noted without a block of
// the heap made for each among the songs and let go of at the end, which would leave as many
// holes for the next command's first large request to sort one by one.
TEST_F(LibraryFileTest, AnOpenLeavesNoHoleInTheHeapBetweenItsSongs)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the holes are counted in the C library's heap";
#else
    constexpr int kSongs = 20000;
    QByteArray text = libraryText(kSongs);
    text.replace("\r\n list:0\r\n", "\r\n list:0\r\n checked:true\r\n");
    writeFile(tmp("newer.vql"), text);
    frmMain::get();
    libraryMan::closeLibrary(false);
    heap::giveBack();
    // The free blocks of the heap, those kept for reuse by size among them.
    const auto holes = [] {
        const struct mallinfo2 m = mallinfo2();
        return qint64(m.ordblks + m.smblks);
    };
    const qint64 before = holes();
    libraryMan::openLibrary(win(tmp("newer.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    EXPECT_LT(holes() - before, kSongs / 20);
    libraryMan::closeLibrary(false);
#endif
}

// A title or an artist set with line breaks in it is written as one line, each break a blank:
// the file reopens with the same songs, every field in its place. Short values, values of eight
// characters and more, and values beyond plain ASCII alike.
TEST_F(LibraryFileTest, ATitleOrArtistWithLineBreaksIsWrittenAsOneLine)
{
    const struct {
        QString title, artist;
    } cases[] = {
        {"A\nB", "C\rD"},
        {"Ab\r\n album:Forged", "Long artist\nname here"},
        {"Caf\u00E9\r\n</song>\r\n<song>", "\u0416\u0416\n genre:Forged"},
    };
    writeFile(tmp("breaks.vql"), libraryText(4));
    libraryMan::openLibrary(win(tmp("breaks.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 4);
    for (int i = 0; i < 3; ++i) {
        libraryMan::songAt(i + 1)->title(cases[i].title);
        libraryMan::songAt(i + 1)->artist(cases[i].artist);
    }
    libraryMan::saveLibrary();
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("breaks.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 4);
    ASSERT_GE(libraryMan::getSongCount(), 4);
    const auto oneLine = [](QString v) { return v.replace('\r', ' ').replace('\n', ' ').toStdString(); };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const songPtr s = libraryMan::songAt(i + 1);
        EXPECT_EQ(s->title().toStdString(), oneLine(cases[i].title));
        EXPECT_EQ(s->artist().toStdString(), oneLine(cases[i].artist));
        EXPECT_EQ(s->album(), "Album " + QString::number(i + 1));
        EXPECT_EQ(s->genre(), "Rock");
        EXPECT_EQ(s->IDnum(), QString::number(1000001 + i));
    }
    EXPECT_EQ(libraryMan::songAt(4)->title(), "Title number 4");
}

// Records without an ID number take theirs once the whole file is read: a number the generator
// would give the first of them is held by a record later in the file, and that record keeps it.
TEST_F(LibraryFileTest, ARecordWithoutAnIDNumberNeverTakesTheNumberOfALaterRecord)
{
    fixClock(QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)));
    // The numbers the generator gives next from this seed.
    constexpr double kSeed = 71;
    rt::randomize(kSeed);
    QStringList next;
    for (int i = 0; i < 3; ++i)
        next << toolBox::makeRandomID();
    ASSERT_EQ(QSet<QString>(next.begin(), next.end()).size(), 3);
    QByteArray text = "<ver>3.7.3</ver>\r\n<song>\r\n title:Unnumbered\r\n</song>\r\n";
    for (int i = 0; i < 3; ++i)
        text += "<song>\r\n IDnum:" + next[i].toUtf8() + "\r\n title:Later " + QByteArray::number(i + 1) +
                "\r\n</song>\r\n";
    writeFile(tmp("later.vql"), text);
    frmSettings::get()->opnDebugLog[0]->setChecked(true);
    rt::randomize(kSeed);
    libraryMan::openLibrary(win(tmp("later.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(libraryMan::songAt(i + 2)->IDnum(), next[i]) << i;
        EXPECT_EQ(libraryMan::getSongNumByID(next[i]), i + 2) << i;
    }
    const QString own = libraryMan::songAt(1)->IDnum();
    EXPECT_FALSE(own.isEmpty());
    EXPECT_FALSE(next.contains(own)) << own.toStdString();
    EXPECT_EQ(libraryMan::getSongNumByID(own), 1);
    EXPECT_FALSE(QString::fromUtf8(readFile(home() + "/debug.log")).contains("had the ID number"));
}

}
