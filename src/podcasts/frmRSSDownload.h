#pragma once
#include "platform/FlexGrid.h"
#include <QWidget>

// "Refreshing RSS Feeds...": one row per feed with its state, countdown and a CANCEL cell.
class frmRSSDownload : public QWidget {
    Q_OBJECT
public:
    static frmRSSDownload* get();
    static bool exists();
    static void unload();

    FlexGrid* grid = nullptr;

    // Empties the grid and writes its header row and column widths.
    void setupGrid();
    // A press on the grid's cell (row, col): the CANCEL column cancels that row's feed.
    void gridPressed(int row, int col);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Losing the focus while shown, the window takes it back, so it stays in front.
    void changeEvent(QEvent* event) override;

private:
    explicit frmRSSDownload(QWidget* parent = nullptr);
};
