/*
 * A single confirm dialog, built on the first get() and deleted by unload(). Each of its four
 * buttons records its number and the checkbox's state, then ends the dialog with that number.
 */
#include "core/frmConfirm.h"
#include "platform/Application.h"
#include "platform/ui.h"

namespace {
frmConfirm* g_instance = nullptr;
}

frmConfirm* frmConfirm::get()
{
    if (!g_instance)
        g_instance = new frmConfirm();
    return g_instance;
}

bool frmConfirm::exists() { return g_instance != nullptr; }

void frmConfirm::unload()
{
    // The pointer is cleared before the window goes, so exists() is false and the next get()
    // builds a fresh dialog.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmConfirm::frmConfirm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Confirm");
    setFixedSize(ui::px(4665), ui::px(2355));

    lblMsg = new QLabel(this);
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    lblMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui::place(lblMsg, 60, 60, 4515, 1335);

    // Slot 0 is empty so that a button's number is both its cmd index and the dialog's result.
    const char* design[5] = {"", "Yes To All", "Yes", "No", "No To All"};
    const int lefts[5] = {0, 120, 1140, 2700, 3720};
    for (int n = 1; n <= 4; ++n) {
        cmd[n] = new QPushButton(design[n], this);
        ui::place(cmd[n], lefts[n], 1500, 855, 315);
        connect(cmd[n], &QPushButton::clicked, this, [this, n] { cmdClick(n); });
    }

    chk = new QCheckBox(this);
    ui::place(chk, 0, 1920, 4635, 315);
    chk->setChecked(true);
    chk->hide();
}

void frmConfirm::cmdClick(int index)
{
    button = index;
    checked = chk->isChecked() ? 1 : 0;
    done(index);
    hide();
}
