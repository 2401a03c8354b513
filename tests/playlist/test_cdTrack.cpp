#include "cdtest.h"
#include "mixdisc/mixDiscMan.h"
#include "playlist/cdTrack.h"
#include <QDir>
#include <QFile>

namespace {
class CDTrackClassTest : public CDTest {};
}

TEST_F(CDTrackClassTest, ReadsTheTrackFile)
{
    QByteArray bytes = cdaBytes(9, 0x00012345, 45375); // 10:05
    bytes[43] = 10;
    writeFile(cdDir() + "/track09.cda", bytes);
    cdTrack t;
    t.init(9, "d:\\");
    EXPECT_EQ(t.driveLetter(), "d");
    EXPECT_EQ(t.trackFile(), "track09.cda");
    ASSERT_TRUE(t.loadDataFromCDA());
    EXPECT_EQ(t.cdaID(), hexOf(bytes));
    EXPECT_EQ(t.cdaID().size(), 88);
    EXPECT_EQ(t.cdaID().mid(86, 2), "0A"); // a byte below 16 keeps its leading 0
    EXPECT_EQ(t.offset(), QString::number(0x12345));
    EXPECT_EQ(t.Length(), 605);
    EXPECT_EQ(t.estimatedSize(true), 10);
    EXPECT_EQ(t.estimatedSize(false), 100);
    // Reading again rebuilds the ID from empty.
    ASSERT_TRUE(t.loadDataFromCDA());
    EXPECT_EQ(t.cdaID().size(), 88);

    // No names from the database.
    EXPECT_EQ(t.artist(), "Unknown");
    EXPECT_EQ(t.album(), "Unknown");
    EXPECT_EQ(t.title(), "Track09");

    cdTrack missing, big, none;
    missing.init(10, "D");
    EXPECT_FALSE(missing.loadDataFromCDA());
    big.init(100, "D");
    EXPECT_EQ(big.trackFile(), "track100.cda");
    EXPECT_EQ(big.title(), "Track100");
    EXPECT_EQ(none.estimatedSize(true), 0);
    EXPECT_TRUE(log().contains("Error in CDTrack().estimatedSize() : myCDAID doesn't contain enough characters"));
    EXPECT_EQ(none.getMP3FileSize(), 0);
    EXPECT_EQ(none.getWAVFileSize(), 0);
    EXPECT_TRUE(log().contains("Error in CDTrack.getMP3FileSize() : "));
    EXPECT_TRUE(log().contains("Error in CDTrack.getWAVFileSize() : "));

    // A file too short for its fields is no track file.
    writeFile(cdDir() + "/track11.cda", QByteArray(20, 'x'));
    cdTrack shortFile;
    shortFile.init(11, "D");
    EXPECT_FALSE(shortFile.loadDataFromCDA());
}

TEST_F(CDTrackClassTest, GenresTakeTheSpellingOfTheGenreList)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"ROCK", "Rock"}, {"hip hop", "Hip-Hop"}, {"jazz", "Jazz"}, {"misc", "misc"}, {"", ""}};
    for (const auto& [given, stored] : cases) {
        cdTrack t;
        t.genre(given);
        EXPECT_EQ(t.genre(), stored) << given.toStdString();
    }
}

TEST_F(CDTrackClassTest, ReadableNamesFollowTheGuessModeAndStayInTheirFolder)
{
    cdTrack t;
    t.init(9, "D");
    EXPECT_EQ(t.readableName("mp3"), "09-Track09.mp3");
    frmSettings::get()->opnGuessMode[1]->setChecked(true);
    EXPECT_EQ(t.readableName("mp3"), "Unknown-Unknown-09-Track09.mp3");
    // Names from the database cannot name another folder or break the batch line.
    t.artist("..\\..\\Windows");
    t.album("A/B: \"C\"");
    t.title("x|y>z<");
    const QString name = t.readableName("mp3");
    EXPECT_FALSE(name.contains('\\'));
    EXPECT_FALSE(name.contains('/'));
    EXPECT_FALSE(name.contains(':'));
    EXPECT_FALSE(name.contains('"'));
    EXPECT_FALSE(name.contains('|'));
    EXPECT_FALSE(name.contains('>'));
    EXPECT_FALSE(name.contains('<'));
    EXPECT_TRUE(name.endsWith("-09-xyz.mp3")) << name.toStdString();

    // A name that would begin with a dot would be a hidden file.
    const struct {
        QString artist;
        QString name;
    } dotted[] = {
        {".38 Special", "38 Special-Unknown-09-Track09.mp3"},
        {"..Band", "Band-Unknown-09-Track09.mp3"},
        {". . .Dots", "Dots-Unknown-09-Track09.mp3"},
        {"Band.", "Band.-Unknown-09-Track09.mp3"},
    };
    t.album("");
    t.title("");
    for (const auto& d : dotted) {
        t.artist(d.artist);
        EXPECT_EQ(t.readableName("mp3"), d.name) << d.artist.toStdString();
    }
}

TEST_F(CDTrackClassTest, EncodedAndRippedFilesGetTheirReadableNames)
{
    fastClock();
    const QByteArray bytes = cdaBytes(3, 0, 13500);
    writeFile(cdDir() + "/track03.cda", bytes);
    cdTrack t;
    t.init(3, "D");
    ASSERT_TRUE(t.loadDataFromCDA());
    t.title("Blue");
    const QString id = t.cdaID();

    const QString imported = home() + "/Imported";
    writeFile(imported + "/" + id + ".mp3", "encoded");
    t.mp3File(appPath() + "\\Imported\\" + id + ".mp3");
    EXPECT_EQ(t.newMP3Filename(), "03-Blue.mp3");
    EXPECT_EQ(t.mp3File(), appPath() + "\\Imported\\03-Blue.mp3");
    EXPECT_EQ(readFile(imported + "/03-Blue.mp3"), "encoded");
    EXPECT_EQ(t.getMP3FileSize(), 7);

    // The readable name is taken (the disc ripped again): the encoded file takes the next free
    // one, and a file of that name is never replaced.
    writeFile(imported + "/03-blue (2).MP3", "the user's");
    writeFile(imported + "/" + id + ".mp3", "second");
    t.mp3File(appPath() + "\\Imported\\" + id + ".mp3");
    EXPECT_EQ(t.newMP3Filename(), "03-Blue (3).mp3");
    EXPECT_EQ(t.mp3File(), appPath() + "\\Imported\\03-Blue (3).mp3");
    EXPECT_EQ(readFile(imported + "/03-Blue.mp3"), "encoded");
    EXPECT_EQ(readFile(imported + "/03-blue (2).MP3"), "the user's");
    EXPECT_EQ(readFile(imported + "/03-Blue (3).mp3"), "second");

    // The ripped file goes to the mix disc folder; a file of that name there is kept.
    const QString mix = tmp("mix");
    QDir().mkpath(mix);
    mixDiscMan::setOutputFolder(win(mix) + "\\");
    writeFile(home() + "/ripTemp/" + id + ".wav", "wave");
    t.wavFile(appPath() + "\\ripTemp\\" + id + ".wav");
    EXPECT_EQ(t.newWAVFilename(), "03-Blue.wav");
    EXPECT_EQ(readFile(mix + "/03-Blue.wav"), "wave");
    EXPECT_EQ(t.getWAVFileSize(), 4);
    writeFile(home() + "/ripTemp/" + id + ".wav", "again");
    t.wavFile(appPath() + "\\ripTemp\\" + id + ".wav");
    EXPECT_EQ(t.newWAVFilename(), id + ".wav");
    EXPECT_EQ(readFile(mix + "/03-Blue.wav"), "wave");

    // A move that failed is reported, and the file keeps the name it has: the encoder left
    // nothing; the folder the ripped file goes to is missing.
    t.title("Green");
    t.mp3File(appPath() + "\\Imported\\" + id + ".mp3");
    QFile::remove(imported + "/" + id + ".mp3");
    EXPECT_EQ(t.newMP3Filename(), id + ".mp3");
    EXPECT_EQ(t.mp3File(), appPath() + "\\Imported\\" + id + ".mp3");
    EXPECT_TRUE(log().contains("Error in CDTrack.newMP3Filename() : could not move"));
    mixDiscMan::setOutputFolder(win(tmp("no such folder")) + "\\");
    EXPECT_EQ(t.newWAVFilename(), id + ".wav");
    EXPECT_EQ(t.wavFile(), appPath() + "\\ripTemp\\" + id + ".wav");
    EXPECT_TRUE(QFile::exists(home() + "/ripTemp/" + id + ".wav"));
    EXPECT_TRUE(log().contains("Error in CDTrack.newWAVFilename() : could not move"));
}
