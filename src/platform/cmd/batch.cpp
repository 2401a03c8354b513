#include "platform/cmd/batch.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool isSpace(QChar c) { return c == ' ' || c == '\t'; }

// The next token of a line from position i, respecting double quotes; i moves past it.
QString nextRaw(const QString& s, int& i)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    const int start = i;
    bool quoted = false;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && isSpace(c))
            break;
        ++i;
    }
    return s.mid(start, i - start);
}

QString unquote(const QString& raw)
{
    QString t = raw;
    t.remove('"');
    return t;
}

// Parts of a raw token separated by `sep` outside double quotes.
QStringList splitOutsideQuotes(const QString& raw, QChar sep)
{
    QStringList parts;
    QString cur;
    bool quoted = false;
    for (QChar c : raw) {
        if (c == '"')
            quoted = !quoted;
        if (c == sep && !quoted) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    return parts;
}

bool hasWildcard(const QString& name) { return name.contains('*') || name.contains('?'); }

// A name pattern with "*" and "?", without regard to case; "*.*" takes names without a dot too.
QRegularExpression patternRegex(QString pattern)
{
    if (pattern == "*.*")
        pattern = "*";
    QString re;
    for (QChar c : pattern) {
        if (c == '*')
            re += ".*";
        else if (c == '?')
            re += ".";
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression("^" + re + "$", QRegularExpression::CaseInsensitiveOption);
}

bool nameLess(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith('\\') ? folder + name : folder + "\\" + name;
}

QString parentOf(const QString& winPath)
{
    const int slash = winPath.lastIndexOf('\\');
    if (slash <= 2)
        return winPath.left(2) + "\\";
    return winPath.left(slash);
}

QString nameOf(const QString& winPath) { return winPath.mid(winPath.lastIndexOf('\\') + 1); }

// Host paths, by their bytes (a name need not be text).
bool hostThere(const QString& hostPath)
{
    struct stat st {};
    return ::stat(drives::hostBytes(hostPath).constData(), &st) == 0;
}
bool sameEntry(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(drives::hostBytes(a).constData(), &sa) == 0 && ::stat(drives::hostBytes(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
bool renameHost(const QString& from, const QString& to)
{
    return ::rename(drives::hostBytes(from).constData(), drives::hostBytes(to).constData()) == 0;
}

// A switch is written bare: a quoted argument that begins with "/" is a path or a name.
bool isSwitch(const QString& raw) { return raw.startsWith('/'); }

// A volume serial number made from the letter and the label: the same for the same volume.
QString serialOf(QChar letter, const QString& label)
{
    quint32 h = 2166136261u; // FNV-1a, the same on every machine
    for (QChar c : QString(letter) + label) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return QString("%1-%2").arg(h >> 16, 4, 16, QChar('0')).arg(h & 0xFFFF, 4, 16, QChar('0')).toUpper();
}

// An outside program by the name the batch gives it: the file itself, the file without ".exe"
// (found without regard to case), for "...\plugins\NAME.exe" our own plugins folder, then NAME
// on the PATH ("cdda2wav" is also looked for as "icedax").
QString findProgram(const QString& name, const QString& hostPath)
{
    const auto runnable = [](const QString& p) {
        const QFileInfo fi(p);
        return !p.isEmpty() && fi.isFile() && fi.isExecutable();
    };
    QString base = name.mid(std::max(name.lastIndexOf('\\'), name.lastIndexOf('/')) + 1);
    const bool exe = base.endsWith(".exe", Qt::CaseInsensitive);
    if (exe)
        base.chop(4);
    if (!hostPath.isEmpty()) {
        if (runnable(hostPath))
            return hostPath;
        if (exe) {
            const QString folder = QFileInfo(hostPath).absolutePath();
            for (const QString& e : QDir(folder).entryList(QDir::Files))
                if (e.compare(base, Qt::CaseInsensitive) == 0 && runnable(folder + "/" + e))
                    return folder + "/" + e;
        }
        const QString parent = QFileInfo(QFileInfo(hostPath).absolutePath()).fileName();
        if (parent.compare("plugins", Qt::CaseInsensitive) != 0)
            return QString();
        const QString own = QCoreApplication::applicationDirPath() + "/plugins/" + base;
        if (runnable(own))
            return own;
    }
    QStringList names{base};
    if (base.compare("cdda2wav", Qt::CaseInsensitive) == 0)
        names << "icedax";
    for (const QString& n : names) {
        const QString found = QStandardPaths::findExecutable(n);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

}

Batch::Batch(const QStringList& lines) : m_lines(lines)
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString t = m_lines[i].trimmed();
        if (t.startsWith(':')) {
            int p = 1;
            m_labels.insert(nextRaw(t, p).toLower(), i);
        }
    }
    const QString cwd = drives::toWindows(QDir::currentPath());
    m_drive = cwd.isEmpty() ? QChar('C') : cwd.at(0);
    if (cwd.size() > 3)
        m_dirs.insert(m_drive, cwd.mid(2));
}

Batch::~Batch()
{
    if (m_appendFd >= 0)
        ::close(m_appendFd);
}

int Batch::run()
{
    int i = 0;
    while (i < m_lines.size() && !m_exit) {
        int next = i + 1;
        runLine(m_lines[i], next);
        i = next;
    }
    return m_code;
}

void Batch::fail(const QString& message)
{
    std::fputs((message + "\n").toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void Batch::write(const Output& out, const QStringList& lines)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const QString& l : lines)
        size += l.size() + 2;
    bytes.reserve(size + size / 8);
    for (const QString& l : lines) {
        bytes += l.toUtf8();
        bytes += "\r\n";
    }
    if (out.hostPath.isEmpty()) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        return;
    }
    toRedirect(bytes);
}

void Batch::toRedirect(const QByteArray& bytes)
{
    if (m_redirectFailed || bytes.isEmpty())
        return;
    if (m_aside) {
        m_redirectFailed = !m_aside->write(bytes);
        return;
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(m_appendFd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_redirectFailed = true;
            return;
        }
        done += n;
        m_appended += n;
    }
}

void Batch::endRedirect(const Output& out)
{
    if (out.hostPath.isEmpty())
        return;
    bool whole = !m_redirectFailed;
    if (m_aside) {
        whole = whole && m_aside->commit();
        m_aside.reset(); // not committed: the file aside goes, the target stays as it was
    } else if (m_appendFd >= 0) {
        whole = whole && ::fsync(m_appendFd) == 0;
        struct stat st {};
        // Taken back only while the file holds exactly what this line appended to it.
        if (!whole && ::fstat(m_appendFd, &st) == 0 && st.st_size == m_appendFrom + m_appended) {
            if (m_appendMade)
                ::unlink(drives::hostBytes(out.hostPath).constData());
            else
                (void)::ftruncate(m_appendFd, m_appendFrom);
        }
        ::close(m_appendFd);
        m_appendFd = -1;
    }
    m_redirectFailed = false;
    m_appended = 0;
    if (!whole) {
        fail("The file " + drives::toShown(out.hostPath) + " could not be written whole; it was left as it was.");
        m_code = 1;
    }
}

QString Batch::currentDir() const
{
    const QString d = m_dirs.value(m_drive);
    return QString(m_drive) + ":" + (d.isEmpty() ? QString("\\") : d);
}

QString Batch::absolute(const QString& path) const
{
    QChar drive = m_drive;
    QString rest = path;
    if (path.size() >= 2 && path.at(1) == ':' && path.at(0).isLetter()) {
        drive = path.at(0).toUpper();
        rest = path.mid(2);
    }
    QString base;
    if (!rest.startsWith('\\') && !rest.startsWith('/'))
        base = m_dirs.value(drive);
    QStringList parts;
    for (const QString& p : (base + "\\" + rest).split(QRegularExpression("[\\\\/]"), Qt::SkipEmptyParts)) {
        if (p == ".")
            continue;
        if (p == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return QString(drive) + ":\\" + parts.join('\\');
}

QStringList Batch::match(const QString& pattern) const
{
    const QString full = absolute(pattern);
    const QString name = nameOf(full);
    if (!hasWildcard(name)) {
        if (!fs::fileExists(full))
            return {};
        // The name as it is on disk, which may differ in case (or be a short name).
        return {joinPath(parentOf(full), drives::toWindowsName(QFileInfo(fs::host(full)).fileName()))};
    }
    const QString folder = parentOf(full);
    const QRegularExpression re = patternRegex(name);
    QStringList names = fs::listFiles(folder).filter(re);
    std::sort(names.begin(), names.end(), nameLess);
    QStringList out;
    for (const QString& n : names)
        out << joinPath(folder, n);
    return out;
}

bool Batch::split(const QString& line, std::vector<Token>& tokens, Output& out)
{
    QString rest;
    bool quoted = false;
    QString target;
    bool append = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == '<' || c == '|' || c == '&')) {
            fail(QString("'%1' is not supported in a batch line: %2").arg(c).arg(line));
            return false;
        }
        if (!quoted && c == '>') {
            if (!target.isEmpty()) {
                fail("Only one redirection is supported: " + line);
                return false;
            }
            append = i + 1 < line.size() && line[i + 1] == '>';
            int p = i + (append ? 2 : 1);
            target = unquote(nextRaw(line, p));
            i = p - 1;
            if (target.isEmpty()) {
                fail("The syntax of the command is incorrect.");
                return false;
            }
            continue;
        }
        rest += c;
    }
    int p = 0;
    while (true) {
        const QString raw = nextRaw(rest, p);
        if (raw.isEmpty())
            break;
        tokens.push_back({raw, unquote(raw)});
    }
    out = Output{};
    if (!target.isEmpty()) {
        const QString win = absolute(target);
        out.hostPath = fs::host(win);
        out.append = append;
        bool ok = !out.hostPath.isEmpty();
        if (ok && append) {
            const QByteArray name = drives::hostBytes(out.hostPath);
            struct stat st {};
            m_appendMade = ::stat(name.constData(), &st) != 0;
            m_appendFd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            ok = m_appendFd >= 0 && ::fstat(m_appendFd, &st) == 0 && S_ISREG(st.st_mode);
            m_appendFrom = ok ? st.st_size : 0;
            if (!ok && m_appendFd >= 0) {
                ::close(m_appendFd);
                m_appendFd = -1;
            }
        } else if (ok) {
            m_aside = std::make_unique<fs::BlockWriter>(win);
            ok = m_aside->ok();
            if (!ok)
                m_aside.reset();
        }
        if (!ok) {
            fail("The system cannot find the path specified: " + target);
            m_code = 1;
            return false;
        }
    }
    return true;
}

void Batch::runLine(const QString& rawLine, int& next)
{
    QString line = rawLine.trimmed();
    bool quiet = false;
    while (line.startsWith('@')) {
        quiet = true;
        line = line.mid(1).trimmed();
    }
    if (line.isEmpty() || line.startsWith(':'))
        return;
    if (m_echo && !quiet)
        write(Output{}, {currentDir() + ">" + line});

    int p = 0;
    const QString word = unquote(nextRaw(line, p)).toLower();
    const QString afterWord = line.mid(p);

    if (word == "rem" || word == "::")
        return;
    if (word == "if") {
        cmdIf(afterWord, next);
        return;
    }
    if (word == "echo" || word.startsWith("echo.")) {
        QString text = word == "echo" ? afterWord.mid(afterWord.startsWith(' ') ? 1 : 0) : line.mid(5);
        const QString t = text.trimmed().toLower();
        if (word == "echo" && (t == "off" || t == "on")) {
            m_echo = t == "on";
            return;
        }
        std::vector<Token> ignored;
        Output out;
        // Redirection and the refused characters apply to echo too.
        QString body;
        bool quoted = false;
        int i = 0;
        for (; i < text.size(); ++i) {
            if (text[i] == '"')
                quoted = !quoted;
            if (!quoted && QString("<>|&").contains(text[i]))
                break;
        }
        body = text.left(i);
        if (!split(text.mid(i), ignored, out))
            return;
        if (word == "echo" && body.trimmed().isEmpty())
            body = m_echo ? "ECHO is on." : "ECHO is off.";
        while (body.endsWith(' ') && i < text.size())
            body.chop(1);
        write(out, {body});
        endRedirect(out);
        return;
    }

    std::vector<Token> tokens;
    Output out;
    if (!split(line, tokens, out))
        return;
    if (tokens.empty()) {
        endRedirect(out);
        return;
    }
    const std::vector<Token> args(tokens.begin() + 1, tokens.end());
    const QString cmd = tokens.front().text.toLower();

    if (cmd.size() == 2 && cmd.at(1) == ':' && cmd.at(0).isLetter() && args.empty()) {
        const QChar letter = cmd.at(0).toUpper();
        if (drives::find(letter))
            m_drive = letter;
        else
            fail("The system cannot find the drive specified.");
    } else if (cmd == "goto") {
        QString label = args.empty() ? QString() : args.front().text.toLower();
        if (label.startsWith(':'))
            label.remove(0, 1);
        if (label == "eof")
            next = int(m_lines.size());
        else if (m_labels.contains(label))
            next = m_labels.value(label) + 1;
        else
            fail("The system cannot find the batch label specified - " + label);
    } else if (cmd == "exit") {
        m_exit = true;
        if (args.size() >= 2 && args.front().text.compare("/b", Qt::CaseInsensitive) == 0)
            m_code = args.at(1).text.toInt();
        else if (!args.empty() && !isSwitch(args.front().text))
            m_code = args.front().text.toInt();
    } else if (cmd == "pause") {
        // Waits for a key where someone can press one (the batch window's terminal); with no
        // terminal to read (a hidden batch) it goes on at once. The last program's result stays.
        write(out, {"Press any key to continue . . . "});
        if (isatty(STDIN_FILENO)) {
            termios before{};
            const bool raw = tcgetattr(STDIN_FILENO, &before) == 0;
            if (raw) {
                termios oneKey = before;
                oneKey.c_lflag &= ~tcflag_t(ICANON | ECHO);
                oneKey.c_cc[VMIN] = 1;
                oneKey.c_cc[VTIME] = 0;
                tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);
            }
            char key = 0;
            while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
            }
            if (raw)
                tcsetattr(STDIN_FILENO, TCSANOW, &before);
        }
    } else if (cmd == "cd" || cmd == "chdir") {
        cmdCd(args);
    } else if (cmd == "md" || cmd == "mkdir") {
        cmdMd(args);
    } else if (cmd == "del" || cmd == "erase") {
        cmdDel(args);
    } else if (cmd == "copy") {
        cmdCopyMove(args, false);
    } else if (cmd == "move") {
        cmdCopyMove(args, true);
    } else if (cmd == "dir") {
        cmdDir(args, out);
    } else {
        runProgram(tokens, out);
    }
    endRedirect(out);
}

void Batch::cmdIf(const QString& rest, int& next)
{
    int p = 0;
    QString word = nextRaw(rest, p).toLower();
    bool negate = false;
    if (word == "not") {
        negate = true;
        word = nextRaw(rest, p).toLower();
    }
    if (word != "exist" && word != "errorlevel") {
        fail("Only \"if exist\" and \"if errorlevel\" are supported: if " + rest);
        return;
    }
    // "if errorlevel N": the exit code of the last outside program is N or more.
    const QString operand = unquote(nextRaw(rest, p));
    QString command = rest.mid(p).trimmed();
    bool isNumber = true;
    const int level = operand.toInt(&isNumber);
    if (operand.isEmpty() || command.isEmpty() || (word == "errorlevel" && !isNumber)) {
        fail("The syntax of the command is incorrect.");
        return;
    }
    if (command.startsWith('(')) {
        if (!command.endsWith(')')) {
            fail("The syntax of the command is incorrect.");
            return;
        }
        command = command.mid(1, command.size() - 2).trimmed();
    }
    bool holds = m_code >= level;
    if (word == "exist") {
        const QString full = absolute(operand);
        holds = hasWildcard(nameOf(full)) ? !match(full).isEmpty() : fs::exists(full);
    }
    if (holds != negate)
        runLine("@" + command, next);
}

void Batch::cmdCd(const std::vector<Token>& args)
{
    bool changeDrive = false;
    QString path;
    for (const Token& t : args) {
        if (t.text.compare("/d", Qt::CaseInsensitive) == 0)
            changeDrive = true;
        else
            path = path.isEmpty() ? t.text : path + " " + t.text;
    }
    if (path.isEmpty()) {
        write(Output{}, {currentDir()});
        return;
    }
    if (path.size() == 2 && path.at(1) == ':') {
        // "cd X:" shows that drive's current folder.
        const QChar d = path.at(0).toUpper();
        write(Output{}, {QString(d) + ":" + (m_dirs.value(d).isEmpty() ? "\\" : m_dirs.value(d))});
        return;
    }
    const QString full = absolute(path);
    if (!drives::find(full.at(0)) || !fs::dirExists(full)) {
        fail("The system cannot find the path specified: " + path);
        return;
    }
    const QChar d = full.at(0);
    m_dirs.insert(d, full.size() > 3 ? full.mid(2) : QString());
    if (changeDrive)
        m_drive = d;
}

void Batch::cmdMd(const std::vector<Token>& args)
{
    if (args.empty())
        fail("The syntax of the command is incorrect.");
    for (const Token& t : args) {
        const QString full = absolute(t.text);
        if (fs::exists(full))
            fail("A subdirectory or file " + t.text + " already exists.");
        else if (!fs::makeDir(full))
            fail("The system cannot create the folder " + t.text + ".");
    }
}

void Batch::cmdDel(const std::vector<Token>& args)
{
    bool any = false;
    for (const Token& t : args) {
        if (isSwitch(t.raw))
            continue;
        any = true;
        const QString full = absolute(t.text);
        if (fs::dirExists(full)) {
            // The old processor would empty the folder after a question; we never do.
            fail("Not deleting the files of a folder: " + t.text);
            continue;
        }
        const QStringList files = match(full);
        if (files.isEmpty())
            fail("Could Not Find " + full);
        for (const QString& f : files)
            if (!fs::remove(f))
                fail("Access is denied: " + f);
    }
    if (!any)
        fail("The syntax of the command is incorrect.");
}

void Batch::cmdCopyMove(const std::vector<Token>& args, bool move)
{
    bool confirm = false;
    QStringList paths;
    for (const Token& t : args) {
        const QString s = t.text.toLower();
        if (!isSwitch(t.raw))
            paths << t.text;
        else if (s == "/-y")
            confirm = true;
    }
    const QString verb = move ? "moved" : "copied";
    if (paths.isEmpty() || paths.size() > 2 || paths.front().contains('+')) {
        fail("The syntax of the command is incorrect.");
        return;
    }
    const QString src = absolute(paths.front());
    const QString dst = absolute(paths.size() > 1 ? paths.at(1) : QString("."));
    QStringList sources;
    if (fs::dirExists(src)) {
        if (move) {
            sources << src; // a folder is renamed
        } else {
            for (const QString& n : fs::listFiles(src))
                sources << joinPath(src, n);
        }
    } else {
        sources = match(src);
    }
    if (sources.isEmpty()) {
        fail("The system cannot find the file specified: " + paths.front());
        return;
    }
    const bool intoFolder = fs::dirExists(dst);
    if (!intoFolder && sources.size() > 1) {
        fail("Cannot " + QString(move ? "move" : "copy") + " several files onto one file: " + dst);
        return;
    }
    int done = 0;
    for (const QString& s : sources) {
        const QString target = intoFolder ? joinPath(dst, nameOf(s)) : dst;
        const QString hs = fs::host(s);
        const QString ht = fs::host(target);
        if (hs.isEmpty() || ht.isEmpty()) {
            fail("The system cannot find the path specified.");
            continue;
        }
        if (sameEntry(hs, ht)) {
            if (move && hs != ht && renameHost(hs, ht)) { // only the case of the name changes
                ++done;
                continue;
            }
            fail("The file cannot be " + verb + " onto itself.");
            continue;
        }
        if (confirm && hostThere(ht)) {
            fail("Not overwriting " + target);
            continue;
        }
        bool ok;
        struct stat st {};
        if (move && ::stat(drives::hostBytes(hs).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            ok = !hostThere(ht) && renameHost(hs, ht);
        else
            ok = move ? fs::move(s, target, true) : fs::copy(s, target, true);
        if (ok)
            ++done;
        else
            fail("Access is denied: " + target);
    }
    write(Output{}, {QString::number(done).rightJustified(9) + " file(s) " + verb + "."});
}

void Batch::cmdDir(const std::vector<Token>& args, const Output& out)
{
    bool nt = false, recursive = false, group = true, byName = false;
    struct Group {
        QString folder;             // Windows path
        std::vector<QRegularExpression> patterns;
    };
    std::vector<Group> groups;
    for (const Token& t : args) {
        const QString s = t.text.toLower();
        if (isSwitch(t.raw)) {
            nt = nt || s == "/x";
            recursive = recursive || s == "/s";
            group = group && s != "/-c";
            byName = byName || s.startsWith("/o");
            continue;
        }
        for (const QString& part : splitOutsideQuotes(t.raw, ';')) {
            const QString text = unquote(part);
            if (text.isEmpty())
                continue;
            QString full = absolute(text);
            QString pattern = "*";
            if (!fs::dirExists(full)) {
                pattern = nameOf(full);
                full = parentOf(full);
            }
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& x) { return x.folder.compare(full, Qt::CaseInsensitive) == 0; });
            if (g == groups.end()) {
                groups.push_back({full, {}});
                g = groups.end() - 1;
            }
            g->patterns.push_back(patternRegex(pattern));
        }
    }
    if (groups.empty())
        groups.push_back({currentDir(), {patternRegex("*")}});

    std::vector<dirListing::Folder> folders;
    int dirCount = 0;
    for (const Group& g : groups) {
        // A folder that does not exist lists nothing (never the current folder in its place).
        if (!fs::dirExists(g.folder))
            continue;
        dirListing::WalkOptions options;
        options.recursive = recursive;
        options.shortNames = !nt;
        options.byName = byName;
        options.wanted = [&g](const QString& name) {
            return std::any_of(g.patterns.begin(), g.patterns.end(),
                               [&](const QRegularExpression& re) { return re.match(name).hasMatch(); });
        };
        options.skipped = [this](const QString& message) { fail(message); };
        std::vector<dirListing::Folder> found = dirListing::walk(g.folder, fs::host(g.folder), options, dirCount);
        std::move(found.begin(), found.end(), std::back_inserter(folders));
    }
    if (folders.empty()) {
        fail("File Not Found");
        return;
    }
    const QChar letter = folders.front().path.at(0);
    const QString label = drives::volumeLabel(letter);
    dirListing::Volume v{letter, label, serialOf(letter, label), drives::freeBytes(letter)};
    const QStringList text = dirListing::listing(v, folders, dirCount, nt ? dirListing::Layout::NT : dirListing::Layout::Win9x,
                                                 group, recursive);
    write(out, text);
    if (std::all_of(folders.begin(), folders.end(), [](const dirListing::Folder& f) { return f.files.empty(); }))
        fail("File Not Found");
}

int Batch::runByBytes(const QString& program, const QStringList& args, const QString& workDir, const Output& out)
{
    std::vector<QByteArray> bytes{drives::hostBytes(program)};
    for (const QString& a : args)
        bytes.push_back(drives::hostBytes(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = drives::hostBytes(workDir);
    // A redirected program writes into a pipe that the redirect reads (see runProgram).
    int pipeEnds[2] = {-1, -1};
    if (!out.hostPath.isEmpty() && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        fail("Could not start " + program);
        return 1;
    }
    const pid_t processor = getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // As runProgram's programs: it ends with the batch, and writes where the line said.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != processor)
            _exit(1);
        if (pipeEnds[1] >= 0 && ::dup2(pipeEnds[1], 1) < 0)
            _exit(127);
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0)
            _exit(127);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    if (child < 0) {
        if (pipeEnds[0] >= 0)
            ::close(pipeEnds[0]);
        fail("Could not start " + program);
        return 1;
    }
    if (pipeEnds[0] >= 0) {
        char block[65536];
        for (;;) {
            const ssize_t n = ::read(pipeEnds[0], block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            toRedirect(QByteArray(block, n));
        }
        ::close(pipeEnds[0]);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        fail("Could not start " + drives::toShown(program));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void Batch::runProgram(const std::vector<Token>& tokens, const Output& out)
{
    const QString name = tokens.front().text;
    const bool isPath = name.contains('\\') || name.contains('/') || name.contains(':');
    const QString program = findProgram(name, isPath ? fs::host(absolute(name)) : QString());
    if (program.isEmpty()) {
        fail("'" + name + "' is not recognized as an internal or external command, operable program or batch file.");
        m_code = 9009;
        return;
    }
    static const QRegularExpression windowsPath("^[A-Za-z]:[\\\\/]");
    QStringList args;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const QString& a = tokens[i].text;
        const QString h = windowsPath.match(a).hasMatch() ? fs::host(a) : QString();
        args << (h.isEmpty() ? a : h);
    }
    // QProcess hands on its arguments and output file as text: a name whose bytes are not text
    // goes by its bytes.
    if (drives::holdsBytes(out.hostPath) ||
        std::any_of(args.begin(), args.end(), [](const QString& a) { return drives::holdsBytes(a); })) {
        m_code = runByBytes(program, args, fs::host(currentDir()), out);
        return;
    }
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(fs::host(currentDir()));
    // A redirected program's output comes through the command processor, which sees whether
    // the file took all of it.
    p.setProcessChannelMode(out.hostPath.isEmpty() ? QProcess::ForwardedChannels : QProcess::ForwardedErrorChannel);
    p.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The program ends with the batch: when the command processor is ended (the program that
    // started the batch stopped it, or its window was closed), nothing it started runs on.
    const pid_t processor = getpid();
    p.setChildProcessModifier([processor] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != processor)
            _exit(1); // ended before the line above took hold
    });
    p.start();
    if (!p.waitForStarted(-1)) {
        fail("Could not start " + program + ": " + p.errorString());
        m_code = 1;
        return;
    }
    if (!out.hostPath.isEmpty()) {
        while (p.waitForReadyRead(-1))
            toRedirect(p.readAllStandardOutput());
    }
    p.waitForFinished(-1);
    if (!out.hostPath.isEmpty())
        toRedirect(p.readAllStandardOutput());
    m_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}
