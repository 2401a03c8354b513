/*
 * Asks, in one shared tool window, whether a random fill of list mode 1, 2 or 3 should use the
 * Mood Ring. ask waits for any open question, stores the mode and calls activate. activate either
 * acts at once on the standing answer held in the settings window or places the window and lets
 * ask show it modally. A button release then opens the Mood window for that mode or fills the list
 * plainly. Always and Never also save their answer, so later asks skip the window.
 */
#include "moods/frmAskMoodRing.h"
#include "platform/Application.h"
#include "platform/faces.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/frmImages.h"
#include "mainwindow/frmMain.h"
#include "mixdisc/mixDiscMan.h"
#include "moods/frmMood.h"
#include "platform/dialogs.h"
#include "platform/questions.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "players/mp3man.h"
#include "playlist/playlistMan.h"

namespace {
// The one window, created by get on first use and deleted by unload.
frmAskMoodRing* g_instance = nullptr;

// Mode 1 fills the MP3 Player, 2 the Mix Disc and 3 the Playlist; any other mode fills nothing.
void fillList(unsigned char mode, bool useMoodRing)
{
    switch (mode) {
    case 1:
        mp3man::pickRandomSongs(useMoodRing);
        break;
    case 2:
        mixDiscMan::pickRandomSongs(useMoodRing);
        break;
    case 3:
        playlistMan::pickRandomSongs(useMoodRing);
        break;
    default:
        break;
    }
}
}

frmAskMoodRing* frmAskMoodRing::get()
{
    if (!g_instance)
        g_instance = new frmAskMoodRing();
    return g_instance;
}

bool frmAskMoodRing::exists() { return g_instance != nullptr; }

void frmAskMoodRing::unload()
{
    Application::deleteWindow(std::exchange(g_instance, nullptr));
}

frmAskMoodRing::frmAskMoodRing(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("frmAskMoodRing");
    setWindowTitle("Use Mood Ring?");
    QFont f = faces::font("Comic Sans MS", 9);
    f.setBold(true);
    setFont(f);
    setFixedSize(ui::px(4680), ui::px(1335));

    Label1 = new QLabel("Would you like to use the Mood Ring?", this);
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setAlignment(Qt::AlignCenter);
    ui::place(Label1, 120, 120, 4365, 315);

    // Index i links a caption, its place, pb[i] and case i of pb_MouseUp; only "What is it?" (i 4)
    // takes button image 3.
    const char* captions[5] = {"Always", "Yes", "No", "Never", "What is it?"};
    const int places[5][3] = {{120, 600, 915}, {1080, 600, 915}, {2640, 600, 915}, {3600, 600, 915}, {1440, 960, 1665}};
    for (int i = 0; i < 5; ++i) {
        PictureBox* b = new PictureBox(this);
        pb[static_cast<size_t>(i)] = b;
        ui::place(b, places[i][0], places[i][1], places[i][2], 255);
        b->setFont(f);
        b->setPicture(frmImages::get()->imgButton[i == 4 ? 3 : 0]);
        toolBox::printCentered(b, captions[i]);
        // A left press draws the button raised; pb_MouseUp lowers it on any release.
        connect(b, &PictureBox::mouseDown, this, [b](int button, int, int, int) {
            if (button == 1)
                b->setRaised(true);
        });
        connect(b, &PictureBox::mouseUp, this, [this, i](int button, int, int, int) { pb_MouseUp(i, button); });
    }
}

void frmAskMoodRing::ask(unsigned char listMode)
{
    // A question open now is answered first: the window and its mode are that question's.
    if (!questions::awaitTurn())
        return;
    frmAskMoodRing* w = get();
    // The mode is set before activate, which may fill the list at once from a standing answer.
    w->mode = listMode;
    if (w->activate())
        questions::askModal(w);
}

bool frmAskMoodRing::activate()
{
    frmSettings* s = frmSettings::get();
    // Option 1 is the standing "always" and option 2 the standing "never", the same ones
    // pb_MouseUp checks.
    if (s->opnUseMoodRing[1]->isChecked()) {
        useMoodRing();
        return false;
    }
    if (s->opnUseMoodRing[2]->isChecked()) {
        plainFill();
        return false;
    }
    frmMain* m = frmMain::get();
    PictureBox* sub = m->pbSubMenu[0];
    // Beside the main window's first submenu button, 240 units to its right and level with its
    // top.
    move(m->x() + sub->x() + sub->width() + ui::px(240), m->y() + sub->y());
    return true;
}

void frmAskMoodRing::useMoodRing()
{
    hide();
    frmMood* mood = frmMood::get();
    // The Mood window fills the same list that this question was asked for.
    mood->mode = mode;
    dialogs::showModal(mood);
}

void frmAskMoodRing::plainFill()
{
    hide();
    fillList(mode, false);
}

void frmAskMoodRing::pb_MouseUp(int i, int button)
{
    // Indexes outside the five buttons are ignored before pb is read.
    if (i < 0 || i > 4)
        return;
    pb[static_cast<size_t>(i)]->setRaised(false);
    if (button != 1)
        return;
    frmSettings* s = frmSettings::get();
    switch (i) {
    case 0:
        // Always checks the setting and saves it, so later asks act without showing the window.
        s->opnUseMoodRing[1]->setChecked(true);
        registry::saveSetting("velloquin", "randomizing", "useMoodRing", "always");
        useMoodRing();
        break;
    case 1:
        useMoodRing();
        break;
    case 2:
        plainFill();
        break;
    case 3:
        s->opnUseMoodRing[2]->setChecked(true);
        registry::saveSetting("velloquin", "randomizing", "useMoodRing", "never");
        plainFill();
        break;
    case 4:
        // Help leaves the question open and unanswered.
        mainModule::showHelp("moodRing");
        break;
    }
}
