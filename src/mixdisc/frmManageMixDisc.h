#pragma once
#include "core/frmSettings.h"
#include "platform/FlexGrid.h"
#include "platform/listBoxes.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <array>

// "Manage Mix Disc": the output folder, the disc type and size, the size modifier table and
// the burn-after-sync flag. Opened modally by mixDiscMan::showSettings; Done applies it.
class frmManageMixDisc : public QWidget {
    Q_OBJECT
public:
    using LabelButton = frmSettings::LabelButton;

    static frmManageMixDisc* get();
    static bool exists();
    static void unload();

    QLabel* Label1 = nullptr;
    QLineEdit* txtOutputFolder = nullptr;
    LabelButton* lbcBrowse = nullptr;
    QWidget* Frame1 = nullptr;
    QLabel* Label3 = nullptr;
    std::array<QRadioButton*, 6> opnDiscType{};
    QLineEdit* txtCustomSize = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* chkCustomUseModifiers = nullptr;
    QLabel* picArrow = nullptr;
    QLabel* Label5 = nullptr;
    FlexGrid* grid = nullptr;
    LabelButton* lbcHelpSizeMod = nullptr;
    LabelButton* lbcAddSizeMod = nullptr;
    LabelButton* lbcDone = nullptr;
    QCheckBox* chkBurn = nullptr;
    QWidget* frameBrowse = nullptr;
    ui::DriveListBox* Drive1 = nullptr;
    ui::DirListBox* Dir1 = nullptr;
    ui::FileListBox* File1 = nullptr;
    QLabel* Label2 = nullptr;
    LabelButton* lbcNewFolder = nullptr;
    LabelButton* lbcClose = nullptr;

    // The actions of the controls, as their handlers run them.
    void lbcBrowse_Click();
    void Drive1_Change();
    void Dir1_Change();
    void lbcNewFolder_Click();
    void lbcClose_Click();
    void grid_DblClick();
    // button: 1 left, 2 right.
    void lbcAddSizeMod_MouseUp(int button);
    // A press on the burn box: the flag is set before the box changes.
    void chkBurn_Press();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit frmManageMixDisc(QWidget* parent = nullptr);
};
