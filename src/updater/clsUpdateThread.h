#pragma once
#include "platform/batchThread.h"

// One outside process of the updater (see batchThread): its batch window is always shown,
// there is no busy indicator and nothing is logged.
class clsUpdateThread : public batchThread {
protected:
    QString questionTitle() const override;
};
