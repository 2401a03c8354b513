// The window's controls made, each placed in twips on the client area, their pictures drawn and their clicks wired.
#include "mainwindow/frmMain/frmMainShared.h"
#include "library/trashMan.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/faces.h"
#include "platform/ui.h"
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>

namespace {

// Builds every child widget of the main window once, on a central client widget, placing each in
// twips through ui::place and giving it a picture from frmImages or one painted here. Clicks and
// presses are forwarded to listman, trashMan and frmMain's own handlers. Many widgets install the
// window as their event filter, so its eventFilter also sees their events. lbStatus and
// picHourglass must already exist when this runs, because they are moved onto the client here; the
// handlers that use txtInfo only run later, after it has been made.
QColor vbColor(unsigned bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Sets the window, background-role and base colours to one colour and turns on auto-fill, so the
// widget paints its own background; the base role covers the text area of line edits, text edits
// and lists.
void setBackColor(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    // The role the control fills its background with (the button role for check boxes and
    // option buttons).
    pal.setColor(w->backgroundRole(), c);
    pal.setColor(QPalette::Base, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// A plain-text label with a flat box frame; plain text keeps a caption holding '<' from being read
// as rich text.
QLabel* borderedLabel(QWidget* parent, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFrameShape(QFrame::Box);
    l->setFrameShadow(QFrame::Plain);
    return l;
}

// A picture button of the search box: a blank button picture with its caption printed on it.
PictureBox* searchButton(QWidget* parent, int left, int top, int width, int height)
{
    auto* pb = new PictureBox(parent);
    ui::place(pb, left, top, width, height);
    QFont f = faces::font("Comic Sans MS");
    f.setPointSizeF(8.25);
    f.setBold(true);
    pb->setFont(f);
    // The picture is scaled to the pixel size the placement just gave, so the placement has to
    // come first.
    pb->setPicture(frmImages::get()->imgButton[4].scaled(pb->size()));
    return pb;
}

}

// Each call makes a new set of widgets and appends to lchk and picDynButton, so it is meant to run
// once per window.
void frmMain::buildControls()
{
    QFont windowFont = faces::font("Comic Sans MS");
    windowFont.setPointSize(9);
    windowFont.setBold(true);
    setFont(windowFont);

    client = new QWidget(this);
    setCentralWidget(client);
    // vbColor reads the number as blue, green, red from high byte to low: 0xBAD6CB gives red 0xCB,
    // green 0xD6 and blue 0xBA.
    setBackColor(client, vbColor(0xBAD6CB));
    client->installEventFilter(this);

    // The menus are built before the final resize, which adds the menu bar's height to the client
    // height.
    buildMenus();

    clblList = borderedLabel(client, "List");
    clblList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::place(clblList, 1920, 615, 8235, 6420);

    // Index i is the mode number: it picks the tip, the top, the picture in imgListMode and the
    // mode passed to listman::switchMode.
    const QString modeTips[5] = {
        "(SHIFT+F1 ) Click to switch to Library mode.  Drag songs onto this button to import them into your library.",
        "0% Full", "0% Full",
        "(SHIFT+F4 ) Click to switch to Playlist mode.  Drag songs onto this button to copy them to the playlist.",
        "(SHIFT+F5 ) RSS Feeds & podcasts."};
    const int modeTops[5] = {810, 1770, 2700, 3660, 4620};
    for (int i = 0; i < 5; ++i) {
        picMode[i] = new PictureBox(client);
        ui::place(picMode[i], 60, modeTops[i], 1740, 690);
        picMode[i]->setToolTip(modeTips[i]);
        picMode[i]->setPicture(frmImages::get()->imgListMode[i]);
        // i is captured by value, so each button switches to its own mode.
        connect(picMode[i], &PictureBox::clicked, this, [i] { listman::switchMode(i); });
    }
    QFont subFont = faces::font("Comic Sans MS");
    subFont.setPointSizeF(8.25);
    // Four sub-menu buttons stacked 300 twips apart: j = 0 sits at 5400 and j = 3 at 6300.
    for (int j = 0; j < 4; ++j) {
        pbSubMenu[j] = new PictureBox(client);
        ui::place(pbSubMenu[j], 120, 5400 + 300 * j, 1695, 255);
        pbSubMenu[j]->setFont(subFont);
        pbSubMenu[j]->setPicture(frmImages::get()->imgButton[0]);
        // Only button 1 raises the picture on a press, but any release lowers it, and only a
        // button 1 release runs the sub-menu action.
        connect(pbSubMenu[j], &PictureBox::mouseDown, this, [this, j](int button, int, int, int) {
            if (button == 1)
                pbSubMenu[j]->setRaised(true);
        });
        connect(pbSubMenu[j], &PictureBox::mouseUp, this, [this, j](int button, int, int, int) {
            pbSubMenu[j]->setRaised(false);
            if (button == 1)
                listman::handleSubMenuClick(j);
        });
    }

    auto* all = new QCheckBox("All/None", client);
    ui::place(all, 1980, 930, 1095, 240);
    all->setToolTip("Toggle all songs checkmarked");
    all->installEventFilter(this);
    // lchk starts with All/None at index 0 and the first row's check box at index 1.
    lchk.push_back(all);
    auto* first = new QCheckBox(client);
    ui::place(first, 1980, 1575, 240, 240);
    first->installEventFilter(this);
    lchk.push_back(first);

    grid = new FlexGrid(client);
    ui::place(grid, 2220, 1260, 7635, 5700);
    grid->setCols(9);
    grid->installEventFilter(this);
    // The inverted appearance and controls put the slider's minimum at the top. The range starts
    // as the single value 1, and any change of value refreshes the list.
    sldTopItem = new QSlider(Qt::Vertical, client);
    sldTopItem->setInvertedAppearance(true);
    sldTopItem->setInvertedControls(true);
    sldTopItem->setRange(1, 1);
    ui::place(sldTopItem, 9840, 1500, 240, 5235);
    connect(sldTopItem, &QSlider::valueChanged, this, [] { listman::refreshList(); });
    // The up and down arrows are the Unicode triangles U+25B2 and U+25BC, drawn as centred text.
    imgUp = new QLabel(QString(QChar(0x25B2)), client);
    imgDown = new QLabel(QString(QChar(0x25BC)), client);
    for (QLabel* arrow : {imgUp, imgDown})
        arrow->setAlignment(Qt::AlignCenter);
    ui::place(imgUp, 9840, 1260, 240, 240);
    ui::place(imgDown, 9840, 6735, 240, 240);

    picInsertLine = new PictureBox(client);
    ui::place(picInsertLine, 2220, 2040, 7635, 105);
    {
        // std::max keeps the line at least one pixel high if 105 twips converts to zero pixels.
        QPixmap line(ui::px(7635), std::max(1, ui::px(105)));
        line.fill(QColor(0xC0, 0x00, 0x00));
        picInsertLine->setPicture(line);
    }
    picInsertLine->hide();

    Label1 = new QLabel("Search:", client);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::place(Label1, 3420, 900, 735, 315);
    pbFilterType = searchButton(client, 4200, 930, 975, 255);
    // A hidden label that holds the chosen filter type's text, starting as "All".
    lbcFilterType = new QLabel("All", client);
    ui::place(lbcFilterType, 4200, 720, 975, 255);
    lbcFilterType->hide();
    txtFilter = new QLineEdit(client);
    ui::place(txtFilter, 5220, 900, 2655, 300);
    setBackColor(txtFilter, vbColor(0xF19EA0));
    txtFilter->setToolTip("Enter search term");
    txtFilter->installEventFilter(this);
    txtFilter->setMouseTracking(true);
    pbApplyFilter = searchButton(client, 7920, 930, 705, 255);
    pbClearFilter = searchButton(client, 8640, 930, 705, 255);
    // The drop list of filter types opens and closes from pbFilterType and starts hidden.
    lstFilterTypes = new QListWidget(client);
    ui::place(lstFilterTypes, 4200, 1140, 975, 1950);
    setBackColor(lstFilterTypes, vbColor(0xFFFF80));
    lstFilterTypes->addItems({"All", "Artist", "Album", "Title", "Genre", "Mood", "Filename", "Folder"});
    ui::fitListToItems(lstFilterTypes);
    lstFilterTypes->hide();

    // The three search buttons share one press look, and moving over any of them hides the
    // information box.
    for (PictureBox* pb : {pbFilterType, pbApplyFilter, pbClearFilter}) {
        connect(pb, &PictureBox::mouseDown, this, [pb](int button, int, int, int) {
            if (button == 1)
                pb->setRaised(true);
        });
        connect(pb, &PictureBox::mouseMove, this, [] { listman::hideInfoBox(); });
    }
    connect(pbApplyFilter, &PictureBox::mouseUp, this, [this](int button, int shift, int x, int y) {
        pbApplyFilter->setRaised(false);
        pbApplyFilter_MouseUp(button, shift, x, y);
    });
    // Only a left release clears. It empties the text, resets the type to All, clears the filter
    // in listman and then redraws the list.
    connect(pbClearFilter, &PictureBox::mouseUp, this, [this](int button, int, int, int) {
        pbClearFilter->setRaised(false);
        if (button != 1)
            return;
        txtFilter->clear();
        chooseFilterType("All");
        listman::clearFilter(false);
        listman::refreshList();
    });
    connect(pbFilterType, &PictureBox::mouseUp, this, [this](int button, int, int, int) {
        pbFilterType->setRaised(false);
        if (button == 1)
            lstFilterTypes->setVisible(!lstFilterTypes->isVisible());
    });
    connect(lstFilterTypes, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        chooseFilterType(item->text());
    });
    // Enter in the search field acts as a left-button release on the Apply button, with shift and
    // coordinates 0.
    connect(txtFilter, &QLineEdit::returnPressed, this, [this] { pbApplyFilter_MouseUp(1, 0, 0, 0); });

    picTrash = new PictureBox(client);
    ui::place(picTrash, 240, 6660, 630, 630);
    picPlay = new PictureBox(client);
    ui::place(picPlay, 1080, 6660, 630, 630);
    {
        // Both pictures are painted onto pixmaps the size of their boxes after placement, so they
        // take the boxes' pixel sizes.
        QPixmap trash(picTrash->size());
        trash.fill(Qt::transparent);
        QPainter p(&trash);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawRect(QRectF(10, 12, 22, 26));
        p.drawRect(QRectF(7, 7, 28, 5));
        picTrash->setPicture(trash);
        QPixmap play(picPlay->size());
        play.fill(Qt::transparent);
        QPainter q(&play);
        q.setRenderHint(QPainter::Antialiasing);
        q.setBrush(QColor(0x20, 0xA0, 0x20));
        q.drawPolygon(QPolygonF({QPointF(10, 6), QPointF(36, 21), QPointF(10, 36)}));
        picPlay->setPicture(play);
    }
    // The information box shows only while no button is held, and its position is the box's own
    // position plus the pointer's position within it.
    connect(picPlay, &PictureBox::mouseMove, this, [this](int button, int, int x, int y) {
        if (button == 0)
            listman::showInfoBox("play", ui::left(picPlay) + x, ui::top(picPlay) + y);
    });
    connect(picTrash, &PictureBox::mouseMove, this, [this](int button, int, int x, int y) {
        if (button == 0)
            listman::showInfoBox("trash", ui::left(picTrash) + x, ui::top(picTrash) + y);
    });
    // Any button raises these two on press and lowers them on release; the click action is
    // separate.
    for (PictureBox* pb : {picPlay, picTrash}) {
        connect(pb, &PictureBox::mouseDown, this, [pb] { pb->setRaised(true); });
        connect(pb, &PictureBox::mouseUp, this, [pb] { pb->setRaised(false); });
    }
    // The information box and its shadow are hidden before the action runs.
    connect(picPlay, &PictureBox::clicked, this, [this] {
        txtInfo->hide();
        txtInfoShadow->hide();
        listman::startOrStopPlayback();
    });
    connect(picTrash, &PictureBox::clicked, this, [this] {
        txtInfo->hide();
        txtInfoShadow->hide();
        trashMan::showTrash();
    });
    picPlay->setPicture(frmImages::get()->imgPlay[0]);

    // Drag marker, middle-button home mark, dynamic-button template and padlocks.
    picDrag = new PictureBox(client);
    ui::place(picDrag, 9720, 6960, 480, 480);
    picDrag->hide();
    picMouseScrollHome = new PictureBox(client);
    // The home mark is a black disc 120 twips square; the rectangle is shrunk by one pixel so the
    // outline stays inside the pixmap.
    ui::place(picMouseScrollHome, 2340, 1680, 120, 120);
    {
        QPixmap home(picMouseScrollHome->size());
        home.fill(Qt::transparent);
        QPainter p(&home);
        p.setBrush(Qt::black);
        p.drawEllipse(home.rect().adjusted(0, 0, -1, -1));
        picMouseScrollHome->setPicture(home);
    }
    picMouseScrollHome->hide();
    connect(picMouseScrollHome, &PictureBox::mouseUp, this, [this](int b, int s, int x, int y) {
        picMouseScrollHome_MouseUp(b, s, x, y);
    });
    // The template fills slot 0 of picDynButton, so the dynamic buttons use indexes from 1. Its
    // left of -440 is where newDynButton's formula n * 500 - 440 puts n = 0.
    auto* dynTemplate = new PictureBox(client);
    ui::place(dynTemplate, -440, 60, 465, 465);
    dynTemplate->hide();
    picDynButton.push_back(dynTemplate);
    const char* lockTips[2] = {"Dynamic Buttons locked, changes are not allowed.",
                               "Dynamic Buttons unlocked, changes are allowed."};
    for (int i = 0; i < 2; ++i) {
        imgDynLock[i] = new QLabel(client);
        imgDynLock[i]->setObjectName(i == 0 ? "imgDynLock0" : "imgDynLock1");
        {
            // A padlock, its shackle closed (0) or swung open (1).
            QPixmap lock(ui::px(270), ui::px(330));
            lock.fill(Qt::transparent);
            QPainter p(&lock);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal w = lock.width(), h = lock.height();
            p.setPen(QPen(QColor(0x50, 0x50, 0x50), 2.5));
            p.setBrush(Qt::NoBrush);
            // The open shackle shifts right by 28% of the width. drawArc takes sixteenths of a
            // degree, so 180 * 16 is the upper half circle.
            const QRectF shackle(w * 0.22 + (i == 1 ? w * 0.28 : 0), h * 0.05, w * 0.56, h * 0.6);
            p.drawArc(shackle, 0, 180 * 16);
            p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), h * 0.45));
            // Only the closed lock draws the right leg, which leaves the open shackle free on one
            // side.
            if (i == 0)
                p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), h * 0.45));
            p.setPen(QColor(0x60, 0x40, 0x00));
            p.setBrush(QColor(0xE0, 0xB0, 0x30));
            p.drawRoundedRect(QRectF(w * 0.1, h * 0.42, w * 0.8, h * 0.52), 2, 2);
            imgDynLock[i]->setPixmap(lock);
        }
        ui::place(imgDynLock[i], 9840, 240, 270, 330);
        imgDynLock[i]->setToolTip(lockTips[i]);
        imgDynLock[i]->installEventFilter(this);
    }
    // The lock state decides which padlock shows, so exactly one of the two is visible.
    imgDynLock[0]->setVisible(dynsLocked());
    imgDynLock[1]->setVisible(!dynsLocked());
    imgUp->installEventFilter(this);
    imgDown->installEventFilter(this);
    // The grid's viewport, not the grid, receives the mouse and drop events, so its filter,
    // tracking and drops are set on the viewport as well.
    grid->viewport()->installEventFilter(this);
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->setAcceptDrops(true);
    grid->setAcceptDrops(true);

    // The shadow is made first so the later information box stacks above it. It sits 30 twips
    // right of and below the box.
    txtInfoShadow = new QTextEdit(client);
    txtInfo = new QTextEdit(client);
    ui::place(txtInfo, 2520, 3360, 4095, 2115);
    ui::place(txtInfoShadow, 2550, 3390, 4095, 2115);
    setBackColor(txtInfo, vbColor(0xC0FFFF));
    setBackColor(txtInfoShadow, Qt::black);
    for (QTextEdit* t : {txtInfo, txtInfoShadow}) {
        t->setReadOnly(true);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->hide();
    }
    txtInfo->viewport()->setMouseTracking(true);
    txtInfo->viewport()->installEventFilter(this);

    ctxtLibraryFile = new QLineEdit(client);
    ui::place(ctxtLibraryFile, 1860, 7080, 8295, 300);
    ctxtLibraryFile->setReadOnly(true);
    ctxtLibraryFile->setFrame(false);
    ctxtLibraryFile->setAlignment(Qt::AlignCenter);
    ctxtLibraryFile->setToolTip("This is the library file we're currently working with.");

    // The status row is three layers: a full-width background, then a grey bar and a progress
    // label that both start at left 600. The progress label starts 315 twips wide, and the bar and
    // progress label start hidden.
    lbStatusBkg = borderedLabel(client);
    ui::place(lbStatusBkg, 75, 7440, 10095, 315);
    lbStatusBkg2 = borderedLabel(client);
    ui::place(lbStatusBkg2, 600, 7440, 6675, 315);
    setBackColor(lbStatusBkg2, QColor(0xC0, 0xC0, 0xC0));
    lbStatusProgerss = borderedLabel(client);
    ui::place(lbStatusProgerss, 600, 7440, 315, 315);
    setBackColor(lbStatusProgerss, vbColor(0x80FFFF));
    lbStatusBkg2->hide();
    lbStatusProgerss->hide();
    // The status label stands on the window's own status area, over its background.
    lbStatus->setParent(client);
    ui::place(lbStatus, 60, 7440, 10035, 315);
    lbStatus->show();
    lbStatus->raise();
    // So does the busy hourglass, at its left end.
    picHourglass->setParent(client);
    ui::place(picHourglass, 120, 7455, 380, 285);
    picHourglass->hide();
    picHourglass->raise();
    // The window's own status bar is hidden, since its labels now stand on the client.
    if (QStatusBar* bar = findChild<QStatusBar*>())
        bar->hide();

    frmMainParts::makeAbortButton(this);

    lblSizer = new QLabel(client);
    lblSizer->setTextFormat(Qt::PlainText); // measures captions as printText draws them
    lblSizer->move(ui::px(4620), ui::px(120));
    lblSizer->hide();

    txtPleaseWait = new QLineEdit("Downloading RSS Feeds...", client);
    ui::place(txtPleaseWait, 3300, 2220, 3255, 375);
    txtPleaseWait->setReadOnly(true);
    txtPleaseWait->hide();

    // The designed client area: 10245 x 7815 twips.
    resize(ui::px(10245), ui::px(7815) + menuBar()->sizeHint().height());
    fitLeastSizeToWorkArea();
    // The information box hides when the pointer moves over the window's own surface.
    client->setMouseTracking(true);
    // The clicked row shows its own highlight colour: the grid keeps a current cell but selects
    // nothing, so the toolkit's selection never paints over the row colours.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
}
