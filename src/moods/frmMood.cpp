#include "moods/frmMood.h"
#include "core/mainModule.h"

namespace {
frmMood* g_instance = nullptr;
}

frmMood* frmMood::get()
{
    if (!g_instance)
        g_instance = new frmMood();
    return g_instance;
}

bool frmMood::exists() { return g_instance != nullptr; }

void frmMood::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmMood::frmMood(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmMood");
    setWindowTitle("Mood Ring");
    mainModule::debugLog("frmMood: the mood ring window is not available yet");
}
