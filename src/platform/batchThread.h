#pragma once
#include <QString>
#include <QStringList>
#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

// One outside process: a batch file in the program folder, run by the command processor,
// with a lock file that the batch deletes as its last step. One object a run: launch once,
// then wait(), or poll isOpen() through waitWhile when something else may end the wait too.
//
// Both programs run their batches this way; each gives its own class on top of this one.
// By default the batch window is always shown, nothing is logged and there is no busy
// indicator; a program changes that through the hooks below.
class batchThread {
public:
    QString id;                 // names "~" + id + ".lck" and "thread" + id + ".bat"
    double maxAge = 0;          // seconds; 0 or less: never times out
    int lastLookSecond = 0;     // second of the day of the last look at the lock file
    int waitStartSecond = 0;    // second of the day at which the current wait began

    batchThread();
    virtual ~batchThread();
    batchThread(const batchThread&) = delete;
    batchThread& operator=(const batchThread&) = delete;

    // Writes the lock and batch files and starts the batch. False (files removed) when the
    // files cannot be written or the command processor cannot be started, or when the program
    // has ended.
    bool launch(const QString& strCommand, double maxAgeInSeconds);
    // True while the batch runs: until its lock file is gone and its command processor (a child
    // of this process) has ended. Looks at the lock file and at the command processor once a
    // second, and at once when the file system tells that the lock file changed (the batch
    // deleted it) or the command processor ends: a wait ends as soon as the batch does, also
    // when the processor ended without deleting the lock file (see lost).
    bool isOpen();
    // Waits until the batch has ended (isOpen is false), sleeping in the message loop between
    // the looks at the lock file. A wait that the program's end cut short stops the batch.
    void wait();
    // Ends the batch now: the command processor and every program it started are ended, and
    // the lock and batch files removed. The wait returns at its next look.
    void stop();
    // True when the batch did not run to its end: it was stopped (stop, endAll, the cancelled
    // question) or the program ended while it ran. What it was to make is then not whole.
    bool stopped() const;
    // True when the command processor ended before the batch's last line: it was ended from
    // outside (killed, its window closed) or the batch held an "exit"; or a signal ended it. The
    // wait ended then, and the programs the batch started were ended; what it was to make may
    // not be whole. Only that end tells: a batch whose processor still runs is never judged
    // lost, however long it takes.
    bool lost() const;
    // Ends every batch of this program that is still running, waited for or not, as stop does.
    // The program's exit calls it once it is decided; no batch starts after it (see ending).
    static void endAll();
    // Files the batch makes that are of no use unless it runs to its end (a download's part
    // file and log). The program's end (endAll) removes them with the lock and batch files: the
    // code that waits for the batch may not run again then. Given before the launch.
    void removeWhenEnded(const QStringList& files);

    // True when the file (a lock file "~ID.lck" or a batch file "threadID.bat" of the program
    // folder) belongs to a batch that runs, of this run or of another copy of the program: its
    // lock file is held. Only the files of ended batches may be removed.
    static bool inUse(const QString& file);

    QString lockFile() const;
    QString batchFile() const;

protected:
    enum class Busy { Started, Looked, Ended };
    // Whether the batch window is shown at a launch.
    virtual bool batchShown() { return true; }
    // The busy indicator: the batch started, the lock file was looked at, the batch ended.
    virtual void busy(Busy, const QString& strCommand) { (void)strCommand; }
    // An error of one of this class's procedures ("makeID", "launch").
    virtual void logError(const QString& procedure, const QString& detail)
    {
        (void)procedure;
        (void)detail;
    }
    // The caption of the question about an overdue batch.
    virtual QString questionTitle() const { return QStringLiteral("Velloquin"); }
    // The program is ending: no batch starts, and a running one is stopped at its next look.
    // By default once the program has ended (Application::programEnded).
    virtual bool ending();

public:
    // One run of a batch, known to the program until the batch has ended.
    struct Run;

private:
    QString makeID();
    void cleanUp();
    bool start(bool shown);
    void watchProcessor();

    QString m_command;
    QStringList m_workFiles;
    std::shared_ptr<Run> m_run; // the command processor (or the terminal it runs in) of this run
    // The wait is measured on a monotonic clock, so a wait across midnight is not overdue.
    qint64 m_waitStartTick = 0;
    // Watches the lock file and the command processor (and the terminal it runs in) while the
    // batch runs; set when one of them changed since the last look.
    std::unique_ptr<QFileSystemWatcher> m_lockWatch;
    std::unique_ptr<QSocketNotifier> m_processorWatch;
    std::unique_ptr<QSocketNotifier> m_terminalWatch;
    bool m_lookNow = false;
};
