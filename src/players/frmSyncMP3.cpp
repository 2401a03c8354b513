/*
 * Makes the one "Copying Songs..." progress window for an MP3 player sync, laid out through
 * syncProgressWindow with positions in twips and the eleven tea names. mp3man::finishSync unloads
 * it when a sync ends. A middle-button press on a tea line launches the game. Cancel is passed on
 * to finishSync as a cancelled sync.
 */
#include "players/frmSyncMP3.h"
#include "core/mainModule.h"
#include "players/mp3man.h"
#include <utility>

namespace {
frmSyncMP3* g_instance = nullptr;

const std::array<const char*, 11> kTeaNames = {
    "Chai Spice", "Camomile", "Green Tea",  "Earl Grey",  "Irish Breakfast", "Rosehip", "Yorkshire Harrogate",
    "Ginger",     "Peppermint", "Darjeeling", "... Actually, maybe a coffee instead"};
}

frmSyncMP3* frmSyncMP3::get()
{
    if (!g_instance)
        g_instance = new frmSyncMP3();
    return g_instance;
}

bool frmSyncMP3::exists() { return g_instance != nullptr; }

void frmSyncMP3::unload()
{
    // The pointer is cleared first, so a later get() builds a new window even while this one is
    // still waiting for its deferred unload.
    if (frmSyncMP3* w = std::exchange(g_instance, nullptr))
        w->unloadLater();
}

QString frmSyncMP3::teaName(int i)
{
    // Indices 0 to 10 give the eleven names; any other index gives an empty string.
    return i >= 0 && i <= 10 ? QString(kTeaNames[static_cast<size_t>(i)]) : QString();
}

// The grid on the right with its row captions to its left; the tea lines at the bottom left.
frmSyncMP3::frmSyncMP3()
    : syncProgressWindow("frmSyncMP3", {.bar = {180, 120},
                                        .grid = {3420, 1140},
                                        .rowCaptionLeft = 2700,
                                        .rowCaptions = {"Songs:", "MB:", "Time:"},
                                        .rowCaptionAlign = Qt::AlignRight,
                                        .captionBorder = false,
                                        .buttons = {4200, 2160},
                                        .tea = {60, 2160},
                                        .teaAlign = Qt::AlignLeft,
                                        .clock = {5040, 2520},
                                        .clockAlign = Qt::AlignRight,
                                        .teaNames = kTeaNames})
{
    // White is set as the window's text colour, which child labels that keep the inherited palette
    // use too.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
}

void frmSyncMP3::lblTea_MouseDown(int, int button)
{
    if (button == 4)
        mainModule::launchGame();
}

// finishSync does nothing when no sync is running; otherwise it ends the sync as cancelled and
// unloads this window.
void frmSyncMP3::cancelSync() { mp3man::finishSync(true); }
