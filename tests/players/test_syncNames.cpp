// Names the syncs must carry through a batch and onto a disk as they are: names holding the
// characters that end a quoted batch argument, and copy names longer than a file system holds.
#include "playertest.h"
#include "mixdisc/frmSyncMixDisc.h"
#include "mixdisc/mixDiscMan.h"
#include "players/frmFindFile.h"
#include "players/frmSyncMP3.h"
#include "platform/drives.h"
#include <QDir>
#include <QFileInfo>

namespace {

constexpr double MB = 1048576;

class SyncNames : public SyncTest {
protected:
    SyncNames() : SyncTest(false) {}
    void SetUp() override
    {
        SyncTest::SetUp();
        mixDiscMan::reset();
    }
    void TearDown() override
    {
        frmSyncMixDisc::unload();
        mixDiscMan::reset();
        SyncTest::TearDown();
    }
    // A file of its own bytes at a host path, and a song of it (names and folder in the
    // program's form) sent from the library to the list of mode `mode`.
    void songOf(const QString& hostFolder, const QString& hostName, const QString& folder, const QString& name,
                const QString& title, int bytes, int mode)
    {
        writeFile(hostFolder + "/" + hostName, QByteArray(bytes, char('a' + bytes % 26)));
        song s;
        s.init(0, bytes, name, name, folder, false, "", "");
        s.title(title);
        s.artist("Tessel Orchard");
        ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
        libraryMan::sendSongsToAnotherMode(mode, libraryMan::getSongCount());
    }
    // The names of the files of a host folder.
    static QStringList files(const QString& folder)
    {
        QStringList out = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        out.sort();
        return out;
    }
};

// A file whose folder and name hold '"', '<', '>' and '|' is copied by both syncs: named as the
// library's scan names it (each such character held in the program's own form), and as a path
// typed into a box holds it (the characters themselves).
TEST_F(SyncNames, NamesHoldingQuotesAreCopiedByBothSyncs)
{
    const QString hostFolder = tmp("src/say \"hi\" <now>");
    const QString hostName = "a \"b\" | c.mp3";
    const QString typedFolder = win(tmp("src")) + "\\say \"hi\" <now>";
    const QString scannedFolder = win(hostFolder);
    const QString scannedName = drives::toWindowsName(hostName);
    ASSERT_NE(scannedName, hostName);
    const struct {
        QString folder, name, title;
    } forms[] = {{scannedFolder, scannedName, "Scanned"}, {typedFolder, hostName, "Typed"}};

    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 100 * MB);
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    for (int mode : {1, 2}) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE((QString::number(mode) + " " + forms[i].title).toStdString());
            libraryMan::closeLibrary(false);
            mp3man::clearSongs();
            mixDiscMan::reset();
            mixDiscMan::setOutputFolder("E:\\Mix");
            mixDiscMan::setDiscCapacity(100 * MB);
            QDir(playerDir()).removeRecursively();
            QDir().mkpath(playerDir() + "/Mix");
            songOf(hostFolder, hostName, forms[i].folder, forms[i].name, forms[i].title, 300 + i, mode);
            const QByteArray source = readFile(hostFolder + "/" + hostName);
            if (mode == 1) {
                mp3man::syncMP3();
                EXPECT_EQ(status(), "Songs copied to MP3 Player");
                EXPECT_FALSE(at(1)->offline());
                // The copy's name is made safe for a player: what a player cannot hold goes.
                EXPECT_EQ(files(playerDir()), QStringList({"a b  c.mp3"}));
                EXPECT_EQ(readFile(playerDir() + "/a b  c.mp3"), source);
            } else {
                mixDiscMan::syncMixDisc();
                EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
                EXPECT_FALSE(mixDiscMan::songAt(1)->offline());
                EXPECT_EQ(files(playerDir() + "/Mix"), QStringList({"a b  c.mp3"}));
                EXPECT_EQ(readFile(playerDir() + "/Mix/a b  c.mp3"), source);
            }
        }
    }
}

// A copy name longer than a file system holds (255 bytes) is cut to fit, at a whole character and
// with its extension, and copied: titles of 300 characters on a type that names copies by their
// titles with no limit of its own, two that differ only past the cut and two alike kept apart; and
// on the mix disc, two files of the longest name a disk holds, the second numbered.
TEST_F(SyncNames, CopyNamesLongerThanADiskHoldsAreCutAndKeptApart)
{
    const auto bytesOf = [](const QString& name) { return name.toUtf8().size(); };
    clsMP3DeviceType titles;
    titles.name("Titles");
    titles.rootFolder("Music");
    titles.fileNamingMethod(3);
    mp3man::setDevicesForTests({"Titles"}, {titles});
    mp3man::setDeviceSpaceForTests(1, 100 * MB);
    const QString first = QString(150, 'T') + QString(149, QChar(0x20AC)) + "1";
    const QString second = QString(150, 'T') + QString(149, QChar(0x20AC)) + "2";
    const QStringList songTitles{first, second, first};
    for (int i = 0; i < 3; ++i)
        songOf(tmp(QString("src%1").arg(i)), "a.mp3", win(tmp(QString("src%1").arg(i))), "a.mp3", songTitles[i],
               200 + i, 1);
    mp3man::syncMP3();
    EXPECT_EQ(status(), "Songs copied to MP3 Player");
    const QStringList copies = files(playerDir() + "/Music");
    ASSERT_EQ(copies.size(), 3) << copies.join("\n").toStdString();
    for (int n = 1; n <= 3; ++n) {
        const songPtr s = at(n);
        EXPECT_FALSE(s->offline()) << n;
        const QString name = s->longFilename();
        EXPECT_TRUE(copies.contains(name)) << name.toStdString();
        EXPECT_LE(bytesOf(name), 255) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".mp3"));
        EXPECT_TRUE(name.startsWith(QString(150, 'T') + QString(29, QChar(0x20AC)))) << name.toStdString();
        EXPECT_EQ(readFile(playerDir() + "/Music/" + name), readFile(tmp(QString("src%1/a.mp3").arg(n - 1))));
    }

    // The mix disc: two files of 255-byte names in two folders.
    mp3man::clearSongs();
    libraryMan::closeLibrary(false);
    QDir().mkpath(playerDir() + "/Mix");
    mixDiscMan::setOutputFolder("E:\\Mix");
    mixDiscMan::setDiscCapacity(100 * MB);
    const QString longest = QString(251, 'n') + ".mp3";
    for (int i = 0; i < 2; ++i)
        songOf(tmp(QString("long%1").arg(i)), longest, win(tmp(QString("long%1").arg(i))), longest, "Long", 300 + i,
               2);
    mixDiscMan::syncMixDisc();
    EXPECT_EQ(status(), "Songs copied to Mix Disc folder");
    const QStringList onDisc = files(playerDir() + "/Mix");
    ASSERT_EQ(onDisc.size(), 2) << onDisc.join("\n").toStdString();
    EXPECT_TRUE(onDisc.contains(longest));
    for (int n = 1; n <= 2; ++n) {
        const songPtr s = mixDiscMan::songAt(n);
        EXPECT_FALSE(s->offline()) << n;
        EXPECT_LE(bytesOf(s->longFilename()), 255);
        EXPECT_EQ(readFile(playerDir() + "/Mix/" + s->longFilename()),
                  readFile(tmp(QString("long%1/").arg(n - 1) + longest)));
    }
}

}
