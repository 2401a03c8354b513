// What more than one of the main window's files uses: included by the window's own files alone.
#pragma once
#include "mainwindow/frmMain.h"

namespace frmMainParts {

// The desktop has made the window's frame or changed it: kept for placing the window beside a
// glued player (placement.cpp; the window's making hands it to the frame's news).
void frameChanged(frmMain* m);

// Makes the Abort button of long work, hidden, at the right end of the status bar (longWork.cpp;
// called where the controls are made, in their order).
void makeAbortButton(frmMain* m);

} // namespace frmMainParts
