/*
 * Shows the trash as a grid and two label buttons, with one shared window made by get() and
 * forgotten by unload() or the destructor. A click on a grid cell reads the entry number from its
 * row's column 2, and the clicked column picks the trashMan call: 0 restores, 1 deletes and 3
 * toggles the file's deletion. The labels work as buttons through eventFilter. A left press draws
 * them sunken, any release draws them flat again, and only a left release runs Restore All or
 * Empty Trash. resizeEvent stretches the grid with the window, working in twips.
 */
#include "library/frmTrash.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "library/trashMan.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include <QMouseEvent>

namespace {
frmTrash* g_instance = nullptr;

const QColor kButtonBack(255, 192, 128);

// Colours both the Window role and the widget's own background role. Auto fill is turned on
// because the colour is only painted when auto fill is on.
void setBackground(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    p.setColor(w->backgroundRole(), c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}

frmTrash* frmTrash::get()
{
    if (!g_instance)
        g_instance = new frmTrash();
    return g_instance;
}

bool frmTrash::exists() { return g_instance != nullptr; }

void frmTrash::unload() { Application::deleteWindow(std::exchange(g_instance, nullptr)); }

frmTrash::frmTrash(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmTrash");
    setWindowTitle("Trash");
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setBackground(this, QColor(203, 214, 186));
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    // Sizes and places are given in twips and turned into pixels by ui::px. resizeEvent reads the
    // window size back in the same unit through ui::twips.
    resize(ui::px(7200), ui::px(4770));
    // No smaller than the grid follows the window at (resizeEvent): the buttons whole, the grid its
    // header and a row.
    setMinimumSize(ui::px(3210) + 1, ui::px(1515) + 1);

    grid = new FlexGrid(this);
    grid->setObjectName("grid");
    ui::place(grid, 60, 360, 7095, 4365);
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int col) { gridClick(row, col); });

    const char* captions[2] = {"Restore All", "Empty Trash"};
    const int lefts[2] = {60, 1380};
    for (int i = 0; i < 2; ++i) {
        QLabel* l = new QLabel(captions[i], this);
        l->setObjectName(QString("lbc%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setFont(faces::font("Comic Sans MS", 8));
        setBackground(l, kButtonBack);
        ui::place(l, lefts[i], 60, 1155, 255);
        // This dialog filters the label's events, so its presses and releases reach eventFilter
        // instead of the label.
        l->installEventFilter(this);
        lbc[static_cast<size_t>(i)] = l;
    }
}

frmTrash::~frmTrash()
{
    // The pointer is cleared only when it names this window, so a newer window's pointer is kept.
    if (g_instance == this)
        g_instance = nullptr;
}

void frmTrash::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int w = ui::twips(width());
    const int h = ui::twips(height());
    // Width and height are set separately, each only above its minimum. For example, a window 4000
    // twips wide gives the grid a width of 4000 - 345 = 3655 and keeps the grid's height.
    if (w > 3210)
        ui::place(grid, ui::left(grid), ui::top(grid), w - 345, ui::height(grid));
    if (h > 1515)
        ui::place(grid, ui::left(grid), ui::top(grid), ui::width(grid), h - 915);
}

void frmTrash::gridClick(int row, int col)
{
    // A long trash's row out of view has its cells written first.
    grid->writeRow(row);
    grid->setCol(2);
    // The entry number of the row's "#" cell (0 when it is not a number: the header).
    bool ok = false;
    // For example, a cell reading " 12" trims to 12 and gives n = 12.
    const double v = grid->textMatrix(row, 2).trimmed().toDouble(&ok);
    const int n = ok ? static_cast<int>(v) : 0;
    switch (col) {
    case 0:
        trashMan::restoreSong(n);
        break;
    case 1:
        trashMan::deleteSong(n);
        break;
    case 3:
        trashMan::toggleDeleteFile(n);
        break;
    // Column 2, the "#" cell itself, and any other column do nothing.
    default:
        break;
    }
}

void frmTrash::lbcMouseUp(int index, int button)
{
    QLabel* l = lbc[static_cast<size_t>(index)];
    // The flat frame and colour come back for every button, so a right release also leaves no
    // sunken label.
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(l, kButtonBack);
    if (button != 1)
        return;
    if (index == 0)
        trashMan::restoreAll();
    else
        trashMan::emptyTrash();
}

bool frmTrash::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != lbc[static_cast<size_t>(i)])
            continue;
        // The cast is only used after the event type has been checked as a mouse press or release.
        auto* me = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            if (me->button() == Qt::LeftButton) {
                lbc[static_cast<size_t>(i)]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                setBackground(lbc[static_cast<size_t>(i)], kButtonBack);
            }
            // A press with any button is consumed, so the label never handles a press itself.
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            lbcMouseUp(i, me->button() == Qt::LeftButton ? 1 : 2);
            return true;
        }
    }
    // Events for other objects, and label events other than press and release, go to the default
    // filter.
    return QDialog::eventFilter(watched, event);
}
