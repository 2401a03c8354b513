#pragma once
#include <QString>

// Values put into the text of a batch file.
namespace batchText {

// The value without the characters that could change what a batch line does: the double
// quote (it would end a quoted argument), "<", ">" and "|" (redirections and pipes), and CR
// and LF (they would start a line of their own). Every path, tag, title or address that the
// program writes into a batch line goes through here.
QString clean(const QString& value);

}
