#pragma once
#include <QString>

class QLineEdit;

// A text box where the user types or pastes a folder or a file. The text may be in the host
// form ("/home/me/Music", "~/Music"): it is mapped to the drive form and the box shows that
// from then on. A host path that no drive letter maps is refused with a message naming it.
namespace typedPath {

// Maps the box's text, which then shows the drive form; the path in `path` when asked. False
// (after the message) when it cannot be mapped.
bool take(QLineEdit* box, QString* path = nullptr);
// The drive form of a typed text, quietly: the text as it is when no drive letter holds it.
QString quiet(const QString& text);
// The same for a text that is not in a box: "" (after the message) when it cannot be mapped.
QString map(const QString& text, bool* ok = nullptr);

}
