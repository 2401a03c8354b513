// vqplaycheck: tells whether the media backend of this machine can play sound, by playing a
// short stretch of silence. The program runs it as a separate process at start-up, so that a
// backend that cannot even be set up (missing decoder or sink elements, no audio device) ends
// this process and not the program.
//
// Exit codes: 0 sound flows; 2 no sound server or no audio output device, as the server itself
// answers; 3 the backend reported an error; 4 nothing happened in time; 5 the sound server is
// there but did not answer in time (a busy or stopped server): nothing is decided, and the check
// is made again. Anything else (a crash) also means the backend cannot play. The reason goes to
// standard output as one line.
#include "platform/wavFile.h"
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <pulse/pulseaudio.h>

namespace {

// What the sound server answers when asked: that it is there, and how many outputs it has.
struct serverAnswer {
    enum class kind { none, slow, answered } is = kind::none;
    int outputs = 0;
    QString why; // none, slow: the server's words (its error)
};

// Asks the sound server the desktop's programs reach (as the media backend reaches it: the
// same client library and settings) for its outputs. The library waits for the server as long
// as its own protocol does; a server that is there but does not answer within that is slow,
// not gone.
serverAnswer askServer()
{
    serverAnswer a;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = loop ? pa_context_new(pa_mainloop_get_api(loop), "vqplaycheck") : nullptr;
    const auto failed = [&a, context] {
        const int error = context ? pa_context_errno(context) : PA_ERR_INTERNAL;
        a.is = error == PA_ERR_TIMEOUT ? serverAnswer::kind::slow : serverAnswer::kind::none;
        a.why = QString::fromUtf8(pa_strerror(error));
    };
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failed();
    } else {
        pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                break;
        if (state != PA_CONTEXT_READY) {
            failed();
        } else {
            struct count {
                int outputs = 0;
                bool whole = false;
            } counted;
            pa_operation* asking = pa_context_get_sink_info_list(
                context,
                [](pa_context*, const pa_sink_info* sink, int last, void* data) {
                    auto* c = static_cast<count*>(data);
                    if (last > 0)
                        c->whole = true;
                    else if (last == 0 && sink)
                        ++c->outputs;
                },
                &counted);
            while (asking && pa_operation_get_state(asking) == PA_OPERATION_RUNNING &&
                   PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
                if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                    break;
            if (asking)
                pa_operation_unref(asking);
            if (counted.whole) {
                a.is = serverAnswer::kind::answered;
                a.outputs = counted.outputs;
            } else {
                failed();
            }
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    if (loop)
        pa_mainloop_free(loop);
    return a;
}

int finish(int code, const QString& reason)
{
    std::printf("%s\n", qPrintable(reason));
    std::fflush(stdout);
    return code;
}
}

int main(int argc, char** argv)
{
    // A file size limit (a shell's "ulimit -f", a quota) fails a write, as a full disk does,
    // instead of ending the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    // "No output" is what the server answers, however long it took to answer.
    const serverAnswer server = askServer();
    if (server.is == serverAnswer::kind::slow)
        return finish(5, "the sound server did not answer in time (" + server.why + ")");
    if (server.is == serverAnswer::kind::none)
        return finish(2, "no sound server answers (" + server.why + ")");
    if (server.outputs == 0)
        return finish(2, "no audio output device was found");
    // The server has outputs: the media framework's list may still be on its way (a busy
    // machine), and the player then plays on the server's default.
    QMediaDevices::audioOutputs();

    QTemporaryFile wav(QDir::tempPath() + "/vqplaycheck-XXXXXX.wav");
    // Half a second of silence.
    const QByteArray silence = wavFile::pcm16(QVector<qint16>(4000, 0), 8000, 1);
    if (!wav.open() || wav.write(silence) < 0 || !wav.flush())
        return finish(3, "cannot write a test sound to " + QDir::tempPath());

    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    int code = 4;
    QString reason = "the media backend did not start playing within 20 seconds";
    auto done = [&](int c, const QString& why) {
        if (code != 4)
            return;
        code = c;
        reason = why;
        app.quit();
    };
    // The position moves only once the sink takes the sound.
    QObject::connect(&player, &QMediaPlayer::positionChanged, [&](qint64 pos) {
        if (pos > 0)
            done(0, "sound flows to " + output.device().description());
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia)
            done(3, "the media backend cannot read a plain WAV file");
        else if (s == QMediaPlayer::EndOfMedia)
            done(player.position() > 0 ? 0 : 3, player.position() > 0 ? "sound flows" : "the sound went nowhere");
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, [&](QMediaPlayer::Error, const QString& text) {
        done(3, text.isEmpty() ? QStringLiteral("the media backend reported an error") : text);
    });
    QTimer::singleShot(20000, &app, [&] { app.quit(); });
    player.setSource(QUrl::fromLocalFile(wav.fileName()));
    player.play();
    app.exec();
    player.stop();
    return finish(code, reason);
}
