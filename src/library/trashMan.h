#pragma once
#include "song/song.h"
#include <QString>

// The trash can shared by modes 0 to 3: the song objects the lists trashed, until they are
// restored to their list or deleted (with their file when they are marked for it).
namespace trashMan {

// Entries 1 to getCount(), in the order they were trashed.
int getCount();
songPtr entry(int n);

// Appends the object itself (the list hands it over and drops its entry).
void addSong(const songPtr& s);
// Shows the trash window modally.
void showTrash();
// True when an entry is marked for deletion of its file.
bool hasFilesToDelete();
void fillTrashGrid();
// Deletes the entry's file when it is marked and allowed, then removes the entry.
void deleteSong(int n);
// Gives the entry back to its list and removes it; an entry its list refuses (a CD track the list
// holds already) stays, and the status line says so.
void restoreSong(int n);
// Asks, then flips the entry's delete mark.
void toggleDeleteFile(int n);
void restoreAll();
// Deletes the marked entries' files, then empties the trash.
void emptyTrash();
// Shows the trash window and deletes every entry whose folder lies on the drive.
void deleteSongsOnDrive(const QString& letter);

// How many songs of the four lists the trash's deletions have walked to learn which files the
// lists still use (a deletion walks them once; Empty Trash once for all its files).
quint64 listSongsWalked();

// Empties the trash and forgets the run's answers (program start; tests).
void reset();

}
