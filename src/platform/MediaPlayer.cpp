#include "platform/MediaPlayer.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/events.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/soundThread.h"
#include "platform/textfile.h"
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <vector>
#include <unistd.h>

namespace {
bool g_silent = false;
bool g_silentPlayable = true;
QString g_silentReason;
std::optional<bool> g_checked; // result of the backend check of this run
QString g_checkReason;

bool isAddress(const QString& text)
{
    return text.contains("://");
}

// The backend opens files by names of text: a file whose name is not text plays through a link
// of a text name to it, in a folder of the program's own that goes when the program ends (the
// user's folders are not touched). The link's address when it could be made; else the file's.
QUrl linkedSource(const QString& host)
{
    static QTemporaryDir links(QDir::tempPath() + "/velloquin-play-XXXXXX");
    static QHash<QString, QString> made; // host path -> its link
    if (const auto it = made.constFind(host); it != made.constEnd() && QFileInfo(*it).isFile())
        return QUrl::fromLocalFile(*it);
    if (!links.isValid())
        return QUrl::fromEncoded(drives::fileUrl(host));
    // The extension tells the backend the kind of file: kept where it is plain text.
    QString ext = host.mid(host.lastIndexOf('.') + 1);
    if (host.lastIndexOf('.') < host.lastIndexOf('/') || drives::holdsBytes(ext) || ext.contains('/'))
        ext.clear();
    const QString link = links.filePath(QString::number(made.size() + 1) + (ext.isEmpty() ? QString() : "." + ext));
    QFile::remove(link);
    if (::symlink(drives::hostBytes(host).constData(), QFile::encodeName(link).constData()) != 0)
        return QUrl::fromEncoded(drives::fileUrl(host));
    made.insert(host, link);
    return QUrl::fromLocalFile(link);
}

// A playlist line or URL as the backend takes it: web and file addresses as they are, host
// paths ("/home/...") as files, and everything else as a Windows path of the program.
QUrl sourceOf(const QString& entry)
{
    if (isAddress(entry))
        return QUrl(entry);
    const QString host = entry.startsWith('/') ? entry : fs::host(entry);
    if (drives::holdsBytes(host))
        return linkedSource(host);
    return QUrl::fromLocalFile(host);
}

// No regular file to play: missing, a folder, or a pipe, socket or device (which the backend
// would open and wait on).
bool entryFileMissing(const QString& entry)
{
    // A host path, by its bytes where its name is not text.
    const auto hostFileMissing = [](const QString& host) {
        return drives::holdsBytes(host) ? !fs::fileExists(drives::toWindows(host)) : !QFileInfo(host).isFile();
    };
    if (isAddress(entry)) {
        const QUrl url(entry);
        const QString host = drives::fromFileUrl(url);
        return url.isLocalFile() && hostFileMissing(drives::holdsBytes(host) ? host : url.toLocalFile());
    }
    if (entry.startsWith('/'))
        return hostFileMissing(entry);
    return !fs::fileExists(entry);
}

QString g_checkProgram;        // tests: the check program to run instead
int g_checkLimit = 90000;      // ms one run of the check may take: the check ends by itself well
                               // within it (the sound server's client library gives up on a server
                               // after 30 s and says so; the play of silence has 20 s), however
                               // loaded the machine; the limit is for a backend that hangs
QPointer<QProcess> g_check;    // the check while it runs
int g_checkCrashes = 0;        // checks of this answer that crashed so far
int g_checkRuns = 0;           // runs of the check for this answer so far
int g_checkOutputs = 0;        // the desktop's outputs as they stood when the check's run began
std::vector<std::function<void(bool, const QString&)>> g_waiting; // told when the answer comes

QString checkProgram()
{
    if (!g_checkProgram.isEmpty())
        return g_checkProgram;
    // Built beside the programs; test programs live in a sibling folder.
    QString program = App::binDir() + "/vqplaycheck";
    if (!QFileInfo(program).isExecutable())
        program = QStandardPaths::findExecutable("vqplaycheck", {App::binDir() + "/../bin"});
    if (program.isEmpty())
        program = QStandardPaths::findExecutable("vqplaycheck");
    return program;
}

// The answer of the check: kept for the run, and told to everyone waiting for it.
void checkAnswered(bool canPlay, const QString& reason)
{
    if (g_check) {
        g_check->disconnect();
        g_check->deleteLater();
        g_check = nullptr;
    }
    g_checked = canPlay;
    g_checkReason = reason;
    // A check ended by the program's own end tells nobody: the windows are going.
    if (QCoreApplication::closingDown())
        return;
    const auto waiting = std::move(g_waiting);
    g_waiting.clear();
    for (const auto& done : waiting)
        done(canPlay, reason);
}

void startCheck();

// The check's run is over without a verdict: it runs again, and those waiting go on waiting.
void checkAgain()
{
    if (g_check) {
        g_check->disconnect();
        g_check->deleteLater();
        g_check = nullptr;
    }
    startCheck();
}

// A check that crashed is run once more before the backend counts as one that cannot play: a
// backend may fall over once while the sound server it reaches is still settling. Once the
// program has ended no check is started again.
void checkCrashed()
{
    if (++g_checkCrashes < 2 && g_check && !Application::programEnded() && !QCoreApplication::closingDown()) {
        g_check->disconnect();
        g_check->deleteLater();
        g_check = nullptr;
        startCheck();
        return;
    }
    checkAnswered(false, "the media backend crashed while setting up playback");
}

// Plays a moment of silence in a process of its own and takes its verdict when it comes. A
// check that takes longer than its limit is ended and counts as a backend that cannot play.
void startCheck()
{
    if (g_check || g_checked)
        return;
    const QString program = checkProgram();
    if (program.isEmpty()) {
        checkAnswered(false, "the media check program vqplaycheck is missing");
        return;
    }
    // The process belongs to the application, so that it ends with the program at the latest.
    auto* p = new QProcess(QCoreApplication::instance());
    g_check = p;
    p->setProgram(program);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    auto* limit = new QTimer(p);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, p, [p] {
        p->disconnect();
        p->kill();
        checkAnswered(false, "the media backend did not answer within " + QString::number(g_checkLimit / 1000) +
                                 " seconds");
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            checkAnswered(false, "the media check program cannot be started");
        else if (e == QProcess::Crashed)
            checkCrashed();
        (void)p;
    });
    QObject::connect(p, &QProcess::finished, p, [p](int code, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit) {
            checkCrashed();
            return;
        }
        const bool ending = Application::programEnded() || QCoreApplication::closingDown();
        // A sound server that is there but slow to answer has not said that it cannot play: it
        // is asked again (the windows go on meanwhile), however long it takes.
        if (code == 5 && !ending) {
            checkAgain();
            return;
        }
        // "No output" said of outputs that have changed since the run began (an output plugged
        // in, the server started again) may no longer hold: the server is asked again.
        if (code != 0 && !ending && soundThread::outputsChanges() != g_checkOutputs && g_checkRuns < 4) {
            checkAgain();
            return;
        }
        checkAnswered(code == 0, QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed());
    });
    ++g_checkRuns;
    g_checkOutputs = soundThread::outputsChanges();
    limit->start(g_checkLimit);
    p->start();
}

// How long a wait for the check may last: the check ends itself at its own limit, with an
// answer; this bound only guards against a limit that never fires.
int checkWaitLimit() { return g_checkLimit + 5000; }

// Waits in the message loop for a running check, at most maxMsecs, and no longer than
// stillWanted holds.
void waitForCheck(int maxMsecs, const std::function<bool()>& stillWanted = {})
{
    QElapsedTimer waited;
    waited.start();
    waitWhile([&] { return g_check && waited.elapsed() < maxMsecs && (!stillWanted || stillWanted()); });
}

// Whether the backend's reason for an entry that failed says that the sound server itself is
// gone (killed, or started again: its connection refused or ended, no audio context to be had),
// which every other entry would meet alike: the backend may still list the outputs of a server
// that is no longer there. A web address's own connection can be refused too: for one, only the
// sound server's own words count (the sound output's "Failed to connect: ..." among them; a web
// source that cannot connect words it otherwise).
bool soundServerGone(const QString& reason, bool webAddress)
{
    static const char* const kServer[] = {"pa_", "audio context", "failed to connect:"};
    static const char* const kConnection[] = {"connection refused", "connection terminated", "failed to connect",
                                              "connection reset"};
    const QString r = reason.toLower();
    const auto says = [&r](const auto& signs) {
        return std::any_of(std::begin(signs), std::end(signs), [&r](const char* sign) { return r.contains(sign); });
    };
    return says(kServer) || (!webAddress && says(kConnection));
}

// How long a song that plays may stand still (its time not moving) before the sound server that
// takes its sound counts as one that does not answer: a busy machine lets it move within moments,
// and a server that went away is reported by the backend well within it.
constexpr int kStillPlayMsecs = 5000;

// The sound thread has read the desktop's list of outputs, and it holds none.
bool noOutputListed() { return soundThread::outputsRead() && soundThread::defaultOutput().isNull(); }

QString timeText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}
}

void MediaPlayer::setSilentBackend(bool silent) { g_silent = silent; }
bool MediaPlayer::silentBackend() { return g_silent; }

void MediaPlayer::setSilentBackendPlayable(bool playable, const QString& reason)
{
    g_silentPlayable = playable;
    g_silentReason = reason;
}

namespace {
// A "cannot play" of the check is forgotten once the desktop's outputs have changed since its
// run began: the sound may work by now.
void forgetStaleAnswer()
{
    if (g_checked && !*g_checked && !g_check && soundThread::outputsChanges() != g_checkOutputs)
        MediaPlayer::forgetBackendCheck();
}
}

bool MediaPlayer::backendCanPlay(QString* reason)
{
    if (g_silent) {
        if (reason)
            *reason = g_silentReason;
        return g_silentPlayable;
    }
    forgetStaleAnswer();
    startCheck();
    waitForCheck(checkWaitLimit());
    if (reason)
        *reason = g_checked ? g_checkReason : QStringLiteral("the media backend has not answered yet");
    return g_checked.value_or(false);
}

void MediaPlayer::checkBackend(std::function<void(bool canPlay, const QString& reason)> done)
{
    if (g_silent) {
        done(g_silentPlayable, g_silentReason);
        return;
    }
    forgetStaleAnswer();
    if (g_checked) {
        done(*g_checked, g_checkReason);
        return;
    }
    g_waiting.push_back(std::move(done));
    startCheck();
}

bool MediaPlayer::backendCheckRunning() { return !g_silent && g_check; }

void MediaPlayer::forgetBackendCheck()
{
    // A check still running is left to end by itself; its answer no longer counts.
    if (g_check) {
        g_check->disconnect();
        g_check->kill();
        g_check->deleteLater();
        g_check = nullptr;
    }
    g_checked.reset();
    g_checkCrashes = 0;
    g_checkRuns = 0;
}

void MediaPlayer::setCheckProgram(const QString& hostPath, int limitMsecs)
{
    g_checkProgram = hostPath;
    g_checkLimit = limitMsecs;
}

MediaPlayer::MediaPlayer(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName("nowPlaying");
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    auto* row = new QHBoxLayout();
    m_playPause = new QToolButton(this);
    m_playPause->setObjectName("playPause");
    m_playPause->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_playPause->setToolTip("Play / Pause");
    m_stop = new QToolButton(this);
    m_stop->setObjectName("stop");
    m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    m_stop->setToolTip("Stop");
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName("position");
    m_position->setEnabled(false);
    m_time = new QLabel("0:00", this);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName("volume");
    m_volume->setRange(0, 100);
    m_volume->setValue(100);
    m_volume->setMaximumWidth(60);
    m_volume->setToolTip("Volume");
    row->addWidget(m_playPause);
    row->addWidget(m_stop);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    row->addWidget(m_volume);
    layout->addLayout(row);
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_state == Playing || m_state == Buffering || m_state == Transitioning)
            pause();
        else
            play();
    });
    connect(m_stop, &QToolButton::clicked, this, &MediaPlayer::stop);

    if (g_silent)
        return;
    // A check that failed earlier is made again: the sound may work by now. The backend is set
    // up once the check has said it can play, here or when there is something to play.
    if (g_checked && !*g_checked)
        forgetBackendCheck();
    startCheck();
    setUpBackend();
}

void MediaPlayer::setUpBackend()
{
    if (m_backend || g_silent)
        return;
    if (!g_checked) {
        m_unusable = "the media backend has not answered yet";
        return;
    }
    if (!*g_checked) {
        m_unusable = g_checkReason;
        return;
    }
    m_unusable.clear();
    // The player itself lives on the sound thread, with the desktop's list of outputs: nothing
    // here waits on it.
    m_backend = new SoundBackend(m_volume->value() / 100.0f);
    SoundBackend* backend = m_backend;
    soundThread::post([backend] { backend->make(); });
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) { toBackend([v](SoundBackend& b) { b.setVolume(v / 100.0f); }); });
    connect(m_position, &QSlider::sliderMoved, this, [this](int v) { toBackend([v](SoundBackend& b) { b.setPosition(v); }); });
    // News of the backend is taken from the event loop, and only while the entry it was about
    // still plays.
    connect(m_backend, &SoundBackend::timeNews, this,
            [this](int generation, qint64 position, qint64 duration, bool seekable) {
                if (generation != m_generation)
                    return;
                if (duration != m_duration || seekable != m_seekable) {
                    m_duration = duration;
                    m_seekable = seekable;
                    m_position->setRange(0, static_cast<int>(duration));
                    m_position->setEnabled(duration > 0 && seekable);
                }
                if (position != m_at) {
                    m_stillFor.start();
                    m_stillLooks = 0;
                }
                m_at = position;
                if (!m_position->isSliderDown())
                    m_position->setValue(static_cast<int>(position));
                showTime();
                if (m_state == Transitioning || m_state == Buffering)
                    backendPlaying(m_playback == QMediaPlayer::PlayingState);
            },
            Qt::QueuedConnection);
    connect(m_backend, &SoundBackend::stateNews, this,
            [this](int generation, bool statusNews, int status, int playback, bool hasAudio, bool hasVideo) {
                if (generation != m_generation)
                    return;
                m_playback = playback;
                m_hasAudio = hasAudio;
                m_hasVideo = hasVideo;
                if (statusNews) {
                    m_mediaStatus = status;
                    backendStatus(status);
                }
                if (generation == m_generation)
                    backendPlaying(playback == QMediaPlayer::PlayingState);
            },
            Qt::QueuedConnection);
    connect(m_backend, &SoundBackend::failed, this,
            [this](int generation, const QString& text) {
                if (generation == m_generation)
                    entryFailed(text);
            },
            Qt::QueuedConnection);
    connect(m_backend, &SoundBackend::whereNews, this,
            [this](int generation, qint64 position, bool flowing) {
                // Every news of the song sent before the answer has come: its time has not moved.
                // (A server that went away stops the song too: the desktop's list of outputs
                // goes with it, as the backend's own word of it does, which may come later.)
                if (generation != m_generation || m_entryDone || m_state != Playing || !flowing ||
                    position != m_at || m_stillFor.elapsed() < kStillPlayMsecs)
                    return;
                if (noOutputListed())
                    endSilent(Silence::NoOutput, "no sound output is available (the sound server has gone)");
                else
                    endSilent(Silence::NoAnswer, "the sound system does not answer");
            },
            Qt::QueuedConnection);
    m_playLook = new QTimer(this);
    m_playLook->setSingleShot(true);
    connect(m_playLook, &QTimer::timeout, this, [this] { lookAtPlay(); });
    // A sound server that does not answer holds the play that waits on it: it ends, and says so.
    connect(soundThread::watch(), &soundThread::Watch::Stalled, this, [this] {
        if (m_current >= 0 && m_state != Stopped && m_state != Undefined && m_state != Paused)
            endSilent(Silence::NoAnswer, "the sound system does not answer");
    });
}

void MediaPlayer::toBackend(std::function<void(SoundBackend&)> call)
{
    if (!m_backend)
        return;
    SoundBackend* backend = m_backend;
    soundThread::post([backend, call = std::move(call)] { call(*backend); });
}

MediaPlayer::~MediaPlayer()
{
    // After the sound thread's end its players are gone with it (or left to the end of the
    // process): nothing of them is touched.
    if (!m_backend || soundThread::ended())
        return;
    // Stopped and gone on its own thread, after whatever it was asked before.
    SoundBackend* backend = m_backend;
    m_backend->disconnect(this);
    soundThread::post([backend] { delete backend; });
}

bool MediaPlayer::usable() const { return g_silent || m_backend; }

QStringList MediaPlayer::playlistEntries(const QString& text)
{
    QStringList out;
    for (const QString& line : textfile::splitLines(text)) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('#'))
            out << t;
    }
    return out;
}

bool MediaPlayer::setURL(const QString& url)
{
    m_url = url;
    m_entries.clear();
    m_lastFailed = false;
    if (!isAddress(url) && url.toLower().endsWith(".m3u")) {
        QStringList lines;
        if (textfile::readLines(url, lines, fs::cap::kSongList))
            m_entries = playlistEntries(lines.join('\n'));
        else
            emit Error("cannot read the playlist [" + drives::toShown(url) + "]");
    } else if (!url.isEmpty()) {
        m_entries << url;
    }
    if (m_entries.isEmpty()) {
        m_current = -1;
        stop();
        return true;
    }
    return playFrom(0);
}

bool MediaPlayer::playFrom(int index)
{
    // A play that waited for the check goes on saying so while the sound thread reads the
    // desktop's outputs: the user is told once, not twice with a blank between.
    bool waitShown = false;
    if (!m_backend && !g_silent) {
        if (g_check) {
            if (!waitForTheCheck(false))
                return false;
            waitShown = true;
        }
        setUpBackend();
    }
    m_silence = Silence::None;
    if (m_backend && !soundThread::outputsRead()) {
        if (!waitForOutputs(waitShown))
            return false;
    } else if (waitShown) {
        emit BackendWaitEnded();
    }
    // The desktop lists no sound output: there is none, or the list went with a sound server and
    // was not found again when a server came back. A play that starts asks the check (as at the
    // start of the program) which: without sound it ends here, saying so; with sound the backend
    // plays on the server's own default. (Left to itself the backend would play into nothing,
    // its time running, when no server is there.)
    if (m_backend && m_state != MediaEnded && index < m_entries.size() && noOutputListed()) {
        if (!g_check)
            forgetBackendCheck();
        startCheck();
        if (!waitForTheCheck())
            return false;
        if (!g_checked.value_or(false)) {
            m_current = index;
            endSilent(Silence::NoOutput, "no sound output is available (" + g_checkReason + ")");
            return true;
        }
    }
    // Entries that cannot even be handed over are reported and passed over here.
    for (; index < m_entries.size(); ++index) {
        m_current = index;
        m_entryDone = false;
        ++m_generation;
        const QString entry = m_entries.value(index);
        m_title->setText(entry.section('\\', -1).section('/', -1));
        m_position->setValue(0);
        if (entryFileMissing(entry)) {
            m_lastFailed = true;
            emit Error("file not found [" + drives::toShown(entry) + "]");
            continue;
        }
        if (!usable()) {
            m_lastFailed = true;
            emit Error("the built-in player cannot play on this computer (" + m_unusable + ") [" +
                       drives::toShown(entry) + "]");
            continue;
        }
        // With a sound system that does not answer the whole list would fail a song at a time:
        // the play ends here. (Without an output the backend's failure says so, and the play
        // ends there.)
        if (m_backend && soundThread::stalled()) {
            endSilent(Silence::NoAnswer, "the sound system does not answer");
            return true;
        }
        setState(Transitioning);
        if (!m_backend) {
            setState(Playing);
            return true;
        }
        m_mediaStatus = -1;
        m_playback = QMediaPlayer::StoppedState;
        m_hasAudio = m_hasVideo = false;
        m_at = m_duration = 0;
        const int generation = m_generation;
        const QUrl source = sourceOf(entry);
        toBackend([generation, source](SoundBackend& b) { b.load(generation, source); });
        m_playLook->start(soundThread::kAnswerMsecs);
        return true;
    }
    // Past the last entry: a new Play starts from the first.
    m_current = -1;
    release();
    setState(Stopped);
    return true;
}

bool MediaPlayer::waitForTheCheck(bool endMessage)
{
    // The user goes on meanwhile: the player may be stopped, given something else to play or
    // closed. Then this start is dropped, and the wait ends with it.
    QPointer<MediaPlayer> self(this);
    const int generation = m_generation;
    const auto current = [&self, generation] { return self && self->m_generation == generation; };
    emit WaitingForBackend();
    if (current())
        waitForCheck(checkWaitLimit(), current);
    // The program's end ends the wait too: nothing starts then.
    const bool goOn = current() && !Application::programEnded();
    if (self && (endMessage || !goOn))
        emit self->BackendWaitEnded();
    return goOn;
}

bool MediaPlayer::waitForOutputs(bool messageUp)
{
    QPointer<MediaPlayer> self(this);
    const int generation = m_generation;
    const auto current = [&self, generation] {
        return self && self->m_generation == generation && !Application::programEnded();
    };
    waitWhile([&] { return current() && !soundThread::outputsRead() && !soundThread::stalled(); });
    const bool goOn = current();
    if (self && messageUp)
        emit self->BackendWaitEnded();
    return goOn;
}

void MediaPlayer::release()
{
    toBackend([](SoundBackend& b) { b.stop(true); });
}

void MediaPlayer::endSilent(Silence why, const QString& reason)
{
    const QString entry = m_entries.value(m_current);
    ++m_generation;
    m_entryDone = true;
    m_lastFailed = true;
    m_silence = why;
    m_current = -1;
    // Once the sound system answers again, this play is over there too.
    release();
    emit Error(reason + " [" + drives::toShown(entry) + "]");
    m_position->setValue(0);
    setState(Stopped);
    emit Silent();
}

void MediaPlayer::lookAtPlay()
{
    if (m_current < 0 || m_entryDone || m_state == Stopped)
        return;
    // The thread's watch tells when the question is not answered; while it is, the start is only
    // slow (a busy machine, a web server taking its time), and is looked at again later.
    if (m_state == Transitioning || m_state == Buffering) {
        constexpr int kLookAgainMsecs = 2000;
        toBackend([](SoundBackend& b) { b.probe(); });
        m_playLook->start(kLookAgainMsecs);
        return;
    }
    // A song held paused stands still as asked, and is not asked about.
    if (m_state == Playing)
        ++m_stillLooks;
    if (m_state == Playing && m_stillFor.isValid() && m_stillFor.elapsed() >= kStillPlayMsecs)
        toBackend([](SoundBackend& b) { b.tellWhere(); });
    m_playLook->start(1000);
}

void MediaPlayer::backendStatus(int status)
{
    if (m_entryDone || m_current < 0 || m_state == Stopped)
        return;
    switch (static_cast<QMediaPlayer::MediaStatus>(status)) {
    case QMediaPlayer::EndOfMedia:
        entryEnded(false);
        break;
    case QMediaPlayer::InvalidMedia:
        entryFailed("the media backend cannot play it");
        break;
    case QMediaPlayer::LoadingMedia:
        setState(Transitioning);
        break;
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
        if (m_state != Paused)
            setState(Buffering);
        break;
    default:
        break;
    }
}

void MediaPlayer::backendPlaying(bool playing)
{
    if (m_entryDone || m_current < 0 || m_state == Stopped || !m_backend)
        return;
    if (!playing) {
        if (m_playback == QMediaPlayer::PausedState)
            setState(Paused);
        return;
    }
    // The backend says "playing" as soon as it is asked to; the sound starts once the media is in,
    // holds sound or pictures (a web page served in place of a song is in, and holds neither),
    // and goes out: its time runs (a stream is in before the sound server has taken it, and the
    // server may be gone or hold it).
    if ((m_mediaStatus == QMediaPlayer::BufferedMedia || m_mediaStatus == QMediaPlayer::LoadedMedia) &&
        (m_hasAudio || m_hasVideo) && m_at > 0)
        setState(Playing);
}

MediaPlayer::Silence MediaPlayer::silence() const { return m_silence; }

void MediaPlayer::entryEnded(bool failed)
{
    m_entryDone = true;
    m_lastFailed = failed;
    setState(MediaEnded);
    const int next = m_current + 1;
    if (!m_backend) {
        playFrom(next);
        return;
    }
    // The next entry starts from the event loop, after the backend has finished with this one.
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, next, generation] {
            if (generation == m_generation && m_state == MediaEnded)
                playFrom(next);
        },
        Qt::QueuedConnection);
}

void MediaPlayer::entryFailed(const QString& reason)
{
    if (m_entryDone || m_current < 0 || m_state == Stopped)
        return;
    const QString failed = m_entries.value(m_current);
    const bool webAddress = isAddress(failed) && !QUrl(failed).isLocalFile();
    // The sound server is gone, or the desktop lists no output at all: every other entry would
    // fail alike. The play ends here; the next Play tries again (a server started again by then,
    // or an output that came back, plays).
    if (m_backend && (soundServerGone(reason, webAddress) || noOutputListed())) {
        endSilent(Silence::NoOutput, reason);
        return;
    }
    emit Error(reason + " [" + drives::toShown(failed) + "]");
    entryEnded(true);
}

void MediaPlayer::play()
{
    if (m_entries.isEmpty())
        return;
    if (m_state == Stopped || m_current < 0) {
        playFrom(std::max(0, m_current));
        return;
    }
    if (m_backend) {
        // A held play goes on: unless the sound system does not answer.
        if (soundThread::stalled()) {
            endSilent(Silence::NoAnswer, "the sound system does not answer");
            return;
        }
        toBackend([](SoundBackend& b) { b.play(); });
    } else {
        setState(Playing);
    }
}

void MediaPlayer::pause()
{
    if (m_backend)
        toBackend([](SoundBackend& b) { b.pause(); });
    else if (m_state == Playing)
        setState(Paused);
}

void MediaPlayer::stop()
{
    ++m_generation;
    m_entryDone = true;
    // Letting go of the source closes the sound stream.
    release();
    m_position->setValue(0);
    setState(Stopped);
}

void MediaPlayer::simulatePlayState(int state)
{
    if (state == MediaEnded) {
        entryEnded(false);
        return;
    }
    if (state == Stopped) {
        stop();
        return;
    }
    setState(state);
}

void MediaPlayer::simulateError(const QString& message)
{
    entryFailed(message);
}

void MediaPlayer::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    if (state == Playing) {
        m_lastFailed = false;
        m_stillFor.start();
        m_stillLooks = 0;
    }
    if (state == Playing || state == Buffering || state == Transitioning)
        m_playPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    else
        m_playPause->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    if (state == Stopped)
        showTime();
    emit PlayStateChange(state);
}

void MediaPlayer::showTime()
{
    if (!m_backend || m_state == Stopped) {
        m_time->setText("0:00");
        return;
    }
    m_time->setText(timeText(m_at) + (m_duration > 0 ? " / " + timeText(m_duration) : QString()));
}
