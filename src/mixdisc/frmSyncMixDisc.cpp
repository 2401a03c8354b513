#include "mixdisc/frmSyncMixDisc.h"
#include "mixdisc/mixDiscMan.h"
#include <utility>

namespace {
frmSyncMixDisc* g_instance = nullptr;

const std::array<const char*, 11> kTeaNames = {
    "Chai Spice", "Camomile",   "Green",      "Earl Grey", "Irish Breakfast", "Rosehip", "Yorkshire Harrogate",
    "Ginger",     "Peppermint", "Darjeeling", "... Actually, maybe a coffee instead"};
}

frmSyncMixDisc* frmSyncMixDisc::get()
{
    if (!g_instance)
        g_instance = new frmSyncMixDisc();
    return g_instance;
}

bool frmSyncMixDisc::exists() { return g_instance != nullptr; }

void frmSyncMixDisc::unload()
{
    if (frmSyncMixDisc* w = std::exchange(g_instance, nullptr))
        w->unloadLater();
}

QString frmSyncMixDisc::teaName(int i)
{
    return i >= 0 && i <= 10 ? QString(kTeaNames[static_cast<size_t>(i)]) : QString();
}

// Mirrored: the grid on the left with its row captions to its right, the buttons and the clock
// at the bottom left, the tea lines on the right. The window sets no text colour of its own.
frmSyncMixDisc::frmSyncMixDisc()
    : syncProgressWindow("frmSyncMixDisc", {.bar = {300, 300},
                                            .grid = {150, 1080},
                                            .rowCaptionLeft = 3030,
                                            .rowCaptions = {":Songs", ":MB", ":Time"},
                                            .rowCaptionAlign = Qt::AlignLeft,
                                            .captionBorder = true,
                                            .buttons = {180, 2100},
                                            .tea = {2280, 2040},
                                            .teaAlign = Qt::AlignRight,
                                            .clock = {180, 2460},
                                            .clockAlign = Qt::AlignLeft,
                                            .teaNames = kTeaNames})
{
}

void frmSyncMixDisc::cancelSync() { mixDiscMan::finishSync(true); }
