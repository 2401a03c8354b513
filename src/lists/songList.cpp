#include "lists/songListImpl.h"

template class songList<song>;
