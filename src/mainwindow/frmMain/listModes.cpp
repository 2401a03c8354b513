// List modes and the search box: the list laid out for the window's size, row checkboxes, mode keys, the search.
#include "mainwindow/frmMain.h"
#include "core/toolBox.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/ui.h"
#include <QKeyEvent>
#include <QMenuBar>

// Boxes are made on demand up to index i, each placed where lchk[1] sits and hidden, with this
// window filtering their events. lchk[1] must already exist.
QCheckBox* frmMain::loadRowCheckbox(int i)
{
    while (static_cast<int>(lchk.size()) <= i) {
        auto* box = new QCheckBox(client);
        ui::place(box, ui::left(lchk[1]), ui::top(lchk[1]), 240, 240);
        box->installEventFilter(this);
        box->hide();
        lchk.push_back(box);
    }
    return lchk[static_cast<size_t>(i)];
}

int frmMain::outerWidth() const
{
    // The width in twips plus a fixed 240.
    return ui::twips(width()) + 240;
}

int frmMain::outerHeight() const
{
    // A hidden menu bar is still counted by its size hint. The rest is turned into twips and 840
    // is added.
    const int menuHeight = menuBar()->isVisible() ? menuBar()->height() : menuBar()->sizeHint().height();
    return ui::twips(height() - menuHeight) + 840;
}

void frmMain::layoutControls()
{
    // Example: W 12000 and H 9000 give list 9750 by 6765, grid 9150 by 6105, status top 7785 and
    // width 11550, and Abort at left 9045.
    const int W = outerWidth();
    const int H = outerHeight();
    for (QLabel* lock : imgDynLock)
        ui::place(lock, W - 525, ui::top(lock), ui::width(lock), ui::height(lock));
    const int listWidth = W - 2250;
    ui::place(clblList, ui::left(clblList), ui::top(clblList), listWidth, H - 2235);
    const int gridWidth = listWidth - 600;
    const int gridHeight = ui::height(clblList) - 660;
    // The grid is placed before the slider and arrows, which read its new size. The row boxes are
    // laid out only once the window has loaded.
    ui::place(grid, ui::left(grid), ui::top(grid), gridWidth, gridHeight);
    const int sliderLeft = ui::left(grid) + ui::width(grid);
    ui::place(sldTopItem, sliderLeft, ui::top(sldTopItem), ui::width(sldTopItem), ui::height(grid) - 465);
    ui::place(imgUp, sliderLeft, ui::top(imgUp), ui::width(imgUp), ui::height(imgUp));
    ui::place(imgDown, sliderLeft, ui::top(sldTopItem) + ui::height(sldTopItem) - 15, ui::width(imgDown),
              ui::height(imgDown));
    ui::place(picInsertLine, ui::left(picInsertLine), ui::top(picInsertLine), ui::width(grid),
              ui::height(picInsertLine));
    const int statusTop = H - 1215;
    const int statusWidth = W - 450;
    ui::place(lbStatus, ui::left(lbStatus), statusTop, statusWidth, ui::height(lbStatus));
    ui::place(lbStatusBkg, ui::left(lbStatusBkg), statusTop, statusWidth, ui::height(lbStatusBkg));
    ui::place(lbStatusBkg2, ui::left(lbStatusBkg2), statusTop, statusWidth - 3420, ui::height(lbStatusBkg2));
    ui::place(lbStatusProgerss, ui::left(lbStatusProgerss), statusTop, ui::width(lbStatusProgerss),
              ui::height(lbStatusProgerss));
    ui::place(ctxtLibraryFile, ui::left(ctxtLibraryFile), statusTop - 360, ui::width(clblList),
              ui::height(ctxtLibraryFile));
    ui::place(picHourglass, ui::left(picHourglass), statusTop + 10, ui::width(picHourglass), ui::height(picHourglass));
    ui::place(cmdAbort, W - 2955, statusTop, ui::width(cmdAbort), ui::height(cmdAbort));
    if (m_loaded)
        listman::layoutRowCheckboxes();
}

void frmMain::pbApplyFilter_MouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    if (button != 1)
        return;
    // Left button only. A search text returns the list to its top (value 1) and filters by the
    // chosen type; an empty text clears the filter; either way the list is redrawn.
    if (!txtFilter->text().isEmpty()) {
        sldTopItem->setValue(1);
        listman::applyFilter(lbcFilterType->text(), txtFilter->text());
    } else {
        listman::clearFilter(false);
    }
    listman::refreshList();
}

void frmMain::chooseFilterType(const QString& type)
{
    lbcFilterType->setText(type);
    // The type button shows the button image scaled to it, with the type's name printed centred on
    // top, and the type list closes.
    pbFilterType->setPicture(frmImages::get()->imgButton[4].scaled(pbFilterType->size()));
    toolBox::printCentered(pbFilterType, type);
    lstFilterTypes->hide();
}

bool frmMain::modeKey(QKeyEvent* event)
{
    // Only Shift alone counts, without Ctrl or Alt. F1 gives mode 0 through F5 mode 4, and true
    // means the key was used.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::ShiftModifier)
        return false;
    const int k = event->key();
    if (k < Qt::Key_F1 || k > Qt::Key_F5)
        return false;
    listman::switchMode(k - Qt::Key_F1);
    return true;
}

void frmMain::keyPressEvent(QKeyEvent* event)
{
    if (!modeKey(event))
        QMainWindow::keyPressEvent(event);
}

void frmMain::rowCheckboxPressed(int index, Qt::KeyboardModifiers modifiers)
{
    // index is the grid row. A row the grid does not have is ignored.
    if (index > grid->rows() - 1)
        return;
    grid->setCurrentCell(index, 0);
    const int songNum = static_cast<int>(grid->textMatrix(index, 0).toDouble());
    // An empty row holds no song: not even a range ends there.
    if (songNum <= 0)
        return;
    // Shift alone first checks the range up to this song, then the song itself is checked.
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier)
        listman::checkRange(songNum);
    listman::checkSong(songNum);
    // The box shows the list's checkmark, so the rows are drawn again.
    listman::refreshList();
}
