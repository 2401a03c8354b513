#include "library/frmAskHDDPath.h"
#include "core/toolBox.h"
#include "library/libraryMan.h"
#include "mainwindow/frmImages.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include "platform/ui.h"

namespace {
frmAskHDDPath* g_instance = nullptr;

void setCaption(PictureBox* box, const QPixmap& picture, const QString& caption)
{
    box->setPicture(picture);
    toolBox::printCentered(box, caption);
}
}

frmAskHDDPath* frmAskHDDPath::get()
{
    if (!g_instance)
        g_instance = new frmAskHDDPath();
    return g_instance;
}

bool frmAskHDDPath::exists() { return g_instance != nullptr; }

void frmAskHDDPath::unload() { delete g_instance; }

frmAskHDDPath::frmAskHDDPath(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmAskHDDPath");
    setWindowTitle("Set Import Folder");
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ui::px(6180), ui::px(4980));

    Label1 = new QLabel("Select the folder where you would like the songs to be saved.", this);
    Label1->setAlignment(Qt::AlignCenter);
    ui::place(Label1, 60, 60, 6015, 315);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName("txtPath");
    ui::place(txtPath, 60, 420, 6015, 360);
    Dir1 = new QListWidget(this);
    Dir1->setObjectName("Dir1");
    ui::place(Dir1, 60, 900, 3435, 3210);
    File1 = new QListWidget(this);
    File1->setObjectName("File1");
    File1->setSelectionMode(QAbstractItemView::NoSelection);
    ui::place(File1, 3540, 960, 2535, 3150);
    connect(Dir1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        QString base = txtPath->text();
        if (item->text() == "..") {
            const qsizetype cut = base.lastIndexOf('\\', base.endsWith('\\') ? base.size() - 2 : -1);
            setFolder(cut > 2 ? base.left(cut) : base.left(3));
        } else {
            setFolder((base.endsWith('\\') ? base : base + '\\') + item->text());
        }
    });

    auto button = [this](const char* name, int left, int top) {
        auto* b = new PictureBox(this);
        b->setObjectName(name);
        ui::place(b, left, top, 1485, 255);
        connect(b, &PictureBox::mouseDown, b, [b](int button, int, int, int) {
            if (button == 1)
                b->setRaised(true);
        });
        return b;
    };
    pbCreateFolder = button("pbCreateFolder", 60, 4140);
    pbAccept = button("pbAccept", 3900, 4260);
    pbCancel = button("pbCancel", 3900, 4560);
    frmImages* img = frmImages::get();
    setCaption(pbCreateFolder, img->imgButton[0], "Create Folder");
    setCaption(pbAccept, img->imgButton[3], "Accept");
    setCaption(pbCancel, img->imgButton[1], "Cancel");
    connect(pbCreateFolder, &PictureBox::mouseUp, this, [this](int, int, int, int) {
        pbCreateFolder->setRaised(false);
        createFolder();
    });
    connect(pbAccept, &PictureBox::mouseUp, this, [this](int, int, int, int) {
        pbAccept->setRaised(false);
        acceptPath();
    });
    connect(pbCancel, &PictureBox::mouseUp, this, [this](int, int, int, int) {
        pbCancel->setRaised(false);
        cancelPath();
    });
}

frmAskHDDPath::~frmAskHDDPath()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void frmAskHDDPath::setFolder(const QString& folder)
{
    txtPath->setText(folder);
    Dir1->clear();
    Dir1->addItem("..");
    Dir1->addItems(fs::listDirs(folder));
    File1->clear();
    File1->addItems(fs::listFiles(folder));
}

void frmAskHDDPath::acceptPath()
{
    libraryMan::setHDDCopyPath(txtPath->text());
    done(1);
}

void frmAskHDDPath::cancelPath()
{
    libraryMan::setHDDCopyPath(QString());
    done(0);
}

void frmAskHDDPath::createFolder()
{
    const QString name = dialogs::inputBox("Enter folder name");
    if (name.isEmpty())
        return;
    const QString folder = txtPath->text() + "\\" + name;
    fs::makeDir(folder);
    setFolder(folder);
}
