// Looks at files over a pass of a step: each folder listed once, every answer as a look of its own.
#include "support/fixture.h"
#include "support/fileLooks.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FolderPasses : public VqTest {
protected:
    // A player's folders with names in every form a look meets: other cases, names that need a
    // short name, bytes that are not text, characters Windows forbids, a link to a folder, a pipe,
    // a file and a folder whose names differ only in case, two files whose names do.
    void SetUp() override
    {
        VqTest::SetUp();
        const QString m = playerDir() + "/Music";
        writeFile(m + "/Some Artist/Track.MP3", "abc");
        writeFile(m + "/Some Artist/Long Track Name.mp3", "abcd");
        writeFile(m + "/Some Artwork/a.mp3", "x");
        writeFile(m + "/SOME ARTIST", "a file of the name of a folder in another case");
        writeFile(m + "/Dup/a.mp3", "lower");
        writeFile(m + "/Dup/A.mp3", "upper!");
        writeFile(m + "/What? <1>.mp3", "odd");
        QDir().mkpath(m + "/Empty");
        ASSERT_EQ(::symlink("Some Artist", QFile::encodeName(m + "/Linked").constData()), 0);
        ASSERT_EQ(::mkfifo(QFile::encodeName(m + "/pipe.mp3").constData(), 0600), 0);
        QFile bytes(QFile::decodeName(QFile::encodeName(m) + "/caf\xE9.mp3"));
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        bytes.write("e");
        for (int i = 0; i < 40; ++i)
            QDir().mkpath(m + "/Artist " + QString::number(i) + "/Album");
    }

    QStringList paths() const
    {
        const QString byteName = drives::toWindows(QFile::decodeName(QFile::encodeName(playerDir()) + "/Music/caf\xE9.mp3"));
        QStringList p{"E:\\Music\\Some Artist\\Track.MP3",
                      "E:\\music\\SOME ARTIST\\track.mp3",
                      "E:\\MUSIC\\SOMEAR~1\\TRACK.MP3",
                      "E:\\Music\\Some Artist\\LONGTR~1.MP3",
                      "E:\\Music\\someAR~2\\A.MP3",
                      "E:\\Music\\SOMEAR~9\\a.mp3",
                      "E:\\Music\\gone\\x.mp3",
                      "E:\\Music\\gone\\deeper\\x.mp3",
                      "E:\\Music\\GONE\\other.mp3",
                      "E:\\Music\\Some Artist\\nothing.mp3",
                      "E:\\Music\\some artist\\NOTHING.mp3",
                      "E:\\Music\\Some Artist",
                      "E:\\music\\some artist",
                      "E:\\Music\\Dup\\A.MP3",
                      "E:\\Music\\Dup\\a.mp3",
                      "E:\\Music\\Dup\\A.mp3",
                      "E:\\Music\\Linked\\Track.MP3",
                      "E:\\Music\\LINKED\\track.mp3",
                      "E:\\Music\\pipe.mp3",
                      "E:\\Music\\PIPE.MP3",
                      "E:\\Music\\Empty\\x.mp3",
                      "E:\\Music\\.\\Some Artist\\Track.MP3",
                      "E:\\Music\\gone\\..\\Some Artist\\Track.MP3",
                      "E:\\Music\\Some Artist\\",
                      "E:\\",
                      "E:\\Music",
                      "Q:\\Music\\x.mp3",
                      "",
                      byteName,
                      byteName.toUpper(),
                      drives::toWindows(playerDir() + "/Music/What? <1>.mp3"),
                      drives::toWindows(playerDir() + "/Music/what? <1>.MP3")};
        for (int i = 0; i < 40; i += 7) {
            p << "E:\\Music\\Artist " + QString::number(i) + "\\Album\\gone.mp3";
            p << "E:\\Music\\ARTIST " + QString::number(i) + "\\album\\gone.mp3";
            p << "E:\\Music\\Missing " + QString::number(i) + "\\Album\\gone.mp3";
        }
        return p;
    }
};

QString describe(const fs::Look& l)
{
    // Whether the folder is there is told of a name that is not.
    return QString("host=%1 kind=%2 size=%3 readable=%4 folderThere=%5")
        .arg(l.host)
        .arg(int(l.kind))
        .arg(l.size)
        .arg(l.readable)
        .arg(l.kind == fs::Look::Kind::Nothing && l.folderThere);
}

// Within a pass every path gets the answer a look of its own gives, the first time and again from
// what the pass learnt; each folder is listed once at most, and the music folder, which a look for
// a name missing from it lists, once for every name missing from it.
TEST_F(FolderPasses, EveryFormOfNameIsAnsweredAsAFreshLookAndEachFolderListedOnce)
{
    QStringList fresh;
    for (const QString& p : paths())
        fresh << describe(fs::look(p));
    fileLooks counted(playerDir());
    {
        fs::FolderListings pass;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < paths().size(); ++i)
                EXPECT_EQ(describe(fs::look(paths()[i])).toStdString(), fresh[i].toStdString())
                    << paths()[i].toStdString() << " round " << round;
    }
    ASSERT_GT(counted.listings(), 0);
    for (const auto& [folder, times] : counted.listingsByPath())
        EXPECT_EQ(times, 1) << folder;
}

// A file made or removed between two passes is seen by the second; within one pass, what runs
// aside (the window answering) sees the folders as they are.
TEST_F(FolderPasses, APassSeesTheFoldersAsTheyWereAtItsStartAndTheNextAsTheyAreThen)
{
    const QString made = "E:\\Music\\Some Artist\\Made Later.mp3";
    const QString removed = "E:\\music\\Some Artist\\track.mp3";
    {
        fs::FolderListings pass;
        EXPECT_EQ(fs::look(made).kind, fs::Look::Kind::Nothing);
        EXPECT_EQ(fs::look(removed).kind, fs::Look::Kind::File);
        writeFile(playerDir() + "/Music/Some Artist/Made Later.mp3", "new");
        pass.outside([&] { EXPECT_EQ(fs::look("E:\\MUSIC\\Some Artist\\made later.MP3").kind, fs::Look::Kind::File); });
    }
    ASSERT_TRUE(QFile::remove(playerDir() + "/Music/Some Artist/Track.MP3"));
    fs::FolderListings next;
    EXPECT_EQ(fs::look(made).kind, fs::Look::Kind::File);
    EXPECT_EQ(fs::look(made).size, 3);
    EXPECT_EQ(fs::look(removed).kind, fs::Look::Kind::Nothing);
    EXPECT_TRUE(fs::look(removed).folderThere);
}

// A look for a name given by its short name, outside any pass, lists its folder once, not once for
// each entry of it (the short names of a folder of thousands of entries were worked out that way).
TEST_F(FolderPasses, AShortNameIsFoundFromOneListingOfItsFolder)
{
    for (int i = 0; i < 300; ++i)
        writeFile(playerDir() + "/Many/Long Name Number " + QString::number(i).rightJustified(3, '0') + ".mp3", "s");
    const QString shortName = fs::shortName(playerDir() + "/Many", "Long Name Number 123.mp3");
    ASSERT_TRUE(shortName.contains('~')) << shortName.toStdString();
    fileLooks counted(playerDir() + "/Many");
    const fs::Look l = fs::look("E:\\many\\" + shortName);
    EXPECT_EQ(l.host, playerDir() + "/Many/Long Name Number 123.mp3");
    EXPECT_EQ(l.kind, fs::Look::Kind::File);
    EXPECT_EQ(counted.listings(), 1);
}

}
