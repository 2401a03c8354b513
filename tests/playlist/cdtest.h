#pragma once
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "mainwindow/listman.h"
#include "mixdisc/mixDiscMan.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"
#include "moods/genreManager.h"
#include "platform/runtime.h"
#include "playlist/audioCDman.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmFindCDTrack.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <QCheckBox>
#include <memory>

// The 44 bytes of a track file as the system shows it: the track number (byte 22), the start
// sector (28), the length in sectors (32) and the length as minutes and seconds (42, 41).
inline QByteArray cdaBytes(int track, quint32 startSector, quint32 sectors, char disc = 'A')
{
    QByteArray b(44, '\0');
    b.replace(0, 4, "RIFF");
    b[4] = 36;
    b.replace(8, 8, "CDDAfmt ");
    b[16] = 24;
    b[20] = 1;
    b[22] = char(track);
    b[24] = disc;
    for (int i = 0; i < 4; ++i) {
        b[28 + i] = char((startSector >> (8 * i)) & 0xFF);
        b[32 + i] = char((sectors >> (8 * i)) & 0xFF);
    }
    const quint32 seconds = sectors / 75;
    b[41] = char(seconds % 60);
    b[42] = char(seconds / 60);
    return b;
}
inline QString hexOf(const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); }

// MPEG-1 layer III frames of 128 kbit/s at 44.1 kHz (417 bytes each, silent): what an encoder
// leaves, as the import looks at it.
inline QByteArray mpegFrames(int count)
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    return frame.repeated(count);
}
// Plugin scripts standing in for a ripper and an encoder: the ripper writes a line of text as the
// track's WAV file, the encoder copies the frames of "frames.mp3" in the program folder as its
// MP3 file. Each ends with the result of its last command.
inline const QString kTestRipper =
    QStringLiteral("if not exist \"$A\\ripTemp\" md \"$A\\ripTemp\"\r\necho wave$# > \"$A\\ripTemp\\$I.wav\"\r\n");
inline const QString kTestEncoder =
    QStringLiteral("if not exist \"$M\" md \"$M\"\r\ncopy \"$A\\frames.mp3\" \"$M\\$I.mp3\"\r\n");

class CDTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        emptyLists();
        frmSettings* f = frmSettings::get();
        f->chkNoDissolve->setChecked(true);
        f->chkShowBat->setChecked(false);
        f->chkAskLibHDDCopyPath->setChecked(false);
        f->txtLibHDDCopyPath->setText(appPath() + "\\Imported");
        f->opnDebugLog[0]->setChecked(true);
        f->opnGuessMode[0]->setChecked(true);
        libraryMan::setHDDCopyPath("");
        writeFile(home() + "/genres.txt", "Blues\r\nRock\r\nHip-Hop\r\nJazz\r\n");
        writeFile(home() + "/frames.mp3", mpegFrames(40));
        genreManager::loadGenres();
        mainModule::buildDriveTable();
        frmFindCDTrack::setStubAnswer(0);
        audioCDman::resetStuff();
        audioCDman::setNoRip(false);
        audioCDman::setTargetMode(3);
    }
    void TearDown() override
    {
        stopFastClock();
        audioCDman::dbAddCDTracksDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmFindCDTrack::unload();
        audioCDman::resetStuff();
        emptyLists();
        VqTest::TearDown();
    }

    static void emptyLists()
    {
        listman::reset();
        playlistMan::reset();
        mp3man::clearSongs();
        mixDiscMan::reset();
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
    }
    // Writes the track files of a disc of n tracks, each three minutes long, into the CD drive D:.
    void writeDisc(int n, char disc = 'A')
    {
        quint32 start = 0;
        for (int t = 1; t <= n; ++t) {
            writeFile(cdDir() + "/track" + rt::format(t, "00") + ".cda", cdaBytes(t, start, 13500, disc));
            start += 13500;
        }
    }
    // The add-CD window on drive D:.
    frmAddAudioCD* openWindow()
    {
        frmAddAudioCD* w = frmAddAudioCD::get();
        w->Drive1->setDrive("d");
        w->Drive1Change();
        return w;
    }
    // Lets the message loop run until the condition holds (giving up only after a minute).
    template <class F> bool waitFor(F condition)
    {
        QElapsedTimer t;
        t.start();
        while (!condition() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    // The text of the last question asked, "" when none was: a check of it then fails, and the
    // test goes on to its end.
    QString lastAsked() const { return asked().isEmpty() ? QString() : asked().last(); }
};
