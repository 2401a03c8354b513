#include "players/frmFindFile.h"
#include "core/mainModule.h"

namespace {
frmFindFile* g_instance = nullptr;
int g_stubAnswer = 0;
QString g_stubLocation;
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

// stub
void frmFindFile::init(const QString& strOriginalPath, const QString& strLongFilename, const QString&,
                       const QString&, const QString& startPath, const QString&, const QString&, const QString&)
{
    mainModule::debugLog("frmFindFile.init(" + strOriginalPath + ", " + strLongFilename +
                         ") : the locate-file window is not available yet");
    m_userOp = g_stubAnswer;
    m_foundLocation = g_stubLocation.isEmpty() ? startPath : g_stubLocation;
}

void frmFindFile::setStubAnswer(int userOp, const QString& foundLocation)
{
    g_stubAnswer = userOp;
    g_stubLocation = foundLocation;
}
