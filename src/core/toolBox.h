#pragma once
#include <QString>
#include <QStringList>

// The program's tools: file types, text, files, durations, plugin scripts and confirmations.
namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers

// ---- File tools

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

}
