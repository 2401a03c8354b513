#include "settingsTestHelp.h"
#include "support/fixture.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include <QAction>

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

    expectMsgBox("Error #", dialogs::vbOK);
    userClick(s->lbc[1]); // Okay
    EXPECT_TRUE(s->changes());
    EXPECT_TRUE(s->isVisible());

    expectMsgBox("Save changes?", dialogs::vbYes);
    expectMsgBox("Error #", dialogs::vbOK);
    s->close();
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(s->changes());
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

    // Choosing a type shows its stored script; unsaved edits in its box are lost.
    s->txtPluginScript[1]->setPlainText("edited");
    s->cmbPluginType->setCurrentIndex(1);
    EXPECT_EQ(s->txtPluginScript[1]->toPlainText(), s->pluginScript(1));
    EXPECT_FALSE(s->txtPluginScript[1]->isHidden());
    EXPECT_TRUE(s->txtPluginScript[0]->isHidden());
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
    s->opnDebugLog[0]->setChecked(true); // the missing help file is then logged with its topic
    const std::pair<QWidget*, const char*> buttons[] = {
        {s->lbcHelpTagDevices, "tagDevices"}, {s->lbcHelpMoodRing, "moodRing"},
        {s->lbcHelpNeighborLinks, "links"}, {s->lbcHelpTimeline, "timeline"}, {s->lbcHelpPlugins, "plugins"}};
    for (const auto& [button, topic] : buttons) {
        userClick(button, Qt::RightButton); // only the left button acts
        userClick(button);
    }
    const QString log = QString::fromUtf8(readFile(home() + "/debug.log"));
    for (const auto& [button, topic] : buttons)
        EXPECT_EQ(log.count(QString("(topic %1,").arg(topic)), 1) << topic;
}
