/*
 * Routes each list operation to the manager of the current list mode (0 library, 1 MP3 player, 2
 * mix disc, 3 playlist, 4 feeds) and keeps the main window's list chrome in step with that mode.
 * Per-mode state (filter text, slider position, fill percent) lives in file-level arrays indexed
 * by the mode; switchMode saves the slider under the old mode before it changes g_mode. The mouse
 * wheel reaches handleMouseWheel through one application event filter that only takes events for
 * the hooked window. Detail and rating edits from the song details window go to their list and
 * then, by song ID, to the library.
 */
#include "mainwindow/listman.h"
#include <functional>
#include "platform/dialogs.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/audioCDman.h"
#include "mainwindow/frmSongDetails.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "library/sizeLookupStep.h"
#include "lists/songList.h"
#include "players/mp3man.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/mixDiscMan.h"
#include "platform/registry.h"
#include "playlist/playlistMan.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "podcasts/rssMan.h"
#include <QPointer>
#include <QWheelEvent>
#include <QApplication>
#include <array>
#include <cmath>

namespace listman {
namespace {

// The current list mode, 0 to 4; every per-mode array is indexed by it. Only switchMode and reset
// change it.
int g_mode = 0;
// Filter text per mode, put back into txtFilter when the mode is shown again.
std::array<QString, 5> g_savedSearch;
// Slider position per mode, saved when a mode is left; 0 means never saved.
std::array<double, 5> g_savedTop{};
// Percent full per mode; only indexes 1 and 2 are written (see setPercentFull).
std::array<int, 5> g_fill{};
// How many body rows fit under the grid header, set by layoutRowCheckboxes; 0 before the first
// layout, so resetGrid adds no empty rows then.
int g_visibleRows = 0;
// The 1-based grid row at the insert line, set by placeInsertLine and read by moveSong.
int g_insertionRow = 1;
// The anchor for checkRange: the song number of the last checkSong; 0 means no anchor.
double g_lastChecked = 0;
// Guards refreshList against re-entry while a manager's refresh runs.
bool g_refreshing = false;
// Where the song details window says which list and song it shows.
std::function<void(int&, double&)> g_detailsSource;

// Gives the list and song number of the details window, from the installed source if there is one,
// else from the window itself. Any exception gives 0 and 0, which callers treat as the library
// list.
void readDetailsWindow(int& list, double& songNum)
{
    list = 0;
    songNum = 0;
    try {
        if (g_detailsSource) {
            g_detailsSource(list, songNum);
        } else {
            frmSongDetails* details = frmSongDetails::get();
            list = details->fromListMode();
            songNum = details->songNum();
        }
    } catch (...) {
        list = 0;
        songNum = 0;
    }
}


// The mouse-wheel hook: an application event filter that hands the hooked window's wheel
// turns to wheelWindowProc.
class WheelHook : public QObject {
public:
    // Returning true consumes the event, so the hooked window's widgets never get the wheel turn
    // themselves.
    bool eventFilter(QObject* target, QEvent* event) override { return wheelWindowProc(target, event); }
};
// The single filter object: created and installed once by hookMouseWheel, removed and deleted by
// unhookMouseWheel.
WheelHook* g_hook = nullptr;
// Becomes null when the window is destroyed, so wheelWindowProc stops taking events even though
// the filter is still installed.
QPointer<QWidget> g_hookedWindow;
int g_wheelRest = 0; // part of a notch not yet turned (fine-grained wheels and touchpads)

// ---- The other lists' state as the mode buttons show it

bool otherListHasChanges(int mode)
{
    // Modes 1 to 4 only; the library's unsaved state is checked separately in switchMode, and any
    // other mode gives false.
    return (mode == 1 && mp3man::unsyncedChanges()) || (mode == 2 && mixDiscMan::unsyncedChanges()) ||
           (mode == 3 && playlistMan::isDirty()) || (mode == 4 && rssMan::isDirty());
}
// Only the player (1) and the mix disc (2) have a status light; other modes draw nothing.
void drawStatusLight(int mode)
{
    if (mode == 1)
        mp3man::drawDeviceStatusLight();
    else if (mode == 2)
        mixDiscMan::drawDiscStatusLight();
}

// ----

const char* const kSongHeader[9] = {"#", "Artist", "Album", "Title", "Genre", "Time", "Online?", "Filename",
                                    "Folder"};
// Used instead of kSongHeader in mode 4; both have nine columns, so the stored column widths serve
// both.
const char* const kRssHeader[9] = {"#", "Author", "Date", "Title", "Genre", "File Size", "New?", "Filename", "URL"};
// Column widths used when the registry holds none for a column.
const int kDefaultWidths[9] = {465, 1200, 1200, 1200, 1000, 600, 800, 1500, 2500};

// The number of a stored column width, as the old whole-number conversion reads it; false
// when the text is not a number or does not fit.
bool widthFromText(const QString& text, int& width)
{
    // The text is trimmed before parsing, so " 1200 " is read as 1200; "abc", a negative value or
    // one beyond int range fails and leaves width untouched.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    bool overflow = false;
    const int w = rt::cInt(v, &overflow);
    if (overflow || w < 0)
        return false;
    width = w;
    return true;
}

// imgButton[1] is the highlighted face and imgButton[0] the normal one.
void setSubMenuPicture(int button, bool highlighted)
{
    frmMain* f = frmMain::get();
    f->pbSubMenu[button]->setPicture(frmImages::get()->imgButton[highlighted ? 1 : 0]);
}

}

// ---- Modes

int getMode() { return g_mode; }

// A mode outside 0 to 4 gives 0 or an empty text rather than indexing past the arrays.
double savedTopItem(int mode) { return mode >= 0 && mode <= 4 ? g_savedTop[mode] : 0; }
QString savedSearchText(int mode) { return mode >= 0 && mode <= 4 ? g_savedSearch[mode] : QString(); }

void forgetSearchText(int mode)
{
    if (mode >= 0 && mode <= 4)
        g_savedSearch[mode].clear();
}

// Shows list mode m: restores its filter text and slider position, shows only its menu, restacks
// the mode buttons with the four sub-menu buttons under the active one, and refreshes the list. A
// mode outside 0 to 4 changes nothing.
void switchMode(int m)
{
    if (m < 0 || m > 4)
        return;
    frmMain* f = frmMain::get();
    f->forgetDraggedSong();
    f->txtPleaseWait->hide();
    f->txtFilter->setText(g_savedSearch[m]);
    // g_mode still names the mode being left here; it changes only inside the button loop below.
    g_savedTop[g_mode] = f->sldTopItem->value();
    resetGrid(true);

    // Only the new mode's menu stays in the menu bar.
    QMenu* menus[5] = {f->mnuLib, f->mnuMp3, f->mnuMixDisc, f->mnuPlaylist, f->mnuRss};
    for (QMenu* menu : menus)
        menu->menuAction()->setVisible(false);
    menus[m]->menuAction()->setVisible(true);

    frmImages* img = frmImages::get();
    // Each button is first placed at 810 + 960 * i; buttons after the active one are then pushed
    // down. For m = 1: button 1 at 1770, its sub-menus at 2490, 2790, 3090 and 3390, button 2 at
    // 1770 + 1890 = 3660, button 3 at 4620 and button 4 at 5580.
    for (int i = 0; i < 5; ++i) {
        PictureBox* button = f->picMode[i];
        ui::place(button, ui::left(button), 810 + 960 * i, ui::width(button), ui::height(button));
        button->setPicture(i == m ? img->imgListMode_Active[i] : img->imgListMode[i]);
        // The status lights are redrawn on each switch, since the button pictures were just
        // replaced.
        if (i == 1 || i == 2)
            drawStatusLight(i);
        if (i == m) {
            g_mode = m;
            for (int j = 0; j < 4; ++j) {
                PictureBox* sub = f->pbSubMenu[j];
                ui::place(sub, ui::left(sub), ui::top(button) + 720 + 300 * j, ui::width(sub), ui::height(sub));
                sub->show();
            }
        }
        if (i > m) {
            // The button right after the active one leaves 1890 of room for the sub-menu buttons;
            // later buttons follow at the normal 960 spacing.
            const int above = ui::top(f->picMode[i - 1]) + (i - 1 == m ? 1890 : 960);
            ui::place(button, ui::left(button), above, ui::width(button), ui::height(button));
        }
    }

    // The feeds list filters by its own fields; it has no Genre or Mood.
    f->lstFilterTypes->clear();
    if (m == 4)
        f->lstFilterTypes->addItems({"All", "Author", "Date", "Title", "FileSize", "FileName", "URL"});
    else
        f->lstFilterTypes->addItems({"All", "Artist", "Album", "Title", "Genre", "Mood", "FileName", "Folder"});
    ui::fitListToItems(f->lstFilterTypes);

    // All four sub-menu buttons go back to the normal face before the save or sync button is
    // highlighted below.
    for (int j = 0; j < 4; ++j)
        setSubMenuPicture(j, false);

    static const char* const captions[5][4] = {
        {"New Library", "Open Library", "Save Library", "Add Music to Library"},
        {"Manage Devices", "Empty Player", "Fill with Random", "Sync Changes"},
        {"Mix Disc Settings", "Clear List", "Fill with Random", "Sync Changes"},
        {"Open Playlist", "Clear List", "Fill with Random", "Save Playlist"},
        {"New Feed List", "Open Feed List", "Save Feed List", "Add Feed"}};
    // Per mode, the index of the button highlighted for unsaved changes: Save Library, Sync
    // Changes twice, Save Playlist and Save Feed List.
    static const int highlighted[5] = {2, 3, 3, 3, 2};
    const bool changes = m == 0 ? libraryMan::isDirty() : otherListHasChanges(m);
    if (changes)
        setSubMenuPicture(highlighted[m], true);
    for (int j = 0; j < 4; ++j)
        toolBox::printCentered(f->pbSubMenu[j], captions[m][j]);
    switch (m) {
    case 0:
        f->clblList->setText("Music Library");
        break;
    case 1:
        // The type name of the first registered player.
        f->clblList->setText("MP3 Player " + (mp3man::deviceCount() > 0 ? mp3man::getDeviceType(1) : QString()));
        // No player found yet: look for the players again.
        if (mp3man::deviceStatus() == 0)
            mp3man::scanDevices();
        break;
    case 2:
        f->clblList->setText("Mix Disc");
        break;
    case 3:
        f->clblList->setText("Playlist");
        break;
    default:
        f->clblList->setText("(R)eally (S)imple (S)yndication");
        // Called on each switch into mode 4, not only the first.
        rssMan::loadLastFeedsList();
        break;
    }

    drawFillMeters();
    refreshList();

    // The maximum is read after refreshList. A saved position of 0 or one past the maximum falls
    // back to 1: saved 250 with a maximum of 120 shows row 1.
    const int max = f->sldTopItem->maximum();
    const double top = g_savedTop[m];
    f->sldTopItem->setValue(top >= 1 && top <= max ? static_cast<int>(top) : 1);
    f->redrawDyns();
}

// Runs sub-menu button b (0 to 3) in the current mode; the button order matches the captions in
// switchMode. An out-of-range b is logged, and a mode outside 0 to 4 does nothing.
void handleSubMenuClick(int b)
{
    if (b < 0 || b > 3) {
        mainModule::logError("listMan.handleSubMenuClick",
                             "supplied sub menu button number (" + rt::str(b) + ") is out of range (0-3)");
        return;
    }
    if (g_mode == 0) {
        switch (b) {
        case 0:
            libraryMan::newLibrary();
            break;
        case 1:
            libraryMan::openLibrary(QString());
            break;
        case 2:
            libraryMan::saveLibrary();
            break;
        default:
            libraryMan::showAddToLibrary();
            break;
        }
        return;
    }
    if (g_mode == 3) {
        switch (b) {
        case 0:
            playlistMan::openPlaylistAskForFilename();
            break;
        case 1:
            playlistMan::clearList();
            break;
        case 2:
            playlistMan::fillRandom();
            break;
        default:
            playlistMan::savePlaylist();
            break;
        }
        return;
    }
    if (g_mode == 4) {
        switch (b) {
        case 0:
            rssMan::newFeedsList();
            break;
        case 1:
            rssMan::openFeedsList(QString());
            break;
        case 2:
            rssMan::saveFeedsList();
            break;
        default:
            rssMan::askAddFeed();
            break;
        }
        return;
    }
    if (g_mode == 1) {
        switch (b) {
        case 0:
            mp3man::showDeviceManager();
            break;
        case 1:
            mp3man::emptyPlayer();
            break;
        case 2:
            mp3man::fillRandom();
            break;
        default:
            mp3man::syncMP3();
            break;
        }
        return;
    }
    if (g_mode == 2) {
        switch (b) {
        case 0:
            mixDiscMan::showSettings();
            break;
        case 1:
            mixDiscMan::clearList();
            break;
        case 2:
            mixDiscMan::fillRandom();
            break;
        default:
            mixDiscMan::syncMixDisc();
            break;
        }
    }
}

// Only the player and the mix disc take a fill level; another mode or a percent outside 0 to 100
// is ignored without a message. The tooltip reads, for example, "42% Full".
void setPercentFull(int mode, int percent)
{
    if ((mode != 1 && mode != 2) || percent < 0 || percent > 100)
        return;
    g_fill[mode] = percent;
    drawFillMeters();
    frmMain::get()->picMode[mode]->setToolTip(QString::number(percent) + "% Full");
}

// Bar width is percent * 1425 / 100 in whole numbers: 42 gives 598. The picture is cleared first,
// so 0 shows an empty meter, and the status light is drawn again on top after the clear.
void drawFillMeters()
{
    frmMain* f = frmMain::get();
    const QPixmap& bar = frmImages::get()->imgFullBarRed;
    for (int i = 1; i <= 2; ++i) {
        const int w = g_fill[i] * 1425 / 100;
        f->picMode[i]->cls();
        if (w > 0)
            f->picMode[i]->paintPicture(bar, 80, 620, w, 45);
        drawStatusLight(i);
    }
}

void rememberSelectedSong()
{
    frmMain::get()->grid->setCol(0);
}

// ---- Grid

void resetGrid(bool keepWidths)
{
    // Rebuilds the grid for g_mode: one header row, then g_visibleRows empty rows of nine cells
    // (eight tabs each). The header becomes fixed only when there is at least one body row. Stored
    // widths are read only when keepWidths is false, and a stored text that widthFromText rejects
    // leaves that column's width as it was.
    frmMain* f = frmMain::get();
    FlexGrid* grid = f->grid;
    grid->clearCells();
    grid->setFixedRows(0);
    grid->setRows(0);
    grid->setCols(9);
    // The columns of the program's own short texts read whole in any face, where the grid has
    // room: the time and the online mark of songs; the file size, the NEW mark and then the
    // date as the feed gives it of podcast items.
    grid->setColumnsFitTexts(g_mode == 4 ? QList<int>{5, 6, 2} : QList<int>{5, 6});
    // A song's file name and folder show as the user reads a name; a podcast item's file name and
    // address are the feed's texts.
    grid->setNameColumns(g_mode == 4 ? QList<int>{} : QList<int>{7, 8});
    const char* const* header = g_mode == 4 ? kRssHeader : kSongHeader;
    QStringList cells;
    for (int c = 0; c < 9; ++c)
        cells << header[c];
    grid->addItem(cells.join('\t'));
    grid->setColAlignment(0, FlexGrid::LeftCenter);
    const QString emptyRow(8, QLatin1Char('\t'));
    for (int r = 0; r < g_visibleRows; ++r)
        grid->addItem(emptyRow);
    if (grid->rows() > 1) {
        grid->setFixedRows(1);
        if (!keepWidths) {
            for (int c = 0; c < 9; ++c) {
                const QString stored = registry::getSetting("velloquin", "windows", "colwidth" + QString::number(c),
                                                            QString::number(kDefaultWidths[c]));
                int width = 0;
                if (widthFromText(stored, width))
                    grid->setColWidth(c, width);
            }
        }
    }
    for (int c = 0; c < 9; ++c)
        grid->setColAlignment(c, FlexGrid::LeftCenter);
    // Row checkboxes from index 1 on are unchecked; index 0 is left as it is.
    for (size_t i = 1; i < f->lchk.size(); ++i)
        f->lchk[i]->setChecked(false);
}

int getVisibleRowCount() { return g_visibleRows; }

// Counts the rows that fit by placing checkboxes 270 apart below the first until the next would
// pass 345 above clblList's bottom, with at most 100. With lchk[1] at 1000 and a limit of 1600,
// rows go to 1270 and 1540, and the next at 1810 stops at 3 rows. Boxes from 2 on are hidden
// first, so a smaller window shows fewer.
void layoutRowCheckboxes()
{
    frmMain* f = frmMain::get();
    g_visibleRows = 1;
    for (size_t i = 2; i < f->lchk.size(); ++i)
        f->lchk[i]->hide();
    const int limit = ui::top(f->clblList) + ui::height(f->clblList) - 345;
    while (g_visibleRows < 100) {
        const int t = ui::top(f->lchk[static_cast<size_t>(g_visibleRows)]) + 270;
        if (t > limit)
            break;
        ++g_visibleRows;
        QCheckBox* box = f->loadRowCheckbox(g_visibleRows);
        ui::place(box, ui::left(box), t, ui::width(box), ui::height(box));
        box->show();
        box->setToolTip(QString());
    }
    refreshList();
}

// Snaps the insert line to the row boundary nearest y. Boundary 0 lies under the header at grid
// top + 270, and boundary i lies 270 * i below it. With grid top 500 and y = 1100, boundary 1
// (1040) is 60 away and wins, so the line goes to 1040 and the insertion row is 2.
void placeInsertLine(double y)
{
    frmMain* f = frmMain::get();
    const double boundary0 = ui::top(f->grid) + 270;
    // Starts at the grid height less 255, so a y farther than that from every body boundary leaves
    // boundary 0 chosen.
    double best = ui::height(f->grid) - 255;
    int bestBoundary = 0;
    for (int i = 1; i <= g_visibleRows; ++i) {
        const double d = std::fabs(y - (boundary0 + 270.0 * i));
        if (d < best) {
            best = d;
            bestBoundary = i;
        }
    }
    if (std::fabs(y - boundary0) < best)
        bestBoundary = 0;
    PictureBox* line = f->picInsertLine;
    ui::place(line, ui::left(line), static_cast<int>(boundary0) + 270 * bestBoundary, ui::width(line),
              ui::height(line));
    // The row is capped at the last visible row: with 3 rows, the line under row 3 still gives row
    // 3.
    g_insertionRow = std::min(bestBoundary + 1, std::max(1, g_visibleRows));
}

int getInsertionRow() { return g_insertionRow; }

// Points the wheel at window (the main window when null) and drops any partial notch. The filter
// is installed only once; later calls just change the target. Without an application no filter
// exists, so wheelHooked stays false.
void hookMouseWheel(QWidget* window)
{
    mainModule::debugLog("activating mouse scroll wheel", false);
    if (!window)
        window = frmMain::get();
    g_hookedWindow = window;
    g_wheelRest = 0;
    if (!g_hook && qApp) {
        g_hook = new WheelHook();
        qApp->installEventFilter(g_hook);
    }
}

void unhookMouseWheel()
{
    mainModule::debugLog("unactivating mouse scroll wheel", false);
    if (g_hook) {
        if (qApp)
            qApp->removeEventFilter(g_hook);
        delete g_hook;
        g_hook = nullptr;
    }
    g_hookedWindow = nullptr;
}

// True only while the filter exists and the hooked window is still alive.
bool wheelHooked() { return g_hook != nullptr && !g_hookedWindow.isNull(); }

// Takes wheel events only when the target widget's top-level window is the hooked one, and returns
// true for those even when no whole notch has built up. The keys mask is left 1, right 2, Shift 4,
// Ctrl 8 and middle 16.
bool wheelWindowProc(QObject* target, QEvent* event)
{
    if (event->type() != QEvent::Wheel || g_hookedWindow.isNull())
        return false;
    auto* w = qobject_cast<QWidget*>(target);
    if (!w || w->window() != g_hookedWindow)
        return false;
    auto* we = static_cast<QWheelEvent*>(event);
    int keys = 0;
    const Qt::MouseButtons b = we->buttons();
    const Qt::KeyboardModifiers mods = we->modifiers();
    if (b & Qt::LeftButton)
        keys |= 0x1;
    if (b & Qt::RightButton)
        keys |= 0x2;
    if (mods & Qt::ShiftModifier)
        keys |= 0x4;
    if (mods & Qt::ControlModifier)
        keys |= 0x8;
    if (b & Qt::MiddleButton)
        keys |= 0x10;
    int delta = we->angleDelta().y();
    if (delta == 0)
        delta = we->angleDelta().x(); // SHIFT turns some wheels sideways
    const QPoint pos = we->position().toPoint();
    // One step per notch; finer wheels add up to a notch first.
    g_wheelRest += delta;
    while (std::abs(g_wheelRest) >= 120) {
        const int step = g_wheelRest > 0 ? 120 : -120;
        g_wheelRest -= step;
        handleMouseWheel(keys, step, pos.x(), pos.y());
        // The handler may close the hooked window; further steps would then have no window to go
        // to.
        if (g_hookedWindow.isNull())
            break;
    }
    return true;
}

// Ctrl alone (keys exactly 8) changes the grid's font width; anything else, Ctrl+Shift included,
// scrolls. A negative delta is a turn toward the user.
void handleMouseWheel(int keys, int delta, int /*x*/, int /*y*/)
{
    if (delta == 0)
        return;
    frmMain* f = frmMain::get();
    if (keys == 8) {
        FlexGrid* grid = f->grid;
        if (delta < 0) {
            // Widening skips 1 to 4, so 0 goes to 5, and it stops at 25 (26 is never set).
            // Narrowing below 5 gives 0, so the width is always 0 or 5 to 25.
            int v = grid->fontWidth() + 1;
            if (v >= 1 && v <= 4)
                v = 5;
            if (v <= 25)
                grid->setFontWidth(v);
        } else {
            int v = grid->fontWidth() - 1;
            if (v < 5)
                v = 0;
            grid->setFontWidth(v);
        }
        return;
    }
    QSlider* s = f->sldTopItem;
    const int value = s->value();
    int next = value;
    // Scrolls 5 rows, or 1 when 5 would pass the slider's range: at 97 of 100, a turn down gives
    // 98; at 4, a turn up gives 3.
    if (delta < 0) {
        if (value + 5 <= s->maximum())
            next = value + 5;
        else if (value + 1 <= s->maximum())
            next = value + 1;
    } else {
        if (value - 5 >= 1)
            next = value - 5;
        else if (value - 1 >= 1)
            next = value - 1;
    }
    if (next != value)
        s->setValue(next); // the slider's change refreshes the list
}

// Shown only when the settings' info box option is on. The box sits 1500 above and 240 right of
// the point, with its shadow 30 lower and 30 further right. The kind is matched without regard to
// case; an unknown kind keeps the box's current text and size but still shows it.
void showInfoBox(const QString& kind, double x, double y)
{
    if (!frmSettings::get()->chkInfoBox->isChecked())
        return;
    frmMain* f = frmMain::get();
    QTextEdit* box = f->txtInfo;
    QTextEdit* shadow = f->txtInfoShadow;
    shadow->raise();
    box->raise();
    const int top = static_cast<int>(std::floor(y - 1500));
    const int left = static_cast<int>(std::floor(x + 240));
    const QString k = kind.toLower();
    int width = ui::width(box);
    int height = ui::height(box);
    QString text;
    if (k == "play") {
        width = 4095;
        height = 2115;
        text = "Play:\n\nA) Checkmark songs, then click to play\n\nB) Drag a song here to play only that song\n\n"
               "C) With no songs checkmarked, click to begin or end continuous playback of songs starting with the "
               "currently selected song.";
    } else if (k == "trash") {
        width = 4095;
        height = 2115;
        text = "Trash:\n\nA) Drag a song here to trash it.  If it is checkmarked, then all checkmarked songs on that "
               "list will be trashed as well.\n\nB) Click this button to open the trash can, there you can restore "
               "songs, or remove them for good.";
    } else if (k == "search") {
        width = 3071;
        height = 1057;
        text = "Search Filter: \n\nDouble-Click for a search assistant.";
    }
    if (!text.isEmpty())
        box->setPlainText(text);
    ui::place(box, left, top, width, height);
    ui::place(shadow, left + 30, top + 30, width, height);
    box->show();
    shadow->show();
}

void hideInfoBox()
{
    // Returns when the main window does not exist, so nothing is created just to hide the box.
    if (!frmMain::exists())
        return;
    frmMain* f = frmMain::get();
    f->txtInfo->hide();
    f->txtInfoShadow->hide();
}

// ---- Dispatch
// Each dispatcher calls the member of the same operation in the current mode's manager.

void refreshList()
{
    // A refresh that moves the slider would start another one; the outer one draws.
    if (g_refreshing)
        return;
    // Cleared after the manager's refresh returns, so the next refresh runs again.
    g_refreshing = true;
    switch (g_mode) {
    case 0: libraryMan::refreshList(); break;
    case 1: mp3man::refreshList(); break;
    case 2: mixDiscMan::refreshList(); break;
    case 3: playlistMan::refreshList(); break;
    case 4: rssMan::refreshList(); break;
    }
    g_refreshing = false;
}

void sortByColumn(const QString& column)
{
    switch (g_mode) {
    case 0: libraryMan::sortByColumn(column); break;
    case 1: mp3man::sortByColumn(column); break;
    case 2: mixDiscMan::sortByColumn(column); break;
    case 3: playlistMan::sortByColumn(column); break;
    case 4: rssMan::sortByColumn(column); break;
    }
    // The sort is drawn at once, whichever mode sorted.
    refreshList();
}

void showSongDetails(double songNum)
{
    switch (g_mode) {
    case 0: libraryMan::showSongDetails(songNum); break;
    case 1: mp3man::showSongDetails(songNum); break;
    case 2: mixDiscMan::showSongDetails(songNum); break;
    case 3: playlistMan::showSongDetails(songNum); break;
    case 4: rssMan::showFileDetails(songNum); break;
    }
}

void playSong(double songNum)
{
    switch (g_mode) {
    case 0: libraryMan::playSong(songNum); break;
    case 1: mp3man::playSong(songNum); break;
    case 2: mixDiscMan::playSong(songNum); break;
    case 3: playlistMan::playSong(songNum); break;
    case 4: rssMan::playFile(songNum); break;
    }
}

void checkSong(double songNum)
{
    // Kept as the anchor before dispatch, so a following checkRange spans from this song.
    g_lastChecked = songNum;
    switch (g_mode) {
    case 0: libraryMan::checkSong(songNum, QString()); break;
    case 1: mp3man::checkSong(songNum, QString()); break;
    case 2: mixDiscMan::checkSong(songNum, QString()); break;
    case 3: playlistMan::checkSong(songNum, QString()); break;
    case 4: rssMan::checkFile(songNum, QString()); break;
    }
}

void checkRange(double songNum)
{
    // Without an anchor nothing happens. The anchor is then cleared, so checking 5 and then
    // ranging to 9 gives the manager (5, 9), and the next range needs a new checkSong.
    if (g_lastChecked < 1)
        return;
    switch (g_mode) {
    case 0: libraryMan::checkRange(g_lastChecked, songNum); break;
    case 1: mp3man::checkRange(g_lastChecked, songNum); break;
    case 2: mixDiscMan::checkRange(g_lastChecked, songNum); break;
    case 3: playlistMan::checkRange(g_lastChecked, songNum); break;
    case 4: rssMan::checkRange(g_lastChecked, songNum); break;
    }
    g_lastChecked = 0;
    refreshList();
}

double lastCheckedSong() { return g_lastChecked; }

void checkAll(bool check)
{
    switch (g_mode) {
    case 0: libraryMan::checkAll(check); break;
    case 1: mp3man::checkAll(check); break;
    case 2: mixDiscMan::checkAll(check); break;
    case 3: playlistMan::checkAll(check); break;
    case 4: rssMan::checkAll(check); break;
    }
}

// The box text is saved for the mode first. A positive number without ':' jumps the slider and
// clears the box: "12.5" goes to row 12 (half to even), while "0.5" or a number past the maximum
// only clears it. "?" jumps to a random row and leaves the box text. Anything else goes to the
// mode's manager.
void applyFilter(const QString& filterType, const QString& searchText)
{
    frmMain* f = frmMain::get();
    g_savedSearch[g_mode] = f->txtFilter->text();
    if (searchText.toLower() == "play:quorrick") {
        mainModule::launchGame();
        f->txtFilter->clear();
        return;
    }
    const QString box = f->txtFilter->text();
    QSlider* slider = f->sldTopItem;
    const double n = rt::val(box);
    if (n > 0 && !box.contains(':')) {
        // A song number: jump to it.
        if (n >= 1 && n <= slider->maximum()) {
            clearFilter(false);
            slider->setValue(static_cast<int>(rt::roundHalfEven(n)));
            refreshList();
        }
        f->txtFilter->clear();
        return;
    }
    if (box == "?") {
        // A random song.
        const int max = slider->maximum();
        // Gives a row from 1 to the maximum; with an empty list (maximum 0) the check below fails
        // and nothing moves.
        const int r = static_cast<int>(std::floor(rt::rnd() * max + 1));
        if (r >= 1 && r <= max) {
            clearFilter(false);
            slider->setValue(r);
            refreshList();
        }
        return;
    }
    switch (g_mode) {
    case 0: libraryMan::applyFilter(filterType, searchText); break;
    case 1: mp3man::applyFilter(filterType, searchText); break;
    case 2: mixDiscMan::applyFilter(filterType, searchText); break;
    case 3: playlistMan::applyFilter(filterType, searchText); break;
    case 4: rssMan::applyFilter(filterType, searchText); break;
    }
}

void clearFilter(bool quiet)
{
    // The saved text is dropped too, so switching back to this mode shows an empty filter.
    g_savedSearch[g_mode].clear();
    switch (g_mode) {
    case 0: libraryMan::clearFilter(quiet); break;
    case 1: mp3man::clearFilter(quiet); break;
    case 2: mixDiscMan::clearFilter(quiet); break;
    case 3: playlistMan::clearFilter(quiet); break;
    case 4: rssMan::clearFilter(quiet); break;
    }
}

void moveSong(double songNum, double& target)
{
    // A target below 1 means the insert line: the row is capped at the last grid row, the grid
    // cursor moves there, and the target becomes the number in its first cell. With no rows at all
    // the target is 0. The caller sees the resolved target through the reference.
    if (target < 1) {
        // The row at the insert line.
        FlexGrid* grid = frmMain::get()->grid;
        const int row = std::min(getInsertionRow(), grid->rows() - 1);
        if (row >= 0) {
            grid->setCurrentCell(row, 0);
            target = rt::val(grid->textMatrix(row, 0));
        } else {
            target = 0;
        }
    }
    switch (g_mode) {
    case 0: libraryMan::moveSong(songNum, target); break;
    case 1: mp3man::moveSong(songNum, target); break;
    case 2: mixDiscMan::moveSong(songNum, target); break;
    case 3: playlistMan::moveSong(songNum, target); break;
    case 4: rssMan::movefile(songNum, target); break;
    }
}

void dropSongs(int targetMode, double songNum)
{
    // targetMode is the receiving list; the current mode is always the source.
    if (targetMode > 4 || targetMode < 0) {
        mainModule::debugLog("Error in listMan.dropSongs() : supplied mode (" + rt::str(targetMode) +
                                 ") is out of range (0-4)",
                             true);
        return;
    }
    mainModule::debugLog("Adding songs to mode #" + rt::str(targetMode) + " from mode #" + rt::str(g_mode), false);
    switch (g_mode) {
    case 0: libraryMan::sendSongsToAnotherMode(targetMode, songNum); break;
    case 1: mp3man::sendSongsToAnotherMode(targetMode, songNum); break;
    case 2: mixDiscMan::sendSongsToAnotherMode(targetMode, songNum); break;
    case 3: playlistMan::sendSongsToAnotherMode(targetMode, songNum); break;
    case 4: rssMan::sendFilesToAnotherMode(targetMode, songNum); break;
    }
    refreshList();
}

void trashSong(double songNum)
{
    switch (g_mode) {
    case 0: libraryMan::trashSong(songNum); break;
    case 1: mp3man::trashSong(songNum, false); break;
    case 2: mixDiscMan::trashSong(songNum); break;
    case 3: playlistMan::trashSong(songNum); break;
    case 4: {
        bool overflow = false;
        // The feeds manager takes an int; a number beyond int range trashes nothing.
        const int n = rt::cInt(songNum, &overflow);
        if (!overflow)
            rssMan::trashFiles(n);
        break;
    }
    }
}

void exportHTML(const QString& path, const QStringList& fields)
{
    switch (g_mode) {
    case 0: libraryMan::exportHTML(path, fields); break;
    case 1: mp3man::exportHTML(path, fields); break;
    case 2: mixDiscMan::exportHTML(path, fields); break;
    case 3: playlistMan::exportHTML(path, fields); break;
    case 4: rssMan::exportHTML(path, fields); break;
    }
}

QString getCheckedFileList()
{
    switch (g_mode) {
    case 0: return libraryMan::getCheckedFileList();
    case 1: return mp3man::getCheckedFileList();
    case 2: return mixDiscMan::getCheckedFileList();
    case 3: return playlistMan::getCheckedFileList();
    case 4: return rssMan::getCheckedFileList();
    }
    // A mode outside 0 to 4 gives an empty list.
    return QString();
}

void checkSongsByField(const QString& fieldName, const QString& value, const QString& secondValue)
{
    // Only the library checks by field; in other modes the call does nothing.
    if (g_mode == 0)
        libraryMan::checkSongsByField(fieldName, value, secondValue);
}

void checkPlayedSongs()
{
    // Always the MP3 player's songs, whatever mode is shown; the refresh then draws the current
    // list.
    mp3man::checkPlayedSongs();
    refreshList();
}

// ---- Continuous playback

void startOrStopPlayback()
{
    // Works as a toggle: a running library playback is stopped, and when the library is shown that
    // click was the stop. Likewise for the playlist. Otherwise the current mode's checked songs
    // start, so with the library playing and the playlist shown, the library stops and the
    // playlist starts.
    if (libraryMan::isPlaying()) {
        libraryMan::stopPlayback();
        if (g_mode == 0)
            return;
    }
    if (playlistMan::continuousPlay()) {
        playlistMan::stopPlayback();
        if (g_mode == 3)
            return;
    }
    switch (g_mode) {
    case 0: libraryMan::playCheckedSongs(); break;
    case 1: mp3man::playCheckedSongs(); break;
    case 2: mixDiscMan::playCheckedSongs(); break;
    case 3: playlistMan::playCheckedSongs(); break;
    case 4: rssMan::playCheckedFiles(); break;
    }
}

void stopPlayback()
{
    // Puts the play button back to its first picture, then stops each list that is running.
    frmMain::get()->picPlay->setPicture(frmImages::get()->imgPlay[0]);
    if (libraryMan::isPlaying())
        libraryMan::stopPlayback();
    if (mp3man::continuousPlay())
        mp3man::stopPlayback();
    if (mixDiscMan::continuousPlay())
        mixDiscMan::stopPlayback();
    if (playlistMan::continuousPlay())
        playlistMan::stopPlayback();
    if (rssMan::continuousPlay())
        rssMan::stopPlayback();
}

void playNextSong()
{
    // Only the first running list in the order library, player, mix disc, playlist, feeds gets the
    // next song.
    if (libraryMan::isPlaying())
        libraryMan::playNext();
    else if (mp3man::continuousPlay())
        mp3man::playNext();
    else if (mixDiscMan::continuousPlay())
        mixDiscMan::playNext();
    else if (playlistMan::continuousPlay())
        playlistMan::playNext();
    else if (rssMan::continuousPlay())
        rssMan::playNext();
}

QString getPlayingSongID()
{
    if (libraryMan::isPlaying())
        return libraryMan::getPlayingSongID();
    if (mp3man::continuousPlay())
        return mp3man::getPlayingSongID();
    if (mixDiscMan::continuousPlay())
        return mixDiscMan::getPlayingSongID();
    if (playlistMan::continuousPlay())
        return playlistMan::getPlayingSongID();
    if (rssMan::continuousPlay())
        return rssMan::getPlayingSongID();
    // "0" when no list is playing.
    return "0";
}

// ---- Dropped files

void openDroppedItem(const QString& path)
{
    // Chooses the list by the lower-cased extension: ".vql" opens a library, ".m3u" loads a
    // playlist, ".cda" adds to the playlist, and web page extensions or any path with "//" add a
    // feed. Other files are added to the current list only when they are music types and the list
    // is not the feeds list; either way the list is refreshed.
    const QString ext = toolBox::getFileExtension(path).toLower();
    auto toMode = [](int m) {
        // Other work than a file's look-up: the library is let go of before it.
        libraryMan::sizeLookupStep::letGo();
        if (g_mode != m)
            switchMode(m);
    };
    if (ext == "vql") {
        toMode(0);
        libraryMan::openLibrary(path);
    } else if (ext == "m3u") {
        toMode(3);
        playlistMan::loadPlaylistContents(path);
    } else if (ext == "cda") {
        toMode(3);
        playlistMan::addDroppedFile(path);
    } else if (ext == "cgi" || ext == "xml" || ext == "asp" || ext == "php" || ext == "html" || ext == "htm" ||
               path.contains("//")) {
        toMode(4);
        rssMan::addFeed(path);
    } else {
        if (toolBox::isMusicFileType(ext)) {
            switch (g_mode) {
            case 0: libraryMan::addDroppedFile(path); break;
            case 1: mp3man::addDroppedFile(path); break;
            case 2: mixDiscMan::addDroppedFile(path); break;
            case 3: playlistMan::addDroppedFile(path); break;
            default: break;
            }
        }
        // Files dropped together are drawn once, after the last (see bulkChange).
        static const char key = 0;
        // The address of key identifies this caller to bulkChange; when defer gives false, the
        // refresh runs now.
        if (!bulkChange::defer(&key, refreshList))
            refreshList();
    }
}

// Marks the tracks of the dropped ".cda" entries in the add-audio-CD dialog, picks the drive from
// the first letter of the last such entry, and shows the dialog modally. Track numbers outside 1
// to 55 are ignored; index 0 is unused. When no drive matches, the dialog keeps its current drive.
void importDroppedCDTracks()
{
    frmMain* f = frmMain::get();
    std::array<bool, 56> selected{};
    QString driveLetter;
    for (int i = 0; i < f->lstSort.listCount(); ++i) {
        const QString entry = f->lstSort.list(i);
        if (entry.right(4).toLower() != ".cda")
            continue;
        const int at = entry.toLower().indexOf("track");
        if (at >= 0) {
            const double n = rt::val(entry.mid(at + 5));
            if (n >= 1 && n <= 55)
                selected[static_cast<size_t>(n)] = true;
        }
        driveLetter = entry.left(1).toLower();
    }
    // The tracks will be added to the list that is shown now.
    audioCDman::setTargetMode(g_mode);
    frmAddAudioCD* cd = frmAddAudioCD::get();
    for (int i = 0; i < cd->Drive1->count(); ++i) {
        if (cd->Drive1->itemText(i).left(1).toLower() == driveLetter) {
            cd->Drive1->setCurrentIndex(i);
            break;
        }
    }
    for (int t = 1; t <= 55; ++t) {
        if (selected[static_cast<size_t>(t)])
            cd->enableTrack(t);
        else
            cd->disableTrack(t);
    }
    dialogs::showModal(cd);
}

// ---- Details and ratings from the song details window

void updateSongDetails()
{
    // Stores the details window's edits. A library song is updated alone. For lists 1 to 3, the
    // list's own copy is updated first and then the library copy found by ID; without an ID, the
    // user is told. Any other list, 4 included, ends at that message.
    int list = 0;
    double songNum = 0;
    readDetailsWindow(list, songNum);
    // The library copy is the one of the song the window shows (by its ID number), even when
    // the window's number has since passed to another song of the list.
    QString id;
    if (!g_detailsSource && list >= 1 && list <= 3)
        id = frmSongDetails::get()->shownSongID();
    switch (list) {
    case 0:
        libraryMan::updateSongDetails(QString());
        return;
    case 1:
        // With an installed source there is no window ID, so the ID comes from the song now at
        // that number.
        if (g_detailsSource)
            id = mp3man::getSongID(songNum);
        mp3man::updateSongDetails();
        break;
    case 2:
        if (g_detailsSource)
            id = mixDiscMan::getSongID(songNum);
        mixDiscMan::updateSongDetails();
        break;
    case 3:
        if (g_detailsSource)
            id = playlistMan::getSongID(songNum);
        playlistMan::updateSongDetails();
        break;
    default:
        break;
    }
    if (!id.isEmpty()) {
        libraryMan::updateSongDetails(id);
        return;
    }
    dialogs::msgBox("I couldn't update the details of this song.  Details are kept in the library, I tried to find "
                    "the matching song in the library but couldn't.  If you are sure it's in the library try "
                    "changing the details there.",
                    dialogs::vbOKOnly);
}

// The list comes from the details window, the song from songNum. For lists 1 to 3 the ID is read
// before the list's rating changes; when the library has no song with that ID (number 0 or below),
// the library is left alone without a log entry.
void setSongRating(double songNum, int rating)
{
    int list = 0;
    double shown = 0;
    readDetailsWindow(list, shown);
    QString id;
    songPtr s;
    switch (list) {
    case 0:
        libraryMan::setSongRating(songNum, rating);
        return;
    case 1:
        id = mp3man::getSongID(songNum);
        mp3man::setSongRating(songNum, rating);
        break;
    case 2:
        id = mixDiscMan::getSongID(songNum);
        mixDiscMan::setSongRating(songNum, rating);
        break;
    case 3:
        id = playlistMan::getSongID(songNum);
        playlistMan::setSongRating(songNum, rating);
        break;
    default:
        break;
    }
    if (!id.isEmpty()) {
        const int libNum = libraryMan::getSongNumByID(id);
        if (libNum > 0)
            libraryMan::setSongRating(libNum, rating);
        return;
    }
    mainModule::debugLog("Song rating was changed for [" + rt::str(list) + " " + rt::str(songNum) + " " +
                             rt::str(rating) +
                             "], however a matching song in the library could not be found so this change was not "
                             "affected on the library.  If you are sure that this song is in the library then the "
                             "ID numbers do not match.",
                         false);
}

// An empty function makes readDetailsWindow read the details window again.
void setDetailsWindowSource(std::function<void(int& list, double& songNum)> source)
{
    g_detailsSource = std::move(source);
}

// Clears the list state back to library mode with nothing saved. The wheel filter, the hooked
// window and the details source are left as they are.
void reset()
{
    g_mode = 0;
    g_savedSearch = {};
    g_savedTop = {};
    g_fill = {};
    g_visibleRows = 0;
    g_insertionRow = 1;
    g_lastChecked = 0;
    g_refreshing = false;
    g_wheelRest = 0;
}

}
