#include "support/fixture.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/listman.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/ui.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "mainwindow/frmSongDetails.h"
#include "core/frmConfirm.h"
#include "library/frmLibrarySync.h"
#include "support/soundServer.h"
#include <QAction>
#include <QApplication>
#include <QFile>

using namespace dialogs;

namespace {

class SongDetails : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        libraryMan::setGuessMode(0);
        // Nothing unsynced on the player or the disc, whatever a test before left: the exit
        // question names only what these tests change.
        mp3man::clearSongs();
        mp3man::setUnsyncedChanges(false);
        mixDiscMan::reset();
        mixDiscMan::setUnsyncedChanges(false);
        frmSettings::get()->chkNoDissolve->setChecked(true); // no waiting on status fades
    }
    void TearDown() override
    {
        frmSongDetails::unload();
        mp3man::clearSongs();
        mixDiscMan::reset();
        playlistMan::reset();
        trashMan::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        frmLog::unload();
        VqTest::TearDown();
    }

    // A library of songs given as record lines ("artist:A\r\n title:T"); ID numbers id1, id2, ...
    void open(const QStringList& records)
    {
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        for (int i = 0; i < records.size(); ++i)
            b += "<song>\r\n IDnum:id" + QByteArray::number(i + 1) + "\r\n duration:3:00\r\n " +
                 records[i].toUtf8() + "\r\n</song>\r\n";
        writeFile(tmp("lib.vql"), b);
        libraryMan::setDirty(false);
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), records.size());
        libraryMan::setDirty(false);
    }
    // n songs of one artist and album, titles "Song 1" .. "Song n".
    void openAlbum(int n)
    {
        QStringList recs;
        for (int i = 1; i <= n; ++i)
            recs << "artist:Tessel Orchard\r\n album:Lanterns\r\n title:Song " + QString::number(i);
        open(recs);
    }
    frmSongDetails* show(int n)
    {
        libraryMan::showSongDetails(n);
        return frmSongDetails::get();
    }
    static song& lib(int n) { return *libraryMan::songAt(n); }

    // The MP3 Player (1), Mix Disc (2) and Playlist (3) lists, filled from the library.
    static void sendToList(int list, std::initializer_list<int> libNums)
    {
        for (int n : libNums)
            libraryMan::sendSongsToAnotherMode(list, n);
    }
    static songPtr listSong(int list, int n)
    {
        return list == 1 ? mp3man::getSongReference(n) : list == 2 ? mixDiscMan::getSongReference(n)
                                                                   : playlistMan::getSongReference(n);
    }
    static frmSongDetails* showInList(int list, int n)
    {
        list == 1 ? mp3man::showSongDetails(n) : list == 2 ? mixDiscMan::showSongDetails(n) : playlistMan::showSongDetails(n);
        return frmSongDetails::get();
    }
    static void moveInList(int list, int from, int to)
    {
        list == 1   ? mp3man::moveSongWithinList(from, to, true)
        : list == 2 ? mixDiscMan::moveSongWithinList(from, to, true)
                    : playlistMan::moveSongWithinList(from, to, true);
    }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    QString debugLog() const
    {
        QFile f(home() + "/debug.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(SongDetails, FillShowsTheSongAndTheListSettings)
{
    open({"artist:Tessel Orchard\r\n album:Lanterns\r\n title:Harbour\r\n genre:Rock\r\n mood:Calm\r\n"
          " volumeLabel:DISC1\r\n path:C:\\Music\\Tessel Orchard\\Lanterns\r\n longFilename:01 - Harbour.mp3\r\n"
          " size:4194304\r\n rating:25\r\n neverChoose:true\r\n offline:true\r\n ID3_Title:Harbour (tag)\r\n"
          " ID3_tagVersion:2",
          "title:Empty\r\n size:0"});
    frmSongDetails* f = show(1);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), "Song Details");
    EXPECT_EQ(f->lblSongNum->text(), " 1");
    EXPECT_EQ(f->fromListMode(), 0);
    EXPECT_EQ(f->txtSongDetails[0]->text(), "Harbour");
    EXPECT_EQ(f->txtSongDetails[1]->text(), "01 - Harbour.mp3");
    EXPECT_EQ(f->txtSongDetails[3]->text(), "C:\\Music\\Tessel Orchard\\Lanterns");
    EXPECT_EQ(f->txtSongDetails[4]->text(), "01 - Harbour.mp3"); // no copy path: the copy name alone
    EXPECT_EQ(f->txtSongDetails[7]->text(), "Rock");
    EXPECT_EQ(f->txtSongDetails[8]->text(), "DISC1");
    EXPECT_EQ(f->txtSongDetails[9]->text(), "Calm");
    EXPECT_TRUE(f->opnOffline->isChecked());
    EXPECT_FALSE(f->opnOnline->isChecked());
    EXPECT_TRUE(f->chkNeverChoose->isChecked());
    EXPECT_EQ(f->lblFileSize->text(), "4,194,304 Bytes");
    EXPECT_EQ(f->lblDuration->text(), "3:00");
    EXPECT_EQ(f->lbID3[6]->text(), "Harbour (tag)");
    EXPECT_EQ(f->lbID3[12]->text(), "2");
    // A rating off the steps of 10 shows no marker, only its percentage.
    EXPECT_EQ(f->lblSongDetails[23]->text(), "25%");
    for (QLabel* arrow : f->imgRatingArrow)
        EXPECT_TRUE(arrow->isHidden());
    EXPECT_EQ(f->previousArtist(), "Tessel Orchard");
    EXPECT_EQ(f->previousAlbum(), "Lanterns");

    show(2);
    EXPECT_EQ(f->lblFileSize->text(), " Bytes");
    EXPECT_EQ(f->lblSongDetails[23]->text(), "0%");
    EXPECT_FALSE(f->imgRatingArrow[5]->isHidden());
}

TEST_F(SongDetails, PerListSettings)
{
    open({"title:A"});
    struct Case {
        int list;
        bool copyField, library;
        QString tip;
    };
    const Case cases[] = {{0, false, true, "This song is in your library"},
                          {1, true, false, "This song is on your mp3 player (or will be after sync)"},
                          {2, true, false, "This song is on your mix disc (or will be after sync)"},
                          {3, false, false, "This song is on your playlist"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        auto s = std::make_shared<song>();
        s->title("Other list song");
        s->setNum(1, true);
        s->setList(c.list);
        s->copyPath("E:\\Music\\");
        s->copyFilename("copy.mp3");
        s->showDetails();
        frmSongDetails* f = frmSongDetails::get();
        f->formActivate();
        EXPECT_EQ(f->fromListMode(), c.list);
        EXPECT_EQ(f->txtSongDetails[4]->text(), "E:\\Music\\copy.mp3");
        EXPECT_EQ(f->txtSongDetails[4]->isEnabled(), c.copyField);
        EXPECT_EQ(f->opnOffline->isEnabled(), c.library);
        EXPECT_EQ(f->frameCopy->isHidden(), !c.library);
        EXPECT_EQ(f->pbLocateFile->isHidden(), !c.library);
        EXPECT_EQ(f->pbSubSection[1]->isHidden(), !c.library);
        EXPECT_FALSE(f->pbSubSection[0]->isHidden());
        EXPECT_EQ(f->mnuSongFindInLibrary->isVisible(), !c.library);
        EXPECT_EQ(f->mnuSongViewNeighbors->isVisible(), c.library);
        EXPECT_EQ(f->picModeIndicator->toolTip(), c.tip);
        EXPECT_EQ(ui::height(f), 7365);
        // Songs of the other lists are not stored in the library; these are in no list, so the
        // hand-over finds no ID number and says so.
        if (c.list != 0)
            expectMsgBox("I couldn't update the details of this song.", dialogs::vbOK);
        frmSongDetails::unload();
        EXPECT_EQ(lib(1).title(), "A");
    }
}

TEST_F(SongDetails, RatingMeterInput)
{
    openAlbum(2);
    frmSongDetails* f = show(1);
    const int labelLeft = ui::left(f->lblSetRating);
    struct Case {
        int button, x; // x: twips of the window
        int rating;
    };
    const Case cases[] = {{1, 1620, -50}, {1, 4440 + 210, 50}, {1, 3315 + 100, 10},
                          {1, 1850, 10},    // between markers 0 and 1: nothing
                          {2, 1620, 10},    // right button: nothing
                          {3, 1700, 10}};   // both buttons: nothing
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        f->lblSetRating_MouseDown(c.button, c.x - labelLeft);
        EXPECT_EQ(lib(1).rating(), c.rating);
        EXPECT_EQ(f->lblSongDetails[23]->text(), QString::number(c.rating) + "%");
    }
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_FALSE(f->imgRatingArrow[6]->isHidden());
}

TEST_F(SongDetails, CloseStoresOnlyRealChanges)
{
    open({"title:Harbour\r\n artist:Tessel\r\n genre:Pop\r\n volumeLabel:DISC1"});
    // Nothing edited: no change.
    show(1);
    frmSongDetails::unload();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_NE(status(), "Updated song details.");
    EXPECT_EQ(lib(1).storedGenre(), "Pop");

    struct Edit {
        const char* what;
        std::function<void(frmSongDetails*)> edit;
        std::function<void(song&)> check;
    };
    const Edit edits[] = {
        {"title case", [](frmSongDetails* f) { f->txtSongDetails[0]->setText("HARBOUR"); },
         [](song& s) { EXPECT_EQ(s.title(), "HARBOUR"); }},
        {"typed texts kept as typed", [](frmSongDetails* f) {
             f->txtSongDetails[5]->setText(" Tessel ");
             f->txtSongDetails[8]->setText("DISC|2");
         },
         [](song& s) {
             EXPECT_EQ(s.artist(), " Tessel ");
             EXPECT_EQ(s.volumeLabel(), "DISC|2");
         }},
        {"genre through its setter", [](frmSongDetails* f) { f->txtSongDetails[7]->setText("(17)"); },
         [](song& s) { EXPECT_EQ(s.storedGenre(), "Rock"); }},
        {"offline only", [](frmSongDetails* f) { f->opnOffline->setChecked(true); },
         [](song& s) { EXPECT_TRUE(s.offline()); }},
        {"never choose", [](frmSongDetails* f) { f->chkNeverChoose->setChecked(true); },
         [](song& s) { EXPECT_TRUE(s.neverChoose()); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        libraryMan::setDirty(false);
        mainModule::setStatus("-", false);
        frmSongDetails* f = show(1);
        e.edit(f);
        frmSongDetails::unload();
        e.check(lib(1));
        EXPECT_TRUE(libraryMan::isDirty());
        EXPECT_EQ(status(), "Updated song details.");
    }
}

TEST_F(SongDetails, AnOpenWindowNeverUndoesALibraryTool)
{
    // A real song file: a second of tone made into an MP3 by lame.
    ASSERT_TRUE(soundServer::writeToneWav(tmp("music/tone.wav"), 1.0));
    ASSERT_TRUE(soundServer::makeMp3(tmp("music/tone.wav"), tmp("music/lighthouse_keeper.mp3")));
    struct Tool {
        const char* name;
        std::function<void()> run;
        std::function<void(song&)> check; // the tool's result
    };
    const Tool tools[] = {
        {"guess the titles of checked songs",
         [this] {
             expectMsgBox("YES =  All songs", vbYes);
             frmMain::get()->menuItem("mnuLibToolsGuessTitle")->trigger();
         },
         [](song& s) { EXPECT_EQ(s.title(), "Lighthouse Keeper"); }},
        {"set the durations of checked songs",
         [this] {
             expectModal("", [](QWidget* w) {
                 qobject_cast<frmConfirm*>(w)->cmd[3]->click(); // "No": the usual method
                 return 3;
             });
             frmMain::get()->menuItem("mnuLibToolsForceLengthSet")->trigger();
         },
         [](song& s) { EXPECT_EQ(s.duration(), ":01"); }},
        {"sync from another library",
         [this] {
             writeFile(tmp("other.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n longFilename:lighthouse_keeper.mp3"
                                         "\r\n title:Synced Title\r\n genre:Jazz\r\n mood:Calm\r\n</song>\r\n");
             frmLibrarySync::get()->show();
             libraryMan::syncLibrary(win(tmp("other.vql")));
             frmLibrarySync::unload();
         },
         [](song& s) {
             EXPECT_EQ(s.title(), "Synced Title");
             EXPECT_EQ(s.storedGenre(), "Jazz");
         }},
        {"sync from another library that gives the song another ID number",
         [this] {
             writeFile(tmp("other.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id9\r\n longFilename:lighthouse_keeper.mp3"
                                         "\r\n title:Synced Title\r\n mood:Calm\r\n</song>\r\n");
             frmLibrarySync::get()->show();
             libraryMan::syncLibrary(win(tmp("other.vql")));
             frmLibrarySync::unload();
         },
         [](song& s) {
             EXPECT_EQ(s.title(), "Synced Title");
             EXPECT_EQ(s.IDnum(), "id9");
         }},
    };
    for (const Tool& t : tools) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (edited ? ", mood edited" : ", nothing edited"));
            open({"title:Harbour\r\n genre:Rock\r\n mood:Calm\r\n path:" + win(tmp("music")) +
                  "\r\n longFilename:lighthouse_keeper.mp3"});
            lib(1).setChecked("true");
            frmSongDetails* f = show(1);
            if (edited)
                f->txtSongDetails[9]->setText("Bright");
            t.run();
            t.check(lib(1));
            libraryMan::setDirty(false);
            mainModule::setStatus("-", false);
            frmSongDetails::unload();
            t.check(lib(1));
            EXPECT_EQ(lib(1).mood(), edited ? "Bright" : "Calm");
            EXPECT_EQ(status() == "Updated song details.", edited);
            EXPECT_EQ(libraryMan::isDirty(), edited);
        }
    }
}

TEST_F(SongDetails, ALinkTheNeighbourBoxCannotShowIsKept)
{
    // The box shows "(different album)" for an album name in another case, unticked; the link
    // stands and the close leaves it.
    open({"artist:Tessel\r\n album:Lanterns\r\n title:One\r\n neighborAfter:true",
          "artist:Tessel\r\n album:lanterns\r\n title:Two\r\n neighborBefore:true"});
    frmSongDetails* f = show(2);
    EXPECT_EQ(f->lblNeighborBefore->text(), "(different album)");
    EXPECT_FALSE(f->chNeighborBefore->isChecked());
    mainModule::setStatus("-", false);
    frmSongDetails::unload();
    EXPECT_TRUE(lib(1).neighborAfter());
    EXPECT_TRUE(lib(2).neighborBefore());
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_NE(status(), "Updated song details.");
}

TEST_F(SongDetails, OpenEditsAreStoredBeforeTheExitQuestionAndBySaveChanges)
{
    open({"title:Harbour\r\n artist:Tessel\r\n mood:Calm"});
    // Open but not edited: nothing to store, nothing to ask.
    show(1);
    frmMain::get()->menuItem("mnuFileExit")->trigger();
    EXPECT_TRUE(frmMain::get()->tmrEndProgram->isActive());
    EXPECT_FALSE(libraryMan::isDirty());
    // A confirmed exit is final: the rest runs in a main window made afresh.
    frmMain::get()->tmrEndProgram->stop();
    frmMain::unload();

    // A typed title, the library otherwise saved: the question names the library; Cancel keeps
    // the program running and the window open, with the title in the song.
    frmSongDetails* f = frmSongDetails::get();
    f->txtSongDetails[0]->setText("Lighthouse");
    expectMsgBox("Are you sure you wish to exit? Warnings:\r\n * There are unsaved changes to the library", vbCancel);
    frmMain::get()->menuItem("mnuFileExit")->trigger();
    EXPECT_FALSE(frmMain::get()->tmrEndProgram->isActive());
    EXPECT_EQ(lib(1).title(), "Lighthouse");
    EXPECT_TRUE(frmSongDetails::visibleNow());

    // "&Save Changes" stores the edits and keeps the window; the library save then holds them.
    libraryMan::setDirty(false);
    mainModule::setStatus("-", false);
    f->txtSongDetails[5]->setText("Tessel Orchard");
    f->mnuSongSave->trigger();
    EXPECT_EQ(lib(1).artist(), "Tessel Orchard");
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(status(), "Updated song details.");
    EXPECT_TRUE(frmSongDetails::visibleNow());
    frmMain::get()->menuItem("mnuLibSaveLibrary")->trigger();
    EXPECT_FALSE(libraryMan::isDirty());
    EXPECT_TRUE(readFile(tmp("lib.vql")).contains(" artist:Tessel Orchard\r\n"));
    // What was stored is not stored again at the close, over a later change of the song.
    lib(1).artist("Changed Elsewhere");
    frmSongDetails::unload();
    EXPECT_EQ(lib(1).artist(), "Changed Elsewhere");

    // A song of the MP3 player list: its list and the library copy take the edit.
    sendToList(1, {1});
    libraryMan::setDirty(false);
    mp3man::setUnsyncedChanges(false);
    showInList(1, 1)->txtSongDetails[9]->setText("Bright");
    expectMsgBox("Warnings:\r\n * There are unsaved changes to the library\r\n * The MP3 Player has not been sync'd",
                 vbCancel);
    frmMain::get()->menuItem("mnuFileExit")->trigger();
    EXPECT_EQ(listSong(1, 1)->mood(), "Bright");
    EXPECT_EQ(lib(1).mood(), "Bright");
}

TEST_F(SongDetails, AnotherListHandsOnlyTheEditedFieldsToTheLibrary)
{
    for (int list = 1; list <= 3; ++list) {
        SCOPED_TRACE(list);
        open({"title:Harbour\r\n artist:Tessel\r\n mood:Calm\r\n offline:false"});
        sendToList(list, {1});
        // The list's copy differs from the library song; the window shows the copy.
        listSong(list, 1)->title("Harbour (player copy)");
        listSong(list, 1)->offline(true);
        libraryMan::setDirty(false);
        mainModule::setStatus("-", false);

        showInList(list, 1);
        frmSongDetails::unload();
        EXPECT_EQ(lib(1).title(), "Harbour");
        EXPECT_FALSE(lib(1).offline());
        EXPECT_FALSE(libraryMan::isDirty());
        EXPECT_NE(status(), "Updated song details.");

        // One field edited: only that field reaches the library song.
        showInList(list, 1)->txtSongDetails[9]->setText("Bright");
        frmSongDetails::unload();
        EXPECT_EQ(lib(1).mood(), "Bright");
        EXPECT_EQ(lib(1).title(), "Harbour");
        EXPECT_FALSE(lib(1).offline());
        EXPECT_EQ(listSong(list, 1)->mood(), "Bright");
        EXPECT_TRUE(libraryMan::isDirty());
        EXPECT_EQ(status(), "Updated song details.");
        mp3man::clearSongs();
        mixDiscMan::reset();
        playlistMan::reset();
    }
}

TEST_F(SongDetails, MovesAndTrashNeverStoreIntoAnotherSong)
{
    for (int list = 1; list <= 3; ++list) {
        SCOPED_TRACE(list);
        openAlbum(3);
        sendToList(list, {1, 2, 3});
        // Song 1 goes to the end while the window shows song 2: number 2 now names Song 3.
        showInList(list, 2)->txtSongDetails[0]->setText("Edited");
        moveInList(list, 1, 4);
        frmSongDetails::unload();
        EXPECT_EQ(listSong(list, 1)->title(), "Edited");
        EXPECT_EQ(listSong(list, 2)->title(), "Song 3");
        EXPECT_EQ(lib(2).title(), "Edited");
        EXPECT_EQ(lib(3).title(), "Song 3");

        // Trashed from its window: the song that takes its number keeps its details.
        frmSongDetails* f = showInList(list, 1);
        f->txtSongDetails[6]->setText("Other Album");
        expectMsgBox("Are you sure you wish to trash this song?", vbYes);
        f->imgTrash_Click();
        EXPECT_FALSE(frmSongDetails::visibleNow());
        EXPECT_EQ(listSong(list, 1)->title(), "Song 3");
        EXPECT_EQ(listSong(list, 1)->album(), "Lanterns");
        EXPECT_EQ(lib(3).album(), "Lanterns");
        EXPECT_EQ(lib(1).album(), "Lanterns");
        mp3man::clearSongs();
        mixDiscMan::reset();
        playlistMan::reset();
    }
}

TEST_F(SongDetails, ThePlayPicturePlaysTheShownSongAfterAMove)
{
    for (int list = 0; list <= 3; ++list) {
        SCOPED_TRACE(list);
        QStringList recs;
        for (int i = 1; i <= 3; ++i) {
            writeFile(tmp("music/Song " + QString::number(i) + ".mp3"), "x");
            recs << "artist:Tessel Orchard\r\n album:Lanterns\r\n title:Song " + QString::number(i) + "\r\n path:" +
                        win(tmp("music")) + "\r\n longFilename:Song " + QString::number(i) + ".mp3";
        }
        open(recs);
        if (list > 0)
            sendToList(list, {1, 2, 3});
        listman::switchMode(list);
        // The window shows song 2; song 1 then goes to the end, so number 2 names Song 3.
        frmSongDetails* f = list == 0 ? show(2) : showInList(list, 2);
        if (list == 0)
            libraryMan::moveSongWithinList(1, 4, true);
        else
            moveInList(list, 1, 4);
        f->imgPlay_Click();
        ASSERT_TRUE(frmPlayer::exists());
        EXPECT_EQ(frmPlayer::get()->wmp->URL(), win(tmp("music")) + "\\Song 2.mp3");
        EXPECT_EQ(frmMain::get()->windowTitle(), "Playing: Song 2");
        frmPlayer::unload();
        frmSongDetails::unload();
        mp3man::clearSongs();
        mixDiscMan::reset();
        playlistMan::reset();
    }
}

// The window names its song by number: after a move in its list it shows the song's new number
// and the neighbours of its new place, as the window opened afresh on that song would.
TEST_F(SongDetails, TheNumberAndNeighboursFollowTheSongAfterAMove)
{
    for (int list = 0; list <= 3; ++list) {
        SCOPED_TRACE(list);
        openAlbum(5);
        if (list > 0)
            sendToList(list, {1, 2, 3, 4, 5});
        frmSongDetails* f = list == 0 ? show(2) : showInList(list, 2);
        ASSERT_EQ(f->lblSongNum->text(), " 2");
        EXPECT_EQ(f->lblNeighborBefore->text(), "Song 1");
        EXPECT_EQ(f->lblNeighborAfter->text(), "Song 3");
        // Song 2 goes before song 4: it is number 3 now.
        if (list == 0)
            libraryMan::moveSongWithinList(2, 4, true);
        else
            moveInList(list, 2, 4);
        QApplication::processEvents();
        EXPECT_EQ(f->lblSongNum->text(), " 3");
        const QStringList followed = {f->lblNeighborBefore->text(), f->lblNeighborAfter->text()};
        if (list == 0)
            EXPECT_EQ(followed, QStringList({"Song 3", "Song 4"}));
        // The same as a fresh opening on the song shows.
        f = list == 0 ? show(3) : showInList(list, 3);
        EXPECT_EQ(f->txtSongDetails[0]->text(), "Song 2");
        EXPECT_EQ(followed, QStringList({f->lblNeighborBefore->text(), f->lblNeighborAfter->text()}));

        // Another song put before it: number 4, between Song 5 and Song 4.
        if (list == 0)
            libraryMan::moveSongWithinList(5, 3, true);
        else
            moveInList(list, 5, 3);
        QApplication::processEvents();
        EXPECT_EQ(f->lblSongNum->text(), " 4");
        if (list == 0)
            EXPECT_EQ(QStringList({f->lblNeighborBefore->text(), f->lblNeighborAfter->text()}),
                      QStringList({"Song 5", "Song 4"}));
        frmSongDetails::unload();
        mp3man::clearSongs();
        mixDiscMan::reset();
        playlistMan::reset();
    }
}

// A neighbour box the user changed stays changed when a move in the library renumbers the window's
// song, and the close stores it; a box the user left shows the song's own link after the move.
// The library is three songs of one album (A1..A3) and one of another (X); the window shows A2.
TEST_F(SongDetails, ANeighbourEditSurvivesAMoveInTheLibrary)
{
    const struct {
        const char* what;
        bool linked;      // A2 and A3 linked before
        int tick;         // the "after" box set by the user: 1 ticked, 0 unticked, -1 left alone
        int from, to;     // the move (Library > Move Song(s) to...)
        bool expectBox;   // A2's "after" box after the move, and A2's stored link after the close
        bool updated;     // "Updated song details." at the close
    } cases[] = {
        {"ticked, another song moved before it", false, 1, 4, 1, true, true},
        {"unticked, another song moved before it", true, 0, 4, 1, false, true},
        {"ticked, the window's song itself moved", false, 1, 2, 1, true, true},
        {"untouched, its neighbour moved away", true, -1, 3, 5, false, false},
        {"ticked, its neighbour moved away", false, 1, 3, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString link = c.linked ? "true" : "false";
        open({"artist:Tessel\r\n album:Lanterns\r\n title:A1",
              "artist:Tessel\r\n album:Lanterns\r\n title:A2\r\n neighborAfter:" + link,
              "artist:Tessel\r\n album:Lanterns\r\n title:A3\r\n neighborBefore:" + link,
              "artist:Tessel\r\n album:Harbour\r\n title:X"});
        listman::switchMode(0);
        frmSongDetails* f = show(2);
        ASSERT_EQ(f->chNeighborAfter->isChecked(), c.linked);
        if (c.tick >= 0)
            f->chNeighborAfter->setChecked(c.tick == 1);
        libraryMan::moveSong(c.from, c.to);
        QApplication::processEvents();
        const int a2 = libraryMan::getSongNumByID("id2");
        ASSERT_EQ(f->lblSongNum->text(), " " + QString::number(a2));
        const bool box = f->chNeighborAfter->isChecked();
        EXPECT_EQ(box, c.expectBox);
        mainModule::setStatus("-", false);
        frmSongDetails::unload();
        EXPECT_EQ(lib(a2).neighborAfter(), box);
        if (a2 < libraryMan::getSongCount())
            EXPECT_EQ(lib(a2 + 1).neighborBefore(), box);
        EXPECT_EQ(status() == "Updated song details.", c.updated) << status().toStdString();
    }
}

TEST_F(SongDetails, FindInLibraryKeepsTheEdits)
{
    openAlbum(2);
    sendToList(3, {2});
    showInList(3, 1)->txtSongDetails[0]->setText("Edited");
    frmSongDetails::get()->mnuSongFindInLibrary_Click();
    EXPECT_EQ(listman::getMode(), 0);
    frmSongDetails* f = frmSongDetails::get();
    EXPECT_EQ(f->fromListMode(), 0);
    EXPECT_EQ(f->lblSongNum->text(), " 2");
    EXPECT_EQ(f->txtSongDetails[0]->text(), "Edited");
    EXPECT_EQ(lib(2).title(), "Edited");
    EXPECT_EQ(playlistMan::getSongReference(1)->title(), "Edited");
}

TEST_F(SongDetails, DurationBox)
{
    openAlbum(1);
    frmSongDetails* f = show(1);
    expectInputBox("Enter new song duration", "");
    f->lblDuration_DblClick();
    EXPECT_EQ(f->lblDuration->text(), "3:00");
    expectInputBox("Enter new song duration", "abc");
    f->lblDuration_DblClick();
    f->close(); // the close box stores like every other close
    EXPECT_FALSE(frmSongDetails::exists());
    EXPECT_EQ(lib(1).duration(), "abc");
}

TEST_F(SongDetails, StoringFailures)
{
    openAlbum(2);
    // Window never shown.
    EXPECT_FALSE(lib(1).updateDetails());
    EXPECT_TRUE(debugLog().contains("Error in song(1).updateDetails() : Couldn't get details from song details form, "
                                    "because the form doesn't appear to be loaded, although it may just be invisible"));
    // A number beyond the library.
    auto s = std::make_shared<song>();
    s->setNum(7, true);
    s->showDetails();
    frmSongDetails::unload();
    EXPECT_TRUE(debugLog().contains("Error in libraryMan.updateSongDetails() : supplied song number (7) which, i got "
                                    "from the frmSongDetails.lblSongNumber.caption, is invalid."));
    EXPECT_FALSE(libraryMan::isDirty());
}

TEST_F(SongDetails, CloseAfterRenumberingStoresIntoTheShownSong)
{
    openAlbum(3);
    frmSongDetails* f = show(2);
    f->txtSongDetails[0]->setText("Edited");
    // Song 1 goes to the end, so number 2 now names the old song 3.
    libraryMan::moveSongWithinList(1, 4, true);
    frmSongDetails::unload();
    EXPECT_EQ(lib(1).title(), "Edited");
    EXPECT_EQ(lib(2).title(), "Song 3");
}

TEST_F(SongDetails, GuessButtons)
{
    open({"path:C:\\Music\\Tessel Orchard\\Lanterns\r\n longFilename:Glass Owl - Night Ferry - harbour lights.mp3"});
    frmSongDetails* f = show(1);
    for (int i = 0; i < 3; ++i)
        f->pbGuess_MouseUp(i, 1);
    EXPECT_EQ(f->txtSongDetails[0]->text(), "Harbour Lights");
    EXPECT_EQ(f->txtSongDetails[5]->text(), "Tessel Orchard");
    EXPECT_EQ(f->txtSongDetails[6]->text(), "Lanterns");
    f->mnuSettingsGuess_Click(1);
    EXPECT_EQ(libraryMan::getGuessMode(), 1);
    EXPECT_TRUE(f->mnuSettingsGuessFilename->isChecked());
    EXPECT_FALSE(f->mnuSettingsGuessFolder->isChecked());
    f->pbGuess_MouseUp(1, 1);
    f->pbGuess_MouseUp(2, 2); // right button: nothing
    EXPECT_EQ(f->txtSongDetails[5]->text().trimmed(), "Glass Owl");
    EXPECT_EQ(f->txtSongDetails[6]->text(), "Lanterns");
    EXPECT_EQ(lib(1).artist(), ""); // guesses are stored only at the close
}

TEST_F(SongDetails, TrashQuestionAndBadNumber)
{
    openAlbum(1);
    frmSongDetails* f = show(1);
    expectMsgBox("Are you sure you wish to trash this song?", vbNo);
    f->imgTrash_Click();
    EXPECT_TRUE(frmSongDetails::visibleNow());

    auto s = std::make_shared<song>();
    s->showDetails(); // number 0
    expectMsgBox("Are you sure you wish to trash this song?", vbYes);
    frmSongDetails::get()->imgTrash_Click();
    EXPECT_TRUE(frmSongDetails::visibleNow());
    EXPECT_TRUE(debugLog().contains("error in frmSongDetails.imgTrash_Click() : couldn't get song number to trash, or "
                                    "i got it but it was 0 which shouldn't be"));
}

TEST_F(SongDetails, RevertDropsTheEditsAndRefills)
{
    openAlbum(2);
    frmSongDetails* f = show(2);
    f->txtSongDetails[9]->setText("Bright");
    f->txtSongDetails[0]->setText("Renamed");
    f->mnuSongRevert_Click();
    EXPECT_EQ(lib(2).mood(), "");
    EXPECT_EQ(lib(2).title(), "Song 2");
    EXPECT_FALSE(libraryMan::isDirty());
    ASSERT_TRUE(frmSongDetails::visibleNow());
    EXPECT_NE(frmSongDetails::get(), f); // a fresh window
    EXPECT_EQ(frmSongDetails::get()->lblSongNum->text(), " 2");
    EXPECT_EQ(frmSongDetails::get()->txtSongDetails[0]->text(), "Song 2");
    EXPECT_EQ(frmSongDetails::get()->txtSongDetails[9]->text(), "");
}

TEST_F(SongDetails, ShowingAnotherSongStoresTheOpenEdits)
{
    openAlbum(2);
    show(1)->txtSongDetails[9]->setText("Bright");
    frmSongDetails* f = show(2); // a double-click on another row
    EXPECT_EQ(lib(1).mood(), "Bright");
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(f->lblSongNum->text(), " 2");
    EXPECT_EQ(f->txtSongDetails[9]->text(), "");
}

// ---- Side panels

TEST_F(SongDetails, NeighbourLabelsAndJumps)
{
    open({"artist:A\r\n album:X\r\n title:One", "artist:A\r\n album:X\r\n title:Two", "artist:B\r\n album:X\r\n title:Three"});
    frmSongDetails* f = show(1);
    EXPECT_EQ(f->lblNeighborBefore->text(), "(none)");
    EXPECT_FALSE(f->chNeighborBefore->isEnabled());
    EXPECT_EQ(f->lblNeighborAfter->text(), "Two");
    EXPECT_TRUE(f->chNeighborAfter->isEnabled());
    show(2);
    EXPECT_EQ(f->lblNeighborAfter->text(), "(different album)"); // same album, other artist
    EXPECT_FALSE(f->chNeighborAfter->isEnabled());

    // Double-clicks: "(different album)" does nothing; the song before opens song 1.
    f->lblNeighbor_DblClick(true);
    EXPECT_EQ(frmSongDetails::get(), f);
    f->lblNeighbor_DblClick(false);
    EXPECT_EQ(frmSongDetails::get()->lblSongNum->text(), " 1");
}

TEST_F(SongDetails, NeighbourJumpInALongAlbumAndTheLink)
{
    openAlbum(10);
    show(4)->lblNeighbor_DblClick(true);
    EXPECT_EQ(frmSongDetails::get()->lblSongNum->text(), " 5");
    frmSongDetails* f = show(10);
    EXPECT_EQ(f->lblNeighborAfter->text(), "(none)");
    f->lblNeighbor_DblClick(true);
    EXPECT_EQ(frmSongDetails::get(), f);

    // A ticked box links both songs at the close.
    f = show(4);
    f->chNeighborAfter->setChecked(true);
    frmSongDetails::unload();
    EXPECT_TRUE(lib(4).neighborAfter());
    EXPECT_TRUE(lib(5).neighborBefore());
    EXPECT_TRUE(show(5)->chNeighborBefore->isChecked());
}

TEST_F(SongDetails, NeighbourBoxesOfOtherListsAreNotStored)
{
    openAlbum(3);
    lib(2).neighborAfter(true);
    lib(3).neighborBefore(true);
    auto s = std::make_shared<song>();
    s->IDnum("id2"); // the library's copy
    s->setNum(1, true);
    s->setList(3);
    s->showDetails(); // the boxes now show library song 1, whose links are off
    EXPECT_FALSE(frmSongDetails::get()->chNeighborAfter->isChecked());
    EXPECT_TRUE(libraryMan::getSongNumByID("id2") == 2);
    // The library copy takes only what was edited: the boxes must not clear its links.
    frmSongDetails::get()->chNeighborBefore->setEnabled(true);
    frmSongDetails::get()->chNeighborBefore->setChecked(true);
    libraryMan::updateSongDetails("id2");
    EXPECT_TRUE(lib(2).neighborAfter());
    EXPECT_TRUE(lib(3).neighborBefore());
    EXPECT_FALSE(lib(2).neighborBefore());
    frmSongDetails::unload();
    EXPECT_TRUE(lib(2).neighborAfter());
    EXPECT_FALSE(libraryMan::isDirty());
}

TEST_F(SongDetails, PanelsShowHideAndDrag)
{
    openAlbum(1);
    frmSongDetails* f = show(1);
    f->pbSubSection_MouseUp(2, 1);
    EXPECT_TRUE(f->frNeighbors->isVisible());
    EXPECT_EQ(ui::left(f->frNeighbors), 1380);
    EXPECT_EQ(ui::top(f->frNeighbors), 960);
    f->pbSubSection_MouseUp(2, 2); // any button
    EXPECT_FALSE(f->frNeighbors->isVisible());

    f->pbSubSection_MouseUp(0, 1);
    ASSERT_TRUE(f->frID3Tag->isVisible());
    EXPECT_EQ(ui::left(f->frID3Tag), 1020);
    f->header_MouseDown(0, 1, 600, 150);
    f->header_MouseMove(0, 1, 900, 450);
    EXPECT_EQ(ui::left(f->frID3Tag), 1320);
    EXPECT_EQ(ui::top(f->frID3Tag), 360);
    f->header_MouseMove(0, 1, 600 - 1320, 450); // left would become 0
    f->header_MouseMove(0, 2, 1000, 450);       // right button
    EXPECT_EQ(ui::left(f->frID3Tag), 1320);
    f->formActivate(); // every activation hides the tag panel
    EXPECT_FALSE(f->frID3Tag->isVisible());
    f->pbSubSection_MouseUp(0, 1); // shown again at its own place
    EXPECT_EQ(ui::left(f->frID3Tag), 1020);
}

TEST_F(SongDetails, CopyFromTheTag)
{
    open({"title:Harbour\r\n artist:Tessel\r\n ID3_Artist:Tessel Orchard\r\n ID3_Genre:Rock"});
    frmSongDetails* f = show(1);
    f->lbcCopy_MouseUp(0, 1); // empty tag title: unchanged
    f->lbcCopy_MouseUp(1, 1);
    f->lbcCopy_MouseUp(3, 2); // right button: nothing
    EXPECT_EQ(f->txtSongDetails[0]->text(), "Harbour");
    EXPECT_EQ(f->txtSongDetails[5]->text(), "Tessel Orchard");
    EXPECT_EQ(f->txtSongDetails[7]->text(), "");
    f->lbcCopy_MouseUp(3, 1);
    frmSongDetails::unload();
    EXPECT_EQ(lib(1).artist(), "Tessel Orchard");
    EXPECT_EQ(lib(1).storedGenre(), "Rock");
}

// ---- Remixes

TEST_F(SongDetails, RemixListOperations)
{
    openAlbum(2);
    song& s = lib(1);
    s.addRemix("id2");
    s.addRemix("id2");
    EXPECT_EQ(s.remixes(), 1);
    EXPECT_TRUE(s.isRemix("id2"));
    EXPECT_FALSE(s.isRemix("ID2"));
    EXPECT_TRUE(libraryMan::isDirty());
    EXPECT_EQ(frmLog::get()->text().count("Found a remix for Tessel Orchard Song 1"), 1);

    // Duplicates loaded from a file are all removed.
    open({"title:A\r\n remix:id2\r\n remix:id3\r\n remix:id2", "title:B", "title:C"});
    libraryMan::setDirty(false);
    lib(1).removeRemix("id2");
    EXPECT_EQ(lib(1).remixes(), 1);
    EXPECT_EQ(lib(1).remix(1), "id3");
    lib(1).removeRemix("nothing");
    EXPECT_EQ(lib(1).remixes(), 1);
    EXPECT_FALSE(libraryMan::isDirty());
}

TEST_F(SongDetails, RemixGrid)
{
    open({"title:A\r\n remix:id3", "title:B", "title:C\r\n artist:Ar\r\n path:C:\\M\r\n longFilename:c.mp3"});
    lib(1).addRemix("gone");
    frmSongDetails* f = show(1);
    FlexGrid* g = f->grid;
    ASSERT_EQ(g->rows(), 2); // the missing remix gives no row but stays in the list
    EXPECT_EQ(g->fixedRows(), 1);
    EXPECT_EQ(g->textMatrix(0, 1), "REMOVE");
    const QStringList row = {"id3", "REMOVE", "3", "Ar", "", "C", "C:\\M", "c.mp3"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(g->textMatrix(1, c), row[c]);
    EXPECT_EQ(g->colWidth(0), 0);
    EXPECT_NEAR(g->colWidth(6), 4000, 15);
    EXPECT_EQ(lib(1).remixes(), 2);

    // A press in the header row's REMOVE cell removes nothing; one in a song row removes both links.
    lib(3).addRemix("id1");
    f->grid_MouseDown(1, 400, 100);
    EXPECT_EQ(lib(1).remixes(), 2);
    f->grid_MouseDown(1, 400, 300);
    EXPECT_EQ(lib(1).remixes(), 1);
    EXPECT_EQ(lib(1).remix(1), "gone");
    EXPECT_FALSE(lib(3).isRemix("id1"));
    EXPECT_EQ(g->rows(), 1);
    EXPECT_EQ(g->fixedRows(), 0);

    // The only row left is the header: a double-click on it finds no song.
    g->setRow(0);
    g->setCol(3);
    expectMsgBox("Couldn't find this song in the current library", vbOK);
    f->grid_DblClick();
}

TEST_F(SongDetails, RemixGridOpensARemix)
{
    open({"title:A\r\n remix:id2", "title:B"});
    frmSongDetails* f = show(1);
    f->txtSongDetails[0]->setText("A2");
    f->grid_MouseDown(1, 1000, 300); // the "#" column
    f->grid_DblClick();
    EXPECT_EQ(lib(1).title(), "A2");
    EXPECT_EQ(frmSongDetails::get()->lblSongNum->text(), " 2");
}

TEST_F(SongDetails, RemixButtons)
{
    open({"artist:Tessel Orchard\r\n title:Harbour", "artist:TESSEL ORCHARD\r\n title:harbour (club mix)",
          "artist:Tessel Orchard\r\n title:Other", "artist:Glass Owl\r\n title:Harbour"});
    frmSongDetails* f = show(1);
    f->lbcRemix_MouseUp(0, 1);
    // The same base title links whatever the artist; a containing title needs the artist too.
    EXPECT_EQ(lib(1).remixes(), 2);
    EXPECT_TRUE(lib(1).isRemix("id2"));
    EXPECT_TRUE(lib(2).isRemix("id1"));
    EXPECT_TRUE(lib(1).isRemix("id4"));
    EXPECT_FALSE(lib(1).isRemix("id3"));
    EXPECT_EQ(f->grid->rows(), 3);

    // "Add Checkmarked" links the shown song with the checkmarked ones, whether it was
    // checked already or not.
    for (const bool shownChecked : {true, false}) {
        SCOPED_TRACE(shownChecked);
        openAlbum(4);
        f = show(1);
        lib(1).setChecked(shownChecked ? "true" : "false");
        lib(3).setChecked("true");
        lib(4).setChecked("true");
        expectMsgBox("Are you sure that all of the checkmarked songs are different versions of the same song?", vbYes);
        f->lbcRemix_MouseUp(1, 1);
        EXPECT_TRUE(lib(1).checked());
        EXPECT_TRUE(lib(3).isRemix("id1"));
        EXPECT_TRUE(lib(1).isRemix("id3"));
        EXPECT_TRUE(lib(1).isRemix("id4"));
        EXPECT_TRUE(lib(4).isRemix("id3"));
        EXPECT_FALSE(lib(2).isRemix("id1"));
        EXPECT_EQ(status(), "Done setting remixes.");
    }

    f->pbSubSection_MouseUp(1, 1);
    EXPECT_TRUE(f->frRemixes->isVisible());
    f->lbcRemix_MouseUp(2, 1);
    EXPECT_FALSE(f->frRemixes->isVisible());
}

}
