#include "library/trashMan.h"

namespace trashMan {
namespace {
bool g_filesToDelete = false;
std::vector<songPtr> g_trash{nullptr}; // slot 0 unused
}

bool hasFilesToDelete()
{
    if (g_filesToDelete)
        return true;
    for (int n = 1; n <= getCount(); ++n)
        if (g_trash[static_cast<size_t>(n)]->deleteFile())
            return true;
    return false;
}

void setHasFilesToDelete(bool has) { g_filesToDelete = has; }

int getCount() { return static_cast<int>(g_trash.size()) - 1; }

songPtr entry(int n) { return n >= 1 && n <= getCount() ? g_trash[static_cast<size_t>(n)] : nullptr; }

void addSong(const songPtr& s)
{
    if (s)
        g_trash.push_back(s);
}

void reset()
{
    g_trash.assign(1, nullptr);
    g_filesToDelete = false;
}

}
