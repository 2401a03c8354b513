#pragma once
#include "game/dot.h"
#include "game/game.h"
#include "game/mainModule.h"
#include <gtest/gtest.h>
#include <QStringList>
#include <deque>

// A game with scripted rolls (each roll takes the next scripted number, or the
// lowest possible one when the script is used up) and scripted message boxes.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace quorrick;
        mainModule::setRoller([this](int a, int b) {
            rolls.push_back({a, b});
            if (script.empty())
                return a;
            const int r = script.front();
            script.pop_front();
            return r;
        });
        mainModule::setMsgBoxResponder([this](const QString& text, int, const QString& title) {
            asked << title + ": " + text;
            return answer;
        });
        g.show = [this](quorrick::game::part p) {
            if (p == quorrick::game::part::board)
                ++boardDrawings;
        };
    }
    void TearDown() override
    {
        quorrick::mainModule::setRoller({});
        quorrick::mainModule::setMsgBoxResponder({});
    }

    // Rolls of a given range made so far.
    int rollsOf(int a, int b) const
    {
        int n = 0;
        for (const auto& r : rolls)
            n += r.first == a && r.second == b;
        return n;
    }
    // The splotch at a stored position, or null.
    quorrick::dot* at(float X, float Y) const
    {
        for (int i = 1; i <= g.dotCount(); ++i)
            if (g.getDot(i)->X == X && g.getDot(i)->Y == Y)
                return g.getDot(i);
        return nullptr;
    }
    void expectNumbered() const
    {
        for (int i = 1; i <= g.dotCount(); ++i)
            EXPECT_EQ(g.getDot(i)->myNum, i);
    }

    quorrick::game g;
    std::deque<int> script;
    std::vector<std::pair<int, int>> rolls;
    QStringList asked;
    int answer = quorrick::mainModule::vbNo;
    int boardDrawings = 0;
};
