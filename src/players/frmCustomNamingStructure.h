#pragma once
#include "core/frmSettings.h"
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <array>

// The "Custom File Naming Structure" window: edits the custom naming pattern of the device type
// shown in the settings dialog. Shown modally.
class frmCustomNamingStructure : public QDialog {
    Q_OBJECT
public:
    static frmCustomNamingStructure* get();
    static bool exists();
    static void unload();

    using LabelButton = frmSettings::LabelButton;

    QLabel* Label1 = nullptr;
    QLineEdit* txtCustom = nullptr;
    std::array<LabelButton*, 2> lbc{}; // "Okay", "Cancel"

    // Shows the settings dialog's pattern (each time the window is shown).
    void onActivate();
    void lbcClick(int index);

private:
    explicit frmCustomNamingStructure(QWidget* parent = nullptr);
};
