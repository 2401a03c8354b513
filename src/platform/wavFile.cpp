/*
 * Builds a whole WAV file in memory: a 44-byte RIFF header describing 16-bit PCM, then every
 * sample little-endian, in the order given.
 */
#include "platform/wavFile.h"
#include <QtEndian>

namespace wavFile {

QByteArray pcm16(const QVector<qint16>& samples, int rate, int channels)
{
    const auto dataBytes = static_cast<quint32>(samples.size() * 2);
    QByteArray d;
    d.reserve(static_cast<qsizetype>(44 + dataBytes));
    auto u32 = [&d](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        d.append(b, 4);
    };
    auto u16 = [&d](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        d.append(b, 2);
    };
    d += "RIFF";
    // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the data.
    u32(36 + dataBytes);
    d += "WAVEfmt ";
    u32(16);
    u16(1); // PCM
    u16(static_cast<quint16>(channels));
    u32(static_cast<quint32>(rate));
    // Byte rate and block align: 44100 Hz stereo gives 176400 bytes a second, 4 a frame.
    u32(static_cast<quint32>(rate * channels * 2));
    u16(static_cast<quint16>(channels * 2));
    u16(16);
    d += "data";
    u32(dataBytes);
    for (qint16 s : samples)
        u16(static_cast<quint16>(s));
    return d;
}

}
