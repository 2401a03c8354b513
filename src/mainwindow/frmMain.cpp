/*
 * Builds and runs the program's main window, made once by get(), which calls formLoad() only after
 * the instance is stored. buildControls() places the controls in twips and routes the mouse and
 * key events of grid, check boxes, search box, arrows and padlocks through eventFilter() to
 * handlers that mostly call listman. A menu item is looked up by object name in kCommands;
 * menuClick() gives it to a recording dynamic button, or runCommand() runs it. m_dyns and
 * picDynButton share indexes from 1, index 0 being a spare slot. The exit runs as timer stages,
 * endAtOnce() runs what is left at once, and the update check speaks HTTP over net.
 */
#include "mainwindow/frmMain.h"
#include "platform/faces.h"
#include "library/frmLibrarySync.h"
#include "library/frmMergeLibraries.h"
#include "library/trashMan.h"
#include "mainwindow/frmExport.h"
#include "mainwindow/frmListMenu.h"
#include "mainwindow/frmNameTune.h"
#include "mainwindow/frmPlayer.h"
#include "mainwindow/frmSearchAssist.h"
#include "mainwindow/frmSongDetails.h"
#include "mainwindow/recoveryMan.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/genreManager.h"
#include "players/mp3man.h"
#include "playlist/audioCDman.h"
#include "playlist/frmAddAudioCD.h"
#include "playlist/frmImportOther.h"
#include "playlist/playlistMan.h"
#include "podcasts/frmRSSFeedDetails.h"
#include "podcasts/rssMan.h"
#include "platform/Application.h"
#include "platform/batchThread.h"
#include "platform/drives.h"
#include "platform/registry.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include <QMimeData>
#include <QPointer>
#include <QDropEvent>
#include <algorithm>
#include <cmath>
#include "library/libraryMan.h"
#include "core/frmSettings.h"
#include "core/appLinks.h"
#include "core/frmLog.h"
#include "core/mainModule.h"
#include "mainwindow/listman.h"
#include "platform/appPath.h"
#include "platform/dialogs.h"
#include "platform/questions.h"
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
// The one main window, or null before get() and after unload().
frmMain* g_instance = nullptr;

// The files of a folder whose names match a wildcard pattern, without regard to case.
QStringList matchingFiles(const QString& folder, const QString& pattern)
{
    // The wildcard is turned into a pattern that must match the whole name. "~*.bat" matches
    // "~A.BAT" but not "x~a.bat". Each hit is returned as the folder, a backslash and the name.
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& name : fs::listFiles(folder))
        if (re.match(name).hasMatch())
            out << folder + "\\" + name;
    return out;
}

// Declared ahead because the constructor and moveEvent() use them before their definitions further
// down.
void frameChanged(frmMain* m);
void queueRefit(frmMain* m);
}

frmMain* frmMain::get()
{
    if (!g_instance) {
        g_instance = new frmMain();
        // formLoad() runs after g_instance is set, so any frmMain::get() reached while it loads
        // returns this window instead of building a second one.
        g_instance->formLoad();
    }
    return g_instance;
}

bool frmMain::exists() { return g_instance != nullptr; }

void frmMain::unload()
{
    // The wheel hook, when set, is taken off while the window still exists, then the window is
    // deleted.
    if (listman::wheelHooked())
        listman::unhookMouseWheel();
    delete g_instance;
    g_instance = nullptr;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    picHourglass = new QLabel(this);
    // Integer division by 15 twips per pixel: 380 / 15 = 25 and 285 / 15 = 19 pixels.
    // buildControls() places it again in twips.
    picHourglass->setFixedSize(380 / 15, 285 / 15);
    picHourglass->setStyleSheet("background: white");
    picHourglass->hide();
    statusBar()->addWidget(picHourglass);

    // A long message is drawn smaller or shortened to read in the bar; the status log keeps it whole.
    lbStatus = new ui::FitLabel(this);
    lbStatus->setObjectName("lbStatus");
    lbStatus->setTextFormat(Qt::PlainText); // messages quote titles, names and feed texts
    lbStatus->setAlignment(Qt::AlignCenter);
    lbStatus->setToolTip("Doubleclick to open a log of recent status bar messages.");
    statusBar()->addWidget(lbStatus, 1);

    tmrEndProgram = new QTimer(this);
    // Each 50 ms tick runs one exit stage in runEndStage(). The timer is started by beginExit()
    // and stopped by the last stage or by endAtOnce().
    tmrEndProgram->setInterval(50);
    connect(tmrEndProgram, &QTimer::timeout, this, &frmMain::runEndStage);
    tmrPlayback = new QTimer(this);
    // Every 100 ms it steps the play button's animation and watches for the end of a song. It runs
    // between startPlaybackWatch() and stopPlaybackWatch().
    tmrPlayback->setInterval(100);
    connect(tmrPlayback, &QTimer::timeout, this, &frmMain::tmrPlayback_Timer);
    // The player follows the window's moves and changes of state: each starts the timer once, and
    // a run of them places the player once, a moment after the last. Nothing runs while the
    // window stays where it is, so the idle program sleeps.
    tmrPositionPlayer = new QTimer(this);
    // Starting an active QTimer restarts it, so a burst of moves leaves one timeout 2 ms after the
    // last.
    tmrPositionPlayer->setInterval(2);
    tmrPositionPlayer->setSingleShot(true);
    connect(tmrPositionPlayer, &QTimer::timeout, this, &frmMain::tmrPositionPlayer_Timer);
    ui::onFrameChange(this, [this] { frameChanged(this); });
    tmrScanMp3Device = new QTimer(this);
    // It is not started here; beginExit() and endAtOnce() stop it.
    tmrScanMp3Device->setInterval(5000);
    connect(tmrScanMp3Device, &QTimer::timeout, this, [] { mp3man::scanDevices(); });
    for (int i = 0; i < 2; ++i) {
        tmrScroll[i] = new QTimer(this);
        // One timer per arrow (0 up, 1 down). tmrScroll_Timer() shortens its 250 ms interval on
        // each tick to speed the scroll.
        tmrScroll[i]->setInterval(250);
        connect(tmrScroll[i], &QTimer::timeout, this, [this, i] { tmrScroll_Timer(i); });
    }
    tmrMouseScroll = new QTimer(this);
    tmrMouseScroll->setInterval(10);
    connect(tmrMouseScroll, &QTimer::timeout, this, &frmMain::tmrMouseScroll_Timer);
    // It starts running now, but its first tick stops it while no middle-button scroll is on.
    // gridMouseDown() starts it again.
    tmrMouseScroll->start();
    net = new Winsock(this);
    // Port 80 holds only until checkUpdates() sets the host and port from the site address.
    net->RemotePort = 80;
    connect(net, &Winsock::Connected, this, &frmMain::updateConnected);
    connect(net, &Winsock::DataArrival, this, [this](qint64) {
        // At most 49 reads per arrival, stopping early on an empty read or a lost connection.
        // takeUpdateReply() caps the total kept.
        for (int i = 0; i < 49 && net->State() == Winsock::sckConnected; ++i) {
            const QByteArray data = net->GetData();
            if (data.isEmpty())
                break;
            takeUpdateReply(data);
        }
    });
    connect(net, &Winsock::Closed, this, &frmMain::updateClosed);
    // A server that cannot be reached, or that never ends its reply, is a failed check.
    connect(net, &Winsock::Error, this, [this](int, const QString& description) {
        mainModule::debugLog("frmMain.checkUpdates() : " + description, false);
        updateFailed();
    });
    tmrUpdateTimeout = new QTimer(this);
    tmrUpdateTimeout->setSingleShot(true);
    tmrUpdateTimeout->setInterval(30000);
    // Whichever of updateClosed() and updateFailed() runs first clears m_updateRunning, so a check
    // that times out and then sees the socket close reports only once.
    connect(tmrUpdateTimeout, &QTimer::timeout, this, [this] {
        mainModule::debugLog("frmMain.checkUpdates() : no answer from the update server in time", false);
        net->Close();
        updateFailed();
    });
    resize(800, 600);
    // The controls are built here, but formLoad(), called by get(), fills them and lays them out.
    buildControls();
    lbStatus->installEventFilter(this);
}

void frmMain::paintHourglass()
{
    // The frame is advanced before drawing, so the frames run 1 to 7, then 0, and back round.
    m_hourglassFrame = (m_hourglassFrame + 1) % 8;
    // An hourglass whose sand runs from the top bulb to the bottom one over the 8 frames.
    QPixmap pm(picHourglass->size());
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The glass is 0.6 of the height wide, centred. With the 25 x 19 pixel label, x0 = 12.5 - 5.7
    // = 6.8 and x1 = 18.2.
    const qreal w = pm.width(), h = pm.height(), cx = w / 2, x0 = cx - h * 0.3, x1 = cx + h * 0.3;
    const qreal top = 2, bottom = h - 2, mid = h / 2;
    // fall runs from 0.125 at frame 0 to 1.0 at frame 7.
    const qreal fall = (m_hourglassFrame + 1) / 8.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD0, 0xA0, 0x40));
    // The top heap is a triangle pointing at the neck. Its upper edge sinks from the top toward
    // mid and narrows as it does, so at fall 1.0 it is only the point at the neck.
    const qreal sandTop = top + (mid - top) * fall;
    p.drawPolygon(QPolygonF({QPointF(x0 + (cx - x0) * fall, sandTop), QPointF(x1 - (x1 - cx) * fall, sandTop), QPointF(cx, mid)}));
    // The bottom heap is a trapezoid whose upper edge rises from the bottom toward the neck,
    // narrowing the same way. At fall 1.0 it is a full triangle.
    const qreal sandBottom = bottom - (bottom - mid) * fall;
    p.drawPolygon(QPolygonF({QPointF(x0, bottom), QPointF(x1, bottom), QPointF(x1 - (x1 - cx) * fall, sandBottom),
                             QPointF(x0 + (cx - x0) * fall, sandBottom)}));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // The outline is drawn last, over the sand: two triangles meeting at the neck.
    p.drawPolygon(QPolygonF({QPointF(x0, top), QPointF(x1, top), QPointF(cx, mid), QPointF(x1, bottom), QPointF(x0, bottom), QPointF(cx, mid)}));
    p.end();
    picHourglass->setPixmap(pm);
}

void frmMain::beginExit()
{
    // Read by endAtOnce(): an exit the user agreed to lets go of the unsaved lists instead of
    // keeping them for recovery.
    m_exitConfirmed = true;
    // A question that waits its turn now is not shown: nothing it would start is started.
    questions::dropWaiting();
    Application::refuseUserInput(this);
    tmrPlayback->stop();
    tmrScanMp3Device->stop();
    // The outside programs end with the program: what they were making is not whole, and the
    // waits for them return at once (no batch starts from now on).
    batchThread::endAll();
    // From here the stages run one per tick of tmrEndProgram in runEndStage().
    tmrEndProgram->start();
}

void frmMain::storeOpenEdits()
{
    // Used before an unconfirmed end in endAtOnce() and before the updater starts, so that open
    // edit windows' changes are in the lists that the next steps save or keep.
    frmSongDetails::storeEdits();
    frmRSSFeedDetails::storeEdits();
    // The settings are saved by the first stage of the exit: their script boxes with them.
    if (frmSettings::exists() && frmSettings::get()->isVisible())
        frmSettings::get()->takeOverScriptEdits();
}

void frmMain::runEndStage()
{
    // A stage that lets the message loop run (a question about the settings save) holds the
    // ticks that come meanwhile, so the settings are saved before anything is deleted or the
    // program ends.
    if (m_inStage)
        return;
    m_inStage = true;
    // The stage number goes up before it runs: 1 saves settings, 2 unhooks the wheel, 3 deletes
    // work files, 4 and later wait for the fade and end.
    ++m_endStage;
    try {
        switch (m_endStage) {
        case 1:
            mainModule::setFinalStatus("Goodbye!");
            // A failed save is said; the exit goes on after it.
            try {
                mainModule::saveSettingsOrShowError();
            } catch (...) {
            }
            break;
        case 2:
            listman::unhookMouseWheel();
            break;
        case 3:
            deleteWorkFiles();
            recoveryMan::forgetKeptLists();
            break;
        default:
            // "Goodbye!" is seen before the window goes: the end waits for its fade, a while at most.
            if (mainModule::statusFading() && ++m_goodbyeWaits < 40) {
                --m_endStage;
                break;
            }
            tmrEndProgram->stop();
            m_ending = true;
            // The end is final: the loops return and the waits end, and no window is asked to
            // close (a window that refuses its close would keep the program running).
            Application::endProgram(this);
            break;
        }
    } catch (...) {
    }
    m_inStage = false;
}

void frmMain::endAtOnce(const QString& why)
{
    // A second call, or one after the normal end, does nothing.
    if (Application::programEnded())
        return;
    // The user answered the exit question: what it let go of stays let go of.
    const bool confirmed = m_exitConfirmed || m_endStage > 0;
    mainModule::debugLog("Ending at once on " + why +
                             (confirmed ? QString(": the exit was confirmed") : QString(": unsaved lists are kept")),
                         false);
    m_ending = true;
    tmrEndProgram->stop();
    tmrPlayback->stop();
    tmrScanMp3Device->stop();
    // First: from now on nothing is asked and every wait ends, so nothing below can wait for a
    // user who is not there (a question of an edit's store, the save of a list).
    Application::endProgram(this);
    // The outside programs of running batches end with the program, and leave no work file.
    batchThread::endAll();
    // Before the settings were loaded a save would write the defaults over them.
    const bool saveSettings = mainModule::settingsLoaded() && m_endStage < 1;
    if (!confirmed)
        storeOpenEdits();
    bool saved = true;
    QStringList notWritten;
    if (saveSettings) {
        try {
            // The names of the settings that failed to write are collected in notWritten for the
            // log line below.
            saved = mainModule::saveSettings(&notWritten);
        } catch (...) {
            saved = false;
        }
    }
    // No one is there to read a box: the log alone says it.
    if (!saved)
        mainModule::logError("frmMain.endAtOnce", "75 Path/File access error: the settings could not be written whole: " +
                                                      notWritten.join("; "));
    if (!confirmed)
        recoveryMan::keepUnsavedLists();
    // Stages 2 and 3 not yet run are done here. Example: ending during stage 2 skips the save and
    // the unhook but still deletes the work files.
    if (m_endStage < 2)
        listman::unhookMouseWheel();
    if (m_endStage < 3) {
        deleteWorkFiles();
        if (confirmed)
            recoveryMan::forgetKeptLists();
    }
    // Stage 4 marks every stage as done.
    m_endStage = 4;
}

QStringList frmMain::workFiles()
{
    const QString home = App::Path();
    QStringList files;
    // The patterns are matched in the program folder, case-insensitive.
    for (const char* pattern : {"~tmpPlaylist.m3u", "thread*.bat", "~*.bat", "~*.lck", "~*.lst", "dir.lst"})
        files << matchingFiles(home, pattern);
    // The batches that still run (another copy of the program in this folder runs them) keep
    // their lock and batch files.
    files.removeIf([](const QString& file) { return batchThread::inUse(file); });
    // Every file of the ripTemp folder is taken.
    files << matchingFiles(home + "\\ripTemp", "*");
    if (fs::fileExists(home + "\\quorrick.exe"))
        files << home + "\\quorrick.exe";
    return files;
}

void frmMain::deleteWorkFiles() { deleteWorkFiles(workFiles()); }

// The list is taken as given: startUpdater() passes one made before the updater starts, so the
// updater's own new files are not among them.
void frmMain::deleteWorkFiles(const QStringList& files)
{
    // The music ends with the program.
    tmrPlayback->stop();
    frmPlayer::unload();
    mainModule::debugLog("Deleting temporary work files and media ...", false);
    for (const QString& file : files)
        fs::remove(file);
    // The podcast temporary folder may be any folder (a drive root, a music folder): only
    // the files that podcast downloads put there are removed, never the user's own.
    const QStringList removed = rssMan::deleteTempDownloads();
    mainModule::debugLog("Podcast downloads removed from the temporary folder: " +
                             (removed.isEmpty() ? QString("none") : removed.join(", ")),
                         false);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // m_ending is set by the last exit stage, endAtOnce() and startUpdater(), and only then does a
    // close go through.
    if (m_ending) {
        event->accept();
        return;
    }
    // Every close goes through the exit question; the shut-down stages end the program.
    event->ignore();
    appLinks::get().confirmExit();
}


// ---- List modes, grid and search box

namespace {

// Takes a colour written with red in the lowest byte: 0x0000FF gives red (255, 0, 0) and 0xFF0000
// gives blue.
QColor vbColor(unsigned bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Sets the window role, the widget's own background role and the base role used by text fields and
// lists. The autofill makes the widget paint that colour itself.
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

QLabel* borderedLabel(QWidget* parent, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    // Plain text, so a caption holding '<' is never taken for rich text.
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
    // The blank picture is stretched to the box's size. The caption is printed on it later, in
    // formLoad() or chooseFilterType().
    pb->setPicture(frmImages::get()->imgButton[4].scaled(pb->size()));
    return pb;
}

}

void frmMain::buildControls()
{
    QFont windowFont = faces::font("Comic Sans MS");
    windowFont.setPointSize(9);
    windowFont.setBold(true);
    setFont(windowFont);

    client = new QWidget(this);
    // The client widget holds every control. Its filter relays resizes to layoutControls(), moves
    // to hiding the info box, and right presses above the list to a new dynamic button.
    setCentralWidget(client);
    setBackColor(client, vbColor(0xBAD6CB));
    client->installEventFilter(this);

    buildMenus();

    clblList = borderedLabel(client, "List");
    clblList->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // A framed box behind the grid. layoutControls() later sizes it from the window and the grid
    // and slider from it.
    ui::place(clblList, 1920, 615, 8235, 6420);

    const QString modeTips[5] = {
        "(SHIFT+F1 ) Click to switch to Library mode.  Drag songs onto this button to import them into your library.",
        "0% Full", "0% Full",
        "(SHIFT+F4 ) Click to switch to Playlist mode.  Drag songs onto this button to copy them to the playlist.",
        "(SHIFT+F5 ) RSS Feeds & podcasts."};
    // Mode button i is also reached by Shift+F(i+1) through modeKey(), and a drop on it is handed
    // to listman::dropSongs() with the same index.
    const int modeTops[5] = {810, 1770, 2700, 3660, 4620};
    for (int i = 0; i < 5; ++i) {
        picMode[i] = new PictureBox(client);
        ui::place(picMode[i], 60, modeTops[i], 1740, 690);
        picMode[i]->setToolTip(modeTips[i]);
        picMode[i]->setPicture(frmImages::get()->imgListMode[i]);
        connect(picMode[i], &PictureBox::clicked, this, [i] { listman::switchMode(i); });
    }
    QFont subFont = faces::font("Comic Sans MS");
    subFont.setPointSizeF(8.25);
    for (int j = 0; j < 4; ++j) {
        pbSubMenu[j] = new PictureBox(client);
        // Four buttons 300 twips apart, from 5400 down to 6300.
        ui::place(pbSubMenu[j], 120, 5400 + 300 * j, 1695, 255);
        pbSubMenu[j]->setFont(subFont);
        pbSubMenu[j]->setPicture(frmImages::get()->imgButton[0]);
        // Button code 1 gives the pressed look; a release of any button takes it away, and only
        // code 1 runs the sub-menu item.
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
    // lchk[0] is the All/None box. Row boxes start at index 1, the index being the grid row each
    // belongs to.
    lchk.push_back(all);
    auto* first = new QCheckBox(client);
    ui::place(first, 1980, 1575, 240, 240);
    first->installEventFilter(this);
    // The first row box is also the position that loadRowCheckbox() gives every box it adds.
    lchk.push_back(first);

    grid = new FlexGrid(client);
    ui::place(grid, 2220, 1260, 7635, 5700);
    // Column 0 holds the song number, which the handlers read with textMatrix(row, 0). Row 0 holds
    // the headers that gridMouseDown() sorts by.
    grid->setCols(9);
    grid->installEventFilter(this);
    sldTopItem = new QSlider(Qt::Vertical, client);
    // The slider's value is the list's top item, counted from 1. Inverted so the minimum sits at
    // the top; any change redraws the list.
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
        // At least one pixel high, for a twip height that rounds to zero pixels.
        QPixmap line(ui::px(7635), std::max(1, ui::px(105)));
        line.fill(QColor(0xC0, 0x00, 0x00));
        picInsertLine->setPicture(line);
    }
    picInsertLine->hide();

    Label1 = new QLabel("Search:", client);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::place(Label1, 3420, 900, 735, 315);
    // pbFilterType shows the type as a picture, while lbcFilterType, never shown, holds the same
    // type as text for applyFilter().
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
    // A drop-down list under the type button, shown and hidden by its release and hidden again
    // once a type is chosen.
    ui::place(lstFilterTypes, 4200, 1140, 975, 1950);
    setBackColor(lstFilterTypes, vbColor(0xFFFF80));
    lstFilterTypes->addItems({"All", "Artist", "Album", "Title", "Genre", "Mood", "Filename", "Folder"});
    ui::fitListToItems(lstFilterTypes);
    lstFilterTypes->hide();

    // The three search buttons share the pressed look and hide the info box as the pointer moves
    // over them.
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
        // Clear empties the term, goes back to "All", drops the filter and redraws.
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
    // Enter in the search box acts as a code-1 release on Search.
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
    // Button code 0 means no button held. The pointer's place is given in client twips, the box's
    // left and top plus the pointer inside it.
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
        connect(pb, &PictureBox::mouseUp, this, [pb] { pb->setRaised(false); });
    }
    // The info box goes first, so it does not stay over the list while the command runs.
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
    // The drawn triangle gives way to frmImages' resting play picture, the one stopPlaybackWatch()
    // also restores.
    picPlay->setPicture(frmImages::get()->imgPlay[0]);

    // Drag marker, middle-button home mark, dynamic-button template and padlocks.
    picDrag = new PictureBox(client);
    ui::place(picDrag, 9720, 6960, 480, 480);
    picDrag->hide();
    picMouseScrollHome = new PictureBox(client);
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
    auto* dynTemplate = new PictureBox(client);
    // A hidden spare in slot 0, so a real button's index in picDynButton matches its record's
    // index in m_dyns. Placed by newDynButton()'s formula with n = 0, it sits at -440.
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
            // Open (i = 1) moves the shackle right by 0.28 of the width, and only its left leg
            // reaches down, so it looks swung free.
            const QRectF shackle(w * 0.22 + (i == 1 ? w * 0.28 : 0), h * 0.05, w * 0.56, h * 0.6);
            // The angles are in sixteenths of a degree: 0 to 180 * 16 draws the upper half arc.
            p.drawArc(shackle, 0, 180 * 16);
            p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), h * 0.45));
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
    // Exactly one of the two padlocks shows; setDynsLocked() and loadDyns() keep them that way.
    imgDynLock[0]->setVisible(dynsLocked());
    imgDynLock[1]->setVisible(!dynsLocked());
    imgUp->installEventFilter(this);
    imgDown->installEventFilter(this);
    // Mouse events on the cells reach the viewport, not the grid, so the filter sits on the
    // viewport. Tracking gives moves with no button held.
    grid->viewport()->installEventFilter(this);
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->setAcceptDrops(true);
    grid->setAcceptDrops(true);

    // The shadow is made first so the info box, a later sibling, stacks above it. It sits 30 twips
    // right and down of the box.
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

    // lbStatusBkg runs under the whole status line. The grey bar and the progress block both start
    // at 600 and stay hidden until used.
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
        mainModule::debugLog("Aborting random song selection because the user requested it", false);
        // Only a flag is set here; the random choice reads abortRandomSelection.
        abortRandomSelection = true;
        cmdAbort->hide();
    });

    lblSizer = new QLabel(client);
    lblSizer->setTextFormat(Qt::PlainText); // measures captions as printText draws them
    lblSizer->move(ui::px(4620), ui::px(120));
    lblSizer->hide();

    txtPleaseWait = new QLineEdit("Downloading RSS Feeds...", client);
    ui::place(txtPleaseWait, 3300, 2220, 3255, 375);
    txtPleaseWait->setReadOnly(true);
    txtPleaseWait->hide();

    // The designed client area: 10245 x 7815 twips. The window is never narrower than 9645
    // twips nor lower than 8490 (its frame and menu bar take 240 and 840 of them).
    resize(ui::px(10245), ui::px(7815) + menuBar()->sizeHint().height());
    // The minimum is in client twips: 9645 - 240 = 9405 wide and 8490 - 840 = 7650 high.
    // outerWidth() and outerHeight() add those 240 and 840 back.
    client->setMinimumSize(ui::px(9645 - 240), ui::px(8490 - 840));
    // The information box hides when the pointer moves over the window's own surface.
    client->setMouseTracking(true);
    // The clicked row shows its own highlight colour: the grid keeps a current cell but selects
    // nothing, so the toolkit's selection never paints over the row colours.
    grid->setSelectionMode(QAbstractItemView::NoSelection);
}

void frmMain::formLoad()
{
    // The pictures load before anything uses them; the mode buttons and search buttons got theirs
    // while being built.
    frmImages::get();
    toolBox::printCentered(pbApplyFilter, "Search");
    toolBox::printCentered(pbClearFilter, "Clear");
    doEvents();
    // Set just before the layout: layoutControls() places the row check boxes only when m_loaded
    // is true, so the resizes during building skip them.
    m_loaded = true;
    layoutControls();
    // The window opens in mode 0, the library list.
    listman::switchMode(0);
    if (lstFilterTypes->count() > 0) {
        lstFilterTypes->setCurrentRow(0);
        // Row 0, "All", becomes the search type, caption and all.
        chooseFilterType(lstFilterTypes->item(0)->text());
    }
}

QCheckBox* frmMain::loadRowCheckbox(int i)
{
    // Adds boxes until index i exists. Example: with 2 boxes and i = 4, boxes 2, 3 and 4 are made,
    // each hidden at the first row box's place for the caller to move and show.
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
    // The client width in twips plus 240, the same frame allowance as the sizes in
    // buildControls().
    return ui::twips(width()) + 240;
}

int frmMain::outerHeight() const
{
    // A hidden menu bar may not have a laid-out height, so its size hint stands in for it.
    const int menuHeight = menuBar()->isVisible() ? menuBar()->height() : menuBar()->sizeHint().height();
    return ui::twips(height() - menuHeight) + 840;
}

void frmMain::layoutControls()
{
    // At the designed size, W = 10245 + 240 = 10485 and H = 7815 + 840 = 8655.
    const int W = outerWidth();
    const int H = outerHeight();
    for (QLabel* lock : imgDynLock)
        ui::place(lock, W - 525, ui::top(lock), ui::width(lock), ui::height(lock));
    // Traced at that size: list width 10485 - 2250 = 8235 and list height 8655 - 2235 = 6420, both
    // as built. The grid width is 8235 - 600 = 7635.
    const int listWidth = W - 2250;
    ui::place(clblList, ui::left(clblList), ui::top(clblList), listWidth, H - 2235);
    const int gridWidth = listWidth - 600;
    const int gridHeight = ui::height(clblList) - 660;
    ui::place(grid, ui::left(grid), ui::top(grid), gridWidth, gridHeight);
    const int sliderLeft = ui::left(grid) + ui::width(grid);
    ui::place(sldTopItem, sliderLeft, ui::top(sldTopItem), ui::width(sldTopItem), ui::height(grid) - 465);
    ui::place(imgUp, sliderLeft, ui::top(imgUp), ui::width(imgUp), ui::height(imgUp));
    // The down arrow overlaps the slider's last 15 twips.
    ui::place(imgDown, sliderLeft, ui::top(sldTopItem) + ui::height(sldTopItem) - 15, ui::width(imgDown),
              ui::height(imgDown));
    ui::place(picInsertLine, ui::left(picInsertLine), ui::top(picInsertLine), ui::width(grid),
              ui::height(picInsertLine));
    // At the designed size 8655 - 1215 = 7440 and 10485 - 450 = 10035, the status line's place as
    // built.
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
    // A term resets the slider to 1 first, so the filtered list shows from its first item. An
    // empty term drops the filter instead.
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
    // A fresh blank picture before printing, so the new caption is not drawn over the previous
    // one.
    pbFilterType->setPicture(frmImages::get()->imgButton[4].scaled(pbFilterType->size()));
    toolBox::printCentered(pbFilterType, type);
    lstFilterTypes->hide();
}

bool frmMain::modeKey(QKeyEvent* event)
{
    // Shift alone: Ctrl or Alt with it, or no Shift, lets the key go on. Plain F1 stays free for
    // Help's shortcut.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::ShiftModifier)
        return false;
    const int k = event->key();
    if (k < Qt::Key_F1 || k > Qt::Key_F5)
        return false;
    // Qt's F-key codes are consecutive: Shift+F4 gives mode 3, the Playlist mode its tooltip
    // names.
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
    // index is the box's lchk index, which is its grid row; a box past the grid's rows does
    // nothing.
    if (index > grid->rows() - 1)
        return;
    grid->setCurrentCell(index, 0);
    const int songNum = static_cast<int>(grid->textMatrix(index, 0).toDouble());
    // An empty row holds no song: not even a range ends there.
    if (songNum <= 0)
        return;
    // Shift alone first checks a range ending at this song; then this song's own checkmark is
    // taken.
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier)
        listman::checkRange(songNum);
    listman::checkSong(songNum);
    // The box shows the list's checkmark, so the rows are drawn again.
    listman::refreshList();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click opens the status log and a right press shows a tip; other events on the label
    // go on to the tests below.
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
        // The client keeps every event (false is returned) after the window's reaction.
        if (event->type() == QEvent::Resize)
            layoutControls();
        else if (event->type() == QEvent::MouseMove)
            listman::hideInfoBox();
        else if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // A right press above the list's box, in the dynamic button row, makes a new dynamic
            // button.
            if (me->button() == Qt::RightButton && ui::twips(me->position().toPoint().y()) < ui::top(clblList))
                createDynButton();
        }
        return false;
    }
    if (grid && watched == grid->viewport()) {
        // Viewport positions are mapped to the grid's own coordinates and then to twips, the units
        // that the handlers' tests use, such as the header's 255 twips.
        auto gridPos = [this](QMouseEvent* me) {
            const QPoint p = grid->viewport()->mapTo(grid, me->position().toPoint());
            return QPoint(ui::twips(p.x()), ui::twips(p.y()));
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = gridPos(me);
            gridMouseDown(ui::mouseButtonCode(me->button()), ui::shiftCode(me->modifiers()), p.x(), p.y());
            // All mouse events on the cells are taken, so the grid's own click handling never
            // runs. The handlers set the current cell themselves.
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = gridPos(me);
            gridMouseMove(ui::mouseButtonCode(me->buttons()), ui::shiftCode(me->modifiers()), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            const QPoint p = gridPos(me);
            gridMouseUp(ui::mouseButtonCode(me->button()), ui::shiftCode(me->modifiers()), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            gridDblClick();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDropEvent*>(event);
            // Only URLs or text are offered; anything else is refused by leaving the action
            // unaccepted.
            if (de->mimeData()->hasUrls() || de->mimeData()->hasText())
                de->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(event);
            QStringList files;
            const QList<QUrl> urls = de->mimeData()->urls();
            for (const QUrl& url : urls) {
                if (!url.isLocalFile())
                    continue;
                // The address as the file's bytes: an escaped byte that is not text stays that
                // byte, never a replacement mark that another file's name could hold.
                const QString host = drives::fromFileUrl(url);
                const QString file = drives::toWindows(host);
                // A local file that cannot be named on this system or does not exist is said in
                // the status bar and the log, and the rest go on.
                if (file.isEmpty() || !fs::exists(file)) {
                    mainModule::setStatus("Cannot add " + host + ": no such file", false);
                    mainModule::debugLog("Dropped file refused [" + host + "]: no such file", false);
                    continue;
                }
                files << file;
            }
            // When every URL was a local file and all were refused, the drop ends here, each
            // refusal already said.
            if (files.isEmpty() && !urls.isEmpty() &&
                std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); })) {
                de->acceptProposedAction();
                return true; // every file was refused, each by name
            }
            QString text;
            // With no file left, the text or the first URL is passed on. Example: a dropped web
            // address has no local file, so its URL string reaches gridOLEDrop().
            if (files.isEmpty())
                text = de->mimeData()->hasText() ? de->mimeData()->text().trimmed()
                                                 : (urls.isEmpty() ? QString() : urls[0].toString());
            de->acceptProposedAction();
            gridOLEDrop(files, text);
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Up and Down become 38 and 40, anything else 0. The filter runs before the grid moves its
        // current cell, so gridKeyDown() sees the row before the move.
        gridKeyDown(key == Qt::Key_Up ? 38 : key == Qt::Key_Down ? 40 : 0);
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (imgDynLock[i] && watched == imgDynLock[i] && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A left press on whichever padlock shows turns the lock over.
            setDynsLocked(!dynsLocked());
            return true;
        }
    }
    if (watched == imgUp || watched == imgDown) {
        // Index 0 is the up arrow and 1 the down arrow, the same indexes as tmrScroll.
        const int index = watched == imgUp ? 0 : 1;
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            arrowMouseDown(index);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            arrowMouseUp(index);
            return true;
        }
        return false;
    }
    if (watched == txtFilter) {
        // Shift+F keys switch the mode instead of reaching the text field.
        if (event->type() == QEvent::KeyPress && modeKey(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::MouseButtonDblClick) {
            dialogs::showModal(frmSearchAssist::get());
            return true;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->buttons() == Qt::NoButton)
                listman::showInfoBox("search", ui::left(txtFilter) + ui::twips(me->position().toPoint().x()),
                                     ui::top(txtFilter) + ui::height(txtFilter) + 1740);
        }
        return false;
    }
    if (txtInfo && watched == txtInfo->viewport() && event->type() == QEvent::MouseMove) {
        // The info box hides as soon as the pointer moves over it; the move itself goes on.
        txtInfo->hide();
        txtInfoShadow->hide();
        return false;
    }
    if (!lchk.empty() && watched == lchk[0]) {
        const bool spacePress = event->type() == QEvent::KeyPress &&
                                static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space &&
                                !static_cast<QKeyEvent*>(event)->isAutoRepeat();
        if (event->type() == QEvent::MouseButtonPress || spacePress) {
            // The box changes its own state after this filter (false is returned), so its current
            // state, inverted, is what it will show. An unchecked box checks all.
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
            // A row box never changes its own state: presses go to the list, and releases and
            // Space are swallowed.
            return true; // the list decides the checkmark, not the box
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Space is swallowed on press and release, so the box cannot toggle from the keyboard.
            return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
        default:
            return false;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Menus and commands

namespace {

// A menu item: its control name, caption, and the command it carries (keyword empty: none).
struct MenuItemDef {
    // The object name of the menu action, looked up by commandDef(), runCommand() and menuItem().
    const char* name;
    const char* caption;
    // The text a dynamic button stores and doDynButton() matches, without regard to case.
    const char* keyword;
    // A cell of the dynamic-button picture strip, drawn by drawDynButton().
    int icon;
    // True when a button made from this item runs in whatever mode is showing, without switching.
    bool any;
    const char* tooltip;
};

// Shared by the five "Move Song(s)" items of the different menus.
const char* const kMoveTip = "Move checkmarked songs, or selected song, to a specific location on your list.";

// Every menu item that carries a command, by menu.
const MenuItemDef kCommands[] = {
    {"mnuFileSettings", "&Settings", "showSettings", 1, true, "Program Settings"},
    {"mnuFileExport", "&Export Current List to HTML", "exportHTML", 2, true, "Export current list to HTML"},
    {"mnuFileExit", "E&xit", "exit", 3, true, "Exit Velloquin"},

    {"mnuLibNewLibrary", "&New Library", "newLibrary", 6, false, "Create a new empty library file"},
    {"mnuLibOpenLibrary", "&Open Library", "openLibrary", 5, false, "Open library file"},
    {"mnuLibSaveLibrary", "&Save Library", "saveLibrary", 7, false, "Save changes to your library"},
    {"mnuLibSaveAs", "Save &As...", "saveLibraryAs", 7, false, "Save changes to your library in a new file"},
    {"mnuLibAddToLibrary", "Add Songs to &Library", "addSongsToLibrary", 8, false, "Import songs into your library."},
    {"mnuLibMoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuLibAddAudioCDTracks", "Add Audio C&D Tracks", "addAudioCDtoLibrary", 10, false, "Import music from an audio CD"},
    {"mnuLibToolsMergeLibraries", "&Merge Libraries", "mergeLibraries", 12, false,
     "Combine the contents of many library files into one"},
    {"mnuLibToolsSync", "&Sync song data from another library file", "syncLibrary", 13, false,
     "Fill in song details from information in another library file"},
    {"mnuLibFindDupID", "&Look for duplicate ID numbers", "libFindDupes", 14, false,
     "Make sure every song in the library has a unique ID number"},
    {"mnuLibGuessArtistName", "Perform: '&Artist Name Guess' on all checked songs", "guessArtistName", 15, false,
     "On checkmarked songs: I'll try to figure out who the artist is."},
    {"mnuLibGuessAlbumName", "Perform: 'Album &Name Guess' on all checked songs", "guessAlbumName", 15, false,
     "On checkmarked songs: I'll try to figure out what the album is."},
    {"mnuLibToolsGuessTitle", "Perform: 'Song &Title Guess' on all checked songs", "guessSongTitle", 15, false,
     "On checkmarked songs: I'll try to figure out what the title is."},
    {"mnuLibFindMissing", "&Checkmark all ONLINE songs whos files are missing", "findMissingSongs", 16, false,
     "Find missing song files."},
    {"mnuLibToolsForceLengthSet", "&Force all checkmarked songs to set their lengths", "forceLengthSet", 17, false,
     "I'll try to figure out how long each checkmarked song is."},
    {"mnuLibSetRemixes", "Set: All checkmarked songs are remi&xes of the same song", "linkCheckedRemixes", 13, false,
     "All checkmarked songs will be set as remixes of one-another."},
    {"mnuLibAutoFindRemixes", "&Perform: 'Auto-Find remixes' for all checked songs", "autoFindRemixes", 13, false,
     "Auto-Find remixes for all checkmarked songs."},
    {"mnuLibToolsGenre", "&Genre Manager", "genreManager", 18, false,
     "Edit the list of genres you use, and add or remove the genres of your library."},
    {"mnuLibPlayNameTune", "&Play: Name That Tune!", "nameThatTune", 19, false,
     "Play 'Name That Tune' using the songs on the current list."},

    {"mnuMp3ManageDevices", "&Manage Devices", "manageMP3Devices", 20, false, "Setup and configure your MP3 player"},
    {"mnuMp3EmptyPlayer", "&Empty Player", "emptyMP3Player", 21, false, "Delete all songs from your MP3 player."},
    {"mnuMp3FillRandom", "&Fill with Random", "fillMp3Random", 22, false,
     "Select random songs from the library until the mp3 player is full."},
    {"mnuMp3Shuffle", "S&huffle Songs", "shuffleMp3Songs", 22, false, "Randomly rearrange songs on the mp3 player."},
    {"mnuMp3GroupGenre", "By &Genre", "groupMP3SongsGenre", 22, false,
     "Put songs with like genres together on your MP3 player"},
    {"mnuMp3GroupMood", "By &Mood", "groupMP3SongsMood", 22, false,
     "Put songs with like moods together on your MP3 player"},
    {"mnuMp3Sync", "&Sync Changes", "syncMP3", 23, false, "Sync your mp3 player."},
    {"mnuMP3MoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuMp3AddAudioCDTracks", "Add Audio C&D Tracks", "addAudioCDtoMP3", 10, false,
     "Import Audio CD tracks to your mp3 player"},
    {"mnuMp3Identify", "Try to &identify checkmarked songs", "identifyMP3", 15, false,
     "Try to identify checkmarks songs on your mp3 player."},
    {"mnuMp3Refresh", "&Refresh && Revert", "mp3Refresh", 24, false, "Undo all unsync'd changes to mp3 player."},
    {"mnuMp3SetOffline", "&Set: All checkmarked songs as \"offline\" (force resync)", "mp3ForceOffline", 25, false,
     "Set all checkmarked songs on mp3 player to be considered 'offline', forces resync on them."},

    {"mnuMixDiscSettings", "&Mix Disc Settings", "setupMixDisc", 26, false, "Set up your Mix Disc."},
    {"mnuMixDiscClearList", "&Clear List", "clearMixDisc", 21, false, "Remove all songs from the Mix Disc"},
    {"mnuMixDiscFillRandom", "&Fill with Random", "randomMixDisc", 22, false,
     "Choose random songs from your library until your Mix Disc is full."},
    {"mnuMixDiscSuffle", "S&huffle Songs", "shuffleMixDisc", 22, false, "Randomly rearrange songs on your Mix Disc."},
    {"mnuMixDiscGroupGenre", "By &Genre", "groupMixDiscSongsGenre", 22, false,
     "Put songs with like genres together on your Mix Disc"},
    {"mnuMixDiscGroupMood", "By &Mood", "groupMixDiscSongsMood", 22, false,
     "Put songs with like moods together on your Mix Disc"},
    {"mnuMixDiscSync", "&Sync Changes", "syncMixDisc", 27, false, "Sync your Mix Disc."},
    {"mnuMixDiscMoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuMixDiscAddAudioCDTracks", "Add Audio C&D Tracks", "addAudioCDMixDisc", 10, false,
     "Import songs from an audio CD onto your Mix Disc."},

    {"mnuPlaylistOpen", "&Open Playlist", "openPlaylist", 5, false, "Open a playlist."},
    {"mnuPlaylistClear", "&Clear List", "clearPlaylist", 21, false, "Remove all songs from the playlist."},
    {"mnuPlaylistImportImported", "&Imported Music", "playlistImportImported", 28, false,
     "Import music from your 'My Imported Music' folder."},
    {"mnuPlaylistImportRSS", "&RSS Downloads", "playlistImportRSS", 28, false,
     "Import music from your 'RSS Downloads' folder."},
    {"mnuPlaylistImportMixDisc", "&Mix Disc", "playlistImportMixDisc", 28, false,
     "Import music from your 'Mix Disc' folder."},
    {"mnuPlaylistImportTemp", "&Temp", "playlistImportTemp", 28, false, "Import music from your temporary folders."},
    {"mnuPlaylistImportOther", "&Other", "playlistImportOther", 28, false, "Import music from a folder."},
    {"mnuPlaylistAddRecents", "Add all from &recents.xml", "playlistImportRecent", 28, false,
     "Import music recently randomly chosen."},
    {"mnuPlaylistFillRandom", "&Fill with Random", "playlistFillRandom", 22, false,
     "Choose random songs from your library."},
    {"mnuPlaylistShuffle", "S&huffle Songs", "playlistShuffle", 22, false,
     "Randomly rearrange the songs on your playlist."},
    {"mnuPlaylistGroupGenre", "By &Genre", "groupPlaylistSongsGenre", 22, false,
     "Put songs with like genres together on your Playlist"},
    {"mnuPlaylistGroupMood", "By &Mood", "groupPlaylistSongsMood", 22, false,
     "Put songs with like moods together on your Playlist"},
    {"mnuPlaylistSave", "&Save Playlist", "playlistSave", 7, false, "Save the playlist."},
    {"mnuPlaylistMoveSongs", "Mo&ve Song(s) to ...", "moveSongs", 9, true, kMoveTip},
    {"mnuPlaylistAddAudioCD", "Add Audio C&D Tracks", "playlistAddAudioCD", 10, false,
     "Import songs from and audio CD to the playlist."},

    {"mnuRssNewFeedsList", "&New Feeds List", "rssNewFeedsList", 29, false, "New RSS feeds list."},
    {"mnuRssOpenFeedsList", "&Open Feeds List", "rssOpenFeedsList", 29, false, "Open RSS feeds list."},
    {"mnuRssSaveFeedsList", "&Save Feeds List", "rssSaveFeedsList", 7, false, "Save RSS feeds list."},
    {"mnuRssSaveFeedsListAs", "Save Feeds List &As ...", "rssSaveFeedsListAs", 7, false,
     "Save RSS feeds list with a new filename."},
    {"mnuRssAddFeed", "Add &Feed", "rssAddFeed", 29, false, "Add a new URL to the feeds list."},
    {"mnuRSSMoveSongs", "Mo&ve Song(s) To...", "moveSongs", 9, true, kMoveTip},
    {"mnuRssManageFeeds", "&Manage Feeds List", "rssManageFeedsList", 29, false, "Manage RSS feeds list."},

    {"mnuHelpContents", "&Help Contents", "help", 11, true, "Help."},
    {"mnuHelpAbout", "&About", "about", 30, true, "About Velloquin."},
    {"mnuHelpUpdates", "&Check for updates", "checkUpdates", 30, true, "Check for program updates."},

    {"mnuDebugStatusLog", "View &Status Log", "statusLog", 31, true, "View a log of status messages."},
    {"mnuDebugLog", "View &Debug Log", "debugLog", 31, true, "View a log of debug and error messages."},
    {"mnuDebugDelFile", "Delete Debug Log &File", "deleteDebugLog", 31, true, "Delete the debug and error log."},
};

const MenuItemDef* commandDef(const QString& item)
{
    // A linear search of kCommands; null for an item without a command, such as a separator or a
    // log level item.
    for (const MenuItemDef& d : kCommands)
        if (item == QLatin1String(d.name))
            return &d;
    return nullptr;
}

// Keywords whose dispatch goes through the menu item's own click (and so its recording test).
const char* const kViaClick[] = {"addAudioCDtoLibrary", "guessArtistName", "guessAlbumName", "guessSongTitle",
                                 "addAudioCDtoMP3", "addAudioCDMixDisc", "openPlaylist", "playlistImportImported",
                                 "playlistImportRSS", "playlistImportMixDisc", "playlistImportTemp",
                                 "playlistImportOther", "playlistAddAudioCD", "checkUpdates", "debugLog",
                                 "deleteDebugLog"};

}

void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    // Each item takes its caption from kCommands, or shows its own name when it has no entry. A
    // trigger calls menuClick() with that name.
    auto item = [this](QMenu* menu, const char* name) {
        const MenuItemDef* d = commandDef(name);
        QAction* a = menu->addAction(d ? d->caption : name);
        a->setObjectName(name);
        const QString itemName = name;
        connect(a, &QAction::triggered, this, [this, itemName] { menuClick(itemName); });
        return a;
    };
    auto sep = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(name); };
    // The object name goes on both the menu and its action, so menuItem() finds either.
    auto sub = [](QMenu* menu, const char* name, const char* caption) {
        QMenu* s = menu->addMenu(caption);
        s->setObjectName(name);
        s->menuAction()->setObjectName(name);
        return s;
    };
    auto top = [bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(caption);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        return m;
    };

    mnuFile = top("mnuFile", "&File");
    item(mnuFile, "mnuFileSettings");
    sep(mnuFile, "mnuFileSep1");
    item(mnuFile, "mnuFileExport");
    sep(mnuFile, "mnuFileSep2");
    item(mnuFile, "mnuFileExit");

    mnuLib = top("mnuLib", "&Library");
    for (const char* n : {"mnuLibNewLibrary", "mnuLibOpenLibrary", "mnuLibSaveLibrary", "mnuLibSaveAs",
                          "mnuLibAddToLibrary"})
        item(mnuLib, n);
    sep(mnuLib, "mnuLibSep1");
    item(mnuLib, "mnuLibMoveSongs");
    item(mnuLib, "mnuLibAddAudioCDTracks");
    QMenu* tools = sub(mnuLib, "mnuLibTools", "&Tools");
    for (const char* n : {"mnuLibToolsMergeLibraries", "mnuLibToolsSync", "mnuLibFindDupID"})
        item(tools, n);
    sep(tools, "mnuLibToolsSep1");
    for (const char* n : {"mnuLibGuessArtistName", "mnuLibGuessAlbumName", "mnuLibToolsGuessTitle"})
        item(tools, n);
    sep(tools, "mnuLibToolsSep2");
    item(tools, "mnuLibFindMissing");
    item(tools, "mnuLibToolsForceLengthSet");
    sep(tools, "mnuLibToolsSep3");
    item(tools, "mnuLibSetRemixes");
    item(tools, "mnuLibAutoFindRemixes");
    sep(tools, "mnuLibToolsSep4");
    item(tools, "mnuLibToolsGenre");
    item(mnuLib, "mnuLibPlayNameTune");

    mnuMp3 = top("mnuMp3", "&MP3 Player");
    for (const char* n : {"mnuMp3ManageDevices", "mnuMp3EmptyPlayer", "mnuMp3FillRandom", "mnuMp3Shuffle"})
        item(mnuMp3, n);
    QMenu* mp3Group = sub(mnuMp3, "mnuMp3Group", "&Group Songs");
    item(mp3Group, "mnuMp3GroupGenre");
    item(mp3Group, "mnuMp3GroupMood");
    item(mnuMp3, "mnuMp3Sync");
    sep(mnuMp3, "mnuMp3Sep1");
    item(mnuMp3, "mnuMP3MoveSongs");
    item(mnuMp3, "mnuMp3AddAudioCDTracks");
    QMenu* mp3Tools = sub(mnuMp3, "mnuMP3Tools", "&Tools");
    for (const char* n : {"mnuMp3Identify", "mnuMp3Refresh", "mnuMp3SetOffline"})
        item(mp3Tools, n);

    mnuMixDisc = top("mnuMixDisc", "Mi&x Disc");
    for (const char* n : {"mnuMixDiscSettings", "mnuMixDiscClearList", "mnuMixDiscFillRandom", "mnuMixDiscSuffle"})
        item(mnuMixDisc, n);
    QMenu* mixGroup = sub(mnuMixDisc, "mnuMixDiscGroup", "&Group Songs");
    item(mixGroup, "mnuMixDiscGroupGenre");
    item(mixGroup, "mnuMixDiscGroupMood");
    item(mnuMixDisc, "mnuMixDiscSync");
    sep(mnuMixDisc, "mnuMixDiscSep1");
    item(mnuMixDisc, "mnuMixDiscMoveSongs");
    item(mnuMixDisc, "mnuMixDiscAddAudioCDTracks");

    mnuPlaylist = top("mnuPlaylist", "&Playlist");
    item(mnuPlaylist, "mnuPlaylistOpen");
    item(mnuPlaylist, "mnuPlaylistClear");
    QMenu* import = sub(mnuPlaylist, "mnuPlaylistImport", "&Import Songs");
    QMenu* folder = sub(import, "mnuPlaylistImportFolder", "From Folder");
    for (const char* n : {"mnuPlaylistImportImported", "mnuPlaylistImportRSS", "mnuPlaylistImportMixDisc",
                          "mnuPlaylistImportTemp", "mnuPlaylistImportOther"})
        item(folder, n);
    item(import, "mnuPlaylistAddRecents");
    item(mnuPlaylist, "mnuPlaylistFillRandom");
    item(mnuPlaylist, "mnuPlaylistShuffle");
    QMenu* plGroup = sub(mnuPlaylist, "mnuPlaylistGroup", "&Group Songs");
    item(plGroup, "mnuPlaylistGroupGenre");
    item(plGroup, "mnuPlaylistGroupMood");
    item(mnuPlaylist, "mnuPlaylistSave");
    sep(mnuPlaylist, "mnuPlaylistSep1");
    item(mnuPlaylist, "mnuPlaylistMoveSongs");
    item(mnuPlaylist, "mnuPlaylistAddAudioCD");

    mnuRss = top("mnuRss", "&RSS");
    for (const char* n : {"mnuRssNewFeedsList", "mnuRssOpenFeedsList", "mnuRssSaveFeedsList",
                          "mnuRssSaveFeedsListAs", "mnuRssAddFeed"})
        item(mnuRss, n);
    sep(mnuRss, "mnuRssSep1");
    item(mnuRss, "mnuRSSMoveSongs");
    item(mnuRss, "mnuRssManageFeeds");

    mnuHelp = top("mnuHelp", "&Help");
    // Plain F1; modeKey() takes only Shift with F keys, so the two do not clash.
    item(mnuHelp, "mnuHelpContents")->setShortcut(QKeySequence(Qt::Key_F1));
    item(mnuHelp, "mnuHelpAbout");
    item(mnuHelp, "mnuHelpUpdates");

    mnuDebug = top("mnuDebug", "&Debug");
    item(mnuDebug, "mnuDebugStatusLog");
    sep(mnuDebug, "mnuDebugSep1");
    item(mnuDebug, "mnuDebugLog");
    QMenu* what = sub(mnuDebug, "mnuDebugWhat", "Log What?");
    const char* levels[3][2] = {{"mnuDebugWhatEverything", "Everything"},
                                {"mnuDebugWhatErrors", "Errors only"},
                                {"mnuDebugWhatNothing", "Nothing"}};
    for (int i = 0; i < 3; ++i) {
        QAction* a = what->addAction(levels[i][1]);
        a->setObjectName(levels[i][0]);
        a->setCheckable(true);
        // "Errors only" starts checked. setLogLevel() keeps exactly one of the three checked.
        a->setChecked(i == 1);
        connect(a, &QAction::triggered, this, [this, i] { setLogLevel(i); });
    }
    item(mnuDebug, "mnuDebugDelFile");
}

QAction* frmMain::menuItem(const QString& name) const
{
    // The menu bar's actions first, then any action of the window of that name.
    for (QAction* a : menuBar()->findChildren<QAction*>())
        if (a->objectName() == name)
            return a;
    return findChild<QAction*>(name);
}

bool frmMain::commandOf(const QString& item, Command& command) const
{
    const MenuItemDef* d = commandDef(item);
    if (!d)
        return false;
    // The command carries the table's keyword, icon, tooltip and any-mode flag, the fields
    // assignDynButton() stores.
    command = {d->keyword, d->icon, d->tooltip, d->any};
    return true;
}

void frmMain::menuClick(const QString& item)
{
    // The album and title guesses test the list first, whether or not a button records.
    if ((item == "mnuLibGuessAlbumName" || item == "mnuLibToolsGuessTitle") && listman::getMode() != 0) {
        dialogs::msgBox("This tool can only be used on the library list.", dialogs::vbOKOnly);
        return;
    }
    Command c;
    if (!commandOf(item, c))
        return;
    // A recording button takes the item instead of running it. Example: picking "S&huffle Songs"
    // under Playlist records "playlistShuffle", icon 22, tied to the mode showing.
    if (findRecordingDynButton() > 0) {
        assignDynButton(c.keyword, c.icon, c.tooltip, c.anyMode);
        return;
    }
    // Items without a command (commandOf() false) never get here.
    runCommand(item);
}

void frmMain::mnuLibAddAudioCDTracks_Click() { menuClick("mnuLibAddAudioCDTracks"); }

void frmMain::runCommand(const QString& item)
{
    // The program folder, used for the temp import and the debug log below.
    const QString home = App::Path();
    if (item == "mnuFileSettings") {
        frmSettings::get()->show();
        frmSettings::get()->raise();
    } else if (item == "mnuFileExport") {
        // Every opening starts afresh: the fields, the file and the library's default name as they are now.
        frmExport::unload();
        dialogs::showModal(frmExport::get());
        frmExport::unload();
    } else if (item == "mnuFileExit") {
        appLinks::get().confirmExit();
    } else if (item == "mnuLibNewLibrary") {
        libraryMan::newLibrary();
    } else if (item == "mnuLibOpenLibrary") {
        libraryMan::openLibrary(QString());
    } else if (item == "mnuLibSaveLibrary") {
        libraryMan::saveLibrary();
    } else if (item == "mnuLibSaveAs") {
        libraryMan::saveLibraryAs();
    } else if (item == "mnuLibAddToLibrary") {
        libraryMan::showAddToLibrary();
    } else if (item.endsWith("MoveSongs")) {
        moveSongsPrompt();
    } else if (item == "mnuLibAddAudioCDTracks") {
        // addAudioCD() takes 0 library, 1 MP3 player, 2 mix disc and 3 playlist.
        addAudioCD(0);
    } else if (item == "mnuLibToolsMergeLibraries") {
        if (!libraryMan::refusedWhileBusy())
            dialogs::showModal(frmMergeLibraries::get());
    } else if (item == "mnuLibToolsSync") {
        if (!libraryMan::refusedWhileBusy())
            dialogs::showModal(frmLibrarySync::get());
    } else if (item == "mnuLibFindDupID") {
        libraryMan::findDuplicateIDs();
    } else if (item == "mnuLibGuessArtistName") {
        guessTool(0);
    } else if (item == "mnuLibGuessAlbumName") {
        guessTool(1);
    } else if (item == "mnuLibToolsGuessTitle") {
        guessTool(2);
    } else if (item == "mnuLibFindMissing") {
        libraryMan::checkMissingSongs();
    } else if (item == "mnuLibToolsForceLengthSet") {
        libraryMan::forceSetDurations();
    } else if (item == "mnuLibSetRemixes") {
        libraryMan::setCheckedAsRemixes();
    } else if (item == "mnuLibAutoFindRemixes") {
        libraryMan::autoFindAllRemixes();
    } else if (item == "mnuLibToolsGenre") {
        genreManager::showGenreList();
    } else if (item == "mnuLibPlayNameTune") {
        frmNameTune::get()->show(); // closes itself at once when the library has no online song
        // The window may already be gone, so the raise only follows when it still exists.
        if (frmNameTune::exists()) {
            frmNameTune::get()->raise();
            frmNameTune::get()->activateWindow();
        }
    } else if (item == "mnuMp3ManageDevices") {
        mp3man::showDeviceManager();
    } else if (item == "mnuMp3EmptyPlayer") {
        mp3man::emptyPlayer();
    } else if (item == "mnuMp3FillRandom") {
        mp3man::fillRandom();
    } else if (item == "mnuMp3Shuffle") {
        mp3man::shuffleSongs();
    } else if (item == "mnuMp3GroupGenre") {
        mp3man::groupSongs("genre");
    } else if (item == "mnuMp3GroupMood") {
        mp3man::groupSongs("mood");
    } else if (item == "mnuMp3Sync") {
        mp3man::syncMP3();
    } else if (item == "mnuMp3AddAudioCDTracks") {
        addAudioCD(1);
    } else if (item == "mnuMp3Identify") {
        mp3man::identifySongs();
    } else if (item == "mnuMp3Refresh") {
        mp3man::refreshPlayer();
    } else if (item == "mnuMp3SetOffline") {
        mp3man::forceOffline();
    } else if (item == "mnuMixDiscSettings") {
        mixDiscMan::showSettings();
    } else if (item == "mnuMixDiscClearList") {
        mixDiscMan::clearList();
    } else if (item == "mnuMixDiscFillRandom") {
        mixDiscMan::fillRandom();
    } else if (item == "mnuMixDiscSuffle") {
        mixDiscMan::shuffleSongs();
    } else if (item == "mnuMixDiscGroupGenre") {
        mixDiscMan::groupSongs("genre");
    } else if (item == "mnuMixDiscGroupMood") {
        mixDiscMan::groupSongs("mood");
    } else if (item == "mnuMixDiscSync") {
        mixDiscMan::syncMixDisc();
    } else if (item == "mnuMixDiscAddAudioCDTracks") {
        addAudioCD(2);
    } else if (item == "mnuPlaylistOpen") {
        playlistMan::openPlaylistAskForFilename();
    } else if (item == "mnuPlaylistClear") {
        playlistMan::clearList();
    } else if (item == "mnuPlaylistImportImported") {
        // These imports take their folders from the settings window's path fields as they are now.
        playlistMan::importFolder(frmSettings::get()->txtLibHDDCopyPath->text());
    } else if (item == "mnuPlaylistImportRSS") {
        playlistMan::importFolder(frmSettings::get()->txtRssDownloadPath->text());
    } else if (item == "mnuPlaylistImportMixDisc") {
        importMixDiscFolder();
    } else if (item == "mnuPlaylistImportTemp") {
        // Two folders in turn: ripTemp beside the program, then the podcast temporary folder.
        playlistMan::importFolder(home + "\\ripTemp");
        playlistMan::importFolder(frmSettings::get()->txtRssTempPath->text());
    } else if (item == "mnuPlaylistImportOther") {
        importOtherFolder();
    } else if (item == "mnuPlaylistAddRecents") {
        libraryMan::addRecentsToPlaylist();
    } else if (item == "mnuPlaylistFillRandom") {
        playlistMan::fillRandom();
    } else if (item == "mnuPlaylistShuffle") {
        playlistMan::shuffleSongs();
    } else if (item == "mnuPlaylistGroupGenre") {
        playlistMan::groupSongs("genre");
    } else if (item == "mnuPlaylistGroupMood") {
        playlistMan::groupSongs("mood");
    } else if (item == "mnuPlaylistSave") {
        playlistMan::savePlaylist();
    } else if (item == "mnuPlaylistAddAudioCD") {
        addAudioCD(3);
    } else if (item == "mnuRssNewFeedsList") {
        rssMan::newFeedsList();
    } else if (item == "mnuRssOpenFeedsList") {
        rssMan::openFeedsList(QString());
    } else if (item == "mnuRssSaveFeedsList") {
        rssMan::saveFeedsList();
    } else if (item == "mnuRssSaveFeedsListAs") {
        rssMan::saveFeedsListAs();
    } else if (item == "mnuRssAddFeed") {
        rssMan::askAddFeed();
    } else if (item == "mnuRssManageFeeds") {
        rssMan::showManageFeeds();
    } else if (item == "mnuHelpContents") {
        mainModule::showHelp("contents");
    } else if (item == "mnuHelpAbout") {
        appLinks::get().showAbout();
    } else if (item == "mnuHelpUpdates") {
        checkUpdates(true);
    } else if (item == "mnuDebugStatusLog") {
        frmLog::get()->show();
        frmLog::get()->raise();
    } else if (item == "mnuDebugLog") {
        // The text viewer of the desktop, in place of notepad; the program does not wait for it.
        // When there is nothing to show or nothing shows it, the user is told why.
        const QString log = home + "\\debug.log";
        if (!fs::fileExists(log)) {
            // The message names the level from the settings' three options: 2 nothing, 1 errors
            // only, else everything.
            const QString level = frmSettings::get()->opnDebugLog[2]->isChecked()   ? "Log Nothing"
                                  : frmSettings::get()->opnDebugLog[1]->isChecked() ? "Log Only Errors"
                                                                                    : "Log Everything";
            dialogs::msgBox("There is no debug log yet: nothing has been written to " + log +
                                " (Debug Logging is set to \"" + level + "\").",
                            dialogs::vbOKOnly | dialogs::vbInformation, "Velloquin");
        } else if (!shell::openDocument(log)) {
            mainModule::logError("frmMain.mnuDebugLog", "no program took the debug log " + log);
            dialogs::msgBox("The debug log " + log + " could not be opened: no program on the desktop took it.",
                            dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
        }
    } else if (item == "mnuDebugDelFile") {
        if (dialogs::msgBox("Are you sure you want to delete the debug.log file?", dialogs::vbYesNo) == dialogs::vbYes) {
            try {
                fs::remove(home + "\\debug.log");
            } catch (...) {
            }
        }
    }
}

void frmMain::doDynButton(int n)
{
    // Buttons are numbered 1 to dynCount(); anything else is logged and ignored.
    if (n < 1 || n > dynCount()) {
        mainModule::debugLog("Error in frmMain.doDynButton() : button # is invalid", true);
        return;
    }
    // A copy: the mode switch below may reload or redraw the buttons while this record is used.
    const dynButton r = m_dyns[static_cast<size_t>(n)];
    // A button tied to a mode switches to it first, unless it runs in any mode.
    if (!r.anymode && listman::getMode() != r.mode)
        listman::switchMode(r.mode);
    const QString k = r.function.toLower();
    // The first entry with this keyword wins. "moveSongs" is shared by five items, and all five
    // reach the same prompt.
    for (const MenuItemDef& d : kCommands) {
        if (QString(d.keyword).toLower() != k)
            continue;
        for (const char* via : kViaClick)
            if (k == QString(via).toLower()) {
                menuClick(d.name);
                return;
            }
        runCommand(d.name);
        return;
    }
    mainModule::debugLog("Error in frmMain.doDynButton() : function [" + r.function + "] undefined", true);
}

// ---- Menu actions

void frmMain::moveSongsPrompt()
{
    grid->setCol(0);
    const int row = grid->row();
    // The current row's song number is offered, or 0 with no current row.
    const double cur = row >= 0 ? rt::val(grid->textMatrix(row, 0)) : 0;
    const QString answer = dialogs::inputBox("Move songs to what number?", "Move Songs", rt::str(cur));
    double target = rt::val(answer);
    // An answer that reads as less than 1, text among them, is logged and nothing moves.
    if (target < 1) {
        mainModule::debugLog("Cannot move songs, newNum " + rt::str(target) + " is invalid", true);
        return;
    }
    if (target == cur) {
        dialogs::msgBox("Didn't move anything, song is already at that location.", dialogs::vbOKOnly);
        return;
    }
    listman::moveSong(cur, target);
}

void frmMain::importMixDiscFolder()
{
    // The folder set in the mix disc settings in this run ("\" alone while none is), else the one
    // they stored in an earlier run.
    QString folder = mixDiscMan::outputFolder();
    // A folder of "\" alone means none was set in this run, so the stored setting is read instead.
    if (folder == "\\")
        folder = registry::getSetting("velloquin", "mixDisc", "outputFolder", QString());
    // Trailing backslashes go: "D:\Mix\" becomes "D:\Mix", and a stored "\" alone becomes empty.
    while (folder.endsWith('\\'))
        folder.chop(1);
    if (folder.isEmpty()) {
        mainModule::setStatus("The mix disc has no folder yet: choose one in the mix disc settings.", true);
        return;
    }
    playlistMan::importFolder(folder);
}

void frmMain::importOtherFolder()
{
    // The folder window stays beside the main window, which goes on working while it is open.
    QPointer<frmImportOther> w = frmImportOther::get();
    w->result = 0;
    w->show();
    w->raise();
    // The wait ends when the window hides or goes, or the program starts ending.
    waitWhile([this, w] { return w && w->isVisible() && !m_ending; });
    // result 1 means the user accepted a folder; any other ending imports nothing.
    const QString folder = w && w->result == 1 ? w->txtPath->text() : QString();
    frmImportOther::unload();
    // The window is unloaded and the events run before the import starts.
    doEvents();
    if (!folder.isEmpty())
        playlistMan::importFolder(folder);
}

void frmMain::guessTool(int which)
{
    if (listman::getMode() != 0) {
        dialogs::msgBox("This tool can only be used on the library list.", dialogs::vbOKOnly);
        return;
    }
    const char* no[3] = {"    NO =  Only songs with no artist name ", "    NO =  Only songs with no album name ",
                         "    NO =  Only songs with no title "};
    const QString text = QString("   YES =  All songs \r\n") + no[which] + "\r\nCANCEL = Do nothing";
    const int answer = dialogs::msgBox(text, dialogs::vbYesNoCancel);
    // Yes means all checked songs, No only those whose field is empty; anything else does nothing.
    if (answer != dialogs::vbYes && answer != dialogs::vbNo)
        return;
    const bool all = answer == dialogs::vbYes;
    if (which == 0)
        libraryMan::guessArtistOfChecked(all);
    else if (which == 1)
        libraryMan::guessAlbumOfChecked(all);
    else
        libraryMan::guessTitleOfChecked(all);
}

void frmMain::addAudioCD(int mode)
{
    if (mode == 0) {
        // Only the library asks whether to rip to the hard drive. Button 2 rips, 3 does not, 4
        // cancels, and any other result keeps the earlier choice.
        toolBox::askConfirm("Should I rip and encode this music to MP3 files and copy to your hard drive?", "",
                            "Yes", "No", "Cancel");
        const int button = toolBox::confirmResult().button;
        if (button == 2)
            audioCDman::setNoRip(false);
        else if (button == 3)
            audioCDman::setNoRip(true);
        else if (button == 4)
            return;
    }
    // The target mode is set before the dialog opens.
    audioCDman::setTargetMode(mode);
    dialogs::showModal(frmAddAudioCD::get());
}

void frmMain::setLogLevel(int level)
{
    const char* names[3] = {"mnuDebugWhatEverything", "mnuDebugWhatErrors", "mnuDebugWhatNothing"};
    // The menu shows one checked level; the settings option of the same index is checked and the
    // settings saved.
    for (int i = 0; i < 3; ++i)
        if (QAction* a = menuItem(names[i]))
            a->setChecked(i == level);
    frmSettings::get()->opnDebugLog[level]->setChecked(true);
    mainModule::saveSettingsOrShowError();
}

// ---- Dynamic buttons

bool frmMain::dynsLocked() const { return m_dynsLocked; }

void frmMain::setDynsLocked(bool bLocked)
{
    // Exactly one padlock is shown: closed when locked, open when not.
    m_dynsLocked = bLocked;
    imgDynLock[0]->setVisible(bLocked);
    imgDynLock[1]->setVisible(!bLocked);
}

int frmMain::findRecordingDynButton() const
{
    // The first recording button, or 0 when none records. createDynButton() lets only one record
    // at a time.
    for (int n = 1; n <= dynCount(); ++n)
        if (m_dyns[static_cast<size_t>(n)].recording)
            return n;
    return 0;
}

namespace {
void showLockedMessage()
{
    dialogs::msgBox("Dynamic buttons are locked.\r\nClick the padlock to unlock and allow changes to dynamic buttons.",
                    dialogs::vbOKOnly);
}
}

PictureBox* frmMain::newDynButton(int n, bool raised)
{
    auto* b = new PictureBox(client);
    b->setObjectName("picDynButton" + QString::number(n));
    // n * 500 - 440 places button 1 at 60 and button 2 at 560, as placeDynButton() does.
    ui::place(b, n * 500 - 440, 60, 465, 465);
    b->setRaised(raised);
    connect(b, &PictureBox::mouseDown, this, [this, b](int button, int, int x, int) {
        // The index is looked up from the button's pointer on each event, because moves and
        // deletes change it.
        const auto it = std::find(picDynButton.begin(), picDynButton.end(), b);
        dynMouseDown(static_cast<int>(it - picDynButton.begin()), button, x);
    });
    connect(b, &PictureBox::mouseMove, this, [this, b](int button, int, int x, int) {
        const auto it = std::find(picDynButton.begin(), picDynButton.end(), b);
        dynMouseMove(static_cast<int>(it - picDynButton.begin()), button, x);
    });
    connect(b, &PictureBox::mouseUp, this, [this, b](int button, int, int, int) {
        const auto it = std::find(picDynButton.begin(), picDynButton.end(), b);
        dynMouseUp(static_cast<int>(it - picDynButton.begin()), button);
    });
    if (static_cast<int>(picDynButton.size()) <= n)
        picDynButton.resize(static_cast<size_t>(n) + 1, nullptr);
    picDynButton[static_cast<size_t>(n)] = b;
    b->show();
    return b;
}

void frmMain::removeDynButtons()
{
    // Slot 0, the hidden spare, stays. deleteLater is used because deleteDynButton() runs from a
    // button's own mouseUp, which is still on the call stack.
    for (size_t n = picDynButton.size(); n-- > 1;) {
        if (PictureBox* b = picDynButton[n]) {
            b->hide();
            b->deleteLater();
        }
    }
    picDynButton.resize(1);
}

void frmMain::createDynButton()
{
    // A locked row, or a button already recording, refuses a new one.
    if (dynsLocked()) {
        showLockedMessage();
        return;
    }
    if (findRecordingDynButton() > 0) {
        mainModule::setStatus("Cannot create a new dynamic button while another is recording", false);
        return;
    }
    dynButton r;
    r.function = "unknown";
    r.icon = 0;
    r.mode = listman::getMode();
    r.recording = true;
    // Until a menu item is chosen the button waits in any mode, with "unknown" as its function and
    // the pressed look.
    r.anymode = true;
    r.tooltip = "Click on a menu item to assign it's function to this button";
    m_dyns.push_back(r);
    PictureBox* b = newDynButton(dynCount(), true);
    b->setToolTip(r.tooltip);
    drawDynButton(dynCount());
    mainModule::setStatus("Dynamic button recording, select menu item", false);
}

void frmMain::assignDynButton(const QString& function, int icon, const QString& tooltip, bool anyMode)
{
    const int n = findRecordingDynButton();
    if (n == 0 || n > dynCount())
        return;
    // The record and its widget must both exist; a missing widget is logged and nothing is
    // assigned.
    if (static_cast<int>(picDynButton.size()) <= n || !picDynButton[static_cast<size_t>(n)]) {
        mainModule::debugLog(
            "Error: tried to set dynamic button function, but the clickable button control was not found", true);
        return;
    }
    dynButton& r = m_dyns[static_cast<size_t>(n)];
    // The mode showing when the item is picked is the mode the button belongs to.
    r.mode = listman::getMode();
    r.anymode = anyMode;
    r.function = function;
    r.recording = false;
    r.icon = icon;
    r.tooltip = tooltip;
    PictureBox* b = picDynButton[static_cast<size_t>(n)];
    b->setRaised(false);
    b->setToolTip(tooltip);
    drawDynButton(n);
}

void frmMain::drawDynButton(int n)
{
    if (n > dynCount() || n < 1 || static_cast<int>(picDynButton.size()) <= n || !picDynButton[static_cast<size_t>(n)])
        return;
    const dynButton& r = m_dyns[static_cast<size_t>(n)];
    frmImages* img = frmImages::get();
    // A button tied to another mode shows its greyed cell; an any-mode button always shows in
    // colour.
    const QPixmap& strip = (r.mode != listman::getMode() && !r.anymode) ? img->imgDynDisabled : img->imgDynEnabled;
    const int cell = ui::px(465);
    // A number the strip has no cell for (a hand-edited file) shows the spare picture of cell 4.
    const int icon = r.icon >= 0 && r.icon < 32 ? r.icon : 4;
    // Cell i starts at i * px(465): icon 22 is cut from 22 * px(465) pixels in.
    picDynButton[static_cast<size_t>(n)]->setPicture(strip.copy(icon * cell, 0, cell, cell));
}

void frmMain::redrawDyns()
{
    // Draws each button's picture and gives it its record's tooltip.
    for (int n = 1; n <= dynCount(); ++n) {
        drawDynButton(n);
        if (static_cast<int>(picDynButton.size()) > n && picDynButton[static_cast<size_t>(n)])
            picDynButton[static_cast<size_t>(n)]->setToolTip(m_dyns[static_cast<size_t>(n)].tooltip);
    }
}

void frmMain::placeDynButton(int n)
{
    if (static_cast<int>(picDynButton.size()) > n && picDynButton[static_cast<size_t>(n)])
        ui::place(picDynButton[static_cast<size_t>(n)], (n - 1) * 500 + 60, 60, 465, 465);
}

void frmMain::moveDynButton(int from, int after)
{
    if (from < 1 || from > dynCount())
        return;
    const dynButton taken = m_dyns[static_cast<size_t>(from)];
    // after is the index it should follow, 0 meaning first. From 4 after 1: records 3 and 2 shift
    // up, and the taken one lands at 2, giving 1, 4, 2, 3.
    if (after < from) {
        for (int i = from - 1; i >= after + 1; --i)
            m_dyns[static_cast<size_t>(i) + 1] = m_dyns[static_cast<size_t>(i)];
        m_dyns[static_cast<size_t>(after) + 1] = taken;
    } else if (after > from) {
        for (int i = from + 1; i <= after; ++i)
            m_dyns[static_cast<size_t>(i) - 1] = m_dyns[static_cast<size_t>(i)];
        m_dyns[static_cast<size_t>(after)] = taken;
    }
    // Only the records move. Every widget goes back to its slot, and redrawDyns() gives it the
    // picture and tooltip of the record now there. With after == from this only snaps the dragged
    // button back.
    for (int n = 1; n <= dynCount(); ++n)
        placeDynButton(n);
    redrawDyns();
}

void frmMain::deleteDynButton(int k)
{
    if (dynsLocked()) {
        showLockedMessage();
        return;
    }
    std::vector<dynButton> kept;
    for (int n = 1; n <= dynCount(); ++n)
        if (n != k)
            kept.push_back(m_dyns[static_cast<size_t>(n)]);
    // All records and widgets are rebuilt from the kept ones, so the buttons after k move down one
    // index.
    m_dyns.assign(1, dynButton());
    removeDynButtons();
    for (const dynButton& r : kept) {
        m_dyns.push_back(r);
        newDynButton(dynCount(), r.recording)->setToolTip(r.tooltip);
    }
    redrawDyns();
}

QString frmMain::dynsText() const
{
    QString out;
    for (int n = 1; n <= dynCount(); ++n) {
        const dynButton& r = m_dyns[static_cast<size_t>(n)];
        // Each record is written as "<button>", its fields one per line as " key:value", its
        // unread lines, then "</button>". Lines outside any record follow at the end.
        out += "<button>\r\n";
        out += " tooltip:" + r.tooltip + "\r\n";
        out += " function:" + r.function + "\r\n";
        out += " icon:" + QString::number(r.icon) + "\r\n";
        out += QString(" recording:") + (r.recording ? "True" : "False") + "\r\n";
        out += " mode:" + QString::number(r.mode) + "\r\n";
        out += QString(" anymode:") + (r.anymode ? "True" : "False") + "\r\n";
        for (const QString& line : r.unread)
            out += line + "\r\n";
        out += "</button>\r\n";
    }
    for (const QString& line : m_dynsUnread)
        out += line + "\r\n";
    return out;
}

QString frmMain::saveDyns()
{
    const QString path = App::Path() + "\\dynButtons";
    try {
        // A file that exists but failed to load would be replaced by a row missing its buttons, so
        // nothing is written.
        if (m_dynsFileUnread && fs::exists(path)) {
            mainModule::logError("frmMain.saveDyns", "not saved: " + path + " could not be read, and saving would "
                                                                          "replace what it holds");
            mainModule::setStatus("The button row was not saved: its file could not be read.", true);
            return path + ": it could not be read, and saving would replace what it holds";
        }
        const QByteArray bytes = textfile::toAnsi(dynsText());
        // An empty return means the file was written; otherwise the returned text names the file
        // and the reason.
        if (fs::writeAll(path, bytes))
            return QString();
        const QString why = fs::whyNotWritten(path, bytes.size());
        mainModule::logError("frmMain.saveDyns", "could not write " + path + " : " + why);
        return path + ": " + why;
    } catch (...) {
        return path + ": it could not be made";
    }
}

void frmMain::loadDyns()
{
    // Everything is reset first, so a failed read leaves an empty row and no old buttons.
    m_dyns.assign(1, dynButton());
    m_dynsUnread.clear();
    m_dynsFileUnread = false;
    removeDynButtons();
    imgDynLock[0]->setVisible(dynsLocked());
    imgDynLock[1]->setVisible(!dynsLocked());
    QStringList lines;
    const QString path = App::Path() + "\\dynButtons";
    const fs::ReadResult read = textfile::readLines(path, lines, fs::cap::kMedium);
    if (!read) {
        // A missing file is no fault: there are simply no buttons yet. A file too large or
        // unreadable is marked so saveDyns() will not write over it.
        if (read.tooLarge() || fs::exists(path)) {
            m_dynsFileUnread = true;
            mainModule::logError("frmMain.loadDyns", read.tooLarge() ? read.refusal(path) : "could not read " + path);
        }
        return;
    }
    // A damaged file loses none of its text: a record whose closing line is missing ends where
    // the next one starts; a line outside a record, a number out of range and a line of no known
    // key are left aside and written back as they were by the next save, with every record that
    // reads.
    int open = 0; // the record being read, 0 between records
    const auto keepUnread = [this, &open](const QString& line) {
        // Blank lines are dropped; others go to the open record's unread lines, or to the file's
        // when none is open.
        if (line.trimmed().isEmpty())
            return;
        (open ? m_dyns[static_cast<size_t>(open)].unread : m_dynsUnread) << line;
    };
    auto closeRecord = [this, &open] {
        const dynButton& r = m_dyns[static_cast<size_t>(open)];
        // The widget is made as the record closes, once all its fields are read.
        PictureBox* b = newDynButton(open, r.recording);
        drawDynButton(open);
        b->setToolTip(r.tooltip);
        open = 0;
    };
    for (const QString& line : lines) {
        // Record lines are matched by their first two characters, ignoring case: "<BUTTON>" opens
        // a record like "<button>".
        const QString head = line.left(2).toLower();
        if (head == "<b") {
            // A new record closes one left open.
            if (open)
                closeRecord();
            m_dyns.push_back(dynButton());
            open = dynCount();
            continue;
        } else if (head == "</") {
            if (open)
                closeRecord();
            else
                keepUnread(line);
            continue;
        }
        const int colon = line.indexOf(':');
        // A line with no key before a colon, or one outside any record, is kept unread.
        if (colon <= 0 || !open) {
            keepUnread(line);
            continue;
        }
        // The key is trimmed and lowered, while the value keeps everything after the colon. "
        // tooltip:Play" gives "tooltip" and "Play", as dynsText() writes it.
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1);
        dynButton& r = m_dyns[static_cast<size_t>(open)];
        auto whole = [&](int lo, int hi, int& out) {
            const double x = rt::roundHalfEven(rt::val(value));
            // The value is rounded half to even and checked: "mode:300" is logged, kept as unread
            // text, and the mode keeps its default.
            if (x < lo || x > hi) {
                mainModule::logError("frmMain.loadDyns", "6 Overflow [" + line.left(100) + "]");
                keepUnread(line);
                return;
            }
            out = static_cast<int>(x);
        };
        if (key == "tooltip")
            r.tooltip = value;
        else if (key == "function")
            r.function = value;
        else if (key == "icon")
            whole(-32768, 32767, r.icon);
        else if (key == "recording")
            r.recording = value.left(1).toLower() == "t";
        else if (key == "mode")
            whole(0, 255, r.mode);
        else if (key == "anymode")
            r.anymode = value.left(1).toLower() == "t";
        else
            keepUnread(line);
    }
    if (open)
        closeRecord();
}

void frmMain::dynMouseDown(int k, int button, int x)
{
    if (k < 1 || k >= static_cast<int>(picDynButton.size()))
        return;
    Q_UNUSED(button);
    // The press point is kept in the button's twips for the drag test in dynMouseMove().
    picDynButton[static_cast<size_t>(k)]->setRaised(true);
    m_dynPressX = x;
}

void frmMain::dynMouseMove(int k, int button, int x)
{
    if (k < 1 || k >= static_cast<int>(picDynButton.size()))
        return;
    // A drag starts only with button code 1 held, 240 twips or more from the press, and the row
    // unlocked.
    if (std::fabs(x - m_dynPressX) < 240 || !(button & 1) || dynsLocked())
        return;
    m_dynDragIndex = k;
    PictureBox* b = picDynButton[static_cast<size_t>(k)];
    // The button is centred under the pointer; x is measured inside the button, so its left moves
    // by x less half its width.
    ui::place(b, ui::left(b) + x - ui::width(b) / 2, ui::top(b), ui::width(b), ui::height(b));
    b->raise();
}

void frmMain::dynMouseUp(int k, int button)
{
    if (k < 1 || k >= static_cast<int>(picDynButton.size()))
        return;
    picDynButton[static_cast<size_t>(k)]->setRaised(false);
    // With no drag, code 1 runs the button and code 2 deletes it.
    if (m_dynDragIndex <= 0) {
        if (button == 1)
            doDynButton(k);
        else if (button == 2)
            deleteDynButton(k);
        return;
    }
    dynDrop(m_dynDragIndex);
}

void frmMain::dynDrop(int d)
{
    auto leftOf = [this](int n) { return ui::left(picDynButton[static_cast<size_t>(n)]); };
    PictureBox* dragged = picDynButton[static_cast<size_t>(d)];
    // The dragged button's centre is compared with the left edges of the buttons at their slots.
    const int c = leftOf(d) + ui::width(dragged) / 2;
    m_dynDragIndex = d;
    // A centre left of button 1's edge puts it first.
    if (c < leftOf(1)) {
        moveDynButton(d, 0);
        m_dynDragIndex = 0;
    }
    for (int i = 1; m_dynDragIndex != 0 && i <= dynCount() - 1; ++i) {
        if (i == d)
            continue;
        // Example with buttons at 60, 560 and 1060: dragging button 1 to a centre of 800 lies
        // between 560 and 1060, so it follows button 2, and the order becomes 2, 1, 3.
        if (leftOf(i) < c && c < leftOf(i + 1)) {
            moveDynButton(d, i);
            m_dynDragIndex = 0;
        }
    }
    // Past the last button's edge it goes last; if no case took it, it snaps back to its own slot.
    if (m_dynDragIndex != 0 && c > leftOf(dynCount())) {
        moveDynButton(d, dynCount());
        m_dynDragIndex = 0;
    }
    if (m_dynDragIndex != 0) {
        moveDynButton(d, d);
        m_dynDragIndex = 0;
    }
}

// ---- Grid mouse, drag and drop

namespace {
// The highlighted row's colour and the colour other rows are restored to.
const QColor kHighlight(0xFF, 0xC0, 0x80);   // &H0080C0FF&
const QColor kRowColour(0xC0, 0xFF, 0xFF);   // &H00FFFFC0&

bool containsPoint(QWidget* w, int x, int y)
{
    const int l = ui::left(w), t = ui::top(w);
    // Edges included, all in client twips.
    return l <= x && x <= l + ui::width(w) && t <= y && y <= t + ui::height(w);
}

void setPointers(frmMain* f, Qt::CursorShape grid, bool custom)
{
    f->grid->viewport()->setCursor(grid);
    // The window gets the drag pointer in a drag or scroll; otherwise it takes its default back.
    if (custom)
        f->setCursor(Qt::DragMoveCursor);
    else
        f->unsetCursor();
}
}

void frmMain::highlightGridRow()
{
    const int r = grid->row();
    const int c = grid->col();
    // The previous row gets the plain colour back; row 0, the headers, is never recoloured.
    if (m_lastHighlightedRow > 0 && m_lastHighlightedRow < grid->rows()) {
        for (int col = 0; col < grid->cols(); ++col)
            grid->setCellBackColor(m_lastHighlightedRow, col, kRowColour);
    }
    m_lastHighlightedRow = r;
    // The new row is painted only when its current cell is not highlighted already.
    if (r >= 0 && grid->cellBackColor(r, std::max(0, c)) != kHighlight)
        for (int col = 0; col < grid->cols(); ++col)
            grid->setCellBackColor(r, col, kHighlight);
    if (r >= 0 && c >= 0)
        grid->setCurrentCell(r, c);
    // The song now current is remembered through listman.
    listman::rememberSelectedSong();
}

void frmMain::gridMouseDown(int button, int /*shift*/, int x, int y)
{
    m_mouseDownX = x;
    m_mouseDownY = y;
    // Code 1 selects the row under the pointer, then in the headers sorts or filters.
    if (button == 1) {
        const int clickedCol = grid->columnAt(ui::px(x));
        const int clickedRow = grid->rowAt(ui::px(y));
        if (clickedRow >= 0)
            grid->setCurrentCell(clickedRow, std::max(0, clickedCol));
        highlightGridRow();
        if (clickedCol >= 0)
            grid->setCol(clickedCol);
        // Below the header's 255 twips the clicked song's number is kept for a drag.
        if (y > 255) {
            m_dragSongNum = grid->row() >= 0 ? rt::val(grid->textMatrix(grid->row(), 0)) : 0;
        } else if (clickedCol > 0) {
            // A header other than column 0 sorts by its caption.
            listman::sortByColumn(grid->textMatrix(0, clickedCol));
        } else {
            listman::clearFilter(false);
            // The column-0 header reapplies the search term, but a term in parentheses is cleared
            // first.
            if (txtFilter->text().startsWith('('))
                txtFilter->clear();
            if (!txtFilter->text().isEmpty())
                listman::applyFilter(lbcFilterType->text(), txtFilter->text());
            listman::refreshList();
        }
    } else if (button == 2) {
        for (int i = 1; i < static_cast<int>(lchk.size()); ++i) {
            QCheckBox* box = lchk[static_cast<size_t>(i)];
            // Code 2 selects the row whose check box lies at the pointer's height.
            const int p = ui::top(grid) + y;
            if (ui::top(box) <= p && p <= ui::top(box) + ui::height(box)) {
                if (i < grid->rows())
                    grid->setCurrentCell(i, std::max(0, grid->col()));
                highlightGridRow();
                break;
            }
        }
        if (listman::getMode() == 0) {
            doEvents();
            frmListMenu* popup = frmListMenu::get();
            const QPoint origin = mapToGlobal(QPoint(0, 0));
            // In the library list the popup opens 800 twips right of and below the pointer; in
            // mode 1 the played songs are checkmarked.
            popup->move(origin.x() + ui::px(ui::left(grid) + x + 800), origin.y() + ui::px(ui::top(grid) + y + 800));
            dialogs::showModal(popup);
        } else if (listman::getMode() == 1) {
            listman::checkPlayedSongs();
        }
    } else if (button == 4) {
        // Code 4 turns the scroll on or off. While on, the home mark sits at the press point and
        // tmrMouseScroll compares the pointer with it.
        m_mouseScrolling = !m_mouseScrolling;
        if (m_mouseScrolling) {
            setPointers(this, Qt::SizeVerCursor, true);
            ui::place(picMouseScrollHome, ui::left(grid) + x, ui::top(grid) + y, 120, 120);
            picMouseScrollHome->show();
            picMouseScrollHome->raise();
        } else {
            setPointers(this, Qt::ArrowCursor, false);
            picMouseScrollHome->hide();
        }
        m_scrollHomeY = y;
        m_scrollCurrentY = y;
        if (m_mouseScrolling)
            tmrMouseScroll->start();
        else
            tmrMouseScroll->stop();
    }
}

void frmMain::gridMouseMove(int button, int /*shift*/, int x, int y)
{
    listman::hideInfoBox();
    // Moves within 250 twips of the press, across and down, are taken as a steady hand and
    // ignored.
    if (std::fabs(y - m_mouseDownY) < 250 && std::fabs(x - m_mouseDownX) < 250)
        return;
    m_mouseDownX = 0;
    m_mouseDownY = 0;
    // With code 1 held, the marker follows the pointer. Above the grid the list scrolls up one
    // item per move, below it scrolls down one, and inside it the insert line shows.
    if (button & 1) {
        ui::place(picDrag, x - ui::width(picDrag) / 2 + ui::left(grid), y - ui::height(picDrag) / 2 + ui::top(grid),
                  ui::width(picDrag), ui::height(picDrag));
        setPointers(this, Qt::DragMoveCursor, true);
        draggingFiles = true;
        if (x >= 0 && x <= ui::width(grid)) {
            const int p = ui::top(grid) + y;
            if (p < ui::top(grid)) {
                if (sldTopItem->value() - 1 > 0) {
                    sldTopItem->setValue(sldTopItem->value() - 1);
                    listman::refreshList();
                    doEvents();
                }
            } else if (p > ui::top(grid) + ui::height(grid)) {
                if (sldTopItem->value() + 1 <= sldTopItem->maximum()) {
                    sldTopItem->setValue(sldTopItem->value() + 1);
                    listman::refreshList();
                }
            } else {
                listman::placeInsertLine(p);
                picInsertLine->show();
                picInsertLine->raise();
            }
        } else {
            picInsertLine->hide();
        }
    } else if ((button & 4) && m_mouseScrolling) {
        // With code 4 held while scrolling, the pointer height is kept for the scroll timer.
        m_scrollCurrentY = y;
    } else {
        // Without a held button the drag state is cleared.
        picInsertLine->hide();
        setPointers(this, Qt::ArrowCursor, false);
        draggingFiles = false;
    }
}

void frmMain::gridMouseUp(int /*button*/, int /*shift*/, int /*x*/, int /*y*/)
{
    // Any release ends a middle-button scroll.
    m_mouseScrolling = false;
    tmrMouseScroll->stop();
    setPointers(this, Qt::ArrowCursor, false);
    picMouseScrollHome->hide();
    if (!draggingFiles)
        return;
    draggingFiles = false;
    picInsertLine->hide();
    const int cx = ui::left(picDrag) + ui::width(picDrag) / 2;
    const int cy = ui::top(picDrag) + ui::height(picDrag) / 2;
    // The marker's centre decides the target: a mode button, play, trash or the list itself.
    for (int i = 0; i < 5; ++i) {
        if (containsPoint(picMode[static_cast<size_t>(i)], cx, cy)) {
            listman::dropSongs(i, m_dragSongNum);
            break;
        }
    }
    // The dragged song, wherever the list scrolled meanwhile.
    if (containsPoint(picPlay, cx, cy)) {
        grid->setCol(0);
        listman::playSong(m_dragSongNum);
        return;
    }
    if (containsPoint(picTrash, cx, cy)) {
        grid->setCol(0);
        listman::trashSong(m_dragSongNum);
        return;
    }
    if (containsPoint(grid, cx, cy)) {
        double target = 0;
        listman::moveSong(m_dragSongNum, target);
    }
}

void frmMain::picMouseScrollHome_MouseUp(int button, int shift, int x, int y)
{
    mainModule::setStatus("Hold down middle mouse button and drag to scroll", false);
    gridMouseUp(button, shift, x, y);
}

void frmMain::gridDblClick()
{
    grid->setCol(0);
    // The number in column 0 of the current row; 0 or less opens nothing.
    const double n = grid->row() >= 0 ? rt::val(grid->textMatrix(grid->row(), 0)) : 0;
    if (n > 0)
        listman::showSongDetails(n);
}

void frmMain::gridKeyDown(int keyCode)
{
    // The row is the one before the key moves it. Up on row 1, the first row under the headers,
    // scrolls up one item.
    if (keyCode == 38 && grid->row() == 1 && sldTopItem->value() - 1 > 0) {
        sldTopItem->setValue(sldTopItem->value() - 1);
        listman::refreshList();
    } else if (keyCode == 40 && grid->row() >= listman::getVisibleRowCount()) {
        if (sldTopItem->value() + 1 <= sldTopItem->maximum()) {
            sldTopItem->setValue(sldTopItem->value() + 1);
            listman::refreshList();
            doEvents();
            const int last = listman::getVisibleRowCount();
            if (last < grid->rows())
                grid->setCurrentCell(last, std::max(0, grid->col()));
        }
    }
    highlightGridRow();
}

void frmMain::gridOLEDrop(const QStringList& files, const QString& text)
{
    if (files.isEmpty()) {
        if (!text.isEmpty())
            listman::openDroppedItem(text);
        return;
    }
    // The dropped files pass through lstSort and are opened in its order.
    lstSort.clear();
    for (const QString& f : files)
        lstSort.addItem(f);
    for (int i = 0; i < lstSort.listCount(); ++i) {
        const QString entry = lstSort.list(i);
        // The first .cda file starts a CD import and ends the drop; files before it are already
        // opened.
        if (entry.right(4).toLower() == ".cda") {
            listman::importDroppedCDTracks();
            return;
        }
        listman::openDroppedItem(entry);
        doEvents();
    }
    lstSort.clear();
}

void frmMain::scrollUpOne()
{
    // Moves one item, within the slider's range, and redraws.
    if (sldTopItem->value() - 1 >= sldTopItem->minimum()) {
        sldTopItem->setValue(sldTopItem->value() - 1);
        listman::refreshList();
    }
}

void frmMain::scrollDownOne()
{
    if (sldTopItem->value() + 1 <= sldTopItem->maximum()) {
        sldTopItem->setValue(sldTopItem->value() + 1);
        listman::refreshList();
    }
}

void frmMain::arrowMouseDown(int index)
{
    // The first step comes at once; the timer repeats it, starting at 250 ms.
    tmrScroll[static_cast<size_t>(index)]->setInterval(250);
    tmrScroll[static_cast<size_t>(index)]->start();
    if (index == 0)
        scrollUpOne();
    else
        scrollDownOne();
}

// The release stops that arrow's repeat.
void frmMain::arrowMouseUp(int index) { tmrScroll[static_cast<size_t>(index)]->stop(); }

void frmMain::tmrScroll_Timer(int index)
{
    QTimer* t = tmrScroll[static_cast<size_t>(index)];
    // Each tick takes 10 ms off: 250, 240 and so on down to 10 after 24 ticks, where it stays.
    if (t->interval() - 10 > 0)
        t->setInterval(t->interval() - 10);
    if (index == 0)
        scrollUpOne();
    else
        scrollDownOne();
}

void frmMain::tmrMouseScroll_Timer()
{
    // A tick with no scroll on stops the timer.
    if (!m_mouseScrolling) {
        tmrMouseScroll->stop();
        return;
    }
    const double d = std::fabs(m_scrollHomeY - m_scrollCurrentY);
    // A dead zone of 200 twips around the home mark.
    if (d < 200)
        return;
    // One item per tick for each whole 1000 twips away, at least one: 2500 twips gives 2 and 900
    // gives 1.
    const int step = std::max(1, static_cast<int>(std::floor(d / 1000)));
    if (m_scrollCurrentY > m_scrollHomeY) {
        if (sldTopItem->value() + step <= sldTopItem->maximum()) {
            sldTopItem->setValue(sldTopItem->value() + step);
            listman::refreshList();
        }
    } else if (sldTopItem->value() - step > 0) {
        sldTopItem->setValue(sldTopItem->value() - step);
        listman::refreshList();
    }
    doEvents();
}

// ---- Timers

void frmMain::startPlaybackWatch()
{
    // The failure count starts afresh with each watch.
    m_failedInARow = 0;
    tmrPlayback->start();
}

void frmMain::stopPlaybackWatch()
{
    tmrPlayback->stop();
    // The resting picture comes back.
    picPlay->setPicture(frmImages::get()->imgPlay[0]);
}

void frmMain::tmrPlayback_Timer()
{
    try {
        // The picture index runs from 1 to 3 in steps of 0.2 and is rounded, so each picture lasts
        // several 100 ms ticks. Past 3 it goes back to 1.
        m_playAnimFrame += 0.2;
        if (m_playAnimFrame > 3)
            m_playAnimFrame = 1;
        int frame = static_cast<int>(rt::roundHalfEven(m_playAnimFrame));
        if (frame < 1)
            frame = 1;
        picPlay->setPicture(frmImages::get()->imgPlay[static_cast<size_t>(frame)]);
    } catch (...) {
    }
    // One end of a song starts one next song: a tick that comes while the next song is being
    // found and handed over (which lets the message loop run) leaves it alone.
    if (m_inPlaybackWatch)
        return;
    m_inPlaybackWatch = true;
    try {
        // A closed player window ends continuous playback while the watch still runs.
        if (!frmPlayer::exists()) {
            // The player window was closed: what it played has ended, and continuous playback with it.
            if (tmrPlayback->isActive())
                listman::stopPlayback();
        } else if (frmPlayer::get()->wmp->playState() == MediaPlayer::Stopped) {
            MediaPlayer* wmp = frmPlayer::get()->wmp;
            // A failed song adds one to the count, and any song that played resets it to 0.
            m_failedInARow = wmp->lastEntryFailed() ? m_failedInARow + 1 : 0;
            // A player that cannot play, or a run of songs that all fail, would go round the list for ever.
            constexpr int kMaxFailedInARow = 10;
            // The checks go in order: a player that cannot play, no sound output, ten failures in
            // a row. Only when none applies does the next song start.
            if (!wmp->usable()) {
                listman::stopPlayback(); // the hand-over has said why
            } else if (!wmp->noSoundOutput().isEmpty()) {
                // Every song would fail alike: the play stops at the first.
                listman::stopPlayback();
                mainModule::setStatus("No sound output is available: " + wmp->noSoundOutput() + ".", false);
            } else if (m_failedInARow >= kMaxFailedInARow) {
                listman::stopPlayback();
                mainModule::setStatus("Continuous playback stopped: " + QString::number(m_failedInARow) +
                                          " songs in a row could not be played (see the debug log).",
                                      false);
            } else {
                listman::playNextSong();
            }
        }
    } catch (...) {
    }
    m_inPlaybackWatch = false;
}

void frmMain::tmrPositionPlayer_Timer()
{
    // The player is placed only while both are visible and the main window is neither minimised
    // nor maximised.
    if (frmPlayer::exists() && frmPlayer::get()->isVisible() && !isMinimized() && !isMaximized())
        frmPlayer::get()->position();
}

void frmMain::stepAsideForPlayer(int playerHeight, bool below)
{
    // Acts only on a normal, visible window.
    if (isMinimized() || isMaximized() || !isVisible())
        return;
    const QMargins frame = ui::frameOf(this);
    const QRect outer = geometry().marginsAdded(frame);
    const QRect area = screen()->availableGeometry();
    const int room = area.height() - playerHeight;
    // The outer height is limited to the room above or below the player, but never smaller than
    // the frame plus one.
    const int height = std::max(frame.top() + frame.bottom() + 1, std::min(outer.height(), room));
    // Example: a work area from 0, 1000 high, a player 300 high, and an 800-high window at 100
    // with the player below: room 700, height 700, top clamped to 0.
    const int top = below ? std::clamp(outer.top(), area.top(), std::max(area.top(), area.top() + room - height))
                          : std::clamp(outer.top(), area.top() + playerHeight,
                                       std::max(area.top() + playerHeight, area.bottom() + 1 - height));
    // The frame is taken back off, since setGeometry places the inside.
    const QRect to = QRect(outer.left(), top, outer.width(), height).marginsRemoved(frame);
    if (to != geometry())
        setGeometry(to);
}

void frmMain::moveEvent(QMoveEvent* event)
{
    // Each move restarts the player timer, which places the player after a run of moves ends.
    QMainWindow::moveEvent(event);
    if (frmPlayer::exists() && frmPlayer::get()->isVisible())
        tmrPositionPlayer->start();
    // A move during a step aside may need the window placed again.
    queueRefit(this);
}

namespace {
// A maximised main window with a glued player in sight leaves the player room instead of filling
// the screen: back to the normal state, against the top of the work area (glued below) or below
// the player (glued above), the window's frame and the player's sharing the work area.
// The window is placed by the frame it has as a normal window, which may not be the one it has
// while maximised (often without side borders): the frame the desktop last gave it while normal.
// A desktop busy with the change of state may frame it anew or put it back where it was before
// the maximising after the program has placed it: for a few looks after the step, the window is
// placed again when the desktop has moved it or changed its frame.
struct RoomStep {
    // A QPointer, so a deleted window reads null and no longer matches any live window.
    QPointer<frmMain> window;
    QMargins normalFrame; // as the desktop made it while the window was normal
    bool normalFrameKnown = false;
    bool looking = false; // between a step and its last look
    int looksLeft = 0;
    bool placing = false; // the window is placed again where the desktop moves it or frames it anew
    int refitsLeft = 0;
    int generation = 0; // the looks of an earlier step end when a new step starts
};

RoomStep& roomStep(frmMain* m)
{
    // One shared state; a different window, or a deleted one, starts it afresh.
    static RoomStep step;
    if (step.window != m)
        step = RoomStep{m};
    return step;
}

frmPlayer* gluedPlayerInSight()
{
    if (!frmPlayer::exists())
        return nullptr;
    frmPlayer* p = frmPlayer::get();
    // Only a visible player that is glued, its unglue option unchecked.
    return p->isVisible() && !p->mnuUnglue->isChecked() ? p : nullptr;
}

// Where the normal window's inside goes beside the player.
QRect insideBesidePlayer(frmMain* m, const frmPlayer* p)
{
    const RoomStep& s = roomStep(m);
    // The frame the window had while normal, when known; otherwise the one it has now.
    const QMargins frame = s.normalFrameKnown ? s.normalFrame : ui::frameOf(m);
    const QRect area = m->screen()->availableGeometry();
    const int playerHeight = p->geometry().marginsAdded(ui::frameOf(p)).height();
    QRect outer = area;
    // Glued at the top, the window takes the work area below the player; otherwise the area above
    // it. The inside keeps at least 1 x 1.
    if (p->mnuGlueTop->isChecked())
        outer.setTop(area.top() + playerHeight);
    else
        outer.setBottom(area.bottom() - playerHeight);
    const QRect inside = outer.marginsRemoved(frame);
    return QRect(inside.topLeft(), QSize(std::max(1, inside.width()), std::max(1, inside.height())));
}

void fitBesidePlayer(frmMain* m, frmPlayer* p)
{
    m->setGeometry(insideBesidePlayer(m, p));
    // The window is placed first, then the player against it.
    p->position();
}

// After the step, the desktop has moved the window or changed its frame: placed again where it
// is no longer beside the player, a few times at most.
void refitBesidePlayer(frmMain* m)
{
    RoomStep& s = roomStep(m);
    // Acts only during a step, with the window normal and visible. A player ungluing or hiding
    // ends the placing.
    if (!s.placing || m->isMaximized() || m->isMinimized() || !m->isVisible())
        return;
    frmPlayer* p = gluedPlayerInSight();
    if (!p) {
        s.placing = false;
        return;
    }
    if (s.refitsLeft <= 0)
        return;
    if (m->geometry() == insideBesidePlayer(m, p)) {
        // Its inside is in place; the player goes against the frame as it is now.
        p->position();
        return;
    }
    // A refit is used up only when the window is out of place, eight at most per step.
    --s.refitsLeft;
    fitBesidePlayer(m, p);
}

void queueRefit(frmMain* m)
{
    // Queued, so the refit runs once the move or frame change that asked for it has been handled.
    if (roomStep(m).placing)
        QMetaObject::invokeMethod(m, [m] { refitBesidePlayer(m); }, Qt::QueuedConnection);
}

void leaveRoomForPlayer(frmMain* m);

// Looks a moment after the step, a few at most: a desktop still busy with the maximising may
// finish it after the step (the step is taken again), or place the window elsewhere.
void lookAgain(frmMain* m, int generation)
{
    QTimer::singleShot(250, m, [m, generation] {
        RoomStep& s = roomStep(m);
        // A look from an earlier step finds a newer generation and ends.
        if (s.generation != generation)
            return;
        // A window maximised again while looks are left takes the step again, using a look.
        if (m->isMaximized() && s.looksLeft > 0) {
            leaveRoomForPlayer(m);
            return;
        }
        refitBesidePlayer(m);
        // Up to ten looks 250 ms apart, about two and a half seconds.
        if (--s.looksLeft > 0 && !m->isMaximized()) {
            lookAgain(m, generation);
            return;
        }
        // Done; a desktop that keeps the window maximised whatever the program asks has its way.
        s.looking = false;
        s.placing = false;
    });
}

void leaveRoomForPlayer(frmMain* m)
{
    if (!m->isMaximized() || m->isMinimized())
        return;
    frmPlayer* p = gluedPlayerInSight();
    if (!p)
        return;
    RoomStep& s = roomStep(m);
    // The steps and looks that follow one maximising are counted together.
    constexpr int kLooks = 10;
    // The first step of a series starts ten looks; each later step uses one, and with none left
    // the desktop keeps the window maximised.
    if (!s.looking) {
        s.looking = true;
        s.looksLeft = kLooks;
    } else if (s.looksLeft <= 0) {
        return;
    } else {
        --s.looksLeft;
    }
    // The desktop's moves and new frames after one step: a few, where it does not settle.
    constexpr int kRefits = 8;
    // Each step allows eight refits again and starts a new generation.
    s.placing = true;
    s.refitsLeft = kRefits;
    const int generation = ++s.generation;
    // Back to normal first, then placed beside the player, then looked at again in a moment.
    m->showNormal();
    fitBesidePlayer(m, p);
    lookAgain(m, generation);
}

// The desktop has made the window's frame or changed it.
void frameChanged(frmMain* m)
{
    if (m->isMaximized() || m->isMinimized() || !m->isVisible())
        return;
    // The frame of a normal window: a desktop may tell of the maximised frame a moment before the
    // maximised state, but frames the window anew once it is normal again (the last news while
    // the window is placed after the step).
    RoomStep& s = roomStep(m);
    // Kept only while the window is normal, for insideBesidePlayer() to use.
    s.normalFrame = ui::frameOf(m);
    s.normalFrameKnown = true;
    queueRefit(m);
}
} // namespace

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !frmPlayer::exists() || !frmPlayer::get()->isVisible())
        return;
    // A desktop may tell of the new size before the maximised state (the size then came while the
    // window was not maximised yet): the state's news takes the same step, once Qt has taken it.
    if (isMaximized())
        QMetaObject::invokeMethod(this, [this] { leaveRoomForPlayer(this); }, Qt::QueuedConnection);
    tmrPositionPlayer->start();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (!frmPlayer::exists() || !frmPlayer::get()->isVisible())
        return;
    frmPlayer* p = frmPlayer::get();
    // An unglued player, or a window not maximised, only has the player placed and the window
    // refit.
    if (!isMaximized() || p->mnuUnglue->isChecked()) {
        p->position();
        queueRefit(this);
        return;
    }
    // If the state change also queued a step, that step finds the window no longer maximised and
    // does nothing.
    leaveRoomForPlayer(this);
}

// ---- Update check

QString frmMain::updateHost()
{
    QString site = mainModule::makerWebSite();
    const int scheme = site.indexOf("://");
    if (scheme >= 0)
        site = site.mid(scheme + 3);
    return site.section('/', 0, 0);
}

bool frmMain::updateSecure() { return mainModule::makerWebSite().trimmed().left(8).toLower() == u"https://"; }

QString frmMain::versionFromReply(const QString& reply, bool* found)
{
    // The version follows the marker up to the line's end, keeping only digits and dots. "zqtver:
    // v1.2.3" gives "1.2.3"; a marker with no digits gives found true and an empty version.
    const int at = reply.indexOf("zqtver:");
    if (found)
        *found = at >= 0;
    if (at < 0)
        return QString();
    QString version;
    for (int i = at + 7; i < reply.size(); ++i) {
        const QChar ch = reply[i];
        if (ch == '\r' || ch == '\n')
            break;
        if (ch.isDigit() || ch == '.')
            version += ch;
    }
    return version;
}

// With a starter set, startUpdater() calls it instead of starting a program, and the program does
// not end.
void frmMain::setUpdaterStarter(std::function<bool(const QString&)> starter) { m_updaterStarter = std::move(starter); }

void frmMain::takeUpdateReply(const QByteArray& data)
{
    // The version file is a line or two: anything past the cap is no version file.
    const qsizetype room = kUpdateReplyCap - m_updateReply.size();
    // Bytes are read as Latin-1, and anything past kUpdateReplyCap is dropped.
    if (room > 0)
        m_updateReply += QString::fromLatin1(data.left(room));
}

void frmMain::checkUpdates(bool showResults)
{
    if (showResults) {
        m_updateBoxShown = false;
        // Asked for by the user: whatever it finds is offered, as "Notify me if..." filters
        // only the start-up check.
        mainModule::setStartupUpdateCheck(false);
    }
    // After any box, checks the user did not ask for stop; a check the user asks for clears the
    // flag above.
    if (m_updateBoxShown)
        return;
    m_updateReply.clear();
    m_updateShowResults = showResults;
    m_updateRunning = true;
    tmrUpdateTimeout->start();
    try {
        // A connection still open is closed before a new check.
        if (net->State() != Winsock::sckClosed)
            net->Close();
        // The site's own scheme: an https site is asked over TLS, its certificate checked
        // against the system's authorities. A port in the site's address (a test server) is
        // used; the scheme's own port otherwise.
        const QString host = updateHost();
        net->Secure = updateSecure();
        net->RemoteHost = host.section(':', 0, 0);
        // "host:8080" uses port 8080; without a port, 443 for https and 80 otherwise.
        net->RemotePort = host.contains(':') ? host.section(':', 1).toInt() : net->Secure ? 443 : 80;
        net->Connect();
    } catch (...) {
    }
}

void frmMain::updateConnected()
{
    m_updateReply.clear();
    const QString scheme = updateSecure() ? "https://" : "http://";
    // An HTTP/1.0 request: the server closes the connection after its reply, so the reply is whole
    // when updateClosed() runs.
    net->SendData(("GET " + scheme + updateHost() + "/velloquin/ver.txt HTTP/1.0\r\n\r\n").toLatin1());
    frmLog::get()->tLog("Checking for updates...");
}

void frmMain::updateClosed()
{
    if (!m_updateRunning)
        return;
    m_updateRunning = false;
    tmrUpdateTimeout->stop();
    // Data still waiting at the close is taken first.
    takeUpdateReply(net->GetData());
    frmLog::get()->tLog(" -> Done looking for updates.");
    bool found = false;
    const QString version = versionFromReply(m_updateReply, &found);
    if (found) {
        mainModule::debugLog(" -> Version on server:" + version, false);
        // A newer version is offered once per run. An older or equal one gets the "most recent"
        // box only when the user asked.
        if (isNewerVersion(version)) {
            if (m_updateBoxShown) {
                mainModule::debugLog("net.close() : tried to popup msgbox (a newer version is available) but a msgbox "
                                     "had already been shown in this runtime",
                                     false);
            } else {
                notifyUpdate(version);
                m_updateBoxShown = true;
            }
            return;
        }
        if (m_updateShowResults) {
            if (m_updateBoxShown) {
                mainModule::debugLog("net.close() : tried to popup msgbox (You have most recent version) but a msgbox "
                                     "had already been shown in this runtime",
                                     false);
            } else {
                dialogs::msgBox("You have the most recent version of Velloquin.", dialogs::vbOKOnly);
                m_updateBoxShown = true;
            }
            m_updateShowResults = false;
        }
        frmLog::get()->tLog(" -> You have the most recent version of Velloquin.");
        return;
    }
    // A reply without the marker is treated like a failed connection.
    reportNoVersion();
}

void frmMain::updateFailed()
{
    // Does nothing once the check has already ended.
    if (!m_updateRunning)
        return;
    m_updateRunning = false;
    tmrUpdateTimeout->stop();
    frmLog::get()->tLog(" -> Done looking for updates.");
    reportNoVersion();
}

void frmMain::reportNoVersion()
{
    // The box shows only for a check the user asked, and at most one box per run; the log is
    // always written.
    if (m_updateShowResults) {
        if (m_updateBoxShown) {
            mainModule::debugLog("net.close() : tried to popup msgbox (couldn't find the most recent version #) but a "
                                 "msgbox had already been shown in this runtime",
                                 false);
        } else {
            dialogs::msgBox("Couldn't find the most recent version number, there may be a network problem.",
                            dialogs::vbOKOnly);
            m_updateBoxShown = true;
        }
        m_updateShowResults = false;
    }
    frmLog::get()->tLog(" -> Couldn't find the most recent version number, there may be a network problem.");
}

bool frmMain::isNewerVersion(const QString& version)
{
    // A version with no dot is never newer.
    if (!version.contains('.')) {
        mainModule::debugLog("Error in isNewerVersion, the server version doesn't contain .'s", false);
        return false;
    }
    const QStringList parts = version.split('.');
    const QStringList mine = mainModule::progVer().split('.');
    // A missing or empty part reads as 0, on either side.
    for (int i = 0; i < 3; ++i) {
        const double server = rt::val(parts.value(i));
        const double running = rt::val(mine.value(i));
        if (server > running)
            return true;
        if (server != running)
            return false;
    }
    return false;
}

void frmMain::notifyUpdate(const QString& newVer)
{
    const QString progVer = mainModule::progVer();
    // An answer that comes while the program ends is not offered.
    if (newVer == progVer || ending())
        return;
    frmSettings* s = frmSettings::get();
    // At start-up with notify option 2 unchecked, option 1 tells only of a new first or second
    // part, and option 0 only of a new first part. With neither, or versions not in three parts,
    // it is not told.
    if (mainModule::startupUpdateCheck() && !s->opnUpdateNotify[2]->isChecked()) {
        const QStringList a = newVer.split('.');
        const QStringList b = progVer.split('.');
        bool tell = false;
        if (a.size() != 3 || b.size() != 3) {
            mainModule::debugLog("Error in frmMain.notifyUpdate() : either progVer (current program version) or newVer "
                                 "(from the web site) isn't in the x.x.x format",
                                 true);
        } else if (s->opnUpdateNotify[1]->isChecked()) {
            // Example with option 1: 1.2.4 over 1.2.3 is not told, while 1.3.0 is.
            tell = a[0] != b[0] || a[1] != b[1];
        } else if (s->opnUpdateNotify[0]->isChecked()) {
            tell = a[0] != b[0];
        }
        if (!tell) {
            mainModule::debugLog("New program version available online : " + newVer +
                                     ", however you didn't want me to tell you that.",
                                 false);
            mainModule::setStartupUpdateCheck(false);
            return;
        }
    }
    toolBox::askConfirm("There is a newer version of Velloquin available\r\nThe Version " + newVer +
                            " is available from \r\n" + mainModule::makerWebSite() + "\r\nDownload the update now?",
                        "Update", "Ignore", "", "", "Check for updates on startup");
    const toolBox::ConfirmResult r = toolBox::confirmResult();
    // Closing the question without a button leaves the setting as it was.
    if (r.button > 0)
        s->chkCheckUpdate->setChecked(r.checked == 1);
    // Update with the updater started returns here; any other answer turns the start-up check off.
    if (r.button == 1 && startUpdater())
        return;
    mainModule::setStartupUpdateCheck(false);
}

bool frmMain::startUpdater()
{
    // An ending program does not start the updater.
    if (ending())
        return false;
    const QString updater = App::Path() + "\\update.exe";
    auto cannotStart = [&updater] {
        mainModule::logError("frmMain.notifyUpdate", "the updater could not be started: " + updater);
        dialogs::msgBox("The updater could not be started (" + updater + ").\r\nVelloquin keeps running; the new "
                        "version can also be downloaded from " + mainModule::makerWebSite(),
                        dialogs::vbOKOnly | dialogs::vbExclamation);
        return false;
    };
    // Without an updater beside the program there is nothing to ask about.
    if (!m_updaterStarter && shell::programFile(updater).isEmpty())
        return cannotStart();
    // Edits still open go where they belong first, so that the question covers them.
    storeOpenEdits();
    // What would be lost is said first, as on any exit; Cancel keeps the program running.
    const QString question = mainModule::exitQuestion({libraryMan::isDirty(), mp3man::unsyncedChanges(),
                                                       mixDiscMan::unsyncedChanges(), playlistMan::isDirty(),
                                                       rssMan::isDirty(), trashMan::hasFilesToDelete()});
    // Cancel at the exit question keeps the program running and starts nothing.
    if (!mainModule::exitConfirmed(question))
        return false;
    // The settings, the dynamic buttons among them, are kept for the new version (a failed save
    // is said; the update goes on).
    mainModule::saveSettingsOrShowError();
    // The clean-up of an exit comes only once the updater runs: a program that keeps running
    // keeps its music, its batch runs and its podcast downloads. Its work files are those there
    // before the start: the updater writes batch and lock files of its own into the same folder.
    const QStringList work = workFiles();
    const QString argument = "getFilename=Velloquin.exe&";
    const bool started = m_updaterStarter ? m_updaterStarter(updater + " " + argument)
                                          : shell::startProgram(updater, {argument});
    if (!started)
        return cannotStart();
    // As at an exit: the outside programs end, and nothing they were making is kept.
    batchThread::endAll();
    deleteWorkFiles(work);
    if (m_updaterStarter)
        return true; // tests: the start stands in for the end as well
    // The updater replaces the program: it ends at once.
    m_ending = true;
    Application::endProgram(this);
    return true;
}
