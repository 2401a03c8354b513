#include "platform/batchThread.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/lease.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int secondOfDay() { return int(rt::intPart(rt::timer())); }

// A batch's command as one line of the log.
QString oneLine(QString command)
{
    command.replace(QLatin1String("\r\n"), QLatin1String(" / ")).replace(u'\r', u' ').replace(u'\n', u' ');
    return command;
}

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

// The arguments of a running process, its program first; empty when it is gone.
QStringList commandLine(pid_t pid)
{
    QFile f("/proc/" + QString::number(pid) + "/cmdline");
    QStringList args;
    if (!f.open(QIODevice::ReadOnly))
        return args;
    for (const QByteArray& a : f.readAll().split('\0'))
        if (!a.isEmpty())
            args << QString::fromLocal8Bit(a);
    return args;
}

// A process is known by a process file descriptor (pidfd), never by its number alone: the
// number of a process that has ended may be given to any other process, while the descriptor
// stays with the process it was taken for, and a signal sent through it reaches that process
// or nothing.
int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// False on a system without process descriptors (before Linux 5.3).
bool processDescriptorsWork()
{
    static const bool work = [] {
        const int fd = pidfdOpen(getpid());
        if (fd >= 0)
            close(fd);
        return fd >= 0 || errno != ENOSYS;
    }();
    return work;
}

// Starts a program as a child of this process, its output (unless `keepOutput`) and input on
// /dev/null, in `folder`; its number, or 0 when it could not be started. A child keeps its
// number until this process collects it, so the number taken here is the child's own until its
// end has been seen: nothing has to be guessed from what runs at that number.
pid_t startChild(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 const QString& folder, bool keepOutput)
{
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envBytes;
    for (const QString& e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray where = QFile::encodeName(folder);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    // The child starts as a shell would start it: no signal blocked, a broken pipe fatal.
    sigset_t none, broken;
    sigemptyset(&none);
    sigemptyset(&broken);
    sigaddset(&broken, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &broken);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? 0 : pid;
}

// Children whose end was not yet seen when their run let go of them: collected later, so that
// none stays behind as an ended process that nobody collects.
std::vector<pid_t> g_uncollected;

// Collects the child when it has ended: true then, with `killed` telling whether a signal ended it.
bool collect(pid_t pid, bool& killed)
{
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG) != 0)
        return errno == ECHILD; // collected already: nothing more to learn
    if (info.si_pid != pid)
        return false; // runs on
    killed = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    return true;
}

void collectLeftovers()
{
    bool killed = false;
    std::erase_if(g_uncollected, [&killed](pid_t pid) { return collect(pid, killed); });
}

// Sends through the descriptor, to the process or (scope "group") to the process group it
// leads. The kernel reaches the group through the process's own entry, not its number: a group
// formed later under the same number is not reached.
constexpr unsigned kProcessGroup = 1u << 2; // PIDFD_SIGNAL_PROCESS_GROUP
bool pidfdSignal(int fd, int signal, unsigned scope = 0)
{
    return syscall(SYS_pidfd_send_signal, fd, signal, nullptr, scope) == 0;
}

// True once the process of the descriptor has ended.
bool hasEnded(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// True when the arguments are those of the command processor running this batch file (its last
// argument; the batch file's name is drawn at random for each run).
bool runsBatch(const QStringList& args, const QString& batchHost)
{
    return args.size() >= 2 && QFileInfo(args.front()).fileName() == "vqcmd" &&
           QFileInfo(args.back()).absoluteFilePath() == batchHost;
}

// The command processor that runs this batch file under a terminal (it is the terminal's child,
// not ours); -1 when none runs it yet. The descriptor is taken first, and the process found
// alive through it after its command line was read again, so the command line read was that
// process's own. One that has not yet shown its command line is found at a later look.
int findProcessor(const QString& batchHost, pid_t& pid)
{
    for (const QString& number : processNumbers()) {
        const pid_t candidate = static_cast<pid_t>(number.toLongLong());
        if (!runsBatch(commandLine(candidate), batchHost))
            continue;
        const int fd = pidfdOpen(candidate);
        if (fd < 0)
            continue;
        if (!runsBatch(commandLine(candidate), batchHost) || hasEnded(fd)) {
            close(fd);
            continue;
        }
        pid = candidate;
        return fd;
    }
    return -1;
}

// One process to end, with the process group it leads: the command processor with the
// programs it runs, or the terminal it runs in.
struct Target {
    int fd;
    pid_t pid;
};

// Signals the process's group, or the process alone where it leads no group.
void signalTarget(const Target& t, int signal)
{
    if (!pidfdSignal(t.fd, signal, kProcessGroup))
        pidfdSignal(t.fd, signal);
}

// True while the process runs, or a process of its group does (one that has ended but was not
// yet collected by its parent runs no more). The members are told by the group's number only
// while the group is known to exist: its number is not given to another process meanwhile.
bool targetRuns(const Target& t)
{
    if (!hasEnded(t.fd))
        return true;
    if (!pidfdSignal(t.fd, 0, kProcessGroup))
        return false;
    for (const QString& pid : processNumbers()) {
        char state = 0;
        pid_t group = 0;
        if (processState(pid, state, group) && group == t.pid && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

// Signals every target and waits, a while at most, until none of them runs.
bool signalAndWait(const std::vector<Target>& targets, int signal, int msecs)
{
    for (const Target& t : targets) {
        signalTarget(t, signal);
        // A process held where it is (stopped) takes the signal only once it goes on.
        if (signal != SIGKILL)
            signalTarget(t, SIGCONT);
    }
    QElapsedTimer clock;
    clock.start();
    while (std::any_of(targets.begin(), targets.end(), targetRuns)) {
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
    QString lock;      // the lock file (a Windows path)
    QString batch;     // the batch file (a Windows path)
    QStringList workFiles; // removed when the program's end stops the batch
    bool stopped = false;
    bool lost = false; // the command processor ended before the batch's last line
    bool done = false; // ended, its files removed
    // The process started for the batch, a child of this process: the command processor, or
    // the terminal it runs in. Its descriptor is -1 where the system has none.
    int startedFd = -1;
    pid_t startedPid = 0;
    bool collected = false; // its end was seen and it was collected
    bool killed = false;    // a signal ended it
    bool inTerminal = false;
    // Under a terminal, the command processor once it was found running the batch.
    int processorFd = -1;
    pid_t processorPid = 0;
    // Under a terminal: when the terminal was first seen ended with no command processor
    // found (a terminal may hand its command to a terminal server and end); -1 while not.
    qint64 terminalGoneTick = -1;
    // False where the system cannot tell (no process descriptors): then the lock file alone
    // tells whether the batch runs, and nothing is signalled.
    bool watched = true;
    // The lease on the lock file (see launch); -1 once let go.
    int lockFd = -1;

    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() { release(); }
    // Lets go of the processes taken (and, unless `keepLease`, of the lease on the lock file);
    // the started child is collected now or, when it runs on, later.
    void release(bool keepLease = false)
    {
        if (startedPid > 0 && !collected && !collect(startedPid, killed))
            g_uncollected.push_back(startedPid);
        startedPid = 0;
        collectLeftovers();
        for (int* fd : {&startedFd, &processorFd, &lockFd})
            if (*fd >= 0 && !(keepLease && fd == &lockFd)) {
                close(*fd);
                *fd = -1;
            }
    }
    QString batchHost() const { return QFileInfo(fs::host(batch)).absoluteFilePath(); }

    // Takes the command processor that runs the batch under a terminal, once it runs.
    void findOwnProcessor()
    {
        if (inTerminal && processorFd < 0)
            processorFd = findProcessor(batchHost(), processorPid);
    }
    // True once the started child has ended; it is collected then, and `killed` tells how.
    bool startedEnded()
    {
        if (collected)
            return true;
        if (startedPid <= 0)
            return true;
        if (startedFd >= 0 && !hasEnded(startedFd))
            return false;
        collected = collect(startedPid, killed);
        return collected;
    }
    // True once the command processor has ended: what it left behind (its lock file, a
    // terminal window) does not keep the batch running.
    bool processorGone()
    {
        if (!watched)
            return false;
        if (!inTerminal)
            return startedEnded();
        findOwnProcessor();
        if (processorFd >= 0)
            return hasEnded(processorFd);
        if (!startedEnded()) {
            terminalGoneTick = -1;
            return false;
        }
        if (terminalGoneTick < 0)
            terminalGoneTick = rt::tickCount();
        return rt::tickCount() - terminalGoneTick >= 5000;
    }
    // True while the command processor is known to run (it was taken and has not ended).
    bool processorRuns()
    {
        if (!watched)
            return false;
        findOwnProcessor();
        if (!inTerminal)
            return !startedEnded();
        return processorFd >= 0 && !hasEnded(processorFd);
    }
    // The processes to end for the batch, each known by its descriptor.
    std::vector<Target> targets()
    {
        std::vector<Target> list;
        findOwnProcessor();
        if (processorFd >= 0)
            list.push_back({processorFd, processorPid});
        if (startedFd >= 0)
            list.push_back({startedFd, startedPid});
        return list;
    }
};

namespace {
std::vector<std::shared_ptr<batchThread::Run>> g_runs; // the runs not yet done

void forget(const std::shared_ptr<batchThread::Run>& run)
{
    std::erase(g_runs, run);
}

// Ends the command processors of the runs and every program they started. A run whose batch
// has ended already (its lock file is gone and its command processor ended by itself) has
// nothing left to end. Only the processes taken for a run are signalled (the command processor runs in a session
// and process group of its own, with the programs of the batch): never a process by a number
// that may be another's now.
void endProcesses(const std::vector<std::shared_ptr<batchThread::Run>>& runs)
{
    std::vector<Target> targets;
    for (const auto& run : runs) {
        if (!fs::fileExists(run->lock) && !run->processorRuns() && !run->killed)
            continue;
        for (const Target& t : run->targets())
            targets.push_back(t);
    }
    if (targets.empty())
        return;
    if (!signalAndWait(targets, SIGTERM, 2000))
        signalAndWait(targets, SIGKILL, 1000);
}

// The files of an ended run go.
void removeFiles(batchThread::Run& run)
{
    fs::remove(run.lock);
    fs::remove(run.batch);
    run.release();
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

bool batchThread::inUse(const QString& file)
{
    const qsizetype cut = std::max(file.lastIndexOf(u'\\'), file.lastIndexOf(u'/')) + 1;
    const QString folder = file.left(cut), name = file.mid(cut);
    QString lock;
    if (name.startsWith(u'~') && name.endsWith(u".lck", Qt::CaseInsensitive))
        lock = file;
    else if (name.size() > 10 && name.startsWith(u"thread", Qt::CaseInsensitive) && name.endsWith(u".bat", Qt::CaseInsensitive))
        lock = folder + "~" + name.mid(6, name.size() - 10) + ".lck";
    else
        return false;
    return lease::held(fs::host(lock));
}

bool batchThread::launch(const QString& strCommand, double maxAgeInSeconds)
{
    // Nothing starts once the program is ending (its work files are going).
    if (ending())
        return false;
    id = makeID();
    m_command = strCommand;
    const QString lock = lockFile();
    // The run holds a lease on its lock file until the batch has ended: another copy of the
    // program sharing the folder tells it from a lock file that a dead run left.
    const int lockFd = lease::create(fs::host(lock), (rt::timeText() + "\r\n").toUtf8());
    if (lockFd < 0) {
        logError("launch", "cannot write " + drives::toShown(lock));
        return false;
    }
    // Watched from before the batch starts, so that its end is never missed. Where the file
    // system cannot tell, the look once a second remains.
    m_lookNow = false;
    m_lockWatch = std::make_unique<QFileSystemWatcher>();
    m_lockWatch->addPath(fs::host(lock));
    QObject::connect(m_lockWatch.get(), &QFileSystemWatcher::fileChanged, [this] { m_lookNow = true; });
    const QStringList lines = {strCommand, ":killLockFile", "del \"" + lock + "\"",
                               "if exist \"" + lock + "\" (goto killLockFile)"};
    // The batch's bytes go onto the disk (a busy disk may take a good while) as the window
    // answers, as it does while the batch runs.
    const bool endedBefore = Application::programEnded();
    fs::BlockWriter batch(batchFile());
    const bool written = batch.write(textfile::encodeLines(lines)) && batch.commit([] { doEvents(); });
    const bool endedMeanwhile = !endedBefore && Application::programEnded();
    if (!written || endedMeanwhile) {
        if (written)
            fs::remove(batchFile()); // the program ended meanwhile: the batch is not started
        else
            logError("launch", "cannot write " + drives::toShown(batchFile()));
        m_lockWatch.reset();
        fs::remove(lock);
        lease::release(lockFd);
        return false;
    }
    maxAge = maxAgeInSeconds;
    m_run = std::make_shared<Run>();
    m_run->lockFd = lockFd;
    m_run->lock = lock;
    m_run->batch = batchFile();
    m_run->workFiles = m_workFiles;
    if (!start(batchShown())) {
        logError("launch", "cannot start the command processor for " + drives::toShown(batchFile()));
        m_lockWatch.reset();
        fs::remove(lock);
        fs::remove(batchFile());
        m_run.reset();
        return false;
    }
    watchProcessor();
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
    // What an earlier start of this run left (the start again of an overdue batch) is let go.
    m_processorWatch.reset();
    m_terminalWatch.reset();
    m_run->release(true);
    m_run->terminalGoneTick = -1;
    m_run->inTerminal = program != vqcmd;
    m_run->collected = false;
    m_run->killed = false;
    // The process is a child of this one: its number stays its own until its end is seen, so
    // it is taken by its number alone, also when it has ended already or has not yet shown what
    // it runs.
    const pid_t pid = startChild(program, args, env, App::hostPath(), m_run->inTerminal);
    if (pid <= 0)
        return false;
    m_run->startedPid = pid;
    m_run->startedFd = pidfdOpen(pid);
    m_run->watched = processDescriptorsWork();
    return true;
}

void batchThread::watchProcessor()
{
    // The wait looks at once when the command processor ends, as when the lock file goes.
    m_processorWatch.reset();
    m_terminalWatch.reset();
    const auto watch = [this](int fd) {
        if (fd < 0)
            return std::unique_ptr<QSocketNotifier>();
        auto n = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QSocketNotifier* raw = n.get();
        QObject::connect(raw, &QSocketNotifier::activated, [this, raw] {
            raw->setEnabled(false);
            m_lookNow = true;
        });
        return n;
    };
    m_terminalWatch = watch(m_run->inTerminal ? m_run->startedFd : -1);
    m_processorWatch = watch(m_run->inTerminal ? m_run->processorFd : m_run->startedFd);
}

void batchThread::stop()
{
    if (!m_run || m_run->done)
        return;
    endProcesses({m_run});
    m_run->stopped = true;
    cleanUp();
}

void batchThread::removeWhenEnded(const QStringList& files) { m_workFiles = files; }

bool batchThread::stopped() const { return m_run && m_run->stopped; }

bool batchThread::lost() const { return m_run && m_run->lost; }

void batchThread::endAll()
{
    const std::vector<std::shared_ptr<Run>> runs = std::exchange(g_runs, {});
    endProcesses(runs);
    for (const std::shared_ptr<Run>& run : runs) {
        run->stopped = true;
        for (const QString& file : run->workFiles)
            fs::remove(file);
        removeFiles(*run);
    }
}

bool batchThread::isOpen()
{
    if (!m_run)
        return false; // never started
    if (m_run->done) {
        // Ended from outside (endAll): what is left is this object's own part.
        m_processorWatch.reset();
        m_terminalWatch.reset();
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
        if (now == lastLookSecond && !m_lookNow)
            return true;
        m_lookNow = false;
        busy(Busy::Looked, m_command);
        lastLookSecond = now;
        // Whether the command processor has ended is asked before the look at the lock file: a
        // lock file still there after its end was never deleted by the batch.
        const int processorBefore = m_run->processorFd;
        const bool processorGone = m_run->processorGone();
        if (m_run->processorFd != processorBefore)
            watchProcessor();
        const bool lockGone = !QFile::exists(fs::host(lockFile()));
        if (lockGone && (processorGone || !m_run->processorRuns())) {
            // The batch deletes its lock file as its last step, and the command processor ends
            // right after. A processor that a signal ended may have been ended before its last
            // line (someone else removed the lock file): what the batch made may not be whole.
            if (!m_run->inTerminal && m_run->killed) {
                logError("isOpen", "the command processor was ended by a signal: [" + drives::toShown(oneLine(m_command)) + "]");
                m_run->lost = true;
                endProcesses({m_run}); // what it started and left running
            }
            cleanUp();
            return false;
        }
        // Without its lock file, while its command processor runs on: the batch is at its last
        // lines, or someone else removed the file. Either way it has ended only once its
        // processor has, however long that takes on a busy machine: the wait goes on.
        if (processorGone) {
            // Ended from outside (killed, its window closed) or by an "exit" in the batch: the
            // batch has ended without its last line, and what it made may not be whole.
            logError("isOpen",
                     "the command processor ended before its batch did: [" + drives::toShown(oneLine(m_command)) + "]");
            m_run->lost = true;
            endProcesses({m_run}); // what it started and left running
            cleanUp();
            return false;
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
                watchProcessor();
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
    m_processorWatch.reset();
    m_terminalWatch.reset();
    forget(m_run);
    removeFiles(*m_run);
    doEvents();
    busy(Busy::Ended, m_command);
}
