#pragma once
#include "platform/batchThread.h"

// One outside process of the main program (see batchThread): the batch window is shown when
// "Show external processes" is checked at the launch, the main window's hourglass shows while
// the batch runs, and errors go to the debug log. Once the exit is confirmed no batch starts,
// and a running one is stopped.
class clsThread : public batchThread {
protected:
    bool batchShown() override;
    void busy(Busy state, const QString& strCommand) override;
    void logError(const QString& procedure, const QString& detail) override;
    bool ending() override;
};
