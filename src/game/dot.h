#pragma once
// One splotch on the board.

namespace quorrick {

class game;

class dot {
public:
    enum type { normal = 0, volatileDot = 1, runny = 2, cleansing = 3, infectious = 4 };

    explicit dot(game* owner) : m_game(owner) {}

    float X = 0;      // stored position in twips: the placed point minus 120
    float Y = 0;
    int colour = 0;   // 0 the player, 1 to 5 the computer players
    int dotType = normal;
    int myNum = 0;    // position in the splotch list, kept current by the list

    // Runs the splotch's special: each second (opponentKill false) or when it
    // is attacked (opponentKill true). On an attack the answer tells whether
    // the splotch is to be removed.
    bool doSpecial(bool opponentKill);

private:
    void explode();
    void roam();
    void infect();
    void cleanse();

    game* m_game;
    bool m_exploding = false;
};

} // namespace quorrick
