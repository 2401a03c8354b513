#include "platform/MediaPlayer.h"
#include "platform/fs.h"
#include "platform/textfile.h"
#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
bool g_silent = false;

bool isAddress(const QString& text)
{
    return text.contains("://");
}

QUrl sourceOf(const QString& entry)
{
    if (isAddress(entry))
        return QUrl(entry);
    return QUrl::fromLocalFile(fs::host(entry));
}
}

void MediaPlayer::setSilentBackend(bool silent) { g_silent = silent; }
bool MediaPlayer::silentBackend() { return g_silent; }

MediaPlayer::MediaPlayer(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setObjectName("nowPlaying");
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (g_silent)
        return;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        if (s == QMediaPlayer::PlayingState)
            setState(Playing);
        else if (s == QMediaPlayer::PausedState)
            setState(Paused);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia)
            entryEnded();
        else if (s == QMediaPlayer::BufferingMedia || s == QMediaPlayer::LoadingMedia)
            setState(Buffering);
        else if (s == QMediaPlayer::InvalidMedia)
            entryEnded();
    });
}

MediaPlayer::~MediaPlayer()
{
    if (m_player)
        m_player->stop();
}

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

void MediaPlayer::setURL(const QString& url)
{
    m_url = url;
    m_entries.clear();
    if (!isAddress(url) && url.toLower().endsWith(".m3u")) {
        QStringList lines;
        if (textfile::readLines(url, lines, fs::cap::kSongList))
            m_entries = playlistEntries(lines.join('\n'));
    } else if (!url.isEmpty()) {
        m_entries << url;
    }
    if (m_entries.isEmpty()) {
        stop();
        return;
    }
    playEntry(0);
}

void MediaPlayer::playEntry(int index)
{
    m_current = index;
    if (auto* label = findChild<QLabel*>("nowPlaying"))
        label->setText(m_entries.value(index).section('\\', -1).section('/', -1));
    if (!m_player) {
        setState(Transitioning);
        setState(Playing);
        return;
    }
    setState(Transitioning);
    m_player->setSource(sourceOf(m_entries.value(index)));
    m_player->play();
}

void MediaPlayer::entryEnded()
{
    setState(MediaEnded);
    if (m_current + 1 < m_entries.size()) {
        playEntry(m_current + 1);
        return;
    }
    setState(Stopped);
}

void MediaPlayer::play()
{
    if (m_entries.isEmpty())
        return;
    if (m_player) {
        m_player->play();
        return;
    }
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
    if (m_player)
        m_player->stop();
    setState(Stopped);
}

void MediaPlayer::simulatePlayState(int state)
{
    if (state == MediaEnded) {
        entryEnded();
        return;
    }
    setState(state);
}

void MediaPlayer::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit PlayStateChange(state);
}
