#include "platform/batchThread.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

namespace {

int secondOfDay() { return int(rt::intPart(rt::timer())); }

// The seconds-since-midnight clock as a single-precision number text (up to 7 digits).
QString singleText(double seconds)
{
    return rt::str(QString::number(double(float(seconds)), 'g', 7).toDouble());
}

// A terminal to show a batch window in, when there is a screen to show it on.
QString terminalProgram()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
        return QString();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    QString terminal = QStandardPaths::findExecutable("x-terminal-emulator");
    if (terminal.isEmpty())
        terminal = QStandardPaths::findExecutable("xterm");
    return terminal;
}

}

batchThread::batchThread() = default;

batchThread::~batchThread() = default;

QString batchThread::lockFile() const { return App::Path() + "\\~" + id + ".lck"; }
QString batchThread::batchFile() const { return App::Path() + "\\thread" + id + ".bat"; }

QString batchThread::makeID()
{
    rt::randomize(rt::timer());
    QString candidate;
    for (int i = 0; i < 10000; ++i) {
        candidate = QString::number(qint64(rt::intPart(rt::rnd() * 99999999.0 + 10000000.0))) + singleText(rt::timer());
        if (!fs::fileExists(App::Path() + "\\~" + candidate + ".lck"))
            return candidate;
    }
    logError("makeID", "got hung up trying to make an ID number.");
    return candidate;
}

bool batchThread::launch(const QString& strCommand, double maxAgeInSeconds)
{
    // Nothing starts once the program has ended (its work files are gone already).
    if (Application::programEnded())
        return false;
    id = makeID();
    m_command = strCommand;
    const QString lock = lockFile();
    if (!textfile::writeLines(lock, {rt::timeText()})) {
        logError("launch", "cannot write " + lock);
        return false;
    }
    // Watched from before the batch starts, so that its end is never missed. Where the file
    // system cannot tell, the look once a second remains.
    m_lockChanged = false;
    m_lockWatch = std::make_unique<QFileSystemWatcher>();
    m_lockWatch->addPath(fs::host(lock));
    QObject::connect(m_lockWatch.get(), &QFileSystemWatcher::fileChanged, [this] { m_lockChanged = true; });
    const QStringList lines = {strCommand, ":killLockFile", "del \"" + lock + "\"",
                               "if exist \"" + lock + "\" (goto killLockFile)"};
    if (!textfile::writeLines(batchFile(), lines)) {
        logError("launch", "cannot write " + batchFile());
        m_lockWatch.reset();
        fs::remove(lock);
        return false;
    }
    maxAge = maxAgeInSeconds;
    if (!start(batchShown())) {
        logError("launch", "cannot start the command processor for " + batchFile());
        m_lockWatch.reset();
        fs::remove(lock);
        fs::remove(batchFile());
        return false;
    }
    busy(Busy::Started, strCommand);
    waitStartSecond = secondOfDay();
    m_waitStartTick = rt::tickCount();
    return true;
}

bool batchThread::start(bool shown)
{
    // The command processor is built beside the programs; test programs live in a sibling folder.
    QString vqcmd = App::binDir() + "/vqcmd";
    if (!QFileInfo(vqcmd).isExecutable())
        vqcmd = QStandardPaths::findExecutable("vqcmd", {App::binDir() + "/../bin"});
    if (vqcmd.isEmpty())
        vqcmd = QStandardPaths::findExecutable("vqcmd");
    if (vqcmd.isEmpty())
        return false;
    const QString batch = fs::host(batchFile());
    QProcess p;
    QStringList args{batch};
    QString program = vqcmd;
    if (shown) {
        const QString terminal = terminalProgram();
        if (!terminal.isEmpty()) {
            program = terminal;
            args = QStringList{"-e", vqcmd, batch};
        }
    }
    // The command processor sees the program's own drive map and program folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELLOQUIN_DRIVES", drives::serialize());
    env.insert("VELLOQUIN_HOME", App::hostPath());
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(App::hostPath());
    if (program == vqcmd) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
    }
    p.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        return false;
    m_pid = pid;
    return true;
}

void batchThread::stopProcesses()
{
    if (m_pid <= 0)
        return;
    // A detached process runs in a session of its own, and the programs the batch runs stay in
    // its process group: the group is ended as a whole. A group that is not its own (the
    // process has gone and the number was reused) is left alone.
    const pid_t pid = static_cast<pid_t>(m_pid);
    m_pid = 0;
    const pid_t group = getpgid(pid);
    if (group > 0 && group != getpgrp() && getsid(pid) == group)
        kill(-group, SIGTERM);
}

bool batchThread::isOpen()
{
    try {
        const int now = secondOfDay();
        if (lastLookSecond < 1)
            lastLookSecond = now;
        if (now == lastLookSecond && !m_lockChanged)
            return true;
        m_lockChanged = false;
        busy(Busy::Looked, m_command);
        lastLookSecond = now;
        {
            QFile f(fs::host(lockFile()));
            if (!f.open(QIODevice::ReadOnly)) {
                cleanUp();
                return false;
            }
        }
        const double waited = double(rt::tickCount() - m_waitStartTick) / 1000.0;
        if (maxAge > 0 && waited > maxAge) {
            const QString text =
                QStringList{"I think something went wrong, I've been waiting for a thread to finish up for quite some time.  What should I do? ",
                            "   YES = Start the tread again", "    NO = Wait a while longer",
                            "CANCEL = Cancel the thread and move on"}
                    .join("\r\n");
            const int answer = dialogs::msgBox(text, dialogs::vbYesNoCancel, questionTitle());
            if (answer == dialogs::vbYes) {
                waitStartSecond = secondOfDay();
                m_waitStartTick = rt::tickCount();
                stopProcesses();
                start(true);
                return true;
            }
            if (answer == dialogs::vbNo) {
                waitStartSecond = secondOfDay();
                m_waitStartTick = rt::tickCount();
                return true;
            }
            // Moving on ends what the batch was doing: nothing of it goes on behind the program.
            stopProcesses();
            cleanUp();
            return false;
        }
        return true;
    } catch (...) {
        cleanUp();
        return false;
    }
}

void batchThread::wait()
{
    waitWhile([this] { return isOpen(); });
}

void batchThread::cleanUp()
{
    m_lockWatch.reset();
    doEvents();
    fs::remove(lockFile());
    fs::remove(batchFile());
    busy(Busy::Ended, m_command);
}
