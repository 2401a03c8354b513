#pragma once
#include <QString>

// The list manager: the current mode and the per-mode dispatch of every list operation.
namespace listman {

// ---- Modes

// ---- Grid

void resetGrid(bool keepWidths);
void hookMouseWheel();
void unhookMouseWheel();

// ---- Dispatch

void refreshList(); // stub

}
