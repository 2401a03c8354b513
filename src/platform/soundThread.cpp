#include "platform/soundThread.h"
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QMutex>
#include <QMediaPlayer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>
#include <unistd.h>

namespace soundThread {

namespace {
// All of these but the thread id and the output are the window's thread's alone.
QThread* g_thread = nullptr;
QObject* g_anchor = nullptr;   // lives on the sound thread: the calls run in its name
Watch* g_watch = nullptr;
std::atomic<pid_t> g_tid{0};   // the sound thread's id, as the kernel knows it
QElapsedTimer g_clock;
int g_serial = 0;
struct Posted {
    int serial;
    qint64 at; // ms of g_clock
};
std::deque<Posted> g_waiting; // posted and not answered yet, oldest first
// Written by the sound thread: the last command it has run, and when (ms of g_clock) it ended.
std::atomic<int> g_answered{0};
std::atomic<qint64> g_doneAt{0};
bool g_stalled = false;
int g_stalledOn = 0; // the command that found the thread held
bool g_ended = false; // the thread has ended with the program: nothing runs on it any more
QTimer* g_look = nullptr;
// Since when (ms of g_clock) the thread has stood still, as the looks saw it, and at which
// count of its runs; -1: it was not seen standing still at the last look.
qint64 g_stillSince = -1;
long long g_stillRuns = -1;
constexpr int kLookMsecs = 100;
// How long the thread must stand still, seen by several looks, before it counts as held.
constexpr int kStillMsecs = 500;

// The desktop's default output as the sound thread last read it, and how often it is read.
constexpr int kOutputLookMsecs = 250;
QMutex g_outputLock;
QAudioDevice g_output;
std::atomic<bool> g_outputsRead{false};
std::atomic<int> g_outputsChanges{0};

// A thread's scheduler state ('R' running or ready to run, 'S' waiting, 'D' in the disk, ...);
// 0 when it cannot be read.
char taskState(const QString& task)
{
    QFile f("/proc/self/task/" + task + "/stat");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The name in brackets may hold blanks: the fields count from the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 ? line[close + 2] : 0;
}

// How many times the kernel has given the thread the processor (it changes whenever the thread
// runs at all); -1 when it cannot be read.
long long taskRuns(const QString& task)
{
    QFile f("/proc/self/task/" + task + "/schedstat");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    return fields.size() >= 3 ? fields[2].toLongLong() : -1;
}

// Whether another thread of the process than this one and the sound thread waits for the
// processor: then the machine is busy with the program, and the sound thread may wait on it.
bool othersRunnable(const QString& soundTask)
{
    const QString self = QString::number(::gettid());
    const QStringList tasks = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::any_of(tasks.begin(), tasks.end(), [&](const QString& t) {
        return t != self && t != soundTask && taskState(t) == 'R';
    });
}

// How long the oldest command has waited for its turn: since it was posted, or since the thread
// ended the command before it when that came later.
qint64 oldestWaited()
{
    if (g_waiting.empty())
        return 0;
    return g_clock.elapsed() - std::max(g_waiting.front().at, g_doneAt.load());
}

void arm(int msecs)
{
    g_look->start(std::max(0, msecs));
}

// Looks again when the oldest command will have waited long, or a moment after the last look.
void armForOldest()
{
    if (g_waiting.empty() || g_stalled)
        return;
    const qint64 waited = oldestWaited();
    arm(waited >= kAnswerMsecs ? kLookMsecs : static_cast<int>(kAnswerMsecs - waited));
}

// Once the oldest command has waited long for its turn, the thread is held when, look after look
// for a while, it has waited without running once while nothing else of the program was ready to
// run. A thread that is only slow (a busy machine, a decoder it waits for that waits for the
// processor) runs, or waits behind a thread that is ready to run.
void look()
{
    if (g_waiting.empty() || g_stalled)
        return;
    if (g_waiting.front().serial <= g_answered.load() || oldestWaited() < kAnswerMsecs) {
        // Answered meanwhile (the news is on its way), or not waited long yet.
        g_stillSince = -1;
        arm(kLookMsecs);
        return;
    }
    const pid_t tid = g_tid.load();
    const QString task = QString::number(tid);
    const long long runs = tid > 0 ? taskRuns(task) : -1;
    const bool still = tid > 0 && taskState(task) == 'S' && runs >= 0 && !othersRunnable(task);
    const qint64 now = g_clock.elapsed();
    if (!still || g_stillSince < 0 || runs != g_stillRuns) {
        g_stillSince = still ? now : -1;
        g_stillRuns = runs;
    } else if (now - g_stillSince >= kStillMsecs) {
        g_stalled = true;
        g_stalledOn = g_waiting.front().serial;
        g_stillSince = -1;
        emit g_watch->Stalled();
        return;
    }
    arm(kLookMsecs);
}

void noteAnswer(int serial)
{
    while (!g_waiting.empty() && g_waiting.front().serial <= serial)
        g_waiting.pop_front();
    g_stillSince = -1;
    if (g_stalled && g_stalledOn <= serial) {
        g_stalled = false;
        emit g_watch->Answers();
    }
    if (!g_look->isActive())
        armForOldest();
}

// On the sound thread: the players that live there, which follow the default output.
std::vector<SoundBackend*> g_backends;

// On the sound thread: the default output is read again. When it has changed, the players
// follow it.
void lookAtOutputs()
{
    const QAudioDevice now = QMediaDevices::defaultAudioOutput();
    {
        QMutexLocker lock(&g_outputLock);
        const bool same = g_output == now && g_outputsRead;
        g_output = now;
        g_outputsRead = true;
        if (same)
            return;
        ++g_outputsChanges;
    }
    for (SoundBackend* backend : g_backends)
        backend->followDefaultOutput();
}

// On the sound thread: the desktop's list of outputs is read here, first of all, so that the
// media framework's link to the sound server lives on this thread. (It waits on the server when
// it connects again after losing it: only this thread waits then.) The list follows the server
// by itself; its news of a change does not reach this thread, so the default output is looked
// at a few times a second (a read of what the framework holds, which asks the server nothing).
void followOutputs()
{
    g_tid = static_cast<pid_t>(::gettid());
    auto* devices = new QMediaDevices(g_anchor);
    lookAtOutputs();
    QObject::connect(devices, &QMediaDevices::audioOutputsChanged, g_anchor, [] { lookAtOutputs(); });
    auto* look = new QTimer(g_anchor);
    QObject::connect(look, &QTimer::timeout, g_anchor, [] { lookAtOutputs(); });
    look->start(kOutputLookMsecs);
}

void start()
{
    if (g_thread)
        return;
    g_clock.start();
    g_watch = new Watch();
    g_look = new QTimer(g_watch);
    g_look->setSingleShot(true);
    QObject::connect(g_look, &QTimer::timeout, g_watch, [] { look(); });
    g_thread = new QThread();
    g_thread->setObjectName("sound");
    g_anchor = new QObject();
    g_anchor->moveToThread(g_thread);
    g_thread->start();
    // The first read of the list is a command like any other: a server that holds it is seen.
    post([] { followOutputs(); });
    // At the end of a process that did not end the thread itself (the tests).
    qAddPostRoutine([] { finish(5000); });
}
}

QThread* thread()
{
    start();
    return g_thread;
}

void post(std::function<void()> call)
{
    if (g_ended)
        return;
    start();
    const int serial = ++g_serial;
    g_waiting.push_back({serial, g_clock.elapsed()});
    QMetaObject::invokeMethod(
        g_anchor,
        [call = std::move(call), serial] {
            call();
            g_doneAt = g_clock.elapsed();
            g_answered = serial;
            QMetaObject::invokeMethod(g_watch, [serial] { noteAnswer(serial); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    if (!g_look->isActive())
        armForOldest();
}

bool ended() { return g_ended; }

// (An answer on its way counts already.)
bool stalled() { return g_stalled && g_answered.load() < g_stalledOn; }

Watch* watch()
{
    start();
    return g_watch;
}

bool outputsRead() { return g_outputsRead; }

int outputsChanges() { return g_outputsChanges; }

QAudioDevice defaultOutput()
{
    start();
    QMutexLocker lock(&g_outputLock);
    return g_output;
}

bool finish(int msecs)
{
    if (!g_thread || g_ended)
        return true;
    g_ended = true;
    // After every command posted before: the players that are still there stop and go first
    // (a window that goes later does not ask for it any more), then the list of outputs. None of
    // them may outlive the thread: the media backend they call is taken apart at the end of the
    // process.
    QMetaObject::invokeMethod(
        g_anchor,
        [] {
            const std::vector<SoundBackend*> left = g_backends;
            for (SoundBackend* backend : left)
                delete backend;
            qDeleteAll(g_anchor->children());
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Held by the backend longer: neither it nor what lives on it can go now, and the thread
    // object stays for as long as the process.
    if (!g_thread->wait(QDeadlineTimer(msecs)))
        return false;
    delete g_thread;
    g_thread = nullptr;
    return true;
}

}

SoundBackend::SoundBackend(float volume) : m_volume(volume)
{
    moveToThread(soundThread::thread());
}

SoundBackend::~SoundBackend()
{
    std::erase(soundThread::g_backends, this);
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
}

void SoundBackend::make()
{
    m_player = new QMediaPlayer(this);
    // The sound goes to the desktop's default output as it is now, not as it was when the
    // player was made: headphones unplugged or a sound server started again with another default
    // would otherwise leave it bound to an output that is gone.
    m_audio = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
    m_audio->setVolume(m_volume);
    m_player->setAudioOutput(m_audio);
    soundThread::g_backends.push_back(this);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this] { tellState(true); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { tellState(false); });
    connect(m_player, &QMediaPlayer::hasAudioChanged, this, [this] { tellState(false); });
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this] { tellState(false); });
    const auto tellTime = [this] {
        emit timeNews(m_generation, m_player->position(), m_player->duration(), m_player->isSeekable());
    };
    connect(m_player, &QMediaPlayer::positionChanged, this, tellTime);
    connect(m_player, &QMediaPlayer::durationChanged, this, tellTime);
    connect(m_player, &QMediaPlayer::seekableChanged, this, tellTime);
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        emit failed(m_generation, text.isEmpty() ? QStringLiteral("the media backend cannot play it") : text);
    });
}

void SoundBackend::tellState(bool statusChanged)
{
    if (m_outputPending && soundFlows())
        followDefaultOutput();
    emit stateNews(m_generation, statusChanged, static_cast<int>(m_player->mediaStatus()), static_cast<int>(m_player->playbackState()),
                   m_player->hasAudio(), m_player->hasVideo());
}

void SoundBackend::load(int generation, const QUrl& source)
{
    if (m_audio->device() != QMediaDevices::defaultAudioOutput()) {
        // The sound moves to the output that is the default now, with nothing loaded. (What the
        // backend says of that is still of the entry before.)
        m_player->setSource(QUrl());
        followDefaultOutput();
    }
    m_generation = generation;
    m_player->setSource(source);
    m_player->play();
}

void SoundBackend::play() { m_player->play(); }

void SoundBackend::pause() { m_player->pause(); }

void SoundBackend::stop(bool release)
{
    m_player->stop();
    if (release)
        m_player->setSource(QUrl());
}

void SoundBackend::setPosition(qint64 ms) { m_player->setPosition(ms); }

void SoundBackend::setVolume(float volume) { m_audio->setVolume(volume); }

bool SoundBackend::soundFlows() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState &&
           m_player->mediaStatus() == QMediaPlayer::BufferedMedia;
}

void SoundBackend::followDefaultOutput()
{
    // With none listed (the list is gone with the sound server, and may not come back with it)
    // the backend plays on the server's own default.
    const QAudioDevice now = QMediaDevices::defaultAudioOutput();
    m_outputPending = false;
    if (m_audio->device() == now)
        return;
    // The backend moves the sound between two pieces of it. A song held paused, or on its way in,
    // lets no piece go by, and the move would wait for ever: it is made once the song plays, or
    // before the next one is loaded.
    if (!m_player->source().isEmpty() && !soundFlows()) {
        m_outputPending = true;
        return;
    }
    m_audio->setDevice(now);
}

void SoundBackend::tellWhere() { emit whereNews(m_generation, m_player->position(), soundFlows()); }

void SoundBackend::probe()
{
    // A player of its own, made for the question and gone after it: given an output, it opens a
    // connection to the sound server (no sound stream) and waits for the answer.
    QMediaPlayer asker;
    QAudioOutput output(m_audio->device());
    asker.setAudioOutput(&output);
    asker.setAudioOutput(nullptr);
}
