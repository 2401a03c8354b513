#include "moods/genreManager.h"
#include "core/mainModule.h"

namespace genreManager {

void initMoodRing()
{
    mainModule::debugLog("genreManager.initMoodRing: the mood ring is not available yet");
}

void loadGenres()
{
    mainModule::debugLog("genreManager.loadGenres: the genre list is not available yet");
}


void showGenreList()
{
    mainModule::debugLog("genreManager.showGenreList: the genre list window is not available yet");
}

}
