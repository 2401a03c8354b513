#include "mainWindowTest.h"
#include "core/mainModule.h"
#include "players/mp3man.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "support/fileHold.h"
#include "support/loopMeter.h"
#include "lists/songList.h"
#include <QRegularExpression>
#include <QDirIterator>
#include <QTimer>

// Songs sent from the MP3 player to the library, dragged in the main window, with "Copy song
// file to my Hard Drive" on: the copy is made by the batch interpreter into the import folder.
namespace {
class SendToLibrary : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        mp3man::clearSongs();
        mp3man::setDevicesForTests({"Standard"}, {});
        mp3man::setDeviceSpaceForTests(1, 1e9);
        frmSettings* s = frmSettings::get();
        s->chkNoDissolve->setChecked(true);
        s->chkConfirmMove->setChecked(false);
        s->chkTrackNumFilename->setChecked(false);
        s->chkShowBat->setChecked(false);
        s->chkLibHDDCopy->setChecked(true);
        s->chkAskLibHDDCopyPath->setChecked(false);
        libraryMan::setHDDCopyPath(win(tmp("lib/import")));
    }
    void TearDown() override
    {
        libraryMan::setHDDCopyPath(QString());
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        MainWindowTest::TearDown();
    }

    // A song of the player's file `name` (made with `bytes`), added to the MP3 Player list.
    QString addPlayerSong(const QString& name, const QByteArray& bytes, const QString& id = QString())
    {
        writeFile(playerDir() + "/" + name, bytes);
        song s;
        s.init(1, double(bytes.size()), name, name, "E:", false, "PLAYER1", QString());
        if (!id.isEmpty())
            s.IDnum(id);
        s.title("Tune");
        mp3man::addSong(s, "f", true);
        return s.IDnum();
    }
    // Drags the first row of the MP3 Player list onto the Library button.
    void dragFirstRowToLibrary() { dragRowToLibrary(1); }
    void dragRowToLibrary(int row, int mode = 1)
    {
        listman::switchMode(mode);
        const int y = 270 * row + 135;
        f->gridMouseDown(1, 0, 1000, y);
        f->gridMouseMove(1, 0, 1000, y + 300);
        PictureBox* target = f->picMode[0];
        f->gridMouseMove(1, 0, ui::left(target) + 100 - ui::left(f->grid), ui::top(target) + 100 - ui::top(f->grid));
        f->gridMouseUp(1, 0, 0, 0);
    }
    // Every file under the test's folder outside the program folder, with its size.
    QStringList files() const
    {
        registry::waitWritten(); // the settings file as the changes made so far leave it
        QStringList out;
        QDirIterator it(tmp(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(home() + "/"))
                out << path.mid(tmp().size()) + " " + QString::number(QFileInfo(path).size());
        }
        out.sort();
        return out;
    }
};
}

TEST_F(SendToLibrary, ASongTheLibraryRefusesIsNeitherCopiedNorRepointed)
{
    writeFile(tmp("music/Tune.mp3"), "library's own");
    QByteArray lib = "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:tune1\r\n title:Tune\r\n path:" + win(tmp("music")).toUtf8() +
                     "\r\n longFilename:Tune.mp3\r\n size:13\r\n offline:false\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), lib);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    libraryMan::setDirty(false);
    addPlayerSong("0001 Tune.mp3", "the player's copy", "tune1");
    const QStringList before = files();

    dragFirstRowToLibrary();
    EXPECT_TRUE(debugLog().contains("Adding songs to mode #0 from mode #1")) << debugLog().toStdString();
    EXPECT_EQ(f->lbStatus->text(), "The song [Tune] is already on this list");
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    songPtr entry = libraryMan::songAt(1);
    EXPECT_EQ(entry->folder(), win(tmp("music")));
    EXPECT_EQ(entry->longFilename(), "Tune.mp3");
    EXPECT_FALSE(entry->offline());
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_EQ(files(), before); // nothing copied into the import folder
    EXPECT_FALSE(debugLog().contains("Copying "));
}

TEST_F(SendToLibrary, ACopyNameThatLeavesTheImportFolderIsRefused)
{
    // Through the window: the player's file "1 .." would be stored as "..", beside the folder.
    writeFile(tmp("lib/import/keep.mp3"), "kept");
    addPlayerSong("1 ..", "hostile");
    const QStringList before = files();
    dragFirstRowToLibrary();
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true), "E:\\1 ..");
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(debugLog().contains(" -> Error: 52 Bad file name or number")) << debugLog().toStdString();

    // The copy by itself, through the batch interpreter, for a table of names: the song's file
    // is the player's "src.mp3", its long name the hostile one. The library entry stays put.
    writeFile(playerDir() + "/src.mp3", "source");
    const QString hostile[] = {"1 ..", "07 .", "\"\"", "1 \"..\"", "..|", "1 ..\\escape.mp3", "..\\escape.mp3",
                               "sub\\..\\..\\escape.mp3", "1 ../escape.mp3", "...", " . ", "1 \"\"",
                               "..\\..\\escape.mp3"};
    const QStringList unchanged = files();
    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        clearLog();
        song s;
        s.init(1, 6, "src.mp3", name, "E:", false, "PLAYER1", QString());
        s.IDnum(libraryMan::songAt(1)->IDnum());
        libraryMan::copySongToHDD(s, true);
        EXPECT_TRUE(debugLog().contains(" -> Error: 52 Bad file name or number")) << debugLog().toStdString();
        EXPECT_EQ(files(), unchanged);
        EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true), "E:\\1 ..");
    }

    // A plain name still arrives, under its name without the order number.
    song s;
    s.init(1, 6, "src.mp3", "03 - Fine.mp3", "E:", false, "PLAYER1", QString());
    s.IDnum(libraryMan::songAt(1)->IDnum());
    libraryMan::copySongToHDD(s, true);
    EXPECT_EQ(readFile(tmp("lib/import/Fine.mp3")), "source");
    EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true), win(tmp("lib/import")) + "\\Fine.mp3");
}

TEST_F(SendToLibrary, ACopyNameTheBatchCleansNeverOverwritesAnotherFile)
{
    // The player's "a"b.mp3" arrives as "ab.mp3", the name its batch line can hold; the import
    // folder holds another song under that name already.
    writeFile(tmp("lib/import/ab.mp3"), "another song");
    addPlayerSong("a\"b.mp3", "the player's own");
    dragFirstRowToLibrary();
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(readFile(tmp("lib/import/ab.mp3")), "another song");
    EXPECT_EQ(readFile(tmp("lib/import/ab (2).mp3")), "the player's own");
    const songPtr entry = libraryMan::songAt(1);
    EXPECT_EQ(entry->fullFilenameWithPath(true), win(tmp("lib/import")) + "\\ab (2).mp3");
    EXPECT_FALSE(entry->offline());
    EXPECT_TRUE(debugLog().contains(" -> done")) << debugLog().toStdString();
    EXPECT_FALSE(debugLog().contains("Destination file doesn't exist")) << debugLog().toStdString();

    // The copy by itself, through the batch interpreter: the player's file "src.mp3" under long
    // names that the batch cleans to "ab.mp3". The same song again overwrites only its own copy;
    // another song gets a number of its own.
    writeFile(playerDir() + "/src.mp3", "source");
    for (const QString& name : {QString("a<b>.mp3"), QString("07 - a|b.mp3")}) {
        SCOPED_TRACE(name.toStdString());
        song s;
        s.init(1, 6, "src.mp3", name, "E:", false, "PLAYER1", QString());
        s.IDnum(entry->IDnum());
        libraryMan::copySongToHDD(s, true);
        EXPECT_EQ(readFile(tmp("lib/import/ab.mp3")), "another song");
        EXPECT_EQ(readFile(tmp("lib/import/ab (2).mp3")), "source");
        EXPECT_FALSE(QFile::exists(tmp("lib/import/ab (3).mp3")));
        EXPECT_EQ(entry->fullFilenameWithPath(true), win(tmp("lib/import")) + "\\ab (2).mp3");
    }
    song other;
    other.init(1, 6, "src.mp3", "a\"b.mp3", "E:", false, "PLAYER1", QString());
    ASSERT_TRUE(libraryMan::addSongObject(other, "false"));
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    libraryMan::copySongToHDD(other, true);
    EXPECT_EQ(readFile(tmp("lib/import/ab (2).mp3")), "source");
    EXPECT_EQ(readFile(tmp("lib/import/ab (3).mp3")), "source");
    EXPECT_EQ(libraryMan::songAt(2)->fullFilenameWithPath(true), win(tmp("lib/import")) + "\\ab (3).mp3");
    EXPECT_EQ(entry->fullFilenameWithPath(true), win(tmp("lib/import")) + "\\ab (2).mp3");
}

TEST_F(SendToLibrary, AfterTheNineHundredAndNinetyNinthNumberedCopyTheCopyIsRefused)
{
    // The import folder holds "ab.mp3" and "ab (2).mp3" .. "ab (999).mp3", each another song's.
    writeFile(tmp("lib/import/ab.mp3"), "another song");
    for (int n = 2; n <= 999; ++n)
        writeFile(tmp("lib/import/ab (" + QString::number(n) + ").mp3"), "song " + QByteArray::number(n));
    writeFile(playerDir() + "/ab.mp3", "the player's own");
    song s;
    s.init(1, 16, "ab.mp3", "ab.mp3", "E:", false, "PLAYER1", QString());
    ASSERT_TRUE(libraryMan::addSongObject(s, "false"));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    const QStringList before = files();

    // Every number is taken: refused, nothing written, the entry still names the player's file.
    libraryMan::copySongToHDD(s, true);
    EXPECT_TRUE(debugLog().contains(" -> Error: 58 File already exists")) << debugLog().toStdString();
    EXPECT_FALSE(debugLog().contains(" -> done")) << debugLog().toStdString();
    const QStringList after = files();
    QStringList changed;
    for (const QString& line : after)
        if (!before.contains(line))
            changed << line;
    for (const QString& line : before)
        if (!after.contains(line))
            changed << line;
    EXPECT_TRUE(changed.isEmpty()) << "files changed: " << changed.join(", ").toStdString();
    EXPECT_EQ(readFile(tmp("lib/import/ab (999).mp3")).toStdString(), "song 999");
    EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true).toStdString(), "E:\\ab.mp3");

    // With the last number free, the copy takes it.
    clearLog();
    QFile::remove(tmp("lib/import/ab (999).mp3"));
    libraryMan::copySongToHDD(s, true);
    EXPECT_TRUE(debugLog().contains(" -> done")) << debugLog().toStdString();
    EXPECT_EQ(readFile(tmp("lib/import/ab (999).mp3")).toStdString(), "the player's own");
    EXPECT_EQ(readFile(tmp("lib/import/ab (998).mp3")).toStdString(), "song 998");
    EXPECT_EQ(readFile(tmp("lib/import/ab.mp3")).toStdString(), "another song");
    EXPECT_EQ(libraryMan::songAt(1)->fullFilenameWithPath(true).toStdString(),
              (win(tmp("lib/import")) + "\\ab (999).mp3").toStdString());
}

TEST_F(SendToLibrary, TwoCopiesOfOneCleanedNameAtOnceEndInFilesOfTheirOwn)
{
    // Two player files that both come home as "Song.mp3". The first copy's batch is held as it
    // opens its file (taken hold of once the program has logged the copy, before it starts the
    // batch); meanwhile the second song is dragged, and its copy chooses its name and ends. Only
    // then does the first copy go on.
    addPlayerSong("0001 Song.mp3", "the first song");
    addPlayerSong("0002 Song.mp3", "the second song");
    ASSERT_EQ(mp3man::getSongCount(), 2);
    FileHoldWhen first(playerDir() + "/0001 Song.mp3", [this] { return debugLog().contains("0001 Song.mp3 to "); });
    bool secondDragged = false, firstCopyThere = true;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!first.hold() || !first.hold()->waitedFor())
            return;
        look.stop();
        firstCopyThere = QFile::exists(tmp("lib/import/Song.mp3"));
        secondDragged = true;
        dragRowToLibrary(2);
        first.hold()->release();
    });
    look.start();
    dragFirstRowToLibrary();
    ASSERT_TRUE(secondDragged) << "the first copy was never held (no lease on its file?)\n" << debugLog().toStdString();
    EXPECT_FALSE(firstCopyThere);
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    QStringList copies;
    for (int n = 1; n <= 2; ++n) {
        const songPtr entry = libraryMan::songAt(n);
        EXPECT_FALSE(entry->offline()) << n;
        EXPECT_EQ(entry->folder(), win(tmp("lib/import"))) << n;
        const QByteArray bytes = readFile(tmp("lib/import/" + entry->longFilename()));
        copies << entry->longFilename() + ": " + QString::fromUtf8(bytes);
    }
    copies.sort();
    EXPECT_EQ(copies.join(" | ").toStdString(), "Song (2).mp3: the second song | Song.mp3: the first song");
    EXPECT_FALSE(debugLog().contains(" -> Error")) << debugLog().toStdString();
}

// The import folder typed into the settings file by hand as no full path ("tunes"): a song
// dragged to the library from the MP3 Player list or from the playlist is refused with the
// message the folder boxes give, naming the folder; nothing is added, copied or said added.
// Typed as the host writes it, the folder takes the copies in its drive form.
TEST_F(SendToLibrary, AnImportFolderThatIsNoFullPathIsRefusedByName)
{
    writeFile(home() + "/tunes/keep.mp3", "kept");
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        registry::saveSetting("velloquin", "fileCopying", "libHDDCopyPath", "tunes");
        mainModule::loadSettings();
        frmSettings* st = frmSettings::get();
        st->chkAskLibHDDCopyPath->setChecked(false);
        ASSERT_TRUE(st->chkLibHDDCopy->isChecked());
        ASSERT_EQ(st->txtLibHDDCopyPath->text(), "tunes");
        libraryMan::setHDDCopyPath(QString());
        const QString name = mode == 1 ? "0001 Tune.mp3" : "02 Song.mp3";
        writeFile(playerDir() + "/" + name, "the player's copy");
        song s;
        s.init(1, 17, name, name, "E:", false, "PLAYER1", QString());
        s.title(mode == 1 ? "Tune" : "Song");
        if (mode == 1)
            mp3man::addSong(s, "f", true);
        else
            playlistMan::addSong(s, "f", true);
        const QStringList before = files();
        f->lbStatus->clear();
        clearLog();

        expectMsgBox("\"tunes\" is not a full path: give the whole path, from a drive", dialogs::vbOK);
        dragRowToLibrary(1, mode);
        EXPECT_EQ(libraryMan::getSongCount(), mode == 1 ? 0 : 1);
        EXPECT_EQ(files(), before);
        EXPECT_FALSE(f->lbStatus->text().contains("added")) << f->lbStatus->text().toStdString();
        EXPECT_FALSE(debugLog().contains("Copying ")) << debugLog().toStdString();

        // The folder as the host writes it: copied into, and the entry names its drive form.
        st->txtLibHDDCopyPath->setText(tmp("lib/host"));
        dragRowToLibrary(1, mode);
        const QString plain = mode == 1 ? "Tune" : "Song";
        ASSERT_EQ(libraryMan::getSongCount(), mode == 1 ? 1 : 2);
        EXPECT_EQ(readFile(tmp("lib/host/" + plain + ".mp3")), "the player's copy");
        EXPECT_EQ(libraryMan::songAt(libraryMan::getSongCount())->fullFilenameWithPath(true),
                  win(tmp("lib/host")) + "\\" + plain + ".mp3");
        EXPECT_EQ(f->lbStatus->text(), plain + " added to library");
    }
    EXPECT_EQ(QDir(home() + "/tunes").entryList(QDir::Files | QDir::Hidden), QStringList{"keep.mp3"});
}

// The checkmarked songs of the playlist sent to the library go in one run: checked against one
// table of the library's songs, made and taken in as the window answers, and drawn once after the last,
// with what handing them over one by one does and says.
TEST_F(SendToLibrary, ManySongsSentFromThePlaylistAreTakenAsOneByOne)
{
    frmSettings::get()->chkLibHDDCopy->setChecked(false);
    constexpr int kLibrary = 5000, kSent = 400;
    const auto prepare = [this] {
        libraryMan::closeLibrary(false);
        openNumbered(kLibrary);
        for (int n = 1; n <= 40; ++n)
            libraryMan::songAt(n)->fileSize(1000 + n);
        playlistMan::reset();
        for (int i = 1; i <= kSent; ++i) {
            // One in ten of the library's own numbers, one in seven a library song's name and size.
            const QString name =
                i % 7 == 0 ? "Song " + QString::number(i / 7) + ".mp3" : "New " + QString::number(i) + ".mp3";
            song s;
            s.init(3, i % 7 == 0 ? 1000 + i / 7 : 5, name, name, "C:\\Else", false, QString(), QString());
            s.IDnum(i % 10 == 0 ? "id" + QString::number(i) : "p" + QString::number(i));
            s.title("Sent " + QString::number(i));
            playlistMan::addSong(s, "f", true);
        }
        listman::switchMode(0);
        clearLog();
    };
    const auto outcome = [this] {
        QStringList out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n) {
            const songPtr s = libraryMan::songAt(n);
            out << s->IDnum() + " " + s->title() + " " + s->longFilename() + (s->offline() ? " off" : " on");
        }
        const QStringList said = debugLog().split("\r\n").filter(
            QRegularExpression("already on this list|a duplicate|added to library"));
        return (out + said).join('\n').toStdString();
    };
    prepare();
    ASSERT_EQ(playlistMan::getSongCount(), kSent);
    for (int k = 1; k <= kSent; ++k)
        songList<song>::handTo(*playlistMan::getSongReference(k), 0, 3);
    const std::string expected = outcome();
    ASSERT_EQ(libraryMan::getSongCount(), kLibrary + kSent - kSent / 10);

    prepare();
    playlistMan::checkAll(true);
    const int rangeBefore = f->sldTopItem->maximum();
    int turnsWhileTakenIn = 0, drawnMeanwhile = 0;
    SlowTurns slow(1000, [&](int) {
        turnsWhileTakenIn += libraryMan::getSongCount() == kLibrary ? 1 : 0;
        drawnMeanwhile += f->sldTopItem->maximum() != rangeBefore ? 1 : 0;
    });
    playlistMan::sendSongsToAnotherMode(0, 1);
    EXPECT_EQ(outcome(), expected);
    // The table's room is made, and the library's songs taken into it, a few dozen at a time.
    EXPECT_GE(turnsWhileTakenIn, kLibrary / 100);
    EXPECT_EQ(drawnMeanwhile, 0);
    EXPECT_EQ(f->sldTopItem->maximum(), rangeBefore + kSent - kSent / 10);
}
