#include "players/frmFindFile.h"
#include "core/mainModule.h"

namespace {
frmFindFile* g_instance = nullptr;
}

frmFindFile* frmFindFile::get()
{
    if (!g_instance)
        g_instance = new frmFindFile();
    return g_instance;
}

bool frmFindFile::exists() { return g_instance != nullptr; }

void frmFindFile::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmFindFile::frmFindFile(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmFindFile");
    setWindowTitle("Locate File");
    mainModule::debugLog("frmFindFile: the locate-file window is not available yet");
}
