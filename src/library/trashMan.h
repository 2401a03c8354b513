#pragma once
#include "song/song.h"

// The trash can shared by modes 0 to 3. Only what shut-down and the lists' trash need so far.
namespace trashMan {

// True when a song in the trash can is marked for deletion of its file.
bool hasFilesToDelete();
void setHasFilesToDelete(bool has); // until the trash can is built, tests set the flag

// Takes a list's song object itself; the trash owns it from then on.
void addSong(const songPtr& s);
// The songs in the trash, 1 to the count.
int getSongCount();
songPtr getSong(int n);

}
