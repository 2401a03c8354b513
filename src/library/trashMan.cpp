#include "library/trashMan.h"
#include <vector>

namespace trashMan {
namespace {
bool g_filesToDelete = false;
std::vector<songPtr> g_songs;
}

bool hasFilesToDelete() { return g_filesToDelete; }
void setHasFilesToDelete(bool has) { g_filesToDelete = has; }

void addSong(const songPtr& s)
{
    if (!s)
        return;
    g_songs.push_back(s);
    if (s->deleteFile())
        g_filesToDelete = true;
}

int getSongCount() { return static_cast<int>(g_songs.size()); }

songPtr getSong(int n)
{
    return n >= 1 && n <= getSongCount() ? g_songs[static_cast<size_t>(n - 1)] : nullptr;
}

}
