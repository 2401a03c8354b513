#include "playlist/frmFindCDTrack.h"
#include "core/mainModule.h"

namespace {
frmFindCDTrack* g_instance = nullptr;
int g_stubCode = 2;
QString g_stubFile;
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

void frmFindCDTrack::setStubAnswer(int code, const QString& trackFile)
{
    g_stubCode = code;
    g_stubFile = trackFile;
}

// stub: answers at once
void frmFindCDTrack::init(const QString& label, int trackNum, const QString& cdID, const QString& driveLetter)
{
    m_request = {label, QString::number(trackNum), cdID, driveLetter};
    mainModule::debugLog("frmFindCDTrack.init: the find-CD-track window is not available yet");
    m_resultCode = g_stubCode;
    m_trackFile = g_stubFile;
}
