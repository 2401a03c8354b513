#pragma once
#include "song/song.h"

// The trash can shared by modes 0 to 3. Only what shut-down and the lists' trash need so far.
namespace trashMan {

// True when a song in the trash can is marked for deletion of its file.
bool hasFilesToDelete();
void setHasFilesToDelete(bool has); // until the trash can is built, tests set the flag

// Entries 1 to getCount(), in the order they were trashed.
int getCount();
songPtr entry(int n);

// Appends the object itself (the list hands it over and drops its entry).
void addSong(const songPtr& s);

// Empties the trash (tests).
void reset();

}
