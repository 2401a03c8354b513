#include "cdtest.h"
#include "platform/drives.h"
#include "mainwindow/frmMain.h"
#include "song/song.h"
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {
class CDImportTest : public CDTest {
protected:
    // Opens the window on drive D: and presses Add without the CD database.
    void addWithoutDatabase()
    {
        frmAddAudioCD* w = frmAddAudioCD::exists() ? frmAddAudioCD::get() : openWindow();
        w->chkUseFreeDB->setChecked(false);
        w->lbcAddClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void setScripts(const QString& ripper, const QString& encoder)
    {
        frmSettings::get()->setPluginScript(0, ripper);
        frmSettings::get()->setPluginScript(1, encoder);
    }
    // A program of the program folder's "plugins", which the command processor runs for
    // "$A\plugins\NAME.exe".
    void writePlugin(const QString& name, const QString& shellScript)
    {
        const QString path = home() + "/plugins/" + name;
        writeFile(path, ("#!/bin/sh\n" + shellScript).toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString trackID(int n) const { return hexOf(readFile(cdDir() + "/track" + rt::format(n, "00") + ".cda")); }
};
}

TEST_F(CDImportTest, AWholeDiscGoesToTheTargetListAsCDSongs)
{
    writeDisc(12);
    frmAddAudioCD* w = openWindow();
    EXPECT_EQ(w->numTracks(), 12);
    addWithoutDatabase();
    EXPECT_FALSE(frmAddAudioCD::exists());
    EXPECT_FALSE(log().contains("Connecting to freeDB server"));
    ASSERT_EQ(audioCDman::songCount(), 12);
    for (int n = 1; n <= 12; ++n) {
        song& s = audioCDman::songAt(n);
        const QString file = "track" + rt::format(n, "00") + ".cda";
        EXPECT_EQ(s.title(), "Track" + rt::format(n, "00"));
        EXPECT_EQ(s.artist(), "Unknown");
        EXPECT_EQ(s.album(), "Unknown");
        EXPECT_EQ(s.volumeLabel(), "Unknown-Unknown");
        EXPECT_EQ(s.longFilename(), file);
        EXPECT_EQ(s.IDnum(), hexOf(readFile(cdDir() + "/" + file)));
        EXPECT_EQ(s.fullFilenameWithPath(true), "D:\\" + file);
    }
    // The playlist takes them online; the MP3 player and the mix disc take them too.
    ASSERT_EQ(playlistMan::getSongCount(), 12);
    EXPECT_FALSE(playlistMan::getSongReference(1)->offline());
    EXPECT_EQ(playlistMan::getSongReference(12)->IDnum(), audioCDman::songAt(12).IDnum());
    audioCDman::setTargetMode(1);
    addWithoutDatabase();
    EXPECT_EQ(mp3man::getSongCount(), 12);
    EXPECT_EQ(mp3man::getSongReference(1)->IDnum(), audioCDman::songAt(1).IDnum());
    audioCDman::setTargetMode(2);
    addWithoutDatabase();
    EXPECT_EQ(mixDiscMan::getSongCount(), 12);
    EXPECT_EQ(mixDiscMan::songAt(1)->IDnum(), audioCDman::songAt(1).IDnum());
}

TEST_F(CDImportTest, OnlySelectedTracksAreAdded)
{
    writeDisc(6);
    QFile::remove(cdDir() + "/track04.cda");
    frmAddAudioCD* w = openWindow();
    ASSERT_EQ(w->numTracks(), 3); // the gap ends the disc
    EXPECT_TRUE(w->lbcTR[3]->isVisibleTo(w));
    EXPECT_FALSE(w->lbcTR[4]->isVisibleTo(w));

    // All/None: all selected, so none; then the found tracks again, and no more.
    w->lbcTRallClick();
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(w->isTrackEnabled(n));
    w->lbcTRallClick();
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(w->isTrackEnabled(n));
    EXPECT_FALSE(w->isTrackEnabled(4));
    w->enableTrack(5);
    EXPECT_FALSE(w->isTrackEnabled(5));
    EXPECT_FALSE(w->isTrackEnabled(100));
    EXPECT_TRUE(log().contains("Error in fromAddAudioCD.trackEnabled() : supplied track number (100) is out of range"));

    w->lbcTRClick(2);
    EXPECT_FALSE(w->isTrackEnabled(2));
    addWithoutDatabase();
    ASSERT_EQ(audioCDman::songCount(), 2);
    EXPECT_EQ(audioCDman::songAt(1).title(), "Track01");
    EXPECT_EQ(audioCDman::songAt(2).title(), "Track03");

    // Nothing selected: nothing added, and the window closes.
    w = openWindow();
    w->lbcTRallClick();
    addWithoutDatabase();
    EXPECT_EQ(audioCDman::songCount(), 0);
    EXPECT_FALSE(frmAddAudioCD::exists());

    // Without a number of tracks the disc ends at its first missing track file.
    audioCDman::addCDAudio(false, "D", 0);
    EXPECT_EQ(audioCDman::trackCount(), 3);
}

TEST_F(CDImportTest, TheWindowFindsTheAudioCDDrive)
{
    const QString labelled = tmp("labelled"), empty = tmp("empty");
    QDir().mkpath(labelled);
    QDir().mkpath(empty);
    writeFile(labelled + "/track01.cda", cdaBytes(1, 0, 13500));
    writeDisc(2);
    qputenv("VELLOQUIN_DRIVES", QString("C=/;D=%1:CDRom:DISC;F=%2:CDRom:Audio CD;G=%3:HDD:DATA")
                                    .arg(cdDir(), labelled, empty)
                                    .toUtf8());
    drives::reload();
    frmAddAudioCD* w = frmAddAudioCD::get();
    EXPECT_TRUE(w->Drive1->drive().startsWith("f:"));
    EXPECT_EQ(w->txtDriveLabel->text(), "Audio CD");
    EXPECT_EQ(w->numTracks(), 1);
    frmAddAudioCD::unload();

    // No drive labelled so: the CD drive that shows tracks.
    qputenv("VELLOQUIN_DRIVES", QString("C=/;D=%1:CDRom:DISC;G=%2:HDD:DATA").arg(cdDir(), empty).toUtf8());
    drives::reload();
    w = frmAddAudioCD::get();
    EXPECT_TRUE(w->Drive1->drive().startsWith("d:"));
    EXPECT_EQ(w->numTracks(), 2);
    frmAddAudioCD::unload();

    // No disc anywhere: the last drive, without tracks.
    QFile::remove(cdDir() + "/track01.cda");
    w = frmAddAudioCD::get();
    EXPECT_TRUE(w->Drive1->drive().startsWith("g:"));
    EXPECT_EQ(w->numTracks(), 0);
    // Reset and expand.
    w->txtServer->setText("x");
    w->lbcDefaultClick();
    EXPECT_EQ(w->txtServer->text(), audioCDman::defaultServer);
    EXPECT_EQ(w->txtPort->text(), "8880");
    w->lbcExpandClick();
    EXPECT_EQ(w->lbcExpand->text(), "<");
    w->lbcExpandClick();
    EXPECT_EQ(w->lbcExpand->text(), ">");
}

TEST_F(CDImportTest, TheLibraryTakesOfflineCDSongsOrRipsAndEncodes)
{
    writeDisc(2);
    audioCDman::setTargetMode(0);
    audioCDman::setNoRip(true);
    openWindow();
    addWithoutDatabase();
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    EXPECT_TRUE(libraryMan::songAt(1)->offline());
    EXPECT_EQ(libraryMan::songAt(2)->IDnum(), hexOf(readFile(cdDir() + "/track02.cda")));

    // Ripping without plugins: each track says so and is skipped.
    libraryMan::setDirty(false);
    libraryMan::closeLibrary(false);
    audioCDman::setNoRip(false);
    setScripts("", "");
    expectMsgBox("The CD ripping plugin is not configured, failed to copy song from cd.", dialogs::vbOK);
    expectMsgBox("The CD ripping plugin is not configured, failed to copy song from cd.", dialogs::vbOK);
    openWindow();
    addWithoutDatabase();
    EXPECT_EQ(libraryMan::getSongCount(), 0);

    // A ripper that makes nothing: the encoder finds no WAV file.
    setScripts("rem nothing", "rem nothing");
    fastClock();
    expectMsgBox("When I went to start encoding to MP3, I couldn't find the .wav file!", dialogs::vbOK);
    frmAddAudioCD* w = openWindow();
    w->lbcTRClick(2);
    addWithoutDatabase();
    EXPECT_EQ(libraryMan::getSongCount(), 0);

    // Working plugins: each track ends as an MP3 file under its readable name.
    setScripts(kTestRipper, kTestEncoder);
    openWindow();
    addWithoutDatabase();
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    songPtr first = libraryMan::songAt(1);
    EXPECT_EQ(first->longFilename(), "01-Track01.mp3");
    EXPECT_EQ(first->folder(), appPath() + "\\Imported");
    EXPECT_FALSE(first->offline());
    EXPECT_NE(first->IDnum(), audioCDman::track(1).cdaID());
    EXPECT_EQ(readFile(home() + "/Imported/02-Track02.mp3"), mpegFrames(40));
    EXPECT_GT(first->fileSize(), 0);
    EXPECT_FALSE(QFile::exists(home() + "/Imported/" + audioCDman::track(1).cdaID() + ".mp3"));
}

TEST_F(CDImportTest, ClosingTheWindowStopsTheImportAndANewAddStartsClean)
{
    writeDisc(3);
    audioCDman::setTargetMode(0);
    // The ripper, once it has written its file, holds on until the user has acted, however
    // long a busy machine takes to let the user see the file; the encoder works at once.
    setScripts(kTestRipper +
                   ":hold\r\nif not exist \"$A\\acted\" (sleep 0.02)\r\nif not exist \"$A\\acted\" (goto hold)\r\n",
               kTestEncoder);
    fastClock();
    // While the first track is ripped, the user closes the window and adds the disc to the
    // playlist instead.
    const QString firstWave = home() + "/ripTemp/" + hexOf(readFile(cdDir() + "/track01.cda")) + ".wav";
    bool closed = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (closed || !QFile::exists(firstWave))
            return;
        closed = true;
        user.stop();
        writeFile(home() + "/acted", "");
        frmAddAudioCD::get()->close();
        audioCDman::setTargetMode(3);
        addWithoutDatabase();
    });
    user.start(5);
    openWindow();
    addWithoutDatabase();
    ASSERT_TRUE(closed);
    EXPECT_EQ(QDir(home() + "/ripTemp").entryList(QDir::Files).size(), 1); // no further track was ripped
    EXPECT_FALSE(QDir(home() + "/Imported").exists() &&
                 !QDir(home() + "/Imported").entryList(QDir::Files).isEmpty()); // nor encoded
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    ASSERT_EQ(audioCDman::songCount(), 3);
    ASSERT_EQ(playlistMan::getSongCount(), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(playlistMan::getSongReference(n)->title(), "Track" + rt::format(n, "00"));
    EXPECT_FALSE(audioCDman::busy());
    EXPECT_FALSE(frmAddAudioCD::exists());
    EXPECT_TRUE(log().contains("the import was ended before its last track"));
    // The ripper of the first track ends by itself.
    EXPECT_TRUE(waitFor([this] { return QDir(home()).entryList({"~*.lck"}, QDir::Files).isEmpty(); }));
}

TEST_F(CDImportTest, WithoutAnImportFolderNothingStarts)
{
    writeDisc(2);
    audioCDman::setTargetMode(0);
    frmSettings::get()->chkAskLibHDDCopyPath->setChecked(true);
    expectModal("Set Import Folder", [](QWidget* w) {
        w->hide();
        return 0;
    });
    frmAddAudioCD* w = openWindow();
    w->lbcAddClick();
    EXPECT_TRUE(log().contains("Exiting addCDAudio, no import folder.  User aborted?"));
    EXPECT_TRUE(frmAddAudioCD::exists());
    EXPECT_FALSE(w->tmrNetTimeout->isActive());
    EXPECT_EQ(audioCDman::trackCount(), 0);
}

// The default plugin scripts with an encoder that fails at once (track 2) and one that fails
// halfway, as on a full disk (track 3): only the encoded track is added, one message names the
// others and where their WAV files are, and those files outlive the program's end.
TEST_F(CDImportTest, TracksTheEncoderMadeNoFileForAreNamedAndKeepTheirWaves)
{
    writeDisc(3);
    audioCDman::setTargetMode(0);
    setScripts(mainModule::defaultPluginScript(0), mainModule::defaultPluginScript(1));
    // The ripper writes the track as its last argument followed by ".wav", where it runs.
    writePlugin("cdda2wav", "for a; do last=$a; done\necho \"wave $last\" > \"$last.wav\"\n");
    writePlugin("lame", "case \"$2\" in\n" + trackID(2) + ".wav) exit 1 ;;\n" + trackID(3) +
                            ".wav) echo part > \"$3\"; exit 1 ;;\nesac\ncp ../frames.mp3 \"$3\"\n");
    fastClock();
    expectMsgBox("2 tracks were not encoded to MP3, so they were not added to the library:", dialogs::vbOK);
    openWindow();
    addWithoutDatabase();
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->longFilename(), "01-Track01.mp3");
    const QString imported = appPath() + "\\Imported\\";
    EXPECT_TRUE(lastAsked().contains("Track 02 (Track02): its WAV file is kept as " + imported + "02-Track02.wav"));
    EXPECT_TRUE(lastAsked().contains("Track 03 (Track03): its WAV file is kept as " + imported + "03-Track03.wav"));
    EXPECT_EQ(frmMain::get()->lbStatus->text(), "2 tracks were not encoded to MP3, so they were not added to the library:");
    // No part of an MP3 file stays behind.
    EXPECT_EQ(QDir(home() + "/Imported").entryList({"*.mp3"}, QDir::Files), QStringList({"01-Track01.mp3"}));

    for (int i = 0; i < 3; ++i)
        frmMain::get()->runEndStage();
    EXPECT_TRUE(QDir(home() + "/ripTemp").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(readFile(home() + "/Imported/02-Track02.wav"), "wave " + trackID(2).toUtf8() + "\n");
    EXPECT_EQ(readFile(home() + "/Imported/03-Track03.wav"), "wave " + trackID(3).toUtf8() + "\n");
}

// A user's encoder script that leaves empty MP3 files, and one that is not configured: the
// tracks are not added, the empty files are gone, and a WAV file never takes the name of a file
// of the user's.
TEST_F(CDImportTest, EmptyMP3FilesAreNoSongsAndKeptWavesTakeFreeNames)
{
    writeDisc(2);
    audioCDman::setTargetMode(0);
    writeFile(home() + "/Imported/01-Track01.wav", "the user's own");
    const QString ripper = kTestRipper;
    writePlugin("lame", ": > \"$2\"\n");
    setScripts(ripper, "md \"$M\"\r\n\"$A\\plugins\\lame.exe\" \"$A\\ripTemp\\$I.wav\" \"$M\\$I.mp3\"\r\n");
    fastClock();
    expectMsgBox("2 tracks were not encoded to MP3", dialogs::vbOK);
    openWindow();
    addWithoutDatabase();
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    const QString imported = appPath() + "\\Imported\\";
    EXPECT_TRUE(lastAsked().contains("Track 01 (Track01): its WAV file is kept as " + imported + "01-Track01 (2).wav"));
    EXPECT_TRUE(lastAsked().contains("Track 02 (Track02): its WAV file is kept as " + imported + "02-Track02.wav"));
    EXPECT_EQ(readFile(home() + "/Imported/01-Track01.wav"), "the user's own");
    EXPECT_TRUE(readFile(home() + "/Imported/01-Track01 (2).wav").startsWith("wave01"));
    EXPECT_TRUE(QDir(home() + "/Imported").entryList({"*.mp3"}, QDir::Files).isEmpty());

    // No encoder at all: its box for each track, then the one message.
    setScripts(ripper, "");
    expectMsgBox("MP3 Encoder plugin is not configured", dialogs::vbOK);
    expectMsgBox("MP3 Encoder plugin is not configured", dialogs::vbOK);
    expectMsgBox("2 tracks were not encoded to MP3", dialogs::vbOK);
    openWindow();
    addWithoutDatabase();
    EXPECT_EQ(libraryMan::getSongCount(), 0);
    EXPECT_TRUE(lastAsked().contains("Track 02 (Track02): its WAV file is kept as " + imported + "02-Track02 (2).wav"));
    EXPECT_TRUE(QDir(home() + "/ripTemp").entryList(QDir::Files).isEmpty());
}
