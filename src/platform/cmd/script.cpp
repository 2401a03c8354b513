#include "platform/cmd/script.h"
#include <algorithm>

namespace {

bool isBlank(QChar c) { return c == ' ' || c == '\t'; }

const QString kSyntax = QStringLiteral("The syntax of the command is incorrect");
const QString kOnlyIfForms = QStringLiteral("Only \"if exist\" and \"if errorlevel\" are supported");

class Reader {
public:
    explicit Reader(const QStringList& lines) : m_lines(lines) {}

    std::vector<Command> all()
    {
        std::vector<Command> out;
        while (m_line < m_lines.size()) {
            skipBlanks();
            if (atLineEnd()) {
                nextLine();
                continue;
            }
            if (ch() == ':' && cur().left(m_pos).trimmed().isEmpty()) {
                Command label = begin(false);
                label.kind = Command::Kind::Label;
                ++m_pos;
                label.text = rawToken(0).toLower();
                out.push_back(label);
                nextLine();
                continue;
            }
            m_unclosed = false;
            m_tooDeep = false;
            const qsizetype line = m_line;
            const qsizetype before = m_pos;
            Command c = command(0);
            if (m_tooDeep) {
                c.kind = Command::Kind::Refused;
                c.text = "Blocks and \"if\"s are nested more than " + QString::number(kMaxNesting) +
                         " deep from here to the end, and none of it runs";
            } else if (m_unclosed) {
                // The old processor would take every line after it for the block: none of them runs.
                c.kind = Command::Kind::Refused;
                c.text = kSyntax + ": the block begun on line " + QString::number(line + 1) + " is never closed";
            }
            out.push_back(std::move(c));
            if (m_line == line && m_pos == before)
                ++m_pos; // (every command reads something)
        }
        return out;
    }

private:
    const QStringList& m_lines;
    qsizetype m_line = 0;
    qsizetype m_pos = 0;
    bool m_afterBlock = false; // the last command read ended with a block's ")"
    bool m_unclosed = false;   // a block ran to the end of the batch
    bool m_tooDeep = false;    // the nesting went past kMaxNesting: read to the end of the batch
    int m_nesting = 0;         // the commands being read, one inside the other

    QString cur() const { return m_line < m_lines.size() ? m_lines[m_line] : QString(); }
    bool atLineEnd() const { return m_line >= m_lines.size() || m_pos >= m_lines[m_line].size(); }
    QChar ch() const { return atLineEnd() ? QChar() : m_lines[m_line][m_pos]; }
    bool atOperator() const { return ch() == '&' || ch() == '|'; }
    void nextLine()
    {
        ++m_line;
        m_pos = 0;
    }
    void skipBlanks()
    {
        while (!atLineEnd() && isBlank(ch()))
            ++m_pos;
    }

    Command begin(bool quiet) const
    {
        Command c;
        c.line = int(m_line);
        c.column = m_pos;
        c.quiet = quiet;
        return c;
    }
    // A command that does nothing (an empty one between two "&") is not kept.
    static void keep(std::vector<Command>& into, Command&& c)
    {
        if (c.kind != Command::Kind::Plain || !c.text.isEmpty())
            into.push_back(std::move(c));
    }
    static Command refused(Command c, const QString& why)
    {
        c.kind = Command::Kind::Refused;
        c.text = why;
        return c;
    }
    // A refused command where `inner` begins, holding it (and what follows, added by the caller).
    static Command holding(Command&& inner, const QString& why)
    {
        Command c;
        c.kind = Command::Kind::Refused;
        c.text = why;
        c.line = inner.line;
        c.column = inner.column;
        c.quiet = inner.quiet;
        c.parts.push_back(std::move(inner));
        return c;
    }

    // The word at the cursor: up to a blank or a character that ends a word.
    QString peekWord() const
    {
        const QString s = cur();
        qsizetype i = m_pos;
        while (i < s.size() && !isBlank(s[i]) && !QStringLiteral("()&|<>\"=").contains(s[i]))
            ++i;
        return s.mid(m_pos, i - m_pos);
    }
    // An operand at the cursor, quotes kept, read past: up to an unquoted blank or a character
    // that ends a command or opens a block (or an "=", for the left side of a comparison).
    QString rawToken(int depth, bool toEquals = false)
    {
        const QString s = cur();
        const qsizetype from = m_pos;
        bool quoted = false;
        for (; m_pos < s.size(); ++m_pos) {
            const QChar c = s[m_pos];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (isBlank(c) || c == '(' || (c == ')' && depth > 0) || (toEquals && c == '=') ||
                                 QStringLiteral("&|<>").contains(c)))
                break;
        }
        return s.mid(from, m_pos - from);
    }

    // A command and what "&" or "|" join to it, and what follows a block's ")" on its line.
    Command command(int depth)
    {
        Command first = unit(depth);
        skipBlanks();
        if (atOperator() && !m_unclosed) {
            const QChar o = ch();
            const QString op = cur().mid(m_pos, 2) == QString(2, o) ? QString(2, o) : QString(o);
            first = holding(std::move(first), "'" + op + "' is not supported in a batch line");
            while (atOperator() && !m_unclosed) {
                const QChar one = ch();
                ++m_pos;
                if (ch() == one)
                    ++m_pos;
                keep(first.parts, unit(depth));
                skipBlanks();
            }
        }
        if (m_afterBlock && !m_unclosed && !atLineEnd() && !(depth > 0 && ch() == ')')) {
            first = holding(std::move(first), "Only \"else\" may follow the ')' of a block on its line");
            restOfLine(first, depth);
        }
        return first;
    }

    // The rest of the line (or of the block on it) read into a refused command, never to run.
    void restOfLine(Command& into, int depth)
    {
        while (!m_unclosed && !atLineEnd() && !(depth > 0 && ch() == ')')) {
            if (atOperator()) {
                ++m_pos;
                continue;
            }
            const qsizetype line = m_line, pos = m_pos;
            keep(into.parts, unit(depth));
            skipBlanks();
            if (m_line == line && m_pos == pos)
                ++m_pos;
        }
    }

    // One command without what "&" may join to it.
    Command unit(int depth)
    {
        m_afterBlock = false;
        struct Nesting {
            int& n;
            ~Nesting() { --n; }
        } nesting{++m_nesting};
        if (m_nesting > kMaxNesting) {
            m_tooDeep = m_unclosed = true;
            m_line = m_lines.size();
            m_pos = 0;
            return begin(false);
        }
        bool quiet = false;
        skipBlanks();
        while (ch() == '@') {
            quiet = true;
            ++m_pos;
            skipBlanks();
        }
        Command c = begin(quiet);
        if (atLineEnd())
            return c;
        const QChar x = ch();
        if (x == '(') {
            ++m_pos;
            return block(depth + 1, std::move(c));
        }
        if (x == ')') {
            if (depth > 0)
                return c; // the end of the block that holds it
            ++m_pos;
            Command r = refused(std::move(c), "')' closes no block");
            restOfLine(r, depth);
            return r;
        }
        if (x == ':') {
            // A label inside a block, or after a command on its line: a comment.
            m_pos = cur().size();
            return c;
        }
        const QString word = peekWord().toLower();
        if (word == "rem") {
            // The rest of the line is the remark, ")" and "&" too.
            m_pos = cur().size();
            return c;
        }
        if (word == "if")
            return ifCommand(depth, std::move(c));
        if (word == "else") {
            m_pos += 4;
            skipBlanks();
            Command r = refused(std::move(c), "\"else\" follows only the ')' of an if's block, on that line");
            if (!atLineEnd() && !(depth > 0 && ch() == ')'))
                keep(r.parts, unit(depth));
            return r;
        }
        return plain(depth, std::move(c));
    }

    // The commands of a block, after its "(", up to its ")".
    Command block(int depth, Command c)
    {
        c.kind = Command::Kind::Block;
        for (;;) {
            skipBlanks();
            if (atLineEnd()) {
                if (m_line + 1 >= m_lines.size()) {
                    m_unclosed = true;
                    m_line = m_lines.size();
                    m_pos = 0;
                    return c;
                }
                nextLine();
                continue;
            }
            if (ch() == ')') {
                ++m_pos;
                m_afterBlock = true;
                return c;
            }
            const qsizetype line = m_line, pos = m_pos;
            keep(c.parts, command(depth));
            if (m_unclosed)
                return c;
            if (m_line == line && m_pos == pos)
                ++m_pos;
        }
    }

    // A plain command: up to the end of its line, a "&" or "|", or (in a block) an unquoted ")".
    Command plain(int depth, Command c)
    {
        const qsizetype from = m_pos;
        bool quoted = false, escaped = false, joined = false;
        for (;;) {
            const QString& s = m_lines[m_line];
            const qsizetype size = s.size();
            bool goesOn = false, ended = false;
            for (; m_pos < size && !ended; ++m_pos) {
                const QChar x = s[m_pos];
                if (x == '"') {
                    quoted = !quoted;
                } else if (quoted) {
                } else if (x == '^') {
                    escaped = true;
                    goesOn = m_pos + 1 >= size; // it joins the next line
                    if (!goesOn)
                        ++m_pos; // the character it escapes
                } else if (x == '>' || x == '<') {
                    // A redirection's own "&" ("2>&1") joins nothing.
                    if (m_pos + 1 < size && s[m_pos + 1] == '>')
                        ++m_pos;
                    if (m_pos + 1 < size && s[m_pos + 1] == '&')
                        ++m_pos;
                } else if (x == '&' || x == '|' || (x == ')' && depth > 0)) {
                    ended = true;
                    --m_pos; // the loop moves on to it: it ends the command, and is not part of it
                }
            }
            if (ended || !goesOn || m_line + 1 >= m_lines.size())
                break;
            joined = true;
            quoted = false;
            nextLine();
        }
        c.text = joined ? QString() : m_lines[m_line].mid(from, m_pos - from);
        if (escaped)
            return refused(std::move(c), "'^' is not supported in a batch line");
        return c;
    }

    // "if [not] exist FILE command", "if [not] errorlevel N command", either with "( ... )" and
    // "else"; any other test is refused with its command.
    Command ifCommand(int depth, Command c)
    {
        c.kind = Command::Kind::If;
        QString why;
        m_pos += 2;
        skipBlanks();
        QString word = peekWord().toLower();
        if (word == "/i") {
            why = kOnlyIfForms;
            m_pos += 2;
            skipBlanks();
            word = peekWord().toLower();
        }
        if (word == "not") {
            c.negate = true;
            m_pos += 3;
            skipBlanks();
            word = peekWord().toLower();
        }
        if (word == "exist" || word == "errorlevel" || word == "defined" || word == "cmdextversion") {
            m_pos += word.size();
            skipBlanks();
            c.text = word;
            c.operand = rawToken(depth).remove('"');
            bool number = true;
            if (word == "errorlevel")
                c.operand.toInt(&number);
            if (word == "defined" || word == "cmdextversion")
                why = kOnlyIfForms;
            else if (c.operand.isEmpty() || !number)
                why = kSyntax;
        } else {
            // A comparison ("a"=="b", a EQU b). Nothing here expands variables, so what it
            // compares is not what its writer meant: refused, with its command.
            rawToken(depth, true);
            skipBlanks();
            if (cur().mid(m_pos, 2) == "==") {
                m_pos += 2;
            } else {
                static const QStringList ops{"equ", "neq", "lss", "leq", "gtr", "geq"};
                if (ops.contains(peekWord().toLower()))
                    m_pos += 3;
            }
            skipBlanks();
            rawToken(depth);
            why = kOnlyIfForms;
        }
        skipBlanks();
        if (atLineEnd() || atOperator() || (depth > 0 && ch() == ')')) {
            if (why.isEmpty())
                why = kSyntax;
        } else {
            c.parts.push_back(unit(depth));
            if (m_afterBlock && !m_unclosed) {
                const qsizetype at = m_pos;
                skipBlanks();
                if (peekWord().toLower() == "else") {
                    m_pos += 4;
                    skipBlanks();
                    if (atLineEnd() || atOperator() || (depth > 0 && ch() == ')'))
                        why = kSyntax;
                    else
                        c.parts.push_back(unit(depth));
                } else {
                    m_pos = at;
                }
            }
        }
        if (!why.isEmpty())
            return refused(std::move(c), why);
        return c;
    }
};

}

std::vector<Command> readBatch(const QStringList& lines) { return Reader(lines).all(); }

QString sourceOf(const Command& c, const QStringList& lines, qsizetype limit)
{
    const QStringView line = c.line < lines.size() ? QStringView(lines[c.line]) : QStringView();
    const QStringView from = line.mid(std::min(c.column, line.size())).trimmed();
    return from.size() <= limit ? from.toString() : from.left(limit).toString() + "...";
}
