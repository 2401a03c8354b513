#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>

// The confirm window: a message, up to four buttons and a checkbox. toolBox::askConfirm fills it,
// shows it modally and unloads it again, so every question starts from the design state.
class frmConfirm : public QDialog {
    Q_OBJECT
public:
    static frmConfirm* get();
    static bool exists();
    static void unload();

    QLabel* lblMsg = nullptr;
    std::array<QPushButton*, 5> cmd{}; // 1 to 4; slot 0 unused
    QCheckBox* chk = nullptr;          // hidden and checked by design

    // The answer: the button pressed (1 to 4) and the checkbox then (1 or 0); both 0 when closed.
    int button = 0;
    int checked = 0;

private:
    explicit frmConfirm(QWidget* parent = nullptr);
    void cmdClick(int index);
};
