/*
 * A tool window shows one grid row per feed with its number, address, status, timeout and a cancel
 * cell. get() makes the single instance on demand and unload() deletes it. Pressing a cell in the
 * last column cancels the feed whose number is in that row's first column. Closing the window
 * cancels every feed and hides the window instead of destroying it. When the window loses the
 * focus while shown, it pulls itself back in front.
 */
#include "podcasts/frmRSSDownload.h"
#include "platform/Application.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "podcasts/rssMan.h"
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

namespace {
QPointer<frmRSSDownload> g_instance;
}

frmRSSDownload* frmRSSDownload::get()
{
    if (!g_instance)
        g_instance = new frmRSSDownload();
    return g_instance;
}

bool frmRSSDownload::exists() { return !g_instance.isNull(); }

void frmRSSDownload::unload() { Application::deleteWindow(std::exchange(g_instance, nullptr)); }

frmRSSDownload::frmRSSDownload(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle("Refreshing RSS Feeds...");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ui::px(7800), ui::px(3000)); // a fixed tool window
    grid = new FlexGrid(this);
    ui::place(grid, 60, 60, 7620, 2820);
    connect(grid, &QTableWidget::cellPressed, this, [this](int row, int col) { gridPressed(row, col); });
    setupGrid();
}

void frmRSSDownload::setupGrid()
{
    // Rows are dropped and the header is written as one tab-separated row, so the grid is left
    // with only row 0.
    grid->clearCells();
    grid->setFixedRows(0);
    grid->setRows(0);
    grid->setCols(5);
    grid->addItem("#\tURL\tStatus\tTimeout\tCancel");
    const int widths[5] = {500, 4000, 1200, 800, 1000};
    for (int c = 0; c < 5; ++c)
        grid->setColWidth(c, widths[c]);
    // The statuses, timeouts and the cancel mark read whole in any face, within the grid's width.
    grid->setColumnsFitTexts({2, 3, 4});
}

void frmRSSDownload::gridPressed(int row, int col)
{
    // Row 0 is the header, and only a press in the last column cancels.
    if (row < 1 || col != grid->cols() - 1)
        return;
    grid->setCol(0);
    // The feed number comes from the text of column 0: a row showing "3" cancels feed 3.
    rssMan::cancelFeed(static_cast<int>(rt::val(grid->textMatrix(row, 0))));
}

void frmRSSDownload::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window alive. Every feed is cancelled, and the window is only
    // hidden, so get() returns the same window later.
    event->ignore();
    rssMan::cancelAllFeeds();
    hide();
}

void frmRSSDownload::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible())
        return;
    // Taken back once the change is done; a question the program asks keeps the focus.
    QTimer::singleShot(0, this, [this] {
        // Checked again when the timer fires: by then the window may be hidden or active again,
        // and an open modal dialog or popup keeps the focus.
        if (!isVisible() || isActiveWindow() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        raise();
        activateWindow();
    });
}
