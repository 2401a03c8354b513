/*
 * Tests libraryMan::copyDetailToSongs and the song details window's copy panel against a small
 * generated library. Each test builds a library file from Rec rows with open, which writes the
 * file, opens it and check marks the chosen songs. It then clears the dirty flag, so later isDirty
 * checks see only the copy under test. Results are read back through lib, withGenre and the main
 * window's status line. SetUp and TearDown close the library without saving so each test starts
 * with none open, and TearDown also unloads the details window.
 */
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "mainwindow/frmSongDetails.h"

using namespace dialogs;

namespace {

// One song row for open: artist, album, folder path and volume label, plus whether the song is
// check marked once loaded.
struct Rec {
    QString artist, album, folder, volume;
    bool checked = false;
};

class CopyDetails : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        listman::reset();
        libraryMan::setDirty(false);
        libraryMan::closeLibrary(false);
        // Status text is read right after each call, so status fades are switched off.
        frmSettings::get()->chkNoDissolve->setChecked(true);
    }
    void TearDown() override
    {
        frmSongDetails::unload();
        libraryMan::setDirty(false);
        libraryMan::closeLibrary(false);
        VqTest::TearDown();
    }
    // Songs with ID numbers id1, id2, ..., titles "1", "2", ...
    void open(const std::vector<Rec>& recs)
    {
        // Each Rec becomes one song block with CRLF line ends and a blank before every field; N
        // counts from 1 in row order.
        QByteArray b = "<ver>3.7.3</ver>\r\n";
        int i = 0;
        for (const Rec& r : recs) {
            ++i;
            b += "<song>\r\n IDnum:id" + QByteArray::number(i) + "\r\n title:" + QByteArray::number(i) +
                 "\r\n duration:3:00\r\n artist:" + r.artist.toUtf8() + "\r\n album:" + r.album.toUtf8() +
                 "\r\n path:" + r.folder.toUtf8() + "\r\n volumeLabel:" + r.volume.toUtf8() + "\r\n</song>\r\n";
        }
        writeFile(tmp("lib.vql"), b);
        // Closing without saving first drops whatever library an earlier case of a loop left open.
        libraryMan::setDirty(false);
        libraryMan::closeLibrary(false);
        libraryMan::openLibrary(win(tmp("lib.vql")));
        ASSERT_EQ(libraryMan::getSongCount(), static_cast<int>(recs.size()));
        // Check marks are set after loading, row n-1 giving song n, since they are not written
        // into the file.
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            if (recs[static_cast<size_t>(n - 1)].checked)
                libraryMan::songAt(n)->setChecked("true");
        // Cleared again so neither the load nor the check marks count as a change in the tests'
        // isDirty checks.
        libraryMan::setDirty(false);
    }
    // Song numbers run from 1 to getSongCount; the pointer is dereferenced unchecked.
    static song& lib(int n) { return *libraryMan::songAt(n); }
    static QString status() { return frmMain::get()->lbStatus->text(); }
    // Song numbers whose genre is the text.
    static QList<int> withGenre(const QString& genre)
    {
        QList<int> out;
        for (int n = 1; n <= libraryMan::getSongCount(); ++n)
            if (lib(n).storedGenre() == genre)
                out << n;
        return out;
    }
};

// The rows differ in case, trailing blanks, a leading "The" and subfolders, so each match kind's
// exactness shows. Songs 1 and 4 are check marked.
const std::vector<Rec> kSongs = {
    {"tessel orchard", "Lanterns", "C:\\Music", "DISC1", true},   // 1
    {"TESSEL ORCHARD", "Night Ferry", "C:\\Music\\Live", "DISC1"}, // 2
    {"Tessel Orchard ", "Lanterns", "C:\\MUSIC", "disc1"},        // 3: trailing blank
    {"The Tessel Orchard", "lanterns", "C:\\Music\\Live", "DISC2", true}, // 4
    {"Glass Owl", "Lanterns", "D:\\Other", ""},                    // 5
};

TEST_F(CopyDetails, MatchKindsAndCombinations)
{
    struct Case {
        QString property, kind, match;
        QList<int> songs; // the songs that get the genre "Set"
        int count;
    };
    // For example, artist "tessel orchard" takes songs 1 and 2, whose case differs, but not 3 with
    // its trailing blank nor 4 with "The". Folder "c:\music" takes 1 and 3 but not the Live
    // subfolder.
    const Case cases[] = {
        {"Genre", "artist", "tessel orchard", {1, 2}, 2},
        {"Genre", "ARTIST", "Tessel Orchard ", {3}, 1},
        {"Genre", "album", "LANTERNS", {1, 3, 4, 5}, 4},
        {"Genre", "folder", "c:\\music", {1, 3}, 2}, // not the Live subfolder
        {"Genre", "checked", "ignored", {1, 4}, 2},
        {"Genre", "volume", "DISC1", {}, 0},     // an unknown match kind
        {"Colour", "artist", "Glass Owl", {}, 0}, // an unknown property
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.property + " by " + c.kind + " " + c.match).toStdString());
        // Reopened for every case so "Set" genres from the previous case do not carry over.
        open(kSongs);
        libraryMan::copyDetailToSongs(c.property, "Set", c.kind, c.match);
        EXPECT_EQ(withGenre("Set"), c.songs);
        EXPECT_EQ(status(), "Changed " + c.property + " on " + QString::number(c.count) + " songs.");
        // Dirty only when at least one song was changed.
        EXPECT_EQ(libraryMan::isDirty(), c.count > 0);
    }
}

TEST_F(CopyDetails, EachPropertyThroughItsSetter)
{
    open(kSongs);
    // Artist values are trimmed: " Glass Owl " is stored as "Glass Owl".
    libraryMan::copyDetailToSongs("Artist", " Glass Owl ", "folder", "D:\\Other");
    EXPECT_EQ(lib(5).artist(), "Glass Owl");
    libraryMan::copyDetailToSongs("Album", "X", "artist", "Glass Owl"); // album by artist: no such copy
    EXPECT_EQ(lib(5).album(), "Lanterns");
    EXPECT_EQ(status(), "Changed Album on 0 songs.");
    libraryMan::copyDetailToSongs("Genre", "(17)", "artist", "glass owl");
    EXPECT_EQ(lib(5).storedGenre(), "Rock");
    libraryMan::copyDetailToSongs("mood", " Calm", "artist", "glass owl");
    EXPECT_EQ(lib(5).mood(), " Calm");
    // The setter drops the "|" from volume labels.
    libraryMan::copyDetailToSongs("Volume Label", "A|B", "artist", "glass owl");
    EXPECT_EQ(lib(5).volumeLabel(), "AB");
    // The window sends the rating with a leading blank; off-step numbers are snapped.
    libraryMan::copyDetailToSongs("Rating", " 25", "artist", "glass owl");
    // 25 is snapped to 30, while -20 is kept as it is.
    EXPECT_EQ(lib(5).rating(), 30);
    libraryMan::copyDetailToSongs("Rating", "-20", "artist", "glass owl");
    EXPECT_EQ(lib(5).rating(), -20);
}

TEST_F(CopyDetails, RenamingAnAlbumRenamesEveryArtistsAlbum)
{
    open(kSongs);
    // The album is matched alone, ignoring case, so songs of every artist are renamed, song 4's
    // "lanterns" too.
    libraryMan::copyDetailToSongs("Album", "Lamps", "album", "Lanterns");
    for (int n : {1, 3, 4, 5})
        EXPECT_EQ(lib(n).album(), "Lamps") << n;
    EXPECT_EQ(lib(2).album(), "Night Ferry");
}

TEST_F(CopyDetails, OfflineByVolumeLabel)
{
    struct Case {
        QString value;
        bool offline;
    };
    // "True", "t" and "tomato" set songs offline; "False", "x" and the empty text set them online.
    const Case cases[] = {{"True", true}, {"t", true}, {"tomato", true}, {"False", false}, {"x", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        open(kSongs);
        // Every song starts opposite to the expected state, so each change shows. Songs 1-3 carry
        // DISC1 or disc1, hence the count of 3.
        for (int n = 1; n <= 5; ++n)
            lib(n).offline(!c.offline);
        libraryMan::setDirty(false);
        libraryMan::copyDetailToSongs("Offline", c.value, "checked", "disc1"); // the kind is ignored
        EXPECT_EQ(status(), "Changed Offline on 3 songs.");
        EXPECT_TRUE(libraryMan::isDirty());
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(lib(n).offline(), n <= 3 ? c.offline : !c.offline) << n;
    }
}

TEST_F(CopyDetails, EmptyLibraryAndSameValue)
{
    // With no library open nothing matches, and the flag stays clear.
    libraryMan::copyDetailToSongs("mood", "Calm", "artist", "x");
    EXPECT_EQ(status(), "Changed mood on 0 songs.");
    EXPECT_FALSE(libraryMan::isDirty());

    open(kSongs);
    // Writing an unchanged value still counts all four songs and dirties the library.
    libraryMan::copyDetailToSongs("Album", "Lanterns", "album", "lanterns");
    EXPECT_EQ(status(), "Changed Album on 4 songs.");
    EXPECT_TRUE(libraryMan::isDirty());
}

// ---- The window's copy panel

TEST_F(CopyDetails, PanelReadsTheEditedTexts)
{
    open(kSongs);
    libraryMan::showSongDetails(1);
    frmSongDetails* f = frmSongDetails::get();
    f->txtSongDetails[5]->setText("Glass Owl");
    f->txtSongDetails[7]->setText("Folk");
    expectMsgBox("Copy this Genre to all songs by the same Artist as this song?", vbYes);
    // In these tests the first argument picks the property (0 artist, 1 album, 2 genre, 4 volume
    // label, 5 rating) and the second the match kind (0 artist, 1 album, 2 folder, 3 checked).
    f->imgCopyFrom_Click(2, 0);
    EXPECT_EQ(withGenre("Folk"), QList<int>{5}); // the shown song still has its old artist
    expectMsgBox("Copy this Genre to all songs in the same folder as this song?", vbNo);
    // Answering No leaves the genres as they were.
    f->imgCopyFrom_Click(2, 2);
    EXPECT_EQ(withGenre("Folk"), QList<int>{5});
}

TEST_F(CopyDetails, RenamesFollowTheLastName)
{
    open(kSongs);
    libraryMan::showSongDetails(1);
    frmSongDetails* f = frmSongDetails::get();
    f->txtSongDetails[5]->setText("Tessel");
    expectMsgBox("Replace artist name 'tessel orchard' in all songs songs to 'Tessel'?", vbYes);
    // The old name 'tessel orchard' matches song 2 despite case but not song 3's trailing blank.
    // previousArtist then follows the new name, so the next rename starts from 'Tessel'.
    f->imgCopyFrom_Click(0, 0);
    EXPECT_EQ(lib(1).artist(), "Tessel");
    EXPECT_EQ(lib(2).artist(), "Tessel");
    EXPECT_EQ(lib(3).artist(), "Tessel Orchard ");
    EXPECT_EQ(f->previousArtist(), "Tessel");
    f->txtSongDetails[5]->setText("T.O.");
    expectMsgBox("Replace artist name 'Tessel' in all songs songs to 'T.O.'?", vbYes);
    f->imgCopyFrom_Click(0, 0);
    EXPECT_EQ(lib(2).artist(), "T.O.");

    f->txtSongDetails[6]->setText("Lamps");
    expectMsgBox("Replace album name 'Lanterns' in all songs to 'Lamps'?", vbNo);
    // Declining keeps both previousAlbum and every album.
    f->imgCopyFrom_Click(1, 1);
    EXPECT_EQ(f->previousAlbum(), "Lanterns");
    EXPECT_EQ(lib(5).album(), "Lanterns");
}

TEST_F(CopyDetails, PanelRatingAndChecked)
{
    open(kSongs);
    // The rating is set before the window opens, so its label shows -20%.
    libraryMan::setSongRating(1, -20);
    libraryMan::showSongDetails(1);
    frmSongDetails* f = frmSongDetails::get();
    EXPECT_EQ(f->lblSongDetails[23]->text(), "-20%");
    expectMsgBox("Set Rating for all songs that are check marked?", vbYes);
    // The check marked songs, 1 and 4, get the rating.
    f->imgCopyFrom_Click(5, 3);
    EXPECT_EQ(lib(4).rating(), -20);
    EXPECT_EQ(status(), "Changed Rating on 2 songs.");
    f->txtSongDetails[8]->setText("BOX");
    expectMsgBox("Set Volume label for all songs in this folder?", vbYes);
    // Song 1's folder C:\Music matches song 3's C:\MUSIC but not song 2's Live subfolder.
    f->imgCopyFrom_Click(4, 2);
    EXPECT_EQ(lib(3).volumeLabel(), "BOX");
    EXPECT_EQ(lib(2).volumeLabel(), "DISC1");
}

TEST_F(CopyDetails, VolumeQuestion)
{
    open(kSongs);
    libraryMan::showSongDetails(2);
    frmSongDetails* f = frmSongDetails::get();
    f->opnOffline->setChecked(true);
    expectMsgBox("Make all songs in this volume be offline?", vbNo);
    f->opnOffline_MouseUp();
    // Song 2 is shown; after No, no other song changes.
    EXPECT_FALSE(lib(1).offline());
    EXPECT_FALSE(lib(2).offline()); // stored at the close

    expectMsgBox("Make all songs in this volume be offline?", vbYes);
    f->opnOffline_MouseUp();
    // Yes sets every song labelled DISC1, ignoring case, offline: songs 1 to 3 but not 4.
    EXPECT_TRUE(lib(1).offline());
    EXPECT_TRUE(lib(3).offline());
    EXPECT_FALSE(lib(4).offline());

    f->opnOnline->setChecked(true);
    expectMsgBox("Make all songs in this volume be online?", vbYes);
    // The same handler serves the online choice.
    f->opnOffline_MouseUp();
    EXPECT_FALSE(lib(1).offline());
}

}
