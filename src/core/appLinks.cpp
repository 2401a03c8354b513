/*
 * Holds the one installed appLinks pointer; get stops the program with qFatal until install has
 * supplied one.
 */
#include "core/appLinks.h"
#include <QtGlobal>

namespace {
appLinks* g_links = nullptr;
}

appLinks& appLinks::get()
{
    if (!g_links)
        qFatal("appLinks: no links installed; the program (and every test main) calls installLinks first");
    return *g_links;
}

void appLinks::install(appLinks* links) { g_links = links; }
