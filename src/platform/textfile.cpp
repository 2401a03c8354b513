#include "platform/textfile.h"
#include "platform/fs.h"
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <optional>

namespace textfile {
namespace {
// Windows-1252 0x80..0x9F; the five unused codes map to themselves, as the system does.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes bytes read as Windows-1252 as characters, one for each byte.
void writeAnsi(char16_t* d, QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
}

// Adds bytes read as Windows-1252 to a text.
void appendAnsi(QString& out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    writeAnsi(reinterpret_cast<char16_t*>(out.data()) + at, bytes);
}
}

QString fromAnsi(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral(""); // empty, not null, as it always was
    QString out(bytes.size(), Qt::Uninitialized);
    writeAnsi(reinterpret_cast<char16_t*>(out.data()), bytes);
    return out;
}

namespace {
// The Windows-1252 code of a character; -1 when it has none.
int ansiCode(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c < 0x100))
        return c;
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == c)
            return 0x80 + k;
    return -1;
}
}

QByteArray toAnsi(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        const int code = ansiCode(text[i].unicode());
        out[i] = code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

bool fitsAnsi(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return ansiCode(c.unicode()) >= 0; });
}

namespace {
bool isUtf32(Form::Code code) { return code == Form::Code::Utf32LE || code == Form::Code::Utf32BE; }
bool isWide(Form::Code code) { return isUtf32(code) || code == Form::Code::Utf16LE || code == Form::Code::Utf16BE; }

// The UTF-16 or UTF-32 code a byte-order mark at the start names.
std::optional<Form::Code> wideMark(QByteArrayView b)
{
    if (b.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return Form::Code::Utf32LE;
    if (b.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return Form::Code::Utf32BE;
    if (b.startsWith("\xFF\xFE"))
        return Form::Code::Utf16LE;
    if (b.startsWith("\xFE\xFF"))
        return Form::Code::Utf16BE;
    return std::nullopt;
}

QStringConverter::Encoding wideEncoding(Form::Code code)
{
    switch (code) {
    case Form::Code::Utf16LE: return QStringConverter::Utf16LE;
    case Form::Code::Utf16BE: return QStringConverter::Utf16BE;
    case Form::Code::Utf32LE: return QStringConverter::Utf32LE;
    default: return QStringConverter::Utf32BE;
    }
}
}

namespace {
// The UTF-16 or UTF-32 code of a text without a mark that begins with an XML declaration.
std::optional<Form::Code> xmlWideCode(QByteArrayView b)
{
    const auto is = [&b](const char* start, qsizetype n) { return b.startsWith(QByteArrayView(start, n)); };
    if (is("<\0\0\0?\0\0\0", 8))
        return Form::Code::Utf32LE;
    if (is("\0\0\0<\0\0\0?", 8))
        return Form::Code::Utf32BE;
    if (is("<\0?\0", 4))
        return Form::Code::Utf16LE;
    if (is("\0<\0?", 4))
        return Form::Code::Utf16BE;
    return std::nullopt;
}

bool isUtf8Name(const QByteArray& lower) { return lower == "utf-8" || lower == "utf8"; }

// Names of Windows-1252 and the codes it holds: read and written as Windows-1252.
bool isAnsiName(const QByteArray& lower)
{
    static const char* const names[] = {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1",
                                        "latin1", "latin-1", "l1", "us-ascii", "ascii"};
    return std::any_of(std::begin(names), std::end(names), [&lower](const char* n) { return lower == n; });
}

// The code the XML declaration at the very start names, as written; empty when there is none.
QByteArray xmlDeclaredName(QByteArrayView b)
{
    if (!b.startsWith("<?xml"))
        return {};
    const qsizetype end = b.first(std::min<qsizetype>(b.size(), 256)).indexOf("?>");
    if (end < 0)
        return {};
    const QByteArrayView decl = b.first(end);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return {};
    qsizetype k = at + 8;
    while (k < decl.size() && (decl[k] == ' ' || decl[k] == '\t' || decl[k] == '\r' || decl[k] == '\n'))
        ++k;
    if (k >= decl.size() || decl[k] != '=')
        return {};
    ++k;
    while (k < decl.size() && (decl[k] == ' ' || decl[k] == '\t' || decl[k] == '\r' || decl[k] == '\n'))
        ++k;
    if (k >= decl.size() || (decl[k] != '"' && decl[k] != '\''))
        return {};
    const qsizetype close = decl.indexOf(decl[k], k + 1);
    return close < 0 ? QByteArray() : decl.sliced(k + 1, close - k - 1).toByteArray();
}

// The text of an XML text in the 8-bit code its declaration names; nothing when it names none,
// UTF-8, a code no decoder knows, or one the bytes break.
std::optional<QString> readDeclared(QByteArrayView b, QByteArray& name)
{
    name = xmlDeclaredName(b);
    const QByteArray lower = name.toLower();
    if (name.isEmpty() || isUtf8Name(lower) || lower.startsWith("utf") || lower.startsWith("ucs"))
        return std::nullopt;
    if (isAnsiName(lower))
        return fromAnsi(b);
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(b);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
}

QString decode(const QByteArray& bytes, Form* form)
{
    QByteArrayView b = bytes;
    Form f;
    if (form)
        f.lineEnd = form->lineEnd; // the caller's, for a text without a line end
    QString s;
    if (const std::optional<Form::Code> wide = wideMark(b)) {
        f.code = *wide;
        f.bom = true;
        QStringDecoder decoder(wideEncoding(*wide), QStringDecoder::Flag::Stateless);
        s = decoder.decode(b.sliced(isUtf32(*wide) ? 4 : 2));
    } else if (const std::optional<Form::Code> xmlWide = xmlWideCode(b)) {
        f.code = *xmlWide;
        QStringDecoder decoder(wideEncoding(*xmlWide), QStringDecoder::Flag::Stateless);
        s = decoder.decode(b);
    } else if (QByteArray name; const std::optional<QString> declared = readDeclared(b, name)) {
        f.code = Form::Code::Declared;
        f.name = name;
        s = *declared;
    } else {
        if (b.startsWith("\xEF\xBB\xBF")) {
            b = b.sliced(3);
            f.bom = true;
        }
        if (!b.isValidUtf8())
            f.code = Form::Code::Ansi;
        decodeAppend(s, b);
        if (form && f.code == Form::Code::Ansi) {
            // Which lines were read as Windows-1252 (as decodeAppend splits them).
            for (qsizetype at = 0; at < b.size();) {
                qsizetype end = at;
                while (end < b.size() && b[end] != '\n' && b[end] != '\r')
                    ++end;
                const QByteArrayView line = b.sliced(at, end - at);
                if (!line.isValidUtf8())
                    f.ansiLines.insert(fromAnsi(line));
                else if (std::any_of(line.begin(), line.end(), [](char c) { return c & 0x80; }))
                    f.utf8Letters = true;
                at = end < b.size() && b[end] == '\r' && end + 1 < b.size() && b[end + 1] == '\n' ? end + 2 : end + 1;
            }
        }
    }
    if (form) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s.at(i) == u'\n' || s.at(i) == u'\r') {
                f.lineEnd = s.at(i) == u'\n' ? "\n" : i + 1 < s.size() && s.at(i + 1) == u'\n' ? "\r\n" : "\r";
                break;
            }
        }
        f.lastEnded = s.isEmpty() || s.back() == u'\r' || s.back() == u'\n';
        *form = f;
    }
    return s;
}

void decodeAppend(QString& out, QByteArrayView b, const std::function<void()>& between, qsizetype slice)
{
    out.reserve(out.size() + b.size()); // a byte never gives more than one UTF-16 unit
    if (slice <= 0)
        slice = std::max<qsizetype>(b.size(), 1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    qsizetype added = 0; // bytes added since `between` was called
    // Adds bytes read as valid UTF-8 or as Windows-1252, a slice at a time.
    const auto add = [&](QByteArrayView bytes, bool isUtf8) {
        while (!bytes.isEmpty()) {
            qsizetype n = std::min(bytes.size(), std::max<qsizetype>(slice - added, 4));
            while (isUtf8 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
                --n; // never inside a sequence
            if (isUtf8) {
                const qsizetype at = out.size();
                out.resize(at + n);
                const QChar* end = utf8.appendToBuffer(out.data() + at, bytes.first(n));
                out.resize(end - out.constData());
            } else {
                appendAnsi(out, bytes.first(n));
            }
            bytes = bytes.sliced(n);
            added += n;
            if (added >= slice && between) {
                between();
                added = 0;
            }
        }
    };
    const auto lineEnd = [&b](qsizetype from) {
        while (from < b.size() && b[from] != '\n' && b[from] != '\r')
            ++from;
        return std::min(from + 1, b.size()); // with its line end
    };
    // A part that is valid UTF-8 reads as a whole; in any other part each line is read on its
    // own, so a damaged or foreign line does not change how the others read. A line break is
    // never inside a UTF-8 sequence, so a part ends after one (or at the end).
    for (qsizetype start = 0; start < b.size();) {
        qsizetype end = std::min(b.size(), start + slice);
        if (end < b.size()) {
            qsizetype cut = end;
            while (cut > start && b[cut - 1] != '\n' && b[cut - 1] != '\r')
                --cut;
            end = cut > start ? cut : lineEnd(end); // one long line is one part
        }
        const QByteArrayView part = b.sliced(start, end - start);
        if (part.isValidUtf8()) {
            add(part, true);
        } else {
            qsizetype run = 0; // the valid lines not yet added start here
            for (qsizetype at = 0; at < part.size();) {
                const qsizetype stop = lineEnd(start + at) - start;
                const QByteArrayView line = part.sliced(at, stop - at);
                if (!line.isValidUtf8()) {
                    add(part.sliced(run, at - run), true);
                    add(line, false);
                    run = stop;
                }
                at = stop;
            }
            add(part.sliced(run), true);
        }
        start = end;
    }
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

QByteArray encodeLines(const QStringList& lines, const Form& form)
{
    QString text; // the UTF-16 forms are encoded whole
    QByteArray out;
    if (form.bom && !isWide(form.code))
        out = "\xEF\xBB\xBF";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const bool ended = i + 1 < lines.size() || form.lastEnded;
        switch (form.code) {
        case Form::Code::Utf16LE:
        case Form::Code::Utf16BE:
        case Form::Code::Utf32LE:
        case Form::Code::Utf32BE:
        case Form::Code::Declared:
            text += line;
            if (ended)
                text += QString::fromLatin1(form.lineEnd);
            continue;
        case Form::Code::Ansi:
            if (form.ansiLines.contains(line)) {
                out += toAnsi(line);
                break;
            }
            if (!form.utf8Letters && fitsAnsi(line)) {
                const QByteArray ansi = toAnsi(line);
                if (!ansi.isValidUtf8()) {
                    out += ansi;
                    break;
                }
            }
            out += line.toUtf8();
            break;
        case Form::Code::Utf8:
            out += line.toUtf8();
            break;
        }
        if (ended)
            out += form.lineEnd;
    }
    if (isWide(form.code)) {
        QStringEncoder wide(wideEncoding(form.code), form.bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        out = wide.encode(text);
    } else if (form.code == Form::Code::Declared) {
        // A character the code has none for becomes "?".
        if (isAnsiName(form.name.toLower())) {
            out = toAnsi(text);
        } else {
            QStringEncoder encoder(form.name.constData());
            out = encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
        }
    }
    return out;
}

fs::ReadResult readLines(const QString& path, QStringList& lines, qint64 cap, Form& form)
{
    lines.clear();
    QByteArray bytes;
    const fs::ReadResult r = fs::readAll(path, bytes, cap);
    if (r)
        lines = splitLines(decode(bytes, &form));
    return r;
}

bool writeLines(const QString& path, const QStringList& lines, const Form& form)
{
    return fs::writeAll(path, encodeLines(lines, form));
}

fs::ReadResult readLines(const QString& path, QStringList& lines, qint64 cap, bool* bom)
{
    lines.clear();
    QByteArray bytes;
    const fs::ReadResult r = fs::readAll(path, bytes, cap);
    if (r)
        lines = splitLines(decode(bytes));
    if (bom)
        *bom = r && bytes.startsWith("\xEF\xBB\xBF");
    return r;
}

bool writeLines(const QString& path, const QStringList& lines)
{
    return fs::writeAll(path, encodeLines(lines));
}

namespace {
// How much of a file's start tells its form for an append.
constexpr qint64 kFormHead = 16 * 1024;
}

namespace {
// The form lines appended to a file take, from its start (at most kFormHead bytes: the whole file
// when `whole`) and, for a longer file, its last bytes (`tail`, up to 4): its byte-order mark's
// code (no second mark), its line end, its Windows-1252 where its lines are so, and whether its
// last line has its end. A new or empty file takes UTF-8 and CR LF.
Form appendForm(QByteArray head, const QByteArray& tail, bool whole)
{
    Form form;
    if (head.isEmpty())
        return form;
    // A start cut inside a UTF-8 sequence is read without that sequence's first bytes, so the
    // cut is not taken for a line that is not UTF-8.
    if (!whole && !wideMark(head) && !xmlWideCode(head)) {
        qsizetype lead = head.size() - 1;
        while (lead > 0 && head.size() - lead < 4 && (static_cast<unsigned char>(head[lead]) & 0xC0) == 0x80)
            --lead;
        const unsigned char b = static_cast<unsigned char>(head[lead]);
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (head.size() - lead < length)
            head.truncate(lead);
    }
    decode(head, &form); // read whole, it tells whether its last line has its end
    const qsizetype unit = isUtf32(form.code) ? 4 : isWide(form.code) ? 2 : 1;
    const bool bigEndian = form.code == Form::Code::Utf16BE || form.code == Form::Code::Utf32BE;
    // The file's last code unit, read in its byte order.
    if (!whole) {
        uint last = 0;
        if (tail.size() >= unit) {
            const QByteArray b = tail.right(unit);
            for (qsizetype i = 0; i < unit; ++i)
                last |= uint(static_cast<unsigned char>(b[bigEndian ? unit - 1 - i : i])) << (8 * i);
        }
        form.lastEnded = last == '\n' || last == '\r';
    }
    form.bom = false; // the file has its mark, if any, at its start already
    form.ansiLines.clear();
    return form;
}

// The bytes of lines appended in the form: a last line left without its end is ended first.
QByteArray appended(QStringList lines, Form& form)
{
    if (!form.lastEnded)
        lines.prepend(QString());
    form.lastEnded = true;
    return encodeLines(lines, form);
}

int g_opens = 0; // by Appenders
}

bool appendLines(const QString& path, const QStringList& lines)
{
    QByteArray head, tail;
    bool whole = true;
    if (fs::readHead(path, kFormHead, head) && !head.isEmpty()) {
        // A file longer than its start: its last bytes tell whether its last line has its end.
        QFile f;
        whole = !fs::openExisting(path, f, QIODevice::ReadOnly) || f.size() <= head.size();
        if (!whole && f.seek(f.size() - 4))
            tail = f.read(4);
    }
    Form form = appendForm(head, tail, whole);
    return fs::appendAll(path, appended(lines, form));
}

Appender::Appender(const QString& path) : m_file(path) {}

void Appender::readForm()
{
    ++g_opens;
    readHead();
}

void Appender::readHead()
{
    const qint64 size = m_file.size();
    const QByteArray head = m_file.readAt(0, kFormHead);
    const bool whole = size <= head.size();
    m_form = appendForm(head, whole ? QByteArray() : m_file.readAt(size - 4, 4), whole);
}

bool Appender::append(const QStringList& lines)
{
    bool opened = false;
    if (!m_file.ready(opened))
        return false;
    // The file's form, read from the file as it is now: at the first append, and after the file
    // was changed or replaced meanwhile.
    if (opened)
        readForm();
    const bool inHead = m_file.size() < kFormHead;
    Form form = m_form;
    if (!m_file.append(appended(lines, form)))
        return false;
    m_form = form;
    // Lines of UTF-8 letters that land in the start of a file in Windows-1252 tell how the next
    // lines go (see encodeLines): the form is read again while the file is that short.
    if (inHead && form.code == Form::Code::Ansi)
        readHead();
    return true;
}

int Appender::opens() { return g_opens; }

bool appendLine(const QString& path, const QString& line)
{
    return appendLines(path, {line});
}

}
