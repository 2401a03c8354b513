#pragma once
#include <QString>

// The updater's small tools.
namespace modUpdateToolBox {

// True when the file (a Windows path) can be opened for reading; it is closed at once.
// False when it is missing and on every other error. Shows and logs nothing.
bool fileExists(const QString& path);

// The text with every occurrence of `toRemove` taken out, found without regard to case; the
// search starts again from the beginning after each removal, so an occurrence that a removal
// forms goes too.
QString removeText(const QString& text, const QString& toRemove);

}
