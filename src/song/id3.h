#pragma once
#include "platform/binfile.h"
#include <QList>
#include <QStringList>
#include <QString>

// Readers of the ID3v1 tag (the last 128 bytes of a file) and the ID3v2 tag (at its start),
// over bytes. Every size in a tag is checked against what is left: a damaged tag gives fewer
// fields, never a read outside the source.
namespace id3 {

// The most characters a text read from a tag keeps. Tag fields are short; a damaged size must
// never turn the audio behind a tag into a title.
constexpr int kMaxText = 1024;

// The fields of a song's id3Tag record that tags fill, in the record's order.
enum class Field { TrackNum, EncodedBy, URL, Copywrite, OriginalArtist, Composer, Title, Artist, Album, Year, Comment, Genre };

struct V1Tag {
    QString title, artist, album, year, comment; // cut at the first NUL, trimmed of blanks
    int track = 0;                               // the byte before the genre byte
    int genre = 255;                             // the genre byte
};
// False when the source is shorter than 128 bytes or its last 128 do not begin "TAG" (any case).
bool readV1(binfile::Source& src, V1Tag& tag);

struct Frame {
    Field field;
    QString text;       // the values joined by " / "
    QStringList values; // a frame may hold several, each ended by a NUL
};
// False when the source does not begin "ID3" (any case). The frames of known ids, in tag order,
// for versions 2.2, 2.3 and 2.4; compressed frames are unpacked, encrypted ones skipped. A frame
// that runs past the end of a tag the file holds whole holds the rest of the tag; one that runs
// past the file's end is dropped with everything after it. A version 2.4 frame size
// is read sync-safe, or as a plain number when only that lands on the next frame; a 2.3 one
// plain, or sync-safe when the plain number runs past the tag and only the other lands on a
// frame. A tag size that is not sync-safe is a plain number. A frame whose id is no id is passed
// over by its size; a 2.2 id (three letters and a NUL) in a later tag is read as that frame. A text frame
// of an id met before adds its values to the first one of that id (joined by " / "); a flagged
// extended header that cannot be one (too short, past the tag, not sync-safe) is not there.
// Of several comments one is given: the first with an empty description, else the first.
bool readV2(binfile::Source& src, QList<Frame>& frames);

// Undoes unsynchronisation: FF 00 becomes FF.
QByteArray resync(const QByteArray& bytes);
// A frame's values in its encoding byte's character set (0 one byte a character, 1 UTF-16 with
// a byte-order mark, 2 UTF-16 big-endian, 3 UTF-8): split at each NUL, without byte-order
// marks, CR and LF, empty values left out, each at most kMaxText characters.
QStringList decodeValues(int encoding, QByteArrayView bytes);
// The genre a TCON frame's values name: a bare number below 256 and each "(n)" are the names
// of those genre numbers, "RX" and "CR" are "Remix" and "Cover"; a text after the numbers wins over
// them, and "((" stands for "(". Several values are joined by " / ".
QString genreText(const QStringList& values);
// A tag text without NUL, CR and LF.
QString clean(QString text);

}
