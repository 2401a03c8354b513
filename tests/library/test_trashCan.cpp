#include "libtest.h"
#include "core/frmConfirm.h"
#include "core/toolBox.h"
#include "library/frmTrash.h"
#include "platform/fs.h"
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

namespace {

class TrashCan : public LibTest {
protected:
    // Songs 1..count whose files exist under tmp("music"), named s<n>.mp3.
    void openWithFiles(int count)
    {
        QList<Song> songs;
        for (int i = 1; i <= count; ++i) {
            writeFile(tmp("music/s" + QString::number(i) + ".mp3"), "x");
            songs << Song{{"path", win(tmp("music"))}, {"longFilename", "s" + QString::number(i) + ".mp3"}};
        }
        openSongs(songs);
    }
    // Songs 1..count whose files are gone (C:\gone\s<n>.mp3), by artist A<n>.
    void openGoneSongs(int count)
    {
        QList<Song> songs;
        for (int i = 1; i <= count; ++i)
            songs << Song{{"path", "C:\\gone"}, {"longFilename", "s" + QString::number(i) + ".mp3"}, {"artist", "A" + QString::number(i)}};
        openSongs(songs);
    }
    bool fileThere(int i) const { return QFile::exists(tmp("music/s" + QString::number(i) + ".mp3")); }
    // Answers the four-button deletion question with button n.
    void answerDelete(int n)
    {
        expectModal("", [n](QWidget* w) {
            auto* f = qobject_cast<frmConfirm*>(w);
            EXPECT_TRUE(f->lblMsg->text().startsWith("Are you sure you want to delete this file? : "));
            f->cmd[n]->click();
            return n;
        });
    }
    static const QString kOne, kMany;
};
const QString TrashCan::kOne = "Delete audio file as well?";
const QString TrashCan::kMany = "Delete audio files as well ('Online' songs only)?";

TEST_F(TrashCan, TrashingOneSongAsksAndRenumbers)
{
    openWithFiles(3);
    expectMsgBox(kOne, vbCancel);
    libraryMan::trashSong(2);
    EXPECT_EQ(order(), "1,2,3");
    EXPECT_FALSE(libraryMan::isDirty());

    expectMsgBox(kOne, vbNo);
    libraryMan::trashSong(2);
    EXPECT_EQ(order(), "1,3");
    EXPECT_EQ(at(2)->getNum(), 2);
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(status(), "Song 2 Trashed");
    ASSERT_EQ(trashMan::getCount(), 1);
    EXPECT_EQ(trashMan::entry(1)->getNum(), 2);
    EXPECT_FALSE(trashMan::hasFilesToDelete());

    // An offline song is not asked about and is never marked.
    at(1)->offline(true);
    libraryMan::trashSong(1);
    EXPECT_EQ(order(), "3");
    EXPECT_FALSE(trashMan::entry(2)->deleteFile());

    clearLog();
    libraryMan::trashSong(5);
    EXPECT_TRUE(log().contains("Error in libraryMan.trashSong() : supplied song number (5) is invalid."));
}

TEST_F(TrashCan, CheckedSongsGoTogetherAndComeBackInOrder)
{
    openWithFiles(5);
    at(2)->setChecked("true");
    at(4)->setChecked("true");
    at(4)->offline(true);
    expectMsgBox(kMany, vbYes);
    libraryMan::trashSong(2); // a checkmarked song trashes every checkmarked one
    EXPECT_EQ(order(), "1,3,5");
    EXPECT_EQ(status(), "Entries deleted: 2");
    ASSERT_EQ(trashMan::getCount(), 2);
    EXPECT_TRUE(trashMan::entry(1)->deleteFile());
    EXPECT_FALSE(trashMan::entry(2)->deleteFile()); // offline: never marked
    EXPECT_TRUE(trashMan::hasFilesToDelete());

    trashMan::restoreAll();
    EXPECT_EQ(order(), "1,2,3,4,5");
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_FALSE(at(2)->checked());
    EXPECT_FALSE(at(2)->deleteFile());
    EXPECT_TRUE(fileThere(2));

    // The plural question is asked even with nothing checkmarked.
    expectMsgBox(kMany, vbNo);
    libraryMan::trashCheckedSongs();
    EXPECT_EQ(status(), "Entries deleted: 0");
}

// A song whose number another song of its list took meanwhile comes back under a new number. A CD
// track's number is its track on the disc: when its list holds that track, the entry stays in the
// trash, and Restore All passes it over.
TEST_F(TrashCan, ASongWhoseNumberWasTakenComesBackUnderANewOne)
{
    openWithFiles(2);
    expectMsgBox(kOne, vbNo);
    libraryMan::trashSong(1);
    at(1)->IDnum("id1"); // the number is in the library again
    clearLog();
    trashMan::restoreSong(1);
    EXPECT_EQ(trashMan::getCount(), 0);
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(at(1)->longFilename(), "s1.mp3");
    EXPECT_EQ(at(2)->IDnum(), "id1");
    const QString id = at(1)->IDnum();
    EXPECT_NE(id, "id1");
    EXPECT_EQ(libraryMan::getSongNumByID(id), 1);
    EXPECT_EQ(libraryMan::getSongNumByID("id1"), 2);
    EXPECT_EQ(status(), "Song 1 moved to number 1"); // back at its old number
    EXPECT_TRUE(log().contains("libraryMan.restoreSongObject : a song of the library has the ID number id1, [Song 1] "
                               "is restored with the new ID number " + id));
    EXPECT_FALSE(log().contains("Error in"));

    const QString cdID = QString(88, 'A');
    const auto track = [&cdID](const QString& title) {
        song s;
        s.init(1, 0, "Track01.cda", "Track01.cda", "D:", false, "", cdID);
        s.title(title);
        return s;
    };
    expectMsgBox(kOne, vbNo);
    libraryMan::trashSong(2);
    song listed = track("On the list");
    playlistMan::addSong(listed, "false", true);
    auto trashed = std::make_shared<song>(track("In the trash"));
    trashed->setList(3);
    trashed->deleteFile(true);
    trashMan::addSong(trashed);
    trashMan::restoreAll();
    ASSERT_EQ(trashMan::getCount(), 1);
    EXPECT_EQ(trashMan::entry(1), trashed);
    EXPECT_TRUE(trashed->deleteFile()); // as it was
    EXPECT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::getSongCount(), 2); // the library's song came back
    EXPECT_EQ(status(), "In the trash is on its list already, it stays in the trash");
    EXPECT_TRUE(log().contains("Error in playlistMan.restoreSongObject() : a song with this ID number already exists"));
}

// On the MP3 Player, Mix Disc and Playlist lists, a song trashed and then added again is listed
// already: a restore would list it twice (shown, copied and synced twice). The entry stays in the
// trash and the status line says so; a file listed again under another number is held too.
TEST_F(TrashCan, ASongListedAgainSinceItWasTrashedStaysInTheTrash)
{
    openWithFiles(2);
    const struct {
        const char* name;
        std::function<void(song&)> add;
        std::function<void()> trashFirst;
        std::function<int()> count;
        std::function<songPtr(int)> entry;
    } lists[] = {
        {"mp3 player", [](song& s) { mp3man::addSong(s, "t", true); }, [] { mp3man::trashSong(1, true); },
         mp3man::getSongCount, [](int n) { return mp3man::getSongReference(n); }},
        {"mix disc", [](song& s) { mixDiscMan::addSong(s, "t", true); }, [] { mixDiscMan::trashSong(1); },
         mixDiscMan::getSongCount, [](int n) { return mixDiscMan::getSongReference(n); }},
        {"playlist", [](song& s) { playlistMan::addSong(s, "false", true); }, [] { playlistMan::trashSong(1); },
         playlistMan::getSongCount, [](int n) { return playlistMan::getSongReference(n); }},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        l.add(*at(1));
        l.add(*at(2));
        l.trashFirst();
        ASSERT_EQ(l.count(), 1);
        ASSERT_EQ(trashMan::getCount(), 1);
        l.add(*at(1)); // added again
        ASSERT_EQ(l.count(), 2);
        trashMan::restoreSong(1);
        EXPECT_EQ(l.count(), 2);
        ASSERT_EQ(trashMan::getCount(), 1);
        EXPECT_EQ(status(), "Song 1 is on its list already, it stays in the trash");

        // The same file under another number (a file dropped again takes a new one).
        const songPtr trashed = trashMan::entry(1);
        trashed->IDnum(toolBox::makeRandomID());
        trashMan::restoreSong(1);
        EXPECT_EQ(l.count(), 2);
        EXPECT_EQ(trashMan::getCount(), 1);
        // Another file comes back.
        trashed->longFilename("other.mp3");
        trashMan::restoreSong(1);
        EXPECT_EQ(l.count(), 3);
        EXPECT_EQ(trashMan::getCount(), 0);
        EXPECT_EQ(l.entry(1)->longFilename(), "other.mp3");
    }
}

// The library holds a file once. Songs trashed and their files dropped again: Restore All gives
// back the song whose file the library does not hold, and keeps the others in the trash, with a
// word; saved and opened again, the library lists each file once.
TEST_F(TrashCan, TheLibrarysRestoreOfAFileItHoldsAgainIsRefused)
{
    openWithFiles(3);
    libraryMan::setDirty(false);
    for (const int n : {3, 2}) {
        expectMsgBox(kOne, vbNo);
        libraryMan::trashSong(n);
    }
    ASSERT_EQ(order(), "1");
    writeFile(tmp("music/s2.mp3"), "grown since"); // a tag edit made it longer
    libraryMan::addDroppedFile(win(tmp("music/s2.mp3")));
    ASSERT_EQ(libraryMan::getSongCount(), 2);

    trashMan::restoreAll();
    EXPECT_EQ(libraryMan::getSongCount(), 3);
    ASSERT_EQ(trashMan::getCount(), 1);
    EXPECT_EQ(trashMan::entry(1)->title(), "Song 2");
    EXPECT_EQ(status(), "Song 2 is on its list already, it stays in the trash");
    QStringList files;
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        files << at(n)->longFilename();
    files.sort();
    EXPECT_EQ(files, QStringList({"s1.mp3", "s2.mp3", "s3.mp3"}));

    libraryMan::saveLibrary();
    libraryMan::closeLibrary(false);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    EXPECT_EQ(libraryMan::getSongCount(), 3);
}

// A copy made for a player carries its library song's number in its tag. Dropped onto the library
// while that song is in the trash, it takes a number of its own: the song comes back under its
// number, and the playlist's entry of it is still the song of its own file.
TEST_F(TrashCan, ACopyTaggedWithTheNumberOfATrashedSongTakesOneOfItsOwn)
{
    writeFile(tmp("music/a.mp3"), "a");
    openSongs({{{"IDnum", "712345"}, {"path", win(tmp("music"))}, {"longFilename", "a.mp3"}, {"title", "Song A"}}});
    playlistMan::addSong(*at(1), "false", true);
    expectMsgBox(kOne, vbNo);
    libraryMan::trashSong(1);
    ASSERT_EQ(libraryMan::getSongCount(), 0);

    writeFile(tmp("player/0001-a.mp3"),
              QByteArray(500, 'x') + toolBox::makeID3v1Tag("Song A", "Ar", "Al", "2001", "vlqnID:712345", 0));
    libraryMan::addDroppedFile(win(tmp("player/0001-a.mp3")));
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    const QString copy = at(1)->IDnum();
    EXPECT_NE(copy, "712345");
    EXPECT_TRUE(log().contains("libraryMan.addDroppedFile : [" + win(tmp("player/0001-a.mp3")) +
                               "] carries the ID number 712345 of the trashed song [Song A] in its tag, it has the "
                               "ID number " + copy));

    trashMan::restoreSong(1);
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ(libraryMan::getSongReference("712345")->longFilename(), "a.mp3");
    EXPECT_EQ(libraryMan::getSongReference(copy)->longFilename(), "0001-a.mp3");
    ASSERT_EQ(playlistMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::getSongReference(playlistMan::getSongReference(1)->IDnum())->longFilename(), "a.mp3");
}

TEST_F(TrashCan, DeletingEntries)
{
    openWithFiles(4);
    at(1)->setChecked("true");
    at(2)->setChecked("true");
    at(3)->setChecked("true");
    expectMsgBox(kMany, vbYes);
    libraryMan::trashCheckedSongs();
    auto unmarked = std::make_shared<song>();
    unmarked->folder(win(tmp("music")));
    unmarked->longFilename("s4.mp3");
    trashMan::addSong(unmarked);

    // "Delete" on an unmarked entry keeps its file.
    trashMan::deleteSong(4);
    EXPECT_TRUE(fileThere(4));

    answerDelete(3); // No
    trashMan::deleteSong(1);
    EXPECT_TRUE(fileThere(1));
    EXPECT_EQ(trashMan::getCount(), 2);

    answerDelete(1); // Yes to all: nothing is asked for the rest of the run
    trashMan::deleteSong(1);
    EXPECT_FALSE(fileThere(2));
    trashMan::deleteSong(1);
    EXPECT_FALSE(fileThere(3));
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_TRUE(log().contains("Deleting [" + win(tmp("music")) + "\\s3.mp3]"));

    clearLog();
    trashMan::deleteSong(1);
    EXPECT_TRUE(log().contains("Error in trashMan.deleteSong() : supplied song num (1) is invalid"));
}

TEST_F(TrashCan, PlayerCopiesGoWithoutQuestionAndTakeEmptyFolders)
{
    writeFile(playerDir() + "/Music/Band/a.mp3", "x");
    writeFile(playerDir() + "/Music/keep.txt", "x");
    auto copy = std::make_shared<song>();
    copy->listNum(1);
    copy->folder("E:\\Music\\Band");
    copy->longFilename("a.mp3");
    copy->deleteFile(true);
    trashMan::addSong(copy);
    trashMan::deleteSongsOnDrive("e");
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_FALSE(QFile::exists(playerDir() + "/Music/Band"));
    EXPECT_TRUE(QFile::exists(playerDir() + "/Music/keep.txt"));
}

TEST_F(TrashCan, KeptFilesOnADriveEndTheClearing)
{
    openWithFiles(2);
    at(1)->setChecked("true");
    at(2)->setChecked("true");
    expectMsgBox(kMany, vbYes);
    libraryMan::trashCheckedSongs();
    // Both entries are on drive C.
    answerDelete(4); // No to all: the drive's other entries keep their files without a question
    trashMan::deleteSongsOnDrive("C");
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_TRUE(fileThere(1));
    EXPECT_TRUE(fileThere(2));
}

TEST_F(TrashCan, SwitchedOffQuestionDeletesMarkedFilesQuietly)
{
    frmSettings::get()->chkConfirmDelete->setChecked(false);
    openWithFiles(1);
    expectMsgBox(kOne, vbYes);
    libraryMan::trashSong(1);
    clearLog();
    trashMan::deleteSong(1);
    EXPECT_FALSE(fileThere(1));
    // The empty player, mix disc and playlist hold no song that uses the file, and that is no error.
    EXPECT_FALSE(log().contains("Error in")) << log().toStdString();
}

namespace {
// A folder whose entries the system keeps as they are while this lives: immutable where the tests
// run as root (whom no permission stops), without write permission otherwise. made() says whether
// it could be made so; why() says why not.
class LockedFolder {
public:
    explicit LockedFolder(const QString& dir) : m_dir(dir)
    {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(dir + "/probe");
        if (!probe.open(QIODevice::WriteOnly)) {
            m_made = true;
            return;
        }
        probe.close();
        QFile::remove(dir + "/probe");
        m_immutable = QProcess::execute("chattr", {"+i", dir}) == 0;
        m_made = m_immutable;
    }
    ~LockedFolder()
    {
        if (m_immutable)
            QProcess::execute("chattr", {"-i", m_dir});
        QFile::setPermissions(m_dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool made() const { return m_made; }

private:
    QString m_dir;
    bool m_immutable = false;
    bool m_made = false;
};
} // namespace

// A marked file that cannot be deleted, whether a folder stands in its place or the file is there
// in a folder that keeps it: Abort keeps the entries whose files are still there, Ignore goes on;
// the file that stayed is named, never counted as deleted.
TEST_F(TrashCan, EmptyTrashAbortKeepsWhatIsStillThereIgnoreGoesOn)
{
    QString skipped;
    for (const bool folderInPlace : {true, false}) {
        SCOPED_TRACE(folderInPlace ? "a folder in the file's place" : "a file in a folder that keeps it");
        trashMan::reset();
        libraryMan::closeLibrary(false);
        QDir(tmp("music")).removeRecursively();
        // Song 2's file lies in a folder of its own where the folder keeps it.
        const QString two = folderInPlace ? "music" : "kept";
        const QString twoPath = win(tmp(two)) + "\\s2.mp3";
        QList<Song> songs;
        for (int i = 1; i <= 3; ++i) {
            const QString folder = i == 2 ? two : "music";
            writeFile(tmp(folder + "/s" + QString::number(i) + ".mp3"), "x");
            songs << Song{{"path", win(tmp(folder))}, {"longFilename", "s" + QString::number(i) + ".mp3"}};
        }
        openSongs(songs);
        for (int i = 1; i <= 3; ++i)
            at(i)->setChecked("true");
        expectMsgBox(kMany, vbYes);
        libraryMan::trashCheckedSongs();
        ASSERT_EQ(trashMan::getCount(), 3);
        std::optional<LockedFolder> locked;
        if (folderInPlace) {
            QFile::remove(tmp("music/s2.mp3"));
            QDir().mkpath(tmp("music/s2.mp3/inner"));
        } else {
            locked.emplace(tmp(two));
            if (!locked->made()) {
                skipped = "no folder here keeps its files from the tests (chattr +i is refused)";
                trashMan::reset();
                continue;
            }
        }

        expectMsgBox("Failed to delete the file " + twoPath, vbAbort);
        trashMan::emptyTrash();
        // Song 1's file is gone, so its entry went with it; songs 2 and 3 stay, file and all.
        EXPECT_FALSE(fileThere(1));
        ASSERT_EQ(trashMan::getCount(), 2);
        EXPECT_EQ(trashMan::entry(1)->longFilename(), "s2.mp3");
        EXPECT_EQ(trashMan::entry(2)->longFilename(), "s3.mp3");
        EXPECT_TRUE(fileThere(3));
        EXPECT_EQ(status(), "Emptying the trash stopped: 1 file deleted, the other entries stay in the trash");

        expectMsgBox("Failed to delete the file " + twoPath, vbIgnore);
        // The file that stayed is named, and not counted as deleted.
        expectMsgBox("This file could not be deleted:\r\n" + twoPath, vbOK);
        trashMan::emptyTrash();
        EXPECT_EQ(trashMan::getCount(), 0);
        EXPECT_FALSE(fileThere(3));
        EXPECT_EQ(status(), "Trash emptied: 1 file deleted, 1 could not be deleted");
        locked.reset();
        if (!folderInPlace)
            EXPECT_EQ(readFile(tmp("kept/s2.mp3")), "x");
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

// Empty Trash counts the files it deleted: a file that was not there is named, not counted as
// deleted. Before any file goes, its walk over the songs of a large library lets the window
// answer.
TEST_F(TrashCan, EmptyTrashCountsWhatItDeletedAndNamesWhatWasNotThere)
{
    QList<Song> songs;
    for (int i = 1; i <= 5; ++i) {
        writeFile(tmp("music/s" + QString::number(i) + ".mp3"), "x");
        songs << Song{{"path", win(tmp("music"))}, {"longFilename", "s" + QString::number(i) + ".mp3"}};
    }
    for (int i = 6; i <= 5000; ++i)
        songs << Song{{"longFilename", "other" + QString::number(i) + ".mp3"}};
    openSongs(songs);
    for (int i = 1; i <= 5; ++i)
        at(i)->setChecked("true");
    expectMsgBox(kMany, vbYes);
    libraryMan::trashCheckedSongs();
    ASSERT_EQ(trashMan::getCount(), 5);
    // Songs 2 and 4 lost their files before the trash was emptied.
    QFile::remove(tmp("music/s2.mp3"));
    QFile::remove(tmp("music/s4.mp3"));

    int filesWhenAnswered = -1;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, [&] {
        filesWhenAnswered = 0;
        for (int i : {1, 3, 5})
            filesWhenAnswered += fileThere(i) ? 1 : 0;
    });
    during.start(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const QString folder = win(tmp("music"));
    expectMsgBox("These files were not found:\r\n" + folder + "\\s2.mp3\r\n" + folder + "\\s4.mp3", vbOK);
    trashMan::emptyTrash();
    EXPECT_EQ(filesWhenAnswered, 3) << "the window answered before the first file went";
    EXPECT_EQ(status(), "Trash emptied: 3 files deleted, 2 not found");
    EXPECT_EQ(trashMan::getCount(), 0);
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(fileThere(i)) << i;
}

TEST_F(TrashCan, EmptyTrashNamesTheFilesThatListsStillUseInOneBox)
{
    // Songs 1 to 4 go to the trash with their files; song 5 of the library has the file of
    // song 2, and the playlist gets song 3's file afterwards.
    QList<Song> songs;
    for (int i = 1; i <= 4; ++i) {
        writeFile(tmp("music/s" + QString::number(i) + ".mp3"), "x");
        songs << Song{{"path", win(tmp("music"))}, {"longFilename", "s" + QString::number(i) + ".mp3"}};
    }
    songs << Song{{"path", win(tmp("music"))}, {"longFilename", "S2.MP3"}};
    openSongs(songs);
    for (int i = 1; i <= 4; ++i)
        at(i)->setChecked("true");
    expectMsgBox(kMany, vbYes);
    libraryMan::trashCheckedSongs();
    playlistMan::addDroppedFile(win(tmp("music/s3.mp3")));
    ASSERT_EQ(playlistMan::getSongCount(), 1);

    const QString folder = win(tmp("music"));
    expectMsgBox("These files were not deleted, because songs of the lists still use them:\r\n" + folder +
                     "\\s2.mp3 (library)\r\n" + folder + "\\s3.mp3 (playlist)",
                 vbOK);
    trashMan::emptyTrash();
    EXPECT_EQ(asked().last().count("\r\n"), 2) << "one box names them all";
    EXPECT_EQ(status(), "Trash emptied: 2 files deleted, 2 files kept because a list still uses them");
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_FALSE(fileThere(1));
    EXPECT_TRUE(fileThere(2));
    EXPECT_TRUE(fileThere(3));
    EXPECT_FALSE(fileThere(4));
}

// A song of a list may name the trashed entry's file in another case, as the file system finds it
// without regard to case: a capital sharp s, a dotted capital I (whose lower case is longer), a
// final sigma (whose capital folds to another sigma). Empty Trash keeps each such file, and still
// deletes the one no list names.
TEST_F(TrashCan, EmptyTrashKeepsAFileThatAListNamesInAnotherCase)
{
    const struct {
        QString onDisk; // the trashed entry's name
        QString inList; // the library song's name of the same file
    } names[] = {
        {QStringLiteral("Straße.mp3"), QStringLiteral("STRAẞE.MP3")},
        {QStringLiteral("İstanbul.mp3"), QStringLiteral("İSTANBUL.mp3")},
        {QStringLiteral("ΟΔΥΣΣΕΥΣ.mp3"), QStringLiteral("οδυσσευς.mp3")},
    };
    const QString unused = QStringLiteral("Ωδή.mp3");
    QList<Song> songs;
    for (const auto& n : names) {
        writeFile(tmp("music/" + n.onDisk), "x");
        songs << Song{{"path", win(tmp("music"))}, {"longFilename", n.onDisk}};
    }
    writeFile(tmp("music/" + unused), "x");
    songs << Song{{"path", win(tmp("music"))}, {"longFilename", unused}};
    for (const auto& n : names)
        songs << Song{{"path", win(tmp("music"))}, {"longFilename", n.inList}};
    openSongs(songs);
    const int trashed = int(std::size(names)) + 1;
    for (int i = 1; i <= trashed; ++i)
        at(i)->setChecked("true");
    expectMsgBox(kMany, vbYes);
    libraryMan::trashCheckedSongs();
    ASSERT_EQ(trashMan::getCount(), trashed);
    // The library's songs reach the trashed files under their own names.
    for (int n = 1; n <= libraryMan::getSongCount(); ++n)
        ASSERT_TRUE(fs::exists(at(n)->fullFilenameWithPath(false))) << at(n)->longFilename().toStdString();

    QStringList kept;
    for (const auto& n : names)
        kept << win(tmp("music")) + "\\" + n.onDisk + " (library)";
    expectMsgBox("These files were not deleted, because songs of the lists still use them:\r\n" + kept.join("\r\n"), vbOK);
    trashMan::emptyTrash();
    EXPECT_EQ(status(), "Trash emptied: 1 file deleted, 3 files kept because a list still uses them");
    for (const auto& n : names)
        EXPECT_TRUE(QFile::exists(tmp("music/" + n.onDisk))) << n.onDisk.toStdString() << " was deleted";
    EXPECT_FALSE(QFile::exists(tmp("music/" + unused)));
}

// Empty Trash looks at the lists' songs once, not once for every marked file: the songs it walks
// are counted against those the deletion of one marked entry walks (every song of the lists once).
TEST_F(TrashCan, EmptyTrashLooksAtTheListsOnceNotOnceAFile)
{
    constexpr int kLibrary = 60000, kMarked = 300;
    frmSettings::get()->opnDebugLog[2]->setChecked(true); // what is measured is the lists, not the log
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    for (int i = 1; i <= kLibrary; ++i)
        b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n path:C:\\Music\\Album " +
             QByteArray::number(i / 12) + "\r\n longFilename:Track " + QByteArray::number(i % 12) +
             ".mp3\r\n offline:true\r\n</song>\r\n";
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    ASSERT_EQ(libraryMan::getSongCount(), kLibrary);
    const auto trashFile = [this](int i) {
        writeFile(tmp("gone/t" + QString::number(i) + ".mp3"), "x");
        auto s = std::make_shared<song>();
        s->folder(win(tmp("gone")));
        s->longFilename("t" + QString::number(i) + ".mp3");
        s->deleteFile(true);
        trashMan::addSong(s);
    };
    frmSettings::get()->chkConfirmDelete->setChecked(false);
    // One look: the deletion of one marked entry walks the lists' songs once.
    const quint64 beforeOne = trashMan::listSongsWalked();
    trashFile(0);
    trashMan::deleteSong(1);
    const quint64 onePass = trashMan::listSongsWalked() - beforeOne;
    EXPECT_GE(onePass, quint64(kLibrary));
    ASSERT_FALSE(QFile::exists(tmp("gone/t0.mp3")));
    for (int i = 1; i <= kMarked; ++i)
        trashFile(i);
    const quint64 before = trashMan::listSongsWalked();
    trashMan::emptyTrash();
    const quint64 emptying = trashMan::listSongsWalked() - before;
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_TRUE(QDir(tmp("gone")).isEmpty());
    // One walk for all the files (two should a list change meanwhile); a walk for every file
    // would be 300.
    EXPECT_LE(emptying, 2 * onePass) << emptying << " songs walked against " << onePass << " for one entry";
}

TEST_F(TrashCan, WindowGridActsByColumn)
{
    openWithFiles(2);
    expectMsgBox(kOne, vbNo);
    libraryMan::trashSong(1);
    expectMsgBox(kOne, vbNo);
    libraryMan::trashSong(1);
    frmTrash* w = frmTrash::get();
    w->show(); // while the window shows, every change refills its grid
    trashMan::fillTrashGrid();
    ASSERT_EQ(w->grid->rows(), 3);
    EXPECT_EQ(w->grid->fixedRows(), 1);
    EXPECT_EQ(w->grid->textMatrix(0, 3), "DEL?");
    EXPECT_EQ(w->grid->textMatrix(2, 2), "2");
    EXPECT_EQ(w->grid->textMatrix(2, 3), "NO");
    EXPECT_EQ(w->grid->textMatrix(2, 7), "s2.mp3");

    w->gridClick(2, 4); // "Artist": nothing
    EXPECT_EQ(trashMan::getCount(), 2);
    expectMsgBox("Currently set *NOT* to delete file, should I delete this file?", vbYes);
    w->gridClick(2, 3);
    EXPECT_EQ(w->grid->textMatrix(2, 3), "YES");
    w->gridClick(2, 0); // restore: the mark is cleared first
    EXPECT_EQ(order(), "2");
    EXPECT_TRUE(fileThere(2));
    EXPECT_EQ(w->grid->rows(), 2);

    trashMan::reset();
    EXPECT_FALSE(trashMan::hasFilesToDelete());
}

// A long trash's grid has a row for every entry and writes the cells of the rows in view only,
// the others as they come into view (its million rows' cells were written in one step, seconds
// long, at every change); what a row shows and what a click on it does are those of the grid
// written whole.
TEST_F(TrashCan, ALongTrashsGridWritesTheRowsInViewAsTheyComeIntoView)
{
    constexpr int kSongs = 3000;
    openGoneSongs(kSongs);
    for (int n = 1; n <= kSongs; ++n)
        at(n)->setChecked("true");
    expectMsgBox(kMany, vbNo);
    libraryMan::trashCheckedSongs();
    ASSERT_EQ(trashMan::getCount(), kSongs);
    frmTrash* w = frmTrash::get();
    w->show();
    trashMan::fillTrashGrid();
    FlexGrid* g = w->grid;
    ASSERT_EQ(g->rows(), kSongs + 1);
    EXPECT_EQ(g->fixedRows(), 1);
    const auto writtenRows = [g] {
        int rows = 0;
        for (int r = 1; r < g->rows(); ++r)
            rows += g->item(r, 2) && !g->item(r, 2)->text().isEmpty();
        return rows;
    };
    const auto expectRow = [g](int r) {
        const songPtr s = trashMan::entry(r);
        EXPECT_EQ((QStringList{g->textMatrix(r, 0), g->textMatrix(r, 1), g->textMatrix(r, 2), g->textMatrix(r, 3),
                               g->textMatrix(r, 4), g->textMatrix(r, 6), g->textMatrix(r, 7)}),
                  (QStringList{"RESTORE", "DELETE", QString::number(r), s->deleteFile() ? "YES" : "NO", s->artist(),
                               s->title(), s->longFilename()}))
            << r;
    };
    EXPECT_EQ(g->textMatrix(0, 3), "DEL?");
    expectRow(1);
    EXPECT_GT(writtenRows(), 0);
    EXPECT_LT(writtenRows(), 300) << "the rows in view and a page around them";

    g->scrollToBottom();
    QCoreApplication::processEvents();
    expectRow(kSongs);
    EXPECT_LT(writtenRows(), 600);

    // A click on a row in view acts on its entry, and the grid shows the change.
    expectMsgBox("Currently set *NOT* to delete file, should I delete this file?", vbYes);
    w->gridClick(kSongs, 3);
    EXPECT_TRUE(trashMan::entry(kSongs)->deleteFile());
    expectRow(kSongs);
    EXPECT_EQ(g->textMatrix(kSongs, 3), "YES");
    w->gridClick(kSongs - 1, 0);
    EXPECT_EQ(trashMan::getCount(), kSongs - 1);
    EXPECT_EQ(g->rows(), kSongs);
    EXPECT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(at(1)->longFilename(), "s" + QString::number(kSongs - 1) + ".mp3");
    expectRow(kSongs - 1);
    EXPECT_EQ(g->textMatrix(kSongs - 1, 7), "s" + QString::number(kSongs) + ".mp3");

    // A click on a row not written yet (a test's, or one the view has not reached) reads its entry.
    w->gridClick(kSongs / 2, 0);
    EXPECT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_EQ((QStringList{at(1)->longFilename(), at(2)->longFilename()}).count("s" + QString::number(kSongs / 2) + ".mp3"), 1);
    trashMan::reset();
}

// A player's or the mix disc's copy of a song may have a name of its own ("0001-....mp3", a
// numbered disc file). An entry of the trash that names that file (an earlier entry of the
// list, whose file a sync gave to another song since) keeps it while the list's song uses it.
TEST_F(TrashCan, EmptyTrashKeepsACopyThatAListsSongHoldsUnderAnotherName)
{
    writeFile(tmp("music/Song One.mp3"), "one");
    writeFile(tmp("music/Song Two.mp3"), "two");
    openSongs({Song{{"path", win(tmp("music"))}, {"longFilename", "Song One.mp3"}},
               Song{{"path", win(tmp("music"))}, {"longFilename", "Song Two.mp3"}}});
    const struct {
        const char* list;
        QString folder; // the copy's folder on the player's drive
        QString name;   // the copy's own name
    } cases[] = {
        {"MP3 player", "E:\\Music\\", "0001-Song One.mp3"},
        {"mix disc", "E:\\Mix\\", "01 Song Two.mp3"},
    };
    mp3man::addSong(*at(1), "false", true);
    mixDiscMan::addSong(*at(2), "false", true);
    ASSERT_EQ(mp3man::getSongCount(), 1);
    ASSERT_EQ(mixDiscMan::getSongCount(), 1);
    const songPtr copies[] = {mp3man::getSongReference(1), mixDiscMan::songAt(1)};
    QStringList kept;
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        const songPtr& copy = copies[i];
        copy->offline(false);
        copy->copyPath(c.folder);
        copy->copyFilename(c.name);
        writeFile(playerDir() + "/" + QString(c.folder).mid(3).replace('\\', '/') + c.name, "copy");
        // The earlier entry of that file, trashed with its file.
        auto earlier = std::make_shared<song>();
        earlier->listNum(i + 1);
        earlier->folder(c.folder.chopped(1));
        earlier->longFilename(c.name);
        earlier->deleteFile(true);
        trashMan::addSong(earlier);
        kept << c.folder + c.name + " (" + c.list + ")";
    }
    // And one whose file no list uses.
    writeFile(playerDir() + "/Music/gone.mp3", "gone");
    auto gone = std::make_shared<song>();
    gone->listNum(1);
    gone->folder("E:\\Music");
    gone->longFilename("gone.mp3");
    gone->deleteFile(true);
    trashMan::addSong(gone);

    expectMsgBox("These files were not deleted, because songs of the lists still use them:\r\n" + kept.join("\r\n"), vbOK);
    trashMan::emptyTrash();
    EXPECT_EQ(status(), "Trash emptied: 1 file deleted, 2 files kept because a list still uses them");
    EXPECT_EQ(trashMan::getCount(), 0);
    EXPECT_EQ(readFile(playerDir() + "/Music/0001-Song One.mp3"), "copy");
    EXPECT_EQ(readFile(playerDir() + "/Mix/01 Song Two.mp3"), "copy");
    EXPECT_FALSE(QFile::exists(playerDir() + "/Music/gone.mp3"));
    EXPECT_EQ(readFile(tmp("music/Song One.mp3")), "one");
    EXPECT_EQ(readFile(tmp("music/Song Two.mp3")), "two");
}

}

// A long trash driven as a user drives it: the rows shown after a scroll, a resize of the window
// down to the smallest screen and back, the keys that move through the grid, and a Restore All
// followed by a new, shorter trash each read their own entries, and a real click acts on the
// entry its row shows.
TEST_F(TrashCan, ALongTrashsRowsInViewShowAndActOnTheirOwnEntries)
{
    constexpr int kSongs = 3000;
    openGoneSongs(kSongs);
    const auto trashFirst = [this](int count) {
        for (int n = 1; n <= count; ++n)
            at(n)->setChecked("true");
        expectMsgBox(kMany, vbNo);
        libraryMan::trashCheckedSongs();
    };
    trashFirst(kSongs);
    ASSERT_EQ(trashMan::getCount(), kSongs);
    frmTrash* w = frmTrash::get();
    w->show();
    trashMan::fillTrashGrid();
    FlexGrid* g = w->grid;
    const auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    // Every row in view shows its entry: its number, its mark, its artist and its file's name.
    const auto expectRowsInView = [g](const char* when) {
        SCOPED_TRACE(when);
        const int first = std::max(1, g->rowAt(0));
        int last = g->rowAt(g->viewport()->height() - 1);
        if (last < 0)
            last = g->rows() - 1;
        ASSERT_LE(first, last);
        for (int r = first; r <= last; ++r) {
            const songPtr s = trashMan::entry(r);
            ASSERT_TRUE(s) << r;
            EXPECT_EQ((QStringList{g->shownText(r, 2), g->shownText(r, 3), g->shownText(r, 4), g->shownText(r, 7)}),
                      (QStringList{QString::number(r), s->deleteFile() ? "YES" : "NO", s->artist(), s->longFilename()}))
                << "row " << r;
        }
    };
    // A real click in the middle of a row's cell in column col.
    const auto click = [g](int row, int col) {
        const QRect cell = g->visualRect(g->model()->index(row, col));
        ASSERT_TRUE(g->viewport()->rect().contains(cell.center())) << row << " is not in view";
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    };
    // The click on a row's DEL? cell flips the mark of the entry the row shows, and the row says so.
    const auto flipShown = [&](int row) {
        const QString file = g->shownText(row, 7);
        const bool was = trashMan::entry(row)->deleteFile();
        expectMsgBox(was ? "Currently set to delete file, should I *NOT* delete this file?"
                         : "Currently set *NOT* to delete file, should I delete this file?",
                     vbYes);
        click(row, 3);
        settle();
        EXPECT_EQ(trashMan::entry(row)->longFilename(), file);
        EXPECT_NE(trashMan::entry(row)->deleteFile(), was) << row;
        EXPECT_EQ(g->shownText(row, 3), was ? "NO" : "YES");
    };
    expectRowsInView("shown");

    g->scrollToBottom();
    settle();
    expectRowsInView("scrolled to the end");
    flipShown(g->rowAt(g->viewport()->height() - 1) - 1); // the last row whole in view

    // Down to 800x600 and back: the rows that come into view as the grid grows are written.
    const QSize size = w->size();
    w->resize(800 - 40, 600 - 80);
    settle();
    g->scrollToTop();
    settle();
    expectRowsInView("small");
    w->resize(size.width(), size.height() + 400);
    settle();
    expectRowsInView("grown again");

    // The keys: End, Home, PageDown move the current row.
    g->setFocus();
    click(3, 5);
    EXPECT_EQ(g->row(), 3);
    for (const auto& [key, name] : {std::pair{Qt::Key_End, "End"}, {Qt::Key_Home, "Home"}, {Qt::Key_PageDown, "PageDown"},
                                    {Qt::Key_PageDown, "PageDown again"}, {Qt::Key_Down, "Down"}}) {
        QTest::keyClick(g, key, key == Qt::Key_End || key == Qt::Key_Home ? Qt::ControlModifier : Qt::NoModifier);
        settle();
        expectRowsInView(name);
        const int r = g->row();
        ASSERT_GE(r, 0) << name;
        if (r >= 1) // Home goes up to the header row
            EXPECT_EQ(g->shownText(r, 2), QString::number(r)) << name;
    }
    // The keys move the current row and leave the view where it was: the wheel brings it back.
    g->scrollTo(g->currentIndex());
    settle();
    expectRowsInView("the current row in view");
    const int row = g->row();
    flipShown(row);

    // Restore on a row in view takes back the entry it shows.
    const QString file = g->shownText(row, 7);
    click(row, 0);
    settle();
    EXPECT_EQ(trashMan::getCount(), kSongs - 1);
    EXPECT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(at(1)->longFilename(), file);
    expectRowsInView("after a restore");

    // Everything back, then a new and shorter trash while the view stood at its end.
    g->scrollToBottom();
    settle();
    trashMan::restoreAll();
    settle();
    EXPECT_EQ(trashMan::getCount(), 0);
    ASSERT_EQ(libraryMan::getSongCount(), kSongs);
    trashFirst(1200);
    ASSERT_EQ(trashMan::getCount(), 1200);
    trashMan::fillTrashGrid(); // the window opened again (it is modal: nothing is trashed while it shows)
    settle();
    EXPECT_EQ(g->rows(), 1201);
    expectRowsInView("a new trash");
    g->scrollToBottom();
    settle();
    expectRowsInView("the new trash's end");
    flipShown(g->rowAt(g->viewport()->height() - 1) - 1); // the last row whole in view
    trashMan::reset();
}
