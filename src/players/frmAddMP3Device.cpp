/*
 * Lets the user pick the drive of an attached MP3 player, see its volume label and, unfolded, a
 * preview of its folders and files, then hands the drive letter, label and chosen device type to
 * mp3man::addDevice. One window exists at a time: get builds it on first use and unload deletes
 * it. Each activation folds the window, refreshes the drive list, refills the type combo, moves to
 * the first USB drive and guesses the type. The combo must be refilled before guessDeviceType sets
 * its index, which is why onActivate calls them in that order.
 */
#include "players/frmAddMP3Device.h"
#include "platform/Application.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "players/mp3man.h"
#include <QEvent>
#include <QListWidget>
#include <QMenuBar>

namespace {
// The single window, built by the first get and cleared by unload.
frmAddMP3Device* g_instance = nullptr;
}

frmAddMP3Device* frmAddMP3Device::get()
{
    if (!g_instance)
        g_instance = new frmAddMP3Device();
    return g_instance;
}

bool frmAddMP3Device::exists() { return g_instance != nullptr; }

void frmAddMP3Device::unload()
{
    // The pointer is cleared before the window goes, so exists() is false at once and the next
    // get() builds a new window.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmAddMP3Device::frmAddMP3Device(QWidget* parent)
    : QMainWindow(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Add MP3 Player Device");
    mnuDevices = menuBar()->addMenu("&Devices");
    mnuManageDeviceTypes = mnuDevices->addAction("&Manage Device Types");
    // Opens the settings dialog and selects the item captioned "mp3 player types", matched
    // ignoring case. With no such item the current selection stays.
    connect(mnuManageDeviceTypes, &QAction::triggered, this, [] {
        frmSettings* f = frmSettings::get();
        ui::showRestored(f);
        for (int i = 0; i < f->lstSettings->count(); ++i) {
            if (f->lstSettings->item(i)->text().compare("mp3 player types", Qt::CaseInsensitive) == 0) {
                f->lstSettings->setCurrentRow(i);
                break;
            }
        }
    });
    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelpDevices = mnuHelp->addAction("Help on MP3 &Devices");
    mnuHelpDevices->setShortcut(Qt::Key_F1);
    connect(mnuHelpDevices, &QAction::triggered, this, [] { mainModule::showHelp("mp3Devices"); });

    auto* client = new QWidget(this);
    setCentralWidget(client);
    Label2 = new QLabel("Please attach your MP3 Player now.", client);
    // Positions and sizes are in twips, the unit setHeightTwips converts with ui::px.
    ui::place(Label2, 120, 60, 4400, 285);
    Drive1 = new ui::DriveListBox(client);
    ui::place(Drive1, 120, 360, 4400, 315);
    Label1 = new QLabel("Device Label:", client);
    ui::place(Label1, 120, 780, 1200, 285);
    txtLabel = new QLineEdit(client);
    ui::place(txtLabel, 1380, 750, 3140, 315);
    Label3 = new QLabel("Device Type:", client);
    ui::place(Label3, 120, 1170, 1200, 285);
    cmbDevType = new QComboBox(client);
    ui::place(cmbDevType, 1380, 1140, 3140, 315);
    lbcAdd = new LabelButton("Add", client);
    ui::place(lbcAdd, 1380, 1560, 2500, 315);
    lbcAdd->onClick = [this] { lbcAddClick(); };
    lbcExpand = new LabelButton(">", client);
    ui::place(lbcExpand, 4080, 1560, 440, 315);
    lbcExpand->setToolTip("Click to view/hide contents of the device.");
    lbcExpand->onClick = [this] { lbcExpandClick(); };
    Frame1 = new QGroupBox("Preview of device contents:", client);
    ui::place(Frame1, 120, 2000, 4400, 2700);
    Dir1 = new ui::DirListBox(Frame1);
    ui::place(Dir1, 60, 240, 2100, 2380);
    File1 = new ui::FileListBox(Frame1);
    ui::place(File1, 2220, 240, 2120, 2380);

    Drive1->onChange = [this] { driveChanged(); };
    Drive1->installEventFilter(this); // a player plugged in meanwhile shows when the list gets the focus
    Dir1->onChange = [this] { File1->setPath(Dir1->path()); };
    // The window starts folded, with the preview frame hidden.
    setHeightTwips(2300);
}

void frmAddMP3Device::setHeightTwips(int twips)
{
    // The old heights held the title bar and the borders too. Folded (2300), the window ends
    // above the preview frame and the frame is hidden: none of it shows. Unfolded, the whole
    // height lies under the menu, room for the frame and a margin below it.
    const bool open = twips > 2300;
    // Any height above 2300 unfolds. With 5200, for example, the frame shows and the client area
    // is 5200 twips. With 2300 the client area stops at the frame's top (2000 twips). The width is
    // always 4665 twips, and the menu bar's height is added in pixels.
    Frame1->setVisible(open);
    const int client = open ? twips : ui::top(Frame1);
    setFixedSize(ui::px(4665), ui::px(client) + menuBar()->sizeHint().height());
}

void frmAddMP3Device::driveChanged()
{
    // Refreshing first makes drive() read the current list.
    Drive1->refresh();
    // A drive that is not ready shows no folder; the window stays usable.
    const QString letter = Drive1->drive().left(1);
    if (letter.isEmpty())
        return;
    Dir1->setPath(letter + ":\\");
    // The box takes the drive's volume label, replacing whatever was typed.
    txtLabel->setText(drives::volumeLabel(letter.at(0)));
}

bool frmAddMP3Device::event(QEvent* event)
{
    // The base handler runs first and its result is returned unchanged. Activation only adds
    // onActivate on top.
    const bool result = QMainWindow::event(event);
    if (m_activation.isActivation(this, event))
        onActivate();
    return result;
}

bool frmAddMP3Device::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Drive1 && event->type() == QEvent::FocusIn)
        Drive1->refresh();
    // The focus event is passed on, not consumed.
    return QMainWindow::eventFilter(watched, event);
}

void frmAddMP3Device::onActivate()
{
    lbcExpand->setText(">");
    setHeightTwips(2300);
    Drive1->refresh();
    const QString letter = Drive1->drive().left(1);
    if (!letter.isEmpty()) {
        Dir1->setPath(letter + ":\\");
        File1->setPath(Dir1->path());
        txtLabel->setText(drives::volumeLabel(letter.at(0)));
    }
    // Index 0 is only a default: locateFirstUSBDevice and guessDeviceType may change it.
    mp3man::fillDeviceTypeCombo();
    cmbDevType->setCurrentIndex(0);
    locateFirstUSBDevice();
}

void frmAddMP3Device::locateFirstUSBDevice()
{
    // Pending events run before the drive list is read.
    doEvents();
    for (int i = 0; i < Drive1->count(); ++i) {
        const QString letter = Drive1->itemText(i).left(1);
        // Only the first drive whose type is "usb" is tried. A nonzero result from setDrive is
        // logged, and the loop stops either way. With no USB drive the selection stays.
        if (mainModule::getDriveType(letter).compare("usb", Qt::CaseInsensitive) == 0) {
            if (Drive1->setDrive(letter) != 0)
                mainModule::logError("frmAddMP3Device.locateFirstUSBDevice", "68 Device unavailable");
            break;
        }
    }
    guessDeviceType();
}

void frmAddMP3Device::guessDeviceType()
{
    const QString letter = Drive1->drive().left(1);
    if (letter.isEmpty())
        return;
    // A drive holding iPod_Control\iTunes\iTunesSD gets the combo's second entry and any other
    // drive the first. A drive with no letter leaves the combo as it is.
    cmbDevType->setCurrentIndex(toolBox::fileExists(letter + ":\\iPod_Control\\iTunes\\iTunesSD") ? 1 : 0);
}

void frmAddMP3Device::lbcAddClick()
{
    const QString letter = Drive1->drive().left(1);
    // Only drive C is refused, in either case.
    if (letter.toLower() == "c") {
        dialogs::msgBox("Cannot add hard drive, please select your MP3 player's drive letter", dialogs::vbOKOnly);
        return;
    }
    // The window hides before addDevice runs.
    hide();
    mp3man::addDevice(letter, txtLabel->text(), cmbDevType->currentText());
}

void frmAddMP3Device::lbcExpandClick()
{
    // The button's caption is the fold state: ">" folded, "<" unfolded.
    if (lbcExpand->text() == ">") {
        lbcExpand->setText("<");
        setHeightTwips(5200);
    } else {
        lbcExpand->setText(">");
        setHeightTwips(2300);
    }
}
