#include "updater/modUpdateToolBox.h"
#include "platform/fs.h"
#include <QFile>
#include <QFileInfo>

namespace modUpdateToolBox {

bool fileExists(const QString& path)
{
    const QString host = fs::host(path);
    if (host.isEmpty() || !QFileInfo(host).isFile())
        return false;
    QFile f(host);
    return f.open(QIODevice::ReadOnly);
}

QString removeText(const QString& text, const QString& toRemove)
{
    if (toRemove.isEmpty())
        return text;
    QString out = text;
    for (qsizetype at = out.indexOf(toRemove, 0, Qt::CaseInsensitive); at >= 0;
         at = out.indexOf(toRemove, 0, Qt::CaseInsensitive))
        out.remove(at, toRemove.size());
    return out;
}

}
