/*
 * Builds and runs the modal shop where the player spends money on specials. A single dialog is
 * made on the first get() and lives until unload(). The constructor lays its widgets out from the
 * rows table in twips, fills m_prices and then calls populate. Each BUY release passes the special
 * and its price to the game, refreshes the game's specials and repopulates, so the counts and
 * money shown are copied from the main form and the game.
 */
#include "game/frmBuy.h"
#include "game/frmMain.h"
#include "game/labelButton.h"
#include "game/mainModule.h"
#include "game/pictures.h"
#include <QFontMetrics>
#include <QLabel>

namespace quorrick {

namespace {

// The one dialog that get() hands out; unload() deletes it and clears this, so a later get()
// builds it anew.
frmBuy* instance = nullptr;

constexpr unsigned buttonColour = 0x0080C0FF;

struct row {
    int specNum;
    int top;
    const char* description;
};
// One line of the shop per special: its number, its top edge in twips and its text. The rows go
// down the dialog in the order 1, 2, 5, 3, 4, so the widget arrays are indexed by specNum, not by
// row.
const row rows[] = {
    {1, 60, "Volitile, on contact will explode creating new splotches."},
    {2, 780, "Runny, roams around making contacting splotches your color."},
    {5, 1440, "Refill, when you place your next splotch, your energy will be refilled."},
    {3, 2160, "Cleansing, stops infections by making splotches normal."},
    {4, 2880, "Infectious, makes nearby splotches your color and also infectious."},
};

// A boxed, centred label. Positions and sizes are given in twips and turned into pixels by px.
QLabel* makeLabel(QWidget* parent, int left, int top, int width, int height)
{
    using mainModule::px;
    auto* l = new QLabel(parent);
    l->setGeometry(px(left), px(top), px(width), px(height));
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Shrinks a label's font until its wrapped text fits; the game's font is not
// found everywhere and the one in its place may be wider.
void fitText(QLabel* l)
{
    QFont f = l->font();
    // Steps down by half a point until the text fits or the size reaches 6, so a text that never
    // fits is left at 6 points. A font set by pixel size reports a negative point size, so then
    // the loop does not run.
    while (f.pointSizeF() > 6) {
        // A bordered label indents its text by half an "x" on the aligned sides.
        const int indent = QFontMetrics(f).horizontalAdvance('x') / 2;
        // Only the top and left are indented, because the text is aligned top-left. Wrapping keeps
        // to the width, so the height is what usually fails.
        const QRect room = l->contentsRect().adjusted(indent, indent, 0, 0);
        const QRect need = QFontMetrics(f).boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft, l->text());
        if (need.height() <= room.height() && need.width() <= room.width())
            break;
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    l->setFont(f);
}

labelButton* makeButton(QWidget* parent, const QString& caption, int left, int top)
{
    using mainModule::px;
    auto* b = new labelButton(caption, parent);
    b->setGeometry(px(left), px(top), px(615), px(255));
    b->setBackColour(mainModule::vbColour(buttonColour));
    return b;
}

} // namespace

int frmBuy::price(int specNum)
{
    // Index 0 is unused, and any number outside 1 to 5 costs 0.
    static constexpr int prices[6] = {0, 50, 100, 400, 750, 200};
    return specNum >= 1 && specNum <= 5 ? prices[specNum] : 0;
}

frmBuy* frmBuy::get()
{
    if (!instance)
        instance = new frmBuy;
    return instance;
}

void frmBuy::unload()
{
    delete instance;
    instance = nullptr;
}

frmBuy::frmBuy() : QDialog(frmMain::get(), Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    using mainModule::px;
    setWindowTitle("Buy goodies");
    setModal(true);
    setFixedSize(px(4620), px(4290));
    QPalette p = palette();
    p.setColor(QPalette::Window, mainModule::vbColour(0x00E7BA8F));
    setPalette(p);
    setAutoFillBackground(true);
    QFont f;
    // The families are tried in order when an earlier one is not installed.
    f.setFamilies({"Comic Sans MS", "Comic Neue", "DejaVu Sans"});
    f.setPointSize(9);
    f.setBold(true);
    setFont(f);

    for (const row& r : rows) {
        const int i = r.specNum;
        // Slot 0 of each widget array is never filled here.
        imgSpecial[i] = new QLabel(this);
        imgSpecial[i]->setGeometry(px(120), px(r.top), px(345), px(345));
        imgSpecial[i]->setPixmap(pictures::specialPicture(i));
        lblSpecial[i] = makeLabel(this, 120, r.top + 360, 375, 255);
        QPalette sp = lblSpecial[i]->palette();
        sp.setColor(QPalette::Window, mainModule::vbColour(0x00FFFFC0));
        lblSpecial[i]->setPalette(sp);
        lblSpecial[i]->setAutoFillBackground(true);
        lblDescription[i] = makeLabel(this, 540, r.top, 3255, 615);
        lblDescription[i]->setText(r.description);
        lblDescription[i]->setWordWrap(true);
        lblDescription[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        fitText(lblDescription[i]);
        lblPrice[i] = makeLabel(this, 3900, r.top, 615, 255);
        lbcBuy[i] = makeButton(this, "BUY", 3900, r.top + 300);
        // i is captured by value, so each button buys its own special.
        connect(lbcBuy[i], &labelButton::released, this, [this, i](Qt::MouseButton b) { buyReleased(i, b); });
    }
    lblMoney = makeLabel(this, 780, 3660, 2775, 255);
    lbcDone = makeButton(this, "Done", 1800, 3960);
    // Only a left-button release closes the dialog.
    connect(lbcDone, &labelButton::released, this, [this](Qt::MouseButton b) {
        if (b == Qt::LeftButton)
            accept();
    });

    // Load: the prices, then the labels.
    for (int i = 1; i <= 5; ++i)
        m_prices[i] = price(i);
    // populate reads m_prices, so the prices must be filled before it runs.
    populate();
}

void frmBuy::populate()
{
    frmMain* game = frmMain::get();
    for (int i = 1; i <= 5; ++i) {
        // The count column copies the main form's label of the same number, so it shows whatever
        // that form holds now.
        lblSpecial[i]->setText(game->lblSpecial[i]->text());
        lblPrice[i]->setText("$" + QString::number(m_prices[i]));
    }
    // Money is shown rounded to whole dollars: 123.6 reads as $124.
    lblMoney->setText("$" + QString::number(game->theGame.money, 'f', 0));
}

void frmBuy::buyReleased(int specNum, Qt::MouseButton button)
{
    game& g = frmMain::get()->theGame;
    // Any other button buys nothing, yet the specials are still updated and the labels refreshed.
    if (button == Qt::LeftButton)
        g.buySpecial(specNum, m_prices[specNum]);
    g.updateSpecials();
    populate();
}

} // namespace quorrick
