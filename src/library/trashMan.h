#pragma once
#include "song/song.h"

// The trash can shared by modes 0 to 3. Only what shut-down needs so far.
namespace trashMan {

// True when a song in the trash can is marked for deletion of its file.
bool hasFilesToDelete();
void setHasFilesToDelete(bool has); // until the trash can is built, tests set the flag

// stub: until the trash can is built it only keeps what the lists hand over.
// Entries 1 to getCount(), in the order they were trashed.
int getCount();
songPtr entry(int n);
// Appends the object itself (the list hands it over and drops its entry).
void addSong(const songPtr& s);

}
