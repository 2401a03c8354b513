#include "robustTest.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "platform/textfile.h"
#include <QDir>
#include <QFile>

// The index of an iPod shuffle is written anew at every sync, whatever the player held before:
// a damaged old index, or file types that come from odd file names, never leave anything but
// the header and one whole entry per song.
TEST_F(RobustTest, DamagedPlayerIndexIsReplacedWhole)
{
    const QString index = playerDir() + "/iPod_Control/iTunes/iTunesSD";
    QDir().mkpath(playerDir() + "/iPod_Control/Music/S00");
    const QByteArray seed = mp3man::iTunesSD({"mp3", "ogg", "wav"});
    mutate::run({seed}, 1650, [&](const QByteArray& bytes) {
        writeFile(index, bytes);
        const QStringList types{"mp3", textfile::decode(bytes.left(600)), "M4A"};
        mp3man::writeITunesSD("E", types);
        const QByteArray written = readFile(index);
        ASSERT_EQ(written.size(), 18 + 3 * 558);
        EXPECT_EQ(written, mp3man::iTunesSD(types));
    }, {.count = 1000});
}

namespace {
class FolderImportRobustness : public RobustTest {
protected:
    void SetUp() override
    {
        RobustTest::SetUp();
        listman::reset();
        playlistMan::reset();
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        toolBox::saveFileType(2, "ogg");
        writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:500\r\n title:Known\r\n path:C:\\old\r\n"
                                  " longFilename:b.MP3\r\n size:3\r\n</song>\r\n");
        libraryMan::openLibrary(win(tmp("lib.vql")));
    }
    void TearDown() override
    {
        playlistMan::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        listman::reset();
        RobustTest::TearDown();
    }
    static QByteArray fixture(const char* name)
    {
        QFile f(QString(VQ_TEST_DATA) + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    }
};
}

// A folder import reads the listing the command processor wrote: whatever a damaged one holds,
// the playlist takes at most its music files, each with a name out of the listing.
TEST_F(FolderImportRobustness, DamagedListingImportsOnlyWhatItLists)
{
    for (auto layout : {libraryMan::ListingLayout::NT, libraryMan::ListingLayout::Win9x}) {
        const QByteArray seed = fixture(layout == libraryMan::ListingLayout::NT ? "dir_nt.lst" : "dir_9x.lst");
        mutate::run({seed}, 1660, [&](const QByteArray& bytes) {
            playlistMan::reset();
            const QStringList lines = textfile::splitLines(textfile::decode(bytes));
            playlistMan::importListed(lines, layout);
            const int listed = int(libraryMan::parseListing(lines, layout, toolBox::fileTypes()).size());
            ASSERT_LE(playlistMan::getSongCount(), listed);
            for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
                const songPtr s = playlistMan::getSongReference(n);
                ASSERT_FALSE(s->longFilename().isEmpty());
                ASSERT_LE(s->longFilename().size() + s->folder().size(), bytes.size());
                EXPECT_GE(s->fileSize(), 0);
            }
        }, {.count = 400});
    }
}
