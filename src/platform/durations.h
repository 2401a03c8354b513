#pragma once
#include "platform/binfile.h"
#include <QString>

// Playing lengths read from audio file headers, without decoding any audio.
// Every reader gives milliseconds, 0 when the length is unknown or the bytes are not its format.
namespace durations {

// The longest stretch of bytes a scan for MPEG audio frames passes over without finding one
// before it gives up: past it the length is unknown (or, after frames, is what they hold), so a
// huge file of zeros or other junk costs no more than this. Tags and padding before the sound
// are far shorter.
constexpr qint64 kMaxFrameGap = qint64(4) << 20;

// RIFF WAVE (RIFX: its big-endian form): data size / bytes per second; MPEG audio in it is measured
// by its frames.
qint64 wavMs(binfile::Source& src);
qint64 aiffMs(binfile::Source& src);  // AIFF / AIFC: sample frames / sample rate
// Ogg: the last granule position of its first sound stream (Vorbis, Opus, Speex or FLAC) over
// that stream's rate; other streams (a video) are passed over.
qint64 oggMs(binfile::Source& src);
qint64 mp4Ms(binfile::Source& src);   // MP4 / M4A: the movie header's duration / time scale
qint64 asfMs(binfile::Source& src);   // WMA / ASF: the file properties' play duration less preroll
qint64 flacMs(binfile::Source& src);  // FLAC: STREAMINFO's total samples / sample rate
// AAC in ADTS frames, behind any ID3v2 tag: the frames' blocks of 1,024 samples / sample rate.
qint64 adtsMs(binfile::Source& src);
// MPEG audio: the Xing / Info / VBRI frame count when the audio can hold that many frames and
// the header's byte count is there and is the audio's (files joined after it, or cut short, are
// not what it counted) and, for a stream of one rate, its bytes hold that many frames; else the
// sum of the frames' own lengths, each frame at its own sample rate; a free-format frame's
// length is the distance from its header to the next. An ID3v2 tag met where a frame is due is
// passed over whole; AAC in ADTS frames is measured by adtsMs. The encoder's delay and padding that its tag behind a Xing or Info header
// gives are no sound and are not counted (as a gapless player plays the file).
qint64 mpegMs(binfile::Source& src);
// The offset after the ID3v2 tags at the start of the source (a tagger may put its tag in
// front of another one's), a tag whose "ID3" was overwritten with "000" included: 0 for none.
qint64 afterLeadingTags(binfile::Source& src);
// Where the sound of an MPEG audio file lies: after every ID3v2 tag at its start, before an
// ID3v1, APE, Lyrics3 or footed ID3v2 tag at its end.
void mpegAudioRange(binfile::Source& src, qint64& start, qint64& end);

// The reader chosen by the bytes at the start of the source.
qint64 ofSource(binfile::Source& src);
// The length of a file on a Windows path; 0 when it cannot be opened or measured.
qint64 ofFile(const QString& windowsPath);

}
