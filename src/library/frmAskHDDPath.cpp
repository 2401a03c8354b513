#include "library/frmAskHDDPath.h"
#include "platform/typedPath.h"
#include "platform/Application.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/ui.h"
#include <QDir>

namespace {
frmAskHDDPath* g_instance = nullptr;
}

frmAskHDDPath* frmAskHDDPath::get()
{
    if (!g_instance)
        g_instance = new frmAskHDDPath();
    return g_instance;
}

bool frmAskHDDPath::exists() { return g_instance != nullptr; }

void frmAskHDDPath::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

void frmAskHDDPath::done(int result)
{
    QDialog::done(result);
    if (g_instance == this) {
        g_instance = nullptr;
        deleteLater();
    }
}

frmAskHDDPath::frmAskHDDPath(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Set Import Folder");
    setFixedSize(ui::px(6180), ui::px(4980));

    Label1 = new QLabel("Select the folder where you would like the songs to be saved.", this);
    Label1->setAlignment(Qt::AlignCenter);
    ui::place(Label1, 60, 60, 6015, 315);
    txtPath = new QLineEdit(this);
    ui::place(txtPath, 60, 420, 6015, 360);
    Drive1 = new ui::DriveListBox(this);
    ui::place(Drive1, 60, 900, 3435, 360);
    Dir1 = new ui::DirListBox(this);
    ui::place(Dir1, 60, 1320, 3435, 2790);
    File1 = new ui::FileListBox(this);
    ui::place(File1, 3540, 960, 2535, 3150);

    pbCreateFolder = new LabelButton("Create Folder", this);
    ui::place(pbCreateFolder, 60, 4140, 1485, 255);
    pbCreateFolder->onClick = [this] { pbCreateFolderClick(); };
    pbAccept = new LabelButton("Accept", this);
    ui::place(pbAccept, 3900, 4260, 1485, 255);
    pbAccept->onClick = [this] { pbAcceptClick(); };
    pbCancel = new LabelButton("Cancel", this);
    ui::place(pbCancel, 3900, 4560, 1485, 255);
    pbCancel->onClick = [this] { pbCancelClick(); };

    // The folder list starts at the current folder, and the path box with the folder it shows:
    // Accept at once takes the folder the user sees highlighted.
    const QString start = drives::toWindows(QDir::currentPath());
    if (!start.isEmpty()) {
        Drive1->setDrive(start);
        Dir1->setPath(start);
        File1->setPath(Dir1->path());
        txtPath->setText(File1->path());
    }
    Drive1->onChange = [this] { Dir1->setPath(Drive1->drive().left(1) + ":\\"); };
    Dir1->onChange = [this] {
        File1->setPath(Dir1->path());
        txtPath->setText(File1->path());
    };
}

void frmAskHDDPath::pbAcceptClick()
{
    // An emptied path box names no folder: the window stays open for the user to choose one.
    if (txtPath->text().trimmed().isEmpty()) {
        dialogs::msgBox("Choose the folder where the songs are to be saved: the path box is empty.",
                        dialogs::vbOKOnly | dialogs::vbExclamation, "Set Import Folder");
        return;
    }
    QString folder;
    if (!typedPath::takeFolder(txtPath, &folder))
        return; // the message named the path: the window stays open
    libraryMan::setHDDCopyPath(folder);
    accept();
}

void frmAskHDDPath::pbCancelClick()
{
    libraryMan::setHDDCopyPath(QString());
    reject();
}

void frmAskHDDPath::pbCreateFolderClick()
{
    const QString name = dialogs::inputBox("Enter folder name");
    if (name.isEmpty())
        return;
    // Made inside the folder the list shows; where it cannot be, the user is told why and the
    // list stays where it was.
    const QString folder =
        toolBox::makeFolderIn(Dir1->path(), name, "Create Folder", "frmAskHDDPath.pbCreateFolderClick");
    if (folder.isEmpty())
        return;
    Dir1->setPath(folder);
    txtPath->setText(Dir1->path());
}
