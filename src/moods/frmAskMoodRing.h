#pragma once
#include "platform/PictureBox.h"
#include <QLabel>
#include <QWidget>
#include <array>

// "Use Mood Ring?": asked before a random fill unless the settings hold a standing answer.
class frmAskMoodRing : public QWidget {
    Q_OBJECT
public:
    static frmAskMoodRing* get();
    static bool exists();
    static void unload();

    // The list to fill: 1 MP3 Player, 2 Mix Disc, 3 Playlist.
    unsigned char mode = 0;

    QLabel* Label1 = nullptr;
    std::array<PictureBox*, 5> pb{}; // "Always", "Yes", "No", "Never", "What is it?"

    // Asks for a fill of a list: shows the question modally, or acts at once on a standing answer.
    static void ask(unsigned char mode);

    // Acts on a standing answer and places the window; false when the question is already answered.
    bool activate();
    // The release of a mouse button on button i (button 1 is the left one).
    void pb_MouseUp(int i, int button);

private:
    explicit frmAskMoodRing(QWidget* parent = nullptr);
    void useMoodRing();
    void plainFill();
};
