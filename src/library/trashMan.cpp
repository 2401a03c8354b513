#include "library/trashMan.h"
#include "core/mainModule.h"

namespace trashMan {
namespace {
bool g_filesToDelete = false;
}

bool hasFilesToDelete() { return g_filesToDelete; }
void setHasFilesToDelete(bool has) { g_filesToDelete = has; }


void showTrash()
{
    mainModule::debugLog("trashMan.showTrash: the trash can is not available yet");
}

}
