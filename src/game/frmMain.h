#pragma once
// The game window: the canvas, the share bars, the energy bar, the specials,
// the level, time and money, the Pause button and the tip line.
#include "game/game.h"
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>

class QLabel;

namespace quorrick {

class labelButton;

class frmMain : public QWidget {
    Q_OBJECT
public:
    static frmMain* get();
    static void unload();

    game theGame;

    QLabel* picCanvas;
    std::array<QLabel*, 6> lblPcentBack{}, lblPcent{}, lblPcentText{};
    QLabel* Label1;
    QLabel* lblEnergyBack;
    QLabel* lblEnergy;
    QLabel* lblEnergyText;
    std::array<QLabel*, 6> imgSpecial{}, lblSpecial{}; // 1 to 5
    QLabel* lblRoundNum;
    QLabel* lblRoundTime;
    QLabel* lblMoney;
    labelButton* lbcPause;
    QLabel* lblTip;
    QTimer tmrEndProgram;

    int shutdownStage = 0;

    void redrawBoard();
    void updateShares();
    void showEnergy();
    void updateSpecials();
    void setPaused(bool pause);
    // One tick of the shut-down timer.
    void endProgramTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmMain();
    void showPart(game::part p);
    void openShop();

    QPixmap m_background;
    std::array<QPixmap, 5> m_icons;
};

} // namespace quorrick
