/*
 * Fixture steps for the core's tests. SetUp pins the clock and makes the status fade move it on.
 * TearDown removes that hook, runs deferred deletions, unloads the loaded windows and clears the
 * lists' unsynced and dirty marks before the base teardown. The setting helpers write each value
 * both into the dialog's control and into the settings store, so the two agree.
 */
#include "coretest.h"
#include "app/frmAbout.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/frmSplash.h"
#include "core/mainModule.h"
#include "library/trashMan.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmMood.h"
#include "platform/registry.h"
#include "players/frmFindFile.h"
#include "players/mp3man.h"
#include "playlist/frmFindCDTrack.h"
#include "playlist/playlistMan.h"
#include "podcasts/rssMan.h"
#include <QCheckBox>
#include <QCoreApplication>

void CoreTest::SetUp()
{
    VqTest::SetUp();
    fixClock(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    // Each fade step moves the fixed clock on by 10, so fades run against the test clock.
    mainModule::setFadeHook([this](int) { advanceClock(10); });
}

void CoreTest::TearDown()
{
    mainModule::setFadeHook({});
    flushDeletes();
    frmSplash::unload();
    frmAbout::unload();
    frmLog::unload();
    frmMood::unload();
    frmFindFile::unload();
    frmFindCDTrack::unload();
    mp3man::setUnsyncedChanges(false);
    mixDiscMan::setUnsyncedChanges(false);
    playlistMan::setDirty(false);
    rssMan::setDirty(false);
    trashMan::reset();
    VqTest::TearDown();
}

void CoreTest::setLogLevel(int level)
{
    frmSettings::get()->opnDebugLog[level]->setChecked(true);
    // Exactly one of the three flags is "True": level 1 writes False, True, False.
    registry::saveSetting("velloquin", "general", "debugLogEverything", level == 0 ? "True" : "False");
    registry::saveSetting("velloquin", "general", "debugLogErrors", level == 1 ? "True" : "False");
    registry::saveSetting("velloquin", "general", "debugLogNothing", level == 2 ? "True" : "False");
}

void CoreTest::setCheckbox(const QString& section, const QString& key, QCheckBox* box, bool on)
{
    box->setChecked(on);
    registry::saveSetting("velloquin", section, key, on ? "1" : "0");
}

QByteArray CoreTest::debugLogBytes() const { return readFile(home() + "/debug.log"); }

void CoreTest::flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
