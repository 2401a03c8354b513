#include "library/frmMergeLibraries.h"
#include "library/libraryMan.h"
#include "platform/dialogs.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QMouseEvent>

namespace {
frmMergeLibraries* g_instance = nullptr;

void setBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}

frmMergeLibraries* frmMergeLibraries::get()
{
    if (!g_instance)
        g_instance = new frmMergeLibraries();
    return g_instance;
}

bool frmMergeLibraries::exists() { return g_instance != nullptr; }

void frmMergeLibraries::unload() { delete g_instance; }

frmMergeLibraries::frmMergeLibraries(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmMergeLibraries");
    setWindowTitle("Merge Libraries");
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setBackground(this, QColor(203, 214, 186));
    QFont f("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(6885), ui::px(3930));
    lstLibraries = new QListWidget(this);
    lstLibraries->setObjectName("lstLibraries");
    setBackground(lstLibraries, QColor(160, 158, 241));
    ui::place(lstLibraries, 60, 120, 6735, 3390);
    auto button = [this](const char* name, const char* caption, const QColor& back, int left, int width) {
        QLabel* l = new QLabel(caption, this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        setBackground(l, back);
        ui::place(l, left, 3600, width, 255);
        l->installEventFilter(this);
        return l;
    };
    lbcCancel = button("lbcCancel", "Cancel", QColor(255, 128, 128), 60, 945);
    lbcAddFile = button("lbcAddFile", "Add File", QColor(255, 255, 128), 2820, 945);
    lbcSaveAs = button("lbcSaveAs", "Save As...", QColor(255, 192, 128), 5640, 1125);
}

frmMergeLibraries::~frmMergeLibraries()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void frmMergeLibraries::done(int result)
{
    QDialog::done(result);
    if (g_instance == this) {
        g_instance = nullptr;
        deleteLater();
    }
}

void frmMergeLibraries::addLibraryFile()
{
    const QString name =
        dialogs::getOpenFileName("Add File", "Velloquin Library (*.vql)|*.vql|All Files (*.*)|*.*");
    if (!name.isEmpty())
        lstLibraries->addItem(name);
}

void frmMergeLibraries::saveAs()
{
    QStringList files;
    for (int i = 0; i < lstLibraries->count(); ++i)
        files << lstLibraries->item(i)->text();
    libraryMan::mergeLibraries(files);
    doEvents();
    reject();
}

bool frmMergeLibraries::eventFilter(QObject* watched, QEvent* event)
{
    auto* l = qobject_cast<QLabel*>(watched);
    if (!l || (l != lbcCancel && l != lbcAddFile && l != lbcSaveAs))
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (l == lbcCancel)
                reject();
            else if (l == lbcAddFile)
                addLibraryFile();
            else
                saveAs();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
