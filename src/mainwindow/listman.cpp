#include "mainwindow/listman.h"
#include "core/mainModule.h"

namespace listman {

// ---- Modes

// ---- Grid

void resetGrid(bool /*keepWidths*/)
{
}

void hookMouseWheel()
{
}

void unhookMouseWheel()
{
}

// ---- Dispatch

// stub: redraws the current list once the list views exist
void refreshList()
{
}

}
