#pragma once
#include <QString>
#include <QStringList>

namespace binfile { class Source; }

// The program's tools: file types, text, files, durations, plugin scripts and confirmations.
namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers
// A name safe as a file or folder name on a player: accents folded, unsafe characters dropped.
QString makeDeviceSafeName(const QString& text);
// Title guess from a long file name: the last "-" part that holds a letter, title-cased.
QString guessTitleFromFilename(const QString& fileName);
// The last folder name, title-cased ("???" for a drive root): the album guess by folder.
QString guessFromFolderName(const QString& folderPath);
// "artist" or "album" from a name made of artist, album and title joined by "-".
QString guessFromFilenameParts(const QString& partName, const QString& fileName);
// The parent folder's name ("Misc" when there is none): the artist guess by folder.
QString guessFromParentFolderName(const QString& folderPath);
// Each word (separated by blanks) with a capital first letter and the rest lower case.
QString titleCase(const QString& text);
// Texts compared as upper-case letters and digits only ("&" read as "AND").
bool fuzzyEquals(const QString& first, const QString& second);
// True when the second text, reduced the same way, occurs in the first.
bool fuzzyContains(const QString& first, const QString& second);
// "01 - Title" -> "Title".
QString stripLeadingNumber(const QString& text);
// Replaces every occurrence, compared without regard to case.
QString replaceText(const QString& text, const QString& searched, const QString& replacement);
// A text usable as a file name: "?", "/", "\", ":", "*" become "_"; quotes, "<", ">", "|"
// and control characters go.
QString makeFilenameSafe(const QString& text);
// The code of a character in the program's one-byte code page ("?" for one it lacks).
int ansiCode(QChar c);

// ---- File tools

// ---- Durations and CD track files
// Every byte of a file as two upper-case hexadecimal digits (the id of a CD track); "" on failure.
QString getCDABytes(const QString& path);
// "00000101" for 5.
QString byteToBinary(unsigned char b);
// "0A" for 10.
QString byteToHex(unsigned char b);
// Seconds of an MP3 file from its first MPEG-1 layer III header or a Xing header; 0 on failure.
double getMp3Duration(const QString& path);
// The same over bytes; false (with an error number and text) when no bit rate could be had.
bool mp3Seconds(binfile::Source& src, double& seconds, int& errNumber, QString& errText);
// Whole seconds of any audio file whose header gives its length; 0 on failure.
qint32 getAnyDuration(const QString& path);

// ---- Plugin scripts

// ---- Confirm dialog

}
