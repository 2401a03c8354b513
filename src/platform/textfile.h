#pragma once
#include "platform/fs.h"
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// The program's text files: written as UTF-8 with every line ended by CR LF; read by their
// byte-order mark (UTF-8, UTF-16 or UTF-32), else as UTF-8, or as Windows-1252 where the
// bytes are not valid UTF-8; a line ends at CR LF, CR or LF. A file another program made, or a
// user edits, is written back in the form it was read in (see Form).
namespace textfile {

// How a text file's bytes were written: what a change writes back so.
struct Form {
    enum class Code { Utf8, Ansi, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Declared };
    // Ansi: some line was not valid UTF-8 and read as Windows-1252.
    // Declared: an XML text in the 8-bit code its declaration names (`name`), read and written
    // whole in it (ISO-8859-1 and US-ASCII as Windows-1252, their superset).
    Code code = Code::Utf8;
    QByteArray name;
    // Began with a byte-order mark (UTF-16 and UTF-32 have one, but for an XML text whose first
    // bytes, its declaration's "<?", tell the code).
    bool bom = false;
    QByteArray lineEnd = "\r\n"; // the first line end of the file
    bool lastEnded = true;        // the last line had a line end
    // In the Windows-1252 form: the lines read as Windows-1252, which go back so, and whether
    // other lines held UTF-8 letters (then a new line goes as UTF-8, as those did).
    QSet<QString> ansiLines;
    bool utf8Letters = false;
    bool operator==(const Form&) const = default;
};

// A line that is not valid UTF-8 reads as Windows-1252, the other lines as UTF-8; a UTF-16 or
// UTF-32 byte-order mark reads the whole in that code, and so does the code an XML declaration at
// the start names (its first bytes telling UTF-16 and UTF-32 without a mark). `form`, when given, is told how the bytes were written
// (the line end it holds stays for a text without one).
QString decode(const QByteArray& bytes, Form* form = nullptr);
// Adds the text of `bytes`, read as decode() reads them (but with any byte-order mark kept), to
// `out`, calling `between` each time about `slice` bytes (0: all of them) have been added: a
// reader of a large text lets the window answer there.
void decodeAppend(QString& out, QByteArrayView bytes, const std::function<void()>& between = {}, qsizetype slice = 0);
// Splits text into lines at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString& text);
// Joins lines, each ended by CR LF.
QByteArray encodeLines(const QStringList& lines);
// Lines in the form given: the same text and form read back gives the same bytes. In the
// Windows-1252 form a line read so goes back so; another line goes as Windows-1252 where no line
// held UTF-8 letters, it has a code for every character and the bytes would not read as UTF-8,
// else as UTF-8 (which the line-by-line reading reads back).
QByteArray encodeLines(const QStringList& lines, const Form& form);

// Reads a whole file (Windows path) of at most `cap` bytes (see fs::cap) into lines; fails when
// it cannot be opened and refuses a larger file, leaving `lines` empty. bom, when given, tells
// whether the file began with a UTF-8 byte-order mark (which no line holds).
fs::ReadResult readLines(const QString& path, QStringList& lines, qint64 cap = fs::cap::kSongList, bool* bom = nullptr);
// As above, telling the form the file was in (left as it was when the file is not read).
fs::ReadResult readLines(const QString& path, QStringList& lines, qint64 cap, Form& form);
// Writes lines through a temporary file renamed over the old one.
bool writeLines(const QString& path, const QStringList& lines);
bool writeLines(const QString& path, const QStringList& lines, const Form& form);
// Appends lines to a file in the form it already has: its byte-order mark's code (no second
// mark), its line end, Windows-1252 where its lines are so (as encodeLines puts a new line); a
// last line left without its end is ended first. A new or empty file takes UTF-8 and CR LF.
bool appendLines(const QString& path, const QStringList& lines);
bool appendLine(const QString& path, const QString& line);

// Appends lines to a file as appendLines does, for a writer that appends often (a log): the file
// is held open, and its form read once, when it is opened; it is opened and its form read again
// only when the file is not as the last append left it (removed, replaced, or written by another
// program meanwhile) or an append failed (a full disk), so each append meets the file as it is.
// (The start of a file in Windows-1252, which the lines appended to it can change the form of, is
// read again after each append while the file is shorter than what tells its form.)
class Appender {
public:
    explicit Appender(const QString& path);
    const QString& path() const { return m_file.path(); }
    bool append(const QStringList& lines);
    // How many times an Appender of this process opened a file and read its form.
    static int opens();

private:
    void readForm();
    void readHead();
    fs::AppendFile m_file;
    Form m_form;
};

// One byte is one character: Windows-1252 conversions for byte-level data
// (tag fields, CD ids, content samples, digests, the fuzzy compare's codes).
QString fromAnsi(QByteArrayView bytes);
// A character that Windows-1252 has no code for becomes "?": see fitsAnsi.
QByteArray toAnsi(const QString& text);
// Whether every character of the text has a code in Windows-1252.
bool fitsAnsi(QStringView text);

}
