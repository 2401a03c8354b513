/*
 * Turns what a user types into a path box into a drive-form path, with a message box when it
 * can't, and keeps the exact path beside the text a box shows. show() stores the path and its
 * displayed form as properties of the box. text() returns the stored path only while the box still
 * shows that form, so an edited box falls back to its typed text. The take functions read text(),
 * map it through map, mapFolder or mapFile, and on success call show(), so the box then holds the
 * mapped path.
 */
#include "platform/typedPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QLineEdit>
#include <QVariant>

namespace typedPath {

namespace {
// The properties of a box that keep the path it shows.
constexpr const char* kPath = "typedPath.path";
// Holds the text shown when kPath was set; text() compares it with the box's current text to tell
// whether kPath still applies.
constexpr const char* kShown = "typedPath.shown";
}

QString map(const QString& text, bool* ok)
{
    const drives::Typed typed = drives::fromTyped(text);
    if (ok)
        *ok = typed.error.isEmpty();
    if (!typed.error.isEmpty()) {
        dialogs::msgBox(typed.error, dialogs::vbOKOnly | dialogs::vbExclamation);
        return QString();
    }
    return typed.path;
}

namespace {
// map(), and a path of the kind that is not wanted (a file's where a folder is, or the other way
// round) refused by name.
QString mapKind(const QString& text, bool* ok, bool folder)
{
    bool mapped = false;
    QString path = map(text, &mapped);
    // A folder box refuses only an existing file, so a path that doesn't exist yet passes; a file
    // box refuses any existing folder.
    const bool other = folder ? !fs::dirExists(path) && fs::fileExists(path) : fs::dirExists(path);
    if (mapped && !path.isEmpty() && other) {
        dialogs::msgBox("\"" + drives::toShown(path) +
                            (folder ? "\" is a file, not a folder: give the path of a folder."
                                    : "\" is a folder, not a file: give the path of a file."),
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        mapped = false;
        path.clear();
    }
    if (ok)
        *ok = mapped;
    return path;
}
}

QString mapFolder(const QString& text, bool* ok) { return mapKind(text, ok, true); }

QString mapFile(const QString& text, bool* ok) { return mapKind(text, ok, false); }

QString quiet(const QString& text)
{
    const drives::Typed typed = drives::fromTyped(text);
    // No message here: a text that fails to map comes back unchanged.
    return typed.error.isEmpty() ? typed.path : text;
}

void show(QLineEdit* box, const QString& path)
{
    if (!box)
        return;
    const QString shown = drives::toShown(path);
    box->setProperty(kPath, path);
    box->setProperty(kShown, shown);
    if (shown != box->text())
        box->setText(shown);
}

QString text(const QLineEdit* box)
{
    if (!box)
        return QString();
    const QString shown = box->property(kShown).toString();
    // A box never given a path has a null kShown property, so its typed text is returned.
    return !shown.isNull() && shown == box->text() ? box->property(kPath).toString() : box->text();
}

static bool takeWith(QLineEdit* box, QString* mappedPath, QString (*mapper)(const QString&, bool*))
{
    if (!box)
        return false;
    bool ok = false;
    // On failure the box and mappedPath stay as they were; the mapper has already shown its
    // message.
    const QString path = mapper(text(box), &ok);
    if (!ok)
        return false;
    if (mappedPath)
        *mappedPath = path;
    show(box, path);
    return true;
}

bool take(QLineEdit* box, QString* mappedPath) { return takeWith(box, mappedPath, map); }

bool takeFolder(QLineEdit* box, QString* mappedPath) { return takeWith(box, mappedPath, mapFolder); }

bool takeFile(QLineEdit* box, QString* mappedPath) { return takeWith(box, mappedPath, mapFile); }

}
