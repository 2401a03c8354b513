#include "settingsTestHelp.h"
#include "support/fixture.h"
#include "support/looks.h"
#include "mixdisc/mixDiscMan.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmPlayer.h"
#include "song/song.h"
#include "platform/MediaPlayer.h"
#include "platform/events.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QProcess>
#include <QTimer>
#include "podcasts/rssMan.h"
#include "platform/textfile.h"

namespace {
void put(const QString& section, const QString& key, const QString& value)
{
    registry::saveSetting("velloquin", section, key, value);
}
QString get(const QString& section, const QString& key)
{
    return registry::getSetting("velloquin", section, key, "<missing>");
}
int checkOf(const QCheckBox* c) { return c->checkState() == Qt::Checked ? 1 : c->checkState() == Qt::Unchecked ? 0 : 2; }
}

class SettingsStore : public VqTest {
protected:
    frmSettings* f() { return frmSettings::get(); }
};

TEST_F(SettingsStore, EmptyStoreGetsExactlyTheFirstRunKeysAndTheDialogShowsTheDefaults)
{
    mainModule::loadSettings();

    const QMap<QString, QString> expected = {
        {"guessing\\mode", "0"},
        {"mixdisc\\sizemod_mp2", "7"}, {"mixdisc\\sizemod_mp3", "11"},
        {"mixdisc\\sizemod_wma", "22"}, {"mixdisc\\sizemod_ogg", "10"},
        {"export\\activefield0", "Artist"}, {"export\\activefield1", "Album"}, {"export\\activefield2", "Title"},
        {"export\\activefield3", "Genre"}, {"export\\activefield4", "Rating"}, {"export\\activefield5", "Filename"},
        {"filetypes\\type1", "aif"}, {"filetypes\\type2", "mp2"}, {"filetypes\\type3", "mp3"},
        {"filetypes\\type4", "mp4"}, {"filetypes\\type5", "ogg"}, {"filetypes\\type6", "wav"},
        {"filetypes\\type7", "wma"}};
    EXPECT_EQ(storeContents(), expected);

    frmSettings* s = f();
    struct { QCheckBox* box; int value; } checks[] = {
        {s->chkScrollWheel, 1}, {s->chkShowBat, 0}, {s->chkNoDissolve, 0}, {s->chkScanMp3Device, 0},
        {s->chkAutoLoadLibrary, 1}, {s->chkTagDevices, 1}, {s->chkPlaybackItemTop, 1}, {s->chkGuessAuto, 1},
        {s->chkCheckUpdate, 1}, {s->chkSplash, 1}, {s->chkConfirmMove, 1}, {s->chkConfirmDelete, 1},
        {s->chkConfirmVQLVersion, 1}, {s->chkVistaWarning, 1}, {s->chkInfoBox, 1}, {s->chkTrackNumFilename, 1},
        {s->chkTrackNumID3, 1}, {s->chkWriteID3v1, 1}, {s->chkDisableID3v2, 1}, {s->chkLibHDDCopy, 1},
        {s->chkAskLibHDDCopyPath, 1}, {s->chkIgnoreOffline, 0}, {s->chkIgnoreSmall, 1}, {s->chkIgnoreBig, 0},
        {s->chkIgnoreSmallMinutes, 1}, {s->chkIgnoreBigMinutes, 0}, {s->chkIgnoreRemixes, 1},
        {s->chkRecentRandomOnly, 1}, {s->chkTimelineRemixes, 1}, {s->chkLinks, 1},
        {s->chkRssLoadPreviousFeedsFileOnStartup, 1}};
    for (const auto& c : checks)
        EXPECT_EQ(checkOf(c.box), c.value) << c.box->text().toStdString();
    EXPECT_TRUE(s->opnDebugLog[1]->isChecked());
    EXPECT_TRUE(s->opnSongPlayer[0]->isChecked());
    EXPECT_EQ(s->sldFadeSpeed->value(), 10);
    EXPECT_TRUE(s->opnGuessMode[0]->isChecked());
    EXPECT_TRUE(s->opnUpdateNotify[2]->isChecked());
    EXPECT_TRUE(s->opnUseMoodRing[0]->isChecked());
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), appPath() + "\\My Imported Music");
    EXPECT_EQ(s->txtIgnoreSmall->text(), "2");
    EXPECT_EQ(s->txtIgnoreBig->text(), "15");
    EXPECT_EQ(s->txtIgnoreSmallMinutes->text(), "1");
    EXPECT_EQ(s->txtIgnoreBigMinutes->text(), "15");
    EXPECT_EQ(s->txtRecentProb->text(), "50%");
    EXPECT_EQ(s->txtRecentProbDec->text(), "10%");
    EXPECT_EQ(s->lblRecentPcent[0]->text(), "40%");
    EXPECT_EQ(s->lblRecentPcent[3]->text(), "10%");
    EXPECT_FALSE(s->txtIgnoreBig->isEnabled());
    EXPECT_TRUE(s->txtIgnoreSmall->isEnabled());
    EXPECT_EQ(s->txtRssDownloadPath->text(), appPath() + "\\My RSS Feeds");
    EXPECT_EQ(s->txtRssTempPath->text(), appPath() + "\\temp");
    EXPECT_EQ(s->pluginScript(0), mainModule::defaultPluginScript(0));
    EXPECT_TRUE(s->pluginScript(0).startsWith("$D:\r\nmd \"$A\\ripTemp\"\r\n"));
    EXPECT_EQ(s->pluginScript(1), mainModule::defaultPluginScript(1));
    EXPECT_EQ(s->pluginScript(2), "");
    EXPECT_EQ(s->pluginScript(5), "$D:\r\n\"$A\\plugins\\mp3gain.exe\" /a /p $C");
    const QRect g = frmMain::get()->geometry();
    EXPECT_EQ(ui::twips(g.width()), 10335);
    EXPECT_EQ(ui::twips(g.height()), 8070);
    EXPECT_TRUE(frmMain::get()->dynsLocked());
    EXPECT_FALSE(mixDiscMan::burnAfterSync());
    EXPECT_FALSE(s->changes());
}

TEST_F(SettingsStore, MigrationMovesTheOldFlatSectionAndRewritesTheBarLock)
{
    const char* rows[][3] = {
        {"checkUpdates", "confirmations", "checkUpdates"}, {"confirmMove", "confirmations", "move"},
        {"confirmDelete", "confirmations", "delete"}, {"mouseWheel", "general", "mouseWheel"},
        {"noDissolve", "general", "doNotDissolveStatusBar"}, {"scanMp3Device", "general", "keepLookingForMP3Player"},
        {"autoLoadLibrary", "general", "autoLoadLibrary"}, {"libraryFile", "general", "libraryFile"},
        {"songPlayer", "general", "songPlayer"}, {"statusFadeSpeed", "general", "statusFadeSpeed"},
        {"guessMode", "guessing", "mode"}, {"useMoodRing", "randomizing", "useMoodRing"},
        {"ignoreOffline", "randomizing", "ignoreOffline"}, {"ignoreSmall", "randomizing", "ignoreSmall"},
        {"ignoreSmallLimit", "randomizing", "ignoreSmallLimit"}, {"ignoreBig", "randomizing", "ignoreBig"},
        {"ignoreBigLimit", "randomizing", "ignoreBigLimit"}, {"ignoreRemixes", "randomizing", "ignoreRemixes"},
        {"recentRandomOnly", "randomizing", "recentRandomOnly"}, {"timelineRemixes", "randomizing", "timelineRemixes"},
        {"useNeighborLinks", "randomizing", "useNeighborLinks"}, {"recentProb", "randomizing", "recentProb"},
        {"recentProbDec", "randomizing", "recentProbDecrement"},
        {"vistaWarningShown", "confirmations", "showVistaWarning"}};
    int i = 0;
    for (const auto& r : rows)
        put("settings", r[0], QString("v%1").arg(i++));
    put("confirmations", "move", "already there"); // overwritten
    put("windows", "lockDyns", "1");
    mainModule::migrateOldSettings();

    i = 0;
    for (const auto& r : rows)
        EXPECT_EQ(get(r[1], r[2]), QString("v%1").arg(i++)) << r[0];
    EXPECT_TRUE(registry::getAllSettings("velloquin", "settings").empty());
    EXPECT_EQ(get("windows", "lockDyns"), "True");

    // The other lock values: 0 becomes False; True, other numbers and words stay.
    const char* locks[][2] = {{"0", "False"}, {"True", "True"}, {"2", "2"}, {"yes", "yes"}};
    for (const auto& l : locks) {
        put("windows", "lockDyns", l[0]);
        mainModule::migrateOldSettings();
        EXPECT_EQ(get("windows", "lockDyns"), l[1]) << l[0];
    }
    registry::deleteSetting("velloquin", "windows", "lockDyns");
    mainModule::migrateOldSettings();
    EXPECT_EQ(get("windows", "lockDyns"), "<missing>");

    // A migrated "1" starts the bar locked.
    put("windows", "lockDyns", "1");
    mainModule::migrateOldSettings();
    frmMain::get()->setDynsLocked(false);
    mainModule::loadSettings();
    EXPECT_TRUE(frmMain::get()->dynsLocked());
}

TEST_F(SettingsStore, LoadThenSaveLeavesTheStoreUnchanged)
{
    // A first save fills the store with every key.
    mainModule::loadSettings();
    ASSERT_TRUE(mainModule::saveSettings());
    const QMap<QString, QString> first = storeContents();
    EXPECT_EQ(first.value("rss\\temppath"), appPath() + "\\temp");
    EXPECT_EQ(first.value("general\\debuglogerrors"), "True");
    EXPECT_EQ(first.value("windows\\mainwidth"), "10335");

    // Values that differ from every default, then a fresh start: load and save change nothing.
    const char* values[][3] = {
        {"windows", "mainTop", "1500"}, {"windows", "mainLeft", "-300"}, {"windows", "mainWidth", "9000"},
        {"windows", "mainHeight", "6000"}, {"windows", "lockDyns", "False"},
        {"general", "mouseWheel", "0"}, {"general", "showExternalProcesses", "1"}, {"general", "tagDevices", "2"},
        {"general", "songPlayer", "1"}, {"general", "statusFadeSpeed", "5"},
        {"general", "debugLogEverything", "True"}, {"general", "debugLogErrors", "False"},
        {"guessing", "mode", "1"}, {"guessing", "auto", "0"},
        {"confirmations", "updateNotify", "0"}, {"confirmations", "showVistaWarning", "False"},
        {"confirmations", "infoBox", "0"},
        {"fileCopying", "libHDDCopyPath", "E:\\Imports"}, {"fileCopying", "libHDDCopyAsk", "0"},
        {"randomizing", "useMoodRing", "never"}, {"randomizing", "ignoreBig", "1"},
        {"randomizing", "ignoreBigLimit", "abc"}, {"randomizing", "recentProb", "12.5"},
        {"randomizing", "recentProbDecrement", "0"},
        {"plugins", "burnerAudio", "burn \"$L\"\r\nexit\r\n"}, {"plugins", "burnerData", "burn $X"}, {"plugins", "ripper", "rip $I"},
        {"rss", "downloadPath", "E:\\Pods"}, {"rss", "loadPreviousOnStartup", "0"},
        {"mixDisc", "burnAfterSync", "1"}, {"fileTypes", "type8", "wv"}};
    for (const auto& v : values)
        put(v[0], v[1], v[2]);
    const QMap<QString, QString> before = storeContents();
    frmSettings::unload();
    frmMain::unload();

    mainModule::loadSettings();
    EXPECT_EQ(storeContents(), before);
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(storeContents(), before);
    EXPECT_TRUE(f()->opnSongPlayer[1]->isChecked());
    EXPECT_TRUE(f()->opnDebugLog[0]->isChecked());
    EXPECT_FALSE(f()->opnDebugLog[1]->isChecked());
    EXPECT_EQ(f()->txtRecentProb->text(), "12.5%");
    EXPECT_EQ(ui::twips(frmMain::get()->geometry().left()), -300);

    // The same store with its lines ended by CR alone (a file edited on an older system): read
    // whole, and written back by the save, in its own line ends, with nothing taken for a default.
    QByteArray crOnly = readFile(registry::filePath());
    crOnly.replace('\n', '\r');
    writeFile(registry::filePath(), crOnly);
    registry::reset();
    frmSettings::unload();
    frmMain::unload();
    mainModule::loadSettings();
    EXPECT_EQ(f()->txtRecentProb->text(), "12.5%");
    EXPECT_EQ(ui::twips(frmMain::get()->geometry().left()), -300);
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(storeContents(), before);
    EXPECT_FALSE(readFile(registry::filePath()).contains('\n'));
    frmMain::get()->setDynsLocked(true);
    mixDiscMan::setBurnAfterSync(false);
}

// A copy's save writes of the dialog's settings only those it changed: settings another program
// edited in the file while the copy ran (the encoder script, the import folder, a confirmation)
// keep that program's values; the copy's own change is written, and so is a later change of one
// of those settings in this copy.
TEST_F(SettingsStore, ASaveWritesOnlyTheDialogsSettingsThisCopyChanged)
{
    mainModule::loadSettings();
    ASSERT_TRUE(mainModule::saveSettings()); // every key stored
    frmSettings::unload();
    frmMain::unload();
    mainModule::loadSettings(); // a copy starts
    f()->chkConfirmMove->setChecked(false);

    // Another program edits the file meanwhile, saving it by rename as editors do.
    QProcess sed;
    sed.start("sed", {"-i", "-e", "s/^encoder=.*/encoder=lame --preset extreme $I $O/", "-e",
                      "s/^libHDDCopyPath=.*/libHDDCopyPath=E:\\\\Elsewhere/", "-e", "s/^delete=1$/delete=0/",
                      registry::filePath()});
    ASSERT_TRUE(sed.waitForFinished(60000));
    ASSERT_EQ(sed.exitCode(), 0) << sed.readAllStandardError().toStdString();

    ASSERT_TRUE(mainModule::saveSettings()); // the copy's end
    EXPECT_EQ(get("plugins", "encoder").toStdString(), "lame --preset extreme $I $O");
    EXPECT_EQ(get("fileCopying", "libHDDCopyPath").toStdString(), "E:\\Elsewhere");
    EXPECT_EQ(get("confirmations", "delete").toStdString(), "0");
    EXPECT_EQ(get("confirmations", "move").toStdString(), "0");

    // Changed by this copy later, it is written.
    f()->setPluginScript(1, "encode $I");
    f()->txtLibHDDCopyPath->setText("E:\\Mine");
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(get("plugins", "encoder").toStdString(), "encode $I");
    EXPECT_EQ(get("fileCopying", "libHDDCopyPath").toStdString(), "E:\\Mine");
    EXPECT_EQ(get("confirmations", "delete").toStdString(), "0");
}

TEST_F(SettingsStore, StoredValuesOfTheWrongKindAreReadAsTheLoadSays)
{
    frmSettings* s = f();
    struct FadeCase { const char* stored; int slider; } fades[] = {{"0", 1}, {"25", 20}, {"word", 1}, {"7", 7}};
    for (const auto& c : fades) {
        put("general", "statusFadeSpeed", c.stored);
        mainModule::loadSettings();
        EXPECT_EQ(s->sldFadeSpeed->value(), c.slider) << c.stored;
    }

    // An update level or a mood ring word that is none of the known ones keeps the earlier choice.
    s->opnUpdateNotify[1]->setChecked(true);
    s->opnUseMoodRing[2]->setChecked(true);
    put("confirmations", "updateNotify", "7");
    put("randomizing", "useMoodRing", "maybe");
    mainModule::loadSettings();
    EXPECT_TRUE(s->opnUpdateNotify[1]->isChecked());
    EXPECT_TRUE(s->opnUseMoodRing[2]->isChecked());
    put("randomizing", "useMoodRing", "ALWAYS");
    mainModule::loadSettings();
    EXPECT_TRUE(s->opnUseMoodRing[1]->isChecked());

    // A checkbox keeps its state for a value it cannot show; 2 is the greyed state.
    s->chkShowBat->setChecked(true);
    put("general", "showExternalProcesses", "3");
    put("general", "doNotDissolveStatusBar", "True");
    put("general", "keepLookingForMP3Player", "2");
    s->chkNoDissolve->setChecked(true);
    put("confirmations", "showVistaWarning", "perhaps");
    s->chkVistaWarning->setChecked(false);
    mainModule::loadSettings();
    EXPECT_TRUE(s->chkShowBat->isChecked());
    EXPECT_TRUE(s->chkNoDissolve->isChecked());
    EXPECT_EQ(s->chkScanMp3Device->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(s->chkVistaWarning->isChecked()); // a text that is no Boolean checks it

    // The import folder loses one trailing backslash; an empty one shows the default.
    put("fileCopying", "libHDDCopyPath", "E:\\Music\\");
    mainModule::loadSettings();
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "E:\\Music");
    put("fileCopying", "libHDDCopyPath", "");
    mainModule::loadSettings();
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), appPath() + "\\My Imported Music");

    // A guess mode of 2 selects file names, is written back as it is, and saved as 1 next time.
    put("guessing", "mode", "2");
    mainModule::loadSettings();
    EXPECT_TRUE(s->opnGuessMode[1]->isChecked());
    EXPECT_EQ(get("guessing", "mode"), "2");
    EXPECT_EQ(libraryMan::getGuessMode(), 2);
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(get("guessing", "mode"), "1");
    put("guessing", "mode", "300");
    mainModule::loadSettings();
    EXPECT_TRUE(s->opnGuessMode[0]->isChecked());
    EXPECT_EQ(get("guessing", "mode"), "0");
}

TEST_F(SettingsStore, RecentPercentagesAreSavedOnlyFrom0To100)
{
    frmSettings* s = f();
    mainModule::loadSettings();
    struct { const char* box; const char* stored; } cases[] = {
        {"150%", "50"}, {"-5", "50"}, {"abc", "0"}, {"12.5%", "12.5"}, {"100", "100"}};
    for (const auto& c : cases) {
        put("randomizing", "recentProb", "50");
        s->txtRecentProb->setText(c.box);
        ASSERT_TRUE(mainModule::saveSettings());
        EXPECT_EQ(get("randomizing", "recentProb"), c.stored) << c.box;
    }
    // The timeline follows the boxes, clamped at each step.
    s->txtRecentProb->setText("50");
    s->txtRecentProbDec->setText("-30");
    QStringList shown;
    for (QLabel* l : s->lblRecentPcent)
        shown << l->text();
    EXPECT_EQ(shown, QStringList({"80%", "100%", "100%", "100%"}));
}

TEST_F(SettingsStore, WithoutTheBuiltInPlayerTheDefaultPlayerIsChosenAndLogged)
{
    put("general", "songPlayer", "0");
    MediaPlayer::setSilentBackendPlayable(false, "no audio output device was found");
    mainModule::loadSettings();
    MediaPlayer::setSilentBackendPlayable(true);
    EXPECT_TRUE(mainModule::noWMP());
    EXPECT_TRUE(f()->opnSongPlayer[1]->isChecked());
    const QString log = readFile(home() + "/debug.log");
    EXPECT_TRUE(log.contains(": This computer doesn't have a valid windows media player installed, defaulting to use "
                             "system default audio player.\r\n"));
    EXPECT_TRUE(log.contains("the built-in player cannot play: no audio output device was found"));
    // The store keeps the user's choice: the next start checks again.
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_EQ(get("general", "songPlayer"), "0");

    // Picking the built-in player then warns, and the choice stays.
    expectMsgBox("WARNING: \r\nThis computer doesn't appear to have a valid windows media player installed.",
                 dialogs::vbOK);
    userClick(f()->opnSongPlayer[0]);
    EXPECT_TRUE(f()->opnSongPlayer[0]->isChecked());
    mainModule::loadSettings();
    EXPECT_FALSE(mainModule::noWMP());
}

TEST_F(SettingsStore, OnAMachineWithoutSoundTheSystemPlayerIsChosenAndNothingCrashes)
{
    // The real check, in its own process, against a sound server that is not there.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + tmp("no-such-server")).toUtf8());
    MediaPlayer::setSilentBackend(false);
    MediaPlayer::forgetBackendCheck();
    put("general", "songPlayer", "0");
    mainModule::loadSettings();
    ASSERT_TRUE(lookUntil([] { return !MediaPlayer::backendCheckRunning(); }, 1200))
        << "the sound check never ended";
    EXPECT_TRUE(mainModule::noWMP());
    EXPECT_TRUE(f()->opnSongPlayer[1]->isChecked());
    const QString log = readFile(home() + "/debug.log");
    EXPECT_TRUE(log.contains(": This computer doesn't have a valid windows media player installed, defaulting to use "
                             "system default audio player.\r\n"));
    // The server's own answer: nobody is there.
    EXPECT_TRUE(log.contains("the built-in player cannot play: no sound server answers (")) << log.toStdString();

    // Insisting on the built-in player plays nothing, says why, and the program goes on.
    writeFile(tmp("a.mp3"), "x");
    f()->opnSongPlayer[0]->setChecked(true);
    song s;
    s.init(1, 0, "a.mp3", "a.mp3", win(tmp("")), false, "", "");
    s.play(false);
    EXPECT_FALSE(frmPlayer::get()->wmp->usable());
    EXPECT_EQ(frmPlayer::get()->wmp->playState(), MediaPlayer::Stopped);
    EXPECT_TRUE(frmMain::get()->lbStatus->text().startsWith("The built-in player cannot play on this computer."));
    EXPECT_TRUE(readFile(home() + "/debug.log")
                    .contains("Error in frmPlayer.wmp() : the built-in player cannot play on this computer (no sound "
                              "server answers ("));
    // Continuous playback stops at the first look of the watch instead of going round the list.
    writeFile(tmp("lib.vql"), "<ver>3.7.3</ver>\r\n<song>\r\n IDnum:id1\r\n title:A\r\n path:" +
                                  win(tmp("")).toUtf8() + "\r\n longFilename:a.mp3\r\n</song>\r\n");
    libraryMan::openLibrary(win(tmp("lib.vql")));
    libraryMan::startPlayback();
    ASSERT_TRUE(libraryMan::isPlaying());
    frmMain::get()->tmrPlayback_Timer();
    EXPECT_FALSE(libraryMan::isPlaying());
    EXPECT_FALSE(frmMain::get()->tmrPlayback->isActive());
    EXPECT_TRUE(frmMain::get()->lbStatus->text().startsWith("The built-in player cannot play on this computer."));
    libraryMan::closeLibrary(false);
    frmPlayer::unload();
    MediaPlayer::setSilentBackend(true);
    MediaPlayer::forgetBackendCheck();
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);
}

TEST_F(SettingsStore, StartUpNeverWaitsForTheMediaBackendCheck)
{
    MediaPlayer::setSilentBackend(false);
    MediaPlayer::forgetBackendCheck();
    put("general", "songPlayer", "0");
    writeFile(tmp("a.mp3"), "x");
    // A check that hangs until its limit: the settings load while it runs, and the window goes
    // on answering.
    writeFile(tmp("hang.sh"), "#!/bin/sh\nexec sleep 60\n");
    QFile::setPermissions(tmp("hang.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MediaPlayer::setCheckProgram(tmp("hang.sh"), 5000);
    mainModule::loadSettings();
    EXPECT_TRUE(MediaPlayer::backendCheckRunning());
    EXPECT_TRUE(f()->opnSongPlayer[0]->isChecked());
    int ticks = 0;
    bool saidWaiting = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        saidWaiting = saidWaiting || frmMain::get()->lbStatus->text() == "Waiting for the sound system to answer...";
    });
    tick.start(50);
    // The first Play waits for the check until the check reaches its limit, says so meanwhile,
    // and then says that the player cannot play and that the computer's own player now plays
    // the songs (the program has just chosen it: the user is not told to choose it). The wait
    // turns the message loop: about 60 ticks of the timer on an idle machine, none at all if it
    // blocked.
    song s;
    s.init(1, 0, "a.mp3", "a.mp3", win(tmp("")), false, "", "");
    s.play(false);
    EXPECT_FALSE(MediaPlayer::backendCheckRunning()) << "Play gave up before the check did";
    EXPECT_GE(ticks, 5) << "the window stopped answering while Play waited";
    EXPECT_TRUE(saidWaiting);
    EXPECT_EQ(frmMain::get()->lbStatus->text(),
              "The built-in player cannot play on this computer (the media backend did not answer within 5 "
              "seconds): songs are now played by your computer's default media player. Play it again to hear it "
              "there.");
    EXPECT_TRUE(f()->opnSongPlayer[1]->isChecked());
    EXPECT_TRUE(readFile(home() + "/debug.log").contains("the media backend did not answer within 5 seconds"));
    EXPECT_FALSE(frmPlayer::get()->wmp->usable());
    EXPECT_EQ(frmPlayer::get()->wmp->playState(), MediaPlayer::Stopped);
    frmPlayer::unload();

    // A check that answers at once: the load does not wait for it (the answer can only come in
    // through the message loop, after the load), and its answer is taken when it comes.
    writeFile(tmp("late.sh"), "#!/bin/sh\necho no audio output device was found\nexit 2\n");
    QFile::setPermissions(tmp("late.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    MediaPlayer::setCheckProgram(tmp("late.sh"));
    MediaPlayer::forgetBackendCheck();
    mainModule::loadSettings();
    EXPECT_TRUE(MediaPlayer::backendCheckRunning()) << "the settings waited for the check";
    EXPECT_FALSE(mainModule::noWMP());
    ASSERT_TRUE(lookUntil([] { return !MediaPlayer::backendCheckRunning(); }, 1200))
        << "the sound check never ended";
    EXPECT_TRUE(mainModule::noWMP());
    EXPECT_TRUE(f()->opnSongPlayer[1]->isChecked());
    EXPECT_TRUE(readFile(home() + "/debug.log").contains("the built-in player cannot play: no audio output device was found"));

    MediaPlayer::setCheckProgram(QString());
    MediaPlayer::setSilentBackend(true);
    MediaPlayer::forgetBackendCheck();
}

TEST_F(SettingsStore, ALateCannotPlayAnswerSaysThatTheChosenPlayerChanged)
{
    MediaPlayer::setSilentBackend(false);
    writeFile(tmp("late.sh"), "#!/bin/sh\nsleep 0.3\necho no audio output device was found\nexit 2\n");
    QFile::setPermissions(tmp("late.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QLabel* status = frmMain::get()->lbStatus;
    const QString changed = "The song player setting changed from the built-in player to the computer's default "
                            "media player: no audio output device was found";
    // The built-in player chosen: the change is said. The system player chosen: nothing changes.
    for (const char* chosen : {"0", "1"}) {
        SCOPED_TRACE(chosen);
        QFile::remove(home() + "/debug.log");
        status->setText("");
        MediaPlayer::setCheckProgram(tmp("late.sh"));
        MediaPlayer::forgetBackendCheck();
        put("general", "songPlayer", chosen);
        mainModule::loadSettings();
        ASSERT_TRUE(lookUntil([] { return !MediaPlayer::backendCheckRunning(); }, 1200))
        << "the sound check never ended";
        EXPECT_TRUE(f()->opnSongPlayer[1]->isChecked());
        const QString log = readFile(home() + "/debug.log");
        if (QByteArray(chosen) == "0") {
            EXPECT_EQ(status->text(), "The built-in player cannot play on this computer (no audio output device was "
                                      "found): songs are now played by your computer's default media player.");
            EXPECT_TRUE(log.contains(changed)) << log.toStdString();
        } else {
            EXPECT_EQ(status->text(), "");
            EXPECT_FALSE(log.contains(changed)) << log.toStdString();
        }
    }
    MediaPlayer::setCheckProgram(QString());
    MediaPlayer::setSilentBackend(true);
    MediaPlayer::forgetBackendCheck();
}

// A check whose backend crashes is run once more: a crash the second time too means the backend
// cannot play; a second check that answers is taken.
TEST_F(SettingsStore, AMediaCheckThatCrashesIsRunOnceMore)
{
    MediaPlayer::setSilentBackend(false);
    struct Case {
        const char* name;
        int crashes; // checks that crash before one answers
        bool canPlay;
        QString reason;
        int runs;
    };
    const Case cases[] = {
        {"crashes once", 1, true, "sound flows to Test sink", 2},
        {"crashes every time", 9, false, "the media backend crashed while setting up playback", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(tmp("runs"));
        writeFile(tmp("crashy.sh"), ("#!/bin/sh\necho run >> '" + tmp("runs") + "'\n" +
                                     "if [ $(wc -l < '" + tmp("runs") + "') -le " + QString::number(c.crashes) +
                                     " ]; then kill -SEGV $$; fi\necho sound flows to Test sink\n")
                                        .toUtf8());
        QFile::setPermissions(tmp("crashy.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        MediaPlayer::setCheckProgram(tmp("crashy.sh"));
        MediaPlayer::forgetBackendCheck();
        QString reason;
        EXPECT_EQ(MediaPlayer::backendCanPlay(&reason), c.canPlay);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(readFile(tmp("runs")).count("run"), c.runs);
    }
    MediaPlayer::setCheckProgram(QString());
    MediaPlayer::setSilentBackend(true);
    MediaPlayer::forgetBackendCheck();
}

TEST_F(SettingsStore, SavingAnEmptyTypeListLeavesTheSectionEmptyEveryTime)
{
    mainModule::loadSettings();
    f()->lstTypes->clear();
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_TRUE(registry::getAllSettings("velloquin", "fileTypes").empty());
    ASSERT_TRUE(mainModule::saveSettings());
    EXPECT_TRUE(registry::getAllSettings("velloquin", "fileTypes").empty());
}

TEST_F(SettingsStore, SaveAlsoStoresTheGridWidthsTheFeedsListAndTheSeenItems)
{
    mainModule::loadSettings();
    FlexGrid* grid = frmMain::get()->grid;
    grid->setCols(9);
    // The grid's default widths, most of them no whole number of pixels: saved as they were set.
    const int widths[9] = {465, 1200, 1200, 1200, 1000, 600, 800, 1500, 2500};
    for (int c = 0; c < 9; ++c)
        grid->setColWidth(c, widths[c]);
    grid->setColumnWidth(5, 50); // dragged by the user
    ASSERT_TRUE(textfile::writeLines(appPath() + "\\my feeds.txt", {}));
    rssMan::openFeedsList(appPath() + "\\my feeds.txt");
    rssMan::markSeen("http://example.com/ep1.mp3");

    ASSERT_TRUE(mainModule::saveSettings());
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(get("windows", "colwidth" + QString::number(c)), QString::number(c == 5 ? 750 : widths[c]));
    EXPECT_EQ(get("windows", "colwidth9"), "<missing>");
    EXPECT_EQ(get("rss", "feedsList"), appPath() + "\\my feeds.txt");
    EXPECT_EQ(readFile(home() + "/rss.old").split('\n').size(), 2); // one line and its CR LF
    rssMan::reset();
}
