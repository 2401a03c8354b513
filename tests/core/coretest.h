#pragma once
#include "support/fixture.h"
#include <QString>

// The core's tests: a fixed clock that the status bar fade moves on by 10 ms a grey, the
// lists clean, and every window the core loads unloaded afterwards.
class CoreTest : public VqTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets a log level (0 everything, 1 errors, 2 nothing) in the settings dialog and the store.
    void setLogLevel(int level);
    // Sets a checkbox setting both in the store and in the dialog's control.
    static void setCheckbox(const QString& section, const QString& key, class QCheckBox* box, bool on);
    // debug.log of the program folder.
    QByteArray debugLogBytes() const;
    // Lets deferred deletions run (windows that unload themselves when closed).
    static void flushDeletes();
};
