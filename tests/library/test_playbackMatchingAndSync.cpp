#include "libtest.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "core/mainModule.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmPlayer.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/wavFile.h"
#include "support/fullDisk.h"
#include <QCoreApplication>
#include <QDir>
#include <QUrl>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <thread>

namespace {

class Playback : public LibTest {
protected:
    // Songs 1..count with files, except those in `missing`.
    void openPlayable(int count, const QList<int>& missing = {})
    {
        QList<Song> songs;
        for (int i = 1; i <= count; ++i) {
            const QString name = "p" + QString::number(i) + ".mp3";
            if (!missing.contains(i))
                writeFile(tmp("play/" + name), "x");
            songs << Song{{"path", win(tmp("play"))}, {"longFilename", name}};
        }
        openSongs(songs);
    }
    QString tempPlaylist() const { return QString::fromUtf8(readFile(home() + "/~tmpPlaylist.m3u")); }
};

TEST_F(Playback, CheckedSongsPlayInThePlayerWindowThroughTheTemporaryPlaylist)
{
    openPlayable(5, {5});
    at(2)->setChecked("true");
    at(5)->setChecked("true");
    libraryMan::playCheckedSongs();
    EXPECT_EQ(tempPlaylist(), tmp("play/p2.mp3") + "\r\n"); // the host path; song 5 has no file: no line
    ASSERT_TRUE(frmPlayer::exists());
    frmPlayer* p = frmPlayer::get();
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->wmp->URL(), appPath() + "\\~tmpPlaylist.m3u");
    EXPECT_EQ(p->wmp->entries(), QStringList{tmp("play/p2.mp3")});
    EXPECT_EQ(p->wmp->playState(), MediaPlayer::Playing);
    EXPECT_EQ(status(), "Playing 1 songs.") << "the song whose file is gone went nowhere";
    EXPECT_EQ(libraryMan::getCheckedFileList(),
              "\"" + win(tmp("play")) + "\\p2.mp3\" \"" + win(tmp("play")) + "\\p5.mp3\"");

    // The system's player gets the playlist file, and the status line claims nothing.
    frmPlayer::unload();
    frmMain::get()->lbStatus->setText("");
    frmSettings::get()->opnSongPlayer[1]->setChecked(true);
    libraryMan::playCheckedSongs();
    EXPECT_EQ(opened, QStringList{home() + "/~tmpPlaylist.m3u"}); // the opener gets the host path
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_EQ(status(), "");

    at(2)->setChecked("false");
    at(5)->setChecked("false");
    EXPECT_EQ(libraryMan::getCheckedFileList(), "");
    expectMsgBox("Would you like me to switch to using the built in player?", vbCancel);
    libraryMan::playCheckedSongs();
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(QFile::exists(home() + "/~tmpPlaylist.m3u"));
}

// The files of many checkmarked songs are looked for with the window answering between, and the
// temporary playlist still holds every song in the list's order.
TEST_F(Playback, CheckedSongsLetTheWindowAnswerAsTheirFilesAreLookedFor)
{
    const int n = 40;
    openPlayable(n, {7});
    QString lines;
    for (int k = 1; k <= n; ++k) {
        at(k)->setChecked("true");
        if (k != 7)
            lines += tmp("play/p" + QString::number(k) + ".mp3") + "\r\n";
    }
    QFile::remove(home() + "/~tmpPlaylist.m3u");
    // Each turn lasts 25 ms, so a walk that answers when due does at every song.
    int turns = 0;
    QTimer slow;
    QObject::connect(&slow, &QTimer::timeout, [&] {
        if (!QFile::exists(home() + "/~tmpPlaylist.m3u"))
            ++turns;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    });
    slow.start(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    libraryMan::playCheckedSongs();
    slow.stop();
    EXPECT_GE(turns, n / 2);
    EXPECT_EQ(tempPlaylist(), lines);
    EXPECT_EQ(frmPlayer::get()->wmp->playState(), MediaPlayer::Playing);
    EXPECT_EQ(status(), "Playing " + QString::number(n - 1) + " songs.");
}

TEST_F(Playback, CheckedSongsWithoutFilesPlayNothingAndSaySo)
{
    openPlayable(2, {1, 2});
    at(1)->setChecked("true");
    libraryMan::playCheckedSongs();
    EXPECT_EQ(frmPlayer::get()->wmp->playState(), MediaPlayer::Stopped);
    EXPECT_EQ(status(), "Nothing to play: the files of the checkmarked songs cannot be found.");
}

// A temporary playlist that cannot be written plays nothing, and the status line says which file
// and why: a folder of its name, a disk that takes no more.
TEST_F(Playback, ATemporaryPlaylistThatCannotBeWrittenIsNamedOnTheStatusLine)
{
    openPlayable(1);
    at(1)->setChecked("true");
    const QString shown = appPath() + "\\~tmpPlaylist.m3u";

    QDir().mkpath(home() + "/~tmpPlaylist.m3u");
    libraryMan::playCheckedSongs();
    EXPECT_FALSE(frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing);
    EXPECT_EQ(status(), "Nothing played: the temporary playlist " + shown +
                            " could not be written (a folder has that name).");
    QDir(home() + "/~tmpPlaylist.m3u").removeRecursively();

    frmMain::get()->lbStatus->setText("");
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(full.ok());
        libraryMan::playCheckedSongs();
    }
    EXPECT_FALSE(frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing);
    EXPECT_TRUE(status().startsWith("Nothing played: the temporary playlist " + shown + " could not be written ("))
        << status().toStdString();
    EXPECT_FALSE(QFile::exists(home() + "/~tmpPlaylist.m3u"));
}

// A song whose file's name ends (or begins) with a blank plays that file: the temporary playlist
// names it by its address, which the player reads whole, and never the file without the blank.
TEST_F(Playback, ANameWithBlanksAtItsEndsPlaysThatFile)
{
    for (const QString name : {"a.mp3 ", " b.mp3"}) {
        SCOPED_TRACE(name.toStdString());
        writeFile(tmp("blanks/" + name), "x");
        openSongs({{{"path", win(tmp("blanks"))}, {"longFilename", name}}});
        at(1)->setChecked("true");
        libraryMan::playCheckedSongs();
        ASSERT_TRUE(frmPlayer::exists());
        MediaPlayer* wmp = frmPlayer::get()->wmp;
        ASSERT_EQ(wmp->entries().size(), 1) << tempPlaylist().toStdString();
        const QString entry = wmp->entries()[0];
        EXPECT_EQ(entry.contains("://") ? QUrl(entry).toLocalFile() : entry, tmp("blanks/" + name))
            << tempPlaylist().toStdString();
        EXPECT_EQ(wmp->playState(), MediaPlayer::Playing) << status().toStdString();
        frmPlayer::unload();
    }
}

TEST_F(Playback, ContinuousPlaybackGoesRoundTheListAsThePlayerEndsEachSong)
{
    openPlayable(4, {2});
    frmMain* m = frmMain::get();
    FlexGrid* grid = m->grid;
    ASSERT_GE(grid->rows(), 4);
    grid->setRow(3); // the row of song 3
    libraryMan::playCheckedSongs();
    ASSERT_TRUE(libraryMan::isPlaying());
    EXPECT_TRUE(m->tmrPlayback->isActive());
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id3");
    MediaPlayer* wmp = frmPlayer::get()->wmp;
    EXPECT_EQ(wmp->URL(), win(tmp("play")) + "\\p3.mp3");
    EXPECT_EQ(m->windowTitle(), "Playing: Song 3");

    // Each end of a song, seen by the playback watch, starts the next one; song 2 has no file.
    QStringList played;
    for (int i = 0; i < 3; ++i) {
        m->tmrPlayback_Timer(); // still playing: nothing changes
        wmp->simulatePlayState(MediaPlayer::MediaEnded);
        m->tmrPlayback_Timer();
        m->tmrPlayback_Timer(); // one end, one next song
        played << libraryMan::getPlayingSongID();
        EXPECT_EQ(wmp->URL(), win(tmp("play")) + "\\p" + played.last().mid(2) + ".mp3");
    }
    EXPECT_EQ(played, QStringList({"id4", "id1", "id3"}));
    EXPECT_EQ(listman::getPlayingSongID(), "id3");
    EXPECT_TRUE(log().contains("skipped, the file cannot be found [" + win(tmp("play")) + "\\p2.mp3]"));

    // The play button with nothing checkmarked stops it all.
    listman::startOrStopPlayback();
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(m->tmrPlayback->isActive());
    EXPECT_FALSE(frmPlayer::exists());
    EXPECT_EQ(m->picPlay->picture().cacheKey(), frmImages::get()->imgPlay[0].cacheKey());
    EXPECT_EQ(m->windowTitle(), "Velloquin " + mainModule::progVer());
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id3");
}

TEST_F(Playback, FilteredOrderAndRowNearTheTop)
{
    frmSettings::get()->chkPlaybackItemTop->setChecked(true);
    openPlayable(12);
    // The view holds songs 9, 7 and 3, in that order: filtered, then sorted.
    for (int n : {3, 7, 9})
        at(n)->artist("Z" + QString::number(10 - n));
    libraryMan::applyFilter("artist", "Z");
    libraryMan::sortByColumn("Artist");
    ASSERT_EQ(libraryMan::viewOrder(), (QVector<int>{9, 7, 3}));
    libraryMan::startPlayback();
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id9");
    libraryMan::playNext();
    libraryMan::playNext();
    libraryMan::playNext();
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id9"); // round the view
    libraryMan::stopPlayback();

    libraryMan::clearFilter(true);
    frmMain::get()->grid->setRow(0); // no row selected: from the first song
    libraryMan::startPlayback();
    for (int i = 1; i < 12; ++i)
        libraryMan::playNext();
    EXPECT_EQ(libraryMan::getPlayingSongID(), "id12");
    EXPECT_EQ(frmMain::get()->sldTopItem->value(), 7);
    libraryMan::playNext();
    libraryMan::playNext();
    libraryMan::playNext();
    EXPECT_EQ(frmMain::get()->sldTopItem->value(), 1);
}

TEST_F(Playback, NoFilesOrNoSongsStopPlayback)
{
    openPlayable(3, {1, 2, 3});
    libraryMan::startPlayback();
    EXPECT_FALSE(libraryMan::isPlaying());
    libraryMan::closeLibrary(false);
    libraryMan::startPlayback();
    EXPECT_FALSE(libraryMan::isPlaying());
}

class Matching : public LibTest {};

TEST_F(Matching, IdFirstThenCandidates)
{
    openSongs({{{"IDnum", "a1"}, {"size", "500"}, {"longFilename", "x.mp3"}},
               {{"IDnum", "a2"}, {"size", "700"}, {"longFilename", "z.mp3"}},
               {{"IDnum", "a3"}, {"size", "500"}, {"longFilename", "y.mp3"}}});
    auto copy = std::make_shared<song>();
    copy->IDnum("A2");
    copy->fileSize(500);
    copy->longFilename("copy.mp3");
    playlistMan::addSong(*copy, QString(), true);
    // Only letter case differs: asked all the same; both songs of that size are offered.
    expectMsgBox("I couldn't find a song in the library containing that ID number.\r\nShould I try harder?", vbYes);
    expectMsgBox("What about this song?:\r\nx.mp3\r\nArtist:\r\nAlbum:\r\nTitle:Song 1", vbNo);
    expectMsgBox("What about this song?:\r\ny.mp3", vbNo);
    expectMsgBox("Well I don't know then, I give up...", vbOK);
    libraryMan::findMatchingSong(3, 1);

    expectMsgBox("Should I try harder?", vbYes);
    expectMsgBox("What about this song?:\r\nx.mp3", vbCancel);
    libraryMan::findMatchingSong(3, 1);

    copy->IDnum("a2");
    playlistMan::reset();
    playlistMan::addSong(*copy, QString(), true);
    listman::switchMode(3);
    libraryMan::findMatchingSong(3, 1); // found by ID: the Library shows it, no question
    EXPECT_EQ(listman::getMode(), 0);

    clearLog();
    libraryMan::findMatchingSong(0, 1);
    EXPECT_TRUE(log().contains("error in libraryMan.findMatchingSong() : list type is invalid"));
}

class SyncAndCopies : public LibTest {};

TEST_F(SyncAndCopies, SyncCopiesDetailsOfTheSameFiles)
{
    QByteArray other = "<ver>3.7.3</ver>\r\n"
                       "<SONG>\r\n IDnum:n1\r\n longFilename:A.MP3\r\n size:100\r\n artist:First\r\n</song>\r\n"
                       " <song>\r\n IDnum:bad\r\n longFilename:a.mp3\r\n size:100\r\n</song>\r\n"
                       "<song>\r\n IDnum:n2\r\n longFilename:a.mp3\r\n size:100\r\n artist:Second\r\n rating:20\r\n</song>\r\n"
                       "<song>\r\n IDnum:n3\r\n longFilename:b.mp3\r\n size:201\r\n artist:Nope\r\n</song>\r\n";
    writeFile(tmp("other.vql"), other);
    openSongs({{{"path", "C:\\x"}, {"longFilename", "a.mp3"}, {"size", "100"}},
               {{"path", "C:\\y"}, {"longFilename", "a.mp3"}, {"size", "100"}},
               {{"longFilename", "b.mp3"}, {"size", "200"}}});
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    libraryMan::syncLibrary(win(tmp("other.vql")));
    const QString text = w->txtLog->toPlainText();
    EXPECT_TRUE(text.contains(" -> Done, found 3 songs."));
    EXPECT_EQ(at(1)->IDnum(), "n2"); // the later record wins
    EXPECT_EQ(at(2)->IDnum(), "n2");
    EXPECT_EQ(at(1)->artist(), "Second");
    EXPECT_EQ(at(1)->folder(), "C:\\x");
    EXPECT_EQ(at(3)->IDnum(), "id3");
    EXPECT_TRUE(text.contains("Looking for a match for # 3 b.mp3\n -> File name match found\n -> Size mismatch"));
    EXPECT_TRUE(text.endsWith("Library sync complete, yet unsaved at this time.\n"));
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(libraryMan::getSongNumByID("N2"), 1);
    frmLibrarySync::unload();

    expectMsgBox("Cannot sync: The FROM library file doesn't exist", vbOK);
    libraryMan::syncLibrary("");
}

// Only a line of "<song>" alone, in any case, starts a record of the other library: "<song> "
// starts none. A record without a duration gives the library song none, and the song then
// measures its own file: the file at the other library's path is not measured.
TEST_F(SyncAndCopies, OnlyABareSongLineStartsARecordAndADurationItLacksIsNotMeasuredThere)
{
    writeFile(tmp("theirs/a.wav"), wavFile::pcm16(QVector<qint16>(16000), 8000, 1)); // 2 s
    writeFile(tmp("mine/a.wav"), wavFile::pcm16(QVector<qint16>(24000), 8000, 1));   // 3 s
    const QByteArray other = "<ver>3.7.3</ver>\r\n"
                             "<song> \r\n IDnum:blank\r\n longFilename:b.mp3\r\n size:7\r\n artist:Blank\r\n</song>\r\n"
                             "<song>\r\n IDnum:n1\r\n longFilename:a.wav\r\n path:" +
                             win(tmp("theirs")).toUtf8() +
                             "\r\n size:500\r\n artist:Theirs\r\n</song>\r\n"
                             "<Song>\r\n IDnum:n2\r\n longFilename:c.mp3\r\n size:9\r\n duration:4:00\r\n</song>\r\n";
    writeFile(tmp("other.vql"), other);
    openSongs({{{"path", win(tmp("mine"))}, {"longFilename", "a.wav"}, {"size", "500"}, {"duration", "5:00"}},
               {{"path", "C:\\y"}, {"longFilename", "b.mp3"}, {"size", "7"}},
               {{"path", "C:\\y"}, {"longFilename", "c.mp3"}, {"size", "9"}}});
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    libraryMan::syncLibrary(win(tmp("other.vql")));
    EXPECT_TRUE(w->txtLog->toPlainText().contains(" -> Done, found 2 songs.")) << w->txtLog->toPlainText().toStdString();
    EXPECT_EQ(at(2)->IDnum(), "id2");
    EXPECT_EQ(at(2)->artist(), "");
    EXPECT_EQ(at(1)->IDnum(), "n1");
    EXPECT_EQ(at(1)->artist(), "Theirs");
    EXPECT_EQ(at(1)->duration(), ":03") << "measured at " << at(1)->folder().toStdString();
    EXPECT_EQ(at(3)->IDnum(), "n2");
    EXPECT_EQ(at(3)->duration(), "4:00");
    frmLibrarySync::unload();
}

// A library song takes the details of the other file's song whose long name equals its own in
// lower case: letters in either case, and beyond plain ASCII as lowering them gives them (a
// name that lowers to another length, or to plain ASCII from beyond it); a name that only folds
// to the other (a sharp s and "ss") or differs in one letter between the same ends is not it.
TEST_F(SyncAndCopies, NamesAreComparedInLowerCaseBeyondPlainAscii)
{
    struct Case {
        QString library, other;
        bool same;
    };
    const std::vector<Case> cases{
        {"Abc.MP3", "aBC.mp3", true},
        {"abd.MP3", "abe.mp3", false},
        {"abf.mp3", "abf.mp3 ", false},
        {QString::fromUtf8("\xc3\x84rger.MP3"), QString::fromUtf8("\xc3\xa4rger.mp3"), true},
        {QString::fromUtf8("\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91.mp3"),
         QString::fromUtf8("\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1.mp3"), true},
        {QString::fromUtf8("\xe2\x84\xaa" "elvin.mp3"), "kelvin.mp3", true}, // the Kelvin sign lowers to "k"
        // A capital I with a dot lowers to two characters.
        {QString::fromUtf8("\xc4\xb0stanbul.mp3"), QString::fromUtf8("i\xcc\x87stanbul.mp3"), true},
        {"STRASSE.mp3", QString::fromUtf8("stra\xc3\x9f" "e.mp3"), false},
        {QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac.mp3"), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac.MP3"), true},
    };
    QByteArray other = "<ver>3.7.3</ver>\r\n";
    QList<Song> songs;
    for (size_t i = 0; i < cases.size(); ++i) {
        songs << Song{{"longFilename", cases[i].library}, {"size", "100"}};
        other += "<song>\r\n IDnum:o" + QByteArray::number(qsizetype(i) + 1) + "\r\n longFilename:" +
                 cases[i].other.toUtf8() + "\r\n size:100\r\n</song>\r\n";
    }
    writeFile(tmp("other.vql"), other);
    openSongs(songs);
    frmLibrarySync::get()->show();
    libraryMan::syncLibrary(win(tmp("other.vql")));
    for (size_t i = 0; i < cases.size(); ++i) {
        const int n = int(i) + 1;
        EXPECT_EQ(at(n)->IDnum(), (cases[i].same ? "o" : "id") + QString::number(n)) << cases[i].library.toStdString();
    }
    frmLibrarySync::unload();
}

// A song is synced from the other library's song of the same file name without regard to case,
// in ASCII and beyond it; a byte of a name that is not text (held as itself, see drives.h)
// matches only that same byte: "\xC9" is not "\xE9", and neither is the letter "é". The log
// shows such a byte as "\xE9".
TEST_F(SyncAndCopies, FileNamesMatchWithoutRegardToCaseInAndBeyondAscii)
{
    const QString e9(QChar(0xF0E9)), c9(QChar(0xF0C9)); // the bytes \xE9 and \xC9 of a name
    struct Case {
        QString mine, theirs;
        bool synced;
    };
    const QList<Case> cases = {
        {"Mixed Case.MP3", "mixed case.mp3", true},
        {"all lower.mp3", "ALL LOWER.MP3", true},
        {"CAPS ONLY.MP3", "CAPS ONLY.MP3", true},
        {QString::fromUtf8("Été Brûlant.mp3"), QString::fromUtf8("ÉTÉ BRÛLANT.MP3"), true},
        {QString::fromUtf8("Ärger über Öl.Mp3"), QString::fromUtf8("ärger ÜBER öl.mP3"), true},
        {QString::fromUtf8("Ωδή Νύχτα.mp3"), QString::fromUtf8("ΩΔΉ ΝΎΧΤΑ.MP3"), true},
        {"Caf" + e9 + ".MP3", "caf" + e9 + ".mp3", true},
        {"Caf" + c9 + " 2.mp3", "Caf" + e9 + " 2.mp3", false},
        {"Caf" + e9 + " 3.mp3", QString::fromUtf8("Café 3.mp3"), false},
        {QString::fromUtf8("Café 4.mp3"), "Caf" + e9 + " 4.mp3", false},
        {QString::fromUtf8("Naïve.mp3"), QString::fromUtf8("Naive.mp3"), false},
        // The ends of the range of capitals, first and last in a name too, and the characters
        // just outside it, which stay as they are.
        {"Z to A", "z TO a", true},
        {"A to Z.MP3", "a to z.mp3", true},
        {"@Home [", "`home {", false},
        {"@Home [ 2", "@home [ 2", true},
    };
    QList<Song> songs;
    QByteArray other = "<ver>3.7.3</ver>\r\n";
    for (int i = 0; i < cases.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        songs << Song{{"longFilename", cases[i].mine}, {"size", "100"}};
        other += "<song>\r\n IDnum:o" + n + "\r\n longFilename:" + cases[i].theirs.toUtf8() + "\r\n size:100\r\n artist:From " +
                 n + "\r\n</song>\r\n";
    }
    writeFile(tmp("other.vql"), other);
    openSongs(songs);
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    libraryMan::syncLibrary(win(tmp("other.vql")));
    const QString text = w->txtLog->toPlainText();
    int synced = 0;
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QString n = QString::number(i + 1);
        SCOPED_TRACE(("library " + drives::toShown(c.mine) + ", other " + drives::toShown(c.theirs)).toStdString());
        ASSERT_EQ(at(i + 1)->longFilename(), c.mine);
        EXPECT_EQ(at(i + 1)->IDnum(), c.synced ? "o" + n : "id" + n);
        EXPECT_EQ(at(i + 1)->artist(), c.synced ? "From " + n : QString());
        EXPECT_EQ(text.contains("Looking for a match for # " + n + " " + drives::toShown(c.mine) +
                                "\n -> File name match found\n -> Size matches, syncing...\n"),
                  c.synced)
            << text.toStdString();
        synced += c.synced ? 1 : 0;
    }
    EXPECT_TRUE(text.contains("Looking for a match for # 7 Caf\\xE9.MP3\n")) << text.toStdString();
    EXPECT_FALSE(text.contains(e9));
    EXPECT_TRUE(text.contains(" -> Synced " + QString::number(synced) + " of " + QString::number(cases.size()) + " songs;"));
    frmLibrarySync::unload();
}

TEST_F(SyncAndCopies, ARecordWithANumberThatDoesNotFitIsSkippedAndTheRestSynced)
{
    writeFile(tmp("other.vql"), "<ver>3.7.3</ver>\r\n"
                                "<song>\r\n longFilename:a.mp3\r\n size:100\r\n rating:99999\r\n artist:Bad\r\n</song>\r\n"
                                "<song>\r\n longFilename:b.mp3\r\n size:5\r\n artist:After\r\n</song>\r\n");
    openSongs({{{"longFilename", "a.mp3"}, {"size", "100"}, {"artist", "Mine"}, {"rating", "60"}},
               {{"longFilename", "b.mp3"}, {"size", "5"}, {"artist", "Old"}}});
    frmLibrarySync::get()->show();
    libraryMan::syncLibrary(win(tmp("other.vql")));
    EXPECT_EQ(at(1)->artist(), "Mine");
    EXPECT_EQ(at(1)->rating(), 60);
    EXPECT_EQ(at(2)->artist(), "After");
    EXPECT_TRUE(log().contains("Error in libraryMan.syncLibrary() : 6 Overflow in record 1 of ["));
}

TEST_F(SyncAndCopies, ARecordTheFileEndsInsideIsSkippedAndTheRestSynced)
{
    // The other library was cut short inside its last record: its blank details would replace
    // the song's own.
    writeFile(tmp("other.vql"), "<ver>3.7.3</ver>\r\n"
                                "<song>\r\n longFilename:a.mp3\r\n size:100\r\n artist:After\r\n</song>\r\n"
                                "<song>\r\n longFilename:b.mp3\r\n size:5\r\n artist:Cu");
    openSongs({{{"longFilename", "a.mp3"}, {"size", "100"}, {"artist", "Old"}},
               {{"longFilename", "b.mp3"}, {"size", "5"}, {"artist", "Mine"}, {"genre", "Jazz"}, {"rating", "60"}}});
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    libraryMan::syncLibrary(win(tmp("other.vql")));
    EXPECT_EQ(at(1)->artist(), "After");
    EXPECT_EQ(at(2)->artist(), "Mine");
    EXPECT_EQ(at(2)->genre(), "Jazz");
    EXPECT_EQ(at(2)->rating(), 60);
    const QString text = w->txtLog->toPlainText();
    EXPECT_TRUE(text.contains(" -> The file ends inside song record 2: that record is skipped.\n -> Done, found 1 songs."))
        << text.toStdString();
    EXPECT_TRUE(log().contains("Error in libraryMan.syncLibrary() : 62 Input past end of file: the file ends inside "
                               "record 2 of ["));
    frmLibrarySync::unload();
}

TEST_F(SyncAndCopies, ClosingTheWindowMidwayStillChecksTheLinksAndRedraws)
{
    writeFile(tmp("other.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:n1\r\n longFilename:a.mp3\r\n size:100\r\n"
                                " artist:Synced\r\n album:X\r\n neighborAfter:true\r\n</song>\r\n");
    openSongs({{{"longFilename", "a.mp3"}, {"size", "100"}, {"artist", "Old"}, {"album", "X"}},
               {{"longFilename", "b.mp3"}, {"size", "5"}, {"artist", "Other"}, {"album", "X"}},
               {{"longFilename", "c.mp3"}, {"size", "5"}, {"artist", "Other"}, {"album", "X"}}});
    listman::switchMode(0);
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    // The user closes the window while the first song is being synced.
    QTimer::singleShot(0, w, [w] { w->close(); });
    libraryMan::syncLibrary(win(tmp("other.vql")));
    EXPECT_FALSE(frmLibrarySync::exists());
    EXPECT_EQ(at(1)->artist(), "Synced");
    EXPECT_FALSE(at(1)->neighborAfter()); // song 2 is by another artist: no link
    EXPECT_FALSE(at(2)->neighborBefore());
    EXPECT_EQ(frmMain::get()->grid->textMatrix(1, 1), "Synced");
    EXPECT_TRUE(libraryMan::isDirty());
}

// The sync's log holds every line it logged, in order (a song only when a file of its name is
// there, then one line for the whole), while the box takes them in batches: at
// most one edit of the box every kLogShownMs, a few between two turns of the window's loop, and
// one more for the last lines, rather than one edit (and layout) for each of its lines. Past
// 32000 characters the box starts again.
TEST_F(SyncAndCopies, TheSyncLogHoldsEveryLineInOrderAndTheBoxTakesThemInBatches)
{
    constexpr int kSongs = 400;
    const QString from = win(tmp("other.vql"));
    QByteArray other = "<ver>3.7.3</ver>\r\n";
    QList<Song> songs;
    QString lines;
    int found = 0, synced = 0;
    for (int i = 1; i <= kSongs; ++i) {
        const QString name = "s" + QString::number(i) + ".mp3";
        songs << Song{{"longFilename", name}, {"size", "100"}};
        // A song without a file of its name there is not logged.
        if (i % 3 == 0)
            continue;
        lines += "Looking for a match for # " + QString::number(i) + " " + name + "\n";
        // Songs 1, 4, 7, ... match; songs 2, 5, 8, ... have another size in the other file.
        other += "<song>\r\n IDnum:o" + QByteArray::number(i) + "\r\n longFilename:" + name.toUtf8() +
                 "\r\n size:" + (i % 3 == 1 ? "100" : "5") + "\r\n</song>\r\n";
        ++found;
        synced += i % 3 == 1 ? 1 : 0;
        lines += i % 3 == 1 ? " -> File name match found\n -> Size matches, syncing...\n"
                            : " -> File name match found\n -> Size mismatch\n";
    }
    writeFile(tmp("other.vql"), other);
    const QString expected = "Loading song data from " + from + "\n -> Done, found " + QString::number(found) +
                             " songs.\n" + lines + " -> Synced " +
                             QString::number(synced) + " of " + QString::number(kSongs) +
                             " songs; the others have no song of the same file name and size there.\n"
                             "Updating neighbor links...\nLibrary sync complete, yet unsaved at this time.\n";
    ASSERT_LT(expected.size(), 32000);
    openSongs(songs);
    frmLibrarySync* w = frmLibrarySync::get();
    w->show();
    // The edits of the box, and the most of them between two turns of the event loop: the sync
    // lets the window answer every 20 ms, twice the box's pace.
    int edits = 0, sinceTurn = 0, mostBetweenTurns = 0;
    QObject::connect(w->txtLog->document(), &QTextDocument::contentsChange, w, [&] {
        ++edits;
        mostBetweenTurns = std::max(mostBetweenTurns, ++sinceTurn);
    });
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&sinceTurn] { sinceTurn = 0; });
    turns.start(0);
    int moves = 0;
    QObject::connect(w->pBar, &QProgressBar::valueChanged, w, [&moves] { ++moves; });
    libraryMan::syncLibrary(from);
    turns.stop();
    EXPECT_EQ(w->txtLog->toPlainText(), expected);
    EXPECT_EQ(at(4)->IDnum(), "o4");
    EXPECT_EQ(at(5)->IDnum(), "id5");
    EXPECT_LE(mostBetweenTurns, 6) << expected.count('\n') << " lines in " << edits << " edits";
    // The bar moves in steps of 1 % at least, to the last song.
    EXPECT_LE(moves, 101);
    EXPECT_EQ(w->pBar->value(), kSongs);

    // Over 32000 characters, the next line empties the box first.
    frmLibrarySync::unload();
    w = frmLibrarySync::get();
    w->show();
    const QString half(16000, 'x');
    w->addLog(half);
    w->addLog(half);
    w->addLog("after");
    w->showLog();
    EXPECT_EQ(w->txtLog->toPlainText(), "after\n");
    frmLibrarySync::unload();
}

TEST_F(SyncAndCopies, SyncAndMergeWindowsStartFreshAtEveryOpening)
{
    frmLibrarySync* sync = frmLibrarySync::get();
    sync->show();
    sync->txtLibFrom->setText("C:\\before.vql");
    sync->addLog("a line");
    sync->close();
    EXPECT_FALSE(frmLibrarySync::exists());
    EXPECT_EQ(frmLibrarySync::get()->txtLibFrom->text(), "");
    EXPECT_EQ(frmLibrarySync::get()->txtLog->toPlainText(), "");
    frmLibrarySync::unload();

    // A merge cancelled at the file name closes its window; the next merge lists no files.
    frmMergeLibraries* merge = frmMergeLibraries::get();
    expectOpenFile("", win(tmp("a.vql")));
    merge->addLibraryFile();
    ASSERT_EQ(merge->lstLibraries->count(), 1);
    expectSaveFile("", "");
    merge->saveAs();
    EXPECT_FALSE(frmMergeLibraries::exists());
    EXPECT_EQ(frmMergeLibraries::get()->lstLibraries->count(), 0);
    frmMergeLibraries::get()->show();
    frmMergeLibraries::get()->lstLibraries->addItem("x");
    frmMergeLibraries::get()->close(); // the close box
    EXPECT_EQ(frmMergeLibraries::get()->lstLibraries->count(), 0);
    frmMergeLibraries::unload();
}

TEST_F(SyncAndCopies, LabelButtonsOfBothToolWindowsActOnTheLeftReleaseOnly)
{
    auto click = [](QLabel* l, Qt::MouseButton button) {
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, l->mapToGlobal(at), button, button, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, l->mapToGlobal(at), button, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(l, &press);
        const bool sunken = l->frameShadow() == QFrame::Sunken;
        QCoreApplication::sendEvent(l, &release);
        EXPECT_EQ(l->frameShadow(), QFrame::Plain);
        return sunken;
    };
    frmLibrarySync* sync = frmLibrarySync::get();
    EXPECT_FALSE(click(sync->lbc[0], Qt::RightButton)); // no question: the right button does nothing
    expectOpenFile("Open", win(tmp("other.vql")));
    EXPECT_TRUE(click(sync->lbc[0], Qt::LeftButton));
    EXPECT_EQ(sync->txtLibFrom->text(), win(tmp("other.vql")));
    frmLibrarySync::unload();

    frmMergeLibraries* merge = frmMergeLibraries::get();
    click(merge->lbcAddFile, Qt::RightButton);
    expectOpenFile("Add File", win(tmp("a.vql")));
    click(merge->lbcAddFile, Qt::LeftButton);
    EXPECT_EQ(merge->lstLibraries->count(), 1);
    click(merge->lbcCancel, Qt::LeftButton);
    EXPECT_FALSE(frmMergeLibraries::exists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(SyncAndCopies, CopyIntoTheImportFolder)
{
    writeFile(tmp("player/0012 - Tune.mp3"), "abcdef");
    openSongs({{{"IDnum", "c1"}, {"path", "E:\\gone"}, {"longFilename", "whatever.mp3"}, {"offline", "true"}}});
    song s;
    s.IDnum("C1");
    s.folder(win(tmp("player")));
    s.longFilename("0012 - Tune.mp3");
    libraryMan::setHDDCopyPath(win(tmp("import")));
    libraryMan::copySongToHDD(s, true);
    EXPECT_EQ(readFile(tmp("import/Tune.mp3")), "abcdef");
    EXPECT_EQ(at(1)->folder(), win(tmp("import")));
    EXPECT_EQ(at(1)->longFilename(), "Tune.mp3");
    EXPECT_EQ(at(1)->storedShortFilename(), "");
    EXPECT_FALSE(at(1)->offline());
    EXPECT_TRUE(log().contains(" -> done"));

    clearLog();
    s.longFilename("missing.mp3");
    libraryMan::copySongToHDD(s, true); // no source: nothing, not even a line
    EXPECT_FALSE(log().contains("Copying"));
}

}
