#pragma once
// The shop: buys specials with the money of the game window.
#include <QDialog>
#include <array>

class QLabel;

namespace quorrick {

class labelButton;

class frmBuy : public QDialog {
    Q_OBJECT
public:
    static frmBuy* get();
    static void unload();

    // Price of special 1 to 5.
    static int price(int specNum);

    std::array<QLabel*, 6> imgSpecial{}, lblSpecial{}, lblDescription{}, lblPrice{}; // 1 to 5
    std::array<labelButton*, 6> lbcBuy{};
    QLabel* lblMoney;
    labelButton* lbcDone;

    void populate();
    // A release of `button` on BUY of special i.
    void buyReleased(int specNum, Qt::MouseButton button);

private:
    frmBuy();
    std::array<int, 6> m_prices{};
};

} // namespace quorrick
