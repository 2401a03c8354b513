// vqplaycheck: tells whether the media backend of this machine can play sound, by playing a
// short stretch of silence. The program runs it as a separate process at start-up, so that a
// backend that cannot even be set up (missing decoder or sink elements, no audio device) ends
// this process and not the program.
//
// Exit codes: 0 sound flows; 2 no audio output device; 3 the backend reported an error;
// 4 nothing happened in time. Anything else (a crash) also means the backend cannot play.
// The reason goes to standard output as one line.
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

namespace {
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
    if (QMediaDevices::audioOutputs().isEmpty())
        return finish(2, "no audio output device was found");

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
