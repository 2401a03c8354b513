#include "library/trashMan.h"

namespace trashMan {
namespace {
bool g_filesToDelete = false;
}

bool hasFilesToDelete() { return g_filesToDelete; }
void setHasFilesToDelete(bool has) { g_filesToDelete = has; }

}
