#include "core/toolBox.h"
#include "core/mainModule.h"
#include "mainwindow/frmMain.h"
#include "platform/PictureBox.h"
#include "platform/ui.h"

namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers

// ---- File tools

void printCentered(PictureBox* box, const QString& caption)
{
    if (!box)
        return;
    int x = ui::width(box) / 2;
    QLabel* sizer = frmMain::get()->lblSizer;
    sizer->setText(caption);
    sizer->adjustSize();
    x = x - ui::width(sizer) / 2 + 30;
    if (x < 20)
        x = 20;
    box->printText(x, 0, caption);
}

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

}
