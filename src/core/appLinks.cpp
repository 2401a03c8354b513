#include "core/appLinks.h"

namespace {
appLinks* g_links = nullptr;
}

appLinks& appLinks::get() { return *g_links; }

void appLinks::install(appLinks* links) { g_links = links; }
