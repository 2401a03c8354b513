#include "support/soundServer.h"
#include "mainwindow/frmPlayer.h"
#include "platform/MediaPlayer.h"
#include "platform/soundThread.h"
#include "platform/wavFile.h"
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace soundServer {

namespace {
// The daemon is no child of ours (started detached), and it ends by itself once idle: its number
// may be another program's by the time we end it. It is known by a process descriptor taken
// while it was seen to run with our socket, so a signal reaches it or nothing.
struct Server {
    QTemporaryDir dir{QDir::tempPath() + "/vqsound-XXXXXX"};
    int handle = -1;
    pid_t pid = 0; // its number, while the descriptor shows it running
    bool running = false;
    QString error;
    ~Server()
    {
        // Waits for it to be gone before its folder goes.
        endDaemon(SIGTERM, 500);
    }
    // Signals the daemon and waits, `looks` times 10 ms at most, until it has ended: true then.
    bool endDaemon(int signal, int looks)
    {
        if (handle < 0)
            return true;
        syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0);
        syscall(SYS_pidfd_send_signal, handle, SIGCONT, nullptr, 0); // a stopped server cannot end
        pollfd ended{handle, POLLIN, 0};
        for (int i = 0; i < looks && poll(&ended, 1, 0) <= 0; ++i)
            ::usleep(10000);
        if (poll(&ended, 1, 0) <= 0)
            return false;
        ::close(handle);
        handle = -1;
        pid = 0;
        return true;
    }
};

Server& server()
{
    static Server s;
    return s;
}

QString socketPath() { return server().dir.filePath("native"); }

// Runs pactl against our server; its output, or nothing when it failed.
bool pactl(const QStringList& args, QString* out)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + socketPath());
    p.setProcessEnvironment(env);
    p.start("pactl", args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

namespace {
bool launch(const QString& sinkName, QString* why);
}

bool start(QString* why)
{
    Server& s = server();
    if (s.running)
        return true;
    return launch("vqtest", why);
}

namespace {
bool launch(const QString& sinkName, QString* why)
{
    Server& s = server();
    auto fail = [&](const QString& reason) {
        s.error = reason;
        *why = reason;
        return false;
    };
    if (!s.error.isEmpty())
        return fail(s.error);
    if (!s.dir.isValid())
        return fail("no temporary folder for the sound server");
    const QString daemon = QStandardPaths::findExecutable("pulseaudio");
    if (daemon.isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
        return fail("pulseaudio or pactl is missing (scripts/install-deps installs them)");

    // Everything of the daemon stays in its own folder.
    const QString root = s.dir.path();
    QDir().mkpath(root + "/run");
    QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root);
    env.insert("XDG_RUNTIME_DIR", root + "/run");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_STATE_HOME", root + "/state");
    env.remove("PULSE_SERVER");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(daemon);
    // It ends by itself once no client has been connected for a while, should we die first.
    p.setArguments({"-n", "--daemonize=no", "--system=no", "--use-pid-file=no", "--exit-idle-time=30",
                    "--realtime=no", "--high-priority=no", "--disable-shm=yes",
                    "--log-target=file:" + root + "/pulse.log", "-L", "module-null-sink sink_name=" + sinkName,
                    "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socketPath()});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(root + "/pulse.err");
    qint64 pid = 0;
    if (!p.startDetached(&pid))
        return fail("pulseaudio cannot be started");
    // Its descriptor is taken at once; the process it names is ours once it is seen running
    // with our socket in its command line.
    s.handle = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    // A loaded machine may take its time.
    if (!waitFor([] { return QFileInfo::exists(socketPath()) && pactl({"info"}, nullptr); }, 60000)) {
        QFile log(root + "/pulse.log");
        log.open(QIODevice::ReadOnly);
        s.endDaemon(SIGKILL, 3000);
        return fail("the sound server did not come up within 60 seconds: " + QString::fromLocal8Bit(log.readAll()));
    }
    QFile cmdline("/proc/" + QString::number(pid) + "/cmdline");
    pollfd ended{s.handle, POLLIN, 0};
    if (s.handle < 0 || !cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains(socketPath().toLocal8Bit()) ||
        poll(&ended, 1, 0) > 0) {
        if (s.handle >= 0)
            ::close(s.handle);
        s.handle = -1;
        return fail("the sound server runs, but not as the process that was started");
    }
    s.pid = static_cast<pid_t>(pid);
    qputenv("PULSE_SERVER", ("unix:" + socketPath()).toLocal8Bit());
    // The server takes anyone (auth-anonymous): a client's cookie, which the client library
    // makes where none is, goes into the server's folder, never into a test's own folder (a
    // check a test left running would write it there after its test had ended).
    qputenv("PULSE_COOKIE", (root + "/client-cookie").toLocal8Bit());
    s.running = true;
    return true;
}
}

QStringList outputNames()
{
    QString out;
    QStringList names;
    if (server().running && pactl({"list", "short", "sinks"}, &out))
        for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
            names << line.section('\t', 1, 1);
    return names;
}

bool replaceOutputs(const QString& name)
{
    QString modules;
    if (!server().running || !pactl({"list", "short", "modules"}, &modules))
        return false;
    if (!name.isEmpty() && (!pactl({"load-module", "module-null-sink", "sink_name=" + name}, nullptr) ||
                            !pactl({"set-default-sink", name}, nullptr)))
        return false;
    for (const QString& line : modules.split('\n', Qt::SkipEmptyParts))
        if (line.section('\t', 1, 1) == "module-null-sink" && !pactl({"unload-module", line.section('\t', 0, 0)}, nullptr))
            return false;
    return outputNames() == (name.isEmpty() ? QStringList() : QStringList{name});
}

QString desktopDefaultOutput() { return QString::fromUtf8(soundThread::defaultOutput().id()); }

bool desktopSeesDefaultOutput(const QString& name)
{
    return waitFor([&name] { return desktopDefaultOutput() == name; }, 60000);
}

namespace {
// Ends the server with the signal and waits until it has gone.
bool end(int signal)
{
    Server& s = server();
    if (!s.running)
        return false;
    if (!s.endDaemon(signal, 3000))
        return false;
    s.running = false;
    QFile::remove(socketPath());
    return true;
}
}

bool kill() { return end(SIGKILL); }

namespace {
// Whether the server's process is stopped now, as its state in /proc says (read while its
// descriptor shows it running, so the number is still its own).
bool isStopped()
{
    const Server& s = server();
    pollfd ended{s.handle, POLLIN, 0};
    if (s.handle < 0 || poll(&ended, 1, 0) > 0)
        return false;
    QFile stat("/proc/" + QString::number(s.pid) + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && (line[close + 2] == 'T' || line[close + 2] == 't');
}

// Sends the signal to the server and waits (at most a minute) until it is stopped or running.
bool signalAndWait(int signal, bool stopped)
{
    Server& s = server();
    if (!s.running || s.handle < 0 || syscall(SYS_pidfd_send_signal, s.handle, signal, nullptr, 0) != 0)
        return false;
    return waitFor([stopped] { return isStopped() == stopped; }, 60000);
}
}

bool stop() { return signalAndWait(SIGSTOP, true); }

bool resume() { return signalAndWait(SIGCONT, false); }

bool startAgain(const QString& name)
{
    QString why;
    return !server().running && launch(name, &why);
}

bool restartWithOutput(const QString& name) { return end(SIGTERM) && startAgain(name); }

bool useRealPlayer(QString* why)
{
    if (!start(why))
        return false;
    MediaPlayer::setSilentBackend(false);
    QString reason;
    if (MediaPlayer::backendCanPlay(&reason))
        return true;
    *why = "the media check says: " + reason;
    return false;
}

int streamCount()
{
    QString out;
    if (!server().running || !pactl({"list", "short", "sink-inputs"}, &out))
        return -1;
    return static_cast<int>(out.split('\n', Qt::SkipEmptyParts).size());
}

int flowingStreamCount()
{
    QString out;
    if (!server().running || !pactl({"list", "sink-inputs"}, &out))
        return -1;
    return static_cast<int>(out.count("Corked: no"));
}

std::string SecondPress::name() const
{
    return std::to_string(ms) + (fromSound ? " ms after the sound started" : " ms after the first press");
}

const std::vector<SecondPress>& secondPresses()
{
    // Before anything was said, and while "Now Playing" fades in.
    static const std::vector<SecondPress> presses = {{50, false}, {150, false}, {300, false}, {50, true}};
    return presses;
}

bool pressAgain(const SecondPress& when, const std::function<void()>& press)
{
    const auto sounding = [] { return frmPlayer::exists() && frmPlayer::get()->wmp->playState() == MediaPlayer::Playing; };
    QElapsedTimer since;
    since.start();
    bool waiting = when.fromSound, pressed = false;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (pressed)
            return;
        if (waiting) {
            if (!sounding())
                return;
            waiting = false;
            since.restart();
        }
        if (since.elapsed() < when.ms)
            return;
        pressed = true;
        look.stop();
        press();
    });
    look.start();
    return waitFor([&pressed] { return pressed; }, 60000);
}

bool answerLate(double seconds, const QString& folder)
{
    const QString check = QString(VQ_BIN_DIR) + "/vqplaycheck";
    const QString script = folder + "/latecheck.sh";
    QDir().mkpath(folder);
    QFile f(script);
    if (!QFileInfo(check).isExecutable() || !f.open(QIODevice::WriteOnly))
        return false;
    f.write(("#!/bin/sh\nsleep " + QString::number(seconds) + "\nexec '" + check + "'\n").toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    MediaPlayer::setCheckProgram(script);
    MediaPlayer::forgetBackendCheck();
    return true;
}

bool answerWhenLet(const QString& folder)
{
    const QString check = QString(VQ_BIN_DIR) + "/vqplaycheck";
    const QString script = folder + "/gatedcheck.sh";
    QDir().mkpath(folder);
    QFile::remove(folder + "/go");
    QFile f(script);
    if (!QFileInfo(check).isExecutable() || !f.open(QIODevice::WriteOnly))
        return false;
    // Never waits past a minute, so that a test that failed before it let the check answer
    // leaves nothing behind for long.
    f.write(("#!/bin/sh\ni=0\nwhile [ ! -e '" + folder + "/go' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
             "exec '" + check + "'\n")
                .toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    MediaPlayer::setCheckProgram(script);
    MediaPlayer::forgetBackendCheck();
    return true;
}

void letAnswer(const QString& folder)
{
    QFile go(folder + "/go");
    go.open(QIODevice::WriteOnly);
}

bool writeToneWav(const QString& hostPath, double seconds)
{
    // 440 Hz, both channels.
    const int rate = 44100;
    QVector<qint16> samples;
    for (int i = 0; i < static_cast<int>(rate * seconds); ++i) {
        const auto v = static_cast<qint16>(9000 * std::sin(2 * M_PI * 440 * i / rate));
        samples << v << v;
    }
    const QByteArray d = wavFile::pcm16(samples, rate, 2);
    QDir().mkpath(QFileInfo(hostPath).absolutePath());
    QFile f(hostPath);
    return f.open(QIODevice::WriteOnly) && f.write(d) == d.size();
}

namespace {
// Runs a tool to its end; true when it made a non-empty `made`.
bool runTool(const QString& program, const QStringList& args, const QString& made)
{
    QDir().mkpath(QFileInfo(made).absolutePath());
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && QFileInfo(made).size() > 0;
}
}

bool makeMp3(const QString& wavHostPath, const QString& mp3HostPath, const QStringList& lameArgs)
{
    return runTool("lame", QStringList{"--quiet"} + lameArgs + QStringList{wavHostPath, mp3HostPath}, mp3HostPath);
}

bool encodeWav(const QString& wavHostPath, const QString& outHostPath)
{
    const QString ext = QFileInfo(outHostPath).suffix().toLower();
    if (ext == "flac")
        return runTool("flac", {"--silent", "--force", "-o", outHostPath, wavHostPath}, outHostPath);
    QStringList encoder;
    if (ext == "ogg")
        encoder = {"vorbisenc", "!", "oggmux"};
    else if (ext == "opus")
        encoder = {"audioresample", "!", "opusenc", "!", "oggmux"};
    else if (ext == "spx")
        encoder = {"audioresample", "!", "audio/x-raw,rate=16000", "!", "speexenc", "!", "oggmux"};
    else if (ext == "oga")
        encoder = {"flacenc", "!", "oggmux"};
    else if (ext == "m4a")
        encoder = {"avenc_aac", "!", "mp4mux"};
    else
        return false;
    return runTool("gst-launch-1.0",
                   QStringList{"-q", "filesrc", "location=" + wavHostPath, "!", "wavparse", "!", "audioconvert", "!"} +
                       encoder + QStringList{"!", "filesink", "location=" + outHostPath},
                   outHostPath);
}

bool makeOggVideo(const QString& wavHostPath, const QString& outHostPath)
{
    // The video is linked first, and the muxer writes its first page first (what a test relies on,
    // it checks).
    return runTool("gst-launch-1.0",
                   {"-q", "oggmux", "name=mux", "!", "filesink", "location=" + outHostPath, "videotestsrc",
                    "num-buffers=50", "!", "video/x-raw,framerate=25/1,width=64,height=48", "!", "theoraenc", "!",
                    "mux.", "filesrc", "location=" + wavHostPath, "!", "wavparse", "!", "audioconvert", "!",
                    "vorbisenc", "!", "mux."},
                   outHostPath);
}

} // namespace soundServer
