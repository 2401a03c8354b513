// Songs added to the MP3 Player list in one run are refused and noted as duplicates as when
// each is checked against every listed song, and a run's adds cost about the same whatever the
// list holds already.
#include "playertest.h"
#include "lists/songList.h"

namespace {

class AddRun : public PlayerTest {
protected:
    void TearDown() override
    {
        PlayerTest::TearDown();
        mp3man::setDeviceStatus(0); // the adds marked the player's changes unsynced
    }
    static song songOf(const QString& id, const QString& name, double size, const QString& type = "mp3")
    {
        song s = makeSong(name + "." + type, size);
        s.IDnum(id);
        s.title(id);
        return s;
    }
    // The status line after each add (empty before it), and the list's songs, in order.
    static QStringList addAll(std::vector<song>& songs, const std::function<void(int k)>& between)
    {
        QStringList out;
        for (int k = 0; k < static_cast<int>(songs.size()); ++k) {
            between(k);
            frmMain::get()->lbStatus->setText(QString());
            mp3man::addSong(songs[static_cast<size_t>(k)], "t", true);
            out << QString("%1: %2").arg(songs[static_cast<size_t>(k)].IDnum(), status());
        }
        for (int n = 1; n <= mp3man::getSongCount(); ++n)
            out << mp3man::getSongReference(n)->IDnum();
        return out;
    }
};

// A listed ID number (also one added earlier in the run, one whose song moved, and one of a
// song trashed meanwhile, which may come again) is refused; a listed name and size under
// another ID number is noted (not for a listed CD track), a name in another case or of another
// size is not.
TEST_F(AddRun, SongsAreRefusedAndNotedAsWhenCheckedOneByOne)
{
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1e9);
    const auto make = [] {
        std::vector<song> songs;
        for (const auto& [id, name, size, type] : std::vector<std::tuple<QString, QString, double, QString>>{
                 {"a1", "a", 1000, "mp3"}, {"A1", "a", 1000, "mp3"},   {"a2", "a", 1000, "mp3"},
                 {"a3", "A", 1000, "mp3"}, {"a4", "a", 1001, "mp3"},   {"t1", "Track01", 500, "cda"},
                 {"t2", "Track01", 500, "cda"}, {"a1", "x", 1, "mp3"}, {"b1", "b", 10, "mp3"},
                 {"b2", "b", 10, "mp3"},   {"c1", "c", 20, "mp3"},     {"b1", "y", 1, "mp3"},
                 {"c1", "z", 1, "mp3"},    {"d1", "b", 10, "mp3"}})
            songs.push_back(songOf(id, name, size, type));
        return songs;
    };
    // Between the adds: a move of the list and a trash, which the run's table must follow.
    const auto between = [](int k) {
        if (k == 10)
            mp3man::moveSongWithinList(1, 3, true);
        if (k == 12)
            mp3man::trashSong(mp3man::getSongNumByID("c1"), true);
    };
    std::vector<song> songs = make();
    const QStringList oneByOne = addAll(songs, between);
    mp3man::clearSongs();
    songs = make();
    QStringList inRun;
    {
        const addRun run;
        inRun = addAll(songs, between);
    }
    EXPECT_EQ(inRun.join('\n').toStdString(), oneByOne.join('\n').toStdString());
    EXPECT_TRUE(oneByOne.contains("A1: The song [A1] appears to be a duplicate"));
    EXPECT_TRUE(oneByOne.contains("b1: The song [b1] is already on this list"));
    EXPECT_TRUE(oneByOne.contains("c1: "));
}

// Adding 2,000 songs in a run to a list of 8,000 costs what adding them to an empty list costs:
// each is looked up in the run's tables, not compared with every listed song (no walk along the
// list), and only the songs added take numbers.
TEST_F(AddRun, AnAddCostsTheSameWhateverTheListHolds)
{
    mp3man::setDevicesForTests({"Standard"}, {});
    mp3man::setDeviceSpaceForTests(1, 1e12);
    struct Cost {
        quint64 walks, numbers;
    };
    const auto addSongs = [](int from, int to) {
        const addRun run;
        const Cost before{songList<song>::walks(), song::numbersSet()};
        for (int i = from; i <= to; ++i) {
            song s = songOf(QString("id%1").arg(i), QString("song %1").arg(i), 1000 + i);
            mp3man::addSong(s, "t", true);
        }
        return Cost{songList<song>::walks() - before.walks, song::numbersSet() - before.numbers};
    };
    const Cost empty = addSongs(1, 2000);
    mp3man::clearSongs();
    addSongs(1, 8000);
    const Cost full = addSongs(8001, 10000);
    EXPECT_EQ(mp3man::getSongCount(), 10000);
   
    EXPECT_EQ(full.walks, 0u);
    EXPECT_EQ(empty.walks, 0u);
    EXPECT_EQ(full.numbers, empty.numbers);
    EXPECT_LE(full.numbers, 2000u * 2);
}

} // namespace
