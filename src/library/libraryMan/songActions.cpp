// Moving and sending library songs, playing them, and trashing them.
#include "library/libraryMan/libraryManState.h"
#include "core/frmSettings.h"
#include "lists/songList.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include <memory>

namespace libraryMan {

// ---- Moving and sending

void moveSong(int songNum, int target)
{
    // moveOneOrGroup is given two movers, one for a group and one for a single song. Each turns
    // its double target into an int by truncating it, so 4.9 becomes 4. Neighbour links are
    // checked again only when the call returns true.
    if (list().moveOneOrGroup(songNum, target, "libraryMan.moveSong", "supplied song number (%1) is out of range",
                              [](int n, double m) { moveSongGroup(n, static_cast<int>(m)); },
                              [](int n, double m) { moveSongWithinList(n, static_cast<int>(m), false); }))
        verifyNeighborLinks();
}

void moveSongGroup(int songNum, int target)
{
    // Every song of the group goes through moveSongWithinList with skipConfirm set to true.
    list().moveGroup(
        songNum, target, "songs", [](int n, double t) { moveSongWithinList(n, static_cast<int>(t), true); }, true);
}

void moveSongWithinList(int songNum, int target, bool skipConfirm) { list().moveOne(songNum, target, skipConfirm); }

void sendSongsToAnotherMode(int targetMode, int songNum)
{
    // An invalid number stops the send before any song is handed on. After that, a song joins the
    // current mix only when handTo accepts it and the recent-random-only box is unchecked. The
    // last argument is true only for target mode 3.
    if (!list().require(songNum, "libraryMan.sendSongsToAnotherMode", "supplied song number (%1) is invalid."))
        return;
    // The songs go in one run (see sendAll).
    // A send to the playlist writes no file: each folder is looked at once for it.
    songList<song>::sendAll(
        list().chosenWith(songNum),
        [targetMode](song& s) {
            // The song counts as chosen whether or not the target took it.
            if (songList<song>::handTo(s, targetMode, 0) && !frmSettings::get()->chkRecentRandomOnly->isChecked())
                addToCurrentMix(s.IDnum());
        },
        targetMode == 3);
}

// ---- Playback

QString tempPlaylistPath()
{
    return songList<song>::tempPlaylistPath();
}

bool isPlaying() { return list().playing(); }

QString getPlayingSongID() { return list().playingID(); }

void playSong(int songNum) { list().playOne(songNum, "libraryMan.playSong"); }

void playCheckedSongs() { list().playCheckedOrWalk(); }

void startPlayback() { list().startPlayback("libraryMan.playNext"); }

void playNext() { list().playNextSong("libraryMan.playNext"); }

void stopPlayback()
{
    list().stopContinuous();
}

QString getCheckedFileList() { return list().checkedFiles(); }

// ---- Trash

void trashSong(int songNum)
{
    // An invalid number returns before any question is asked.
    if (!list().require(songNum, "libraryMan.trashSong", "supplied song number (%1) is invalid."))
        return;
    song& s = list().at(songNum);
    // A checked song goes with all the checked songs and their single shared question, not the
    // question for one song.
    if (s.checked()) {
        trashCheckedSongs();
        return;
    }
    // deleteFile stays false for an offline song or one with a playlist line, so those are trashed
    // without a question.
    bool deleteFile = false;
    // A web address, or a playlist line naming no file of this computer, has no file to delete.
    if (!s.offline() && s.playlistLine().isEmpty()) {
        const int a = dialogs::msgBox(QStringList{"Delete audio file as well?",
                                                  "   YES = Delete entry from the library, and the audio file",
                                                  "    NO = Delete entry from the library but preserve the audio file",
                                                  "CANCEL = Abort"}
                                          .join("\r\n"),
                                      dialogs::vbYesNoCancel | dialogs::vbQuestion);
        // Cancel, or any answer other than Yes or No, leaves the library untouched.
        if (a != dialogs::vbYes && a != dialogs::vbNo)
            return;
        deleteFile = a == dialogs::vbYes;
    }
    list().trash(songNum, deleteFile);
}

void trashCheckedSongs()
{
    // The one answer covers every checked song.
    const int a = dialogs::msgBox(QStringList{"Delete audio files as well ('Online' songs only)?",
                                              "   YES = Delete library entries and audio files",
                                              "    NO = Delete library entries only", "CANCEL = Abort"}
                                      .join("\r\n"),
                                  dialogs::vbYesNoCancel | dialogs::vbQuestion);
    if (a != dialogs::vbYes && a != dialogs::vbNo)
        return;
    // Yes deletes the file only for a song that is online and has no playlist line. Other songs
    // lose only their entry, as every song does on No.
    list().trashChecked([a](song& s) { return a == dialogs::vbYes && !s.offline() && s.playlistLine().isEmpty(); });
}

void removeSongEntry(int songNum)
{
    // Nothing is asked here before the entry goes.
    list().removeAt(songNum);
}

}
