#pragma once
// Which records of a damaged file came through whole: the file's lines as bytes, split where
// the program's readers split them (CR LF, CR or LF), and a search for a record's lines.
#include <QByteArray>
#include <QList>
#include <algorithm>

inline QList<QByteArray> byteLines(const QByteArray& bytes)
{
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            out << bytes.mid(start, i - start);
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < bytes.size())
        out << bytes.mid(start);
    return out;
}

// True when the lines of `record` stand in `lines` one after the other, unchanged.
inline bool standsWhole(const QList<QByteArray>& lines, const QList<QByteArray>& record)
{
    for (qsizetype i = 0; i + record.size() <= lines.size(); ++i)
        if (std::equal(record.begin(), record.end(), lines.begin() + i))
            return true;
    return false;
}
