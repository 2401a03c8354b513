#include "support/fixture.h"
#include "platform/batchText.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

class Drives : public VqTest {};

TEST(DriveMap, VolumesKeepTheirRecordedLettersAndNewOnesTakeTheFirstFree)
{
    const std::vector<drives::Mount> mounts = drives::parseMounts(
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sdb1 /media/me/MY\\040PLAYER vfat rw 0 0\n"
        "/dev/sr0 /media/me/AUDIO iso9660 ro 0 0\n"
        "//srv/share /mnt/share cifs rw 0 0\n"
        "proc /proc proc rw 0 0\n");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/media/me/MY PLAYER");
    EXPECT_EQ(drives::kindOf(mounts[1]), "CDRom");
    EXPECT_EQ(drives::kindOf(mounts[2]), "LAN");
    EXPECT_EQ(drives::kindOf({"/dev/nosuchdisk1", "/mnt/x", "ext4"}), "HDD");

    // The player got F: in an earlier run; D: is set by hand; the CD and the share are new.
    QStringList lines = {"D=/home/me/Music:HDD:MUSIC", "F=/media/me/MY PLAYER", "G=/media/me/GONE"};
    const std::vector<drives::Drive> volumes = {{QChar(), "/media/me/MY PLAYER", "USB", "MY PLAYER"},
                                                {QChar(), "/media/me/AUDIO", "CDRom", "AUDIO"},
                                                {QChar(), "/mnt/share", "LAN", "share"}};
    const std::vector<drives::Drive> map = drives::buildMap(volumes, lines);
    QStringList got;
    for (const drives::Drive& d : map)
        got << QString(d.letter) + "=" + d.mountPoint + ":" + d.kind;
    EXPECT_EQ(got, QStringList({"C=/:HDD", "D=/home/me/Music:HDD", "E=/media/me/AUDIO:CDRom",
                                "F=/media/me/MY PLAYER:USB", "H=/mnt/share:LAN"}));
    EXPECT_EQ(lines, QStringList({"D=/home/me/Music:HDD:MUSIC", "F=/media/me/MY PLAYER", "G=/media/me/GONE",
                                  "E=/media/me/AUDIO", "H=/mnt/share"}));
    // The next run finds the same letters and adds no line.
    const QStringList before = lines;
    drives::buildMap(volumes, lines);
    EXPECT_EQ(lines, before);
}

// The letter of a new volume is added to the drives file; the file's own lines, those the map
// cannot read among them, stay byte for byte.
TEST_F(Drives, TheDrivesFileKeepsItsOwnBytesWhenALetterIsAdded)
{
    const QString path = tmp("config/drives");
    const QByteArray mine = "D=/home/me/Music:HDD:MUSIC\n  # my notes  \n\nF=/media/caf\xE9\nnot a line\r\nF=/media/dup";
    writeFile(path, mine);
    const std::vector<drives::Drive> volumes = {{QChar(), "/media/me/NEW", "USB", "NEW"}};
    const std::vector<drives::Drive> map = drives::mapFromFile(path, volumes);
    QStringList got;
    for (const drives::Drive& d : map)
        got << QString(d.letter) + "=" + d.mountPoint;
    EXPECT_TRUE(got.contains("E=/media/me/NEW")) << got.join(", ").toStdString();
    EXPECT_EQ(readFile(path), mine + "\nE=/media/me/NEW\n");
    // Nothing new: the file is not written.
    drives::mapFromFile(path, volumes);
    EXPECT_EQ(readFile(path), mine + "\nE=/media/me/NEW\n");

    // A file there that cannot be read (a folder in its place) is not written over.
    QDir().mkpath(tmp("config/folder/drives"));
    drives::mapFromFile(tmp("config/folder/drives"), volumes);
    EXPECT_TRUE(QFileInfo(tmp("config/folder/drives")).isDir());

    // Lines ended by CR alone are lines: the letters set by hand hold.
    const QByteArray crOnly = "D=/home/me/Music:HDD:MUSIC\rF=/media/me/NEW\r";
    writeFile(tmp("config/cr/drives"), crOnly);
    QStringList letters;
    for (const drives::Drive& d : drives::mapFromFile(tmp("config/cr/drives"), volumes))
        letters << QString(d.letter) + "=" + d.mountPoint;
    EXPECT_TRUE(letters.contains("D=/home/me/Music")) << letters.join(", ").toStdString();
    EXPECT_TRUE(letters.contains("F=/media/me/NEW")) << letters.join(", ").toStdString();
    EXPECT_EQ(readFile(tmp("config/cr/drives")), crOnly); // nothing new to record
    // A new letter's line ends as the file's lines do.
    for (const char* end : {"\r\n", "\r"}) {
        const QByteArray file = "D=/home/me/Music:HDD:MUSIC" + QByteArray(end) + "G=/media/me/OLD";
        writeFile(tmp("config/ends/drives"), file);
        drives::mapFromFile(tmp("config/ends/drives"), volumes);
        EXPECT_EQ(readFile(tmp("config/ends/drives")), file + end + "E=/media/me/NEW" + end);
    }

    // A file this user may write but not read (mode 0200) is not written over either.
    writeWriteOnlyFile(tmp("config/writeOnly/drives"), mine);
    if (!asUserWithoutRights([&] {
            const std::vector<drives::Drive> got = drives::mapFromFile(tmp("config/writeOnly/drives"), volumes);
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const drives::Drive& d) { return d.mountPoint == "/media/me/NEW"; }));
        }))
        return;
    EXPECT_EQ(readFile(tmp("config/writeOnly/drives")), mine);
}

TEST_F(Drives, KindsLabelsAndSpaceOfLetters)
{
    EXPECT_EQ(drives::driveType('C'), 3);
    EXPECT_EQ(drives::driveType('d'), 5);
    EXPECT_EQ(drives::driveType('E'), 2);
    EXPECT_EQ(drives::driveType('Q'), 1);
    EXPECT_EQ(drives::volumeLabel('E'), "PLAYER1");
    EXPECT_GT(drives::capacity('E'), 0);
    EXPECT_LE(drives::freeBytes('E'), drives::capacity('E'));
    EXPECT_EQ(drives::capacity('Q'), 0);
    // Processes the program starts get the same map.
    qputenv("VELLOQUIN_DRIVES", drives::serialize().toUtf8());
    drives::reload();
    EXPECT_EQ(drives::toHost("E:\\a"), playerDir() + "/a");
    EXPECT_EQ(drives::volumeLabel('D'), "AUDIOCD");
}

TEST_F(Drives, FreeSpaceIsWhatAUserMayWriteNotTheRootReserve)
{
    // A fill planned on space that only root may write would fail near its end for a user.
    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(playerDir()).constData(), &s), 0);
    const double userMay = double(s.f_bavail) * double(s.f_frsize);
    const double reserve = double(s.f_bfree - s.f_bavail) * double(s.f_frsize);
    if (reserve < 64.0 * 1024 * 1024)
        GTEST_SKIP() << "the file system of the test's folders keeps no root reserve to tell apart";
    // Other programs write meanwhile: the answer is judged against half the reserve.
    EXPECT_LT(std::fabs(drives::freeBytes('E') - userMay), reserve / 2)
        << "free " << drives::freeBytes('E') << ", a user may write " << userMay << ", root reserve " << reserve;
}

namespace {
// The mount points of this process's mount table.
QStringList mountPoints()
{
    QFile table("/proc/self/mountinfo");
    QStringList points;
    if (!table.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QString at = QString::fromUtf8(line.split(' ').value(4));
        if (!at.isEmpty())
            points << at;
    }
    return points;
}

// The mount point of the table that holds `folder`: the deepest one at or above it; empty when
// no line names it or a folder above it.
QString mountHolding(const QString& folder)
{
    QString holder;
    for (const QString& at : mountPoints())
        if ((at == "/" || folder == at || folder.startsWith(at + "/")) && at.size() > holder.size())
            holder = at;
    return holder;
}
}

// A letter's size and free space come from its folder's file system, also where no line of the
// mount table names that folder or any above it: a chroot or container shows only the mounts
// inside it, often without "/". Where the tests run in such a place, the player drive is measured
// as it is. Elsewhere a child process makes one: in a mount namespace of its own (under a user
// namespace of its own where it may) it puts the system's /proc into the test's folder and makes
// that folder its root. The mount table it reads there names "/proc" alone. Where the system
// refuses the child what it needs, the test is skipped and says why.
TEST_F(Drives, AFolderThatNoMountLineNamesHasItsFileSystemsSpace)
{
    // The file system's own figures for the folder.
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(QFile::encodeName(playerDir()).constData(), &fs), 0);
    const double size = double(fs.f_blocks) * double(fs.f_frsize);
    ASSERT_GT(size, 0);
    if (mountHolding(playerDir()).isEmpty()) {
        EXPECT_EQ(drives::capacity('E'), size);
        EXPECT_GT(drives::freeBytes('E'), 0);
        EXPECT_LE(drives::freeBytes('E'), size);
        return;
    }
    QDir().mkpath(tmp("proc"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The map as the child sees it from its new root.
    const QByteArray inside = "C=/;E=/" + QFileInfo(playerDir()).fileName().toUtf8() + ":USB:PLAYER1";
    const QByteArray root = QFile::encodeName(tmp());
    const QByteArray proc = QFile::encodeName(tmp("proc"));
    // The mount that holds the test's folder, in which the child mounts: made private in the
    // child's namespace, its mounts pass to no other namespace. In a chroot "/" is often no
    // mount point, while the temporary folder's file system is.
    const QByteArray holder = QFile::encodeName(mountHolding(tmp()));
    const QByteArray map = qgetenv("VELLOQUIN_DRIVES");
    qputenv("VELLOQUIN_DRIVES", inside);
    // What the child reached: a step the system refused (with its errno), or the figures.
    enum Step { NoNamespace, NotPrivate, NoBind, NoRoot, TableNamesRoot, Measured };
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        double out[4] = {NoNamespace, 0, 0, 0};
        // A mount namespace under a user namespace of its own passes no mount back to the
        // system's; one of root's alone does so once the mount it mounts in is made private.
        bool own = ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!own && ::unshare(CLONE_NEWNS) == 0) {
            own = ::mount(nullptr, holder.constData(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            if (!own) {
                out[0] = NotPrivate;
                out[3] = errno;
            }
        } else if (!own) {
            out[3] = errno;
        }
        if (own) {
            if (::mount("/proc", proc.constData(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
                out[0] = NoBind;
                out[3] = errno;
            } else if (::chroot(root.constData()) != 0 || ::chdir("/") != 0) {
                out[0] = NoRoot;
                out[3] = errno;
            } else {
                QFile table("/proc/self/mountinfo");
                const bool read = table.open(QIODevice::ReadOnly);
                bool namesRoot = !read;
                for (const QByteArray& line : table.readAll().split('\n'))
                    namesRoot = namesRoot || line.split(' ').value(4) == "/";
                out[0] = namesRoot ? TableNamesRoot : Measured;
                drives::reload();
                out[1] = drives::capacity('E');
                out[2] = drives::freeBytes('E');
            }
        }
        [[maybe_unused]] const ssize_t n = ::write(fds[1], out, sizeof out);
        ::_exit(0);
    }
    qputenv("VELLOQUIN_DRIVES", map);
    ::close(fds[1]);
    ASSERT_GT(child, 0);
    double got[4] = {NoNamespace, 0, 0, 0};
    const ssize_t n = ::read(fds[0], got, sizeof got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(n, ssize_t(sizeof got));
    const std::string why = ::strerror(int(got[3]));
    switch (int(got[0])) {
    case NoNamespace:
        GTEST_SKIP() << "this system lets no process of this user have a mount namespace of its own (" << why << ")";
    case NotPrivate:
        GTEST_SKIP() << "the system refused to make the mount at \"" << holder.toStdString()
                     << "\" private in a namespace of the test's own (" << why << ")";
    case NoBind:
        GTEST_SKIP() << "the system refused to mount /proc in the test's folder (" << why << ")";
    case NoRoot:
        GTEST_SKIP() << "the system refused to make the test's folder the child's root (" << why << ")";
    default: break;
    }
    ASSERT_EQ(got[0], Measured) << "the mount table in the new root names \"/\"";
    EXPECT_EQ(got[1], size);
    EXPECT_GT(got[2], 0);
    EXPECT_LE(got[2], got[1]);
}

TEST_F(Drives, ForbiddenCharactersMapToPrivateUseAndBack)
{
    const QString hostName = "What? \"Live\" <1|2>: a*b\\c.mp3";
    writeFile(playerDir() + "/Live/" + hostName, "x");
    const QString win = drives::toWindows(playerDir() + "/Live/" + hostName);
    EXPECT_EQ(win.left(8), "E:\\Live\\");
    for (QChar c : QString("\"<>:|?*\\"))
        EXPECT_FALSE(win.mid(8).contains(c)) << c.toLatin1();
    EXPECT_EQ(drives::toHost(win), playerDir() + "/Live/" + hostName);
    EXPECT_TRUE(fs::fileExists(win));
    EXPECT_EQ(fs::listFiles("E:\\Live"), QStringList({win.mid(8)}));
    EXPECT_EQ(drives::toHostName(drives::toWindowsName(hostName)), hostName);
}

// A path typed or pasted as the host writes it takes its drive form; any other text stays as
// it is; a host path that no letter holds is refused by name.
TEST_F(Drives, TypedHostPathsTakeTheirDriveForm)
{
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", playerDir().toUtf8());
    struct Case {
        QString typed, path;
    } cases[] = {
        {playerDir() + "/Music", "E:\\Music"},
        {playerDir() + "//Music/../Music/", "E:\\Music"},
        {playerDir(), "E:\\"},
        {"~/Music", "E:\\Music"},
        {"~", "E:\\"},
        {"/", "C:\\"},
        {"E:\\Music", "E:\\Music"},
        {"e:/Music", "e:/Music"},
        {"E:", "E:"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const drives::Typed t = drives::fromTyped(c.typed);
        EXPECT_EQ(t.path, c.path) << c.typed.toStdString();
        EXPECT_EQ(t.error, "") << c.typed.toStdString();
    }
    // Text that is no full path is refused by name, never taken from some folder of the program.
    for (const QString relative : {"Music", "~Music", "music\\sub", "./Music", "..", "E:Music", "\\Music", "1:\\x"}) {
        const drives::Typed t = drives::fromTyped(relative);
        EXPECT_EQ(t.path, "") << relative.toStdString();
        EXPECT_EQ(t.error, "\"" + relative + "\" is not a full path: give the whole path, from a drive (\"C:\\Music\") or from \"/\".");
    }
    qputenv("HOME", oldHome);

    // A name with characters a drive path cannot hold opens as itself and reads as itself.
    writeFile(playerDir() + "/Why? (Live: 1999).mp3", "x");
    const QString typed = drives::fromTyped(playerDir() + "/Why? (Live: 1999).mp3").path;
    EXPECT_TRUE(fs::fileExists(typed));
    EXPECT_EQ(drives::toShown(typed), "E:\\Why? (Live: 1999).mp3");
    EXPECT_EQ(drives::toShown(QString(QChar(0xF03F)) + "a" + QChar(0xF022)), "?a\"");
    EXPECT_EQ(drives::toShown(QString(QChar(0xF041))), QString(QChar(0xF041))); // not a stand-in

    qputenv("VELLOQUIN_DRIVES", QString("E=%1:USB:PLAYER1").arg(playerDir()).toUtf8());
    drives::reload();
    const drives::Typed refused = drives::fromTyped("/srv/none/Music");
    EXPECT_EQ(refused.path, "");
    EXPECT_TRUE(refused.error.contains("\"/srv/none/Music\"")) << refused.error.toStdString();
}

TEST_F(Drives, MissingComponentsResolveWithoutCaseAndByShortName)
{
    writeFile(playerDir() + "/Music/Some Artist/Track.MP3", "abc");
    EXPECT_EQ(fs::length("E:\\music\\SOME ARTIST\\track.mp3"), 3);
    EXPECT_EQ(fs::length("E:\\MUSIC\\SOMEAR~1\\TRACK.MP3"), 3);
    EXPECT_EQ(fs::shortName(playerDir() + "/Music", "Some Artist"), "SOMEAR~1");
    EXPECT_EQ(fs::shortName(playerDir(), "ok.txt"), "OK.TXT");
    EXPECT_EQ(fs::length("E:\\music\\nothing.mp3"), -1);
    // A damaged list's name with a NUL in it names no file (and is not handed to the system).
    const QString withNul = QString("E:\\Music\\Some Artist\\Tr") + QChar(u'\0') + "ack.MP3";
    EXPECT_EQ(fs::host(withNul), "");
    EXPECT_EQ(fs::length(withNul), -1);
}

TEST_F(Drives, KeptListingsResolveAsAFreshLookupAndLastOneRun)
{
    writeFile(playerDir() + "/Music/Some Artist/Track.MP3", "abc");
    writeFile(playerDir() + "/Music/Some Artwork/a.mp3", "x");
    writeFile(playerDir() + "/Music/SOME ARTIST", "a file of the same name in other case");
    const QStringList paths{"E:\\music\\SOME ARTIST\\track.mp3", "E:\\MUSIC\\SOMEAR~1\\TRACK.MP3",
                            "E:\\Music\\someAR~2\\A.MP3",       "E:\\music\\some artist",
                            "E:\\Music\\SOMEAR~9\\a.mp3",       "E:\\Music\\gone\\x.mp3",
                            "E:\\music\\nothing.mp3"};
    QStringList fresh;
    for (const QString& p : paths)
        fresh << fs::host(p);
    {
        fs::FolderListings listings;
        for (int i = 0; i < paths.size(); ++i)
            EXPECT_EQ(fs::host(paths[i]).toStdString(), fresh[i].toStdString()) << paths[i].toStdString();
        // What runs outside the listings sees the folder as it is now.
        writeFile(playerDir() + "/Music/New.mp3", "n");
        QString outside;
        listings.outside([&] { outside = fs::host("E:\\music\\new.MP3"); });
        EXPECT_EQ(outside.toStdString(), (playerDir() + "/Music/New.mp3").toStdString());
    }
    fs::FolderListings next;
    EXPECT_EQ(fs::length("E:\\MUSIC\\NEW.MP3"), 1);
}

TEST(BatchText, RemovesWhatCouldChangeABatchLine)
{
    struct { const char* in; const char* out; } cases[] = {
        {"plain name.mp3", "plain name.mp3"},
        {"a\"b", "ab"},
        {"x > y < z | w", "x  y  z  w"},
        {"line\r\nnext\rthird\nfourth", "linenextthirdfourth"},
        {"AC/DC & more", "AC/DC & more"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batchText::clean(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
