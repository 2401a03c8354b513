#pragma once
#include <QString>

class QLineEdit;

// A text box where the user types or pastes a folder or a file. The text may be in the host
// form ("/home/me/Music", "~/Music"): it is mapped to the drive form and the box shows that
// from then on. A host path that no drive letter maps, or a text that is no full path ("music"),
// is refused with a message naming it.
//
// A box shows a path as the user reads it (drives::toShown); the path it stands for is kept with
// the box, so a name that is not all text ("a\xE9") is taken again as itself while the box shows it.
namespace typedPath {

// Maps the box's text, which then shows the drive form; the path in `path` when asked. False
// (after the message) when it cannot be mapped.
bool take(QLineEdit* box, QString* path = nullptr);
// The same for a box that wants a folder: the path of a file is refused too, saying so.
bool takeFolder(QLineEdit* box, QString* path = nullptr);
// The same for a box that wants a file: the path of a folder is refused, saying so.
bool takeFile(QLineEdit* box, QString* path = nullptr);
// Shows a path of the program in a box (as the user reads it).
void show(QLineEdit* box, const QString& path);
// The path a box's text stands for: the path last shown or taken while the box shows it still,
// else the text itself.
QString text(const QLineEdit* box);
// The drive form of a typed text, quietly: the text as it is when no drive letter holds it.
QString quiet(const QString& text);
// The same for a text that is not in a box: "" (after the message) when it cannot be mapped.
QString map(const QString& text, bool* ok = nullptr);
// The same for a folder: a file's path is refused too (after the message).
QString mapFolder(const QString& text, bool* ok = nullptr);
QString mapFile(const QString& text, bool* ok = nullptr);

}
