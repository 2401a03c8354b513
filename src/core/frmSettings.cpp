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
    chkInfoBox = new QCheckBox("Show yellow information box on some controls (buttons etc.)", this);
    chkInfoBox->setChecked(true);
}

int frmSettings::debugLogLevel() const
{
    for (int i = 0; i < 3; ++i)
        if (opnDebugLog[i]->isChecked())
            return i;
    return 1;
}
