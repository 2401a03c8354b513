#pragma once
#include "playlist/cdTrack.h"
#include <QString>
#include <QStringList>

class song;

// The audio CD import: builds a cdTrack for every track of the disc, has the disc looked up in
// a CD database server (CDDB text protocol, driven by the events of frmAddAudioCD) when asked
// to, and makes a song of every selected track for the list chosen beforehand. For the library
// it may first rip and encode the tracks through the plugin scripts.
namespace audioCDman {

// The server and port used when the settings hold none.
inline const QString defaultServer = QStringLiteral("gnudb.gnudb.org");
inline const QString defaultPort = QStringLiteral("8880");
// The most reply text kept while waiting for the end of a reply.
constexpr int maxReplyChars = 512 * 1024;

void setNoRip(bool noRip);
void setTargetMode(int mode); // 0 library, 1 MP3 player, 2 mix disc, 3 playlist
int targetMode();
bool noRip();
// Empties the tracks and songs of the last import.
void resetStuff();
// Builds the tracks of the disc (numTracks 0 or less: up to 250, to the first missing track
// file) and imports them, at once or after the CD database lookup.
void addCDAudio(bool useDatabase, const QString& driveLetter, int numTracks);
// Makes the songs of the selected tracks (ripping and encoding for a library import without
// noRip), then ends the import.
void addCDTracksAsSongs();
bool ripTrack(int n);
bool encTrack(int n);
void makeSong(int n);
// Ends an import: clears busy and the lookup's step, closes the add-CD window and its connection,
// hides the hourglass.
void dbAddCDTracksDone();
bool busy();
// WAV files of tracks not encoded that stay in "ripTemp" because no other folder took them.
QStringList keptInRipTemp();

// The tracks and songs of the current import, numbered from 1.
int trackCount();
cdTrack& track(int n);
int songCount();
song& songAt(int n);

// ---- CD database conversation
// 0 idle, 1 hello sent, 2 disc ID asked, 3 query sent, 4 record asked.
int dbState();
QString discID();
// Starts the lookup: connects the add-CD window's socket to its server and port.
void dbStart();
// What the status line says when the lookup cannot go on: the server was not reached, it
// closed the connection between replies, or it broke off a reply.
inline const QString kUnreachableText =
    QStringLiteral("Could not reach the online CD database, adding the tracks without names");
inline const QString kClosedText =
    QStringLiteral("The online CD database closed the connection, adding the tracks without names");
inline const QString kCutOffText =
    QStringLiteral("The online CD database broke off its answer, adding the tracks without names");
// The connection failed while the lookup waited on it (refused, no such host, broken, closed
// by the server): the import goes on at once with unnamed tracks, the status line saying why.
void dbConnectionFailed(const QString& text = kUnreachableText);
// The hello line sent once connected.
QString helloCommand();
// The disc description of the tracks: their count, each start as a frame offset from the start
// of the disc, and the disc's playing time in seconds.
QString getDiscTOC();
// Handles the reply gathered so far in the current state and sends the next command: its text,
// and its bytes as they came (a record is read from them; none: the text's UTF-8).
void dbProcessReply(const QString& reply, const QByteArray& bytes = {});
// Asks for a record: "category discid".
void dbSubmitGetRecord(const QString& text);
// The lines of a "211" match list, without its first and last lines.
QStringList matchLines(const QString& reply);
// A record's value as it reads: the escapes \n, \t and \\ become a line break, a tab and a
// backslash; any other backslash stays.
QString unescapeValue(const QString& value);
// Takes a "210" record as the server sent it: the category as every track's genre, DTITLE as
// artist / album, each TTITLEn as the title of track n + 1. A key repeated over several lines has
// the bytes of its pieces joined (a letter may be split between two lines) before they are read,
// as UTF-8 or else each line as the add-CD window reads it, and before its escapes are undone.
void takeRecord(const QByteArray& reply);

}
