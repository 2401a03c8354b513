#pragma once
#include <QString>

// The genre list, the mood ring and its presets. Only what start-up and the settings need so far.
namespace genreManager {

// Prepares the mood ring: progress labels hidden, a first mood set, percentages on.
void initMoodRing();
// Reads genres.txt of the program folder into the genre list and the mood window's lists.
void loadGenres();

// Shows the genre list window (stand-in until it is built: logs).
void showGenreList();

}
