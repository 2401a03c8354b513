/*
 * Checks how a song made for a CD audio track works: its track number and estimated sizes come
 * from the hex CD id, its file names follow the guess mode, its disc is searched for in every CD
 * drive, and preparing it for sync runs the ripper and encoder plugin scripts. Results are checked
 * through the files the scripts leave and through debug.log. SetUp builds the drive table and
 * writes frames.mp3, the file the encoder script copies; TearDown puts back the find-track stub
 * answer and the mix-disc mode, and unloads the forms a test may have opened.
 */
#include "support/fixture.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/frmAskHDDPath.h"
#include "library/libraryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/drives.h"
#include "playlist/frmFindCDTrack.h"
#include "song/song.h"
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// The 44 bytes of a track file: a disc marker, the track number (byte 22) and the track's
// length (seconds in byte 41, minutes in byte 42).
QByteArray cdaBytes(char disc, int track, int minutes, int seconds)
{
    // Every byte not set stays zero, so two tracks differ only in the disc marker, track and
    // length given here.
    QByteArray b(44, '\0');
    b[0] = 'R';
    b[8] = disc;
    b[22] = char(track);
    b[41] = char(seconds);
    b[42] = char(minutes);
    return b;
}
// Each byte becomes two upper-case hex characters, so the 44 bytes give an 88-character id and
// byte 22 lands at characters 44-45: track 10 gives "0A".
QString cdID(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

class CDTrackTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        frmSettings* f = frmSettings::get();
        f->chkNoDissolve->setChecked(true);
        f->chkShowBat->setChecked(false);
        f->chkAskLibHDDCopyPath->setChecked(false);
        // home() is the application path, so this folder is home()/Imported, where the tests look
        // for encoded MP3s.
        f->txtLibHDDCopyPath->setText(appPath() + "\\Imported");
        libraryMan::setHDDCopyPath("");
        mixDiscMan::setAudioDisc(true);
        frmFindCDTrack::setStubAnswer(4);
        mainModule::buildDriveTable();
        // The encoder script copies "$A\frames.mp3", so this file must exist before any sync runs.
        writeFile(home() + "/frames.mp3", frames());
    }
    void TearDown() override
    {
        // Tests that call fastClock() rely on this to stop it, even when they fail early.
        stopFastClock();
        frmFindCDTrack::setStubAnswer(2);
        frmFindCDTrack::unload();
        frmAskHDDPath::unload();
        frmLog::unload();
        mixDiscMan::setAudioDisc(true);
        VqTest::TearDown();
    }

    // A song for track 7 of the disc, as the CD import makes it.
    song trackSong(const QByteArray& bytes, int list)
    {
        song s;
        // The 3 is the song number the logs quote as "song #3", and "DISC" is the first item the
        // find-track dialogue is asked with.
        s.init(3, 44, "track07.cda", "track07.cda", "D:\\", false, "DISC", cdID(bytes));
        s.artist("Tessel Orchard");
        s.album("Lantern Maps");
        s.title("The Quiet Field");
        s.setList(list);
        return s;
    }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }

    void setScripts(const QString& ripper, const QString& encoder)
    {
        frmSettings::get()->setPluginScript(0, ripper);
        frmSettings::get()->setPluginScript(1, encoder);
    }
    // Each ends with the result of its last command; the encoder copies MPEG audio frames.
    const QString kRipper = "if not exist \"$A\\ripTemp\" md \"$A\\ripTemp\"\r\necho wave$# > \"$A\\ripTemp\\$I.wav\"\r\n";
    const QString kEncoder = "if not exist \"$M\" md \"$M\"\r\ncopy \"$A\\frames.mp3\" \"$M\\$I.mp3\"\r\n";
    // Layer III frames of 128 kbit/s at 44.1 kHz, silent.
    static QByteArray frames()
    {
        // The header bytes FF FB 90 mean MPEG-1 layer III at 128 kbit/s and 44.1 kHz with no
        // padding: 144 * 128000 / 44100 = 417 bytes a frame, so 20 frames make 8,340 bytes.
        QByteArray frame(417, '\0');
        frame[0] = char(0xFF);
        frame[1] = char(0xFB);
        frame[2] = char(0x90);
        return frame.repeated(20);
    }
};

TEST_F(CDTrackTest, TrackNumberAndSizesComeFromTheCDid)
{
    const QByteArray bytes = cdaBytes('A', 10, 3, 30);
    song s = trackSong(bytes, 0);
    EXPECT_EQ(cdID(bytes).mid(44, 2), "0A");
    EXPECT_EQ(s.trackNum(), 10);
    // These are the sizes the lists count for the same track on a player (4,305,721) and on an
    // audio mix disc (36,700,160).
    EXPECT_DOUBLE_EQ(s.estimatedSize(true), 4305721);
    EXPECT_DOUBLE_EQ(s.estimatedSize(false), 36700160);

    // Once encoded the CD id is kept in CDABytes.
    song encoded;
    // The record gives a new IDnum, but the track number is still read from the CD id kept under
    // CDAbytes.
    textIn rec(QString(" IDnum:12345\r\n longFilename:x.mp3\r\n CDAbytes:" + cdID(bytes) + "\r\n</song>\r\n").toUtf8());
    ASSERT_TRUE(encoded.loadSelf(rec));
    EXPECT_EQ(encoded.trackNum(), 10);
}

TEST_F(CDTrackTest, ShortIDsGiveDefaultsAndLogTheirError)
{
    song cda;
    cda.init(4, 0, "track02.cda", "track02.cda", "D:\\", false, "", "");
    cda.IDnum("0123");
    // Each call logs again, so two calls give two lines; the log is not deduplicated.
    EXPECT_EQ(cda.trackNum(), 0);
    EXPECT_EQ(cda.trackNum(), 0);
    EXPECT_EQ(log().count("song ( 4 ) does appear to be a cd audio track, yet I was unable to locate the track number"), 2);
    // A 4-character id is too short, so fixed defaults of 5,000,000 and 50,000,000 bytes are
    // returned.
    EXPECT_DOUBLE_EQ(cda.estimatedSize(true), 5000000);
    EXPECT_DOUBLE_EQ(cda.estimatedSize(false), 50000000);
    EXPECT_EQ(log().count("Error in song().estimatedSize() : myIDnum doesn't contain enough characters"), 2);
    EXPECT_EQ(log().count("IDnum: 0123"), 2);

    song mp3;
    mp3.init(5, 0, "a.mp3", "a.mp3", "C:\\", false, "", "");
    // An .mp3 song with no id gets track 0 and writes nothing to the log.
    EXPECT_EQ(mp3.trackNum(), 0);
    EXPECT_FALSE(log().contains("song ( 5 )"));
}

TEST_F(CDTrackTest, TrackNamesFollowTheGuessMode)
{
    song s = trackSong(cdaBytes('A', 7, 3, 0), 1);
    frmSettings::get()->opnGuessMode[0]->setChecked(true);
    // Mode 0 gives "07-title"; mode 1 adds artist and album in front.
    EXPECT_EQ(s.generateTrackName("mp3"), "07-The Quiet Field.mp3");
    frmSettings::get()->opnGuessMode[1]->setChecked(true);
    EXPECT_EQ(s.generateTrackName("wav"), "Tessel Orchard-Lantern Maps-07-The Quiet Field.wav");
    s.artist("AC/DC");
    s.title("..\\Up: Here?");
    EXPECT_EQ(s.generateTrackName("mp3"), "ACDC-Lantern Maps-07-..Up Here.mp3");
}

TEST_F(CDTrackTest, TheDiscIsLookedForInEveryCDDrive)
{
    const QString second = tmp("cd2");
    QDir().mkpath(second);
    // Each entry reads letter=path:type:label; D and F are the two CD drives, which makes the last
    // CD index 1.
    qputenv("VELLOQUIN_DRIVES",
            QString("C=/;D=%1:CDRom:AUDIOCD;E=%2:USB:PLAYER1;F=%3:CDRom:OTHER").arg(cdDir(), playerDir(), second).toUtf8());
    drives::reload();
    mainModule::buildDriveTable();
    ASSERT_EQ(mainModule::getLastCDRomIndex(), 1);
    const QByteArray wanted = cdaBytes('A', 7, 3, 0);
    // The 'B' marker changes the CD id, so this file does not match and the search goes on to F.
    writeFile(cdDir() + "/track07.cda", cdaBytes('B', 7, 3, 0)); // another disc in D:
    writeFile(second + "/track07.cda", wanted);
    setScripts("", "");

    song s = trackSong(wanted, 1);
    // The result is 1 even though the disc was found, because the empty ripper script fails the
    // rip.
    EXPECT_EQ(s.prepareCDAforSync(), 1); // found without asking, then the empty ripper script
    EXPECT_EQ(s.CDAfile(), "F:\\track07.cda");
    EXPECT_TRUE(log().contains("The CD ripping plugin is not configured, failed to copy song from cd."));
    EXPECT_TRUE(log().contains("Error while trying to rip song #3 ripTrack function returned false."));

    // Not there: the dialogue is asked, suggesting the drive that held another disc.
    QFile::remove(second + "/track07.cda");
    const std::vector<std::pair<int, int>> answers{{2, 1}, {3, 2}, {4, 3}};
    // Stub answers 2, 3 and 4 give results 1, 2 and 3; the request suggests D, the drive that held
    // another disc.
    for (auto [answer, result] : answers) {
        frmFindCDTrack::setStubAnswer(answer);
        song t = trackSong(wanted, 1);
        EXPECT_EQ(t.prepareCDAforSync(), result);
        EXPECT_EQ(frmFindCDTrack::get()->lastRequest(), QStringList({"DISC", "7", cdID(wanted), "D"}));
    }
    // Answer 1 with a path uses that file; the result is still 1 because the ripper script is
    // still empty.
    frmFindCDTrack::setStubAnswer(1, "F:\\track07.cda");
    song u = trackSong(wanted, 1);
    EXPECT_EQ(u.prepareCDAforSync(), 1);
    EXPECT_EQ(u.CDAfile(), "F:\\track07.cda");
}

TEST_F(CDTrackTest, OnThePlayerListTheTrackEndsAsAnMP3InTheImportFolder)
{
    const QByteArray bytes = cdaBytes('A', 7, 3, 0);
    const QString id = cdID(bytes);
    writeFile(cdDir() + "/track07.cda", bytes);
    setScripts(kRipper, kEncoder);
    fastClock();
    frmSettings::get()->chkShowBat->setChecked(false);

    song s = trackSong(bytes, 1);
    // 0 means the track was ripped and encoded.
    ASSERT_EQ(s.prepareCDAforSync(), 0);
    EXPECT_FALSE(frmSettings::get()->chkShowBat->isChecked()); // put back after each run
    EXPECT_EQ(s.CDAfile(), "D:\\track07.cda");
    EXPECT_EQ(s.wavFile(), appPath() + "\\ripTemp\\" + id + ".wav");
    // On the player list the WAV is deleted once the MP3 is made, and the song then points at the
    // MP3.
    EXPECT_FALSE(QFile::exists(home() + "/ripTemp/" + id + ".wav"));
    EXPECT_EQ(readFile(home() + "/Imported/" + id + ".mp3"), frames());
    EXPECT_EQ(s.mp3File(), appPath() + "\\Imported\\" + id + ".mp3");
    EXPECT_EQ(s.fullFilenameWithPath(true), s.mp3File());
    EXPECT_DOUBLE_EQ(s.getTrueFileSize(), frames().size());
    EXPECT_EQ(s.CDABytes(), id);
    // The song now carries an IDnum that differs from the CD id, while CDABytes keeps the CD id.
    EXPECT_NE(s.IDnum(), id);
    EXPECT_FALSE(s.IDnum().isEmpty());
    EXPECT_EQ(s.trackNum(), 7);
}

TEST_F(CDTrackTest, OnAnAudioMixDiscTheTrackEndsAsTheWAV)
{
    const QByteArray bytes = cdaBytes('A', 7, 3, 0);
    const QString id = cdID(bytes);
    writeFile(cdDir() + "/track07.cda", bytes);
    setScripts(kRipper, kEncoder);
    fastClock();

    song s = trackSong(bytes, 2);
    ASSERT_EQ(s.prepareCDAforSync(), 0);
    // On an audio mix disc the WAV is the end result: no MP3 is made and the IDnum stays the CD
    // id.
    EXPECT_EQ(s.fullFilenameWithPath(true), appPath() + "\\ripTemp\\" + id + ".wav");
    EXPECT_EQ(readFile(home() + "/ripTemp/" + id + ".wav"), "wave07\r\n");
    EXPECT_DOUBLE_EQ(s.getTrueFileSize(), 8);
    EXPECT_EQ(s.IDnum(), id);
    EXPECT_FALSE(QFile::exists(home() + "/Imported/" + id + ".mp3"));
}

TEST_F(CDTrackTest, FailedStepsSkipTheSongAndKeepWhatWasThere)
{
    const QByteArray bytes = cdaBytes('A', 7, 3, 0);
    const QString id = cdID(bytes);
    writeFile(cdDir() + "/track07.cda", bytes);
    fastClock();

    // A ripper that makes nothing leaves the song on the disc.
    setScripts("rem nothing", kEncoder);
    song none = trackSong(bytes, 2);
    // No WAV is made, so the song still points at the disc file.
    EXPECT_EQ(none.prepareCDAforSync(), 1);
    EXPECT_EQ(none.fullFilenameWithPath(true), "D:\\track07.cda");
    EXPECT_TRUE(log().contains("the ripper did not make"));

    // A ripper or an encoder that ended with an error, and an encoder whose file holds no MP3
    // sound: the song stays on the disc, no MP3 file stays, and the WAV file stays in ripTemp.
    const std::vector<std::tuple<QString, QString, QString>> failures{
        {kRipper + "exit 1\r\n", kEncoder, "the ripper ended with an error"},
        {kRipper, kEncoder + "exit 1\r\n", "the encoder ended with an error"},
        {kRipper, "if not exist \"$M\" md \"$M\"\r\necho abc> \"$M\\$I.mp3\"\r\n", "holds no MP3 sound"},
    };
    for (const auto& [ripper, encoder, why] : failures) {
        SCOPED_TRACE(why.toStdString());
        setScripts(ripper, encoder);
        song failed = trackSong(bytes, 1);
        EXPECT_EQ(failed.prepareCDAforSync(), 1);
        EXPECT_EQ(failed.IDnum(), id);
        EXPECT_TRUE(log().contains(why));
        EXPECT_FALSE(QFile::exists(home() + "/Imported/" + id + ".mp3"));
        // Each of these failures comes after a working ripper, so the WAV stays for another try.
        EXPECT_EQ(readFile(home() + "/ripTemp/" + id + ".wav"), "wave07\r\n");
    }

    // An empty encoder script leaves the WAV in ripTemp.
    setScripts(kRipper, "");
    song noEnc = trackSong(bytes, 1);
    EXPECT_EQ(noEnc.prepareCDAforSync(), 1);
    EXPECT_TRUE(QFile::exists(home() + "/ripTemp/" + id + ".wav"));
    EXPECT_TRUE(log().contains("MP3 Encoder plugin is not configured, failed to encode file.  Wav file is still in "
                               "'ripTemp' folder."));
    EXPECT_TRUE(log().contains("Error while trying to encode song #3 encTrack function returned false."));

    // A refused import folder: nothing is encoded and the song keeps its CD id.
    setScripts(kRipper, kEncoder);
    // With the question turned on and the dialogue cancelled, the import path stays empty, so
    // encoding stops before it starts.
    frmSettings::get()->chkAskLibHDDCopyPath->setChecked(true);
    expectModal("Set Import Folder", [](QWidget* w) {
        static_cast<frmAskHDDPath*>(w)->pbCancel->onClick();
        return 0;
    });
    song refused = trackSong(bytes, 1);
    EXPECT_EQ(refused.prepareCDAforSync(), 1);
    EXPECT_EQ(refused.IDnum(), id);
    // CDABytes is set only by a finished encode, so a refused one leaves it empty.
    EXPECT_EQ(refused.CDABytes(), "");
    EXPECT_TRUE(log().contains("Exiting song().encTrack : copyPath is empty, perhaps user aborted?"));
    EXPECT_FALSE(QFile::exists(home() + "/Imported/" + id + ".mp3"));
}

}
