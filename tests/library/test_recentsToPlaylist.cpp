/*
 * Tests of the recents file, which lists mixes of song IDs. Each test writes recents.xml under
 * home(), reads it with loadRecents and checks mixCount and getMix, then saves with saveRecents
 * and compares the file's bytes or lines. Load must come before save, because the save writes back
 * what the load kept: lines it could not read, the text encoding, the byte-order mark and the line
 * ends. A file the load could not read is left as it was, and the save logs an error.
 */
#include "libtest.h"
#include <QStringEncoder>

// It has no members of its own; home(), writeFile, readFile, log and openSongs all come from
// LibTest.
class RecentsToPlaylist : public LibTest {};

TEST_F(RecentsToPlaylist, SongsOfEarlierMixesGoToThePlaylistOnce)
{
    // Three songs, 101 to 103. The mixes below name 102 twice and name 999, which no song has.
    openSongs({Song{{"IDnum", "101"}}, Song{{"IDnum", "102"}}, Song{{"IDnum", "103"}}});
    writeFile(home() + "/recents.xml",
              "<mix>\r\n date:20260101\r\n time:10:00:00\r\n <songIDs>\r\n  102\r\n  999\r\n </songIDs>\r\n</mix>\r\n"
              "<mix>\r\n date:20260102\r\n time:10:00:00\r\n <songIDs>\r\n  103\r\n  102\r\n </songIDs>\r\n</mix>\r\n");
    libraryMan::loadRecents();
    ASSERT_EQ(libraryMan::mixCount(), 2);

    libraryMan::addRecentsToPlaylist();
    // 102 stands in both mixes: the playlist refuses the repeat; 999 is not in the library.
    ASSERT_EQ(playlistMan::getSongCount(), 2);
    // Traced: the first mix gives 102 (999 is dropped), and the second gives 103, then 102 again,
    // which is refused. The result is 102, 103.
    EXPECT_EQ(playlistMan::getSongID(1), "102");
    EXPECT_EQ(playlistMan::getSongID(2), "103");
}

// What the recents file holds that is no date, time or ID is written back with its mix (or before
// the mixes) by the next save; a file there that could not be read is not written over.
TEST_F(RecentsToPlaylist, TheRecentsFileKeepsWhatItCouldNotReadThroughASave)
{
    // These settings govern which mixes a save keeps, so they are set before any save.
    frmSettings::get()->txtRecentProb->setText("100%");
    frmSettings::get()->txtRecentProbDec->setText("0%");
    // "a note", "colour:blue" and "date:not an id" are not dates, times or IDs, so they go to the
    // unread lines. Inside songIDs, "date:not an id" is not taken as an ID.
    writeFile(home() + "/recents.xml", "a note\r\n<mix>\r\n date:20260101\r\n time:10:00:00\r\n colour:blue\r\n"
                                       " <songIDs>\r\n  102\r\n  date:not an id\r\n  999\r\n </songIDs>\r\n</mix>\r\n");
    libraryMan::loadRecents();
    ASSERT_EQ(libraryMan::mixCount(), 1);
    // The IDs keep the file's order, and 999 is kept even though the library lacks it.
    EXPECT_EQ(libraryMan::getMix(1).songIDs, QStringList({"102", "999"}));
    EXPECT_EQ(libraryMan::getMix(1).date, "20260101");
    libraryMan::saveRecents();
    const QStringList saved = textfile::splitLines(textfile::decode(readFile(home() + "/recents.xml")));
    // On saving, an unread line from inside songIDs is written after the IDs, so "date:not an id"
    // now follows 999.
    EXPECT_EQ(saved.mid(0, 10), QStringList({"a note", "<mix>", " date:20260101", " time:10:00:00", " colour:blue",
                                             " <songIDs>", "  102", "  999", "  date:not an id", " </songIDs>"}));
    libraryMan::loadRecents();
    EXPECT_EQ(libraryMan::getMix(1).date, "20260101");
    EXPECT_EQ(libraryMan::getMix(1).songIDs, QStringList({"102", "999"}));

    // 17 * 1024 * 1024 = 17825792 bytes of spaces follow a valid mix. The load takes no mix from
    // this file, and the save must leave it byte for byte.
    const QByteArray big = "<mix>\r\n <songIDs>\r\n  5\r\n </songIDs>\r\n</mix>\r\n" + QByteArray(17 * 1024 * 1024, ' ');
    writeFile(home() + "/recents.xml", big);
    libraryMan::loadRecents();
    EXPECT_EQ(libraryMan::mixCount(), 0);
    libraryMan::addToCurrentMix("7");
    libraryMan::saveRecents();
    EXPECT_EQ(readFile(home() + "/recents.xml"), big);
    EXPECT_TRUE(log().contains("Error in libraryMan.saveRecents() : not saved: "));
    QFile::remove(home() + "/recents.xml");
    libraryMan::loadRecents();
}

// A recents file with lines ended by CR alone reads as it would with CR LF; one this user may
// write but not read (mode 0200) is not written over by a save.
TEST_F(RecentsToPlaylist, ARecentsFileInCrLinesReadsAndOneThatCannotBeReadIsNotOverwritten)
{
    frmSettings::get()->txtRecentProb->setText("100%"); // every mix is kept
    frmSettings::get()->txtRecentProbDec->setText("0%");
    writeFile(home() + "/recents.xml", "a note\r<mix>\r date:20260101\r time:10:00:00\r colour:blue\r <songIDs>\r"
                                       "  102\r  999\r </songIDs>\r</mix>\r");
    libraryMan::loadRecents();
    ASSERT_EQ(libraryMan::mixCount(), 1);
    EXPECT_EQ(libraryMan::getMix(1).songIDs, QStringList({"102", "999"}));
    libraryMan::saveRecents();
    const QStringList saved = textfile::splitLines(textfile::decode(readFile(home() + "/recents.xml")));
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.first(), "a note");
    // The position must be above 0 because "a note" stays on the first line.
    const qsizetype date = saved.indexOf(" date:20260101");
    ASSERT_GT(date, 0) << saved.join("|").toStdString();
    EXPECT_EQ(saved.mid(date, 3), QStringList({" date:20260101", " time:10:00:00", " colour:blue"}));

    const QByteArray mine = "<mix>\r\n date:20260101\r\n <songIDs>\r\n  5\r\n </songIDs>\r\n</mix>\r\n";
    writeWriteOnlyFile(home() + "/recents.xml", mine);
    // When asUserWithoutRights returns false, the test ends here and the final byte check is
    // skipped.
    if (!asUserWithoutRights([&] {
            libraryMan::loadRecents();
            EXPECT_EQ(libraryMan::mixCount(), 0);
            libraryMan::addToCurrentMix("7");
            libraryMan::saveRecents();
            EXPECT_TRUE(log().contains("Error in libraryMan.saveRecents() : not saved: ")) << log().toStdString();
        }))
        return;
    // The unreadable file keeps its bytes even though the mix with 7 was pending.
    EXPECT_EQ(readFile(home() + "/recents.xml"), mine);
}

// A recents file an editor saved (UTF-16, a mark, LF or CR ends, an XML declaration, a note in
// Windows-1252) is saved back in that form: what it held first, as it was, then the new mix.
TEST_F(RecentsToPlaylist, TheRecentsFileIsSavedInTheCodeAndLineEndsItWasReadIn)
{
    frmSettings::get()->txtRecentProb->setText("100%");
    frmSettings::get()->txtRecentProbDec->setText("0%");
    // The line with non-ASCII letters is neither a date, a time nor an ID. It must come back
    // unchanged as the mix's only unread line in each encoding below.
    const QString body = QString::fromUtf8("<mix>\n date:20260101\n time:10:00:00\n Zo\u00eb\u2019s mix\n <songIDs>\n"
                                           "  102\n </songIDs>\n</mix>\n");
    // Encodes text with a byte-order mark written first.
    const auto wide = [](const QString& text, QStringConverter::Encoding code) {
        QStringEncoder encoder(code, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf-16le, a declaration, LF",
         wide("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body, QStringConverter::Utf16LE)},
        {"utf-16be, CR", wide(QString(body).replace('\n', '\r'), QStringConverter::Utf16BE)},
        {"windows-1252, a declaration, CR LF",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<mix>\r\n date:20260101\r\n time:10:00:00\r\n"
         " Zo\xEB\x92s mix\r\n <songIDs>\r\n  102\r\n </songIDs>\r\n</mix>\r\n"},
        {"utf-8 with a mark, CR",
         "\xEF\xBB\xBF<mix>\r date:20260101\r time:10:00:00\r Zo\xC3\xAB\xE2\x80\x99s mix\r <songIDs>\r  102\r"
         " </songIDs>\r</mix>\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(home() + "/recents.xml", c.bytes);
        // before records the code, the mark and the line end of the bytes as written. The saved
        // file must decode to the same three values.
        textfile::Form before;
        textfile::decode(c.bytes, &before);
        libraryMan::loadRecents();
        ASSERT_EQ(libraryMan::mixCount(), 1);
        EXPECT_EQ(libraryMan::getMix(1).songIDs, QStringList{"102"});
        EXPECT_EQ(libraryMan::getMix(1).unread, QStringList{QString::fromUtf8("Zo\u00eb\u2019s mix")});
        libraryMan::addToCurrentMix("103");
        libraryMan::saveRecents();
        const QByteArray saved = readFile(home() + "/recents.xml");
        // The original bytes stay as the file's prefix, and the new mix holding 103 follows them.
        EXPECT_TRUE(saved.startsWith(c.bytes)) << saved.toHex(' ').toStdString();
        textfile::Form after;
        const QStringList lines = textfile::splitLines(textfile::decode(saved, &after));
        EXPECT_EQ(after.code, before.code);
        EXPECT_EQ(after.bom, before.bom);
        EXPECT_EQ(after.lineEnd, before.lineEnd);
        EXPECT_TRUE(lines.contains("  103"));
        libraryMan::loadRecents();
        EXPECT_EQ(libraryMan::mixCount(), 2);
        QFile::remove(home() + "/recents.xml");
        // Clears the mixes so the next case starts with none. Without this, the next case's count
        // of 2 would be off.
        libraryMan::clearRecents();
    }
}
