#include "song/song.h"
#include "core/mainModule.h"

// ---- Members and properties

// ---- Library record and rows

// ---- Search terms

// ---- Tags, guesses, playing and durations
