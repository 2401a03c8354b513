#include "settingsTestHelp.h"
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "library/libraryMan.h"
#include "players/mp3man.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "support/fullDisk.h"
#include <QAction>
#include <QDir>
#include <QFile>

namespace {
QString get(const QString& section, const QString& key)
{
    return registry::getSetting("velloquin", section, key, "<missing>");
}
QColor backOf(const QWidget* w) { return w->palette().color(QPalette::Window); }
const QColor kNormal(0xFF, 0xC0, 0x80);
const QColor kMarked(0xFF, 0x80, 0x80);
}

class SettingsDialog : public VqTest {
protected:
    void SetUp() override
    {
        VqTest::SetUp();
        s = frmSettings::get();
        mainModule::loadSettings();
    }
    frmSettings* s = nullptr;
};

TEST_F(SettingsDialog, HasTenSectionsEachShownInItsPlace)
{
    ASSERT_EQ(s->lstSettings->count(), 10);
    EXPECT_EQ(s->windowTitle(), "Velloquin Settings");
    s->onActivate();
    EXPECT_EQ(s->lstSettings->currentItem()->text(), "General");
    EXPECT_TRUE(s->frame[0]->isVisibleTo(s));
    for (int i = 0; i < s->lstSettings->count(); ++i) {
        s->lstSettings->setCurrentRow(i);
        const QString name = s->lstSettings->item(i)->text();
        int shown = 0;
        for (QGroupBox* fr : s->frame) {
            if (!fr->isVisibleTo(s))
                continue;
            ++shown;
            EXPECT_EQ(fr->title(), name);
            EXPECT_EQ(ui::left(fr), 1740);
            EXPECT_EQ(ui::top(fr), 0);
        }
        EXPECT_EQ(shown, 1) << name.toStdString();
    }
    EXPECT_EQ(ui::width(s), 8370);
    EXPECT_EQ(ui::height(s), 6315);
}

TEST_F(SettingsDialog, UserClicksAndKeysMarkChangesButLoadsFromCodeDoNot)
{
    EXPECT_FALSE(s->changes());
    s->chkScrollWheel->setChecked(false);
    s->txtRssTempPath->setText("X:\\");
    mainModule::loadSettings();
    EXPECT_FALSE(s->changes());
    EXPECT_EQ(backOf(s->lbc[0]), kNormal);

    // Controls that never mark, and a right click on the Vista box.
    userClick(s->chkSplash);
    userClick(s->chkAskLibHDDCopyPath);
    userKey(s->txtRssTempPath, Qt::Key_Left, ""); // no character
    userClick(s->txtRssTempPath);                 // marks on keys only
    EXPECT_FALSE(s->changes());
    expectMsgBox("Notice to Windows Vista users:", dialogs::vbYes); // a right click shows the notice
    userClick(s->chkVistaWarning, Qt::RightButton);
    EXPECT_FALSE(s->changes());

    struct { QWidget* control; bool key; } marking[] = {
        {s->chkScrollWheel, false}, {s->opnGuessMode[1], false}, {s->txtRecentProb, true},
        {s->txtRssDownloadPath, true}, {s->chkCheckUpdate, false}, {s->chkVistaWarning, false},
        {s->opnUseMoodRing[2], false}};
    for (const auto& m : marking) {
        s->setChanges(false);
        if (m.key)
            userKey(m.control, Qt::Key_5, "5");
        else
            userClick(m.control);
        EXPECT_TRUE(s->changes()) << m.control->metaObject()->className();
        EXPECT_EQ(backOf(s->lbc[0]), kMarked);
        EXPECT_EQ(backOf(s->lbc[1]), kMarked);
    }
    EXPECT_EQ(backOf(s->lbc[2]), kNormal);
}

TEST_F(SettingsDialog, ALogLevelClickMovesTheDebugMenuCheckMark)
{
    QAction* items[3];
    const char* names[3] = {"mnuDebugWhatEverything", "mnuDebugWhatErrors", "mnuDebugWhatNothing"};
    for (int i = 0; i < 3; ++i) {
        items[i] = new QAction(names[i], frmMain::get());
        items[i]->setObjectName(names[i]);
        items[i]->setCheckable(true);
    }
    mainModule::loadSettings();
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());

    userClick(s->opnDebugLog[2]);
    EXPECT_TRUE(s->changes());
    EXPECT_TRUE(s->opnDebugLog[2]->isChecked());
    EXPECT_EQ(s->debugLogLevel(), 2);
    EXPECT_FALSE(items[1]->isChecked());
    EXPECT_TRUE(items[2]->isChecked());
}

TEST_F(SettingsDialog, ApplyOkayRevertAndCancel)
{
    s->show();
    userClick(s->chkScrollWheel); // now unchecked
    ASSERT_FALSE(s->chkScrollWheel->isChecked());
    ASSERT_TRUE(s->changes());

    // Revert reloads the stored value and clears the mark.
    userClick(s->lbc[2]);
    EXPECT_TRUE(s->chkScrollWheel->isChecked());
    EXPECT_FALSE(s->changes());
    EXPECT_TRUE(s->isVisible());

    // Cancel hides with the edit in force and the mark kept; nothing is saved.
    userClick(s->chkScrollWheel);
    userClick(s->lbc[3]);
    EXPECT_FALSE(s->isVisible());
    EXPECT_TRUE(s->changes());
    EXPECT_FALSE(s->chkScrollWheel->isChecked());
    EXPECT_EQ(get("general", "mouseWheel"), "<missing>");

    // Apply saves and stays; Okay saves and hides.
    s->show();
    userClick(s->lbc[0]);
    EXPECT_EQ(get("general", "mouseWheel"), "0");
    EXPECT_FALSE(s->changes());
    EXPECT_TRUE(s->isVisible());
    userClick(s->chkShowBat);
    userClick(s->lbc[1]);
    EXPECT_EQ(get("general", "showExternalProcesses"), "1");
    EXPECT_FALSE(s->changes());
    EXPECT_FALSE(s->isVisible());
}

TEST_F(SettingsDialog, RevertLeavesTheGuessAutoBoxWhenNoKeyIsStored)
{
    userClick(s->chkGuessAuto);
    ASSERT_FALSE(s->chkGuessAuto->isChecked());
    userClick(s->lbc[2]);
    EXPECT_FALSE(s->chkGuessAuto->isChecked());
}

TEST_F(SettingsDialog, ClosingAsksSaveChangesOnlyWhenMarked)
{
    s->show();
    userClick(s->chkConfirmMove); // unchecked

    expectMsgBox("Save changes?", dialogs::vbCancel);
    s->close();
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(s->changes());

    expectMsgBox("Save changes?", dialogs::vbNo);
    s->close();
    EXPECT_FALSE(s->isVisible());
    EXPECT_FALSE(s->changes());
    EXPECT_TRUE(s->chkConfirmMove->isChecked()); // reloaded
    EXPECT_EQ(get("confirmations", "move"), "<missing>");

    s->show();
    s->close(); // not marked: no question
    EXPECT_FALSE(s->isVisible());

    s->show();
    userClick(s->chkConfirmMove);
    expectMsgBox("Save changes?", dialogs::vbYes);
    s->close();
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(get("confirmations", "move"), "0");
    EXPECT_TRUE(frmSettings::exists());
}

TEST_F(SettingsDialog, AFailedSaveShowsTheErrorAndKeepsTheMark)
{
    s->show();
    userClick(s->chkConfirmDelete);
    // The store's folder cannot be made: a file stands in its place.
    writeFile(tmp("blocked"), "x");
    qputenv("VELLOQUIN_SETTINGS", tmp("blocked/settings.ini").toUtf8());

    // Neither Apply nor Okay saved: both keep showing the unsaved mark, and the log says why.
    for (int button : {0, 1}) {
        expectMsgBox("Error #75", dialogs::vbOK);
        userClick(s->lbc[button]);
        EXPECT_TRUE(s->changes());
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(backOf(s->lbc[0]), kMarked) << button;
        EXPECT_EQ(backOf(s->lbc[1]), kMarked) << button;
    }
    EXPECT_TRUE(QString::fromUtf8(readFile(home() + "/debug.log"))
                    .contains("Error in mainModule.saveSettings() : 75 Path/File access error"));

    expectMsgBox("Save changes?", dialogs::vbYes);
    expectMsgBox("Error #", dialogs::vbOK);
    s->close();
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(s->changes());
}

// A save whose settings file cannot be written (the disk takes no more) leaves the store as the
// file holds it: Revert and No to "Save changes?" bring back what is stored, and a later write
// of the store (a library's) does not carry the unsaved values into the file; the next Apply
// that works writes them.
TEST_F(SettingsDialog, AFailedSaveLeavesTheStoreAsTheFileHoldsIt)
{
    s->show();
    userClick(s->lbc[0]); // every file of the save is there, every key in the settings file
    ASSERT_EQ(get("confirmations", "move"), "1");
    const QString path = registry::filePath();
    enum { Revert, AnswerNo, AnotherWrite };
    for (const int then : {Revert, AnswerNo, AnotherWrite}) {
        SCOPED_TRACE(then);
        userClick(s->chkConfirmMove); // unchecked: "move" would be 0
        ASSERT_FALSE(s->chkConfirmMove->isChecked());
        const QByteArray stored = readFile(path);
        {
            // The new settings file is as large as the old one: one byte more than may be written.
            FileSizeLimit full(rlim_t(stored.size() - 1));
            ASSERT_TRUE(full.ok());
            expectMsgBox("Error #75", dialogs::vbOK);
            userClick(s->lbc[0]);
        }
        ASSERT_TRUE(s->changes());
        EXPECT_EQ(readFile(path), stored);
        EXPECT_EQ(get("confirmations", "move"), "1") << "the store holds what was not written";
        if (then == Revert) {
            userClick(s->lbc[2]);
            EXPECT_TRUE(s->chkConfirmMove->isChecked());
        } else if (then == AnswerNo) {
            expectMsgBox("Save changes?", dialogs::vbNo);
            s->close();
            EXPECT_TRUE(s->chkConfirmMove->isChecked());
            s->show();
        } else {
            ASSERT_TRUE(registry::saveSetting("velloquin", "general", "libraryFile", "C:\\x.vql"));
            EXPECT_TRUE(storeContents().value("general\\libraryfile") == "C:\\x.vql");
            EXPECT_EQ(storeContents().value("confirmations\\move"), "1");
            EXPECT_FALSE(s->chkConfirmMove->isChecked());
            userClick(s->lbc[0]);
            EXPECT_EQ(storeContents().value("confirmations\\move"), "0");
        }
        EXPECT_FALSE(s->changes());
    }
}

TEST_F(SettingsDialog, PluginScriptsAreKeptEditedAndWatched)
{
    // Out of range: logged, nothing stored, the get gives "".
    s->setPluginScript(6, "x");
    EXPECT_EQ(s->pluginScript(6), "");
    const QByteArray log = readFile(home() + "/debug.log");
    EXPECT_TRUE(log.contains("Error in frmSettings.pluginScript (let) (), property let : pluginType is invalid"));
    EXPECT_TRUE(log.contains("Error in frmSettings.pluginScript (get) (), property get : pluginType is invalid"));

    // Activation puts the stored scripts into the boxes and shows the ripper.
    s->setPluginScript(3, "burn data");
    s->onActivate();
    EXPECT_EQ(s->txtPluginScript[3]->toPlainText(), "burn data");
    EXPECT_EQ(s->cmbPluginType->currentIndex(), 0);
    EXPECT_EQ(s->lblPluginDisplay->text(), " Plugin script : CD Ripper");

    // An edit marks the dialog at the watch's next tick and is taken over by any button.
    s->txtPluginScript[2]->setPlainText("burn audio");
    EXPECT_FALSE(s->changes());
    s->checkPluginScriptChanges();
    EXPECT_TRUE(s->changes());
    userClick(s->lbc[3]); // Cancel
    EXPECT_EQ(s->pluginScript(2), "burn audio");
    userClick(s->lbc[0]); // Apply
    EXPECT_EQ(get("plugins", "burnerAudio"), "burn audio");

    // Neither choosing another type nor coming back to the window loses an edit: it is taken
    // over into the stored script, and the dialog stays marked.
    s->setChanges(false);
    s->txtPluginScript[1]->setPlainText("edited\nencoder");
    s->cmbPluginType->setCurrentIndex(1);
    EXPECT_EQ(s->txtPluginScript[1]->toPlainText(), "edited\nencoder");
    EXPECT_EQ(s->pluginScript(1), "edited\r\nencoder");
    EXPECT_TRUE(s->changes());
    EXPECT_FALSE(s->txtPluginScript[1]->isHidden());
    EXPECT_TRUE(s->txtPluginScript[0]->isHidden());
    s->txtPluginScript[0]->setPlainText("ripper edit");
    s->onActivate();
    EXPECT_EQ(s->txtPluginScript[0]->toPlainText(), "ripper edit");
    EXPECT_EQ(s->pluginScript(0), "ripper edit");
}

TEST_F(SettingsDialog, ShownWithoutAWindowManagerItFillsItself)
{
    // No activation follows the show here: the show alone fills the window.
    s->show();
    EXPECT_EQ(s->lstSettings->currentRow(), 0);
    EXPECT_TRUE(s->frame[0]->isVisibleTo(s));
    EXPECT_EQ(s->lblPluginDisplay->text(), " Plugin script : CD Ripper");
    EXPECT_EQ(s->txtPluginScript[1]->toPlainText().split('\n'), s->pluginScript(1).split("\r\n"));
    EXPECT_TRUE(s->tmrCheckPluginScriptChanges->isActive());
}

TEST_F(SettingsDialog, ScriptLineBreaksAreNoEditAndStayCrLf)
{
    s->show();
    ASSERT_TRUE(s->pluginScript(0).contains("\r\n"));
    s->checkPluginScriptChanges();
    EXPECT_FALSE(s->changes()); // the boxes give LF; that is no edit
    userClick(s->lbc[0]);       // Apply
    EXPECT_EQ(s->pluginScript(0), mainModule::defaultPluginScript(0));
    EXPECT_EQ(get("plugins", "ripper"), mainModule::defaultPluginScript(0));
    EXPECT_EQ(get("plugins", "encoder"), mainModule::defaultPluginScript(1));

    // An edit typed with LF is stored with CR LF.
    s->txtPluginScript[2]->setPlainText("burn\nnow");
    userClick(s->lbc[0]);
    EXPECT_EQ(get("plugins", "burnerAudio"), "burn\r\nnow");
}

TEST_F(SettingsDialog, TheCloseBoxKeepsScriptEditsAsTheButtonsDo)
{
    s->show();
    s->txtPluginScript[0]->setPlainText("md x\ncd y");
    // Closed at once, before the watch's tick: the edit still counts.
    expectMsgBox("Save changes?", dialogs::vbYes);
    s->close();
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(s->pluginScript(0), "md x\r\ncd y");
    EXPECT_EQ(get("plugins", "ripper"), "md x\r\ncd y");

    // "No" discards the edit: the box shows the stored script again, and reopening keeps it so.
    s->show();
    s->txtPluginScript[0]->setPlainText("thrown away");
    expectMsgBox("Save changes?", dialogs::vbNo);
    s->close();
    EXPECT_EQ(s->pluginScript(0), "md x\r\ncd y");
    s->show();
    EXPECT_EQ(s->txtPluginScript[0]->toPlainText(), "md x\ncd y");
    s->checkPluginScriptChanges();
    EXPECT_FALSE(s->changes());
}

TEST_F(SettingsDialog, AddUpdateGoesBackToItsColourOnceTheTypeIsStored)
{
    s->jumpToSection("MP3 Player Types");
    userKey(s->txtDeviceStat[0], Qt::Key_C, "c");
    s->txtDeviceStat[0]->setText("Car Stereo");
    s->txtDeviceStat[1]->setText("\\Music");
    s->txtDeviceStat[2]->setText("64");
    EXPECT_EQ(backOf(s->lbcMP3Device[0]), kMarked);
    userClick(s->lbcMP3Device[0]);
    EXPECT_EQ(backOf(s->lbcMP3Device[0]), kNormal);
    EXPECT_TRUE(s->changes());
    bool listed = false;
    for (int i = 0; i < s->lstMP3DeviceTypes->count(); ++i)
        listed = listed || s->lstMP3DeviceTypes->item(i)->text() == "Car Stereo";
    EXPECT_TRUE(listed);
}

TEST_F(SettingsDialog, RemoveAsksBeforeItRemovesTheSelectedPlayerTypes)
{
    std::vector<clsMP3DeviceType> types(3);
    types[0].name("Car Stereo");
    types[1].name("Pocket Watch");
    types[2].name("Kitchen Radio");
    mp3man::setDevicesForTests({}, types);
    mp3man::clearDeviceTypeSettings();
    s->jumpToSection("MP3 Player Types");
    auto listed = [this] {
        QStringList out;
        for (int i = 0; i < s->lstMP3DeviceTypes->count(); ++i)
            out << s->lstMP3DeviceTypes->item(i)->text();
        return out;
    };
    auto stored = [] {
        QStringList out;
        for (int n = 1; n <= mp3man::typeCount(); ++n)
            out << mp3man::getType(n).name();
        return out;
    };
    auto select = [this](const QStringList& names) {
        for (int i = 0; i < s->lstMP3DeviceTypes->count(); ++i)
            s->lstMP3DeviceTypes->item(i)->setSelected(names.contains(s->lstMP3DeviceTypes->item(i)->text()));
    };
    const QString question = "Are you sure you wish to remove the selected types of mp3 devices?";
    int buttons = 0;
    int answer = dialogs::vbNo;
    int asked = 0;
    dialogs::setResponder([&](const dialogs::Question& q) -> QVariant {
        EXPECT_EQ(q.text, question);
        buttons = q.buttons;
        ++asked;
        return answer;
    });
    select({"Car Stereo", "Kitchen Radio"});
    ASSERT_FALSE(s->changes());

    // No: nothing removed, nothing marked.
    userClick(s->lbcMP3Device[1]);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(buttons & 0xF, dialogs::vbYesNo);
    EXPECT_EQ(stored(), QStringList({"Car Stereo", "Pocket Watch", "Kitchen Radio"}));
    EXPECT_EQ(listed().size(), 3);
    EXPECT_FALSE(s->changes());

    // The right button asks nothing.
    userClick(s->lbcMP3Device[1], Qt::RightButton);
    EXPECT_EQ(asked, 1);

    // Yes: the selected types go, from the types and from the list; the dialog is marked changed.
    answer = dialogs::vbYes;
    userClick(s->lbcMP3Device[1]);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(stored(), QStringList({"Pocket Watch"}));
    EXPECT_EQ(listed(), QStringList({"Pocket Watch"}));
    EXPECT_TRUE(s->changes());
    EXPECT_EQ(backOf(s->lbc[0]), kMarked); // Apply
    mp3man::setDevicesForTests({}, {});
}

TEST_F(SettingsDialog, ClearRecentsForgetsThemAndSaysWhatHappenedToTheFile)
{
    writeFile(home() + "/recents.xml",
              "<mix>\r\n date:20260101\r\n time:10:00:00\r\n <songIDs>\r\n  555\r\n </songIDs>\r\n</mix>\r\n");
    libraryMan::loadRecents();
    ASSERT_GT(libraryMan::getRecentScore("555"), 0);
    libraryMan::addToCurrentMix("777");

    expectMsgBox("Are you sure you want to delete the recents file?", dialogs::vbYes);
    expectMsgBox("The recents file has been deleted.", dialogs::vbOK);
    userClick(s->lbcDeleteRecentsFile);
    EXPECT_FALSE(QFile::exists(home() + "/recents.xml"));
    EXPECT_EQ(libraryMan::getRecentScore("555"), 0);
    EXPECT_EQ(libraryMan::mixCount(), 0);
    EXPECT_TRUE(libraryMan::getMix(1).songIDs.isEmpty());
    // The next save does not bring them back.
    libraryMan::saveRecents();
    EXPECT_FALSE(readFile(home() + "/recents.xml").contains("555"));
    EXPECT_FALSE(readFile(home() + "/recents.xml").contains("777"));

    QFile::remove(home() + "/recents.xml");
    expectMsgBox("Are you sure you want to delete the recents file?", dialogs::vbYes);
    expectMsgBox("There was no recents file to delete", dialogs::vbOK);
    userClick(s->lbcDeleteRecentsFile);

    writeFile(home() + "/recents.xml/inside", "x"); // a folder of that name cannot be deleted as a file
    expectMsgBox("Are you sure you want to delete the recents file?", dialogs::vbYes);
    expectMsgBox("could not be deleted", dialogs::vbOK);
    userClick(s->lbcDeleteRecentsFile);
}

TEST_F(SettingsDialog, ADebugMenuLogLevelReportsAFailedSave)
{
    writeFile(tmp("blocked"), "x");
    qputenv("VELLOQUIN_SETTINGS", tmp("blocked/settings.ini").toUtf8());
    expectMsgBox("Error #", dialogs::vbOK);
    frmMain::get()->menuItem("mnuDebugWhatNothing")->trigger();
    EXPECT_TRUE(s->opnDebugLog[2]->isChecked());
}

TEST_F(SettingsDialog, JumpToSectionShowsAKnownSectionOnly)
{
    s->jumpToSection("no such section");
    EXPECT_FALSE(s->isVisible());
    s->jumpToSection("MP3 PLAYER TYPES");
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(s->frame[8]->isVisibleTo(s));
    EXPECT_EQ(s->frame[8]->title(), "MP3 Player Types");
}

TEST_F(SettingsDialog, DependentControlsFollowTheirBoxes)
{
    userClick(s->chkIgnoreSmall); // now off
    EXPECT_FALSE(s->txtIgnoreSmall->isEnabled());
    userClick(s->chkMP3DeviceID3[0]); // off: the second is unchecked and disabled
    EXPECT_FALSE(s->chkMP3DeviceID3[1]->isChecked());
    EXPECT_FALSE(s->chkMP3DeviceID3[1]->isEnabled());
    userClick(s->chkMP3DeviceID3[0]);
    EXPECT_TRUE(s->chkMP3DeviceID3[1]->isEnabled());
    EXPECT_FALSE(s->chkMP3DeviceID3[1]->isChecked());
    // The device type fields mark "Add/Update", not the dialog.
    EXPECT_EQ(backOf(s->lbcMP3Device[0]), kMarked);
    EXPECT_TRUE(s->changes()); // from chkIgnoreSmall only
    s->setChanges(false);
    userKey(s->txtDeviceStat[0], Qt::Key_A, "a");
    EXPECT_FALSE(s->changes());
}

TEST_F(SettingsDialog, HelpButtonsOpenTheirTopics)
{
    // The pages the build installed beside the program.
    QDir().mkpath(home() + "/help");
    for (const QFileInfo& page : QDir(QString(VQ_BIN_DIR) + "/help").entryInfoList(QDir::Files))
        QFile::copy(page.filePath(), home() + "/help/" + page.fileName());
    QStringList opened;
    shell::setOpener([&](const QString& target) {
        opened << target;
        return true;
    });
    const std::pair<QWidget*, const char*> buttons[] = {
        {s->lbcHelpTagDevices, "tagdevices"}, {s->lbcHelpMoodRing, "moodring"},
        {s->lbcHelpNeighborLinks, "links"}, {s->lbcHelpTimeline, "timeline"}, {s->lbcHelpPlugins, "plugins"}};
    for (const auto& [button, topic] : buttons) {
        userClick(button, Qt::RightButton); // only the left button acts
        userClick(button);
    }
    shell::setOpener({});
    ASSERT_EQ(opened.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(opened[i], home() + "/help/" + buttons[i].second + ".html");
}

// Folders typed as the shell writes them are saved and shown in their drive form; one that no
// drive letter holds is refused by name and nothing is saved.
TEST_F(SettingsDialog, FoldersTypedAsTheHostWritesThemAreSavedInTheirDriveForm)
{
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", playerDir().toUtf8());
    s->show();
    s->txtLibHDDCopyPath->setText(playerDir() + "/Imports/");
    s->txtRssDownloadPath->setText("~/Podcasts");
    s->txtRssTempPath->setText(cdDir() + "/temp");
    userClick(s->lbc[0]); // Apply
    qputenv("HOME", oldHome);
    EXPECT_EQ(s->txtLibHDDCopyPath->text(), "E:\\Imports");
    EXPECT_EQ(s->txtRssDownloadPath->text(), "E:\\Podcasts");
    EXPECT_EQ(s->txtRssTempPath->text(), "D:\\temp");
    EXPECT_EQ(get("fileCopying", "libHDDCopyPath"), "E:\\Imports");
    EXPECT_EQ(get("rss", "downloadPath"), "E:\\Podcasts");
    EXPECT_EQ(get("rss", "temppath"), "D:\\temp");

    // A value stored as the host writes it reads in its drive form.
    registry::saveSetting("velloquin", "rss", "downloadPath", playerDir() + "/Feeds");
    mainModule::loadSettings();
    EXPECT_EQ(s->txtRssDownloadPath->text(), "E:\\Feeds");

    qputenv("VELLOQUIN_DRIVES", QString("E=%1:USB:PLAYER1").arg(playerDir()).toUtf8());
    drives::reload();
    s->txtRssTempPath->setText("/srv/none");
    expectMsgBox("\"/srv/none\"", dialogs::vbOK);
    userClick(s->lbc[0]);
    EXPECT_EQ(get("rss", "temppath"), "D:\\temp");
    EXPECT_EQ(s->txtRssTempPath->text(), "/srv/none");

    // Text that is no full path, and a file's path, are refused by name in every folder box:
    // nothing is saved.
    writeFile(playerDir() + "/song.mp3", "x");
    const std::pair<QString, QString> refused[] = {
        {"Podcasts", "\"Podcasts\" is not a full path"},
        {playerDir() + "/song.mp3", "\"E:\\song.mp3\" is a file, not a folder"},
    };
    s->txtRssTempPath->setText("D:\\temp");
    const auto stored = [] {
        return QStringList({get("fileCopying", "libHDDCopyPath"), get("rss", "downloadPath"), get("rss", "temppath")});
    };
    const QStringList before = stored();
    for (QLineEdit* box : {s->txtLibHDDCopyPath, s->txtRssDownloadPath, s->txtRssTempPath})
        for (const auto& [typed, said] : refused) {
            const QString shown = box->text();
            box->setText(typed);
            expectMsgBox(said, dialogs::vbOK);
            userClick(s->lbc[0]);
            EXPECT_EQ(stored(), before);
            box->setText(shown);
        }
}
