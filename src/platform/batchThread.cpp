#include "platform/batchThread.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <csignal>
#include <set>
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

// Reads /proc/<pid>/stat: the state letter and the process group; false when the process is gone.
bool processState(const QString& pid, char& state, pid_t& group)
{
    QFile f("/proc/" + pid + "/stat");
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return false;
    state = fields[0].at(0);
    group = static_cast<pid_t>(fields[2].toLongLong());
    return true;
}

QStringList processNumbers()
{
    QStringList numbers;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.isEmpty() && name.front().isDigit())
            numbers << name;
    return numbers;
}

// True while a process of one of the groups runs (a process that has ended but was not yet
// collected by its parent runs no more).
bool anyAlive(const std::set<pid_t>& groups)
{
    for (const QString& pid : processNumbers()) {
        char state = 0;
        pid_t group = 0;
        if (processState(pid, state, group) && groups.count(group) && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

// Sends the signal to every group and waits, a while at most, until none of their processes runs.
bool signalAndWait(const std::set<pid_t>& groups, int signal, int msecs)
{
    for (pid_t g : groups)
        kill(-g, signal);
    QElapsedTimer clock;
    clock.start();
    while (anyAlive(groups)) {
        if (clock.elapsed() > msecs)
            return false;
        usleep(10000);
    }
    return true;
}

}

// One run of a batch: what is needed to end it, also after its object has gone (a run is known
// until the batch has ended and its files are removed).
struct batchThread::Run {
    qint64 pid = 0;    // the command processor, or the terminal it runs in
    QString lock;      // the lock file (a Windows path)
    QString batch;     // the batch file (a Windows path)
    bool stopped = false;
    bool done = false; // ended, its files removed
};

namespace {
std::vector<std::shared_ptr<batchThread::Run>> g_runs; // the runs not yet done

void forget(const std::shared_ptr<batchThread::Run>& run)
{
    std::erase(g_runs, run);
}

// Ends the command processors of the runs and every program they started. A run whose batch
// has ended already (its lock file is gone) has nothing left to end.
void endProcesses(const std::vector<std::shared_ptr<batchThread::Run>>& runs)
{
    std::set<pid_t> groups;
    QSet<QString> batches;
    const pid_t own = getpgrp();
    for (const auto& run : runs) {
        if (!fs::fileExists(run->lock))
            continue;
        batches.insert(QFileInfo(fs::host(run->batch)).absoluteFilePath());
        // A detached process runs in a session of its own, and the programs the batch runs stay
        // in its process group. A group that is not its own (the process has gone and the
        // number was reused) is left alone.
        const pid_t pid = static_cast<pid_t>(run->pid);
        const pid_t group = pid > 0 ? getpgid(pid) : -1;
        if (group > 1 && group != own && getsid(pid) == group)
            groups.insert(group);
    }
    if (batches.isEmpty())
        return;
    // The command processor of the batch, wherever it runs: a terminal gives it a session of
    // its own, which ending the terminal does not end at once.
    for (const QString& pid : processNumbers()) {
        QFile f("/proc/" + pid + "/cmdline");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.size() < 2 || QFileInfo(QString::fromLocal8Bit(args[0])).fileName() != "vqcmd")
            continue;
        QString batch;
        for (const QByteArray& a : args)
            if (!a.isEmpty())
                batch = QString::fromLocal8Bit(a);
        if (!batches.contains(QFileInfo(batch).absoluteFilePath()))
            continue;
        const pid_t group = getpgid(static_cast<pid_t>(pid.toLongLong()));
        if (group > 1 && group != own)
            groups.insert(group);
    }
    if (groups.empty())
        return;
    if (!signalAndWait(groups, SIGTERM, 2000))
        signalAndWait(groups, SIGKILL, 1000);
}

// The files of an ended run go.
void removeFiles(batchThread::Run& run)
{
    fs::remove(run.lock);
    fs::remove(run.batch);
    run.done = true;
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

bool batchThread::ending() { return Application::programEnded(); }

bool batchThread::launch(const QString& strCommand, double maxAgeInSeconds)
{
    // Nothing starts once the program is ending (its work files are going).
    if (ending())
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
    m_run = std::make_shared<Run>();
    m_run->lock = lock;
    m_run->batch = batchFile();
    if (!start(batchShown())) {
        logError("launch", "cannot start the command processor for " + batchFile());
        m_lockWatch.reset();
        fs::remove(lock);
        fs::remove(batchFile());
        m_run.reset();
        return false;
    }
    g_runs.push_back(m_run);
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
    m_run->pid = pid;
    return true;
}

void batchThread::stop()
{
    if (!m_run || m_run->done)
        return;
    endProcesses({m_run});
    m_run->stopped = true;
    cleanUp();
}

bool batchThread::stopped() const { return m_run && m_run->stopped; }

void batchThread::endAll()
{
    const std::vector<std::shared_ptr<Run>> runs = std::exchange(g_runs, {});
    endProcesses(runs);
    for (const std::shared_ptr<Run>& run : runs) {
        run->stopped = true;
        removeFiles(*run);
    }
}

bool batchThread::isOpen()
{
    if (!m_run)
        return false; // never started
    if (m_run->done) {
        // Ended from outside (endAll): what is left is this object's own part.
        if (m_lockWatch) {
            m_lockWatch.reset();
            busy(Busy::Ended, m_command);
        }
        return false;
    }
    if (ending()) {
        stop();
        return false;
    }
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
                endProcesses({m_run});
                start(true);
                return true;
            }
            if (answer == dialogs::vbNo) {
                waitStartSecond = secondOfDay();
                m_waitStartTick = rt::tickCount();
                return true;
            }
            // Moving on ends what the batch was doing: nothing of it goes on behind the program.
            stop();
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
    // The program's end ended the wait: the batch ends with it.
    if (m_run && !m_run->done)
        stop();
}

void batchThread::cleanUp()
{
    if (!m_run || m_run->done)
        return;
    m_lockWatch.reset();
    forget(m_run);
    removeFiles(*m_run);
    doEvents();
    busy(Busy::Ended, m_command);
}
