#pragma once
#include <QString>

// Values put into the text of a batch file.
namespace batchText {

// The value without the characters that could change what a batch line does: the double
// quote (it would end a quoted argument), "<", ">" and "|" (redirections and pipes), and CR
// and LF (they would start a line of their own). Every path, tag, title or address that the
// program writes into a batch line goes through here.
QString clean(const QString& value);
// A Windows path of an existing file, for a batch line: the characters of its names that
// clean() would remove, and the wildcards, go in the private-use form of the name mapping, so
// that the command processor finds the very file the path names. CR and LF are removed.
QString path(const QString& windowsPath);
// A user's script (a plugin, a burner) as a batch that writes how it ended into resultFile:
// "done", "failed" or, for a program that was not found, "failed" and "not found". Its "exit N"
// and "exit /b N" lines make N its result (they go to the batch's end, labels named from
// `labels`: "<labels>Result" and the like); without one, the last program's result stands.
QString withResult(const QString& script, const QString& resultFile, const QString& labels);

}
