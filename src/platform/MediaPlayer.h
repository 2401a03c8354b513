#pragma once
#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class SoundBackend;
class QSlider;
class QToolButton;

// The embedded media player: give it a URL (a song file as a Windows path, an m3u playlist
// that it reads itself, or a web address), and it plays, reporting its play state through
// PlayStateChange with the old codes. It shows what plays, with play/pause, stop, a position
// bar and the volume.
//
// The real backend is Qt Multimedia, called on a thread of its own (soundThread): nothing here
// waits on it, and a sound server that does not answer ends the play that waits on it, saying so
// (silence, Silent). Whether it can make sound on this machine is checked once
// by a separate process (checkBackend), so that a backend that breaks while it is set up never
// takes the program with it; the check runs in the background and nothing waits for it but a
// player that is given something to play: it waits until the check answers or reaches its own
// limit (a media framework that starts slowly is waited for). A player whose backend failed
// that check plays nothing and reports every entry as an error. An entry that cannot be played
// (missing, damaged, not audio, an address that does not answer) is reported through Error and
// skipped: the next entry of the playlist plays, or the player stops.
//
// The silent backend (tests) plays nothing: an entry "plays" as soon as it is set, and the
// state changes only through simulatePlayState and simulateError.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    enum State {
        Undefined = 0, Stopped = 1, Paused = 2, Playing = 3, ScanForward = 4, ScanReverse = 5,
        Buffering = 6, Waiting = 7, MediaEnded = 8, Transitioning = 9, Ready = 10
    };

    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Setting the URL starts playing it at once, as the old control did. False when the start
    // was dropped: while the player waited for the backend check, it was stopped, given something
    // else to play, or deleted (then nothing of it may be touched).
    bool setURL(const QString& url);
    QString URL() const { return m_url; }
    void play();
    void pause();
    void stop();
    int playState() const { return m_state; }
    // The entries being played: the URL itself, or the lines of an m3u playlist.
    const QStringList& entries() const { return m_entries; }
    int currentEntry() const { return m_current; }
    // The looks taken at the playing song since its time last moved (or it began to play): the
    // play is said to have no sound after some five of them.
    int stillLooks() const { return m_stillLooks; }
    // True when the last entry that ended did so because it could not be played.
    bool lastEntryFailed() const { return m_lastFailed; }
    // False when the real backend failed its check: nothing can be played then.
    bool usable() const;
    // Why the last play stopped where it was, with no sound anywhere to be had: the desktop has
    // no output (no sound server, or one without an output device), or its sound server does not
    // answer. None when it did not stop for that. The next play tries again.
    enum class Silence { None, NoOutput, NoAnswer };
    Silence silence() const;

    // The entries of an m3u text: every line that is not empty and not a "#" comment.
    static QStringList playlistEntries(const QString& text);

    // Whether the media backend can play sound here; the reason when it cannot. The check runs
    // once per program run (a failed check runs again when a player is created). Waits in the
    // message loop for a check that is still running, as long as the check may take.
    static bool backendCanPlay(QString* reason = nullptr);
    // Starts the check when it has not run yet and returns at once; `done` runs with the answer
    // when it comes (at once when it is known already).
    static void checkBackend(std::function<void(bool canPlay, const QString& reason)> done);
    // True while the check runs.
    static bool backendCheckRunning();
    // The next check runs again.
    static void forgetBackendCheck();
    // Tests: the check program to run instead of the one built with the program ("" that one),
    // and how long it may take before it counts as a backend that does not answer.
    static void setCheckProgram(const QString& hostPath, int limitMsecs = 90000);

    // Tests: no sound, no decoding; the state follows simulatePlayState only.
    static void setSilentBackend(bool silent);
    static bool silentBackend();
    // What backendCanPlay answers under the silent backend (playable by default).
    static void setSilentBackendPlayable(bool playable, const QString& reason = QString());
    void simulatePlayState(int state);
    // The current entry fails as a damaged file would.
    void simulateError(const QString& message);

Q_SIGNALS:
    void PlayStateChange(int newState);
    // An entry could not be played: the reason and the entry.
    void Error(const QString& message);
    // The play stopped for want of sound (silence() says why), after its Error and its stop.
    // Told at every play that stops so, also when the player was stopped already.
    void Silent();
    // The player was given something to play while the backend check still runs: it waits for
    // the answer (or the check's own limit) in the message loop. The wait ends early when the
    // player is stopped, given something else or deleted meanwhile, or the program ends; the
    // start is then dropped.
    void WaitingForBackend();
    // That wait has ended (the answer came, the check reached its limit, or the start was dropped);
    // not told when the player was deleted meanwhile.
    void BackendWaitEnded();

private:
    void setUpBackend();
    void setState(int state);
    // False when the start was dropped while it waited for the backend check.
    bool playFrom(int index);
    void entryEnded(bool failed);
    void entryFailed(const QString& reason);
    void backendStatus(int status);
    void backendPlaying(bool playing);
    void showTime();
    // Runs a call of the backend on the sound thread, after those asked before.
    void toBackend(std::function<void(SoundBackend&)> call);
    // Waits in the message loop for the backend check that runs. False when this start was
    // dropped meanwhile (stopped, given something else, deleted, the program's end): then
    // nothing of the player may be touched. The waiting message is taken back at the end,
    // unless `endMessage` is false and the wait goes on.
    bool waitForTheCheck(bool endMessage = true);
    // Waits in the message loop for the sound thread's first read of the desktop's outputs (a
    // moment, unless the sound server does not answer). False as waitForTheCheck. With
    // `messageUp` the waiting message of the check before is taken back at its end.
    bool waitForOutputs(bool messageUp);
    // The backend lets go of what it plays.
    void release();
    // The play ends where it is, for want of sound.
    void endSilent(Silence why, const QString& reason);
    // Looked at every moment while an entry is to sound. A start that has not sounded yet asks
    // the sound server whether it answers (a start waits on it where the backend's own calls do
    // not). A song whose time has stood still a while asks the sound thread where it is: a song
    // that the backend plays and that still stands still once every news before the answer has
    // come is held by a sound server that takes no sound (stopped, stuck).
    void lookAtPlay();

    QString m_url;
    QStringList m_entries;
    int m_current = -1;
    int m_state = Undefined;
    int m_generation = 0; // counts entries handed to the backend, so late news of an old one is ignored
    bool m_entryDone = false;
    bool m_lastFailed = false;
    Silence m_silence = Silence::None;
    QString m_unusable;
    SoundBackend* m_backend = nullptr; // lives on the sound thread: only posted to
    QTimer* m_playLook = nullptr;
    QElapsedTimer m_stillFor; // since the song's time last moved, or it began to play
    int m_stillLooks = 0;
    // What the backend last said of the entry that plays.
    int m_mediaStatus = -1;
    int m_playback = 0;
    bool m_hasAudio = false;
    bool m_hasVideo = false;
    qint64 m_at = 0;
    qint64 m_duration = 0;
    bool m_seekable = false;
    QLabel* m_title = nullptr;
    QLabel* m_time = nullptr;
    QSlider* m_position = nullptr;
    QSlider* m_volume = nullptr;
    QToolButton* m_playPause = nullptr;
    QToolButton* m_stop = nullptr;
};
