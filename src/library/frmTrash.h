#pragma once
#include "platform/FlexGrid.h"
#include <QDialog>
#include <QLabel>
#include <array>

// The trash window: the trashed songs in a grid whose "Restore", "Delete" and "DEL?" cells
// act on their row, and the label buttons "Restore All" and "Empty Trash".
class frmTrash : public QDialog {
    Q_OBJECT
public:
    static frmTrash* get();
    static bool exists();
    static void unload();

    FlexGrid* grid = nullptr;
    std::array<QLabel*, 2> lbc{}; // 0 "Restore All", 1 "Empty Trash"

    // A click on the grid cell at row, col: acts by the column on the row's entry.
    void gridClick(int row, int col);
    // The release of a label button (button 1 is the left button).
    void lbcMouseUp(int index, int button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit frmTrash(QWidget* parent = nullptr);
    ~frmTrash() override;
};
