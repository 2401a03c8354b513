#include "platform/shell.h"
#include "platform/registry.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace shell {

namespace {

Starter g_starter;
Opener g_opener;

// How long the desktop's opener may take to say that no program takes a file (it starts a
// number of helper programs to find one: seconds on a busy machine).
constexpr int kOpenerWaitMs = 10000;
int g_openerWaitMs = kOpenerWaitMs;

// An unsigned number of `size` bytes at `at` in the file's byte order; false past the end.
bool readNumber(const QByteArray& b, qint64 at, int size, bool bigEndian, quint64& out)
{
    if (at < 0 || at + size > b.size())
        return false;
    out = 0;
    for (int i = 0; i < size; ++i) {
        const quint64 byte = quint8(b[int(at + (bigEndian ? i : size - 1 - i))]);
        out = (out << 8) | byte;
    }
    return true;
}

// The first bytes of the running program's own file, to compare a program's kind with.
const QByteArray& ownHeader()
{
    static const QByteArray header = [] {
        QFile f(QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString("/proc/self/exe"));
        return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
    }();
    return header;
}

}

QString programFile(const QString& windowsPath)
{
    const QString exact = fs::host(windowsPath);
    if (!exact.isEmpty() && QFileInfo(exact).isFile())
        return exact;
    if (!windowsPath.endsWith(".exe", Qt::CaseInsensitive))
        return QString();
    const QString bare = fs::host(windowsPath.left(windowsPath.size() - 4));
    if (!bare.isEmpty() && QFileInfo(bare).isFile())
        return bare;
    return QString();
}

namespace {
// The started program reads how to show its first window from its environment, as a Windows
// program reads it from its start-up information.
const char* const kShowVariable = "VELLOQUIN_SHOW";
}

bool startProgram(const QString& windowsPath, const QStringList& args, Show show)
{
    const QString program = programFile(windowsPath);
    if (program.isEmpty())
        return false;
    // The program started (the updater, another copy of this one) reads the settings as this
    // one has changed them.
    registry::waitWritten();
    if (g_starter)
        return g_starter(program, args, App::hostPath(), show);
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(App::hostPath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(kShowVariable);
    if (show == Show::Minimised)
        env.insert(kShowVariable, "minimised");
    p.setProcessEnvironment(env);
    return p.startDetached();
}

bool startedMinimised() { return qgetenv(kShowVariable) == "minimised"; }

bool isProgramForThisMachine(const QByteArray& b)
{
    // ELF: magic, class (1 = 32-bit, 2 = 64-bit), byte order (1 little, 2 big), type, machine.
    if (b.size() < 52 || !b.startsWith("\x7f" "ELF"))
        return false;
    const int cls = quint8(b[4]);
    const int order = quint8(b[5]);
    if ((cls != 1 && cls != 2) || (order != 1 && order != 2))
        return false;
    const bool big = order == 2;
    const bool wide = cls == 2;
    quint64 type = 0, machine = 0;
    readNumber(b, 16, 2, big, type);
    readNumber(b, 18, 2, big, machine);
    if (type != 2 && type != 3) // an executable or a position-independent one
        return false;
    const QByteArray& own = ownHeader();
    if (own.size() >= 20 && own.startsWith("\x7f" "ELF")) {
        if (own[4] != b[4] || own[5] != b[5] || own[18] != b[18] || own[19] != b[19])
            return false;
    }
    // Every segment and the section table must lie inside the file: a cut-off download fails here.
    const int word = wide ? 8 : 4;
    quint64 phoff = 0, phentsize = 0, phnum = 0, shoff = 0, shentsize = 0, shnum = 0;
    const bool header = readNumber(b, wide ? 32 : 28, word, big, phoff) &&
                        readNumber(b, wide ? 40 : 32, word, big, shoff) &&
                        readNumber(b, wide ? 54 : 42, 2, big, phentsize) &&
                        readNumber(b, wide ? 56 : 44, 2, big, phnum) &&
                        readNumber(b, wide ? 58 : 46, 2, big, shentsize) &&
                        readNumber(b, wide ? 60 : 48, 2, big, shnum);
    if (!header || phnum == 0 || phentsize < quint64(wide ? 56 : 32))
        return false;
    const quint64 size = quint64(b.size());
    if (phoff > size || phnum * phentsize > size - phoff)
        return false;
    for (quint64 i = 0; i < phnum; ++i) {
        const qint64 at = qint64(phoff + i * phentsize);
        quint64 offset = 0, fileSize = 0;
        if (!readNumber(b, at + (wide ? 8 : 4), word, big, offset) ||
            !readNumber(b, at + (wide ? 32 : 16), word, big, fileSize))
            return false;
        if (offset > size || fileSize > size - offset)
            return false;
    }
    if (shoff != 0 && (shoff > size || shnum * shentsize > size - shoff))
        return false;
    return true;
}

void setStarter(Starter starter) { g_starter = std::move(starter); }

bool openWithDesktop(const QString& target)
{
    const QString opener = QStandardPaths::findExecutable("xdg-open");
    if (opener.isEmpty())
        return QDesktopServices::openUrl(target.startsWith('/') ? QUrl::fromLocalFile(target) : QUrl(target));
    // The opener tells by its exit whether a program took the target; on some desktops it runs
    // that program itself and ends only with it, so one still running after a while has found it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QEventLoop wait;
    QObject::connect(process, &QProcess::finished, &wait, &QEventLoop::quit);
    QObject::connect(process, &QProcess::errorOccurred, &wait, &QEventLoop::quit);
    QTimer::singleShot(g_openerWaitMs, &wait, &QEventLoop::quit);
    process->start(opener, {target});
    if (process->state() != QProcess::NotRunning)
        wait.exec();
    if (process->state() != QProcess::NotRunning) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool taken = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                       process->error() == QProcess::UnknownError;
    process->deleteLater();
    return taken;
}

bool openDocument(const QString& addressOrPath)
{
    const QString text = addressOrPath.trimmed();
    if (text.isEmpty())
        return false;
    // A Windows path ("C:\...") is a file or folder; anything else with a scheme is an address.
    const bool isPath = text.size() >= 2 && text[1] == u':' && text[0].isLetter();
    QString target = text;
    if (isPath) {
        target = fs::host(text);
        if (target.isEmpty() || !fs::exists(text))
            return false;
        // A name that is not text goes as the address of its bytes.
        if (drives::holdsBytes(target))
            target = QString::fromLatin1(drives::fileUrl(target));
    }
    if (g_opener)
        return g_opener(target);
    return openWithDesktop(target);
}

void setOpener(Opener opener) { g_opener = std::move(opener); }

void setOpenerWait(int msecs) { g_openerWaitMs = msecs > 0 ? msecs : kOpenerWaitMs; }

}
