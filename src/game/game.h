#pragma once
// The rules of the game: the splotch list, placement and attacks, energy,
// the specials and their stock, the rounds with their clock, the computer
// players and the money. The game window draws what this holds and feeds it
// the player's mouse and keys; nothing here paints.
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace quorrick {

class dot;

class game : public QObject {
    Q_OBJECT
public:
    game();
    ~game() override;

    // Board geometry, twips.
    static constexpr float minX = 150, maxX = 6300, minY = 150, maxY = 4000;
    static constexpr float dotOffset = 120; // half the splotch picture
    static constexpr int colours = 6;
    static constexpr int playerColour = 0;

    // Mouse buttons as the input handlers take them.
    enum { leftButton = 1, rightButton = 2, middleButton = 4 };
    static constexpr int ctrlKey = 17;

    // What the window has to show again.
    enum class part { board, energy, specials, level, time, money, tip, pause };
    std::function<void(part)> show;
    // Shows the shop and returns when it is closed.
    std::function<void()> openShop;

    // ---- Splotch list (1-based)
    int dotCount() const { return int(m_dots.size()); }
    dot* getDot(int dotNum) const;
    // Appends a splotch at a stored position; no rule is applied.
    dot* appendDot(int colour, float X, float Y, int dotType);
    void clearDots();

    // ---- Placement and attacks
    void addDot(float x, float y, int colour, int newType, bool asSpecial);
    void killDot(int dotNum);
    // Counts the splotches of each colour and has the window draw the board.
    void redrawBoard();
    // Splotches of a colour at the last drawing, and their share in percent.
    int count(int colour) const { return m_counts[colour]; }
    int share(int colour) const;

    // ---- Energy, 0 to 100
    int energy = 100;
    void spendEnergy();
    void showEnergy();

    // ---- Player input (points in twips on the canvas)
    void mouseDown(int button, float x, float y);
    void mouseMove(int buttons, float x, float y);
    void mouseUp();
    void keyDown(int keyCode);
    void keyUp(int keyCode);
    bool buttonDown = false;
    bool ctrlHeld = false;
    float lastX = 0, lastY = 0;

    // ---- Specials 1 to 5 (5 is the energy refill)
    int nextSpecial() const { return m_nextSpecial; }
    void setNextSpecial(int newSpecial);
    int getSpecial(int specNum) const;
    void addSpecial(int specNum);
    void updateSpecials();
    // Buys one of a special when the money reaches the price.
    bool buySpecial(int specNum, int price);
    static constexpr int maxStock = 255;

    // ---- Pause
    bool paused = false;
    void setPaused(bool pause);

    // ---- Rounds
    int level = 0;
    int roundTime = 0;
    int computerPlayers = 1;
    int movesPerTick = 1;
    double money = 0;
    QString tipText;
    void startRound();
    void endRound();
    void aiMove(int colour);
    void showRandomTip();
    // Handlers of the round clock and of the computer players' timer.
    void tick();
    void aiTick();
    // Energy the clock gives back each second at a level.
    static int regeneration(int level);
    static int roundSeconds(int level);

    QTimer tmrTick;
    QTimer tmrAImove;

    static const QStringList& tips();

private:
    void showPart(part p);
    int indexOf(const dot* d) const;

    std::vector<std::shared_ptr<dot>> m_dots;
    std::array<int, colours> m_counts{};
    std::array<int, 6> m_stock{};
    int m_nextSpecial = 0;
    bool m_aiBusy = false;
    int m_round = 0; // counts the rounds started
};

} // namespace quorrick
