#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// The program's text files: written as UTF-8 with every line ended by CR LF; read as
// UTF-8, or as Windows-1252 when the bytes are not valid UTF-8 (decided line by line when the
// file as a whole is not); a line ends at CR LF, CR or LF.
namespace textfile {

QString decode(const QByteArray& bytes);
// Splits text into lines at CR LF, CR or LF; a final line break adds no empty line.
QStringList splitLines(const QString& text);
// Joins lines, each ended by CR LF.
QByteArray encodeLines(const QStringList& lines);

// Reads a whole file (Windows path) into lines; false when it cannot be opened.
bool readLines(const QString& path, QStringList& lines);
// Writes lines through a temporary file renamed over the old one.
bool writeLines(const QString& path, const QStringList& lines);
// Appends one line and CR LF.
bool appendLine(const QString& path, const QString& line);

// One byte is one character: Windows-1252 conversions for byte-level data
// (tag fields, CD ids, content samples, digests, the fuzzy compare's codes).
QString fromAnsi(const QByteArray& bytes);
QByteArray toAnsi(const QString& text);

}
