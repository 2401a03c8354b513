/*
 * A single tool window shows one RSS item's details in seven fields, three of which can be edited:
 * author, date and title. It also has Visit buttons, Cancel, Save & Exit and a Mark as New box.
 * The item shown is the one rssMan::shownFileNum() names, and edits go back to it through
 * rssMan::updateFileFromDetailsForm. A key press in a field sets m_changes, which changes the
 * colour of Save & Exit and makes closing ask whether to save. storeEdits() saves pending edits of
 * a visible window from outside, and m_closingByButton lets the buttons close without the
 * question.
 */
#include "podcasts/frmRSSFeedDetails.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "podcasts/rssMan.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

QPointer<frmRSSFeedDetails> g_instance;

// Sets the same colour for the window role, for the role the control paints its background with,
// and for the base role that text fields fill with, so the colour shows on any of these kinds of
// control.
void setBack(QWidget* w, QRgb colour)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(colour));
    p.setColor(QPalette::Base, QColor(colour));
    w->setPalette(p);
}

// Save & Exit shows kButtonChanged while there are unsaved edits, and kButtonNormal otherwise.
constexpr QRgb kButtonNormal = 0xFFC080;  // &H80C0FF
constexpr QRgb kButtonChanged = 0xFF8080; // &H8080FF

}

frmRSSFeedDetails* frmRSSFeedDetails::get()
{
    if (!g_instance)
        g_instance = new frmRSSFeedDetails();
    return g_instance;
}

bool frmRSSFeedDetails::exists() { return !g_instance.isNull(); }

void frmRSSFeedDetails::unload()
{
    if (g_instance) {
        // Pending edits are dropped, not saved, when the window is unloaded.
        g_instance->m_changes = false;
        Application::deleteWindow(std::exchange(g_instance, nullptr));
    }
}

void frmRSSFeedDetails::storeEdits()
{
    // Edits are stored only from a window that is visible and has unsaved changes.
    if (!g_instance || !g_instance->isVisible() || !g_instance->m_changes)
        return;
    rssMan::updateFileFromDetailsForm(rssMan::shownFileNum());
    // g_instance is checked again after the call into rssMan, so a window that is gone by then is
    // not touched.
    if (g_instance)
        g_instance->setChanges(false);
}

frmRSSFeedDetails::frmRSSFeedDetails(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle("RSS Feed Details");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui::place(this, 0, 0, 8115, 3465);
    setFixedSize(size());
    setBack(this, 0xCBD6BA); // &H00BAD6CB
    QFont font = faces::font("Comic Sans MS", 9);
    font.setBold(true);
    setFont(font);

    static const char* const captions[7] = {"URL:",  "Part of RSS Feed:", "File Name:",    "Author:",
                                            "Date:", "Title:",            "Downloaded to:"};
    for (int i = 0; i < 7; ++i) {
        const int top = 120 + 420 * i;
        lblStat[i] = new QLabel(captions[i], this);
        lblStat[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblStat[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        ui::place(lblStat[i], 120, top, 1815, 315);
        txtStat[i] = new QLineEdit(this);
        ui::place(txtStat[i], 1980, top, 4875, 315);
        // Only rows 3 to 5 (author, date, title) can be edited. The other rows are read-only and
        // shaded differently.
        const bool editable = i >= 3 && i <= 5;
        txtStat[i]->setReadOnly(!editable);
        setBack(txtStat[i], editable ? 0xC0C0FF : 0xE0E0E0); // &H00FFC0C0& and &H00E0E0E0&
        txtStat[i]->installEventFilter(this);
    }
    // The four Visit buttons sit beside the URL, feed URL, file name and download folder rows.
    // Button 0 or 1 opens an address, 2 plays the file and 3 opens the folder.
    const int visitRows[4] = {0, 1, 2, 6};
    for (int i = 0; i < 4; ++i) {
        lbc[i] = new LabelButton("Visit", this, kButtonNormal);
        ui::place(lbc[i], 6900, 120 + 420 * visitRows[i], 1155, 315);
    }
    lbc[4] = new LabelButton("Cancel", this, kButtonNormal);
    ui::place(lbc[4], 2640, 3060, 1395, 315);
    lbc[5] = new LabelButton("Save & Exit", this, kButtonNormal);
    ui::place(lbc[5], 4140, 3060, 1395, 315);
    for (int i = 0; i < 6; ++i)
        lbc[i]->onClick = [this, i] { lbcClick(i); };
    chkNew = new QCheckBox("Mark as New", this);
    ui::place(chkNew, 6360, 3120, 1635, 255);
    chkNew->installEventFilter(this);
}

void frmRSSFeedDetails::setChanges(bool b)
{
    m_changes = b;
    lbc[5]->setBackColour(b ? kButtonChanged : kButtonNormal);
}

void frmRSSFeedDetails::setNewBox(bool isNew)
{
    const QSignalBlocker block(chkNew);
    chkNew->setChecked(isNew);
}

void frmRSSFeedDetails::chkNewPressed()
{
    // Runs from the event filter before the box handles the press, so the box still shows its old
    // state, and the negation is the state the press is taken to give.
    rssMan::setFileNew(rssMan::shownFileNum(), !chkNew->isChecked());
}

bool frmRSSFeedDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chkNew) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
            chkNewPressed();
        // Returning false lets the box handle the event itself after the item has been updated.
        return false;
    }
    // A key press in any of the fields marks the form changed. The event is never consumed.
    if (event->type() == QEvent::KeyPress)
        for (QLineEdit* box : txtStat)
            if (watched == box)
                setChanges(true);
    return false;
}

void frmRSSFeedDetails::lbcClick(int index)
{
    switch (index) {
    case 0:
    case 1: {
        // The item's whole address: the field shows a bounded text.
        const clsRssFile* item = rssMan::fileAt(rssMan::shownFileNum());
        // When rssMan finds the item, the address is taken from it in full; otherwise it is the
        // field's own text.
        const QString address = item ? (index == 0 ? item->url() : item->RssUrl()) : txtStat[index]->text();
        // Addresses come from a feed: only web addresses are handed to the desktop.
        if (!clsRssFile::isWebAddress(address)) {
            mainModule::logError("frmRSSFeedDetails.lbc_MouseUp", "not a web address [" + toolBox::escapeControls(address) + "]");
            mainModule::setStatus("Not a web address: " + toolBox::escapeControls(clsRssFile::shown(address)), false);
        } else if (!shell::openDocument(address)) {
            // Said as Help and View Debug Log say it: nothing on the desktop took the address.
            mainModule::logError("frmRSSFeedDetails.lbc_MouseUp", "no program took the address [" + address + "]");
            dialogs::msgBox("The address " + clsRssFile::shown(address) +
                                " could not be opened: no web browser took it.",
                            dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
        }
        break;
    }
    case 2:
        rssMan::playFile(rssMan::shownFileNum());
        break;
    case 3:
        // The download folder in the file manager; "(Not downloaded)" names no folder.
        if (const QString folder = drives::toShown(txtStat[6]->text()); !fs::dirExists(txtStat[6]->text())) {
            mainModule::debugLog("explorer " + folder + " : no such folder", true);
        } else if (!shell::openDocument(txtStat[6]->text())) {
            mainModule::logError("frmRSSFeedDetails.lbc_MouseUp", "no program took the folder [" + folder + "]");
            dialogs::msgBox("The folder " + folder + " could not be opened: no file manager took it.",
                            dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
        }
        break;
    case 4:
        setChanges(false);
        // The flag makes closeEvent accept without asking. It is cleared again after close()
        // returns.
        m_closingByButton = true;
        close();
        m_closingByButton = false;
        break;
    case 5:
        // Save & Exit stores the edits and then takes Cancel's path, which clears m_changes and
        // closes without asking.
        rssMan::updateFileFromDetailsForm(rssMan::shownFileNum());
        lbcClick(4);
        break;
    default:
        break;
    }
}

void frmRSSFeedDetails::closeEvent(QCloseEvent* event)
{
    if (!m_changes || m_closingByButton) {
        event->accept();
        return;
    }
    // Yes saves, No drops the edits, and Cancel keeps the window open with the edits still in it.
    const int answer = dialogs::msgBox("Save changes?", dialogs::vbYesNoCancel);
    if (answer == dialogs::vbCancel) {
        event->ignore();
        return;
    }
    if (answer == dialogs::vbYes)
        rssMan::updateFileFromDetailsForm(rssMan::shownFileNum());
    setChanges(false);
    event->accept();
}
