#pragma once
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "library/trashMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/registry.h"
#include "players/frmFindFile.h"
#include "players/frmSyncMP3.h"
#include "players/mp3man.h"
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTimer>
#include <memory>

// A clean MP3 Player list, no devices and no types; the debug log holds everything.
class PlayerTest : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        mainModule::setOSName("XP");
        mainModule::buildDriveTable();
        frmMain::get();
        frmSettings* f = frmSettings::get();
        f->chkNoDissolve->setChecked(true); // no status fades
        f->opnDebugLog[0]->setChecked(true);
        f->chkConfirmMove->setChecked(false);
        f->chkTrackNumFilename->setChecked(false);
        f->chkScanMp3Device->setChecked(false);
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::setUnsyncedChanges(false);
        libraryMan::closeLibrary(false);
        trashMan::reset();
    }
    void TearDown() override
    {
        stopFastClock();
        mp3man::clearSongs();
        mp3man::setDevicesForTests({}, {});
        mp3man::setUnsyncedChanges(false);
        libraryMan::closeLibrary(false);
        libraryMan::setDirty(false);
        trashMan::reset();
        VqTest::TearDown();
    }

    QString log() const { return QString::fromUtf8(readFile(home() + "/debug.log")); }
    static QString status() { return frmMain::get()->lbStatus->text(); }

    // A song of a size with its own file name and ID number, not on any list.
    static song makeSong(const QString& name, double size, const QString& folder = "C:\\Music")
    {
        song s;
        s.init(1, size, name, name, folder, false, "VOL", QString());
        s.title(name);
        s.artist("Artist");
        return s;
    }
    // "title@device" of every song of the list, in list order.
    static QStringList placement()
    {
        QStringList out;
        for (int n = 1; n <= mp3man::getSongCount(); ++n) {
            songPtr s = mp3man::getSongReference(n);
            out << s->title() + "@" + QString::number(s->outputDevice());
        }
        return out;
    }
};

// A list that is synced: batches run hidden, the clock runs fast, the locate-file window answers
// only as a test scripts it, and ID3v1 tags are written as `writeTags` says.
class SyncTest : public PlayerTest {
protected:
    explicit SyncTest(bool writeTags) : m_writeTags(writeTags) {}
    void SetUp() override
    {
        PlayerTest::SetUp();
        fastClock();
        frmSettings* f = frmSettings::get();
        f->chkShowBat->setChecked(false);
        f->chkWriteID3v1->setChecked(m_writeTags);
        frmFindFile::clearScript();
    }
    void TearDown() override
    {
        frmFindFile::clearScript();
        frmSyncMP3::unload();
        PlayerTest::TearDown();
    }
    static songPtr at(int n) { return mp3man::getSongReference(n); }

private:
    bool m_writeTags;
};
