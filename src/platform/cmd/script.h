#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// A batch file as the command processor reads it, before anything runs: a list of commands.
//
// A command is a plain command (its text, redirections included), a block "( ... )" of
// commands, an "if" with the command it runs and the one after its "else", a label, or a
// command refused whole, with the reason. A refused command never runs any part of itself, and
// what it holds (a block, the rest of a line joined by "&") is read with it, so none of that
// runs as commands of its own either.
//
// How the lines are read, as the old command processor reads them:
// - A "(" where a command begins (at the start of a line, after an "if" condition, after
//   "else") opens a block; inside a block an unquoted ")" ends the command it stands in and
//   the block, except in a "rem". A block may span lines; "else" follows its ")" on that line.
// - Quotes run to the next quote or the end of the line; inside them nothing is special.
// - "&", "&&", "|" and "||" join commands: a line that joins commands is refused whole.
// - "^" escapes the next character, and at a line's end joins the next line: refused whole
//   (nothing here gives the escaped character its plain meaning).
// - A line whose first character is ":" is a label (or a comment, inside a block).
// - Blocks and "if"s nest at most kMaxNesting deep: a batch nested deeper is refused from there
//   to its end.
struct Command {
    enum class Kind { Plain, Block, If, Label, Refused };
    Kind kind = Kind::Plain;
    // Plain: the command's text ("" for none); If: "exist" or "errorlevel"; Label: its name in
    // lower case; Refused: why, as said to the user, followed there by the command's source.
    QString text;
    QString operand;        // If: the file or the level
    bool negate = false;    // If: "if not"
    bool quiet = false;     // begun with "@": not echoed
    int line = 0;           // the batch line (0-based) the command begins on
    qsizetype column = 0;   // where on that line it begins
    std::vector<Command> parts; // Block: its commands; If: its command, then the one after "else"
};

constexpr int kMaxNesting = 200;

std::vector<Command> readBatch(const QStringList& lines);

// The command's line from where it begins, for a message: at most `limit` characters of it.
QString sourceOf(const Command& c, const QStringList& lines, qsizetype limit = 1000);
