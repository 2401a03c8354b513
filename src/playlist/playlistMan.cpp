#include "playlist/playlistMan.h"

namespace playlistMan {
namespace {
bool g_dirty = false;
}

bool isDirty() { return g_dirty; }
void setDirty(bool dirty) { g_dirty = dirty; }

}
