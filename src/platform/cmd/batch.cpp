#include "platform/cmd/batch.h"
#include "platform/dirListing.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <limits>
#include <utility>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// A name pattern of "dir". A name matches as its regular expression says; a name and pattern of
// printable ASCII alone are matched here, which says the same without the expression's cost (a
// listing asks for every file of a tree).
class NamePattern {
public:
    explicit NamePattern(const QString& pattern) : m_glob(pattern == "*.*" ? QString("*") : pattern), m_re(patternRegex(pattern))
    {
        m_plain = plain(m_glob);
    }

    bool matches(const QString& name) const
    {
        if (!m_plain || !plain(name))
            return m_re.match(name).hasMatch();
        const char16_t* p = QStringView(m_glob).utf16();
        const char16_t* s = QStringView(name).utf16();
        const qsizetype np = m_glob.size(), ns = name.size();
        qsizetype i = 0, j = 0, star = -1, mark = 0;
        while (j < ns) {
            if (i < np && p[i] == u'*') {
                star = i++;
                mark = j;
            } else if (i < np && (p[i] == u'?' || lower(p[i]) == lower(s[j]))) {
                ++i;
                ++j;
            } else if (star >= 0) {
                i = star + 1;
                j = ++mark;
            } else {
                return false;
            }
        }
        while (i < np && p[i] == u'*')
            ++i;
        return i == np;
    }

private:
    static bool plain(const QString& text)
    {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    }
    static char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

    QString m_glob;
    QRegularExpression m_re;
    bool m_plain = false;
};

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


const QString kSyntax = QStringLiteral("The syntax of the command is incorrect.");

// A device's name, which no file or folder may have (with an extension too: "nul.txt").
bool deviceName(const QString& name)
{
    static const QRegularExpression device("^(con|prn|aux|nul|com[1-9]|lpt[1-9])$", QRegularExpression::CaseInsensitiveOption);
    return device.match(name.section('.', 0, 0).trimmed()).hasMatch();
}

// The first part of a Windows path (after its drive) that the old command processor would refuse
// as a name: one holding a character Windows forbids in names or a control character, or a
// device's name. Empty when every part is a name. (A name of the disk that holds such a
// character comes in the program's own form, never as the character itself.)
QString refusedPart(const QString& winPath)
{
    for (const QString& part : winPath.mid(3).split('\\', Qt::SkipEmptyParts)) {
        const bool badChar = std::any_of(part.begin(), part.end(), [](QChar c) {
            return c.unicode() < 32 || QStringLiteral("<>:\"/|?*").contains(c);
        });
        if (badChar || deviceName(part))
            return part;
    }
    return QString();
}

// The old processor's bit bucket: "nul" (also "nul:" or "nul.txt") in any folder.
bool isNul(const QString& winPath)
{
    QString name = nameOf(winPath).trimmed();
    if (name.endsWith(':'))
        name.chop(1);
    return name.section('.', 0, 0).compare("nul", Qt::CaseInsensitive) == 0;
}

// One redirection of a command: ">", ">>", "1>", "2>", "2>>", "2>&1", "1>&2".
struct Redirect {
    int handle = 1;      // the output redirected: 1 standard output, 2 standard error
    int sameAs = 0;      // ">&N": where output N goes now
    QString target;      // the file, quotes removed
    bool append = false; // ">>"
};

// Takes the redirections off a command's text, leaving the rest; false with why for one that the
// processor cannot run whole (input, a handle other than 1 and 2, an output redirected twice).
bool splitRedirects(const QString& text, QString& rest, std::vector<Redirect>& out, QString& why)
{
    rest.clear();
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '"')
            quoted = !quoted;
        if (quoted || !QStringLiteral("<>&|^").contains(c)) {
            rest += c;
            continue;
        }
        if (c != '>') {
            why = QString("'%1' is not supported in a batch line: %2").arg(c).arg(text);
            return false;
        }
        Redirect r;
        if (!rest.isEmpty() && rest.back().isDigit()) {
            // "2>" names the output; "track2>" would be read by the old processor in a way the
            // writer may not mean.
            if (rest.size() >= 2 && !isSpace(rest.at(rest.size() - 2))) {
                why = "A digit just before '>' is taken for the number of an output: put a blank before the '>' "
                      "or quote the text: " + text;
                return false;
            }
            r.handle = rest.back().digitValue();
            rest.chop(1);
        }
        if (r.handle != 1 && r.handle != 2) {
            why = "Only the outputs 1 and 2 can be redirected: " + text;
            return false;
        }
        ++i;
        if (i < text.size() && text[i] == '>') {
            r.append = true;
            ++i;
        }
        if (i < text.size() && text[i] == '&') {
            ++i;
            if (i >= text.size() || (text[i] != '1' && text[i] != '2') || (i + 1 < text.size() && text[i + 1].isDigit())) {
                why = kSyntax + " " + text;
                return false;
            }
            r.sameAs = text[i].digitValue();
        } else {
            while (i < text.size() && isSpace(text[i]))
                ++i;
            const qsizetype from = i;
            bool q = false;
            for (; i < text.size(); ++i) {
                if (text[i] == '"')
                    q = !q;
                else if (!q && (isSpace(text[i]) || QStringLiteral("<>&|").contains(text[i])))
                    break;
            }
            r.target = unquote(text.mid(from, i - from));
            --i; // the loop moves on to the character that ended the name
            if (r.target.isEmpty()) {
                why = kSyntax + " " + text;
                return false;
            }
        }
        if (std::any_of(out.begin(), out.end(), [&r](const Redirect& o) { return o.handle == r.handle; })) {
            why = "Only one redirection of each output is supported: " + text;
            return false;
        }
        out.push_back(r);
    }
    return true;
}

// How the programs a batch runs meet a file size limit: as the processor was started.
Batch::Handler g_programsFileSizeSignal = SIG_DFL;

}


// A file a command's output goes to. ">" writes into a file aside that replaces the target once
// the command has written all of it; ">>" appends to the target and takes back what it appended
// when any of it could not be written. Either way a file that cannot be written whole stays as
// it was.
class Batch::FileSink {
public:
    FileSink(const QString& winPath, bool append) : m_host(fs::host(winPath))
    {
        if (m_host.isEmpty())
            return;
        if (!append) {
            m_aside = std::make_unique<fs::BlockWriter>(winPath);
            m_ok = m_aside->ok();
            return;
        }
        const QByteArray name = drives::hostBytes(m_host);
        struct stat st {};
        m_made = ::stat(name.constData(), &st) != 0;
        m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        m_ok = m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
        m_from = m_ok ? st.st_size : 0;
        if (!m_ok && m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FileSink() { finish(false); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool ok() const { return m_ok; }
    const QString& host() const { return m_host; }

    void write(const QByteArray& bytes)
    {
        if (!m_ok || m_failed || bytes.isEmpty())
            return;
        if (m_aside) {
            m_failed = !m_aside->write(bytes);
            return;
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_failed = true;
                return;
            }
            done += n;
            m_appended += n;
        }
    }

    // Something meant for the file did not come to it.
    void lost() { m_failed = true; }

    // The command's end: true when the file holds all it was given. Otherwise, or when the
    // command is not to leave its output (keep false), the file is as it was before.
    bool finish(bool keep)
    {
        if (m_finished)
            return m_whole;
        m_finished = true;
        bool whole = keep && m_ok && !m_failed;
        if (m_aside) {
            whole = whole && m_aside->commit();
            m_aside.reset(); // not committed: the file aside goes, the target stays as it was
        } else if (m_fd >= 0) {
            whole = whole && ::fsync(m_fd) == 0;
            struct stat st {};
            // Taken back only while the file holds exactly what this command appended to it.
            if (!whole && ::fstat(m_fd, &st) == 0 && st.st_size == m_from + m_appended) {
                if (m_made)
                    ::unlink(drives::hostBytes(m_host).constData());
                else
                    (void)::ftruncate(m_fd, m_from);
            }
            ::close(m_fd);
            m_fd = -1;
        }
        m_whole = whole;
        return whole;
    }

private:
    QString m_host;
    std::unique_ptr<fs::BlockWriter> m_aside;
    int m_fd = -1;
    qint64 m_from = 0;     // the length of the ">>" target before the command
    qint64 m_appended = 0; // bytes the command appended
    bool m_made = false;   // the ">>" target was made by the command
    bool m_ok = false;
    bool m_failed = false;
    bool m_finished = false;
    bool m_whole = false;
};

void Batch::programsFileSizeSignal(Handler handler) { g_programsFileSizeSignal = handler; }

Batch::Batch(const QStringList& lines) : m_lines(lines), m_commands(readBatch(lines))
{
    const QString cwd = drives::toWindows(QDir::currentPath());
    m_drive = cwd.isEmpty() ? QChar('C') : cwd.at(0);
    if (cwd.size() > 3)
        m_dirs.insert(m_drive, cwd.mid(2));
}

Batch::~Batch() = default;

int Batch::run()
{
    int echoed = -1;
    size_t i = 0;
    while (i < m_commands.size() && !m_exit) {
        const Command& c = m_commands[i];
        if (m_echo && !c.quiet && c.kind != Command::Kind::Label && c.line != echoed) {
            const QString line = sourceOf(c, m_lines, std::numeric_limits<qsizetype>::max());
            const QByteArray prompt = (currentDir() + ">" + line + "\r\n").toUtf8();
            std::fwrite(prompt.constData(), 1, size_t(prompt.size()), stdout);
            std::fflush(stdout);
            echoed = c.line;
        }
        m_at = i;
        m_jump = -1;
        runCommand(c);
        i = m_jump >= 0 ? size_t(m_jump) : i + 1;
    }
    return m_code;
}

void Batch::runCommand(const Command& c)
{
    if (m_exit || m_jump >= 0)
        return;
    switch (c.kind) {
    case Command::Kind::Label:
        return;
    case Command::Kind::Refused:
        refuse(c.text + ": " + sourceOf(c, m_lines));
        return;
    case Command::Kind::Plain:
        runPlain(c.text);
        return;
    case Command::Kind::Block:
        for (const Command& part : c.parts) {
            runCommand(part);
            if (m_exit || m_jump >= 0)
                return;
        }
        return;
    case Command::Kind::If: {
        // "if errorlevel N": errorlevel is N or more. "if exist": a file or folder, or a file
        // that matches a pattern.
        bool holds = m_code >= c.operand.toInt();
        if (c.text == u"exist") {
            const QString full = absolute(c.operand);
            holds = hasWildcard(nameOf(full)) ? !match(full).isEmpty() : fs::exists(full);
        }
        if (holds != c.negate)
            runCommand(c.parts.front());
        else if (c.parts.size() > 1)
            runCommand(c.parts.back());
        return;
    }
    }
}

void Batch::refuse(const QString& why)
{
    fail(why);
    m_code = 1;
}

void Batch::put(int handle, const QByteArray& bytes)
{
    const Stream& s = handle == 1 ? m_out : m_err;
    switch (s.to) {
    case Stream::To::Out:
    case Stream::To::Err: {
        FILE* f = s.to == Stream::To::Out ? stdout : stderr;
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), f);
        std::fflush(f);
        return;
    }
    case Stream::To::Nul:
        return;
    case Stream::To::File:
        m_files[size_t(s.file)]->write(bytes);
        return;
    }
}

void Batch::write(int handle, const QStringList& lines)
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
    put(handle, bytes);
}

bool Batch::openRedirects(const QString& text, QString& rest)
{
    m_out = Stream{};
    m_err = Stream{Stream::To::Err};
    m_files.clear();
    std::vector<Redirect> redirects;
    QString why;
    if (!splitRedirects(text, rest, redirects, why)) {
        refuse(why);
        return false;
    }
    // Each is taken in the order written: "> f 2>&1" sends both outputs into f, "2>&1 > f"
    // sends errors where the output went before.
    const auto failed = [this](const QString& message) {
        m_files.clear(); // the files opened are left as they were
        m_out = Stream{};
        m_err = Stream{Stream::To::Err};
        refuse(message);
        return false;
    };
    for (const Redirect& r : redirects) {
        Stream& s = r.handle == 1 ? m_out : m_err;
        if (r.sameAs != 0) {
            s = r.sameAs == 1 ? Stream(m_out) : Stream(m_err);
            continue;
        }
        const QString win = absolute(r.target);
        if (isNul(win)) {
            s = Stream{Stream::To::Nul};
            continue;
        }
        if (!refusedPart(win).isEmpty())
            return failed("The filename, directory name, or volume label syntax is incorrect: " + r.target);
        const QString host = fs::host(win);
        for (const auto& f : m_files)
            if (!host.isEmpty() && (f->host() == host || sameEntry(f->host(), host)))
                return failed("Both outputs go to one file: write 2>&1 to send errors where the output goes: " + text);
        auto sink = std::make_unique<FileSink>(win, r.append);
        if (!sink->ok())
            return failed("The system cannot find the path specified: " + r.target);
        m_files.push_back(std::move(sink));
        s = Stream{Stream::To::File, int(m_files.size()) - 1};
    }
    return true;
}

void Batch::closeRedirects()
{
    QStringList notWhole;
    for (const auto& f : m_files)
        if (!f->finish(true))
            notWhole << drives::toShown(f->host());
    m_files.clear();
    m_out = Stream{};
    m_err = Stream{Stream::To::Err};
    for (const QString& name : notWhole)
        refuse("The file " + name + " could not be written whole; it was left as it was.");
}

void Batch::goTo(const QString& label)
{
    QString name = label.toLower();
    if (name.startsWith(':'))
        name.remove(0, 1);
    if (name.isEmpty()) {
        refuse("No batch label specified to GOTO command.");
        return;
    }
    if (name == u"eof") {
        m_jump = qsizetype(m_commands.size());
        return;
    }
    // The next label of that name after the goto, else the first from the top.
    for (size_t k = 1; k <= m_commands.size(); ++k) {
        const size_t at = (m_at + k) % m_commands.size();
        if (m_commands[at].kind == Command::Kind::Label && m_commands[at].text == name) {
            m_jump = qsizetype(at);
            return;
        }
    }
    // As the old processor does: the batch ends here, and what the goto was to pass over never runs.
    refuse("The system cannot find the batch label specified - " + name);
    m_exit = true;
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
    // Either slash parts the names.
    for (const QString& p : QString(base + "\\" + rest).replace('/', '\\').split('\\', Qt::SkipEmptyParts)) {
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

void Batch::runPlain(const QString& text)
{
    QString rest;
    if (!openRedirects(text, rest))
        return;
    const bool redirected = rest.size() != text.size();
    int p = 0;
    const QString word = unquote(nextRaw(rest, p)).toLower();
    if (word == u"echo" || word.startsWith(u"echo.")) {
        cmdEcho(rest, redirected);
        closeRedirects();
        return;
    }
    std::vector<Token> tokens;
    p = 0;
    while (true) {
        const QString raw = nextRaw(rest, p);
        if (raw.isEmpty())
            break;
        tokens.push_back({raw, unquote(raw)});
    }
    if (tokens.empty() || word == u"rem") {
        closeRedirects(); // a line of redirections alone makes its files, empty
        return;
    }
    const std::vector<Token> args(tokens.begin() + 1, tokens.end());
    const QString cmd = tokens.front().text.toLower();

    if (cmd.size() == 2 && cmd.at(1) == ':' && cmd.at(0).isLetter() && args.empty()) {
        const QChar letter = cmd.at(0).toUpper();
        if (drives::find(letter))
            m_drive = letter;
        else
            refuse("The system cannot find the drive specified.");
    } else if (cmd == u"goto") {
        goTo(args.empty() ? QString() : args.front().text);
    } else if (cmd == u"exit") {
        m_exit = true;
        if (args.size() >= 2 && args.front().text.compare("/b", Qt::CaseInsensitive) == 0)
            m_code = args.at(1).text.toInt();
        else if (!args.empty() && !isSwitch(args.front().text))
            m_code = args.front().text.toInt();
    } else if (cmd == u"pause") {
        cmdPause();
    } else if (cmd == u"cd" || cmd == u"chdir") {
        cmdCd(args);
    } else if (cmd == u"md" || cmd == u"mkdir") {
        cmdMd(args);
    } else if (cmd == u"del" || cmd == u"erase") {
        cmdDel(args);
    } else if (cmd == u"copy") {
        cmdCopyMove(args, false);
    } else if (cmd == u"move") {
        cmdCopyMove(args, true);
    } else if (cmd == u"dir") {
        cmdDir(args);
    } else {
        runProgram(tokens);
    }
    closeRedirects();
}

void Batch::cmdEcho(const QString& rest, bool redirected)
{
    int p = 0;
    const QString word = nextRaw(rest, p);
    const bool plainEcho = word.compare("echo", Qt::CaseInsensitive) == 0;
    const QString afterWord = rest.mid(p);
    const QString text = plainEcho ? afterWord.mid(afterWord.startsWith(' ') ? 1 : 0)
                                   : rest.mid(rest.indexOf(word) + 5);
    const QString t = text.trimmed().toLower();
    if (plainEcho && (t == u"off" || t == u"on")) {
        m_echo = t == u"on";
        return;
    }
    QString body = text;
    if (plainEcho && body.trimmed().isEmpty())
        body = m_echo ? "ECHO is on." : "ECHO is off.";
    // "echo done> file" and "echo done > file" write the same line.
    while (redirected && body.endsWith(' '))
        body.chop(1);
    write(1, {body});
}

void Batch::cmdPause()
{
    // Waits for a key where someone can press one (the batch window's terminal); with no
    // terminal to read (a hidden batch) it goes on at once. The last program's result stays.
    write(1, {"Press any key to continue . . . "});
    if (!isatty(STDIN_FILENO))
        return;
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
        write(1, {currentDir()});
        return;
    }
    if (path.size() == 2 && path.at(1) == ':') {
        // "cd X:" shows that drive's current folder.
        const QChar d = path.at(0).toUpper();
        write(1, {QString(d) + ":" + (m_dirs.value(d).isEmpty() ? "\\" : m_dirs.value(d))});
        return;
    }
    const QString full = absolute(path);
    if (!drives::find(full.at(0)) || !fs::dirExists(full)) {
        refuse("The system cannot find the path specified: " + path);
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
        refuse(kSyntax);
    for (const Token& t : args) {
        const QString full = absolute(t.text);
        if (!refusedPart(full).isEmpty())
            refuse("The filename, directory name, or volume label syntax is incorrect: " + t.text);
        else if (fs::exists(full))
            refuse("A subdirectory or file " + t.text + " already exists.");
        else if (!fs::makeDir(full))
            refuse("The system cannot create the folder " + t.text + ".");
    }
}

void Batch::cmdDel(const std::vector<Token>& args)
{
    // As in the old processor, a file not found or not deleted is said and leaves errorlevel as
    // it was; what it would not do at all is refused.
    bool any = false;
    for (const Token& t : args) {
        if (isSwitch(t.raw))
            continue;
        any = true;
        const QString full = absolute(t.text);
        if (fs::dirExists(full)) {
            // The old processor would empty the folder after a question; we never do.
            refuse("Not deleting the files of a folder: " + t.text);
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
        refuse(kSyntax);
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
        refuse(kSyntax);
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
        refuse("The system cannot find the file specified: " + paths.front());
        write(1, {"        0 file(s) " + verb + "."});
        return;
    }
    const bool intoFolder = fs::dirExists(dst);
    if (!intoFolder && sources.size() > 1) {
        refuse("Cannot " + QString(move ? "move" : "copy") + " several files onto one file: " + dst);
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
    write(1, {QString::number(done).rightJustified(9) + " file(s) " + verb + "."});
    // Any file not copied fails the command.
    if (done < sources.size())
        m_code = 1;
}

void Batch::cmdDir(const std::vector<Token>& args)
{
    bool nt = false, recursive = false, group = true, byName = false;
    struct Group {
        QString folder;             // Windows path
        std::vector<NamePattern> patterns;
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
            g->patterns.emplace_back(pattern);
        }
    }
    if (groups.empty())
        groups.push_back({currentDir(), {NamePattern("*")}});

    // The listing is handed on a folder at a time as the walk reads them.
    std::optional<dirListing::Writer> writer;
    int dirCount = 0;
    for (const Group& g : groups) {
        // A folder that does not exist lists nothing (never the current folder in its place).
        if (!fs::dirExists(g.folder))
            continue;
        if (!writer) {
            // The volume as it stands before any of the listing is written.
            const QChar letter = g.folder.at(0);
            const QString label = drives::volumeLabel(letter);
            writer.emplace(dirListing::Volume{letter, label, serialOf(letter, label), drives::freeBytes(letter)},
                           nt ? dirListing::Layout::NT : dirListing::Layout::Win9x, group, recursive,
                           [this](const QByteArray& part) { put(1, part); });
        }
        dirListing::WalkOptions options;
        options.recursive = recursive;
        options.shortNames = !nt;
        options.byName = byName;
        options.wanted = [&g](const QString& name) {
            return std::any_of(g.patterns.begin(), g.patterns.end(),
                               [&](const NamePattern& p) { return p.matches(name); });
        };
        dirListing::walkEach(g.folder, fs::host(g.folder), options, dirCount,
                             [&writer](const dirListing::Folder& f) { writer->folder(f); });
    }
    if (!writer) {
        refuse("File Not Found");
        return;
    }
    writer->finish(dirCount);
    if (!writer->anyFile())
        refuse("File Not Found");
}

void Batch::runProgram(const std::vector<Token>& tokens)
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
    m_code = runChild(program, args, fs::host(currentDir()));
}

int Batch::runChild(const QString& program, const QStringList& args, const QString& workDir)
{
    // Names go by their bytes: a name need not be text.
    std::vector<QByteArray> bytes{drives::hostBytes(program)};
    for (const QString& a : args)
        bytes.push_back(drives::hostBytes(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = drives::hostBytes(workDir);

    // What the program writes into a file comes through a pipe that the processor reads, so that
    // it sees whether the file took all of it.
    std::vector<int> readEnds, writeEnds;
    int nul = -1, started[2] = {-1, -1};
    const auto closeAll = [&] {
        for (std::vector<int>* ends : {&readEnds, &writeEnds})
            for (int& fd : *ends)
                if (fd >= 0)
                    ::close(std::exchange(fd, -1));
        for (int* fd : {&nul, &started[0], &started[1]})
            if (*fd >= 0)
                ::close(std::exchange(*fd, -1));
    };
    bool ready = ::pipe2(started, O_CLOEXEC) == 0;
    for (size_t i = 0; ready && i < m_files.size(); ++i) {
        int ends[2] = {-1, -1};
        ready = ::pipe2(ends, O_CLOEXEC) == 0;
        readEnds.push_back(ends[0]);
        writeEnds.push_back(ends[1]);
    }
    if (ready && (m_out.to == Stream::To::Nul || m_err.to == Stream::To::Nul)) {
        nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ready = nul >= 0;
    }
    if (!ready) {
        closeAll();
        fail("Could not start " + drives::toShown(program) + ": " + std::strerror(errno));
        return 1;
    }
    const auto fdOf = [&](const Stream& s) {
        switch (s.to) {
        case Stream::To::Out: return 1;
        case Stream::To::Err: return 2;
        case Stream::To::Nul: return nul;
        case Stream::To::File: return writeEnds[size_t(s.file)];
        }
        return 1;
    };
    const int outFd = fdOf(m_out), errFd = fdOf(m_err);
    const Handler fileSizeSignal = g_programsFileSizeSignal;
    std::fflush(nullptr);
    const pid_t processor = getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // The program ends with the batch: when the command processor is ended (the program
        // that started the batch stopped it, or its window was closed), nothing it started runs on.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != processor)
            _exit(1); // ended before the line above took hold
        // Copies first: one output may go where the other one is now.
        const int out = ::dup(outFd), err = ::dup(errFd);
        int failure = 0;
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            failure = errno;
        ::close(out);
        ::close(err);
        // The signals as a program started by a shell has them.
        std::signal(SIGPIPE, SIG_DFL);
        std::signal(SIGXFSZ, fileSizeSignal);
        if (failure == 0 && !dir.isEmpty() && ::chdir(dir.constData()) != 0)
            failure = errno;
        if (failure == 0) {
            ::execv(argv[0], argv.data());
            failure = errno;
        }
        (void)!::write(started[1], &failure, sizeof failure);
        _exit(127);
    }
    if (child < 0) {
        const int why = errno;
        closeAll();
        fail("Could not start " + drives::toShown(program) + ": " + std::strerror(why));
        return 1;
    }
    for (int* fd : {&nul, &started[1]})
        if (*fd >= 0)
            ::close(std::exchange(*fd, -1));
    for (int& fd : writeEnds)
        ::close(std::exchange(fd, -1));
    // The program started when the pipe closes at its start with nothing in it.
    int failure = 0;
    ssize_t told = 0;
    while ((told = ::read(started[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    // Passed on until the program's end: a program it left in the background that still holds
    // the pipe does not hold the batch (what waits in the pipe then is taken all the same).
    const int ended = readEnds.empty() ? -1 : int(::syscall(SYS_pidfd_open, child, 0));
    std::vector<pollfd> open;
    for (int fd : readEnds)
        open.push_back({fd, POLLIN, 0});
    if (ended >= 0)
        open.push_back({ended, POLLIN, 0});
    const auto take = [&](size_t i) {
        char block[65536];
        const ssize_t n = ::read(open[i].fd, block, sizeof block);
        if (n > 0) {
            m_files[i]->write(QByteArray(block, n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            return true;
        if (n < 0 && errno == EAGAIN)
            return false; // all that waits is taken
        if (n < 0)
            m_files[i]->lost(); // the file would lack what did not come
        open[i].fd = -1;
        return false;
    };
    bool programEnded = false;
    for (size_t left = readEnds.size(); left > 0 && !programEnded;) {
        if (::poll(open.data(), nfds_t(open.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < readEnds.size(); ++i)
            if (open[i].fd >= 0 && open[i].revents != 0 && !take(i) && open[i].fd < 0)
                --left;
        programEnded = ended >= 0 && open.back().revents != 0;
    }
    if (programEnded) {
        for (size_t i = 0; i < readEnds.size(); ++i) {
            if (open[i].fd < 0)
                continue;
            ::fcntl(open[i].fd, F_SETFL, ::fcntl(open[i].fd, F_GETFL) | O_NONBLOCK);
            while (open[i].fd >= 0 && take(i)) {
            }
        }
    }
    if (ended >= 0)
        ::close(ended);
    closeAll();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (told == sizeof failure) {
        fail("Could not start " + drives::toShown(program) + ": " + std::strerror(failure));
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
