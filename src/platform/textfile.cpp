#include "platform/textfile.h"
#include "platform/fs.h"

namespace textfile {
namespace {
// Windows-1252 0x80..0x9F; the five unused codes map to themselves, as the system does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}

QString fromAnsi(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (int i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray toAnsi(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        char b = '?';
        if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
            b = static_cast<char>(c);
        } else {
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == c) {
                    b = static_cast<char>(0x80 + k);
                    break;
                }
        }
        out[i] = b;
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QByteArrayView b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b = b.sliced(3);
    if (b.isValidUtf8())
        return QString::fromUtf8(b);
    // Not UTF-8 as a whole: a file made on Windows, or a UTF-8 file with a damaged line. Each
    // line is read by itself, so one bad line leaves the text of the others as it was.
    QString out;
    out.reserve(b.size());
    qsizetype start = 0;
    while (start < b.size()) {
        qsizetype end = start;
        while (end < b.size() && b[end] != '\r' && b[end] != '\n')
            ++end;
        const QByteArrayView line = b.sliced(start, end - start);
        out += line.isValidUtf8() ? QString::fromUtf8(line) : fromAnsi(line.toByteArray());
        for (; end < b.size() && (b[end] == '\r' || b[end] == '\n'); ++end)
            out += QLatin1Char(b[end]);
        start = end;
    }
    return out;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    int start = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines.append(text.mid(start, i - start));
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QByteArray encodeLines(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    return out;
}

bool readLines(const QString& path, QStringList& lines)
{
    QByteArray bytes;
    if (!fs::readAll(path, bytes))
        return false;
    lines = splitLines(decode(bytes));
    return true;
}

bool writeLines(const QString& path, const QStringList& lines)
{
    return fs::writeAll(path, encodeLines(lines));
}

bool appendLine(const QString& path, const QString& line)
{
    return fs::appendAll(path, line.toUtf8() + "\r\n");
}

}
