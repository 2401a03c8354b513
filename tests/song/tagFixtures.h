#pragma once
#include <QByteArray>
#include <QString>

// Small tag and audio fixtures shared by the tag, duration and robustness tests.
namespace tagFixtures {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

inline QByteArray synchsafe(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (21 - 7 * i)) & 0x7F);
    return b;
}

// A frame of version 2 (3-letter id, 3-byte size), 3 (plain 32-bit size) or 4 (synchsafe size).
inline QByteArray frame(int major, const QByteArray& id, const QByteArray& data, char formatFlags = 0)
{
    if (major == 2) {
        const int n = data.size();
        return id + QByteArray(1, char(n >> 16)) + char(n >> 8) + char(n) + data;
    }
    return id + (major == 3 ? be32(data.size()) : synchsafe(data.size())) + QByteArray(1, 0) + formatFlags + data;
}

inline QByteArray textFrame(int major, const QByteArray& id, const QByteArray& text, char encoding = 0)
{
    return frame(major, id, QByteArray(1, encoding) + text);
}

inline QByteArray utf16le(const QString& s)
{
    QByteArray b("\xFF\xFE");
    for (QChar c : s)
        b += char(c.unicode() & 0xFF), b += char(c.unicode() >> 8);
    return b;
}

// An ID3v2 tag around frames, with some padding.
inline QByteArray tag(int major, const QByteArray& frames, char flags = 0, int padding = 16)
{
    return QByteArray("ID3") + char(major) + char(0) + flags + synchsafe(frames.size() + padding) + frames +
           QByteArray(padding, 0);
}

inline QByteArray v1(const QByteArray& title, const QByteArray& artist, const QByteArray& album,
                     const QByteArray& year, const QByteArray& comment, unsigned char track, unsigned char genre)
{
    auto field = [](const QByteArray& b, int n) { return b.left(n) + QByteArray(n - qMin<int>(n, b.size()), 0); };
    return "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + field(comment, 29) +
           char(track) + char(genre);
}

// MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz (417 bytes each), stereo.
inline QByteArray mpegFrames(int count)
{
    QByteArray f(417, 0);
    f[0] = char(0xFF), f[1] = char(0xFB), f[2] = char(0x90), f[3] = char(0x00);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += f;
    return out;
}

}
