#include "core/frmSettings.h"

namespace {
frmSettings* g_instance = nullptr;
}

frmSettings* frmSettings::get()
{
    if (!g_instance)
        g_instance = new frmSettings();
    return g_instance;
}

void frmSettings::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmSettings::frmSettings(QWidget* parent) : QWidget(parent)
{
    setWindowTitle("Settings");
    opnDebugLog[0] = new QRadioButton("Log Everything", this);
    opnDebugLog[1] = new QRadioButton("Log Only Errors", this);
    opnDebugLog[2] = new QRadioButton("Log Nothing", this);
    opnDebugLog[1]->setChecked(true);
    chkNoDissolve = new QCheckBox("Don't fade status bar", this);
    chkNoDissolve->setToolTip("May speed up performance");
    sldFadeSpeed = new QSlider(Qt::Horizontal, this);
    sldFadeSpeed->setRange(1, 20);
    sldFadeSpeed->setValue(10);
    sldFadeSpeed->hide();
    chkVistaWarning = new QCheckBox("On startup, if I'm using Vista, show warnings that I need to know.", this);
    chkScrollWheel = new QCheckBox("Enable mouse scroll wheel", this);
    chkAutoLoadLibrary = new QCheckBox("Load previous library on startup.", this);
    chkCheckUpdate = new QCheckBox("Check for updates on startup.", this);
}

int frmSettings::debugLogLevel() const
{
    for (int i = 0; i < 3; ++i)
        if (opnDebugLog[i]->isChecked())
            return i;
    return 1;
}
