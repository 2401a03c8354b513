#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "players/mp3man.h"
#include "song/song.h"

namespace {

class CopyNameTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        frmSettings::get()->chkTrackNumFilename->setChecked(true);
        mixDiscMan::setAudioDisc(true);
    }
    void TearDown() override
    {
        mp3man::setDevicesForTests({}, {});
        mixDiscMan::setAudioDisc(true);
        VqTest::TearDown();
    }

    static clsMP3DeviceType deviceType(const QString& name, int method, const QString& pattern = QString())
    {
        clsMP3DeviceType t;
        t.name(name);
        t.fileNamingMethod(method);
        t.customNaming(pattern);
        return t;
    }

    // The example song of the naming rules, booked on player 1 of list 1, "E:\Music\".
    static song exampleSong(int list = 1, const QString& file = "03 - The Quiet Field.mp3")
    {
        song s;
        s.init(5, 4000000, file, file, "C:\\Music\\Lantern Maps", false, "", "");
        s.artist("Tessel Orchard");
        s.album("Lantern Maps");
        s.title("The Quiet Field");
        s.setList(list);
        s.outputDevice(1);
        s.copyPath("E:\\Music\\");
        return s;
    }

    // The copy name song number n gets on a player of a user-made type with that naming.
    static QString nameOnType(int method, const QString& pattern = QString(), int n = 5,
                              const QString& artist = "Tessel Orchard")
    {
        mp3man::setDevicesForTests({"My Player"}, {deviceType("my player", method, pattern)});
        song s = exampleSong();
        s.artist(artist);
        s.setNum(n, false);
        return s.copyFilename();
    }
};

TEST_F(CopyNameTest, DeviceTypeNamingMethods)
{
    EXPECT_EQ(nameOnType(0), "0005-The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(0, "", 12345), "12345-The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(1), "0005");
    EXPECT_EQ(nameOnType(2), "Tessel Orchard-Lantern Maps-The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(2, "", 5, "Ann, Bo & Co"), "Ann_ Bo _ Co-Lantern Maps-The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(3), "The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4), "0005-The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%ar - %ti"), "Tessel Orchard - The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%AR/%TI"), "Tessel Orchard_The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%al %nm %al"), "Lantern Maps 0005 Lantern Maps.mp3");
    EXPECT_EQ(nameOnType(9), "The Quiet Field.mp3"); // unknown method: the stripped name stays
}

TEST_F(CopyNameTest, BuiltInPlayerTypesAndRenumbering)
{
    mp3man::setDevicesForTests({"iPod Shuffle", "Standard"}, {});
    song shuffle = exampleSong();
    shuffle.setNum(5, false);
    EXPECT_EQ(shuffle.copyFilename(), "0005.mp3");

    song s = exampleSong();
    s.outputDevice(2);
    s.setNum(5, false);
    EXPECT_EQ(s.copyFilename(), "0005-The Quiet Field.mp3");
    s.setNum(6, false);
    EXPECT_EQ(s.copyFilename(), "0006-The Quiet Field.mp3");
    s.setNum(7, true); // numbering only
    EXPECT_EQ(s.copyFilename(), "0006-The Quiet Field.mp3");
    frmSettings::get()->chkTrackNumFilename->setChecked(false);
    s.setNum(6, false);
    EXPECT_EQ(s.copyFilename(), "The Quiet Field.mp3");

    // The mix disc follows the same checkbox.
    song m = exampleSong(2);
    m.setNum(8, false);
    EXPECT_EQ(m.copyFilename(), "The Quiet Field.mp3");
    frmSettings::get()->chkTrackNumFilename->setChecked(true);
    m.setNum(8, false);
    EXPECT_EQ(m.copyFilename(), "0008-The Quiet Field.mp3");
}

TEST_F(CopyNameTest, NumberedTitlesLoseTheirNumberOnCopyLists)
{
    const std::vector<std::pair<QString, QString>> cases{{"0005-The Quiet Field", "The Quiet Field"},
                                                         {"2001-Space Waltz", "Space Waltz"},
                                                         {"1-2-3", "1-2-3"},
                                                         {"Abcd-Efg", "Abcd-Efg"},
                                                         {"0000-Zero", "0000-Zero"}};
    for (int list : {1, 2, 3})
        for (const auto& [title, want] : cases) {
            song s = exampleSong(list);
            s.title(title);
            s.setNum(5, false);
            EXPECT_EQ(s.title(), want) << list << " " << title.toStdString();
        }
    song library = exampleSong(0);
    library.title("0005-The Quiet Field");
    library.setNum(5, false);
    EXPECT_EQ(library.title(), "0005-The Quiet Field");
}

TEST_F(CopyNameTest, OfflineFollowsTheCopyOnThePlayerAndTheDisc)
{
    frmSettings::get()->chkTrackNumFilename->setChecked(false);
    song p = exampleSong(1);
    p.setNum(5, false);
    EXPECT_TRUE(p.offline());
    // A file of that name but of another size is some other song's, not this song's copy.
    writeFile(playerDir() + "/Music/The Quiet Field.mp3", "x");
    p.setNum(5, false);
    EXPECT_TRUE(p.offline());
    writeFile(playerDir() + "/Music/The Quiet Field.mp3", QByteArray(4000000, 'x'));
    p.setNum(5, false);
    EXPECT_FALSE(p.offline());
    // The song's own file counts whatever its size (its tag was rewritten on the player).
    song own = exampleSong(1, "The Quiet Field.mp3");
    own.folder("E:\\Music");
    own.fileSize(3999000);
    own.setNum(5, false);
    EXPECT_FALSE(own.offline());

    // Every numbering on the mix disc first marks the song as not copied.
    song m = exampleSong(2);
    m.copyPath("E:\\MUSIC\\");
    m.setNum(5, false);
    EXPECT_FALSE(m.offline());
    m.copyPath(""); // did not fit: the bare name is looked for
    m.outputDevice(-1);
    m.setNum(5, false);
    EXPECT_TRUE(m.offline());

    // A playlist song keeps the state the playlist took from its own file.
    song pl = exampleSong(3);
    pl.copyPath("");
    pl.offline(false);
    pl.setNum(5, false);
    EXPECT_FALSE(pl.offline());
}

TEST_F(CopyNameTest, CopyNamesNeverLeaveTheirFolder)
{
    song s;
    s.copyFilename("..\\..\\Windows\\evil:name?.mp3");
    EXPECT_EQ(s.copyFilename(), "....Windowsevilname.mp3");
    s.copyFilename("..");
    EXPECT_EQ(s.copyFilename(), "_");
    // With no copy name stored the long name is used, made safe the same way.
    song t;
    t.longFilename("..\\up.mp3");
    EXPECT_EQ(t.copyFilename(), "..up.mp3");
    // A custom pattern cannot bring a folder in through the song's details.
    EXPECT_EQ(nameOnType(4, "%ar\\%ti", 5, "..\\..\\x"), "_.._x_The Quiet Field.mp3");
}

// A name made from a song's details never begins with a dot: the copy would be a hidden file.
TEST_F(CopyNameTest, CopyNamesFromDetailsNeverBeginWithADot)
{
    EXPECT_EQ(nameOnType(2, "", 5, ".38 Special"), "38 Special-Lantern Maps-The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%ar - %ti", 5, ".38 Special"), "38 Special - The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%ar - %ti", 5, "+.38 Special"), "38 Special - The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%ar%ti", 5, "..."), "The Quiet Field.mp3");
    EXPECT_EQ(nameOnType(4, "%ar", 5, ""), "_.mp3"); // not ".mp3"
    mp3man::setDevicesForTests({"My Player"}, {deviceType("my player", 3)});
    song s = exampleSong();
    s.title("...And Then");
    s.setNum(5, false);
    EXPECT_EQ(s.copyFilename(), "And Then.mp3");

    // A CD track's copy on a player or the disc, named from the CD database.
    frmSettings::get()->opnGuessMode[1]->setChecked(true);
    frmSettings::get()->chkTrackNumFilename->setChecked(false);
    mp3man::setDevicesForTests({"Standard"}, {});
    for (int list : {1, 2}) {
        song cd;
        cd.init(1, 0, "Track01.cda", "Track01.cda", "D:\\", false, "", QString(88, '0').replace(44, 2, "01"));
        cd.artist("...And You Will Know Us");
        cd.album("Source Tags");
        cd.title("Another Morning");
        if (list == 1)
            mp3man::addSong(cd, "t", true);
        else
            mixDiscMan::addSong(cd, "t", true);
        const songPtr copy = list == 1 ? mp3man::getSongReference(1) : mixDiscMan::songAt(1);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->copyFilename(), QString("And You Will Know Us-Source Tags-01-Another Morning.") +
                                            (list == 1 ? "mp3" : "wav"));
    }
    frmSettings::get()->opnGuessMode[0]->setChecked(true);
    mp3man::clearSongs();
    mp3man::setUnsyncedChanges(false);
    mixDiscMan::reset();
    mixDiscMan::setUnsyncedChanges(false);
}

// A copy goes to players and disc folders formatted FAT: its name holds none of the characters
// such a disk refuses, whether the name came from the disk in its in-program form or as typed,
// and fits in 255 bytes with its extension kept.
TEST_F(CopyNameTest, CopyNamesHoldNoCharacterAFatDiskRefusesAndFitItsLength)
{
    const QString host = "What? Now: *star* \"q\" <a> |b|.mp3";
    const QString inProgram = drives::toWindowsName(host);
    ASSERT_NE(inProgram, host);
    const QString refused = "\"*/:<>?\\|";
    const auto holdsRefused = [&](const QString& name) {
        for (QChar c : name)
            if (refused.contains(c) || refused.contains(QChar(char16_t(c.unicode() - 0xF000))) || c.unicode() < 32)
                return true;
        return false;
    };
    for (const QString& name : {host, inProgram}) {
        song s;
        s.copyFilename(name);
        EXPECT_EQ(s.copyFilename(), "What Now star q a b.mp3") << name.toStdString();
        song unset; // no copy name stored: the long name, made safe the same way
        unset.longFilename(name);
        EXPECT_EQ(unset.copyFilename(), "What Now star q a b.mp3");
        song onDisc = exampleSong(2, name);
        onDisc.setNum(5, false);
        EXPECT_EQ(onDisc.copyFilename(), "0005-What Now star q a b.mp3");
        mp3man::setDevicesForTests({"My Player"}, {deviceType("my player", 4, "%ti %ar")});
        song custom = exampleSong(1, name);
        custom.title(QString(inProgram).chopped(4));
        custom.artist(drives::toWindowsName("A|B"));
        custom.setNum(5, false);
        EXPECT_FALSE(holdsRefused(custom.copyFilename())) << custom.copyFilename().toStdString();
    }

    // Long names are cut to 255 bytes (not characters: a letter of most scripts takes two or
    // three), keep their extension and stay apart.
    const QString stem(300, u'a');
    const QString letters = QString::fromUtf8("Живопись").repeated(19).left(150); // 150 letters, 300 bytes
    const QString words = QString::fromUtf8("Живой ").repeated(25);               // with blanks, 275 bytes
    const struct {
        QString name;
        QString begins;
    } longNames[] = {
        {stem + "x.mp3", "aaaa"},
        {stem + "y.mp3", "aaaa"},
        {letters + ".mp3", QString::fromUtf8("Живопись")},
        {words + ".mp3", QString::fromUtf8("Живой Живой")},
    };
    QStringList made;
    for (const auto& n : longNames) {
        song s;
        s.copyFilename(n.name);
        const QString name = s.copyFilename();
        SCOPED_TRACE(name.toStdString());
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_GE(name.toUtf8().size(), 250);
        EXPECT_TRUE(name.startsWith(n.begins));
        EXPECT_TRUE(name.endsWith(".mp3"));
        EXPECT_FALSE(made.contains(name));
        made << name;
    }
    song c;
    c.copyFilename(QString(251, u'a') + ".mp3"); // 255 bytes: as it is
    EXPECT_EQ(c.copyFilename(), QString(251, u'a') + ".mp3");
}

TEST_F(CopyNameTest, FileSizeAsTheListsCountIt)
{
    toolBox::saveFileType(1, "mp3");
    toolBox::reloadFileTypes();
    registry::saveSetting("velloquin", "mixDisc", "sizeMod_mp3", "1.5");
    mixDiscMan::loadSizeModifiers();
    // A CD track of 3:30: characters 83-86 of its CD id hold the seconds and minutes.
    const QString cdID = QString(44, '0') + "07" + QString(36, '0') + "1E03" + "00";
    ASSERT_EQ(cdID.size(), 88);
    song cd = exampleSong(0, "track07.cda");
    cd.init(5, 44, "track07.cda", "track07.cda", "D:\\", false, "", cdID);
    song mp3 = exampleSong(0);

    struct Case {
        int list;
        bool audioDisc;
        double cda, mp3;
    };
    const std::vector<Case> cases{{0, true, 44, 4000000},       {3, true, 44, 4000000},
                                  {1, true, 4305721, 4000000},  {2, true, 36700160, 6000000},
                                  {2, false, 4305721, 4000000}, {4, true, 0, 0}};
    for (const Case& c : cases) {
        mixDiscMan::setAudioDisc(c.audioDisc);
        cd.setList(c.list);
        mp3.setList(c.list);
        EXPECT_DOUBLE_EQ(cd.fileSize(), c.cda) << c.list << c.audioDisc;
        EXPECT_DOUBLE_EQ(mp3.fileSize(), c.mp3) << c.list << c.audioDisc;
        EXPECT_DOUBLE_EQ(mp3.getTrueFileSize(), 4000000);
    }
}

// A song made for a file has that file's name as its copy name (made device-safe), and keeps it
// when its long name changes later, until a copy name is set; a song without one (read from a
// record) has the long name it holds at the time.
TEST_F(CopyNameTest, TheCopyNameIsTheNameOfTheFileTheSongWasMadeFor)
{
    song s;
    s.init(1, 100, "ONE~1.MP3", "One: first.mp3", "C:\\m", false, "", "");
    const QString made = s.copyFilename();
    EXPECT_FALSE(made.contains(':'));
    s.longFilename("Two.mp3");
    EXPECT_EQ(s.copyFilename(), made);
    const song copy = s;
    EXPECT_EQ(copy.copyFilename(), made);
    s.init(1, 100, "", "Three.mp3", "C:\\m", false, "", "");
    EXPECT_EQ(s.copyFilename(), made);
    s.copyFilename("Mine.mp3");
    EXPECT_EQ(s.copyFilename(), "Mine.mp3");
    EXPECT_EQ(copy.copyFilename(), made);

    song read;
    read.longFilename("Four.mp3");
    EXPECT_EQ(read.copyFilename(), "Four.mp3");
    read.longFilename("Five.mp3");
    EXPECT_EQ(read.copyFilename(), "Five.mp3");
}

TEST_F(CopyNameTest, FinishSyncPointsTheSongAtItsCopy)
{
    song s = exampleSong(1);
    s.setNum(5, false);
    s.finishSync();
    EXPECT_EQ(s.folder(), "E:\\Music");
    EXPECT_EQ(s.storedLongFilename(), "0005-The Quiet Field.mp3");
    EXPECT_EQ(s.storedShortFilename(), "");
    EXPECT_EQ(s.fullFilenameWithPath(false), "E:\\Music\\0005-The Quiet Field.mp3");
}

}
