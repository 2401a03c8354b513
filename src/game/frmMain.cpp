/*
 * Builds the game window as a single instance made on first request, lays out every label in twips
 * converted to pixels by mainModule::px, and links it to the game object it owns through two
 * callbacks: the game asks for a part to be shown again through show, and for the shop through
 * openShop. Input flows the other way. The event filter turns mouse and Ctrl-key events on the
 * canvas into game calls with positions in twips, and turns clicks on the tip line or on the
 * special pictures into tip and selection changes. Closing the window runs through a two-stage
 * timer instead of ending at once.
 */
#include "game/frmMain.h"
#include "game/dot.h"
#include "game/frmBuy.h"
#include "game/labelButton.h"
#include "game/mainModule.h"
#include "game/pictures.h"
#include "platform/ui.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace quorrick {

namespace {

// Set by get and cleared by unload, so get builds a new window after unload.
frmMain* instance = nullptr;

// Indexed both by a splotch's colour and by the share-bar row, so it needs game::colours entries
// in the game's colour order; colour 0 is the player's.
const QColor dotColours[game::colours] = {
    QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 255, 0),
    QColor(0, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255),
};

// Colours are kept as numbers and turned into QColor by mainModule::vbColour wherever they are
// applied.
constexpr unsigned backColour = 0x00E7BA8F;
constexpr unsigned buttonColour = 0x0080C0FF;
constexpr unsigned stockColour = 0x00FFFFC0;

// Sizes are given in twips and converted here, so the layout reads in the same units as the board;
// labels are centred and boxed unless border is false.
QLabel* makeLabel(QWidget* parent, int left, int top, int width, int height, bool border = true)
{
    using mainModule::px;
    auto* l = new QLabel(parent);
    l->setGeometry(px(left), px(top), px(width), px(height));
    l->setAlignment(Qt::AlignCenter);
    if (border)
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
    return l;
}

void setBack(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    // Without auto-fill the label would not paint the palette's window colour behind itself.
    w->setAutoFillBackground(true);
}

// A bar of `twips` drawn inside the border of its background label.
int barWidth(const QLabel* back, int twips)
{
    // The background label's one-pixel frame takes a pixel on each side, hence width minus 2, so a
    // full bar fills just the inside of the box.
    return std::min(mainModule::px(twips), back->width() - 2);
}

// Any other button gives 0, which mouseDown accepts but places nothing for.
int vbButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return game::leftButton;
    case Qt::RightButton: return game::rightButton;
    case Qt::MiddleButton: return game::middleButton;
    default: return 0;
    }
}

// Held buttons are combined as bit flags, e.g. left and right held give 1 | 2 = 3.
int vbButtons(Qt::MouseButtons b)
{
    int out = 0;
    if (b & Qt::LeftButton)
        out |= game::leftButton;
    if (b & Qt::RightButton)
        out |= game::rightButton;
    if (b & Qt::MiddleButton)
        out |= game::middleButton;
    return out;
}

} // namespace

frmMain* frmMain::get()
{
    if (!instance)
        instance = new frmMain;
    return instance;
}

void frmMain::unload()
{
    delete instance;
    instance = nullptr;
}

frmMain::frmMain() : QWidget(nullptr)
{
    using mainModule::px;
    // Seeds the random numbers used by the computer players and the tips, so each run differs.
    mainModule::randomize(quint32(QDateTime::currentMSecsSinceEpoch()));

    // The owner of the game's boxes; it has a minimise box of its own, they have none.
    ui::setMainWindow(this);
    setWindowTitle("Quorrick!");
    setFixedSize(px(8700), px(4830));
    setBack(this, mainModule::vbColour(backColour));
    QFont f;
    f.setFamilies({"Comic Sans MS", "Comic Neue", "DejaVu Sans"});
    f.setPointSize(9);
    f.setBold(true);
    setFont(f);

    // The canvas is a plain label showing a pixmap; the event filter handles its mouse and key
    // events, and it takes focus so the Ctrl key reaches it.
    picCanvas = makeLabel(this, 0, 0, 6660, 4410, false);
    picCanvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picCanvas->setFocusPolicy(Qt::StrongFocus);
    picCanvas->setMouseTracking(true);
    picCanvas->setCursor(Qt::CrossCursor);
    picCanvas->installEventFilter(this);
    // The background is made once at canvas size and copied for each redraw; icons are indexed by
    // splotch type 1 to 4, and index 0 stays empty.
    m_background = pictures::background(picCanvas->size());
    for (int t = 1; t <= 4; ++t)
        m_icons[t] = pictures::specialIcon(t);

    for (int i = 0; i < game::colours; ++i) {
        // Rows are 300 twips apart, e.g. colour 2 sits at 120 + 600 = 720. Each row stacks three
        // labels: the boxed white back, the coloured bar inset one pixel inside its frame, and the
        // percentage text, made last so it sits on top.
        const int top = 120 + 300 * i;
        lblPcentBack[i] = makeLabel(this, 6720, top, 1875, 255);
        setBack(lblPcentBack[i], Qt::white);
        lblPcent[i] = makeLabel(this, 6720, top, 0, 255, false);
        lblPcent[i]->setGeometry(lblPcentBack[i]->geometry().adjusted(1, 1, -1, -1));
        setBack(lblPcent[i], dotColours[i]);
        lblPcentText[i] = makeLabel(this, 6720, top, 1875, 255, false);
    }

    Label1 = makeLabel(this, 6720, 2040, 1875, 615);
    Label1->setText("Energy");
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The energy bar uses the same three-layer stack as the share bars.
    lblEnergyBack = makeLabel(this, 6780, 2340, 1755, 255);
    setBack(lblEnergyBack, Qt::white);
    lblEnergy = makeLabel(this, 6780, 2340, 1755, 255, false);
    lblEnergy->setGeometry(lblEnergyBack->geometry().adjusted(1, 1, -1, -1));
    setBack(lblEnergy, mainModule::vbColour(0x00C0FFFF));
    lblEnergyText = makeLabel(this, 6780, 2340, 1755, 255, false);

    for (int i = 1; i <= 5; ++i) {
        // Pictures are 360 twips apart, so special 5 starts at 6780 + 1440 = 8220; index 0 of
        // these arrays stays empty.
        imgSpecial[i] = makeLabel(this, 6780 + 360 * (i - 1), 2700, 345, 345, false);
        imgSpecial[i]->setPixmap(pictures::specialPicture(i));
        imgSpecial[i]->setCursor(Qt::PointingHandCursor);
        imgSpecial[i]->installEventFilter(this);
        lblSpecial[i] = makeLabel(this, 6780 + 360 * (i - 1), 3060, 345, 255);
    }
    imgSpecial[1]->setToolTip("Volatile splotch");
    imgSpecial[2]->setToolTip("Runny splotch");
    imgSpecial[3]->setToolTip("Cleansing splotch");
    imgSpecial[4]->setToolTip("Infectious splotch");
    imgSpecial[5]->setToolTip("Energy refill");

    lblRoundNum = makeLabel(this, 6660, 3360, 915, 315);
    lblRoundTime = makeLabel(this, 7620, 3360, 1035, 315);
    lblRoundTime->setText("Time:");
    lblMoney = makeLabel(this, 6780, 3780, 1755, 315);
    lblMoney->setText("Money: $0");

    lbcPause = new labelButton("Pause", this);
    lbcPause->setGeometry(px(7980), px(4200), px(615), px(255));
    // With ownerLook the button leaves its frame alone; the pressed look follows the game's pause
    // state through showPart instead.
    lbcPause->ownerLook = true;
    lbcPause->setBackColour(mainModule::vbColour(buttonColour));
    connect(lbcPause, &labelButton::pressed, this, [this](Qt::MouseButton b) {
        // Only a left press toggles the pause.
        if (b == Qt::LeftButton)
            setPaused(!theGame.paused);
    });

    lblTip = makeLabel(this, 60, 4500, 8595, 255);
    lblTip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTip->installEventFilter(this);

    tmrEndProgram.setInterval(500);
    connect(&tmrEndProgram, &QTimer::timeout, this, &frmMain::endProgramTick);

    // Both callbacks are set before the first round starts, because game::showPart drops any
    // request while show is empty.
    theGame.show = [this](game::part p) { showPart(p); };
    theGame.openShop = [this] { openShop(); };

    // Load: the stock labels, the empty board and the first round.
    updateSpecials();
    showEnergy();
    theGame.redrawBoard();
    theGame.startRound();
    // Focus goes to the canvas so Ctrl presses reach the event filter from the start.
    picCanvas->setFocus();
}

// Each part reads its current value back from the game; the board case also refreshes the share
// bars.
void frmMain::showPart(game::part p)
{
    switch (p) {
    case game::part::board: redrawBoard(); break;
    case game::part::energy: showEnergy(); break;
    case game::part::specials: updateSpecials(); break;
    case game::part::level: lblRoundNum->setText("Level:" + QString::number(theGame.level)); break;
    case game::part::time: lblRoundTime->setText("Time:" + QString::number(theGame.roundTime)); break;
    // Money is a double shown with no decimals, e.g. 12.0 shows as $12.
    case game::part::money: lblMoney->setText("Money: $" + QString::number(theGame.money, 'f', 0)); break;
    case game::part::tip: lblTip->setText(theGame.tipText); break;
    case game::part::pause:
        lbcPause->setPressedLook(theGame.paused);
        lbcPause->setBackColour(mainModule::vbColour(buttonColour));
        break;
    }
}

void frmMain::redrawBoard()
{
    using mainModule::twipsPerPixel;
    QPixmap board = m_background;
    QPainter p(&board);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Paints on a copy of the background so that splotches removed since the last drawing vanish,
    // then draws one disc per splotch and, for types 1 to 4, its icon.
    for (int i = 1; i <= theGame.dotCount(); ++i) {
        const dot* d = theGame.getDot(i);
        // Stored positions are top-left corners in twips; adding 130 reaches the centre before
        // scaling to pixels, where each disc is 15 pixels across.
        const QPointF centre((d->X + 130) / twipsPerPixel, (d->Y + 130) / twipsPerPixel);
        p.setBrush(dotColours[d->colour]);
        p.drawEllipse(centre, 7.5, 7.5);
        if (d->dotType >= 1 && d->dotType <= 4)
            p.drawPixmap(QPointF(d->X / twipsPerPixel, d->Y / twipsPerPixel), m_icons[d->dotType]);
    }
    p.end();
    picCanvas->setPixmap(board);
    // game::redrawBoard recounts colours before asking for the board, so the bars read fresh
    // counts.
    updateShares();
}

void frmMain::updateShares()
{
    for (int i = 0; i < game::colours; ++i) {
        const int s = theGame.share(i);
        // Widths are in twips of the 1875-twip box, e.g. a 40% share gives 750.
        const int width = 1875 * s / 100;
        lblPcent[i]->resize(barWidth(lblPcentBack[i], width), lblPcent[i]->height());
        // A zero share hides the bar rather than leaving a sliver.
        lblPcent[i]->setVisible(width > 0);
        lblPcentText[i]->setText(QString::number(s) + "%");
    }
}

void frmMain::showEnergy()
{
    const int e = theGame.energy;
    lblEnergyText->setText(QString::number(e) + "%");
    // Full width is 1755 twips, e.g. 50% energy gives 877, with integer division dropping the
    // half.
    const int width = e == 0 ? 0 : e * 1755 / 100;
    lblEnergy->resize(barWidth(lblEnergyBack, width), lblEnergy->height());
    lblEnergy->setVisible(width > 0);
}

void frmMain::updateSpecials()
{
    for (int i = 1; i <= 5; ++i) {
        lblSpecial[i]->setText(QString::number(theGame.getSpecial(i)));
        // The selected special is marked with the button colour; the others keep the stock colour.
        setBack(lblSpecial[i], mainModule::vbColour(i == theGame.nextSpecial() ? buttonColour : stockColour));
    }
}

void frmMain::setPaused(bool pause)
{
    theGame.setPaused(pause);
}

void frmMain::openShop()
{
    frmBuy* shop = frmBuy::get();
    // exec blocks until the shop is closed, so game::endRound goes on to the next round only after
    // shopping.
    shop->exec();
    frmBuy::unload();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // The program ends in two steps, half a second apart.
    event->ignore();
    // The close itself is refused; the timer ends the program on its second tick.
    tmrEndProgram.start();
}

void frmMain::endProgramTick()
{
    // The first tick releases the wheel hook; the second stops the timer and leaves the event
    // loop, about a second after the close request.
    ++shutdownStage;
    if (shutdownStage == 1) {
        mainModule::unhookWheel();
    } else if (shutdownStage >= 2) {
        tmrEndProgram.stop();
        // Not quit(): that asks every window to close first, and this one refuses.
        QCoreApplication::exit(0);
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    using mainModule::twipsPerPixel;
    // Every canvas event handled here returns true, so the label itself never sees it.
    if (watched == picCanvas) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(event);
            // Clicking also gives focus back to the canvas, for the Ctrl key.
            picCanvas->setFocus();
            // Pixel positions are scaled to twips, the unit of the board and its splotches.
            theGame.mouseDown(vbButton(m->button()), float(m->position().x() * twipsPerPixel),
                              float(m->position().y() * twipsPerPixel));
            return true;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            theGame.mouseMove(vbButtons(m->buttons()), float(m->position().x() * twipsPerPixel),
                              float(m->position().y() * twipsPerPixel));
            return true;
        }
        // Any button's release ends the hold, and mouseUp gives back one energy point.
        case QEvent::MouseButtonRelease:
            theGame.mouseUp();
            return true;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            // Only Ctrl counts; auto-repeated presses while it is held call keyDown again, each
            // placing at the last pointer point, so holding Ctrl keeps placing.
            if (k->key() == Qt::Key_Control)
                theGame.keyDown(game::ctrlKey);
            return true;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            // A held key repeats its press only.
            if (!k->isAutoRepeat())
                theGame.keyUp(k->key() == Qt::Key_Control ? game::ctrlKey : 0);
            return true;
        }
        default:
            break;
        }
    } else if (watched == lblTip && event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        // A release counts only inside the label, so dragging off it cancels the click.
        if (lblTip->rect().contains(m->position().toPoint()))
            theGame.showRandomTip();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        // Picks a special by its picture; the event still goes on to the label.
        for (int i = 1; i <= 5; ++i)
            if (watched == imgSpecial[i] && imgSpecial[i]->rect().contains(m->position().toPoint()))
                theGame.setNextSpecial(i);
    }
    // Events not consumed above are handled as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace quorrick
