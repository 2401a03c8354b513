/*
 * Puts every mood test into one starting state and gives the tests small helpers. SetUp checks the
 * test settings, closes any library and cuts genreManager down to a single set. TearDown unloads
 * the mood windows, flushes their deferred deletes and closes the library again. openLibrary
 * builds a library file from short song texts, and putDot places a dot at chosen coordinates.
 */
#include "moodtest.h"
#include "core/frmSettings.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "moods/frmAskMoodRing.h"
#include "moods/frmGenreList.h"
#include "moods/frmMood.h"
#include "moods/genreManager.h"
#include <QCoreApplication>

void MoodTest::SetUp()
{
    VqTest::SetUp();
    frmSettings::get()->chkNoDissolve->setChecked(true);
    frmSettings::get()->opnUseMoodRing[0]->setChecked(true);
    frmSettings::get()->chkIgnoreOffline->setChecked(false);
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
    frmMain::get()->abortRandomSelection = false;
    // Back to one fresh Set 1, no presets.
    genreManager::initMoodRing();
    genreManager::loadPresets();
    while (genreManager::moodSetCount() > 1)
        genreManager::uncreateMoodSet(genreManager::moodSetCount());
    genreManager::uncreateMoodSet(1);
    genreManager::setShowPercent(true);
}

void MoodTest::TearDown()
{
    frmAskMoodRing::unload();
    frmGenreList::unload();
    frmMood::unload();
    // Unloading queues the windows for deletion; flushing that queue here destroys them before the
    // next test builds its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    libraryMan::closeLibrary(false);
    libraryMan::setDirty(false);
    // Puts the log level back after a test that called logEverything, which checks opnDebugLog[0].
    frmSettings::get()->opnDebugLog[1]->setChecked(true);
    VqTest::TearDown();
}

void MoodTest::logEverything()
{
    frmSettings::get()->opnDebugLog[0]->setChecked(true);
}

QString MoodTest::debugLog() const
{
    return QString::fromUtf8(readFile(home() + "/debug.log"));
}

QString MoodTest::status()
{
    return frmMain::get()->lbStatus->text();
}

void MoodTest::openLibrary(const QStringList& songs)
{
    QByteArray b = "<ver>3.7.3</ver>\r\n";
    int id = 101;
    for (const QString& text : songs) {
        const QStringList f = text.split('|');
        // Missing fields read as empty through value(): "Rock||offline" gives genre Rock, an empty
        // mood and offline true, and "Jazz" alone gives offline false.
        b += "<song>\r\n IDnum:" + QByteArray::number(id) + "\r\n title:Song " + QByteArray::number(id) +
             "\r\n genre:" + f.value(0).toUtf8() + "\r\n mood:" + f.value(1).toUtf8() + "\r\n offline:" +
             (f.value(2) == "offline" ? "true" : "false") + "\r\n</song>\r\n";
        ++id;
    }
    writeFile(tmp("lib.vql"), b);
    libraryMan::openLibrary(win(tmp("lib.vql")));
    // A fatal assertion here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(libraryMan::getSongCount(), songs.size());
}

void MoodTest::putDot(int n, const QString& genre, float x, float y)
{
    genreManager::placeGenreDot(n, genre);
    genreManager::moodSet& s = genreManager::getMoodSet(genreManager::getCurrentMoodSet());
    // The place is written after placeGenreDot, so calculateProbability works from these
    // coordinates rather than from where the dot was put.
    s.dots[static_cast<size_t>(n)].x = x;
    s.dots[static_cast<size_t>(n)].y = y;
    genreManager::calculateProbability(n);
}
