#include "mainwindow/frmMain.h"
#include "library/libraryMan.h"
#include "core/frmSettings.h"
#include "core/frmAbout.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/fs.h"
#include <QApplication>
#include "core/toolBox.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/listman.h"
#include "platform/events.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include "core/frmSettings.h"
#include <QPainter>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStatusBar>

namespace {
frmMain* g_instance = nullptr;

// Deletes the files of a folder whose names match a wildcard pattern, without regard to case.
void deleteMatching(const QString& folder, const QString& pattern)
{
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : fs::listFiles(folder))
        if (re.match(name).hasMatch())
            fs::remove(folder + "\\" + name);
}
}

frmMain* frmMain::get()
{
    if (!g_instance) {
        g_instance = new frmMain();
        g_instance->formLoad();
    }
    return g_instance;
}

bool frmMain::exists() { return g_instance != nullptr; }

void frmMain::unload()
{
    if (listman::wheelHooked())
        listman::unhookMouseWheel();
    delete g_instance;
    g_instance = nullptr;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    mnuFile = menuBar()->addMenu("&File");
    // Opens the settings dialog until the full menu is in place.
    connect(mnuFile->addAction("&Settings..."), &QAction::triggered, this, [] { frmSettings::get()->show(); });
    mnuExit = mnuFile->addAction("E&xit");
    picHourglass = new QLabel(this);
    picHourglass->setFixedSize(380 / 15, 285 / 15);
    picHourglass->setStyleSheet("background: white");
    picHourglass->hide();
    statusBar()->addWidget(picHourglass);
    connect(mnuExit, &QAction::triggered, this, [] { mainModule::confirmExit(); });
    mnuHelp = menuBar()->addMenu("&Help");
    mnuHelpAbout = mnuHelp->addAction("&About");
    connect(mnuHelpAbout, &QAction::triggered, this, [] { dialogs::showModal(frmAbout::get()); });

    lbStatus = new QLabel(this);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setToolTip("Doubleclick to open a log of recent status bar messages.");
    statusBar()->addWidget(lbStatus, 1);

    tmrEndProgram = new QTimer(this);
    tmrEndProgram->setInterval(50);
    connect(tmrEndProgram, &QTimer::timeout, this, &frmMain::runEndStage);
    resize(800, 600);
    buildControls();
    lbStatus->installEventFilter(this);
}

void frmMain::paintHourglass()
{
    m_hourglassFrame = (m_hourglassFrame + 1) % 8;
    // An hourglass whose sand runs from the top bulb to the bottom one over the 8 frames.
    QPixmap pm(picHourglass->size());
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = pm.width(), h = pm.height(), cx = w / 2, x0 = cx - h * 0.3, x1 = cx + h * 0.3;
    const qreal top = 2, bottom = h - 2, mid = h / 2;
    const qreal fall = (m_hourglassFrame + 1) / 8.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0xA0, 0x40));
    const qreal sandTop = top + (mid - top) * fall;
    p.drawPolygon(QPolygonF({QPointF(x0 + (cx - x0) * fall, sandTop), QPointF(x1 - (x1 - cx) * fall, sandTop), QPointF(cx, mid)}));
    const qreal sandBottom = bottom - (bottom - mid) * fall;
    p.drawPolygon(QPolygonF({QPointF(x0, bottom), QPointF(x1, bottom), QPointF(x1 - (x1 - cx) * fall, sandBottom),
                             QPointF(x0 + (cx - x0) * fall, sandBottom)}));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF({QPointF(x0, top), QPointF(x1, top), QPointF(cx, mid), QPointF(x1, bottom), QPointF(x0, bottom), QPointF(cx, mid)}));
    p.end();
    picHourglass->setPixmap(pm);
}

void frmMain::checkUpdates(bool showResults)
{
    mainModule::debugLog(QString("frmMain.checkUpdates [") + (showResults ? "True" : "False") +
                         "]: the update check is not available yet");
    mainModule::setStartupUpdateCheck(false);
}

void frmMain::runEndStage()
{
    // The "Goodbye!" fade lets the message loop run; ticks that come meanwhile wait for it,
    // so the settings are saved before anything is deleted or the program ends.
    if (m_inStage)
        return;
    m_inStage = true;
    ++m_endStage;
    try {
        switch (m_endStage) {
        case 1:
            mainModule::setStatus("Goodbye!", true);
            try {
                mainModule::saveSettings();
            } catch (...) {
            }
            break;
        case 2:
            listman::unhookMouseWheel();
            break;
        case 3: {
            mainModule::debugLog("Deleting temporary work files and media ...", false);
            const QString home = App::Path();
            for (const char* pattern : {"~tmpPlaylist.m3u", "thread*.bat", "~*.bat", "~*.lck", "~*.lst", "dir.lst"})
                deleteMatching(home, pattern);
            deleteMatching(home + "\\ripTemp", "*");
            fs::remove(home + "\\quorrick.exe");
            break;
        }
        default:
            tmrEndProgram->stop();
            m_ending = true;
            QApplication::quit();
            break;
        }
    } catch (...) {
    }
    m_inStage = false;
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (m_ending) {
        event->accept();
        return;
    }
    // Every close goes through the exit question; the shut-down stages end the program.
    event->ignore();
    mainModule::confirmExit();
}


// ---- List modes, grid and search box

namespace {

QColor vbColor(unsigned bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void setBackColor(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QLabel* borderedLabel(QWidget* parent, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setFrameShape(QFrame::Box);
    l->setFrameShadow(QFrame::Plain);
    return l;
}

// A picture button of the search box: a blank button picture with its caption printed on it.
PictureBox* searchButton(QWidget* parent, int left, int top, int width, int height)
{
    auto* pb = new PictureBox(parent);
    ui::place(pb, left, top, width, height);
    QFont f("Comic Sans MS");
    f.setPointSizeF(8.25);
    f.setBold(true);
    pb->setFont(f);
    pb->setPicture(frmImages::get()->imgButton[4].scaled(pb->size()));
    return pb;
}

}

void frmMain::buildControls()
{
    QFont windowFont("Comic Sans MS");
    windowFont.setPointSize(9);
    windowFont.setBold(true);
    setFont(windowFont);

    client = new QWidget(this);
    setCentralWidget(client);
    setBackColor(client, vbColor(0xBAD6CB));
    client->installEventFilter(this);

    // The five list menus; only the current mode's one is visible.
    mnuLib = menuBar()->addMenu("&Library");
    mnuLib->addAction("Add Songs to &Library", [] { libraryMan::showAddToLibrary(); });
    mnuMp3 = menuBar()->addMenu("&MP3 Player");
    mnuMixDisc = menuBar()->addMenu("Mi&x Disc");
    mnuPlaylist = menuBar()->addMenu("&Playlist");
    mnuRss = menuBar()->addMenu("&RSS");

    clblList = borderedLabel(client, "List");
    clblList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ui::place(clblList, 1920, 615, 8235, 6420);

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
        connect(picMode[i], &PictureBox::clicked, this, [i] { listman::switchMode(i); });
    }
    QFont subFont("Comic Sans MS");
    subFont.setPointSizeF(8.25);
    for (int j = 0; j < 4; ++j) {
        pbSubMenu[j] = new PictureBox(client);
        ui::place(pbSubMenu[j], 120, 5400 + 300 * j, 1695, 255);
        pbSubMenu[j]->setFont(subFont);
        pbSubMenu[j]->setPicture(frmImages::get()->imgButton[0]);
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
    lchk.push_back(all);
    auto* first = new QCheckBox(client);
    ui::place(first, 1980, 1575, 240, 240);
    first->installEventFilter(this);
    lchk.push_back(first);

    grid = new FlexGrid(client);
    ui::place(grid, 2220, 1260, 7635, 5700);
    grid->setCols(9);
    grid->installEventFilter(this);
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (row != 0 || grid->fixedRows() < 1)
            return;
        // A header click sorts by that column; "#" drops the sort and applies the search again.
        if (col > 0) {
            listman::sortByColumn(grid->textMatrix(0, col));
        } else {
            listman::clearFilter(true);
            if (!txtFilter->text().isEmpty())
                listman::applyFilter(lbcFilterType->text(), txtFilter->text());
            listman::refreshList();
        }
    });

    sldTopItem = new QSlider(Qt::Vertical, client);
    sldTopItem->setInvertedAppearance(true);
    sldTopItem->setInvertedControls(true);
    sldTopItem->setRange(1, 1);
    ui::place(sldTopItem, 9840, 1500, 240, 5235);
    connect(sldTopItem, &QSlider::valueChanged, this, [] { listman::refreshList(); });
    imgUp = new QLabel(QString(QChar(0x25B2)), client);
    imgDown = new QLabel(QString(QChar(0x25BC)), client);
    for (QLabel* arrow : {imgUp, imgDown})
        arrow->setAlignment(Qt::AlignCenter);
    ui::place(imgUp, 9840, 1260, 240, 240);
    ui::place(imgDown, 9840, 6735, 240, 240);

    picInsertLine = new PictureBox(client);
    ui::place(picInsertLine, 2220, 2040, 7635, 105);
    {
        QPixmap line(ui::px(7635), std::max(1, ui::px(105)));
        line.fill(QColor(0xC0, 0x00, 0x00));
        picInsertLine->setPicture(line);
    }
    picInsertLine->hide();

    Label1 = new QLabel("Search:", client);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::place(Label1, 3420, 900, 735, 315);
    pbFilterType = searchButton(client, 4200, 930, 975, 255);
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
    lstFilterTypes = new QListWidget(client);
    ui::place(lstFilterTypes, 4200, 1140, 975, 1950);
    setBackColor(lstFilterTypes, vbColor(0xFFFF80));
    lstFilterTypes->addItems({"All", "Artist", "Album", "Title", "Genre", "Mood", "Filename", "Folder"});
    lstFilterTypes->hide();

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
    connect(txtFilter, &QLineEdit::returnPressed, this, [this] { pbApplyFilter_MouseUp(1, 0, 0, 0); });

    picTrash = new PictureBox(client);
    ui::place(picTrash, 240, 6660, 630, 630);
    picPlay = new PictureBox(client);
    ui::place(picPlay, 1080, 6660, 630, 630);
    {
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
    connect(picPlay, &PictureBox::mouseMove, this, [this](int button, int, int x, int y) {
        if (button == 0)
            listman::showInfoBox("play", ui::left(picPlay) + x, ui::top(picPlay) + y);
    });
    connect(picTrash, &PictureBox::mouseMove, this, [this](int button, int, int x, int y) {
        if (button == 0)
            listman::showInfoBox("trash", ui::left(picTrash) + x, ui::top(picTrash) + y);
    });
    for (PictureBox* pb : {picPlay, picTrash}) {
        connect(pb, &PictureBox::mouseDown, this, [pb] { pb->setRaised(true); });
        connect(pb, &PictureBox::mouseUp, this, [pb] {
            pb->setRaised(false);
            listman::hideInfoBox();
        });
    }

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
    if (QStatusBar* bar = findChild<QStatusBar*>())
        bar->hide();

    cmdAbort = new QPushButton("Abort!  Picking random songs.", client);
    ui::place(cmdAbort, 7440, 7440, 2775, 315);
    cmdAbort->hide();
    connect(cmdAbort, &QPushButton::clicked, this, [this] {
        abortRandomSelection = true;
        cmdAbort->hide();
    });

    lblSizer = new QLabel(client);
    lblSizer->move(ui::px(4620), ui::px(120));
    lblSizer->hide();

    txtPleaseWait = new QLineEdit("Downloading RSS Feeds...", client);
    ui::place(txtPleaseWait, 3300, 2220, 3255, 375);
    txtPleaseWait->setReadOnly(true);
    txtPleaseWait->hide();

    // The designed client area: 10245 x 7815 twips.
    resize(ui::px(10245), ui::px(7815) + menuBar()->sizeHint().height());
    client->setMinimumSize(ui::px(9645 - 240), ui::px(8070 - 840));
}

void frmMain::formLoad()
{
    frmImages::get();
    toolBox::printCentered(pbApplyFilter, "Search");
    toolBox::printCentered(pbClearFilter, "Clear");
    doEvents();
    m_loaded = true;
    layoutControls();
    listman::switchMode(0);
    if (lstFilterTypes->count() > 0) {
        lstFilterTypes->setCurrentRow(0);
        chooseFilterType(lstFilterTypes->item(0)->text());
    }
}

QCheckBox* frmMain::loadRowCheckbox(int i)
{
    while (static_cast<int>(lchk.size()) <= i) {
        auto* box = new QCheckBox(client);
        ui::place(box, ui::left(lchk[1]), ui::top(lchk[1]), 240, 240);
        box->installEventFilter(this);
        box->hide();
        lchk.push_back(box);
    }
    return lchk[static_cast<size_t>(i)];
}

int frmMain::outerWidth() const
{
    return ui::twips(width()) + 240;
}

int frmMain::outerHeight() const
{
    const int menuHeight = menuBar()->isVisible() ? menuBar()->height() : menuBar()->sizeHint().height();
    return ui::twips(height() - menuHeight) + 840;
}

void frmMain::layoutControls()
{
    const int W = outerWidth();
    const int H = outerHeight();
    const int listWidth = W - 2250;
    ui::place(clblList, ui::left(clblList), ui::top(clblList), listWidth, H - 2235);
    const int gridWidth = listWidth - 600;
    const int gridHeight = ui::height(clblList) - 660;
    ui::place(grid, ui::left(grid), ui::top(grid), gridWidth, gridHeight);
    const int sliderLeft = ui::left(grid) + ui::width(grid);
    ui::place(sldTopItem, sliderLeft, ui::top(sldTopItem), ui::width(sldTopItem), ui::height(grid) - 465);
    ui::place(imgUp, sliderLeft, ui::top(imgUp), ui::width(imgUp), ui::height(imgUp));
    ui::place(imgDown, sliderLeft, ui::top(sldTopItem) + ui::height(sldTopItem) - 15, ui::width(imgDown),
              ui::height(imgDown));
    ui::place(picInsertLine, ui::left(picInsertLine), ui::top(picInsertLine), ui::width(grid),
              ui::height(picInsertLine));
    const int statusTop = H - 1215;
    const int statusWidth = W - 450;
    ui::place(lbStatus, ui::left(lbStatus), statusTop, statusWidth, ui::height(lbStatus));
    ui::place(lbStatusBkg, ui::left(lbStatusBkg), statusTop, statusWidth, ui::height(lbStatusBkg));
    ui::place(lbStatusBkg2, ui::left(lbStatusBkg2), statusTop, statusWidth - 3420, ui::height(lbStatusBkg2));
    ui::place(lbStatusProgerss, ui::left(lbStatusProgerss), statusTop, ui::width(lbStatusProgerss),
              ui::height(lbStatusProgerss));
    ui::place(ctxtLibraryFile, ui::left(ctxtLibraryFile), statusTop - 360, ui::width(clblList),
              ui::height(ctxtLibraryFile));
    ui::place(picHourglass, ui::left(picHourglass), statusTop + 10, ui::width(picHourglass), ui::height(picHourglass));
    ui::place(cmdAbort, W - 2955, statusTop, ui::width(cmdAbort), ui::height(cmdAbort));
    if (m_loaded)
        listman::layoutRowCheckboxes();
}

void frmMain::pbApplyFilter_MouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    if (button != 1)
        return;
    if (!txtFilter->text().isEmpty()) {
        sldTopItem->setValue(1);
        listman::applyFilter(lbcFilterType->text(), txtFilter->text());
    } else {
        listman::clearFilter(false);
    }
    listman::refreshList();
}

void frmMain::chooseFilterType(const QString& type)
{
    lbcFilterType->setText(type);
    pbFilterType->setPicture(frmImages::get()->imgButton[4].scaled(pbFilterType->size()));
    toolBox::printCentered(pbFilterType, type);
    lstFilterTypes->hide();
}

bool frmMain::modeKey(QKeyEvent* event)
{
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::ShiftModifier)
        return false;
    const int k = event->key();
    if (k < Qt::Key_F1 || k > Qt::Key_F5)
        return false;
    listman::switchMode(k - Qt::Key_F1);
    return true;
}

void frmMain::keyPressEvent(QKeyEvent* event)
{
    if (!modeKey(event))
        QMainWindow::keyPressEvent(event);
}

void frmMain::rowCheckboxPressed(int index, Qt::KeyboardModifiers modifiers)
{
    if (index > grid->rows() - 1)
        return;
    grid->setCurrentCell(index, 0);
    const int songNum = static_cast<int>(grid->textMatrix(index, 0).toDouble());
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier)
        listman::checkRange(songNum);
    if (songNum > 0)
        listman::checkSong(songNum);
    // The box shows the list's checkmark, so the rows are drawn again.
    listman::refreshList();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbStatus) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            frmLog::get()->show();
            frmLog::get()->raise();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            mainModule::showTip(true);
            return true;
        }
    }
    if (watched == client) {
        if (event->type() == QEvent::Resize)
            layoutControls();
        else if (event->type() == QEvent::MouseMove)
            listman::hideInfoBox();
        return false;
    }
    if (watched == txtFilter) {
        if (event->type() == QEvent::KeyPress && modeKey(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->buttons() == Qt::NoButton)
                listman::showInfoBox("search", ui::left(txtFilter) + ui::twips(me->position().toPoint().x()),
                                     ui::top(txtFilter) + ui::height(txtFilter) + 1740);
        }
        return false;
    }
    if (watched == grid && event->type() == QEvent::MouseMove) {
        listman::hideInfoBox();
        return false;
    }
    if (txtInfo && watched == txtInfo->viewport() && event->type() == QEvent::MouseMove) {
        txtInfo->hide();
        txtInfoShadow->hide();
        return false;
    }
    if (!lchk.empty() && watched == lchk[0]) {
        const bool spacePress = event->type() == QEvent::KeyPress &&
                                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
                                !static_cast<QKeyEvent*>(event)->isAutoRepeat();
        if (event->type() == QEvent::MouseButtonPress || spacePress) {
            listman::checkAll(!lchk[0]->isChecked());
            listman::refreshList();
        }
        return false;
    }
    for (size_t i = 1; i < lchk.size(); ++i) {
        if (watched != lchk[i])
            continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            rowCheckboxPressed(static_cast<int>(i), static_cast<QMouseEvent*>(event)->modifiers());
            return true;
        case QEvent::MouseButtonRelease:
            return true; // the list decides the checkmark, not the box
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        default:
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
