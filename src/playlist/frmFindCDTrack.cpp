#include "playlist/frmFindCDTrack.h"
#include "core/mainModule.h"

namespace {
frmFindCDTrack* g_instance = nullptr;
}

frmFindCDTrack* frmFindCDTrack::get()
{
    if (!g_instance)
        g_instance = new frmFindCDTrack();
    return g_instance;
}

bool frmFindCDTrack::exists() { return g_instance != nullptr; }

void frmFindCDTrack::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmFindCDTrack::frmFindCDTrack(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmFindCDTrack");
    setWindowTitle("Find CD Track");
    mainModule::debugLog("frmFindCDTrack: the find-CD-track window is not available yet");
}
