#include "platform/cmd/script.h"
#include <algorithm>

namespace {

bool isBlank(QChar c) { return c == ' ' || c == '\t'; }

const QString kSyntax = QStringLiteral("The syntax of the command is incorrect.");

QString onlyIfForms(const QString& source)
{
    return "Only \"if exist\" and \"if errorlevel\" are supported: " + source;
}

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
            const int line = m_line;
            const int before = m_pos;
            Command c = command(0);
            if (m_unclosed) {
                // The old processor would take every line after it for the block: none of them runs.
                c.kind = Command::Kind::Refused;
                c.text = "The syntax of the command is incorrect: the block begun on line " + QString::number(line + 1) +
                         " is never closed: " + c.source;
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
        c.source = cur().mid(m_pos).trimmed();
        c.quiet = quiet;
        return c;
    }
    static Command refused(Command c, const QString& why)
    {
        c.kind = Command::Kind::Refused;
        c.text = why;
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
            Command chain = first;
            chain.parts = {first};
            QString op;
            while (atOperator() && !m_unclosed) {
                const QChar o = ch();
                QString one(o);
                ++m_pos;
                if (ch() == o) {
                    one += o;
                    ++m_pos;
                }
                if (op.isEmpty())
                    op = one;
                chain.parts.push_back(unit(depth));
                skipBlanks();
            }
            first = refused(chain, "'" + op + "' is not supported in a batch line: " + chain.source);
        }
        if (m_afterBlock && !m_unclosed && !atLineEnd() && !(depth > 0 && ch() == ')')) {
            Command junk = refused(first, "Only \"else\" may follow the ')' of a block on its line: " + first.source);
            junk.parts = {first};
            while (!m_unclosed && !atLineEnd() && !(depth > 0 && ch() == ')')) {
                if (atOperator()) {
                    ++m_pos;
                    continue;
                }
                const qsizetype line = m_line, pos = m_pos;
                junk.parts.push_back(unit(depth));
                skipBlanks();
                if (m_line == line && m_pos == pos)
                    ++m_pos;
            }
            first = junk;
        }
        return first;
    }

    // One command without what "&" may join to it.
    Command unit(int depth)
    {
        m_afterBlock = false;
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
            return block(depth + 1, c);
        }
        if (x == ')') {
            if (depth > 0)
                return c; // the end of the block that holds it
            ++m_pos;
            return refused(c, "')' closes no block: " + c.source);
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
            return ifCommand(depth, c);
        if (word == "else") {
            m_pos += 4;
            skipBlanks();
            Command r = refused(c, "\"else\" follows only the ')' of an if's block, on that line: " + c.source);
            if (!atLineEnd() && !(depth > 0 && ch() == ')'))
                r.parts.push_back(unit(depth));
            return r;
        }
        return plain(depth, c);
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
            c.parts.push_back(command(depth));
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
        bool quoted = false, escaped = false, joined = false, goesOn = false;
        for (;;) {
            if (atLineEnd()) {
                if (!goesOn || m_line + 1 >= m_lines.size())
                    break;
                goesOn = false;
                joined = true;
                quoted = false;
                nextLine();
                continue;
            }
            const QChar x = ch();
            const qsizetype size = cur().size();
            if (x == '"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (x == '^') {
                    escaped = true;
                    goesOn = m_pos + 1 >= size;
                    m_pos = std::min(m_pos + 2, size);
                    continue;
                }
                if (x == '>' || x == '<') {
                    // A redirection's own "&" ("2>&1") joins nothing.
                    ++m_pos;
                    if (ch() == '>')
                        ++m_pos;
                    if (ch() == '&')
                        ++m_pos;
                    continue;
                }
                if (x == '&' || x == '|' || (x == ')' && depth > 0))
                    break;
            }
            ++m_pos;
        }
        c.text = joined ? c.source : cur().mid(from, m_pos - from);
        if (escaped)
            return refused(c, "'^' is not supported in a batch line: " + c.source);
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
            why = onlyIfForms(c.source);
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
                why = onlyIfForms(c.source);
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
            why = onlyIfForms(c.source);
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
        return why.isEmpty() ? c : refused(c, why);
    }
};

}

std::vector<Command> readBatch(const QStringList& lines) { return Reader(lines).all(); }
