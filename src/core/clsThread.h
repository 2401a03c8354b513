#pragma once
#include "platform/batchThread.h"
#include <functional>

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

// How many copies the next batch of a sync holds. The first batch holds one song, so that the
// first copy is seen at its place at once; each next one holds as many songs and bytes as the
// last one's pace copies in about a second, at most eight times and at least half the last
// one's, so that on a fast disk and on a slow player alike a batch, and so a Cancel's wait,
// lasts about a second.
class batchPace {
public:
    // True when a batch of `songs` songs of `bytes` bytes in all is full.
    bool full(size_t songs, qint64 bytes) const
    {
        return static_cast<double>(songs) >= m_songs || static_cast<double>(bytes) >= m_bytes;
    }
    // A batch of `songs` songs of `bytes` bytes ran in `ms` milliseconds.
    void ran(size_t songs, qint64 bytes, qint64 ms);

private:
    static constexpr double kFirstSongs = 1, kMostSongs = 16384;
    static constexpr double kFirstBytes = 4.0 * 1048576, kMostBytes = 4.0 * 1073741824;
    double m_songs = kFirstSongs, m_bytes = kFirstBytes;
};

// One batch of a sync's copies: runs its lines (a copy a line) and paces the next batch by it;
// then, as the window answers and the user's commands wait (so that the list stands as the
// batch found it), looks at each copy (`look(i)` gives the path of copy i when it is there whole
// and ready, "" when it is not), puts the copies found on their disk in one flush, and tells
// each of them whether the disk holds it (`settle(i, onDisk)`): only then is its song copied.
void runCopyBatch(batchPace& pace, const QStringList& lines, qint64 bytes,
                  const std::function<QString(size_t)>& look, const std::function<void(size_t, bool)>& settle);
