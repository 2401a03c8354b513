#pragma once
#include "platform/fs.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The program's text files: written as UTF-8 with every line ended by CR LF; read as
// UTF-8, or as Windows-1252 where the bytes are not valid UTF-8; a line ends at CR LF, CR or LF.
namespace textfile {

// A line that is not valid UTF-8 reads as Windows-1252, the other lines as UTF-8.
QString decode(const QByteArray& bytes);
// Adds the text of `bytes`, read as decode() reads them (but with any byte-order mark kept), to
// `out`, calling `between` each time about `slice` bytes (0: all of them) have been added: a
// reader of a large text lets the window answer there.
void decodeAppend(QString& out, QByteArrayView bytes, const std::function<void()>& between = {}, qsizetype slice = 0);
// Splits text into lines at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString& text);
// Joins lines, each ended by CR LF.
QByteArray encodeLines(const QStringList& lines);

// Reads a whole file (Windows path) of at most `cap` bytes (see fs::cap) into lines; fails when
// it cannot be opened and refuses a larger file, leaving `lines` empty. bom, when given, tells
// whether the file began with a UTF-8 byte-order mark (which no line holds).
fs::ReadResult readLines(const QString& path, QStringList& lines, qint64 cap = fs::cap::kSongList, bool* bom = nullptr);
// Writes lines through a temporary file renamed over the old one.
bool writeLines(const QString& path, const QStringList& lines);
// Appends one line and CR LF.
bool appendLine(const QString& path, const QString& line);

// One byte is one character: Windows-1252 conversions for byte-level data
// (tag fields, CD ids, content samples, digests, the fuzzy compare's codes).
QString fromAnsi(QByteArrayView bytes);
// A character that Windows-1252 has no code for becomes "?": see fitsAnsi.
QByteArray toAnsi(const QString& text);
// Whether every character of the text has a code in Windows-1252.
bool fitsAnsi(QStringView text);

}
