#pragma once
#include <QRadioButton>
#include <QCheckBox>
#include <QSlider>
#include <QWidget>
#include <array>

// The settings dialog. Loaded hidden at start-up; its controls hold the live settings.
class frmSettings : public QWidget {
    Q_OBJECT
public:
    static frmSettings* get();
    static void unload();

    // "Debug Logging:" — 0 "Log Everything", 1 "Log Only Errors", 2 "Log Nothing".
    std::array<QRadioButton*, 3> opnDebugLog{};
    QCheckBox* chkNoDissolve = nullptr; // "Don't fade status bar"
    QSlider* sldFadeSpeed = nullptr;    // the fade step, 1 to 20 (not shown)
    QCheckBox* chkInfoBox = nullptr;    // "Show yellow information box on some controls (buttons etc.)"

    // The index of the log level option that is on.
    int debugLogLevel() const;

private:
    explicit frmSettings(QWidget* parent = nullptr);
};
