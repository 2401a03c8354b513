#pragma once
#include "lists/syncProgressWindow.h"

// "Copying Songs...": the progress of an MP3 player sync. Counters, bar, clock, tea and the
// Pause and Cancel buttons work as in every sync progress window (syncProgressWindow).
class frmSyncMP3 : public syncProgressWindow {
public:
    static frmSyncMP3* get();
    static bool exists();
    static void unload();

    // A middle-button press on any tea line starts the game (button 4 is the middle one).
    void lblTea_MouseDown(int i, int button) override;

    static QString teaName(int i);

protected:
    void cancelSync() override;

private:
    frmSyncMP3();
};
