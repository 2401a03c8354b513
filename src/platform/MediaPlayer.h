#pragma once
#include <QStringList>
#include <QWidget>

class QMediaPlayer;
class QAudioOutput;

// The embedded media player: give it a URL (a song file as a Windows path, an m3u playlist
// that it reads itself, or a web address), and it plays, reporting its play state through
// PlayStateChange with the old codes. The silent backend (tests) plays nothing: its state
// changes only through simulatePlayState.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    enum State {
        Undefined = 0, Stopped = 1, Paused = 2, Playing = 3, ScanForward = 4, ScanReverse = 5,
        Buffering = 6, Waiting = 7, MediaEnded = 8, Transitioning = 9, Ready = 10
    };

    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Setting the URL starts playing it at once, as the old control did.
    void setURL(const QString& url);
    QString URL() const { return m_url; }
    void play();
    void pause();
    void stop();
    int playState() const { return m_state; }
    // The entries being played: the URL itself, or the lines of an m3u playlist.
    const QStringList& entries() const { return m_entries; }
    int currentEntry() const { return m_current; }

    // The entries of an m3u text: every line that is not empty and not a "#" comment.
    static QStringList playlistEntries(const QString& text);

    // Tests: no sound, no decoding; the state follows simulatePlayState only.
    static void setSilentBackend(bool silent);
    static bool silentBackend();
    void simulatePlayState(int state);

Q_SIGNALS:
    void PlayStateChange(int newState);

private:
    void setState(int state);
    void playEntry(int index);
    void entryEnded();

    QString m_url;
    QStringList m_entries;
    int m_current = -1;
    int m_state = Undefined;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
};
