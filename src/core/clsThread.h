#pragma once
#include <QString>

// One outside process: a batch file in the program folder, run by the command processor,
// with a lock file that the batch deletes as its last step. Create it, launch once, then poll
// isOpen() while letting the message loop run.
class clsThread {
public:
    QString id;                 // names "~" + id + ".lck" and "thread" + id + ".bat"
    double maxAge = 0;          // seconds; 0 or less: never times out
    int lastLookSecond = 0;     // second of the day of the last look at the lock file
    int waitStartSecond = 0;    // second of the day at which the current wait began

    // Writes the lock and batch files and starts the batch. False (logged, files removed)
    // when the files cannot be written or the command processor cannot be started.
    bool launch(const QString& strCommand, double maxAgeInSeconds);
    // True while the batch runs. Looks at the lock file at most once a second.
    bool isOpen();

private:
    QString makeID();
    void cleanUp();
    bool start(bool shown);
    QString lockFile() const;
    QString batchFile() const;

    // The wait is measured on a monotonic clock, so a wait across midnight is not overdue.
    qint64 m_waitStartTick = 0;
};
