#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

// A sound server of the tests' own: a PulseAudio daemon with one null sink (no sound card
// needed), in a runtime folder of its own, so that the real media backend decodes and plays to
// it. One per test program: the media framework connects to a sound server once per process.
// Started on first use, stopped when the test program ends (and by itself soon after, should the
// program die first).
namespace soundServer {

// Starts the server (once) and points this process and its children at it. False, with the
// reason, when it cannot run.
bool start(QString* why);
// Starts the server and switches the player to the real backend (the fixture of the next test
// switches it back to the silent one). False, with the reason, when the backend cannot play.
bool useRealPlayer(QString* why);
// The number of sound streams open on the server now, and of those the ones that are not paused
// (sound flows); -1 when the server cannot be asked.
int streamCount();
int flowingStreamCount();

// The outputs change under the player, as when headphones are unplugged: a null sink named
// `name` is added and made the default, and every other output is taken away. With an empty
// name, every output goes and none comes. False when the server could not be told.
bool replaceOutputs(const QString& name);
// The server goes away, and a new one comes up in its place (the same address) with one output
// named `name`, as when the desktop's sound server is started again with another default.
bool restartWithOutput(const QString& name);
// The server goes away at once, as one that is killed or crashes, and none takes its place.
bool kill();
// The server stops where it is (SIGSTOP), as one held by a stuck Bluetooth sink or a swap storm:
// its clients' connections stay open, and nothing they ask is answered. resume() lets it go on
// (SIGCONT). Each returns once the server is in that state; false when it could not be told.
bool stop();
bool resume();
// A server comes up again at the same address, with one output named `name`.
bool startAgain(const QString& name);
// The names of the server's outputs now.
QStringList outputNames();
// Waits (at most a minute) until the desktop's list of outputs, as the program reads it, has
// caught up with a change: its default output is `name` ("": it has none). A sound server that
// was started again is found again only after a moment.
bool desktopSeesDefaultOutput(const QString& name);
// The desktop's default output as the program reads it now ("" when none is listed).
QString desktopDefaultOutput();

// The media check answers only `seconds` after it starts (then as the real check does), and the
// next player made starts it afresh: a play given meanwhile waits for the answer. The script is
// written into `folder`. The fixture of the next test puts the real check back.
bool answerLate(double seconds, const QString& folder);
// As answerLate, but the check answers once letAnswer is called with the same folder (or after a
// minute): a test acts while the play waits, then lets the answer come.
bool answerWhenLet(const QString& folder);
void letAnswer(const QString& folder);

// The moments of a second press of Play that the playback tests try, as the user's click comes:
// `ms` after the first press, or `ms` after the built-in player began to sound.
struct SecondPress {
    int ms;
    bool fromSound;
    std::string name() const;
};
const std::vector<SecondPress>& secondPresses();
// Runs the event loop until `press` has run from it at that moment (at most a minute); false
// when it never did.
bool pressAgain(const SecondPress& when, const std::function<void()>& press);

// Runs the event loop until pred holds or timeoutMs passed; true when it held.
bool waitFor(const std::function<bool()>& pred, int timeoutMs);

// Test sounds: a WAV file of a tone lasting `seconds`, and the same made into an MP3 by lame.
bool writeToneWav(const QString& hostPath, double seconds);
// lameArgs go before the file names (tags: "--tt", "Title", "--tg", "Genre", ...).
bool makeMp3(const QString& wavHostPath, const QString& mp3HostPath, const QStringList& lameArgs = {});
// The WAV file encoded as the extension of outHostPath says: ".flac" by flac; by GStreamer's
// encoders ".m4a" (AAC) and, in Ogg, ".ogg" (Vorbis), ".opus", ".spx" (Speex at 16 kHz) and ".oga"
// (FLAC). False when the encoder is missing or fails.
bool encodeWav(const QString& wavHostPath, const QString& outHostPath);
// An Ogg file of two seconds of Theora video and the WAV file's sound as Vorbis, the video's
// stream the first of the file.
bool makeOggVideo(const QString& wavHostPath, const QString& outHostPath);

} // namespace soundServer
