/*
 * Shows a single add-songs dialog whose drive, folder and file lists are linked through their
 * onChange handlers, with a path box that the dialog filters for Enter and for focus. Each showing
 * runs formActivate, which fills the path box from the remembered root, moving the lists to it, or
 * from the folder list. Enter in the box moves the lists to a typed folder without the drive
 * change sending the folder list to the drive root. "Add >>" either hands an audio CD drive to the
 * main window or checks the folder, stores the root, offline flag and volume label in libraryMan,
 * hides the dialog and starts the add.
 */
#include "library/frmAddToLibrary.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/fs.h"
#include "platform/typedPath.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTimer>

namespace {
// Made on the first get() and cleared by unload, so at most one dialog exists at a time.
frmAddToLibrary* g_instance = nullptr;

const QRgb kBack = 0xCBD6BA;
const QRgb kBox = 0xA09EF1;
const QRgb kPreview = 0xC0C0C0;
const QRgb kCancel = 0xFF8080;
const QRgb kNext = 0xFFC080;

void setBack(QWidget* w, QRgb colour)
{
    // Window, the widget's background role and Base are all set so line edits and list boxes,
    // which paint with Base, take the colour too; autofill makes the widget paint it.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(colour));
    p.setColor(QPalette::Base, QColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel* boxLabel(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* l = new QLabel(text, parent);
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    ui::place(l, left, top, width, height);
    return l;
}

void showError(int number)
{
    // Shows "Error #" and the number, then on the next line the text that ui gives for that
    // number.
    dialogs::msgBox("Error #" + QString::number(number) + "\r\n" + ui::listBoxErrorText(number), dialogs::vbOKOnly);
}
}

const QString frmAddToLibrary::kTypeHere = "(You may type a path here)";

frmAddToLibrary* frmAddToLibrary::get()
{
    if (!g_instance)
        g_instance = new frmAddToLibrary();
    return g_instance;
}

bool frmAddToLibrary::exists() { return g_instance != nullptr; }

void frmAddToLibrary::unload()
{
    // The pointer is cleared before the window is deleted, so a get() afterwards builds a new
    // dialog.
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmAddToLibrary::frmAddToLibrary(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Add To Library");
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setBack(this, kBack);
    move(ui::px(1830), ui::px(2550));
    setFixedSize(ui::px(6765), ui::px(5295));

    Label1 = boxLabel(this,
                      "Please select the root folder for your music, all songs within that folder and all folders "
                      "within it will be included.",
                      60, 60, 6675, 615);
    Label1->setAlignment(Qt::AlignCenter);

    // The box starts with kTypeHere, which the focus handling and "Add >>" compare against.
    txtPath = new QLineEdit(kTypeHere, this);
    setBack(txtPath, kBox);
    ui::place(txtPath, 60, 720, 6675, 300);
    // The dialog sees the box's key and focus events first, in eventFilter.
    txtPath->installEventFilter(this);

    Drive1 = new ui::DriveListBox(this);
    setBack(Drive1, kBox);
    ui::place(Drive1, 60, 1080, 3075, 360);

    Dir1 = new ui::DirListBox(this);
    setBack(Dir1, kBox);
    ui::place(Dir1, 60, 1500, 3075, 2790);

    Label2 = boxLabel(this, "Preview of files in selected folder", 3180, 1140, 3555, 3135);
    setBack(Label2, kPreview);
    File1 = new ui::FileListBox(this);
    setBack(File1, kPreview);
    ui::place(File1, 3240, 1560, 3435, 2670);

    lbcCancel = new LabelButton("Cancel", this, kCancel);
    ui::place(lbcCancel, 60, 4320, 945, 255);
    lbcCancel->onClick = [this] { lbcCancelClick(); };
    lbcNext = new LabelButton("Add >>", this, kNext);
    ui::place(lbcNext, 5760, 4320, 945, 255);
    lbcNext->onClick = [this] { lbcNextClick(); };

    Label3 = new QLabel("Disc Volume Label:", this);
    ui::place(Label3, 3000, 4620, 3255, 255);
    chkOffline = new QCheckBox("Mark songs as \"Offline\"", this);
    chkOffline->setToolTip("Mark as offline if these songs are on a disc or some kind of removable medium.");
    ui::place(chkOffline, 300, 4800, 2535, 315);
    txtVolume = new QLineEdit(this);
    setBack(txtVolume, kBox);
    txtVolume->setToolTip("Later, when I need to copy music off this disc, I will ask you for it by name.  Enter the "
                          "name here so you will know which disc I'll need.");
    ui::place(txtVolume, 3000, 4860, 3735, 300);

    // The folder list starts at the program's current folder.
    const QString start = drives::toWindows(QDir::currentPath());
    if (!start.isEmpty()) {
        Drive1->setDrive(start);
        Dir1->setPath(start);
        File1->setPath(Dir1->path());
    }
    // The handlers are set only after the start drive and folder are chosen, so that setup runs
    // neither drive1Change nor dir1Change.
    Drive1->onChange = [this] { drive1Change(); };
    Dir1->onChange = [this] { dir1Change(); };
}

void frmAddToLibrary::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once per opening; a message box of its own does not count as a new activation.
    formActivate();
}

bool frmAddToLibrary::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtPath) {
        if (event->type() == QEvent::FocusIn && txtPath->text() == kTypeHere)
            QTimer::singleShot(0, txtPath, [this] { txtPath->selectAll(); });
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                txtPathEnter();
                // The Enter key is eaten here, so neither the box nor the dialog acts on it after
                // txtPathEnter.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddToLibrary::formActivate()
{
    // An empty remembered root means no folder was added before, and the box shows the folder
    // list's folder.
    if (libraryMan::getAddRoot().isEmpty()) {
        txtPath->setText(Dir1->path());
    } else {
        txtPath->setText(libraryMan::getAddRoot());
        // The remembered root is handled as if typed and Enter pressed, so the lists move to it.
        txtPathEnter();
    }
    showVolumeLabel();
}

void frmAddToLibrary::drive1Change()
{
    const QString letter = Drive1->drive().left(1).toLower();
    const QString kind = mainModule::getDriveType(letter).toLower();
    // The offline box is ticked for every drive kind except "hdd" and "lan", for example a
    // removable drive.
    chkOffline->setChecked(!(kind == "hdd" || kind == "lan"));
    // m_keepFolder is true only while txtPathEnter sets the drive; the folder list then stays on
    // the typed folder.
    if (!m_keepFolder)
        Dir1->setPath(letter + ":\\"); // a drive that is not ready leaves the folder list where it was
}

void frmAddToLibrary::dir1Change()
{
    File1->setPath(Dir1->path());
    typedPath::show(txtPath, Dir1->path());
    showVolumeLabel();
}

void frmAddToLibrary::showVolumeLabel()
{
    const QString folder = Dir1->path();
    // The folder's first character is taken as the drive letter; an empty folder gives an empty
    // label.
    txtVolume->setText(folder.isEmpty() ? QString() : drives::volumeLabel(folder.at(0).toUpper()));
}

void frmAddToLibrary::txtPathEnter()
{
    // A folder typed as the host writes it ("/home/me/Music", "~/Music") is taken in its drive form;
    // a text that is no full path, or a file's, is refused as "Add >>" refuses it.
    bool mapped = false;
    const QString text = typedPath::mapFolder(typedPath::text(txtPath), &mapped);
    // An unmapped text leaves the lists where they are.
    if (!mapped)
        return;
    // A nonzero result is an error number, shown and ending the handling before the drive is
    // touched.
    const int err = Dir1->setPath(text);
    if (err != 0) {
        showError(err);
        return;
    }
    // Only a text with a drive letter, such as "D:\Music", moves the drive list.
    if (text.size() >= 2 && text.at(1) == ':') {
        // Set and cleared around the call, so drive1Change sees it only for this one drive change.
        m_keepFolder = true;
        const int driveErr = Drive1->setDrive(text);
        m_keepFolder = false;
        if (driveErr != 0)
            showError(driveErr);
    }
}

void frmAddToLibrary::lbcCancelClick()
{
    hide();
}

bool frmAddToLibrary::isAudioCDDrive()
{
    // A drive whose root holds track01.cda is taken for an audio CD.
    return toolBox::fileExists(Drive1->drive().left(1) + ":\\track01.cda");
}

void frmAddToLibrary::lbcNextClick()
{
    // An untouched or emptied box stands for the folder the list shows.
    if (txtPath->text() == kTypeHere || txtPath->text().isEmpty())
        txtPath->setText(Dir1->path());
    if (isAudioCDDrive()) {
        // The main window's Library menu command "Add Audio C&D Tracks".
        frmMain::get()->mnuLibAddAudioCDTracks_Click();
        hide();
        return;
    }
    bool mapped = false;
    const QString root = typedPath::mapFolder(typedPath::text(txtPath), &mapped);
    if (!mapped)
        return; // the message named the path; nothing is added
    // A path that maps may still name no folder on disk.
    if (!fs::dirExists(root)) {
        showError(76); // as Enter in the box says of it: nothing is added
        return;
    }
    typedPath::show(txtPath, root);
    // The add state is stored before addToLibrary, which starts the scan after the dialog is
    // hidden.
    libraryMan::setAddRoot(root);
    libraryMan::setAddOffline(chkOffline->isChecked());
    libraryMan::setAddVolumeLabel(txtVolume->text());
    doEvents();
    hide();
    libraryMan::addToLibrary();
}
