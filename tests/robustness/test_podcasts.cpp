/*
 * Feeds damaged copies of two podcast files through their readers and writers: a feeds list built
 * from four feed records, and a seen list that the code itself writes. Each damaged input is
 * parsed and saved again, and the saved bytes must still contain every seed record that survives
 * intact in the damaged input. The fixture resets rssMan before and after each test, so feeds and
 * marks from one test never reach the next.
 */
#include "robustTest.h"
#include "platform/textfile.h"
#include "podcasts/rssMan.h"

namespace {
class PodcastFilesRobustness : public RobustTest {
protected:
    void SetUp() override
    {
        RobustTest::SetUp();
        rssMan::reset();
    }
    void TearDown() override
    {
        rssMan::reset();
        RobustTest::TearDown();
    }
};

// Builds one feed record as seven lines between <feed> and </feed>. The test searches the saved
// output for these exact bytes, so they go through textfile::encodeLines, the same encoder that
// encodes the saved text.
QByteArray feedRecord(const QString& url, const QString& server, const QString& port, int protocol,
                      const QString& request)
{
    return textfile::encodeLines({"<feed>", " url:" + url, " server:" + server, " port:" + port,
                                  " protocol:" + QString::number(protocol), " getRequest:" + request, "</feed>"});
}
}

// A feeds list is read and written again whole: every feed of a damaged list that still reads
// is written again as it was.
TEST_F(PodcastFilesRobustness, DamagedFeedsListKeepsItsGoodFeedsOverASave)
{
    // Four records: a plain feed, a port with a query string, protocol 1 over ftp, and a host and
    // path outside ASCII.
    const QList<QByteArray> records{
        feedRecord("http://radio.example/feed.xml", "radio.example", "80", 0, "/feed.xml"),
        feedRecord("http://talk.example:8080/a/b?c=d&e=f", "talk.example", "8080", 0, "/a/b?c=d&e=f"),
        feedRecord("ftp://files.example/pod.xml", "files.example", "21", 1, "/pod.xml"),
        feedRecord(QString::fromUtf8("http://münchen.example/ü.xml"), QString::fromUtf8("münchen.example"), "80", 0,
                   QString::fromUtf8("/ü.xml"))};
    mutate::run({records.join()}, 1630, [&](const QByteArray& bytes) {
        const QStringList lines = textfile::splitLines(textfile::decode(bytes));
        const QVector<rssMan::rssFeed> feeds = rssMan::readFeedsListText(lines);
        // Each feed takes at least one line, so there can be no more feeds than lines.
        ASSERT_LE(feeds.size(), lines.size());
        const QByteArray saved = textfile::encodeLines(rssMan::feedsListText(feeds));
        // Only records that still stand whole in the damaged bytes are checked, so a damaged
        // record may be dropped.
        for (const QByteArray& r : mutate::intactRecords(bytes, records))
            EXPECT_TRUE(saved.contains(r)) << "lost: " << r.constData();
    }, {.count = 3000});
}

// The seen list: its first 5000 lines are read, this run's marks are written before them; a
// damaged list keeps every mark that still reads.
TEST_F(PodcastFilesRobustness, DamagedSeenListKeepsItsGoodMarksOverASave)
{
    // The six marks are saved by the code, so the seed and its records are in the file's real
    // format.
    for (int i = 1; i <= 6; ++i)
        rssMan::markSeen("http://radio.example/episode" + QString::number(i) + ".mp3");
    rssMan::saveSeenList();
    const QByteArray seed = readFile(home() + "/rss.old");
    QList<QByteArray> records;
    // Splitting on '\n' drops the newline and leaves an empty trailing piece; the newline is put
    // back and empty pieces are skipped, so each record is one whole line.
    for (const QByteArray& line : seed.split('\n'))
        if (!line.isEmpty())
            records << line + "\n";
    ASSERT_EQ(records.size(), 6);

    mutate::run({seed}, 1631, [&](const QByteArray& bytes) {
        // Without this reset, marks from the previous input would be written into this save.
        rssMan::reset();
        writeFile(home() + "/rss.old", bytes);
        rssMan::loadSeenList();
        ASSERT_LE(rssMan::seenCount(), 5000);
        rssMan::markSeen("http://radio.example/new.mp3");
        rssMan::saveSeenList();
        const QByteArray saved = readFile(home() + "/rss.old");
        // The save must not grow without bound: at most three times the input plus 100 bytes for
        // the new mark.
        ASSERT_LE(saved.size(), 3 * bytes.size() + 100);
        for (const QByteArray& r : mutate::intactRecords(bytes, records))
            EXPECT_TRUE(saved.contains(r)) << "lost: " << r.constData();
        EXPECT_FALSE(rssMan::isUnseen("http://radio.example/new.mp3"));
    }, {.count = 1300});
}
