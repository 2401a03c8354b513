#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "platform/FlexGrid.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "mainwindow/listman.h"
#include "platform/textfile.h"
#include "support/fullDisk.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QSet>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dialogs;
using libraryMan::ListingLayout;

namespace {

class ScanTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::setAddRoot(QString());
        libraryMan::setAddOffline(false);
        libraryMan::setAddVolumeLabel(QString());
        mainModule::setOSName("XP");
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        toolBox::saveFileType(2, "ogg");
        frmSettings::get()->chkGuessAuto->setChecked(false);
        frmSettings::get()->chkNoDissolve->setChecked(true); // no status fades: they wait for the clock
        frmSettings::get()->opnDebugLog[0]->setChecked(true);
    }
    void TearDown() override
    {
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        VqTest::TearDown();
    }

    // A small tree on the player drive E:, with one name in two folders and a file of another type.
    void writeTree()
    {
        writeFile(playerDir() + "/a.mp3", "abc");
        writeFile(playerDir() + "/Music/Artist/Song Name.mp3", QByteArray(13, 'x'));
        writeFile(playerDir() + "/Music/Artist/track01.OGG", QByteArray(10, 'x'));
        writeFile(playerDir() + "/Music/Artist/cover.jpg", "jpg");
        writeFile(playerDir() + "/Music/Other/Song Name.mp3", QByteArray(12, 'x'));
        // An ID3v1 tag: title, artist and album in 30 bytes each.
        QByteArray v1 = "TAG" + QByteArray(125, 0);
        v1.replace(3, 6, "Tagged");
        v1.replace(33, 7, "Tessera");
        v1.replace(63, 8, "Lanterns");
        writeFile(playerDir() + "/Music/Tagged/t.mp3", QByteArray(100, 'x') + v1);
    }
    // folder|long name|size of every library song, in library order.
    static QStringList songs()
    {
        QStringList out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
            songPtr s = libraryMan::songAt(n);
            out << s->folder() + "|" + s->longFilename() + "|" + QString::number(s->getTrueFileSize());
        }
        return out;
    }
    static QStringList readLines(const QString& path)
    {
        QStringList lines;
        textfile::readLines(path, lines);
        return lines;
    }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    static QString status() { return frmMain::get()->lbStatus->text(); }
};

const QStringList kTreeSongs = {"E:|a.mp3|3", "E:\\Music\\Artist|Song Name.mp3|13", "E:\\Music\\Artist|track01.OGG|10",
                                "E:\\Music\\Other|Song Name.mp3|12", "E:\\Music\\Tagged|t.mp3|228"};

TEST_F(ScanTest, RealScanAddsEverySongOnceAndASecondScanFindsNothing)
{
    writeTree();
    frmSettings::get()->chkGuessAuto->setChecked(true);
    libraryMan::setAddRoot("E:\\");
    libraryMan::setAddOffline(true);
    libraryMan::setAddVolumeLabel("PLAYER1");
    expectMsgBox("Done, save library now?", vbNo);
    libraryMan::addToLibrary();

    EXPECT_EQ(songs(), kTreeSongs);
    for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
        songPtr s = libraryMan::songAt(n);
        EXPECT_EQ(s->getNum(), n);
        EXPECT_TRUE(s->offline());
        EXPECT_EQ(s->volumeLabel(), "PLAYER1");
        EXPECT_EQ(s->storedShortFilename(), ""); // the listing shows no separate short names
        EXPECT_FALSE(s->IDnum().isEmpty());
    }
    songPtr tagged = libraryMan::songAt(5);
    EXPECT_EQ(tagged->getID3TagVersion(), 1);
    EXPECT_EQ(tagged->title(), "Tagged");
    EXPECT_EQ(tagged->artist(), "Tessera");
    EXPECT_EQ(tagged->album(), "Lanterns");
    EXPECT_EQ(status(), "Analyzing ID3 tags [5 / 5 songs] [4 No Tags] [0 v1 Tags] [0 v2 Tags]");
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_FALSE(QFile::exists(home() + "/dir.lst"));
    // Songs in several folders: guesses by folder structure.
    EXPECT_TRUE(frmSettings::get()->opnGuessMode[0]->isChecked());
    EXPECT_TRUE(log().contains("Guessing the guess mode...\r\n"));
    EXPECT_TRUE(log().contains(" -> Setting guess mode to folder structure"));

    // Every file is known now, also those in the drive's root. The status line says so, not
    // that the list is still awaited.
    expectMsgBox("Couldn't find any new music", vbOK);
    libraryMan::addToLibrary();
    EXPECT_EQ(songs(), kTreeSongs);
    EXPECT_EQ(status(), "Couldn't find any new music");
    EXPECT_TRUE(QFile::exists(home() + "/dir.lst")); // kept for a look at what was found
}

// A disk as Linux holds it: names that are not text, a second disk linked in, a link back up
// and a pipe named like a song.
TEST_F(ScanTest, NamesThatAreNotTextAndFoldersBehindLinksAreScannedAsThemselves)
{
    const QByteArray e = playerDir().toUtf8();
    struct Removed {
        QByteArray root;
        ~Removed() // Qt's own removal passes over names that are not text
        {
            ::nftw(root.constData(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
                   16, FTW_DEPTH | FTW_PHYS);
        }
    } removed{e};
    const auto makeRaw = [](const QByteArray& path, const QByteArray& content) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
    };
    QByteArray v1 = "TAG" + QByteArray(125, 0);
    v1.replace(3, 4, "Joga");
    makeRaw(e + "/Bj\xf6rk.mp3", QByteArray(100, 'x') + v1);
    ASSERT_EQ(::mkdir(e + "/Alb\xe9", 0755), 0);
    makeRaw(e + "/Alb\xe9/in.mp3", "in!");
    writeFile(tmp("disk2/Jazz/j.mp3"), "jj");
    ASSERT_EQ(::symlink(tmp("disk2/Jazz").toUtf8().constData(), e + "/extlink"), 0);
    ASSERT_EQ(::symlink("..", e + "/Alb\xe9/loop"), 0);
    ASSERT_EQ(::mkfifo(e + "/pipe.mp3", 0644), 0);

    libraryMan::setAddRoot("E:");
    expectMsgBox("Done, save library now?", vbNo);
    libraryMan::addToLibrary();
    EXPECT_EQ(songs(), QStringList({"E:|Bj" + QString(QChar(0xF0F6)) + "rk.mp3|228", "E:\\Alb" + QString(QChar(0xF0E9)) + "|in.mp3|3",
                                    "E:\\extlink|j.mp3|2"}));
    ASSERT_EQ(libraryMan::getSongCount(), 3);
    EXPECT_EQ(libraryMan::songAt(1)->title(), "Joga"); // its tag read from the file itself
}

// A name holding a line break is a name like any other, in both listing layouts: its file is
// added and opened by its path (its tag read, its short name found), shown with the break
// written out, and saved and opened again as itself.
TEST_F(ScanTest, NamesHoldingLineBreaksAreAddedAndShownWithTheBreakWrittenOut)
{
    QByteArray v1 = "TAG" + QByteArray(125, 0);
    v1.replace(3, 5, "Break");
    writeFile(playerDir() + "/Breaks/bad\nname.mp3", QByteArray(100, 'x') + v1);
    writeFile(playerDir() + "/Breaks/plain.mp3", "ok");
    writeFile(playerDir() + "/Breaks/two\r\nlines/in\r.mp3", "in!");
    const QString lf = drives::toWindowsName("\n"), cr = drives::toWindowsName("\r");
    ASSERT_EQ(lf, QString(QChar(0xF00A)));
    const QStringList expected = {"E:\\Breaks|bad" + lf + "name.mp3|228", "E:\\Breaks|plain.mp3|2",
                                  "E:\\Breaks\\two" + cr + lf + "lines|in" + cr + ".mp3|3"};
    listman::switchMode(0);
    for (const char* os : {"XP", "98"}) {
        SCOPED_TRACE(os);
        mainModule::setOSName(os);
        libraryMan::closeLibrary(false);
        QFile::remove(tmp("lib.vql"));
        expectSaveFile("New Library", win(tmp("lib.vql")));
        ASSERT_TRUE(libraryMan::newLibrary());
        libraryMan::setAddRoot("E:\\Breaks");
        expectMsgBox("Done, save library now?", vbYes);
        libraryMan::addToLibrary();
        ASSERT_EQ(songs(), expected);
        for (int n = 1; n <= 3; ++n) {
            const songPtr s = libraryMan::songAt(n);
            EXPECT_EQ(fs::length(s->folder() + "\\" + s->longFilename()), s->getTrueFileSize());
            EXPECT_EQ(fs::length(s->folder() + "\\" + s->shortFilename()), s->getTrueFileSize());
        }
        EXPECT_EQ(libraryMan::songAt(1)->title(), "Break");
        FlexGrid* grid = frmMain::get()->grid;
        EXPECT_EQ(grid->shownText(1, 7), "bad\\x0Aname.mp3");
        EXPECT_EQ(grid->shownText(3, 7), "in\\x0D.mp3");
        EXPECT_EQ(grid->shownText(3, 8), "E:\\Breaks\\two\\x0D\\x0Alines");
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        EXPECT_EQ(songs(), expected);
    }
}

TEST_F(ScanTest, OlderLayoutScanGivesTheSameSongsAndTellsTwoFoldersApart)
{
    writeTree();
    mainModule::setOSName("98");
    libraryMan::setAddRoot("E:");
    expectMsgBox("Done, save library now?", vbNo);
    libraryMan::addToLibrary();

    // The same song in two folders is two songs here too.
    EXPECT_EQ(songs(), kTreeSongs);
    EXPECT_EQ(libraryMan::songAt(2)->storedShortFilename(), "SONGNA~1.MP3");
    EXPECT_TRUE(log().contains("Using windows 98 compatible function: libraryMan.addToLibrary98"));
    EXPECT_FALSE(log().contains("Guessing the guess mode")); // the switch is off
}

TEST_F(ScanTest, FortyNewSongsInOneFolderShowTheTagPassAndGuessByFilename)
{
    for (int i = 1; i <= 40; ++i)
        writeFile(playerDir() + QString("/Album/%1.mp3").arg(i, 2, 10, QChar('0')), "x");
    frmSettings::get()->chkGuessAuto->setChecked(true);
    frmSettings::get()->opnGuessMode[0]->setChecked(true);
    libraryMan::setAddRoot("E:\\Album");
    expectMsgBox("Done, save library now?", vbNo);
    libraryMan::addToLibrary();

    ASSERT_EQ(libraryMan::getSongCount(), 40);
    EXPECT_EQ(libraryMan::songAt(1)->longFilename(), "01.mp3");
    EXPECT_TRUE(frmSettings::get()->opnGuessMode[1]->isChecked());
    EXPECT_TRUE(log().contains(" -> Setting guess mode to filename structure"));
    // The label shows the last song with the counts of the 39 before it.
    EXPECT_EQ(status(), "Analyzing ID3 tags [40 / 40 songs] [39 No Tags] [0 v1 Tags] [0 v2 Tags]");
    EXPECT_EQ(libraryMan::tagPassStatus(1, 40, {0, 0, 0}), "Analyzing ID3 tags [1 / 40 songs] [0 No Tags] [0 v1 Tags] [0 v2 Tags]");
    EXPECT_EQ(libraryMan::tagPassStatus(12, 1500, {3, 0, 8}), "Analyzing ID3 tags [12 / 1500 songs] [3 No Tags] [0 v1 Tags] [8 v2 Tags]");
}

// A listing the command processor could not write whole is refused, naming the folder and why:
// a folder where the listing goes, or a program folder that fills up while a folder of 120 songs
// is listed. Nothing is added; with room the same scan adds every song.
TEST_F(ScanTest, AListingThatIsNotWholeIsRefusedAndAddsNothing)
{
    writeTree();
    QDir().mkpath(home() + "/dir.lst"); // neither written nor read
    libraryMan::setAddRoot("E:");
    expectMsgBox("The folder E: could not be listed whole: the listing " + appPath() +
                     "\\dir.lst could not be read.\r\nNothing was added to the library.",
                 vbOK);
    libraryMan::addToLibrary();
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(status(), "The folder E: could not be listed whole: the listing " + appPath() + "\\dir.lst could not be read");
    QDir(home() + "/dir.lst").removeRecursively();

    for (int i = 1; i <= 120; ++i)
        writeFile(playerDir() + QString("/Many/A song with a rather long name %1.mp3").arg(i, 3, 10, QChar('0')), "x");
    libraryMan::setAddRoot("E:\\Many");
    expectMsgBox("The folder E:\\Many could not be listed whole: the command processor could not write the listing " +
                     appPath() + "\\dir.lst.\r\nNothing was added to the library.",
                 vbOK);
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        libraryMan::addToLibrary();
    }
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_FALSE(libraryMan::isDirty());

    expectMsgBox("Done, save library now?", vbNo);
    libraryMan::addToLibrary();
    EXPECT_EQ(libraryMan::getSongCount(), 120);
}

TEST_F(ScanTest, NoKnownTypesListsNothing)
{
    toolBox::clearFileTypes();
    writeTree();
    libraryMan::setAddRoot("E:");
    expectMsgBox("Couldn't find any new music", vbOK);
    libraryMan::addToLibrary();
    EXPECT_EQ(libraryMan::getSongCount(), 0);
}

TEST_F(ScanTest, SaveQuestionYesSavesTheLibrary)
{
    writeFile(playerDir() + "/one.mp3", "1");
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    libraryMan::setAddRoot("E:");
    expectMsgBox("Done, save library now?", vbYes);
    libraryMan::addToLibrary();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_TRUE(readFile(tmp("lib.vql")).contains("one.mp3"));
}

TEST_F(ScanTest, AnExitConfirmedWhileTheFolderIsListedEndsTheScanWithoutAWord)
{
    // A folder with nothing new (the scan would say so in a box), and one with a new song (it
    // would ask whether to save): the user confirms File > Exit while the listing is made, or
    // once the songs are listed and their tags are read.
    writeTree();
    const struct {
        const char* name;
        bool somethingNew;
        bool whileTagsAreRead;
    } cases[] = {
        {"nothing new", false, false}, {"a new song", true, false}, {"while the tags are read", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool somethingNew = c.somethingNew;
        // The exit before stored the settings (the file types with them).
        toolBox::clearFileTypes();
        toolBox::saveFileType(1, "mp3");
        libraryMan::setAddRoot(somethingNew ? "E:\\Music\\Tagged" : "E:\\Music\\Empty");
        QDir().mkpath(playerDir() + "/Music/Empty");
        frmMain* m = frmMain::get();
        libraryMan::setDirty(true); // the exit question has something to say
        const qsizetype askedBefore = asked().size();
        bool confirmed = false;
        QTimer exit;
        QObject::connect(&exit, &QTimer::timeout, m, [&] {
            if (c.whileTagsAreRead && !status().startsWith("Analyzing ID3 tags"))
                return;
            exit.stop();
            expectMsgBox("Are you sure you wish to exit? Warnings:", vbOK);
            m->menuItem("mnuFileExit")->trigger();
            confirmed = true;
        });
        exit.start(0);
        libraryMan::addToLibrary();
        exit.stop();
        ASSERT_TRUE(confirmed) << log().toStdString();
        // Nothing was asked after the exit question (the fixture fails on any question); the
        // shut-down runs its stages and "Goodbye!" stands.
        QElapsedTimer waited; // only a bound for stages that never come
        waited.start();
        while (m->endStage() < 4 && waited.elapsed() < 60000)
            doEvents();
        EXPECT_EQ(m->endStage(), 4);
        EXPECT_EQ(status(), "Goodbye!");
        EXPECT_EQ(asked().size(), askedBefore + 1);
        // Once listed, the songs are in the list (not saved); before, none is.
        EXPECT_EQ(libraryMan::getSongCount(), c.whileTagsAreRead ? 1 : 0);
        EXPECT_FALSE(QFile::exists(home() + "/dir.lst"));
        // The next case starts with a main window of its own.
        frmMain::unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// While the folder is listed the window answers: a command that would replace, close or save the
// library is refused with a word, and the songs found go into the library the scan began with.
TEST_F(ScanTest, ALibraryCommandWhileTheFolderIsListedIsRefusedAndTheSongsGoWhereTheScanBegan)
{
    writeTree();
    const QByteArray other = "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:other1\r\n title:Other\r\n</song>\r\n";
    writeFile(tmp("other.vql"), other);
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    libraryMan::setAddRoot("E:\\Music\\Tagged");
    const QString refusal = "Songs are still being added to the library. Try again when that has finished.";
    QStringList said;
    QTimer::singleShot(0, frmMain::get(), [&] {
        libraryMan::openLibrary(win(tmp("other.vql")));
        said << status();
        libraryMan::newLibrary();
        said << status();
        libraryMan::saveLibrary();
        said << status();
    });
    expectMsgBox("Done, save library now?", vbYes);
    libraryMan::addToLibrary();
    EXPECT_EQ(said, QStringList({refusal, refusal, refusal}));
    EXPECT_EQ(libraryMan::getLibraryFile(), win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->longFilename(), "t.mp3");
    EXPECT_TRUE(readFile(tmp("lib.vql")).contains("t.mp3"));
    EXPECT_EQ(readFile(tmp("other.vql")), other);
}

// A scan of 2,000 files within one second gives each song a number of its own: the save writes
// 2,000 different ID numbers, and every song trashed and restored comes back.
TEST_F(ScanTest, ScannedSongsEachHaveANumberOfTheirOwnAndAllComeBackFromTheTrash)
{
    fixClock(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0)));
    for (int i = 1; i <= 2000; ++i)
        writeFile(playerDir() + QString("/Many/%1.mp3").arg(i, 4, 10, QChar('0')), "x");
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    libraryMan::setAddRoot("E:\\Many");
    expectMsgBox("Done, save library now?", vbYes);
    libraryMan::addToLibrary();
    ASSERT_EQ(libraryMan::getSongCount(), 2000);
    QSet<QString> saved;
    int lines = 0;
    for (const QByteArray& line : readFile(tmp("lib.vql")).split('\n'))
        if (line.startsWith(" IDnum:")) {
            saved.insert(QString::fromUtf8(line.mid(7)).trimmed());
            ++lines;
        }
    EXPECT_EQ(lines, 2000);
    EXPECT_EQ(saved.size(), 2000);

    const QStringList scanned = songs();
    listman::switchMode(3); // the library's grid is not drawn at every song
    libraryMan::checkAll(true);
    expectMsgBox("Delete audio files as well", vbNo);
    libraryMan::trashCheckedSongs();
    ASSERT_EQ(libraryMan::getSongCount(), 0);
    ASSERT_EQ(trashMan::getCount(), 2000);
    trashMan::restoreAll();
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_EQ(libraryMan::getSongCount(), 2000);
    EXPECT_TRUE(songs() == scanned); // each one back in its place
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        EXPECT_EQ(libraryMan::getSongNumByID(libraryMan::songAt(n)->IDnum()), n);
    listman::switchMode(0);
}

TEST(ScanCommand, BothLayoutsQuoteOnlyCleanedValues)
{
    const QString out = "C:\\prog\\dir.lst";
    EXPECT_EQ(libraryMan::scanCommand(ListingLayout::NT, "E:\\Music", {"mp3", "ogg"}, out),
              "dir \"E:\\Music\\*.mp3\";\"E:\\Music\\*.ogg\" /X /s /-c /on > \"C:\\prog\\dir.lst\"");
    EXPECT_EQ(libraryMan::scanCommand(ListingLayout::NT, "E:", {"mp3"}, out),
              "dir \"E:\\*.mp3\" /X /s /-c /on > \"C:\\prog\\dir.lst\"");
    EXPECT_EQ(libraryMan::scanCommand(ListingLayout::NT, "E:", {}, out), "dir  /X /s /-c /on > \"C:\\prog\\dir.lst\"");
    EXPECT_EQ(libraryMan::scanCommand(ListingLayout::Win9x, "E:\\Music", {"mp3"}, out),
              "dir \"E:\\Music\\*.*\" /s /on > \"C:\\prog\\dir.lst\"");
    // A root that tries to end the quotes and redirect stays one quoted argument.
    EXPECT_EQ(libraryMan::scanCommand(ListingLayout::NT, "E:\\a\" > \"C:\\x|y\r\nrem", {"mp3"}, out),
              "dir \"E:\\a  C:\\xyrem\\*.mp3\" /X /s /-c /on > \"C:\\prog\\dir.lst\"");
}

QStringList fields(const std::vector<libraryMan::ListedFile>& files, bool withShort)
{
    QStringList out;
    for (const auto& f : files)
        out << f.folder + "|" + f.longName + "|" + QString::number(f.size, 'f', 0) + (withShort ? "|" + f.shortName : "");
    return out;
}

TEST(ListingParse, GoldenListingsOfBothLayoutsGiveTheSameSongs)
{
    QStringList nt, old;
    QFile a(QString(VQ_TEST_DATA) + "/dir_nt.lst"), b(QString(VQ_TEST_DATA) + "/dir_9x.lst");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    nt = textfile::splitLines(textfile::decode(a.readAll()));
    old = textfile::splitLines(textfile::decode(b.readAll()));
    const QStringList types = {"mp3", "ogg"};
    const QStringList expected = {"E:\\|b.MP3|3", "E:\\|Song Name.mp3|4567890", "E:\\Music\\Artist|A long song name too.mp3|13",
                                  "E:\\Music\\Artist|A long song name.mp3|12", "E:\\Music\\Artist|track01.ogg|10"};
    EXPECT_EQ(fields(libraryMan::parseListing(nt, ListingLayout::NT, types), false).join(";").toStdString(),
              expected.join(";").toStdString());
    EXPECT_EQ(fields(libraryMan::parseListing(old, ListingLayout::Win9x, types), false).join(";").toStdString(),
              expected.join(";").toStdString());
}

TEST(ListingParse, ColumnsOfFileLines)
{
    // Columns 1-20 date and time, 21-39 the size right-aligned, 40-52 the short name, 53 on the long name.
    auto nt = [](const QString& head, const QString& size, const QString& shortName, const QString& longName) {
        return head + size.rightJustified(19) + shortName.leftJustified(13) + longName;
    };
    const QString date = "12/31/2004  11:59 PM";
    struct Case {
        ListingLayout layout;
        QStringList types;
        QString line;
        QString expected; // folder|long|size|short, or "" for no file line
    } cases[] = {
        // Size right-aligned in 21-39, short name padded in 40-52, long name from 53.
        {ListingLayout::NT, {"mp3"}, nt(date, "4567890", "SONGNA~1.MP3", "Song Name.mp3"), "F|Song Name.mp3|4567890|SONGNA~1.MP3"},
        // A name that is its own short name: blank short-name columns.
        {ListingLayout::NT, {"mp3"}, nt(date, "12", "", "A.MP3"), "F|A.MP3|12|"},
        // Only files of the music types are songs, whatever the command listed.
        {ListingLayout::NT, {"mp3"}, nt(date, "12", "", "debug.log"), ""},
        {ListingLayout::NT, {"mp3"}, nt(date, "12", "", "mp3"), ""},
        {ListingLayout::NT, {}, nt(date, "12", "", "A.MP3"), ""},
        // Another date separator: no file line.
        {ListingLayout::NT, {}, nt("31.12.2004  23:59", "12", "", "A.MP3"), ""},
        {ListingLayout::NT, {}, "               2 File(s)        4567893 bytes", ""},
        // Extension column upper case matches a lower-case type; grouped size.
        {ListingLayout::Win9x, {"mp3"}, "SONGNA~1 MP3     4,567,890  12-31-04 11:59p Song Name.mp3", "F|Song Name.mp3|4567890|SONGNA~1.MP3"},
        {ListingLayout::Win9x, {"flac"}, "SONG     FLA         1,000  12-31-04 11:59p song.flac", ""},
        {ListingLayout::Win9x, {"mp3"}, "PIC      JPG             9  01-02-05 12:05a pic.jpg", ""},
    };
    for (const Case& c : cases) {
        const QString dirLine = c.layout == ListingLayout::NT ? " Directory of F" : "Directory of F";
        const auto files = libraryMan::parseListing({dirLine, c.line}, c.layout, c.types);
        EXPECT_EQ(fields(files, true).join(";").toStdString(), c.expected.toStdString()) << c.line.toStdString();
    }
}

// A command refused while the scan reads the tags stays readable on the status line: the tag
// pass's next count does not write over it at once.
TEST_F(ScanTest, ARefusalWhileTheTagsAreReadStaysOnTheStatusLine)
{
    for (int i = 1; i <= 5; ++i)
        writeFile(playerDir() + QString("/Album/%1.mp3").arg(i), "x");
    expectSaveFile("New Library", win(tmp("lib.vql")));
    ASSERT_TRUE(libraryMan::newLibrary());
    libraryMan::setAddRoot("E:\\Album");
    const QString refusal = "Songs are still being added to the library. Try again when that has finished.";
    QStringList said; // at the refusal, and at the tag pass's next count
    QElapsedTimer sinceRefusal;
    qint64 nextTurnAfter = -1;
    QTimer save;
    QObject::connect(&save, &QTimer::timeout, frmMain::get(), [&] {
        if (said.isEmpty()) {
            if (!status().startsWith("Analyzing ID3 tags [1 / 5 songs]"))
                return;
            libraryMan::saveLibrary();
            said << status();
            sinceRefusal.start();
            // The count shows again once a hundredth of a second has passed.
            QThread::msleep(20);
            return;
        }
        save.stop();
        nextTurnAfter = sinceRefusal.elapsed();
        said << status();
    });
    save.start(0);
    expectMsgBox("Done, save library now?", vbNo);
    libraryMan::addToLibrary();
    save.stop();
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[0], refusal);
    // (A turn that came seconds later, on a stalled machine, may show the count again.)
    if (nextTurnAfter < 2000)
        EXPECT_EQ(said[1], refusal);
    EXPECT_EQ(libraryMan::getSongCount(), 5);
}

}
