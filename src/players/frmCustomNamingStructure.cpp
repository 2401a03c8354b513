/*
 * Edits the custom naming pattern shown in the settings dialog's device-type fields. onActivate
 * copies the pattern in from txtDeviceStat[3]. Okay writes it back and selects naming option 4
 * (Custom), while Cancel leaves the settings as they were. One window exists at a time, built by
 * get and deleted by unload.
 */
#include "players/frmCustomNamingStructure.h"
#include "platform/Application.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QRadioButton>

namespace {
frmCustomNamingStructure* g_instance = nullptr;
}

frmCustomNamingStructure* frmCustomNamingStructure::get()
{
    if (!g_instance)
        g_instance = new frmCustomNamingStructure();
    return g_instance;
}

bool frmCustomNamingStructure::exists() { return g_instance != nullptr; }

void frmCustomNamingStructure::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmCustomNamingStructure::frmCustomNamingStructure(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Custom File Naming Structure");
    // The window has a fixed size, given in twips.
    setFixedSize(ui::px(6495), ui::px(1920));
    Label1 = new QLabel(" %ar = Artist, %al = Album, %ti = Title, %nm = Track Number Example: %nm - %ar-%al-%ti\n"
                        "0001 - Marrow Lanterns-Salt and Cinder-Glass Orchard",
                        this);
    ui::place(Label1, 60, 60, 6360, 555);
    txtCustom = new QLineEdit(this);
    ui::place(txtCustom, 60, 720, 6360, 315);
    lbc[0] = new LabelButton("Okay", this);
    ui::place(lbc[0], 3360, 1200, 1455, 315);
    lbc[1] = new LabelButton("Cancel", this);
    ui::place(lbc[1], 4965, 1200, 1455, 315);
    for (int i = 0; i < 2; ++i)
        lbc[static_cast<size_t>(i)]->onClick = [this, i] { lbcClick(i); };
}

void frmCustomNamingStructure::onActivate()
{
    txtCustom->setText(frmSettings::get()->txtDeviceStat[3]->text());
}

void frmCustomNamingStructure::lbcClick(int index)
{
    if (index == 0) {
        frmSettings* f = frmSettings::get();
        // Choosing Okay also checks option 4, the "Custom" naming method, so the pattern is used.
        f->txtDeviceStat[3]->setText(txtCustom->text());
        f->opnMP3DeviceFileNaming[4]->setChecked(true);
        doEvents();
        // The dialog ends with result 1 for Okay and 0 for Cancel.
        done(1);
    } else {
        done(0);
    }
}
