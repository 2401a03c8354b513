#include "playlistTest.h"
#include "platform/FlexGrid.h"

// The program's own tag lines of a playlist ("#VQ_ARTIST:" ...) as another program or a damaged
// file may write them: a value of a megabyte. The entry shows a bounded text, as it does for a
// long path line, and the file keeps the line as it was written.
namespace {
class LongTagLines : public PlaylistTest {};
}

TEST_F(LongTagLines, AVeryLongValueShowsABoundedTextAndIsSavedAsWritten)
{
    const struct {
        const char* key;
        char fill;
        QString (song::*field)() const;
    } cases[] = {
        {"ARTIST", 'a', &song::artist}, {"ALBUM", 'b', &song::album},        {"TITLE", 't', &song::title},
        {"GENRE", 'g', &song::genre},   {"VOLUME", 'v', &song::volumeLabel},
    };
    // One entry a case: its ID, the long line, its path.
    QByteArray file = "#EXTM3U\r\n";
    QList<QByteArray> longLines;
    for (const auto& c : cases) {
        const QByteArray line = QByteArray("#VQ_") + c.key + ":" + QByteArray(1, char(std::toupper(c.fill))) +
                                QByteArray(1 << 20, c.fill);
        longLines << line;
        file += QByteArray("#VQ_IDNUM:id_") + c.key + "\r\n" + line + "\r\nC:\\x\\" + c.key + ".mp3\r\n";
    }
    writeFile(tmp("long.m3u"), file);
    showPlaylist();
    playlistMan::loadPlaylistContents(win(tmp("long.m3u")));

    const auto expectBounded = [&] {
        ASSERT_EQ(playlistMan::getSongCount(), int(std::size(cases)));
        for (int n = 1; n <= playlistMan::getSongCount(); ++n) {
            const auto& c = cases[n - 1];
            SCOPED_TRACE(c.key);
            const songPtr s = playlistMan::getSongReference(n);
            EXPECT_EQ(s->IDnum(), QString("id_") + c.key);
            const QString value = ((*s).*(c.field))();
            EXPECT_LE(value.size(), 1024);
            EXPECT_TRUE(value.startsWith(QString(QChar(c.fill).toUpper()) + QString(10, QChar(c.fill))))
                << value.left(20).toStdString();
        }
        FlexGrid* grid = frmMain::get()->grid;
        ASSERT_GE(grid->rows(), int(std::size(cases)) + 1);
        for (int r = 1; r <= int(std::size(cases)); ++r)
            for (int col = 0; col < grid->cols(); ++col)
                EXPECT_LE(grid->textMatrix(r, col).size(), 1024) << r << "," << col;
    };
    expectBounded();

    // Saved, each long line is in the file once, as it was written.
    playlistMan::savePlaylist();
    const QByteArray saved = readFile(tmp("long.m3u"));
    const QList<QByteArray> savedLines = saved.split('\n');
    for (const QByteArray& line : longLines)
        EXPECT_EQ(savedLines.count(line + "\r"), 1) << line.left(12).toStdString();
    EXPECT_LT(saved.size(), (int(std::size(cases)) + 1) * (1 << 20)); // nothing else holds a megabyte

    // Opened again, it shows the same; saved again, nothing changes.
    playlistMan::reset();
    playlistMan::loadPlaylistContents(win(tmp("long.m3u")));
    expectBounded();
    playlistMan::savePlaylist();
    EXPECT_EQ(readFile(tmp("long.m3u")), saved);
}
