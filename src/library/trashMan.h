#pragma once

// The trash can shared by modes 0 to 3. Only what shut-down needs so far.
namespace trashMan {

// True when a song in the trash can is marked for deletion of its file.
bool hasFilesToDelete();
void setHasFilesToDelete(bool has); // until the trash can is built, tests set the flag

// Shows the trash window (stand-in until the trash can is built: logs).
void showTrash();

}
