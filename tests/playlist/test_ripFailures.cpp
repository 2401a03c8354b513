#include "cdtest.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "platform/drives.h"
#include "support/fullDisk.h"
#include "mainwindow/frmMain.h"
#include "song/song.h"
#include "support/soundServer.h"
#include <QDir>
#include <QFile>

namespace {
class RipFailures : public CDTest {
protected:
    void SetUp() override
    {
        CDTest::SetUp();
        audioCDman::setTargetMode(0);
        fastClock();
    }
    void add()
    {
        frmAddAudioCD* w = openWindow();
        w->chkUseFreeDB->setChecked(false);
        w->lbcAddClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    QStringList imported(const QString& pattern) const
    {
        return QDir(home() + "/Imported").entryList({pattern}, QDir::Files, QDir::Name);
    }
};
}

// The user's own encoder, the real lame behind it: track 1 is encoded; track 2's encoder writes
// part of the MP3 and ends with an error; track 3's writes three bytes and ends well; track 4's
// is killed half way; track 5's ripper writes part of the WAV and ends with an error; track 6's
// encoder makes nothing and ends well, beside an MP3 file of the encoder's name an earlier import
// left. Only track 1 becomes a song; the others are named, no part of an MP3 stays, that earlier
// file stays as it was, and the WAV files of the tracks ripped outlive the program's end.
TEST_F(RipFailures, PluginsThatFailPartWayAddNoSongAndTheWavesOutliveTheEnd)
{
    writeDisc(6);
    ASSERT_TRUE(soundServer::writeToneWav(home() + "/tone.wav", 1.0));
    const QByteArray tone = readFile(home() + "/tone.wav");
    // The default ripper script; its program writes the tone where it runs, as the last argument
    // followed by ".wav".
    writePlugin("cdda2wav", "for a; do last=$a; done\n"
                            "case \"$2\" in -track=05) head -c 20000 ../tone.wav > \"$last.wav\"; exit 1 ;; esac\n"
                            "cp ../tone.wav \"$last.wav\"\n");
    writePlugin("enc", "case \"$1\" in\n"
                       "*" + trackID(2) + ".wav) lame --quiet \"$1\" - | head -c 3000 > \"$2\"; exit 1 ;;\n"
                       "*" + trackID(3) + ".wav) printf abc > \"$2\" ;;\n"
                       "*" + trackID(4) + ".wav) lame --quiet \"$1\" - | head -c 3000 > \"$2\"; kill -9 $$ ;;\n"
                       "*" + trackID(6) + ".wav) exit 0 ;;\n"
                       "*) exec lame --quiet \"$1\" \"$2\" ;;\nesac\n");
    frmSettings::get()->setPluginScript(0, mainModule::defaultPluginScript(0));
    frmSettings::get()->setPluginScript(
        1, "if not exist \"$M\" md \"$M\"\r\n\"$A\\plugins\\enc.exe\" \"$A\\ripTemp\\$I.wav\" \"$M\\$I.mp3\"\r\n");
    const QByteArray earlier = mpegFrames(30);
    writeFile(home() + "/Imported/" + trackID(6) + ".mp3", earlier);
    expectMsgBox("5 tracks were not ripped and encoded to MP3, so they were not added to the library:",
                 dialogs::vbOK);
    add();
    ASSERT_EQ(libraryMan::getSongCount(), 1);
    EXPECT_EQ(libraryMan::songAt(1)->longFilename(), "01-Track01.mp3");
    EXPECT_FALSE(libraryMan::songAt(1)->offline());
    EXPECT_EQ(imported("*.mp3"), QStringList({"01-Track01.mp3", trackID(6) + ".mp3"}));
    EXPECT_EQ(readFile(home() + "/Imported/" + trackID(6) + ".mp3"), earlier);
    const QString folder = appPath() + "\\Imported\\";
    ASSERT_FALSE(asked().isEmpty());
    const QString message = asked().last();
    for (const auto& [track, text] : std::vector<std::pair<int, QString>>{
             {2, "its WAV file is kept as " + folder + "02-Track02.wav (the encoder ended with an error)"},
             {3, "its WAV file is kept as " + folder + "03-Track03.wav (the encoder's file " + folder + trackID(3) +
                     ".mp3 holds no MP3 sound)"},
             {4, "its WAV file is kept as " + folder + "04-Track04.wav (the encoder ended with an error)"},
             {5, "the ripper ended with an error"},
             {6, "its WAV file is kept as " + folder + "06-Track06.wav (the encoder did not make " + folder + trackID(6) +
                     ".mp3)"}})
        EXPECT_TRUE(message.contains("Track 0" + QString::number(track) + " (Track0" + QString::number(track) +
                                     "): " + text))
            << message.toStdString();
    EXPECT_EQ(frmMain::get()->lbStatus->text(),
              "5 tracks were not ripped and encoded to MP3, so they were not added to the library:");

    for (int i = 0; i < 3; ++i)
        frmMain::get()->runEndStage();
    EXPECT_TRUE(QDir(home() + "/ripTemp").entryList(QDir::Files).isEmpty());
    EXPECT_EQ(imported("*.wav"), QStringList({"02-Track02.wav", "03-Track03.wav", "04-Track04.wav", "06-Track06.wav"}));
    for (int n : {2, 3, 4, 6})
        EXPECT_EQ(readFile(home() + "/Imported/0" + QString::number(n) + "-Track0" + QString::number(n) + ".wav"), tone);
}

// The same disc ripped twice: the second rip's tracks take numbered names beside the first's, and
// the user is told; no track is left under the encoder's own name.
TEST_F(RipFailures, ASecondRipOfADiscTakesNumberedNamesAndSaysSo)
{
    writeDisc(2);
    frmSettings::get()->setPluginScript(0, kTestRipper);
    frmSettings::get()->setPluginScript(1, kTestEncoder);
    add();
    ASSERT_EQ(libraryMan::getSongCount(), 2);
    expectMsgBox("2 tracks were added under other names, as their own were taken in the import folder:", dialogs::vbOK);
    add();
    ASSERT_EQ(libraryMan::getSongCount(), 4);
    EXPECT_EQ(libraryMan::songAt(3)->longFilename(), "01-Track01 (2).mp3");
    EXPECT_EQ(libraryMan::songAt(4)->longFilename(), "02-Track02 (2).mp3");
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_TRUE(asked().last().contains("Track 02 (Track02): 02-Track02 (2).mp3, as 02-Track02.mp3 is there"));
    EXPECT_EQ(imported("*.mp3"),
              QStringList({"01-Track01 (2).mp3", "01-Track01.mp3", "02-Track02 (2).mp3", "02-Track02.mp3"}));
}

namespace {
// The default ripper and encoder scripts, the real lame behind the encoder, with the import
// folder on a disk of its own (F:).
class RipToAnotherDisk : public RipFailures {
protected:
    void SetUp() override
    {
        RipFailures::SetUp();
        m_disk = std::make_unique<SmallDisk>(home() + "/disk", 64);
        if (!m_disk->mounted())
            GTEST_SKIP() << m_disk->why().toStdString();
        qputenv("VELLOQUIN_DRIVES", qgetenv("VELLOQUIN_DRIVES") + ";F=" + QFile::encodeName(home()) + "/disk:USB:BACKUP");
        drives::reload();
        QDir().mkpath(home() + "/disk/Imported");
        writeDisc(2);
        ASSERT_TRUE(soundServer::writeToneWav(home() + "/tone.wav", 3.0));
        writePlugin("cdda2wav", "for a; do last=$a; done\ncp ../tone.wav \"$last.wav\"\n");
        frmSettings::get()->setPluginScript(0, mainModule::defaultPluginScript(0));
        frmSettings::get()->setPluginScript(1, mainModule::defaultPluginScript(1));
        frmSettings::get()->txtLibHDDCopyPath->setText("F:\\Imported");
    }
    void TearDown() override
    {
        m_disk.reset();
        RipFailures::TearDown();
    }
    // Adds the disc: no track becomes a song, each is named with its WAV file kept in the
    // program folder, which the end leaves.
    void addExpectingWavesKept()
    {
        expectMsgBox("2 tracks were not encoded to MP3, so they were not added to the library:", dialogs::vbOK);
        add();
        EXPECT_EQ(libraryMan::getSongCount(), 0);
        ASSERT_FALSE(asked().isEmpty());
        for (int n : {1, 2})
            EXPECT_TRUE(asked().last().contains("its WAV file is kept as " + appPath() + "\\ripKept\\0" +
                                                QString::number(n) + "-Track0" + QString::number(n) + ".wav"))
                << asked().last().toStdString();
        for (int i = 0; i < 3; ++i)
            frmMain::get()->runEndStage();
        const QByteArray tone = readFile(home() + "/tone.wav");
        for (int n : {1, 2})
            EXPECT_EQ(readFile(home() + "/ripKept/0" + QString::number(n) + "-Track0" + QString::number(n) + ".wav"), tone);
    }
    std::unique_ptr<SmallDisk> m_disk;
};
}

// The import folder's disk is full: no part of an MP3 is left there.
TEST_F(RipToAnotherDisk, AFullImportDiskAddsNoSongAndKeepsTheWaves)
{
    ASSERT_TRUE(m_disk->fill());
    addExpectingWavesKept();
    EXPECT_TRUE(QDir(home() + "/disk/Imported").entryList(QDir::Files).isEmpty());
}

// The import folder's disk is unmounted before the rip: its empty mount point stays on the
// computer's own disk, and neither the encoder's script nor the program makes the import folder
// there again.
TEST_F(RipToAnotherDisk, AnImportDiskUnmountedAddsNoSongAndMakesNothingUnderItsMountPoint)
{
    m_disk.reset();
    ASSERT_TRUE(QDir(home() + "/disk").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    addExpectingWavesKept();
    EXPECT_TRUE(QDir(home() + "/disk").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        << QDir(home() + "/disk").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(",").toStdString();
}
