#pragma once
#include "platform/batchThread.h"

// One outside process of the main program (see batchThread): the batch window is shown when
// "Show external processes" is checked at the launch, the main window's hourglass shows while
// the batch runs, and errors go to the debug log. Once the exit is confirmed no batch starts,
// and a running one is stopped.
class clsThread : public batchThread {
public:
    clsThread() = default;
    ~clsThread() override;

    // How a plugin script ended: as the last program it ran did ("exit N" of the script itself
    // is that program), that program not found, or unknown (the batch was stopped or ended from
    // outside before its result was kept, or the result could not be kept).
    enum class Result { Done, Failed, NotFound, Unknown };
    // Launches a plugin script (ripper, encoder) as launch() does, with lines after it that keep
    // its result; an "exit" of the script ends the script, not the batch.
    bool launchScript(const QString& script, double maxAgeInSeconds);
    // The result of the script launched so, once its batch has ended (isOpen is false).
    Result scriptResult();
    // Why a plugin's run is no success, for a message ("the encoder ended with an error"); empty
    // when it ended well.
    static QString failureText(Result result, const QString& plugin);

protected:
    bool batchShown() override;
    void busy(Busy state, const QString& strCommand) override;
    void logError(const QString& procedure, const QString& detail) override;
    bool ending() override;

private:
    QString m_resultFile;
};
