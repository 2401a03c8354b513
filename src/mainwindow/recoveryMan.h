#pragma once
#include <QString>
#include <QStringList>

// The unsaved lists kept at an end of the program that could ask nothing (a signal to end, the
// desktop session's end, a lost display): each unsaved list with a file of its own (the
// library, the playlist, the feeds list) is written whole beside the settings file, in the
// format of its own file ("recovered-library.vql", "recovered-playlist.m3u",
// "recovered-feeds.rfl", a number added when an earlier one still waits), and the next start
// offers it back. The file each list had is kept in the settings section "recovery".
namespace recoveryMan {

// The folder of the recovery files: the settings file's (its host path where no drive letter
// holds it).
QString folder();
// Writes each unsaved list to its recovery file (through a temporary file renamed in place: a
// write that fails half-way leaves no half list) and removes the recovery file this run wrote
// earlier for a list saved since. Asks nothing. Gives the lists kept ("library", ...).
QStringList keepUnsavedLists();
// Removes the recovery files this run wrote or opened: the user answered the exit question.
void forgetKeptLists();
// Removes the recovery file this run wrote or opened of each list that has no unsaved change
// now: called once a list was saved whole (an end during the save kept it meanwhile).
void forgetSavedLists();
// True when a recovered list waits to be offered.
bool hasRecoveredLists();
// Offers each recovered list back, one question a list naming it: Yes opens it as the user left
// it (not saved; Save writes to the file it had), No discards it; a question left without an
// answer keeps it for the next start. A list opened keeps its recovery file until it is saved or
// an exit lets it go (an end while it is read keeps the file as it is). A file that is not a
// whole file of its kind is not offered: a box names it, and it is set aside under another name.
// Says on the status line what it did. True when a library was opened.
bool offerRecoveredLists();

}
