#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace fs {
class BlockWriter;
}

// One run of a batch file: the subset of the old command processor that the program writes.
// Lines run in order; a failing line reports on standard error and the next line runs.
// No shell is involved: outside programs get an argument list, and there is no "%" expansion
// and no "&", "|" or "&&" chaining.
class Batch {
public:
    explicit Batch(const QStringList& lines);
    ~Batch();
    // Runs every line; the result is the exit code of the last outside program (0 otherwise).
    int run();

private:
    struct Token {
        QString raw;    // as written, quotes included
        QString text;   // quotes removed
    };
    // Output of one line: standard output, or a file opened by ">" or ">>".
    struct Output {
        QString hostPath;  // "" for standard output
        bool append = false;
    };

    void runLine(const QString& line, int& next);
    bool split(const QString& line, std::vector<Token>& tokens, Output& out);
    void write(const Output& out, const QStringList& lines);
    // The bytes a line sends to its redirect (see m_aside).
    void toRedirect(const QByteArray& bytes);
    // The line's end: its redirect is committed whole, or the file is left as it was before the
    // line and errorlevel is 1.
    void endRedirect(const Output& out);
    void fail(const QString& message);

    // Paths: a Windows path made absolute against the current drive and folder.
    QString absolute(const QString& path) const;
    QString currentDir() const;
    // Files of a folder matching a name pattern with "*" and "?" (Windows paths, sorted by name).
    QStringList match(const QString& pattern) const;

    void cmdCd(const std::vector<Token>& args);
    void cmdMd(const std::vector<Token>& args);
    void cmdDel(const std::vector<Token>& args);
    void cmdCopyMove(const std::vector<Token>& args, bool move);
    void cmdDir(const std::vector<Token>& args, const Output& out);
    void cmdIf(const QString& rest, int& next);
    void runProgram(const std::vector<Token>& tokens, const Output& out);
    // Runs a program whose arguments hold names that are not text, each by its bytes; its exit code.
    int runByBytes(const QString& program, const QStringList& args, const QString& workDir, const Output& out);

    QStringList m_lines;
    QHash<QString, int> m_labels;      // lower case label -> line index
    QChar m_drive;                     // current drive letter
    QHash<QChar, QString> m_dirs;      // current folder of each drive ("\Music", "" for the root)
    // The redirect of the line that runs. ">" writes into a file aside that replaces the target
    // once the line has written all of it; ">>" appends to the target and takes back what it
    // appended when any of it could not be written. Either way a file that cannot be written
    // whole stays as it was.
    std::unique_ptr<fs::BlockWriter> m_aside;
    int m_appendFd = -1;
    qint64 m_appendFrom = 0;    // the length of the ">>" target before the line
    qint64 m_appended = 0;      // bytes the line appended
    bool m_appendMade = false;  // the ">>" target was made by the line
    bool m_redirectFailed = false;

    bool m_echo = true;
    bool m_exit = false;
    int m_code = 0;
};
