#include "playlist/frmAddAudioCD.h"
#include "platform/drives.h"
#include <QVBoxLayout>

namespace {
frmAddAudioCD* g_instance = nullptr;
}

frmAddAudioCD* frmAddAudioCD::get()
{
    if (!g_instance)
        g_instance = new frmAddAudioCD();
    return g_instance;
}

bool frmAddAudioCD::exists() { return g_instance != nullptr; }

void frmAddAudioCD::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmAddAudioCD::frmAddAudioCD(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmAddAudioCD");
    setWindowTitle("Add Audio CD Tracks");
    auto* layout = new QVBoxLayout(this);
    Drive1 = new QComboBox(this);
    layout->addWidget(Drive1);
    for (const drives::Drive& d : drives::map())
        Drive1->addItem(QString(d.letter).toLower() + ": [" + d.kind + "]");
}

void frmAddAudioCD::enableTrack(int trackNum)
{
    if (trackNum >= 1 && trackNum <= 55)
        m_tracks[static_cast<size_t>(trackNum)] = true;
}

void frmAddAudioCD::disableTrack(int trackNum)
{
    if (trackNum >= 1 && trackNum <= 55)
        m_tracks[static_cast<size_t>(trackNum)] = false;
}

bool frmAddAudioCD::trackEnabled(int trackNum) const
{
    return trackNum >= 1 && trackNum <= 55 && m_tracks[static_cast<size_t>(trackNum)];
}
