/*
 * Shows one popup, made on first get() and dropped by unload(), whose labels stand in for buttons.
 * The window's event filter takes all their mouse events, so no label reacts by itself. A button,
 * or a press on the picture at a button's height, reads the main grid's current row and asks
 * listman to checkmark every song sharing its folder, artist or album. It then redraws the list
 * and unloads the popup. The background label drags the popup within the work area, and Escape, X
 * or any close all end in unload().
 */
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/listman.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>

namespace {
// The one popup, or null between unload() and the next get().
frmListMenu* g_instance = nullptr;
}

frmListMenu* frmListMenu::get()
{
    if (!g_instance)
        g_instance = new frmListMenu();
    return g_instance;
}

bool frmListMenu::exists() { return g_instance != nullptr; }

// The pointer is cleared before close(), so that closeEvent(), which unloads only while the
// instance is this popup, does not unload a second time.
void frmListMenu::unload()
{
    if (!g_instance)
        return;
    frmListMenu* f = g_instance;
    g_instance = nullptr;
    // Closed as a popup closes, so that the next one opens as this one did.
    f->close();
    // Deleted later, not at once: unload() is called from the popup's own event filter and key
    // handler, which are still running on this object.
    f->deleteLater();
}

frmListMenu::frmListMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // A popup: Escape or a press anywhere outside it closes it, doing nothing; the press that
    // closed it reaches nothing else either.
    setAttribute(Qt::WA_NoMouseReplay);
    setObjectName("frmListMenu");
    setWindowTitle("frmListMenu");
    // Sizes and places are given in twips and turned into pixels by ui::px and ui::place.
    setFixedSize(ui::px(2475), ui::px(1275));
    lblBkg = new QLabel("Select All Songs:", this);
    lblBkg->setFrameShape(QFrame::Box);
    lblBkg->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The background label covers the whole popup, so a press that reaches no other label lands on
    // it and starts a drag.
    lblBkg->setGeometry(rect());
    lblBkg->installEventFilter(this);
    Image1 = new QLabel(this);
    ui::place(Image1, 15, 15, 600, 1245);
    Image1->setText(QString(QChar(0x2714)));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->installEventFilter(this);
    const char* captions[3] = {"In This Folder", "By This Artist", "In This Album"};
    for (int i = 0; i < 3; ++i) {
        lbcButton[i] = new QLabel(captions[i], this);
        lbcButton[i]->setFrameShape(QFrame::Box);
        lbcButton[i]->setAlignment(Qt::AlignCenter);
        lbcButton[i]->setAutoFillBackground(true);
        QPalette pal = lbcButton[i]->palette();
        pal.setColor(QPalette::Window, QColor(0xFF, 0xC0, 0x80));
        lbcButton[i]->setPalette(pal);
        // The buttons are stacked 300 twips apart and 255 high: button 0 spans 300 to 555, button
        // 1 spans 600 to 855, button 2 spans 900 to 1155.
        ui::place(lbcButton[i], 720, 300 + 300 * i, 1575, 255);
        lbcButton[i]->installEventFilter(this);
    }
    lbcCancel = new QLabel("X", this);
    // Red, taken darker on a light desktop and lighter on a dark one as far as it must go to read.
    const QColor back = lblBkg->palette().color(QPalette::Window);
    const QColor toward = ui::readableOn(back);
    QColor cancel(Qt::red);
    // Each step moves the colour a tenth of the way from pure red toward the readable colour,
    // stopping at the first step that reaches a 4.5 contrast. Toward black, step 5 gives (0.5, 0,
    // 0); step 10 is the readable colour itself.
    for (int step = 1; step <= 10 && ui::contrast(cancel, back) < 4.5; ++step)
        cancel = QColor::fromRgbF(1.0 + (toward.redF() - 1.0) * step / 10, toward.greenF() * step / 10,
                                  toward.blueF() * step / 10);
    lbcCancel->setStyleSheet(QString("color: %1; font-weight: bold").arg(cancel.name()));
    ui::place(lbcCancel, 2475 - 240, 15, 200, 240);
    lbcCancel->installEventFilter(this);
}

void frmListMenu::buttonAction(int i)
{
    FlexGrid* grid = frmMain::get()->grid;
    const int row = grid->row();
    QString folder, album, artist;
    // With no current row (-1) the three values stay empty, and the checkmarking still runs with
    // an empty value.
    if (row >= 0) {
        grid->setCol(8);
        folder = grid->textMatrix(row, 8);
        grid->setCol(2);
        album = grid->textMatrix(row, 2);
        grid->setCol(1);
        artist = grid->textMatrix(row, 1);
    }
    // Any index other than 0 and 1 takes the album branch, which also passes the artist as the
    // second value.
    if (i == 0)
        listman::checkSongsByField("folder", folder, QString());
    else if (i == 1)
        listman::checkSongsByField("artist", artist, QString());
    else
        listman::checkSongsByField("album", album, artist);
    listman::refreshList();
    unload();
}

void frmListMenu::image1MouseDown(int y)
{
    // Example with the button spans above: y = 650 acts as button 1, while y = 570 falls in the
    // gap between two buttons and does nothing.
    for (int i = 0; i < 3; ++i) {
        const int top = ui::top(lbcButton[i]);
        if (top <= y && y <= top + ui::height(lbcButton[i])) {
            buttonAction(i);
            return;
        }
    }
}

bool frmListMenu::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Only presses, releases and moves are handled here; painting and every other event reach the
    // labels as usual.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (watched == lbcCancel) {
        // The X acts on release, and its press and moves are swallowed.
        if (type == QEvent::MouseButtonRelease)
            unload();
        return true;
    }
    if (watched == Image1) {
        if (type == QEvent::MouseButtonPress)
            image1MouseDown(ui::twips(me->position().toPoint().y()));
        return true;
    }
    if (watched == lblBkg) {
        if (type == QEvent::MouseButtonPress) {
            // The background label sits at the popup's origin, so its coordinates are the popup's
            // own. The drag moves the popup by the pointer's offset from this press point.
            m_dragStart = me->position().toPoint();
        } else if (type == QEvent::MouseMove && (me->buttons() & Qt::LeftButton)) {
            // Dragged along, never off the work area.
            const QRect area = screen()->availableGeometry();
            const QPoint to = pos() + me->position().toPoint() - m_dragStart;
            // The std::max keeps each upper bound no lower than the lower one, as std::clamp
            // needs, when the popup is larger than the work area.
            move(std::clamp(to.x(), area.left(), std::max(area.left(), area.right() + 1 - width())),
                 std::clamp(to.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
        }
        return true;
    }
    for (int i = 0; i < 3; ++i) {
        if (watched != lbcButton[i])
            continue;
        // The sunken look comes only with a left press, but any release restores the plain look.
        // Only a left release acts, and Qt delivers it to the pressed label even after the pointer
        // has left it.
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) {
            lbcButton[i]->setFrameShadow(QFrame::Sunken);
            lbcButton[i]->setLineWidth(2);
        } else if (type == QEvent::MouseButtonRelease) {
            lbcButton[i]->setFrameShadow(QFrame::Plain);
            lbcButton[i]->setLineWidth(1);
            if (me->button() == Qt::LeftButton)
                buttonAction(i);
        }
        return true;
    }
    return false;
}

void frmListMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        unload();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmListMenu::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (g_instance == this)
        unload();
}
