#include "playlist/frmImportOther.h"
#include "platform/typedPath.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QDir>
#include <QKeyEvent>

namespace {
frmImportOther* g_instance = nullptr;

const QRgb kBack = 0xCBD6BA;
const QRgb kPath = 0xC0C0FF;
const QRgb kLists = 0xFFFFC0;
const QRgb kFiles = 0xC0C0C0;
const QRgb kButton = 0xFFC080;

void setBack(QWidget* w, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(colour));
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), QColor(colour));
    p.setColor(QPalette::Base, QColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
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
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmImportOther::frmImportOther(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle("Import Media from Folder");
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setBack(this, kBack);
    setFixedSize(ui::px(6765), ui::px(3795));

    txtPath = new QLineEdit(this);
    setBack(txtPath, kPath);
    ui::place(txtPath, 60, 60, 6615, 375);
    txtPath->installEventFilter(this);

    Drive1 = new ui::DriveListBox(this);
    setBack(Drive1, kLists);
    ui::place(Drive1, 240, 480, 2835, 360);

    Dir1 = new ui::DirListBox(this);
    setBack(Dir1, kLists);
    ui::place(Dir1, 60, 900, 3255, 2790);

    File1 = new ui::FileListBox(this);
    setBack(File1, kFiles);
    ui::place(File1, 3360, 540, 3315, 2670);

    lbc[1] = new LabelButton("Import", this, kButton);
    ui::place(lbc[1], 3780, 3360, 975, 315);
    lbc[0] = new LabelButton("Cancel", this, kButton);
    ui::place(lbc[0], 5400, 3360, 975, 315);
    for (int i = 0; i < 2; ++i) {
        lbc[static_cast<size_t>(i)]->setAlignment(Qt::AlignCenter);
        lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Box | QFrame::Plain);
        lbc[static_cast<size_t>(i)]->onClick = [this, i] { lbcClick(i); };
    }

    const QString start = drives::toWindows(QDir::currentPath());
    if (!start.isEmpty()) {
        Drive1->setDrive(start);
        Dir1->setPath(start);
        File1->setPath(Dir1->path());
    }
    Drive1->onChange = [this] { Dir1->setPath(Drive1->drive().left(1) + ":\\"); };
    Dir1->onChange = [this] {
        File1->setPath(Dir1->path());
        txtPath->setText(File1->path());
    };
}

void frmImportOther::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    formActivate();
}

bool frmImportOther::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtPath && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (m_passingKey)
            return false; // the key the lists have followed, on its way into the box
        // The lists' following lets the window answer, and the keys typed meanwhile would go into
        // the box before this one: they wait, and go in after it, in the order typed.
        if (m_takingKeys) {
            m_keysWaiting.emplace_back(k->clone());
            return true;
        }
        m_takingKeys = true;
        takeKey(k);
        while (!m_keysWaiting.empty()) {
            const std::unique_ptr<QKeyEvent> next = std::move(m_keysWaiting.front());
            m_keysWaiting.pop_front();
            takeKey(next.get());
        }
        m_takingKeys = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmImportOther::takeKey(QKeyEvent* key)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString typed = key->text();
    txtPathKeyPress(enter ? 13 : (typed.isEmpty() ? 0 : typed.at(0).unicode()));
    if (enter)
        return;
    // Delivered as the key would have been, on to the window where the box leaves it (Escape).
    m_passingKey = true;
    QApplication::sendEvent(txtPath, key);
    m_passingKey = false;
}

void frmImportOther::formActivate()
{
    result = 0;
    txtPath->setText(Dir1->path());
}

void frmImportOther::lbcClick(int index)
{
    if (index == 1 && !typedPath::take(txtPath))
        return; // the message named the path: the window stays open
    result = index;
    hide();
}

void frmImportOther::txtPathKeyPress(int keyAscii)
{
    if (keyAscii == 13)
        lbcClick(1);
    // The lists follow the text as it stood before the key; every failure is ignored.
    const QString kept = txtPath->text();
    const QString text = typedPath::quiet(kept);
    if (text.size() >= 2 && text.at(1) == ':')
        Drive1->setDrive(text.left(1));
    Dir1->setPath(text);
    txtPath->setText(kept); // the folder list's change must not replace what is being typed
    doEvents();
    txtPath->end(false);
}
