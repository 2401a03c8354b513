#include "lists/songListImpl.h"

template class songList<song>;

namespace {
int g_addRuns = 0;
quint64 g_addRun = 0;
bool g_redrawOwed = false;
}

addRun::addRun()
{
    if (g_addRuns++ == 0)
        ++g_addRun;
}

addRun::~addRun()
{
    if (--g_addRuns > 0 || !g_redrawOwed)
        return;
    g_redrawOwed = false;
    appLinks::get().refreshList();
}

quint64 addRun::current() { return g_addRuns > 0 ? g_addRun : 0; }

void addRun::oweRedraw() { g_redrawOwed = true; }
