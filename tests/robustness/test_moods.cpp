#include "robustTest.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "moods/genreManager.h"
#include "platform/textfile.h"
#include <cmath>

using namespace genreManager;

namespace {
class MoodFilesRobustness : public RobustTest {
protected:
    void SetUp() override
    {
        RobustTest::SetUp();
        initMoodRing();
    }
    void TearDown() override
    {
        frmGenreList::unload();
        frmMood::unload();
        dropDeleted();
        RobustTest::TearDown();
    }
};
}

// genres.txt is rewritten from the genre list window: every genre that still reads in a damaged
// file is written again, spelled as it was.
TEST_F(MoodFilesRobustness, DamagedGenreListKeepsItsGoodGenresOverASave)
{
    const QStringList genres{"Blues", "Rock", QString::fromUtf8("Música Popular"), "(17) Rock", "Hip-Hop",
                             QString::fromUtf8("Électro ♪"), "Trip-Hop"};
    QList<QByteArray> records;
    for (const QString& g : genres)
        records << g.toUtf8() + "\r\n";
    const QString file = home() + "/genres.txt";
    mutate::run({records.join()}, 1620, [&](const QByteArray& bytes) {
        writeFile(file, bytes);
        loadGenres();
        ASSERT_LE(genreCount(), bytes.count('\n') + bytes.count('\r') + 1);
        for (const QString& g : genreList())
            ASSERT_TRUE(g.size() >= 1 && g.size() <= 254);
        showGenreList();
        frmGenreList::get()->saveGenres();
        const QByteArray saved = readFile(file);
        // Written back in the form the damaged file came in (its code and line ends).
        const QStringList savedLines = textfile::splitLines(textfile::decode(saved));
        for (const QByteArray& r : mutate::intactRecords(bytes, records))
            EXPECT_TRUE(savedLines.contains(textfile::decode(r.chopped(2)))) << "lost: " << r.constData();
    }, {.count = 800});
}

// A mood set file holds at most ten sets of seven dots; whatever a damaged one says, the ring
// ends with one to ten sets whose dots lie where numbers can reach them.
TEST_F(MoodFilesRobustness, DamagedMoodSetFileLoadsWithinTheRing)
{
    frmMood::get();
    getMoodSet(1).name = "Evening";
    getMoodSet(1).emo = "Calm";
    placeGenreDot(2, "Jazz");
    getMoodSet(1).dots[2].x = 1200.5f;
    getMoodSet(1).dots[2].y = 300;
    calculateProbability(2);
    createMoodSet();
    getMoodSet(2).preset = "party: mix";
    placeGenreDot(0, "1-(All)");
    createMoodSet();
    getMoodSet(3).name = QString::fromUtf8("Nuit étoilée");
    const QString path = win(tmp("sets.vqm"));
    saveMoodSet(path);
    const QByteArray seed = readFile(tmp("sets.vqm"));
    ASSERT_FALSE(seed.isEmpty());

    mutate::run({seed}, 1621, [&](const QByteArray& bytes) {
        writeFile(tmp("sets.vqm"), bytes);
        const QStringList before = moodSetFileLines();
        const qsizetype questions = askedTexts.size();
        loadMoodSet(path);
        dropDeleted();
        ASSERT_GE(moodSetCount(), 1);
        ASSERT_LE(moodSetCount(), kMaxMoodSets);
        // A file that no longer holds a set, or has a line that cannot be read, is refused: the
        // sets stay as they were.
        if (askedTexts.size() > questions && askedTexts.last().contains("Your mood sets were left as they were.")) {
            ASSERT_EQ(moodSetFileLines(), before);
            return;
        }
        for (int i = 1; i <= moodSetCount(); ++i) {
            const moodSet& s = getMoodSet(i);
            ASSERT_LE(s.name.size() + s.emo.size() + s.preset.size(), bytes.size());
            for (const gNode& d : s.dots) {
                ASSERT_LE(d.genre.size(), bytes.size());
                ASSERT_TRUE(std::fabs(d.x) <= 1e9f && std::fabs(d.y) <= 1e9f) << d.x << " " << d.y;
            }
        }
    }, {.count = 800});
    // The questions a damaged file brings: that it was cut off, and what was kept; or, when it no
    // longer holds a set or a line cannot be read, that it was refused.
    for (const QString& q : askedTexts)
        EXPECT_TRUE(q.contains("was cut off: it ends in the middle of mood set") ||
                    q.contains(": it holds no mood set.\r\nYour mood sets were left as they were.") ||
                    (q.contains(" could not be read (") && q.contains("Your mood sets were left as they were.")))
            << q.toStdString();
}
