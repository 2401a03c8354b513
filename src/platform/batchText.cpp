#include "platform/batchText.h"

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

}
