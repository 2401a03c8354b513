#include "platform/batchText.h"
#include "platform/drives.h"
#include <QStringList>

namespace batchText {

QString clean(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value)
        if (c != '"' && c != '<' && c != '>' && c != '|' && c != '\r' && c != '\n')
            out += c;
    return out;
}

QString path(const QString& windowsPath)
{
    QStringList parts = windowsPath.split(u'\\');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool drive = i == 0 && parts[i].size() == 2 && parts[i][1] == u':';
        if (!drive)
            parts[i] = drives::toWindowsName(parts[i]);
    }
    return clean(parts.join(u'\\'));
}

}
