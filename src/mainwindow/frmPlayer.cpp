#include "mainwindow/frmPlayer.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmMain.h"
#include "platform/appPath.h"
#include "platform/fs.h"
#include "platform/display.h"
#include "platform/ui.h"
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <algorithm>

namespace {
frmPlayer* g_instance = nullptr;
constexpr int kPlayerHeight = 1560;
constexpr int kUngluedWidth = 3165; // twips, the width of a player that is not glued
// The serial of the last "Waiting for the sound system" message (0: none).
int g_waitingSerial = 0;

// Why the media backend cannot play, as its check answered.
QString backendReason()
{
    QString reason;
    MediaPlayer::backendCanPlay(&reason);
    return reason;
}

// The wait for the sound system has ended, whatever came of it: its message goes, unless
// something newer was said meanwhile. (Left standing, a withdrawn announcement would fade
// back into it.)
void endWaitingMessage()
{
    if (g_waitingSerial == 0)
        return;
    mainModule::takeBackStatus(g_waitingSerial);
    g_waitingSerial = 0;
}
}

frmPlayer* frmPlayer::get()
{
    if (!g_instance)
        g_instance = new frmPlayer();
    return g_instance;
}

bool frmPlayer::exists() { return g_instance != nullptr; }

bool frmPlayer::playURL(const QString& url, bool showWindow, std::function<void()> onStarted,
                        std::function<void()> onFailed)
{
    return handOver(url, showWindow, std::move(onStarted), std::move(onFailed)) == HandOver::Playing;
}

frmPlayer::HandOver frmPlayer::handOver(const QString& url, bool showWindow, std::function<void()> onStarted,
                                        std::function<void()> onFailed)
{
    const QString target = url; // the caller's text may go while the player waits
    // Once the exit is confirmed nothing starts.
    if (frmMain::exists() && frmMain::get()->ending())
        return HandOver::Overtaken;
    const int asked = toolBox::askPlay();
    frmPlayer* f = get();
    QPointer<frmPlayer> self(f);
    const int play = ++f->m_plays;
    f->withdrawAnnouncement(); // what played before has ended
    f->m_onStarted = std::move(onStarted);
    f->m_onFailed = f->m_onStarted ? std::move(onFailed) : nullptr;
    const bool kept = f->wmp->setURL(target);
    endWaitingMessage();
    // The player may have waited for the sound system, and the user acted meanwhile: closed the
    // player, stopped it or gave it something else, or the exit began. Then this play has
    // ended, without a word.
    if (!kept || !self || self->m_plays != play)
        return HandOver::Overtaken;
    if (!toolBox::lastPlayAsked(asked) || (frmMain::exists() && frmMain::get()->ending())) {
        // Another play went to the computer's own player meanwhile, or the exit began.
        self->m_onStarted = nullptr;
        self->wmp->stop();
        return HandOver::Overtaken;
    }
    if (!f->wmp->usable()) {
        f->m_onStarted = nullptr;
        if (MediaPlayer::backendCheckRunning())
            mainModule::setStatus("The built-in player is not ready: the sound system has not answered yet. Try again "
                                  "in a moment.",
                                  false);
        else if (mainModule::noWMP() && frmSettings::get()->opnSongPlayer[1]->isChecked())
            // The check failed while this play waited for it, and the program has just chosen
            // the computer's own player: that is what the user is told.
            mainModule::setStatus("The built-in player cannot play on this computer (" + backendReason() +
                                      "): songs are now played by your computer's default media player. Play it "
                                      "again to hear it there.",
                                  false);
        else
            mainModule::setStatus("The built-in player cannot play on this computer. Choose \"My computer's default "
                                  "media player\" in the settings.",
                                  false);
        return HandOver::CannotPlay;
    }
    if (f->wmp->playState() == MediaPlayer::Stopped && f->wmp->silence() != MediaPlayer::Silence::None) {
        // No sound can be had: the player has said why (Silent), and nothing is shown for it.
        f->m_onStarted = nullptr;
        return HandOver::Silent;
    }
    // Shown again, restored and raised, also where a window manager had minimised it; the main
    // window keeps the keyboard.
    if (showWindow)
        ui::showRestored(f, false);
    f->position();
    if (f->wmp->playState() == MediaPlayer::Stopped) {
        f->m_onStarted = nullptr;
        return HandOver::NothingPlayable;
    }
    return HandOver::Playing;
}

QString frmPlayer::silenceMessage(MediaPlayer::Silence why)
{
    switch (why) {
    case MediaPlayer::Silence::NoOutput:
        return "No sound output is available: the sound server has no output device, or no sound server answers.";
    case MediaPlayer::Silence::NoAnswer:
        return "The sound system does not answer: the sound server is there, but it does not respond. Play again "
               "once it answers.";
    case MediaPlayer::Silence::None:
        break;
    }
    return QString();
}

void frmPlayer::playChecked(const QString& playlist, const QString& startedStatus)
{
    if (handOver(playlist, true, [startedStatus] { mainModule::setStatus(startedStatus, true); }) ==
        HandOver::NothingPlayable)
        mainModule::setStatus("Nothing to play: the files of the checkmarked songs cannot be found.", false);
}

void frmPlayer::withdrawAnnouncement()
{
    if (m_announced.first > 0)
        mainModule::withdrawStatus(m_announced.first, m_announced.second);
    m_announced = {0, 0};
}

void frmPlayer::unload()
{
    if (!g_instance)
        return;
    frmPlayer* f = g_instance;
    g_instance = nullptr;
    // Closing the player ends what it plays, for good: nothing the player reports from now on
    // (a start that was already on its way) reaches the program. The temporary playlist goes
    // and the caption returns.
    f->m_onStarted = nullptr;
    f->withdrawAnnouncement();
    f->wmp->disconnect(f);
    try {
        f->wmp->stop();
    } catch (...) {
    }
    try {
        fs::remove(App::Path() + "\\~tmpPlaylist.m3u");
    } catch (...) {
    }
    try {
        if (frmMain::exists())
            mainModule::setMainCaption();
    } catch (...) {
    }
    f->hide();
    f->deleteLater();
}

frmPlayer::frmPlayer(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmPlayer");
    setWindowTitle("Music Player");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    menu = new QMenuBar(this);
    // The menu bar keeps the desktop's own menu colours: drawn over the black window, its
    // caption would vanish.
    QPalette menuColours = menu->palette();
    const QPalette desktop = QApplication::palette(menu);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                           QPalette::ButtonText, QPalette::Base, QPalette::Text})
        menuColours.setColor(role, desktop.color(role));
    menu->setPalette(menuColours);
    menu->setAutoFillBackground(true);
    QMenu* mnuPosition = menu->addMenu("Position");
    mnuPosition->setObjectName("mnuPosition");
    auto* group = new QActionGroup(this);
    mnuGlueBottom = mnuPosition->addAction("Glue to bottom of main form");
    mnuGlueTop = mnuPosition->addAction("Glue to top of main form");
    mnuPosition->addSeparator();
    mnuUnglue = mnuPosition->addAction("Unglue");
    for (QAction* a : {mnuGlueBottom, mnuGlueTop, mnuUnglue}) {
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { glue(a); });
    }
    mnuGlueBottom->setChecked(true);
    if (!display::placesWindows()) {
        // Only the desktop places windows here: the player cannot be kept against the main window.
        QAction* notHere = new QAction("Docking is not available on this desktop", mnuPosition);
        notHere->setObjectName("mnuNoDocking");
        notHere->setEnabled(false);
        mnuPosition->insertAction(mnuGlueBottom, notHere);
        mnuGlueBottom->setEnabled(false);
        mnuGlueTop->setEnabled(false);
        mnuUnglue->setChecked(true);
    }

    wmp = new MediaPlayer(this);
    wmp->setObjectName("wmp");
    connect(wmp, &MediaPlayer::PlayStateChange, this, [this](int state) {
        if (state == MediaPlayer::Playing && m_onStarted) {
            auto started = std::move(m_onStarted);
            m_onStarted = nullptr;
            // What the announcement says is kept in mind: a stop takes back what has not shown yet.
            const int first = mainModule::statusSerial() + 1;
            started();
            m_announced = {first, mainModule::statusSerial()};
        }
        if (state == MediaPlayer::Stopped) {
            // A stop is final: a start of what was stopped announces nothing, and what its
            // announcement has not shown yet never shows.
            m_onStarted = nullptr;
            withdrawAnnouncement();
            if (frmMain::exists())
                mainModule::setMainCaption();
        }
    });
    // Every play that stops for want of sound says why, whichever way it was started: what
    // was announced of it goes, and nothing of it is announced later.
    connect(wmp, &MediaPlayer::Silent, this, [this] {
        m_onStarted = nullptr;
        m_onFailed = nullptr;
        withdrawAnnouncement();
        mainModule::setStatus(silenceMessage(wmp->silence()), false);
    });
    connect(wmp, &MediaPlayer::WaitingForBackend, this,
            [] {
                mainModule::setStatus("Waiting for the sound system to answer...", false);
                g_waitingSerial = mainModule::statusSerial();
            });
    connect(wmp, &MediaPlayer::BackendWaitEnded, this, [] { endWaitingMessage(); });
    // A file that cannot be played is skipped by the player; the log tells which and why. A play
    // whose sound had not started yet has failed: its caller says so.
    connect(wmp, &MediaPlayer::Error, this, [this](const QString& message) {
        mainModule::logError("frmPlayer.wmp", message);
        // (A play that stops for want of sound says so itself: Silent.)
        if (m_onStarted && m_onFailed && wmp->silence() == MediaPlayer::Silence::None) {
            auto failed = std::exchange(m_onFailed, nullptr);
            m_onStarted = nullptr;
            failed();
        }
    });
    m_afterDrag.setSingleShot(true);
    m_afterDrag.setInterval(50);
    connect(&m_afterDrag, &QTimer::timeout, this, [this] {
        if (isVisible())
            position();
    });
    setGeometry(ui::px(8205), ui::px(1050), ui::px(3075), ui::px(945));
    resizeRule();
    // Glued, it is placed again each time the desktop has framed it (at its first showing the
    // frame is not known yet) or changed its frame.
    ui::onFrameChange(this, [this] {
        if (isVisible())
            position();
    });
    // Once the desktop tells that the window lies where it was last asked, a later place of the
    // desktop's own is put right again as the first was.
    ui::onPlaceNews(this, [this](const QPoint& at) {
        if (!m_asked.empty() && m_asked.back().topLeft() == at)
            m_placedAgain = 0;
        if (m_lookAgain.isActive())
            m_lookAgain.start();
    });
    m_lookAgain.setSingleShot(true);
    m_lookAgain.setInterval(250);
    connect(&m_lookAgain, &QTimer::timeout, this, [this] {
        constexpr int kMostLooks = 3;
        if (!isVisible() || m_lookedAgain >= kMostLooks || display::buttonHeld())
            return;
        const std::optional<Glued> to = glued();
        const std::optional<QRect> now = ui::frameOnServer(this);
        if (!to || !now || (now->topLeft() == to->frame.topLeft() && now->width() == to->frame.width()))
            return;
        ++m_lookedAgain;
        place();
    });
}

void frmPlayer::glue(QAction* item)
{
    for (QAction* a : {mnuGlueBottom, mnuGlueTop, mnuUnglue})
        a->setChecked(a == item);
    position();
}

int frmPlayer::leftTwips() const { return ui::twips(x()); }
int frmPlayer::topTwips() const { return ui::twips(y()); }
int frmPlayer::widthTwips() const { return m_width; }
int frmPlayer::heightTwips() const { return ui::twips(geometry().height()); }

void frmPlayer::moveTwips(int left, int top) { move(ui::px(left), ui::px(top)); }

void frmPlayer::setWidthTwips(int width)
{
    m_width = width;
    resizeRule();
}

void frmPlayer::resizeRule()
{
    // The player fills the window less its border; the height is fixed.
    m_inResize = true;
    QRect g = geometry();
    g.setWidth(std::max(1, ui::px(m_width)));
    g.setHeight(ui::px(kPlayerHeight));
    setGeometry(g);
    setFixedSize(g.size());
    const int menuHeight = menu->sizeHint().height();
    menu->setGeometry(0, 0, g.width(), menuHeight);
    wmp->setGeometry(0, menuHeight, std::max(0, ui::px(m_width - 90)), std::max(0, g.height() - menuHeight));
    m_inResize = false;
}

void frmPlayer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_inResize)
        return;
    // Glued, its width is the main window's: a size the desktop tells is put right.
    if (!mnuUnglue->isChecked()) {
        placedElsewhere();
        return;
    }
    if (ui::px(m_width) != width()) {
        m_width = ui::twips(width());
        resizeRule();
    }
}

bool frmPlayer::sideBySide() const
{
    if (!frmMain::exists())
        return false;
    const frmMain* m = frmMain::get();
    return m->screen()->availableGeometry().height() < m->leastFrameSize().height() + sideFrameSize().height();
}

QSize frmPlayer::sideFrameSize() const
{
    const QMargins frame = ui::frameOf(this);
    return QSize(ui::px(kUngluedWidth) + frame.left() + frame.right(),
                 ui::px(kPlayerHeight) + frame.top() + frame.bottom());
}

std::optional<frmPlayer::Glued> frmPlayer::glued() const
{
    if (!frmMain::exists() || mnuUnglue->isChecked())
        return std::nullopt;
    frmMain* m = frmMain::get();
    if (m->isMinimized() || m->isMaximized())
        return std::nullopt;
    // Frames against frames: a glued player is as wide as the main window with their frames, and
    // its frame touches the main window's frame, never covering its title bar or status line.
    // The frames are the desktop's (until it has framed the player, its frame is not known: it
    // is placed again once it is framed).
    const QRect mg = m->geometry().marginsAdded(ui::frameOf(m));
    const QSize side = sideFrameSize();
    const int outerHeight = side.height();
    const QRect area = m->screen()->availableGeometry();
    const bool onBottom = mnuGlueBottom->isChecked();
    if (sideBySide() && area.width() < m->leastFrameSize().width() + side.width())
        return Glued{overMainWindow(area, side), true, true};
    if (sideBySide()) {
        // A screen too low for the two one above the other (a netbook's): the player lies beside
        // the main window, on the right where there is room, else on the left, its bottom level
        // with the main window's bottom (glued to the bottom) or its top with its top, within the
        // work area.
        const int top = std::clamp(onBottom ? mg.bottom() + 1 - outerHeight : mg.top(), area.top(),
                                   std::max(area.top(), area.bottom() + 1 - outerHeight));
        const QRect right(mg.right() + 1, top, side.width(), outerHeight);
        const QRect left(mg.left() - side.width(), top, side.width(), outerHeight);
        if (area.contains(right) || !area.contains(left))
            return Glued{right, true, area.contains(right)};
        return Glued{left, true, true};
    }
    // As wide as the main window's part on the screen: a main window partly beside the work area
    // leaves no part of the player out of reach.
    int l = std::max(mg.left(), area.left()), r = std::min(mg.right(), area.right());
    if (r < l) {
        l = mg.left();
        r = mg.right();
    }
    const QRect below(l, mg.bottom() + 1, r - l + 1, outerHeight);
    const QRect above(l, mg.top() - outerHeight, r - l + 1, outerHeight);
    // Wholly in the work area: on its own side where it fits there, else on the other side while
    // it does not (the glue stays as the user chose it).
    const auto fits = [&area](const QRect& g) { return g.top() >= area.top() && g.bottom() <= area.bottom(); };
    const QRect own = onBottom ? below : above, other = onBottom ? above : below;
    if (fits(own))
        return Glued{own, false, true};
    return fits(other) ? Glued{other, false, true} : Glued{own, false, false};
}

QRect frmPlayer::overMainWindow(const QRect& area, const QSize& frame) const
{
    // Against the work area's right edge; glued to the bottom, just above the status line, to the
    // top, just below the menu bar: where either would cover Play, Trash or the status line (the
    // main window lies partly off the work area), the other; where both would, the one that
    // covers the least of them.
    const frmMain* m = frmMain::get();
    const QRect status = m->onScreen(m->lbStatusBkg).united(m->onScreen(m->lbStatus));
    const QRect clear[] = {m->onScreen(m->picPlay), m->onScreen(m->picTrash), status};
    const int left = std::max(area.left(), area.right() + 1 - frame.width());
    const auto at = [&](int top) {
        return QRect(QPoint(left, std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()))),
                     frame);
    };
    const QRect aboveStatus = at(status.top() - frame.height());
    const QRect belowMenu = at(m->onScreen(m->client).top());
    const auto covered = [&clear](const QRect& r) {
        int sum = 0;
        for (const QRect& c : clear) {
            const QRect common = r.intersected(c);
            sum += common.isEmpty() ? 0 : common.width() * common.height();
        }
        return sum;
    };
    const QRect own = mnuGlueBottom->isChecked() ? aboveStatus : belowMenu;
    const QRect other = mnuGlueBottom->isChecked() ? belowMenu : aboveStatus;
    return covered(own) <= covered(other) ? own : other;
}

bool frmPlayer::place()
{
    std::optional<Glued> to = glued();
    if (!to)
        return false;
    if (!to->fits && display::buttonHeld()) {
        // The user may be dragging the main window by its title bar: it steps aside once the drag
        // has left it where it stays, by what the player lacks there.
        m_afterDrag.start();
    } else if (!to->fits) {
        // The main window steps aside; the player goes against it where it is then.
        if (to->beside)
            frmMain::get()->stepAsideBesidePlayer(to->frame.width());
        else
            frmMain::get()->stepAsideForPlayer(to->frame.height(), mnuGlueBottom->isChecked());
        to = glued();
        if (!to)
            return false;
    }
    const QMargins frame = ui::frameOf(this);
    m_placing = true;
    setWidthTwips(ui::twips(std::max(1, to->frame.width() - frame.left() - frame.right())));
    ui::moveFrame(this, to->frame.topLeft());
    m_placing = false;
    // A desktop that never tells of some asks (where it left the window as it was) leaves a few
    // behind: only the last are kept.
    constexpr size_t kMostAsked = 16;
    const QRect asked(to->frame.topLeft() + QPoint(frame.left(), frame.top()), QSize(ui::px(m_width), 1));
    if (m_asked.empty() || m_asked.back() != asked)
        m_asked.push_back(asked);
    if (m_asked.size() > kMostAsked)
        m_asked.erase(m_asked.begin());
    m_lookAgain.start();
    return true;
}

void frmPlayer::position()
{
    m_placedAgain = 0;
    m_lookedAgain = 0;
    ui::placedByProgram(this, !mnuUnglue->isChecked());
    if (!mnuUnglue->isChecked()) {
        // Glued in sight of a maximised main window (shown by a Play, or glued by its menu): the
        // main window leaves it room as when it is maximised with the player shown.
        if (isVisible() && frmMain::exists() && frmMain::get()->isMaximized() && !frmMain::get()->isMinimized()) {
            frmMain::get()->leaveRoomForGluedPlayer();
            return;
        }
        place();
        return;
    }
    if (frmMain::exists() && !frmMain::get()->isMinimized() && !frmMain::get()->isMaximized())
        setWidthTwips(kUngluedWidth);
}

void frmPlayer::placedElsewhere()
{
    if (m_placing || !isVisible())
        return;
    // News of an ask: the asks before it are answered (the last is kept, to know it again). News
    // of one asked before the last (stale on a busy machine) is no reason to place the window
    // again, and uses up nothing: the news of the last ask follows.
    const QRect inside = geometry();
    const auto told = std::find_if(m_asked.begin(), m_asked.end(), [&inside](const QRect& asked) {
        return asked.topLeft() == inside.topLeft() && asked.width() == inside.width();
    });
    const bool earlierAsk = told != m_asked.end() && told + 1 != m_asked.end();
    if (told != m_asked.end()) {
        if (!earlierAsk)
            m_placedAgain = 0;
        m_asked.erase(m_asked.begin(), earlierAsk ? told + 1 : told);
    }
    const std::optional<Glued> to = glued();
    if (!to)
        return;
    const QRect now = inside.marginsAdded(ui::frameOf(this));
    if (now.topLeft() == to->frame.topLeft() && now.width() == to->frame.width())
        return;
    // A few times in a row at most: each time the desktop tells of a place of its own.
    constexpr int kMostAgain = 4;
    if (earlierAsk || m_placedAgain >= kMostAgain)
        return;
    ++m_placedAgain;
    // From the event loop, once Qt has taken all the news the desktop sent.
    QMetaObject::invokeMethod(
        this, [this] {
            if (isVisible())
                place();
        },
        Qt::QueuedConnection);
}

void frmPlayer::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placedElsewhere();
}

void frmPlayer::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (g_instance == this)
        unload();
}
