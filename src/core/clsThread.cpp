/*
 * Runs the main program's batches on top of batchThread. Its overrides tie each batch to the
 * settings window's "Show external processes" box, the main window's hourglass, the error log and
 * the program's end. launchScript wraps a plugin script in lines that write its outcome to a file
 * of its own, and scriptResult reads and deletes that file once the batch has ended. batchPace and
 * runCopyBatch run a sync's copies batch by batch, and each batch's time sets the size of the
 * next.
 */
#include "core/clsThread.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/appLinks.h"
#include "core/toolBox.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/fs.h"
#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QRegularExpression>

clsThread::~clsThread()
{
    // While the batch is still open its file is left alone; launchScript also handed the name to
    // removeWhenEnded.
    if (!m_resultFile.isEmpty() && !isOpen())
        fs::remove(m_resultFile);
}

// Read at each launch; get() builds the settings window if it does not exist yet.
bool clsThread::batchShown() { return frmSettings::get()->chkShowBat->isChecked(); }

void clsThread::busy(Busy state, const QString& strCommand)
{
    switch (state) {
    case Busy::Started: {
        QLabel* hourglass = appLinks::get().hourglass();
        // A maxAge of 0 or less reads as no timeout; 300 gives "Will timeout after 300 seconds."
        hourglass->setToolTip("Thread Command:[" + strCommand + "] " +
                                       (maxAge > 0 ? "Will timeout after " + rt::str(maxAge) + " seconds."
                                                   : QString("Will never time out")));
        hourglass->show();
        break;
    }
    case Busy::Looked:
        appLinks::get().paintHourglass();
        break;
    case Busy::Ended:
        // At the program's end the main window may already be gone, so the hourglass is hidden
        // only while it exists.
        if (appLinks::get().mainWindowExists())
            appLinks::get().hourglass()->hide();
        break;
    }
}

void clsThread::logError(const QString& procedure, const QString& detail)
{
    mainModule::logError("clsThread." + procedure, detail);
}

bool clsThread::ending() { return batchThread::ending() || appLinks::get().programEnding(); }

bool clsThread::launchScript(const QString& script, double maxAgeInSeconds)
{
    if (!m_resultFile.isEmpty())
        fs::remove(m_resultFile);
    // Named apart from every other run's: the program's end removes what a run leaves ("~*.lst").
    m_resultFile = App::Path() + "\\~pluginResult" + toolBox::makeRandomID() + ".lst";
    // Removed again, so that a file that already has this name can never be read as this run's
    // result.
    fs::remove(m_resultFile);
    removeWhenEnded({m_resultFile});
    // An "exit" of the script ends the script, not the batch (whose last lines remove its lock).
    return launch(batchText::withResult(script, m_resultFile, "vqScript"), maxAgeInSeconds);
}

clsThread::Result clsThread::scriptResult()
{
    // Also Unknown while the batch runs, or when it was stopped or lost, so the file is read only
    // after the script could write it.
    if (m_resultFile.isEmpty() || isOpen() || stopped() || lost())
        return Result::Unknown;
    QStringList said;
    textfile::readLines(m_resultFile, said, fs::cap::kSmall);
    fs::remove(m_resultFile);
    // Only the first line counts; when no line was read, value(0) gives an empty text, which maps
    // to Unknown.
    const QString result = said.value(0).trimmed();
    return result == u"done"        ? Result::Done
           : result == u"failed"    ? Result::Failed
           : result == u"not found" ? Result::NotFound
                                    : Result::Unknown;
}

QString clsThread::failureText(Result result, const QString& plugin)
{
    switch (result) {
    case Result::Done: return QString();
    case Result::Failed: return "the " + plugin + " ended with an error";
    case Result::NotFound: return "the " + plugin + " program was not found";
    case Result::Unknown: break;
    }
    return "the " + plugin + " did not run to its end";
}

void batchPace::ran(size_t songs, qint64 bytes, qint64 ms)
{
    // At least 1 ms, so a batch that took no measurable time does not divide by zero.
    const double seconds = static_cast<double>(std::max<qint64>(ms, 1)) / 1000;
    const auto paced = [seconds](double done, double last, double least, double most) {
        // The new pace is this batch's rate per second, kept within half and eight times the last
        // pace and within the bounds. For example, from a pace of 1, one song in 100 ms is 10 per
        // second, clamped to 8.
        return std::clamp(done / seconds, std::max(last / 2, least), std::min(last * 8, most));
    };
    m_songs = std::floor(paced(static_cast<double>(songs), m_songs, kFirstSongs, kMostSongs));
    m_bytes = paced(static_cast<double>(bytes), m_bytes, kFirstBytes, kMostBytes);
}

void runCopyBatch(batchPace& pace, const QStringList& lines, qint64 bytes,
                  const std::function<QString(size_t)>& look, const std::function<void(size_t, bool)>& settle)
{
    QElapsedTimer took;
    took.start();
    {
        // Destroyed at the block's end, before the copies are looked at; a batch that fails to
        // launch is not waited for.
        clsThread t;
        if (t.launch(lines.join("\r\n"), 300))
            t.wait();
    }
    pace.ran(static_cast<size_t>(lines.size()), bytes, took.elapsed());
    const commandHold held;
    std::vector<size_t> found;
    QStringList targets;
    for (size_t i = 0; i < static_cast<size_t>(lines.size()); ++i) {
        // The window answers at most once every 20 ms of this loop.
        if (msSinceEvents() >= 20)
            doEvents();
        if (const QString target = look(i); !target.isEmpty()) {
            found.push_back(i);
            targets << target;
        }
    }
    // One flush for all the copies found; the paths it gives back count as not on disk.
    const QStringList failed = targets.isEmpty() ? QStringList() : fs::syncFiles(targets, [] { doEvents(); });
    const QSet<QString> notOnDisk(failed.begin(), failed.end());
    for (qsizetype k = 0; k < targets.size(); ++k) {
        if (msSinceEvents() >= 20)
            doEvents();
        // found and targets grow in step, so k maps back to the copy's line index.
        settle(found[static_cast<size_t>(k)], !notOnDisk.contains(targets[k]));
    }
}
