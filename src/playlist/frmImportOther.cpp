#include "playlist/frmImportOther.h"
#include "platform/appPath.h"
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
frmImportOther* g_instance = nullptr;
}

frmImportOther* frmImportOther::get()
{
    if (!g_instance)
        g_instance = new frmImportOther();
    return g_instance;
}

bool frmImportOther::exists() { return g_instance != nullptr; }

void frmImportOther::unload()
{
    delete g_instance;
    g_instance = nullptr;
}

frmImportOther::frmImportOther(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmImportOther");
    setWindowTitle("Import Media from Folder");
    auto* layout = new QVBoxLayout(this);
    txtPath = new QLineEdit(this);
    layout->addWidget(txtPath);
    auto* row = new QHBoxLayout();
    cmdImport = new QPushButton("Import", this);
    cmdCancel = new QPushButton("Cancel", this);
    row->addWidget(cmdImport);
    row->addWidget(cmdCancel);
    layout->addLayout(row);
    connect(cmdImport, &QPushButton::clicked, this, [this] {
        result = 1;
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        result = 0;
        hide();
    });
}

void frmImportOther::showEvent(QShowEvent* event)
{
    result = 0;
    if (txtPath->text().isEmpty())
        txtPath->setText(App::Path());
    QWidget::showEvent(event);
}
