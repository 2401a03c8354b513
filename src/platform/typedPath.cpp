#include "platform/typedPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include <QLineEdit>

namespace typedPath {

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

QString quiet(const QString& text)
{
    const drives::Typed typed = drives::fromTyped(text);
    return typed.error.isEmpty() ? typed.path : text;
}

bool take(QLineEdit* box, QString* mappedPath)
{
    if (!box)
        return false;
    bool ok = false;
    const QString path = map(box->text(), &ok);
    if (!ok)
        return false;
    if (mappedPath)
        *mappedPath = path;
    const QString shown = drives::toShown(path);
    if (shown != box->text())
        box->setText(shown);
    return true;
}

}
