#pragma once
#include "tagFixtures.h"

// Headers of each audio format the duration readers know, with their lengths in milliseconds.
namespace audioFixtures {

inline QByteArray le32(quint32 v) { return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24); }
inline QByteArray le16(quint16 v) { return QByteArray(1, char(v)) + char(v >> 8); }
inline QByteArray le64(quint64 v) { return le32(quint32(v)) + le32(quint32(v >> 32)); }
inline QByteArray be16(quint16 v) { return QByteArray(1, char(v >> 8)) + char(v); }
using tagFixtures::be32;

// 2,000 ms of 16-bit stereo at 44.1 kHz, with an odd-sized chunk before the data.
inline QByteArray wav(quint32 byteRate = 176400, quint32 dataBytes = 352800)
{
    const QByteArray fmt = "fmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(byteRate) + le16(4) + le16(16);
    const QByteArray list = "LIST" + le32(3) + "abc" + QByteArray(1, 0);
    const QByteArray data = "data" + le32(dataBytes) + QByteArray(dataBytes, 0);
    const QByteArray body = "WAVE" + fmt + list + data;
    return "RIFF" + le32(body.size()) + body;
}

// 2,000 ms: 88,200 frames at 44.1 kHz.
inline QByteArray aiff()
{
    const QByteArray rate("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10);
    const QByteArray comm = "COMM" + be32(18) + be16(2) + be32(88200) + be16(16) + rate;
    const QByteArray ssnd = "SSND" + be32(8 + 64) + QByteArray(8 + 64, 0);
    const QByteArray body = "AIFF" + comm + ssnd;
    return "FORM" + be32(body.size()) + body;
}

// One page of one packet (under 255 bytes) of the stream `serial`, with its checksum.
inline QByteArray oggPage(quint64 granule, int headerType, const QByteArray& packet, quint32 serial = 1234)
{
    QByteArray page = "OggS" + QByteArray(1, 0) + char(headerType) + le64(granule) + le32(serial) + le32(0) +
                      le32(0) + char(1) + char(packet.size()) + packet;
    quint32 crc = 0;
    for (const char c : page) {
        crc ^= quint32(quint8(c)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    page.replace(22, 4, le32(crc));
    return page;
}

// 3,000 ms of Vorbis at 44.1 kHz.
inline QByteArray oggVorbis()
{
    const QByteArray ident = "\x01vorbis" + le32(0) + char(2) + le32(44100) + le32(0) + le32(128000) + le32(0) +
                             char(0xB8) + char(1);
    return oggPage(0, 2, ident) + oggPage(44100, 0, QByteArray(200, 'a')) + oggPage(132300, 4, QByteArray(100, 'b'));
}

// 2,000 ms of Opus (a pre-skip of 312 samples at 48 kHz).
inline QByteArray oggOpus()
{
    const QByteArray head = "OpusHead" + QByteArray(1, 1) + char(2) + le16(312) + le32(44100) + le16(0) + char(0);
    return oggPage(0, 2, head) + oggPage(96000 + 312, 4, QByteArray(50, 'c'));
}

// 3,000 ms of Speex at 16 kHz: its 80-byte header, the comments, two pages of sound.
inline QByteArray oggSpeex()
{
    const QByteArray header = "Speex   " + QByteArray("1.2.1").leftJustified(20, 0) + le32(1) + le32(80) +
                              le32(16000) + le32(1) + le32(4) + le32(1) + le32(0xFFFFFFFF) + le32(320) + le32(0) +
                              le32(0) + le32(0) + le32(0) + le32(0);
    return oggPage(0, 2, header) + oggPage(0, 0, le32(8) + "Encoder!" + le32(0)) +
           oggPage(16000, 0, QByteArray(120, 's')) + oggPage(48000, 4, QByteArray(80, 's'));
}

// 2,000 ms of FLAC in Ogg at 44.1 kHz: the mapping's first packet holds the STREAMINFO block.
inline QByteArray oggFlac()
{
    const quint64 packed = (quint64(44100) << 44) | (quint64(1) << 41) | (quint64(15) << 36) | 88200;
    const QByteArray info = be16(4096) + be16(4096) + QByteArray(6, 0) + be32(quint32(packed >> 32)) +
                            be32(quint32(packed)) + QByteArray(16, 0);
    const QByteArray first = "\x7F" "FLAC" + QByteArray(1, 1) + char(0) + be16(1) + "fLaC" + QByteArray(1, 0) +
                             char(0) + char(0) + char(34) + info;
    return oggPage(0, 2, first) + oggPage(0, 0, QByteArray(1, char(0x84)) + char(0) + char(0) + char(8) + QByteArray(8, 0)) +
           oggPage(44100, 0, QByteArray(200, 'f')) + oggPage(88200, 4, QByteArray(100, 'f'));
}

// 2,000 ms of Vorbis at 44.1 kHz beside a Theora video whose pages carry other numbers, the
// video's first when `videoFirst`, and the video's pages also the last of the file.
inline QByteArray oggVideoAndVorbis(bool videoFirst)
{
    const QByteArray theora = "\x80theora" + QByteArray(1, 3) + char(2) + char(1) + QByteArray(30, 0);
    const QByteArray vorbis = "\x01vorbis" + le32(0) + char(2) + le32(44100) + le32(0) + le32(128000) + le32(0) +
                              char(0xB8) + char(1);
    const QByteArray video = oggPage(0, 2, theora, 7);
    const QByteArray audio = oggPage(0, 2, vorbis, 8);
    return (videoFirst ? video + audio : audio + video) + oggPage(44100, 0, QByteArray(200, 'a'), 8) +
           oggPage(quint64(60) << 6, 0, QByteArray(200, 'v'), 7) + oggPage(88200, 4, QByteArray(100, 'a'), 8) +
           oggPage(quint64(96) << 6, 4, QByteArray(200, 'v'), 7);
}

// 5,000 ms: a movie header of time scale 1,000, after the media data (version 0), or 1.5 s (version 1).
inline QByteArray mp4(int version = 0)
{
    QByteArray mvhd;
    if (version == 0)
        mvhd = QByteArray(4, 0) + be32(0) + be32(0) + be32(1000) + be32(5000) + QByteArray(80, 0);
    else
        mvhd = QByteArray(1, 1) + QByteArray(3, 0) + QByteArray(16, 0) + be32(600) + be32(0) + be32(900) +
               QByteArray(80, 0);
    const QByteArray mvhdBox = be32(8 + mvhd.size()) + "mvhd" + mvhd;
    const QByteArray trak = be32(8 + 20) + "trak" + QByteArray(20, 0);
    const QByteArray moov = be32(8 + trak.size() + mvhdBox.size()) + "moov" + trak + mvhdBox;
    return be32(16) + "ftypM4A " + be32(0) + be32(8 + 100) + "mdat" + QByteArray(100, 0) + moov;
}

// 4,000 ms: a play duration of 7 s less a preroll of 3,000 ms.
inline QByteArray asf()
{
    static const char header[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
    static const char props[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
    static const char other[] = "\x11\xD2\xD3\xAB\xBA\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65";
    const QByteArray otherObj = QByteArray(other, 16) + le64(24 + 10) + QByteArray(10, 0);
    const QByteArray propsObj = QByteArray(props, 16) + le64(104) + QByteArray(16, 0) + le64(0) + le64(0) + le64(0) +
                                le64(70000000) + le64(0) + le64(3000) + le32(2) + le32(0) + le32(0) + le32(0);
    const QByteArray objs = otherObj + propsObj;
    return QByteArray(header, 16) + le64(30 + objs.size()) + le32(2) + char(1) + char(2) + objs + QByteArray(50, 0);
}

// 5,000 ms of FLAC: 220,500 samples at 44.1 kHz, stereo, 16 bits, in the STREAMINFO block.
inline QByteArray flac()
{
    const quint64 packed = (quint64(44100) << 44) | (quint64(1) << 41) | (quint64(15) << 36) | 220500;
    const QByteArray info = be16(4096) + be16(4096) + QByteArray(6, 0) + be32(quint32(packed >> 32)) +
                            be32(quint32(packed)) + QByteArray(16, 0);
    const QByteArray comment = QByteArray(1, char(0x84)) + char(0) + char(0) + char(8) + QByteArray(8, 0);
    return "fLaC" + QByteArray(1, 0) + char(0) + char(0) + char(34) + info + comment + QByteArray(3000, char(0x55));
}

// An APE tag of `size` bytes with its header and footer, as taggers put it before an ID3v1 tag.
inline QByteArray apeTag(int size)
{
    const QByteArray footer = "APETAGEX" + le32(2000) + le32(size - 32) + le32(1) + le32(0xA0000000u) +
                              QByteArray(8, 0);
    const QByteArray header = "APETAGEX" + le32(2000) + le32(size - 32) + le32(1) + le32(0xE0000000u) +
                              QByteArray(8, 0);
    return header + QByteArray(size - 64, char(0xFF)) + footer;
}

// 100 frames at 128 kbit/s behind an ID3v2 tag, with an ID3v1 tag: 2,612 ms.
inline QByteArray mpegCbr()
{
    return tagFixtures::tag(3, tagFixtures::textFrame(3, "TIT2", "x")) + tagFixtures::mpegFrames(100) +
           tagFixtures::v1("t", "a", "b", "2000", "", 1, 2);
}

// AAC in ADTS frames of 200 bytes each, one block of 1,024 samples at 44.1 kHz stereo.
inline QByteArray adts(int frames)
{
    QByteArray f(200, 0);
    f[0] = char(0xFF), f[1] = char(0xF1), f[2] = char(0x50), f[3] = char(0x80 | (200 >> 11));
    f[4] = char((200 >> 3) & 0xFF), f[5] = char(((200 & 7) << 5) | 0x1F), f[6] = char(0xFC);
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        out += f;
    return out;
}

// A Xing header counting 60 frames (in 50 frames' bytes): 60 * 1152 / 44100 s = 1,567 ms.
inline QByteArray mpegXing(quint32 frames = 60)
{
    QByteArray bytes = tagFixtures::mpegFrames(50);
    bytes.replace(4 + 32, 12, "Xing" + be32(1) + be32(frames));
    return bytes;
}

}
