// Names as Linux disks hold them: bytes that are not UTF-8, links to folders, a link back up,
// a pipe and a dangling link named like songs. Real files on disk, the real command processor.
#include "support/fixture.h"
#include "support/batchRun.h"
#include "library/libraryMan.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include <QDir>
#include <QProcess>
#include <QUrl>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file made by its bytes (a name Qt's own file calls cannot give).
void makeRaw(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}
bool rawThere(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}
QByteArray rawRead(const QByteArray& path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return out;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

class ByteNames : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        m = tmp("m").toUtf8();
        QDir().mkpath(tmp("m"));
    }
    void TearDown() override
    {
        // Qt's own removal passes over names that are not text: the tree goes by its bytes.
        removeRaw(m);
        removeRaw(playerDir().toUtf8() + "/Bj\xf6rk.mp3");
        VqTest::TearDown();
    }
    static void removeRaw(const QByteArray& root)
    {
        ::nftw(root.constData(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    // The folder "m" of the test: ok.mp3, "Bj\xf6rk.mp3", "Alb\xe9/in.mp3", and "a\xef\xbf\xbd.mp3",
    // a copy whose name a tool decoded (U+FFFD where the byte was).
    void makeSongs()
    {
        makeRaw(m + "/ok.mp3", "1");
        makeRaw(m + "/Bj\xf6rk.mp3", "bjork");
        ASSERT_EQ(::mkdir(m + "/Alb\xe9", 0755), 0);
        makeRaw(m + "/Alb\xe9/in.mp3", "in!");
        makeRaw(m + "/a\xe9.mp3", "latin");
        makeRaw(m + "/a\xef\xbf\xbd.mp3", "other");
    }
    // Runs a batch through the command processor; returns standard error.
    QString run(const QStringList& lines) { return runBatch(home(), lines); }
    QString winM() const { return win(tmp("m")); }
    QByteArray m;
};

}

// With a drive map of its own (the fixture's), as every test: never the machine's, whose file
// the map would write.
class HostBytes : public VqTest {};

TEST_F(HostBytes, EveryByteStringGoesBackAsItself)
{
    const struct {
        QByteArray bytes;
        QString held;   // as the program holds it
        QString shown;  // as the user reads it
    } cases[] = {
        {"plain.mp3", "plain.mp3", "plain.mp3"},
        {"Bj\xc3\xb6rk", QString::fromUtf8("Bj\xc3\xb6rk"), QString::fromUtf8("Bj\xc3\xb6rk")},
        {"Bj\xf6rk", QString("Bj") + QChar(0xF0F6) + "rk", "Bj\\xF6rk"},
        // The replacement mark as the name's own text is a character like any other.
        {"a\xef\xbf\xbd", QString("a") + QChar(0xFFFD), QString("a") + QChar(0xFFFD)},
        // A name that holds a stand-in's code as real text is held byte by byte, so the two never
        // meet, and reads as itself (a stand-in of a forbidden character's code too).
        {"x\xef\x83\xa9", QString("x") + QChar(0xF0EF) + QChar(0xF083) + QChar(0xF0A9), QString("x") + QChar(0xF0E9)},
        {"q\xef\x80\xbf", QString("q") + QChar(0xF0EF) + QChar(0xF080) + QChar(0xF0BF), QString("q") + QChar(0xF03F)},
        // Cut, overlong and surrogate sequences, and a 4-byte character.
        {"\xe2\x82", QString() + QChar(0xF0E2) + QChar(0xF082), "\\xE2\\x82"},
        {"\xc0\xaf", QString() + QChar(0xF0C0) + QChar(0xF0AF), "\\xC0\\xAF"},
        {"\xed\xa0\x80", QString() + QChar(0xF0ED) + QChar(0xF0A0) + QChar(0xF080), "\\xED\\xA0\\x80"},
        {"\xf0\x9f\x8e\xb5", QString::fromUtf8("\xf0\x9f\x8e\xb5"), QString::fromUtf8("\xf0\x9f\x8e\xb5")},
        {"\xff", QString(QChar(0xF0FF)), "\\xFF"},
        // U+FEFF, at the start of a name and inside it, and U+FFFE: characters of the name like
        // any other, never taken for a byte-order mark.
        {"\xef\xbb\xbf" "a", QString(QChar(0xFEFF)) + "a", QString(QChar(0xFEFF)) + "a"},
        {"a\xef\xbb\xbf" "b", "a" + QString(QChar(0xFEFF)) + "b", "a" + QString(QChar(0xFEFF)) + "b"},
        {"\xef\xbf\xbe", QString(QChar(0xFFFE)), QString(QChar(0xFFFE))},
        // A stand-in's bytes cut short beside a real one: each byte as itself.
        {"\xef\x83\xef\x83\xa9", QString() + QChar(0xF0EF) + QChar(0xF083) + QChar(0xF0EF) + QChar(0xF083) + QChar(0xF0A9),
         "\\xEF\\x83" + QString(QChar(0xF0E9))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        const QString held = drives::fromHostBytes(c.bytes);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(drives::hostBytes(held), c.bytes);
        EXPECT_EQ(drives::toShown(held), c.shown);
        // A name that is all text is made again from what the user reads.
        if (!c.shown.contains(u'\\'))
            EXPECT_EQ(drives::fromText(c.shown), held);
        // The Windows form keeps the bytes through both ways.
        EXPECT_EQ(drives::hostBytes(drives::toHost(drives::toWindows("/m/" + held))), "/m/" + c.bytes);
    }
    EXPECT_EQ(drives::toShown(drives::toWindowsName("a?b")), "a?b");
}

TEST_F(ByteNames, FileOperationsTakeTheFileOfTheseBytesAndNoOther)
{
    makeSongs();
    const QString bjork = winM() + "\\Bj" + QChar(0xF0F6) + "rk.mp3";
    const QString latin = winM() + "\\a" + QChar(0xF0E9) + ".mp3";

    EXPECT_EQ(fs::listFiles(winM()), QStringList({"Bj" + QString(QChar(0xF0F6)) + "rk.mp3", "a" + QString(QChar(0xF0E9)) + ".mp3",
                                                  "a" + QString(QChar(0xFFFD)) + ".mp3", "ok.mp3"}));
    EXPECT_EQ(fs::listDirs(winM()), QStringList({"Alb" + QString(QChar(0xF0E9))}));
    EXPECT_TRUE(fs::fileExists(bjork));
    EXPECT_EQ(fs::length(bjork), 5);
    QByteArray got;
    ASSERT_TRUE(fs::readAll(latin, got));
    EXPECT_EQ(got, "latin");
    EXPECT_TRUE(fs::fileExists(winM() + "\\Alb" + QChar(0xF0E9) + "\\IN.MP3")); // found without regard to case
    EXPECT_GT(fs::modifiedTime(bjork), 0);

    // Written, appended, copied to the player and moved back: the same bytes each time.
    ASSERT_TRUE(fs::writeAll(latin, "new"));
    ASSERT_TRUE(fs::appendAll(latin, "er"));
    EXPECT_EQ(rawRead(m + "/a\xe9.mp3"), "newer");
    const QString onPlayer = win(playerDir()) + "\\Bj" + QChar(0xF0F6) + "rk.mp3";
    ASSERT_TRUE(fs::copy(bjork, onPlayer));
    EXPECT_EQ(rawRead(playerDir().toUtf8() + "/Bj\xf6rk.mp3"), "bjork");
    ASSERT_TRUE(fs::move(onPlayer, winM() + "\\moved" + QChar(0xF0FF) + ".mp3"));
    EXPECT_EQ(rawRead(m + "/moved\xff.mp3"), "bjork");
    EXPECT_FALSE(rawThere(playerDir().toUtf8() + "/Bj\xf6rk.mp3"));
    EXPECT_TRUE(fs::makeDir(winM() + "\\new" + QChar(0xF0E9) + "\\sub"));
    EXPECT_TRUE(rawThere(m + "/new\xe9/sub"));
    EXPECT_TRUE(fs::sameFile(bjork, winM() + "\\BJ" + QChar(0xF0F6) + "RK.MP3"));

    // The desktop's handler is given the address of the file's bytes.
    QString opened;
    shell::setOpener([&opened](const QString& target) {
        opened = target;
        return true;
    });
    EXPECT_TRUE(shell::openDocument(bjork));
    shell::setOpener({});
    EXPECT_EQ(opened, "file://" + QUrl::toPercentEncoding(tmp("m"), "/") + "/Bj%F6rk.mp3");

    // Deleted: that file alone; the file whose name decodes alike stays.
    ASSERT_TRUE(fs::remove(latin));
    EXPECT_FALSE(rawThere(m + "/a\xe9.mp3"));
    EXPECT_EQ(rawRead(m + "/a\xef\xbf\xbd.mp3"), "other");
    EXPECT_FALSE(fs::remove(latin));
    EXPECT_EQ(rawRead(m + "/a\xef\xbf\xbd.mp3"), "other");
}

TEST_F(ByteNames, TheScanListsSuchNamesAndFollowsLinksToFoldersOnce)
{
    makeSongs();
    // A second disk linked in, a link back up, a second link to the linked folder, a dangling
    // link, a pipe named like a song.
    const QByteArray jazz = tmp("disk2/Jazz").toUtf8();
    QDir().mkpath(tmp("disk2/Jazz/Live"));
    makeRaw(jazz + "/j.mp3", "jj");
    makeRaw(jazz + "/Live/l.mp3", "lll");
    ASSERT_EQ(::symlink(jazz.constData(), (m + "/extlink").constData()), 0);
    ASSERT_EQ(::symlink("..", (m + "/Alb\xe9/up").constData()), 0);
    ASSERT_EQ(::symlink((m + "/extlink").constData(), (m + "/zlink").constData()), 0);
    ASSERT_EQ(::symlink("/nowhere/gone", (m + "/dangling.mp3").constData()), 0);
    ASSERT_EQ(::mkfifo((m + "/pipe.mp3").constData(), 0644), 0);

    const QString listing = home() + "/dir.lst";
    const QString err = run({"dir \"" + winM() + "\\*.*\" /s /on > \"" + win(listing) + "\""});
    const QString text = QString::fromUtf8(readFile(listing));
    // Each listed line, as the library reads it back: name and folder as the program holds them.
    const QStringList lines = text.split("\r\n");
    QStringList seen;
    for (const QString& l : lines) {
        if (l.startsWith("Directory of "))
            seen << l.mid(13);
        else if (l.size() > 44 && l.at(0) != ' ')
            seen << "  " + l.mid(44);
    }
    EXPECT_EQ(seen, QStringList({winM(), "  a" + QString(QChar(0xF0E9)) + ".mp3", "  a" + QString(QChar(0xFFFD)) + ".mp3",
                                 "  Bj" + QString(QChar(0xF0F6)) + "rk.mp3", "  ok.mp3",
                                 winM() + "\\Alb" + QChar(0xF0E9), "  in.mp3",
                                 winM() + "\\extlink", "  j.mp3",
                                 winM() + "\\extlink\\Live", "  l.mp3"}))
        << text.toStdString() << err.toStdString();
    EXPECT_TRUE(text.contains(QString("%1 file(s) %2 bytes").arg(7, 10).arg(24, 14))) << text.toStdString();

    // What the listing names opens as the file itself.
    EXPECT_EQ(fs::length(winM() + "\\Bj" + QChar(0xF0F6) + "rk.mp3"), 5);
    EXPECT_EQ(fs::length(winM() + "\\extlink\\Live\\l.mp3"), 3);
}

// A name holding an invisible U+FEFF beside the same name without it: the listing the library
// reads names each file as itself, in both layouts, and each opens as its own file.
TEST_F(ByteNames, ANameHoldingAZeroWidthNoBreakSpaceIsListedAsItself)
{
    makeRaw(m + "/Song.mp3", "1");
    makeRaw(m + "/\xef\xbb\xbfSong.mp3", "22");
    makeRaw(m + "/Mid\xef\xbb\xbf" "dle.mp3", "333");
    for (const auto layout : {libraryMan::ListingLayout::NT, libraryMan::ListingLayout::Win9x}) {
        const QString listing = home() + "/dir.lst";
        QFile::remove(listing);
        const QString err = run({libraryMan::scanCommand(layout, winM(), {"mp3"}, win(listing))});
        QStringList lines;
        ASSERT_EQ(dirListing::readBack(win(listing), true, lines), QString()) << err.toStdString();
        QMap<QString, qint64> listed;
        for (const libraryMan::ListedFile& f : libraryMan::parseListing(lines, layout, {"mp3"}))
            listed[f.longName] = fs::length(f.folder + "\\" + f.longName);
        const QString bom(QChar(0xFEFF));
        EXPECT_EQ(listed, (QMap<QString, qint64>{{"Song.mp3", 1}, {bom + "Song.mp3", 2}, {"Mid" + bom + "dle.mp3", 3}}))
            << lines.join('\n').toStdString();
    }
}

TEST_F(ByteNames, TheCommandProcessorCopiesDeletesAndHandsOnSuchNamesByTheirBytes)
{
    makeSongs();
    const QString bjork = winM() + "\\Bj" + QChar(0xF0F6) + "rk.mp3";
    const QString latin = winM() + "\\a" + QChar(0xF0E9) + ".mp3";
    QString err = run({"copy /Y \"" + bjork + "\" \"" + win(playerDir()) + "\"", "del \"" + latin + "\""});
    EXPECT_EQ(rawRead(playerDir().toUtf8() + "/Bj\xf6rk.mp3"), "bjork") << err.toStdString();
    EXPECT_FALSE(rawThere(m + "/a\xe9.mp3"));
    EXPECT_EQ(rawRead(m + "/a\xef\xbf\xbd.mp3"), "other");

    // An outside program gets the file's own bytes on its command line, and its output goes
    // where the line says.
    const QString copied = win(playerDir()) + "\\c" + QChar(0xF0E9) + ".mp3";
    err = run({"\"" + win("/bin/cp") + "\" \"" + bjork + "\" \"" + copied + "\"",
               "\"" + win("/bin/ls") + "\" \"" + copied + "\" > \"" + win(playerDir()) + "\\ls" + QChar(0xF0FF) + ".txt\""});
    EXPECT_EQ(rawRead(playerDir().toUtf8() + "/c\xe9.mp3"), "bjork") << err.toStdString();
    EXPECT_EQ(rawRead(playerDir().toUtf8() + "/ls\xff.txt"), playerDir().toUtf8() + "/c\xe9.mp3\n");
    removeRaw(playerDir().toUtf8() + "/c\xe9.mp3");
    removeRaw(playerDir().toUtf8() + "/ls\xff.txt");
}

TEST_F(ByteNames, TheListingLooksAtEachEntryOnceAndAtTheZoneOnce)
{
    // 3 folders of 20 songs, a hidden file and a cover each; the listing of the same tree is the
    // same listing, whichever way it was read.
    for (int f = 0; f < 3; ++f)
        for (int n = 0; n < 20; ++n) {
            writeFile(tmp(QString("t/f%1/song %2.mp3").arg(f).arg(n)), QByteArray(n, 'x'));
            writeFile(tmp(QString("t/f%1/.hidden").arg(f)), "h");
            writeFile(tmp(QString("t/f%1/cover.jpg").arg(f)), "c");
        }
    for (const bool win9x : {true, false}) {
        const dirListing::Looks before = dirListing::looks();
        dirListing::WalkOptions o;
        o.recursive = true;
        o.shortNames = win9x;
        o.byName = true;
        o.wanted = [](const QString& name) { return name.endsWith(".mp3", Qt::CaseInsensitive); };
        int dirCount = 0;
        const std::vector<dirListing::Folder> folders = dirListing::walk(win(tmp("t")), tmp("t"), o, dirCount);
        ASSERT_EQ(folders.size(), 4u);
        EXPECT_EQ(folders[1].files.size(), 20u);
        EXPECT_EQ(folders[1].files[2].name, "song 10.mp3");
        EXPECT_EQ(folders[1].files[2].shortName, win9x ? "SONG10~1.MP3" : "");
        EXPECT_EQ(folders[1].files[2].shortName.isEmpty(), !win9x);
        EXPECT_EQ(dirCount, 3);
        // 3 folders and 60 songs: one look each (the hidden files and the covers, which the
        // listing does not want, none).
        EXPECT_EQ(dirListing::looks().entries - before.entries, 63);
        EXPECT_LE(dirListing::looks().zones, 1);
    }
    // The short names numbered as one file's short name is found.
    EXPECT_EQ(fs::shortName(tmp("t/f0"), "song 10.mp3"), "SONG10~1.MP3");
}

TEST_F(ByteNames, TheListingWrittenAsTheWalkGoesIsTheListingOfTheWholeWalk)
{
    // Awkward names: bytes that are not UTF-8, blanks at the ends, characters a batch line gives
    // a meaning, line breaks (listed as the program holds them); links, a pipe, a file of more than 4 GB,
    // dates near the ends of what a file's time holds. A first folder whose lines alone pass
    // the part in which the listing is handed on, so that the later folders go out after it.
    makeSongs();
    ASSERT_EQ(::mkdir(m + "/Alb\xe9/many", 0755), 0);
    for (int n = 0; n < 1400; ++n)
        makeRaw(m + "/Alb\xe9/many/" + QByteArray::number(n) + " " + QByteArray(180, 'n') + ".mp3", QByteArray(n % 7, 'x'));
    for (const QByteArray name : {QByteArray(" lead.mp3"), QByteArray("trail.mp3 "), QByteArray("a&b^c%d%!e.mp3"),
                                  QByteArray("p|q<r>s\".mp3"), QByteArray("cr\r.mp3"), QByteArray("n\nl.mp3"),
                                  QByteArray("UP.MP3"), QByteArray("cover.jpg"), QByteArray("t.ogg")})
        makeRaw(m + "/" + name, name);
    ASSERT_EQ(::mkdir(m + "/z \xff ", 0755), 0);
    makeRaw(m + "/z \xff /late\r\n.mp3", "x");
    makeRaw(m + "/z \xff /last.mp3", "xy");
    const int big = ::open(m + "/big.mp3", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(big, 0);
    ASSERT_EQ(::ftruncate(big, (qint64(5) << 30) + 7), 0);
    ::close(big);
    const struct timespec old[2] = {{0, UTIME_OMIT}, {-2147483000, 0}};
    const struct timespec late[2] = {{0, UTIME_OMIT}, {15000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m + "/ok.mp3", old, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, m + "/UP.MP3", late, 0), 0);
    ASSERT_EQ(::symlink("ok.mp3", (m + "/link.mp3").constData()), 0);
    ASSERT_EQ(::symlink("Alb\xe9", (m + "/linked").constData()), 0);
    ASSERT_EQ(::symlink("/nowhere/gone", (m + "/dangling.mp3").constData()), 0);
    ASSERT_EQ(::mkfifo((m + "/pipe.mp3").constData(), 0644), 0);

    // The lines but the last (the free bytes, which other work on the disk changes).
    const auto butFree = [](const QByteArray& text) {
        QByteArray kept = text;
        const qsizetype free = kept.lastIndexOf(" Dir(s)") >= 0 ? kept.lastIndexOf(" Dir(s)") : kept.lastIndexOf(" dir(s)");
        EXPECT_GE(free, 0);
        EXPECT_TRUE(kept.endsWith(" bytes free\r\n"));
        kept.truncate(free);
        return kept;
    };
    for (const bool nt : {true, false}) {
        SCOPED_TRACE(nt ? "NT" : "9x");
        const QString switches = nt ? " /X /s /-c /on" : " /s /on";
        const QString patterns = "\"" + winM() + "\\*.mp3\";\"" + winM() + "\\*.ogg\"";
        const QString alone = home() + "/alone.lst", both = home() + "/both.lst";
        const QString err = run({"dir " + patterns + switches + " > \"" + win(alone) + "\"",
                                 "dir " + patterns + switches + " > \"" + win(both) + "\" 2>&1"});

        // The same walk held whole and written in one go.
        dirListing::WalkOptions o;
        o.recursive = true;
        o.shortNames = !nt;
        o.byName = true;
        o.wanted = [](const QString& name) {
            return name.endsWith(".mp3", Qt::CaseInsensitive) || name.endsWith(".ogg", Qt::CaseInsensitive);
        };
        int dirCount = 0;
        const std::vector<dirListing::Folder> folders = dirListing::walk(winM(), tmp("m"), o, dirCount);
        const QByteArray listed = readFile(alone);
        const qsizetype volumeLines = listed.indexOf("\r\n", listed.indexOf("\r\n") + 2) + 2;
        const QString serial = QString::fromUtf8(listed.left(volumeLines - 2)).section(' ', -1);
        QByteArray whole;
        dirListing::writeListing({winM().at(0), drives::volumeLabel(winM().at(0)), serial, 0}, folders, dirCount,
                                 nt ? dirListing::Layout::NT : dirListing::Layout::Win9x, !nt, true,
                                 [&whole](const QByteArray& part) { whole += part; });
        ASSERT_GT(whole.size(), 256 << 10);
        EXPECT_TRUE(butFree(listed) == butFree(whole)) << err.toStdString();
        EXPECT_TRUE(butFree(readFile(both)) == butFree(whole));
        EXPECT_EQ(err, "");
        // A name with a line break is listed on its line, the break as the program holds it.
        for (const char* name : {"cr\xef\x80\x8d.mp3", "n\xef\x80\x8al.mp3", "late\xef\x80\x8d\xef\x80\x8a.mp3"})
            EXPECT_TRUE(listed.contains(QByteArray(" ") + name + "\r\n")) << name;
        EXPECT_TRUE(listed.contains(nt ? " 5368709127 " : " 5,368,709,127 "));
    }
}
