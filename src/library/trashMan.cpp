#include "library/trashMan.h"

namespace trashMan {
namespace {
bool g_filesToDelete = false;
std::vector<songPtr> g_trash;
}

bool hasFilesToDelete() { return g_filesToDelete; }
void setHasFilesToDelete(bool has) { g_filesToDelete = has; }

// stub
int getCount() { return static_cast<int>(g_trash.size()); }
songPtr entry(int n) { return n >= 1 && n <= getCount() ? g_trash[static_cast<size_t>(n - 1)] : nullptr; }
void addSong(const songPtr& s)
{
    if (!s)
        return;
    g_trash.push_back(s);
    if (s->deleteFile())
        g_filesToDelete = true;
}

}
