#pragma once
#include <QByteArray>
#include <QVector>

namespace wavFile {
// A WAV file of 16-bit PCM samples (interleaved when there is more than one channel).
QByteArray pcm16(const QVector<qint16>& samples, int rate, int channels);
}
