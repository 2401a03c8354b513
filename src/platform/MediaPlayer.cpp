#include "platform/MediaPlayer.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/events.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <algorithm>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaDevices>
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
int g_checkLimit = 30000;      // ms the check may take
QPointer<QProcess> g_check;    // the check while it runs
int g_checkCrashes = 0;        // checks of this answer that crashed so far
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
        checkAnswered(code == 0, QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed());
    });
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
// sound server's own words count.
bool soundServerGone(const QString& reason, bool webAddress)
{
    static const char* const kServer[] = {"pa_", "audio context"};
    static const char* const kConnection[] = {"connection refused", "connection terminated", "failed to connect",
                                              "connection reset"};
    const QString r = reason.toLower();
    const auto says = [&r](const auto& signs) {
        return std::any_of(std::begin(signs), std::end(signs), [&r](const char* sign) { return r.contains(sign); });
    };
    return says(kServer) || (!webAddress && says(kConnection));
}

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

bool MediaPlayer::backendCanPlay(QString* reason)
{
    if (g_silent) {
        if (reason)
            *reason = g_silentReason;
        return g_silentPlayable;
    }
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
    if (m_player || g_silent)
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
    m_player = new QMediaPlayer(this);
    // The sound goes to the desktop's default output as it is now, not as it was when the
    // player was made: headphones unplugged or a sound server started again with another default
    // would otherwise leave it bound to an output that is gone.
    m_audio = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
    m_player->setAudioOutput(m_audio);
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, [this] { followDefaultOutput(); });
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) { m_audio->setVolume(v / 100.0f); });
    connect(m_position, &QSlider::sliderMoved, this, [this](int v) { m_player->setPosition(v); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 d) {
        m_position->setRange(0, static_cast<int>(d));
        m_position->setEnabled(d > 0 && m_player->isSeekable());
        showTime();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
        if (!m_position->isSliderDown())
            m_position->setValue(static_cast<int>(p));
        showTime();
    });
    // News of the backend is handled from the event loop, never inside the backend's own call,
    // and only while the entry it was about still plays.
    auto later = [this](std::function<void()> f) {
        const int generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation, f] {
                if (generation == m_generation)
                    f();
            },
            Qt::QueuedConnection);
    };
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this, later](QMediaPlayer::MediaStatus s) {
        later([this, s] { backendStatus(static_cast<int>(s)); });
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this, later](QMediaPlayer::PlaybackState s) {
        later([this, s] { backendPlaying(s == QMediaPlayer::PlayingState); });
    });
    for (auto streams : {&QMediaPlayer::hasAudioChanged, &QMediaPlayer::hasVideoChanged})
        connect(m_player, streams, this, [this, later] {
            later([this] { backendPlaying(m_player->playbackState() == QMediaPlayer::PlayingState); });
        });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this, later](QMediaPlayer::Error, const QString& text) {
        later([this, text] { entryFailed(text.isEmpty() ? QStringLiteral("the media backend cannot play it") : text); });
    });
}

MediaPlayer::~MediaPlayer()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
}

bool MediaPlayer::usable() const { return g_silent || m_player; }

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
    if (!m_player && !g_silent) {
        if (g_check) {
            // The user goes on meanwhile: the player may be stopped, given something else to
            // play or closed. Then this start is dropped, and the wait ends with it.
            QPointer<MediaPlayer> self(this);
            const int generation = m_generation;
            const auto current = [&self, generation] { return self && self->m_generation == generation; };
            emit WaitingForBackend();
            if (current())
                waitForCheck(checkWaitLimit(), current);
            if (self)
                emit self->BackendWaitEnded();
            // The program's end ends the wait too: nothing starts then.
            if (!current() || Application::programEnded())
                return false;
        }
        setUpBackend();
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
        if (m_player && !followDefaultOutput()) {
            // Without an output the whole list would fail a song at a time: the play ends here.
            m_lastFailed = true;
            m_noOutput = true;
            m_current = -1;
            m_player->setSource(QUrl());
            emit Error("no sound output is available [" + drives::toShown(entry) + "]");
            setState(Stopped);
            return true;
        }
        m_noOutput = false;
        setState(Transitioning);
        if (!m_player) {
            setState(Playing);
            return true;
        }
        m_player->setSource(sourceOf(entry));
        m_player->play();
        return true;
    }
    // Past the last entry: a new Play starts from the first.
    m_current = -1;
    if (m_player)
        m_player->setSource(QUrl());
    setState(Stopped);
    return true;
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
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        backendPlaying(m_player->playbackState() == QMediaPlayer::PlayingState);
        break;
    default:
        break;
    }
}

void MediaPlayer::backendPlaying(bool playing)
{
    if (m_entryDone || m_current < 0 || m_state == Stopped || !m_player)
        return;
    const auto status = m_player->mediaStatus();
    if (!playing) {
        if (m_player->playbackState() == QMediaPlayer::PausedState)
            setState(Paused);
        return;
    }
    // The backend says "playing" as soon as it is asked to; the sound starts once the media is in
    // and holds sound or pictures (a web page served in place of a song is in, and holds neither).
    if ((status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::LoadedMedia) &&
        (m_player->hasAudio() || m_player->hasVideo()))
        setState(Playing);
}

bool MediaPlayer::followDefaultOutput()
{
    if (!m_audio)
        return true;
    const QAudioDevice now = QMediaDevices::defaultAudioOutput();
    if (now.isNull())
        return false;
    if (m_audio->device() != now)
        m_audio->setDevice(now);
    return true;
}

QString MediaPlayer::noSoundOutput() const
{
    if (!m_noOutput)
        return QString();
    return "the sound server has no output device, or no sound server answers";
}

void MediaPlayer::entryEnded(bool failed)
{
    m_entryDone = true;
    m_lastFailed = failed;
    setState(MediaEnded);
    const int next = m_current + 1;
    if (!m_player) {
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
    if (m_player && soundServerGone(reason, webAddress)) {
        // No output to play on: the play ends here, as where the desktop has no output at all.
        // The next Play tries again (a server started again by then plays).
        ++m_generation;
        m_entryDone = true;
        m_lastFailed = true;
        m_noOutput = true;
        m_current = -1;
        m_player->stop();
        m_player->setSource(QUrl());
        emit Error(reason + " [" + drives::toShown(failed) + "]");
        setState(Stopped);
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
    if (m_player)
        m_player->play();
    else
        setState(Playing);
}

void MediaPlayer::pause()
{
    if (m_player)
        m_player->pause();
    else if (m_state == Playing)
        setState(Paused);
}

void MediaPlayer::stop()
{
    ++m_generation;
    m_entryDone = true;
    if (m_player) {
        m_player->stop();
        // Letting go of the source closes the sound stream.
        m_player->setSource(QUrl());
    }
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
    if (state == Playing)
        m_lastFailed = false;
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
    if (!m_player || m_state == Stopped) {
        m_time->setText("0:00");
        return;
    }
    const qint64 d = m_player->duration();
    m_time->setText(timeText(m_player->position()) + (d > 0 ? " / " + timeText(d) : QString()));
}
