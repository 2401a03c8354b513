// The grid's mouse and keys: the highlighted row, sorting by a heading, songs dragged and dropped, files dropped, scrolling.
#include "mainwindow/frmMain.h"
#include "lists/songList.h"
#include "core/mainModule.h"
#include "library/sizeLookupStep.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/listman.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <algorithm>
#include <cmath>

namespace {
const QColor kHighlight(0xFF, 0xC0, 0x80);   // &H0080C0FF&
const QColor kRowColour(0xC0, 0xFF, 0xFF);   // &H00FFFFC0&

// Both the point and the widget's rectangle are in twips, and the edges count as inside.
bool containsPoint(QWidget* w, int x, int y)
{
    const int l = ui::left(w), t = ui::top(w);
    return l <= x && x <= l + ui::width(w) && t <= y && y <= t + ui::height(w);
}

// The grid's viewport takes the given shape. The window takes the drag cursor when custom is true,
// else its default.
void setPointers(frmMain* f, Qt::CursorShape grid, bool custom)
{
    f->grid->viewport()->setCursor(grid);
    if (custom)
        f->setCursor(Qt::DragMoveCursor);
    else
        f->unsetCursor();
}
}

// The last highlighted row gets the plain row colour back, then the current row gets the
// highlight, and listman remembers the selected song.
void frmMain::highlightGridRow()
{
    const int r = grid->row();
    const int c = grid->col();
    // Row 0 holds the headings and is never repainted. A remembered row beyond the grid's current
    // rows is skipped as well.
    if (m_lastHighlightedRow > 0 && m_lastHighlightedRow < grid->rows()) {
        for (int col = 0; col < grid->cols(); ++col)
            grid->setCellBackColor(m_lastHighlightedRow, col, kRowColour);
    }
    m_lastHighlightedRow = r;
    // Repainting is skipped when the cell at the current column, or column 0 when there is none,
    // already has the highlight.
    if (r >= 0 && grid->cellBackColor(r, std::max(0, c)) != kHighlight)
        for (int col = 0; col < grid->cols(); ++col)
            grid->setCellBackColor(r, col, kHighlight);
    if (r >= 0 && c >= 0)
        grid->setCurrentCell(r, c);
    listman::rememberSelectedSong();
}

// Button codes are 1 left, 2 right and 4 middle; x and y are twips in the grid. The press point is
// kept so small moves can be ignored later.
void frmMain::gridMouseDown(int button, int /*shift*/, int x, int y)
{
    m_mouseDownX = x;
    m_mouseDownY = y;
    if (button == 1) {
        // ui::px turns the twips back into pixels for columnAt and rowAt.
        const int clickedCol = grid->columnAt(ui::px(x));
        const int clickedRow = grid->rowAt(ui::px(y));
        if (clickedRow >= 0)
            grid->setCurrentCell(clickedRow, std::max(0, clickedCol));
        highlightGridRow();
        if (clickedCol >= 0)
            grid->setCol(clickedCol);
        // A press on the heading carries no song: a drag begun there drops nothing.
        m_dragSongNum = y > 255 && grid->row() >= 0 ? rt::val(grid->textMatrix(grid->row(), 0)) : 0;
        // A heading press sorts by that column's heading text. On column 0 it instead clears the
        // filter, drops a search text starting with '(' and reapplies any search text left.
        if (y <= 255 && clickedCol > 0) {
            listman::sortByColumn(grid->textMatrix(0, clickedCol));
        } else if (y <= 255) {
            listman::clearFilter(false);
            if (txtFilter->text().startsWith('('))
                txtFilter->clear();
            if (!txtFilter->text().isEmpty())
                listman::applyFilter(lbcFilterType->text(), txtFilter->text());
            listman::refreshList();
        }
    } else if (button == 2) {
        // The right-pressed row is found through the row boxes, each beside its row. The first box
        // whose span holds the pointer's height selects that row, if the grid has it.
        for (int i = 1; i < static_cast<int>(lchk.size()); ++i) {
            QCheckBox* box = lchk[static_cast<size_t>(i)];
            const int p = ui::top(grid) + y;
            if (ui::top(box) <= p && p <= ui::top(box) + ui::height(box)) {
                if (i < grid->rows())
                    grid->setCurrentCell(i, std::max(0, grid->col()));
                highlightGridRow();
                break;
            }
        }
        // In mode 0 the list menu opens, and in mode 1 played songs are checked. Other modes do
        // nothing more.
        if (listman::getMode() == 0) {
            doEvents();
            // The window answered: the list shown meanwhile may be another one, whose rows the
            // library's menu would not be about.
            if (listman::getMode() != 0)
                return;
            frmListMenu* popup = frmListMenu::get();
            // Below right of the pointer, or where a menu goes near the edges: wholly on the work area.
            const QPoint origin = mapToGlobal(QPoint(0, 0));
            const QPoint pointer(origin.x() + ui::px(ui::left(grid) + x), origin.y() + ui::px(ui::top(grid) + y));
            // The wished place is 800 twips right of and below the pointer. popupPlace also gets
            // the pointer itself for placing the menu elsewhere.
            popup->move(ui::popupPlace(pointer + QPoint(ui::px(800), ui::px(800)), popup->size(), pointer));
            dialogs::showModal(popup);
        } else if (listman::getMode() == 1) {
            listman::checkPlayedSongs();
        }
    } else if (button == 4) {
        // A middle press toggles scrolling. Home and current y are both reset to the press, so the
        // timer makes no step until the pointer moves 200 twips.
        m_mouseScrolling = !m_mouseScrolling;
        if (m_mouseScrolling) {
            setPointers(this, Qt::SizeVerCursor, true);
            ui::place(picMouseScrollHome, ui::left(grid) + x, ui::top(grid) + y, 120, 120);
            picMouseScrollHome->show();
            picMouseScrollHome->raise();
        } else {
            setPointers(this, Qt::ArrowCursor, false);
            picMouseScrollHome->hide();
        }
        m_scrollHomeY = y;
        m_scrollCurrentY = y;
        if (m_mouseScrolling)
            tmrMouseScroll->start();
        else
            tmrMouseScroll->stop();
    }
}

void frmMain::gridMouseMove(int button, int /*shift*/, int x, int y)
{
    listman::hideInfoBox();
    // Moves within 250 twips of the press point in both x and y are ignored. Once past, the point
    // is zeroed, so later moves are measured from the grid's origin.
    if (std::fabs(y - m_mouseDownY) < 250 && std::fabs(x - m_mouseDownX) < 250)
        return;
    m_mouseDownX = 0;
    m_mouseDownY = 0;
    // While the left button is held, the drag picture is centred on the pointer, in window twips.
    if (button & 1) {
        ui::place(picDrag, x - ui::width(picDrag) / 2 + ui::left(grid), y - ui::height(picDrag) / 2 + ui::top(grid),
                  ui::width(picDrag), ui::height(picDrag));
        setPointers(this, Qt::DragMoveCursor, true);
        draggingFiles = true;
        if (x >= 0 && x <= ui::width(grid)) {
            const int p = ui::top(grid) + y;
            // Above the grid the list scrolls up one while the slider stays above 1. Below it, it
            // scrolls down one up to the maximum. Inside, the insert line goes to the pointer's
            // height.
            if (p < ui::top(grid)) {
                if (sldTopItem->value() - 1 > 0) {
                    sldTopItem->setValue(sldTopItem->value() - 1);
                    listman::refreshList();
                    doEvents();
                }
            } else if (p > ui::top(grid) + ui::height(grid)) {
                if (sldTopItem->value() + 1 <= sldTopItem->maximum()) {
                    sldTopItem->setValue(sldTopItem->value() + 1);
                    listman::refreshList();
                }
            } else {
                listman::placeInsertLine(p);
                picInsertLine->show();
                picInsertLine->raise();
            }
        } else {
            picInsertLine->hide();
        }
    } else if ((button & 4) && m_mouseScrolling) {
        // This y is what tmrMouseScroll_Timer compares with the home y.
        m_scrollCurrentY = y;
    } else {
        // A move with no button ends any drag that was in progress.
        picInsertLine->hide();
        setPointers(this, Qt::ArrowCursor, false);
        draggingFiles = false;
    }
}

void frmMain::gridMouseUp(int /*button*/, int /*shift*/, int /*x*/, int /*y*/)
{
    // Every release ends middle-button scrolling and resets the pointers. Only a drag that passed
    // the move threshold goes on to drop.
    m_mouseScrolling = false;
    tmrMouseScroll->stop();
    setPointers(this, Qt::ArrowCursor, false);
    picMouseScrollHome->hide();
    if (!draggingFiles)
        return;
    draggingFiles = false;
    picInsertLine->hide();
    // A drag that carries no song (begun on the heading or an empty row, or the list changed
    // under it) drops nothing.
    if (m_dragSongNum <= 0)
        return;
    // The drop target is found from the drag picture's centre, not from the pointer.
    const int cx = ui::left(picDrag) + ui::width(picDrag) / 2;
    const int cy = ui::top(picDrag) + ui::height(picDrag) / 2;
    // Over one of the five mode pictures, the song goes to mode i. The checks below still run,
    // because the loop only breaks.
    for (int i = 0; i < 5; ++i) {
        if (containsPoint(picMode[static_cast<size_t>(i)], cx, cy)) {
            listman::dropSongs(i, m_dragSongNum);
            break;
        }
    }
    // The dragged song, wherever the list scrolled meanwhile.
    if (containsPoint(picPlay, cx, cy)) {
        grid->setCol(0);
        listman::playSong(m_dragSongNum);
        return;
    }
    if (containsPoint(picTrash, cx, cy)) {
        grid->setCol(0);
        listman::trashSong(m_dragSongNum);
        return;
    }
    if (containsPoint(grid, cx, cy)) {
        double target = 0;
        listman::moveSong(m_dragSongNum, target);
    }
}

void frmMain::picMouseScrollHome_MouseUp(int button, int shift, int x, int y)
{
    // After the hint, scrolling ends as a release on the grid would end it.
    mainModule::setStatus("Hold down middle mouse button and drag to scroll", false);
    gridMouseUp(button, shift, x, y);
}

void frmMain::gridDblClick()
{
    grid->setCol(0);
    // Column 0 holds the song number. A row without a positive number shows nothing.
    const double n = grid->row() >= 0 ? rt::val(grid->textMatrix(grid->row(), 0)) : 0;
    if (n > 0)
        listman::showSongDetails(n);
}

void frmMain::gridKeyDown(int keyCode)
{
    // Up on the first song row scrolls up one while the slider stays above 1. Down on or past the
    // last visible row scrolls down one, then puts the current cell on the new last visible row.
    if (keyCode == 38 && grid->row() == 1 && sldTopItem->value() - 1 > 0) {
        sldTopItem->setValue(sldTopItem->value() - 1);
        listman::refreshList();
    } else if (keyCode == 40 && grid->row() >= listman::getVisibleRowCount()) {
        if (sldTopItem->value() + 1 <= sldTopItem->maximum()) {
            sldTopItem->setValue(sldTopItem->value() + 1);
            listman::refreshList();
            doEvents();
            const int last = listman::getVisibleRowCount();
            if (last < grid->rows())
                grid->setCurrentCell(last, std::max(0, grid->col()));
        }
    }
    highlightGridRow();
}

void frmMain::gridOLEDrop(const QStringList& files, const QString& text)
{
    // The dropped files are looked up in one table of the library's songs by size, made once.
    const libraryMan::sizeLookupStep lookups;
    // With no files, only the text from the drop filter is opened, if there is any.
    if (files.isEmpty()) {
        if (!text.isEmpty())
            listman::openDroppedItem(text);
        return;
    }
    // The names in the sorter's order, held apart from the sorter: the window answers after each
    // file, and a sort meanwhile refills the sorter. The user's commands wait meanwhile.
    SortedList sorted;
    for (const QString& f : files)
        sorted.addItem(f);
    const QStringList names = sorted.items();
    const commandHold held;
    // The files go in as one add run: each is checked against tables of the listed songs, and the
    // list is drawn once, after the last (and as the window answers), not after each file.
    const addRun run(true);
    for (const QString& entry : names) {
        // A .cda name hands the whole sorted set to the CD import and stops. Names before it in
        // order were already opened one by one; the size table is let go first.
        if (entry.right(4).toLower() == ".cda") {
            // The CD import reads every dropped name from the sorter.
            lstSort = sorted;
            libraryMan::sizeLookupStep::letGo();
            listman::importDroppedCDTracks();
            return;
        }
        listman::openDroppedItem(entry);
        // The window answers between files.
        doEvents();
    }
    // The sorter is emptied only on this path; the CD path leaves it filled for the import.
    lstSort.clear();
}

void frmMain::scrollUpOne()
{
    // Steps one item within the slider's range, then redraws.
    if (sldTopItem->value() - 1 >= sldTopItem->minimum()) {
        sldTopItem->setValue(sldTopItem->value() - 1);
        listman::refreshList();
    }
}

void frmMain::scrollDownOne()
{
    if (sldTopItem->value() + 1 <= sldTopItem->maximum()) {
        sldTopItem->setValue(sldTopItem->value() + 1);
        listman::refreshList();
    }
}

void frmMain::arrowMouseDown(int index)
{
    // A press scrolls one item at once and starts the repeat at 250 ms.
    tmrScroll[static_cast<size_t>(index)]->setInterval(250);
    tmrScroll[static_cast<size_t>(index)]->start();
    if (index == 0)
        scrollUpOne();
    else
        scrollDownOne();
}

void frmMain::arrowMouseUp(int index) { tmrScroll[static_cast<size_t>(index)]->stop(); }

void frmMain::tmrScroll_Timer(int index)
{
    QTimer* t = tmrScroll[static_cast<size_t>(index)];
    // Each tick shortens the interval by 10 ms while it stays above 0, so holding speeds up: 250,
    // 240, and so on down to 10 ms, where it stays.
    if (t->interval() - 10 > 0)
        t->setInterval(t->interval() - 10);
    if (index == 0)
        scrollUpOne();
    else
        scrollDownOne();
}

void frmMain::tmrMouseScroll_Timer()
{
    if (!m_mouseScrolling) {
        tmrMouseScroll->stop();
        return;
    }
    // Under 200 twips from home there is no step; beyond, one item per full 1000 twips, at least
    // one. Example: 2500 twips below home steps 2 down each tick.
    const double d = std::fabs(m_scrollHomeY - m_scrollCurrentY);
    if (d < 200)
        return;
    const int step = std::max(1, static_cast<int>(std::floor(d / 1000)));
    if (m_scrollCurrentY > m_scrollHomeY) {
        if (sldTopItem->value() + step <= sldTopItem->maximum()) {
            sldTopItem->setValue(sldTopItem->value() + step);
            listman::refreshList();
        }
    } else if (sldTopItem->value() - step > 0) {
        sldTopItem->setValue(sldTopItem->value() - step);
        listman::refreshList();
    }
    doEvents();
}
