#pragma once
#include <QString>
#include <QStringList>

class PictureBox;

// The program's tools: file types, text, files, durations, plugin scripts and confirmations.
namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers

// ---- File tools
// Prints a caption centred on a picture button (measured with the main window's lblSizer),
// over what the box shows; callers put the blank picture back first.
void printCentered(PictureBox* box, const QString& caption);

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

}
