#include "playlist/audioCDman.h"

namespace audioCDman {
namespace {
int g_targetMode = 0;
bool g_noRip = false;
}

void setTargetMode(int mode) { g_targetMode = mode; }
int targetMode() { return g_targetMode; }
void setNoRip(bool noRip) { g_noRip = noRip; }
bool noRip() { return g_noRip; }

}
