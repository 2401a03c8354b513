#pragma once
#include <QAudioDevice>
#include <QObject>
#include <QUrl>
#include <functional>

class QMediaPlayer;
class QThread;
class QAudioOutput;

// Every call into the media backend runs on a thread of its own, the sound thread, never on the
// window's. A sound server that stalls (stopped, swapped out, a stuck Bluetooth sink) holds each
// of the backend's calls for up to half a minute: only the sound thread waits then, and the
// windows go on. The window's side sends commands (post) and hears back what the backend says
// through the signals of a SoundBackend; each command is answered once it has run, so the
// window's side knows when the thread does not answer.
namespace soundThread {

// How long a command may wait for its turn and its run before the sound system may count as not
// answering.
constexpr int kAnswerMsecs = 1000;

// The thread, started at first use.
QThread* thread();
// Runs `call` on the sound thread, after every command posted before it. Started at first use.
void post(std::function<void()> call);
// True while a command posted has waited kAnswerMsecs or more (counted from its post, or from the
// end of the command before it when that came later) and the sound thread has meanwhile stood
// still for a while, waiting for something (the backend waits for its sound server) while
// nothing else of the program was ready to run. A thread that is only slow (a busy machine) is
// not stalled. False again as soon as that command has run.
bool stalled();
class Watch;
// The desktop's default sound output as the sound thread last read it (null when none is
// listed). The list of outputs is kept on the sound thread: asking here never waits on the server.
QAudioDevice defaultOutput();
// True once the sound thread has read the list of outputs (a moment after it started): until
// then defaultOutput() knows nothing.
bool outputsRead();
// How many times the default output has changed so far, as the sound thread read it (an output
// plugged in or out, the sound server gone or started again).
int outputsChanges();
// The object on the window's thread that tells of a stall and of its end.
Watch* watch();
// The program's end: once the command it runs has returned, every player still on the thread
// stops and goes, with the thread's own objects, and the thread ends; waited for at most
// `msecs`. False when the backend still holds it then: it is left to the end of the process,
// which must then end without running the process's own clean-up (std::_Exit), as that would
// take the media backend away under the thread.
bool finish(int msecs);
// True once finish() has run: nothing runs on the thread any more, and what lived there is gone
// (or is left to the end of the process).
bool ended();

// Lives on the window's thread.
class Watch : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // The thread is held (stalled() has become true).
    void Stalled();
    // The thread answers again after a stall.
    void Answers();
};

}

// The media backend of one player, living on the sound thread: made there, called there only
// (through soundThread::post), and deleted there. What it says comes to the window's side as
// queued signals, each tagged with the generation of the source it is about.
class SoundBackend : public QObject {
    Q_OBJECT
public:
    // Made on the window's thread; moves itself to the sound thread, where its player is made.
    explicit SoundBackend(float volume);
    ~SoundBackend() override;

    // The calls below run on the sound thread.
    // The player is made on the thread where it lives.
    void make();
    // Plays a source from its start: `generation` tags what is said of it from now on.
    void load(int generation, const QUrl& source);
    void play();
    void pause();
    // Stops; with `release`, the source is let go as well (its sound stream closes).
    void stop(bool release);
    void setPosition(qint64 ms);
    void setVolume(float volume);
    // Asks the sound server something it must answer at once: a connection to it is opened and
    // closed again. A server that does not answer holds this call, and with it the thread
    // (stalled). For a start that stands still, which the backend's own calls do not wait for.
    void probe();
    // Tells where the song is now (whereNews): asked of a song whose time stands still.
    void tellWhere();
    // Points the sound at the desktop's default output now (before each start, and when the
    // default output changes), or as soon as it can be moved.
    void followDefaultOutput();

Q_SIGNALS:
    // The state of the media or of playing changed (QMediaPlayer's MediaStatus and
    // PlaybackState as numbers), with whether the media holds sound or pictures. The media's
    // status is news only where statusChanged says so: told with other news while a new source
    // is taken, it may still be the status of the source before (its end).
    void stateNews(int generation, bool statusChanged, int mediaStatus, int playbackState, bool hasAudio,
                   bool hasVideo);
    void timeNews(int generation, qint64 position, qint64 duration, bool seekable);
    void failed(int generation, const QString& text);
    // The answer to tellWhere: the song's time, and whether it plays and its sound goes out.
    void whereNews(int generation, qint64 position, bool flowing);

private:
    void tellState(bool statusChanged);
    // A song plays and its sound goes out.
    bool soundFlows() const;
    float m_volume;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    int m_generation = 0;
    bool m_outputPending = false; // the default output changed while the sound could not move
};
