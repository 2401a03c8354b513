#pragma once
#include "platform/cmd/script.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace fs {
class BlockWriter;
}

// One run of a batch file: the subset of the old command processor that the program writes.
// Commands run in order; a failing command reports on standard error and the next one runs.
// No shell is involved: outside programs get an argument list, and there is no "%" expansion
// and no "&", "|" or "&&" chaining.
//
// errorlevel: an outside program sets it to its exit code; a command of its own that fails
// sets it to 1 (a drive, folder or label not found, a folder not made, nothing copied, nothing
// listed, a redirection not written whole) and leaves it as it was when it works; a line
// refused sets it to 1, and a program that is not found to 9009. So a batch that ends on a
// line it could not run never reads as one that worked.
class Batch {
public:
    explicit Batch(const QStringList& lines);
    ~Batch();
    // Runs every command; the result is errorlevel at the end.
    int run();

    // The programs a batch runs meet a file size limit as the processor itself was started
    // (the processor ignores the signal from its start): the handler it was started with.
    using Handler = void (*)(int);
    static void programsFileSizeSignal(Handler handler);

private:
    struct Token {
        QString raw;    // as written, quotes included
        QString text;   // quotes removed
    };
    // Where one output of a command goes: the processor's own standard output or error, nowhere
    // ("nul"), or a file opened for the command.
    struct Stream {
        enum class To { Out, Err, Nul, File } to = To::Out;
        int file = -1; // index into m_files
    };
    class FileSink;

    void runCommand(const Command& c);
    void runPlain(const QString& text);
    void refuse(const QString& why);
    void goTo(const QString& label);

    // The redirections of a command taken off its text: false when the command cannot run (said,
    // errorlevel 1).
    bool openRedirects(const QString& text, QString& rest);
    // The command's end: each file it wrote is committed whole, or left as it was before the
    // command and errorlevel is 1.
    void closeRedirects();
    // The outputs: 1 standard output, 2 standard error.
    void put(int handle, const QByteArray& bytes);
    void write(int handle, const QStringList& lines);
    void fail(const QString& message) { write(2, {message}); }

    // Paths: a Windows path made absolute against the current drive and folder.
    QString absolute(const QString& path) const;
    QString currentDir() const;
    // Files of a folder matching a name pattern with "*" and "?" (Windows paths, sorted by name).
    QStringList match(const QString& pattern) const;

    void cmdEcho(const QString& rest, bool redirected);
    void cmdCd(const std::vector<Token>& args);
    void cmdMd(const std::vector<Token>& args);
    void cmdDel(const std::vector<Token>& args);
    void cmdCopyMove(const std::vector<Token>& args, bool move);
    void cmdDir(const std::vector<Token>& args);
    void cmdPause();
    void runProgram(const std::vector<Token>& tokens);
    // Starts the program with the command's outputs, passes on what it writes into files, and
    // gives its exit code (1 when it could not start or was ended by a signal).
    int runChild(const QString& program, const QStringList& args, const QString& workDir);

    QStringList m_lines;
    std::vector<Command> m_commands;
    size_t m_at = 0;      // the top-level command that runs
    qsizetype m_jump = -1; // where a goto goes on, or -1
    QChar m_drive;                     // current drive letter
    QHash<QChar, QString> m_dirs;      // current folder of each drive ("\Music", "" for the root)

    // The outputs of the command that runs and the files they write.
    Stream m_out, m_err{Stream::To::Err};
    std::vector<std::unique_ptr<FileSink>> m_files;

    bool m_echo = true;
    bool m_exit = false;
    int m_code = 0;
};
