// Dynamic buttons: the row of buttons that run menu commands, recorded, drawn, ordered, deleted, kept in their file.
#include "mainwindow/frmMain.h"
#include "core/mainModule.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include "platform/ui.h"
#include <algorithm>
#include <cmath>

// Keeps the row of dynamic buttons. m_dyns holds one record per button at indexes 1 to dynCount(),
// with slot 0 an empty record, and picDynButton holds the matching PictureBox at the same index,
// with slot 0 the hidden template. Creating a button starts a recording record that
// assignDynButton fills when a menu command is chosen. The mouse handlers press, drag and drop,
// and on release run or delete a button, while reordering moves only records and redraws the fixed
// boxes. loadDyns parses a tag-and-key text file, keeps the lines it cannot use and remembers the
// file's code form, so saveDyns writes both back; the lock flag blocks creating, deleting and
// dragging.
bool frmMain::dynsLocked() const { return m_dynsLocked; }

// Sets the flag and shows the padlock that matches it.
void frmMain::setDynsLocked(bool bLocked)
{
    m_dynsLocked = bLocked;
    imgDynLock[0]->setVisible(bLocked);
    imgDynLock[1]->setVisible(!bLocked);
}

// Returns the lowest index of a recording record, or 0 when none is recording.
int frmMain::findRecordingDynButton() const
{
    for (int n = 1; n <= dynCount(); ++n)
        if (m_dyns[static_cast<size_t>(n)].recording)
            return n;
    return 0;
}

namespace {
// The form the button file was read in, which a save writes back: Windows-1252 and CR LF for a
// new file, as the file always was; a caption with a letter Windows-1252 has no code for goes
// as UTF-8 on its line rather than lose the letter.
textfile::Form g_dynsForm{.code = textfile::Form::Code::Ansi};

// Shared by creation and deletion when the row is locked.
void showLockedMessage()
{
    dialogs::msgBox("Dynamic buttons are locked.\r\nClick the padlock to unlock and allow changes to dynamic buttons.",
                    dialogs::vbOKOnly);
}
}

// Placed at n * 500 - 440 twips: n = 1 at 60 and n = 2 at 560, as placeDynButton does. Each
// handler looks up the box's current index when the event comes, because deleting rebuilds the
// row. A box that is no longer in the vector yields picDynButton.size(), which the handlers
// reject.
PictureBox* frmMain::newDynButton(int n, bool raised)
{
    auto* b = new PictureBox(client);
    b->setObjectName("picDynButton" + QString::number(n));
    ui::place(b, n * 500 - 440, 60, 465, 465);
    b->setRaised(raised);
    connect(b, &PictureBox::mouseDown, this, [this, b](int button, int, int x, int) {
        const auto it = std::find(picDynButton.begin(), picDynButton.end(), b);
        dynMouseDown(static_cast<int>(it - picDynButton.begin()), button, x);
    });
    connect(b, &PictureBox::mouseMove, this, [this, b](int button, int, int x, int) {
        const auto it = std::find(picDynButton.begin(), picDynButton.end(), b);
        dynMouseMove(static_cast<int>(it - picDynButton.begin()), button, x);
    });
    connect(b, &PictureBox::mouseUp, this, [this, b](int button, int, int, int) {
        const auto it = std::find(picDynButton.begin(), picDynButton.end(), b);
        dynMouseUp(static_cast<int>(it - picDynButton.begin()), button);
    });
    // Grows the vector with null slots so that index n exists.
    if (static_cast<int>(picDynButton.size()) <= n)
        picDynButton.resize(static_cast<size_t>(n) + 1, nullptr);
    picDynButton[static_cast<size_t>(n)] = b;
    b->show();
    return b;
}

// Runs from the top index down to 1 and leaves the template in slot 0. deleteLater is used because
// deletion can start from a mouse-up signal of the very box being removed.
void frmMain::removeDynButtons()
{
    for (size_t n = picDynButton.size(); n-- > 1;) {
        if (PictureBox* b = picDynButton[n]) {
            b->hide();
            b->deleteLater();
        }
    }
    picDynButton.resize(1);
}

// The new record is appended with recording on and its box raised, and it stays so until a menu
// command is assigned.
void frmMain::createDynButton()
{
    if (dynsLocked()) {
        showLockedMessage();
        return;
    }
    if (findRecordingDynButton() > 0) {
        mainModule::setStatus("Cannot create a new dynamic button while another is recording", false);
        return;
    }
    dynButton r;
    r.function = "unknown";
    r.icon = 0;
    r.mode = listman::getMode();
    r.recording = true;
    r.anymode = true;
    r.tooltip = "Click on a menu item to assign it's function to this button";
    m_dyns.push_back(r);
    PictureBox* b = newDynButton(dynCount(), true);
    b->setToolTip(r.tooltip);
    drawDynButton(dynCount());
    mainModule::setStatus("Dynamic button recording, select menu item", false);
}

// Fills only the recording record; with none recording it returns without a message.
void frmMain::assignDynButton(const QString& function, int icon, const QString& tooltip, bool anyMode)
{
    const int n = findRecordingDynButton();
    if (n == 0 || n > dynCount())
        return;
    if (static_cast<int>(picDynButton.size()) <= n || !picDynButton[static_cast<size_t>(n)]) {
        mainModule::debugLog(
            "Error: tried to set dynamic button function, but the clickable button control was not found", true);
        return;
    }
    dynButton& r = m_dyns[static_cast<size_t>(n)];
    r.mode = listman::getMode();
    r.anymode = anyMode;
    r.function = function;
    r.recording = false;
    r.icon = icon;
    r.tooltip = tooltip;
    PictureBox* b = picDynButton[static_cast<size_t>(n)];
    b->setRaised(false);
    b->setToolTip(tooltip);
    drawDynButton(n);
}

// The disabled strip is used when the record belongs to another mode and is not marked for any
// mode. Each icon is one 465-twip cell of the strip, so icon 3 is copied from x = 3 * cell.
void frmMain::drawDynButton(int n)
{
    if (n > dynCount() || n < 1 || static_cast<int>(picDynButton.size()) <= n || !picDynButton[static_cast<size_t>(n)])
        return;
    const dynButton& r = m_dyns[static_cast<size_t>(n)];
    frmImages* img = frmImages::get();
    const QPixmap& strip = (r.mode != listman::getMode() && !r.anymode) ? img->imgDynDisabled : img->imgDynEnabled;
    const int cell = ui::px(465);
    // A number the strip has no cell for (a hand-edited file) shows the spare picture of cell 4.
    const int icon = r.icon >= 0 && r.icon < 32 ? r.icon : 4;
    picDynButton[static_cast<size_t>(n)]->setPicture(strip.copy(icon * cell, 0, cell, cell));
}

void frmMain::redrawDyns()
{
    for (int n = 1; n <= dynCount(); ++n) {
        drawDynButton(n);
        if (static_cast<int>(picDynButton.size()) > n && picDynButton[static_cast<size_t>(n)])
            picDynButton[static_cast<size_t>(n)]->setToolTip(m_dyns[static_cast<size_t>(n)].tooltip);
    }
}

void frmMain::placeDynButton(int n)
{
    if (static_cast<int>(picDynButton.size()) > n && picDynButton[static_cast<size_t>(n)])
        ui::place(picDynButton[static_cast<size_t>(n)], (n - 1) * 500 + 60, 60, 465, 465);
}

// Moves record `from` so that it comes right after what is now record `after`; after = 0 puts it
// first. With from 4 and after 1, records 2 and 3 shift to 3 and 4 and the taken record lands at
// 2. The boxes keep their places and are re-placed and redrawn, so box n always shows record n.
void frmMain::moveDynButton(int from, int after)
{
    if (from < 1 || from > dynCount())
        return;
    const dynButton taken = m_dyns[static_cast<size_t>(from)];
    if (after < from) {
        for (int i = from - 1; i >= after + 1; --i)
            m_dyns[static_cast<size_t>(i) + 1] = m_dyns[static_cast<size_t>(i)];
        m_dyns[static_cast<size_t>(after) + 1] = taken;
    } else if (after > from) {
        for (int i = from + 1; i <= after; ++i)
            m_dyns[static_cast<size_t>(i) - 1] = m_dyns[static_cast<size_t>(i)];
        m_dyns[static_cast<size_t>(after)] = taken;
    }
    for (int n = 1; n <= dynCount(); ++n)
        placeDynButton(n);
    redrawDyns();
}

// Copies every record except k, then rebuilds both vectors from scratch, so every record after k
// moves down one index. Each box starts raised if its record is recording.
void frmMain::deleteDynButton(int k)
{
    if (dynsLocked()) {
        showLockedMessage();
        return;
    }
    std::vector<dynButton> kept;
    for (int n = 1; n <= dynCount(); ++n)
        if (n != k)
            kept.push_back(m_dyns[static_cast<size_t>(n)]);
    m_dyns.assign(1, dynButton());
    removeDynButtons();
    for (const dynButton& r : kept) {
        m_dyns.push_back(r);
        newDynButton(dynCount(), r.recording)->setToolTip(r.tooltip);
    }
    redrawDyns();
}

// Writes each record between <button> and </button> lines with its keys in a fixed order, followed
// by the lines of that record that were kept unread; the loose unread lines come last, all ending
// in CR LF.
QString frmMain::dynsText() const
{
    QString out;
    for (int n = 1; n <= dynCount(); ++n) {
        const dynButton& r = m_dyns[static_cast<size_t>(n)];
        out += "<button>\r\n";
        out += " tooltip:" + r.tooltip + "\r\n";
        out += " function:" + r.function + "\r\n";
        out += " icon:" + QString::number(r.icon) + "\r\n";
        out += QString(" recording:") + (r.recording ? "True" : "False") + "\r\n";
        out += " mode:" + QString::number(r.mode) + "\r\n";
        out += QString(" anymode:") + (r.anymode ? "True" : "False") + "\r\n";
        for (const QString& line : r.unread)
            out += line + "\r\n";
        out += "</button>\r\n";
    }
    for (const QString& line : m_dynsUnread)
        out += line + "\r\n";
    return out;
}

// Returns an empty string on success, otherwise a message naming the shown path.
QString frmMain::saveDyns()
{
    const QString path = App::Path() + "\\dynButtons";
    const QString shown = drives::toShown(path);
    try {
        // If the last load failed on an existing file, saving is refused, so the text it could not
        // read is not replaced.
        if (m_dynsFileUnread && fs::exists(path)) {
            mainModule::logError("frmMain.saveDyns", "not saved: " + shown +
                                                         " could not be read, and saving would "
                                                         "replace what it holds");
            mainModule::setStatus("The button row was not saved: its file could not be read.", true);
            return shown + ": it could not be read, and saving would replace what it holds";
        }
        // The text is split into lines and encoded in the form the file was read in.
        const QByteArray bytes = textfile::encodeLines(textfile::splitLines(dynsText()), g_dynsForm);
        if (fs::writeAll(path, bytes))
            return QString();
        const QString why = fs::whyNotWritten(path, bytes.size());
        mainModule::logError("frmMain.saveDyns", "could not write " + shown + " : " + why);
        return shown + ": " + why;
    } catch (...) {
        return shown + ": it could not be made";
    }
}

void frmMain::loadDyns()
{
    // Every piece of state is reset first, so a failed read leaves an empty row. A missing file is
    // not an error and leaves m_dynsFileUnread false, so the next save makes the file.
    m_dyns.assign(1, dynButton());
    m_dynsUnread.clear();
    m_dynsFileUnread = false;
    removeDynButtons();
    imgDynLock[0]->setVisible(dynsLocked());
    imgDynLock[1]->setVisible(!dynsLocked());
    QStringList lines;
    const QString path = App::Path() + "\\dynButtons";
    // Resets the form to Windows-1252 before the read, which may set it to what the file holds.
    g_dynsForm = {.code = textfile::Form::Code::Ansi};
    const fs::ReadResult read = textfile::readLines(path, lines, fs::cap::kMedium, g_dynsForm);
    if (!read) {
        if (read.tooLarge() || fs::exists(path)) {
            m_dynsFileUnread = true;
            mainModule::logError("frmMain.loadDyns",
                                 read.tooLarge() ? read.refusal(path) : "could not read " + drives::toShown(path));
        }
        return;
    }
    // A file of plain ASCII is in either code: a new letter goes in Windows-1252, as it always did.
    const bool plain = std::all_of(lines.cbegin(), lines.cend(), [](const QString& line) {
        return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x80; });
    });
    if (plain && g_dynsForm.code == textfile::Form::Code::Utf8 && !g_dynsForm.bom)
        g_dynsForm.code = textfile::Form::Code::Ansi;
    // A damaged file loses none of its text: a record whose closing line is missing ends where
    // the next one starts; a line outside a record, a number out of range and a line of no known
    // key are left aside and written back as they were by the next save, with every record that
    // reads.
    int open = 0; // the record being read, 0 between records
    // Blank lines are dropped. Inside a record a line is kept with that record, so the save writes
    // it back in the same record.
    const auto keepUnread = [this, &open](const QString& line) {
        if (line.trimmed().isEmpty())
            return;
        (open ? m_dyns[static_cast<size_t>(open)].unread : m_dynsUnread) << line;
    };
    // The box is made only when the record is complete, so its raised state and tooltip come from
    // the values read.
    auto closeRecord = [this, &open] {
        const dynButton& r = m_dyns[static_cast<size_t>(open)];
        PictureBox* b = newDynButton(open, r.recording);
        drawDynButton(open);
        b->setToolTip(r.tooltip);
        open = 0;
    };
    for (const QString& line : lines) {
        // Only the first two letters are matched, case-blind: "<Button>" opens a record and any
        // "</" line closes one.
        const QString head = line.left(2).toLower();
        if (head == "<b") {
            if (open)
                closeRecord();
            m_dyns.push_back(dynButton());
            open = dynCount();
            continue;
        } else if (head == "</") {
            if (open)
                closeRecord();
            else
                keepUnread(line);
            continue;
        }
        // A line with no colon, or with the colon first, is kept unread. The value is everything
        // after the first colon, unchanged: " tooltip:Play" gives the key "tooltip" and the value
        // "Play".
        const int colon = line.indexOf(':');
        if (colon <= 0 || !open) {
            keepUnread(line);
            continue;
        }
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1);
        dynButton& r = m_dyns[static_cast<size_t>(open)];
        // Rounds half to even, so "2.5" gives 2 and "3.5" gives 4. A value out of range is logged
        // and kept unread, and the field keeps its default.
        auto whole = [&](int lo, int hi, int& out) {
            const double x = rt::roundHalfEven(rt::val(value));
            if (x < lo || x > hi) {
                mainModule::logError("frmMain.loadDyns", "6 Overflow [" + line.left(100) + "]");
                keepUnread(line);
                return;
            }
            out = static_cast<int>(x);
        };
        if (key == "tooltip")
            r.tooltip = value;
        else if (key == "function")
            r.function = value;
        else if (key == "icon")
            whole(-32768, 32767, r.icon);
        else if (key == "recording")
            r.recording = value.left(1).toLower() == "t";
        else if (key == "mode")
            whole(0, 255, r.mode);
        else if (key == "anymode")
            r.anymode = value.left(1).toLower() == "t";
        else
            keepUnread(line);
    }
    // A record still open at the end of the file is closed as if its end line were there.
    if (open)
        closeRecord();
}

// Remembers where the press began, so a move can tell a drag from a click.
void frmMain::dynMouseDown(int k, int button, int x)
{
    if (k < 1 || k >= static_cast<int>(picDynButton.size()))
        return;
    Q_UNUSED(button);
    picDynButton[static_cast<size_t>(k)]->setRaised(true);
    m_dynPressX = x;
}

void frmMain::dynMouseMove(int k, int button, int x)
{
    if (k < 1 || k >= static_cast<int>(picDynButton.size()))
        return;
    // A drag starts only when the pointer is 240 or more away from the press, the left button is
    // held and the row is unlocked.
    if (std::fabs(x - m_dynPressX) < 240 || !(button & 1) || dynsLocked())
        return;
    m_dynDragIndex = k;
    PictureBox* b = picDynButton[static_cast<size_t>(k)];
    // Recentres the box on the pointer: its new left is the old left plus x minus half its width.
    ui::place(b, ui::left(b) + x - ui::width(b) / 2, ui::top(b), ui::width(b), ui::height(b));
    b->raise();
}

// Without a drag, a left release runs the button and a right release deletes it; deletion itself
// checks the lock.
void frmMain::dynMouseUp(int k, int button)
{
    if (k < 1 || k >= static_cast<int>(picDynButton.size()))
        return;
    picDynButton[static_cast<size_t>(k)]->setRaised(false);
    if (m_dynDragIndex <= 0) {
        if (button == 1)
            doDynButton(k);
        else if (button == 2)
            deleteDynButton(k);
        return;
    }
    dynDrop(m_dynDragIndex);
}

// Places the dragged record by the centre c of its box. Left of box 1 it goes first; between the
// left edges of boxes i and i + 1 it goes after i; right of the last box's left edge it goes last.
// With boxes at 60, 560 and 1060 and box 1 dropped with c = 800, it goes after record 2.
void frmMain::dynDrop(int d)
{
    auto leftOf = [this](int n) { return ui::left(picDynButton[static_cast<size_t>(n)]); };
    PictureBox* dragged = picDynButton[static_cast<size_t>(d)];
    const int c = leftOf(d) + ui::width(dragged) / 2;
    m_dynDragIndex = d;
    if (c < leftOf(1)) {
        moveDynButton(d, 0);
        m_dynDragIndex = 0;
    }
    // The loop stops at the first match because m_dynDragIndex drops to 0.
    for (int i = 1; m_dynDragIndex != 0 && i <= dynCount() - 1; ++i) {
        if (i == d)
            continue;
        if (leftOf(i) < c && c < leftOf(i + 1)) {
            moveDynButton(d, i);
            m_dynDragIndex = 0;
        }
    }
    if (m_dynDragIndex != 0 && c > leftOf(dynCount())) {
        moveDynButton(d, dynCount());
        m_dynDragIndex = 0;
    }
    // With no match, moving the record onto itself re-places every box, which snaps the dragged
    // box back and ends the drag.
    if (m_dynDragIndex != 0) {
        moveDynButton(d, d);
        m_dynDragIndex = 0;
    }
}
