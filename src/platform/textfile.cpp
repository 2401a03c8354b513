#include "platform/textfile.h"
#include "platform/fs.h"
#include <QStringDecoder>
#include <algorithm>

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
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = dec.decode(b);
    if (!dec.hasError())
        return s;
    // Not UTF-8 throughout: each line is read on its own, so a damaged or foreign line does not
    // change how the others read.
    s.clear();
    s.reserve(b.size());
    for (qsizetype start = 0; start < b.size();) {
        qsizetype end = start;
        while (end < b.size() && b[end] != '\n' && b[end] != '\r')
            ++end;
        end = std::min(end + 1, b.size()); // with its line end
        const QByteArrayView line = b.sliced(start, end - start);
        QStringDecoder lineDec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = lineDec.decode(line);
        s += lineDec.hasError() ? fromAnsi(line.toByteArray()) : text;
        start = end;
    }
    return s;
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

fs::ReadResult readLines(const QString& path, QStringList& lines, qint64 cap)
{
    lines.clear();
    QByteArray bytes;
    const fs::ReadResult r = fs::readAll(path, bytes, cap);
    if (r)
        lines = splitLines(decode(bytes));
    return r;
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
