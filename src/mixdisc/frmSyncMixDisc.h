#pragma once
#include "lists/syncProgressWindow.h"

// "Copying Songs...": the progress of a mix disc sync. Counters, bar, clock, tea and the Pause
// and Cancel buttons work as in every sync progress window (syncProgressWindow); a press on the
// tea lines does nothing here.
class frmSyncMixDisc : public syncProgressWindow {
public:
    static frmSyncMixDisc* get();
    static bool exists();
    static void unload();

    // The tea names, 0 to 10.
    static QString teaName(int i);

protected:
    void cancelSync() override;

private:
    frmSyncMixDisc();
};
