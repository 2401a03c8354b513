#include "core/mainModule.h"
#include "core/appLinks.h"
#include "core/frmLog.h"
#include "core/frmSettings.h"
#include "core/toolBox.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/appPath.h"
#include "platform/MediaPlayer.h"
#include "platform/drives.h"
#include "platform/osVersion.h"
#include "platform/questions.h"
#include "platform/events.h"
#include "platform/FlexGrid.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/textfile.h"
#include "platform/typedPath.h"
#include <QStringBuilder>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QDir>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#include <memory>
#include <deque>
#include <optional>
#include <vector>
#include <cmath>

namespace mainModule {
namespace {
// The build's version, so the version is known before Main runs (tests, tools).
QString g_progVer = QString::number(VQ_VERSION_MAJOR) + "." + QString::number(VQ_VERSION_MINOR) + "." +
                    QString::number(VQ_VERSION_REVISION);
QString g_osName;
bool g_inLog = false;
bool g_startupUpdateCheck = false;
int g_lastTip = 0;
std::function<void(int)> g_fadeHook;
quint64 g_fadeTicks = 0; // times a fade's timer has woken it
QStringList g_genres;

constexpr qint64 kDebugLogCap = 5 * 1024 * 1024;

QString debugLogFile() { return App::Path() + "\\debug.log"; }

// The debug log, held open from line to line, its form read when it is opened (see
// textfile::Appender). Another program folder (tests) has a log of its own.
textfile::Appender& logFile()
{
    static std::unique_ptr<textfile::Appender> file;
    const QString path = debugLogFile();
    if (!file || file->path() != path)
        file = std::make_unique<textfile::Appender>(path);
    return *file;
}

// The lines of the debug log gathered while a batch lives, how many batches live, and since
// when the lines gathered have not been written.
int g_logBatches = 0;
QString g_batchedLog; // whole lines, each ended by CR LF
QElapsedTimer g_batchedSince;

// The errors of the step a batch is, that it may meet for many files alike: how many of each
// kind it met, in the order first met. The first few of a kind are written, the rest counted.
constexpr int kAlikeWritten = 10;
struct Alike {
    QString kind;
    qint64 count = 0;
};
std::vector<Alike> g_alike;
QHash<QString, size_t> g_alikeAt;

void writeBatchedLog()
{
    if (!g_batchedLog.isEmpty())
        logFile().append(textfile::splitLines(g_batchedLog)); // a failed write is dropped
    g_batchedLog.resize(0); // its room stays for the next lines of the batch
}

// Adds a line to the batch, written once enough has gathered.
void addToBatch(const QString& message)
{
    if (g_batchedLog.isEmpty())
        g_batchedSince.start();
    g_batchedLog += rt::timeText() % u": " % message % u"\r\n";
    if (g_batchedLog.size() >= 128 * 1024)
        writeBatchedLog();
}

// The count of each kind met more often than its lines were written, as one line each.
void addAlikeCounts()
{
    for (const Alike& a : g_alike)
        if (a.count > kAlikeWritten)
            addToBatch(a.kind + " (" + QString::number(a.count - kAlikeWritten) +
                       " more like this in the same step, not written one by one)");
    g_alike.clear();
    g_alikeAt.clear();
}

// The seconds-since-midnight clock as single-precision text with 7 significant digits.
QString clockText() { return QString::number(static_cast<float>(rt::timer()), 'g', 7); }

void setGrey(QLabel* lb, int g)
{
    QPalette p = lb->palette();
    p.setColor(QPalette::WindowText, QColor(g, g, g));
    lb->setPalette(p);
}

int g_statusSerial = 0; // counts the status messages given
bool g_starting = false; // the program's start runs
// The status line that keeps the program's last message ("Goodbye!"): later messages only go to
// the status log.
QPointer<QLabel> g_finalLine;
// Runs from the moment the message on the status line stands in full (its fade ended, or it was
// put without one).
QElapsedTimer g_settled;
// How long a message stands in full before the start-up tip may take its place.
constexpr int kReadingMsecs = 3000;

// The fade of the status line: the text it shows goes out to white, the new text comes and goes
// in to (nearly) black, one grey each time the clock shows another value. A timer drives it, so
// the caller goes on at once and nothing of the program runs inside its call. A message given
// while a fade runs takes the place of the one still to come; the last one given stays.
class StatusFade : public QObject {
public:
    explicit StatusFade(QLabel* label) : QObject(label), m_label(label)
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start(const QString& text, int serial, int step)
    {
        m_step = step;
        m_next = text;
        m_nextSerial = serial;
        m_hasNext = true;
        m_seen = m_label->text();
        if (m_phase == Idle) {
            m_phase = Out;
            setGrey(0);
            m_timer.start();
        } else if (m_phase == In) {
            m_phase = Out; // back out from the grey it stands at
        }
    }

    // Ends the fade where it stands; the label keeps its text.
    void stop()
    {
        m_timer.stop();
        m_phase = Idle;
        m_hasNext = false;
    }

    // A message of serial first to last that has not been shown yet is not shown: the text the
    // line shows fades back in.
    void withdraw(int first, int last)
    {
        if (m_phase != Out || !m_hasNext || m_nextSerial < first || m_nextSerial > last)
            return;
        m_hasNext = false;
        m_phase = In;
    }

    bool running() const { return m_phase != Idle; }

private:
    enum Phase { Idle, Out, In };

    void setGrey(int g)
    {
        m_grey = g;
        ::mainModule::setGrey(m_label, g);
        m_clockAtGrey = clockText();
        m_sinceGrey.start();
    }

    void tick()
    {
        ++g_fadeTicks;
        // A text put into the line by other means meanwhile (a progress count) is newer than the
        // message: it stays, in black, and the fade ends.
        if (m_label->text() != m_seen) {
            stop();
            ::mainModule::setGrey(m_label, 0);
            return;
        }
        // A clock that stands still (a fixed test clock) must not hold the fade for ever.
        if (clockText() == m_clockAtGrey && m_sinceGrey.elapsed() < 200)
            return;
        if (m_phase == Out) {
            if (m_grey + m_step <= 255) {
                setGrey(m_grey + m_step);
                return;
            }
            if (m_hasNext) {
                m_label->setText(m_next);
                m_seen = m_next;
            }
            m_hasNext = false;
            m_phase = In;
            setGrey(255);
            return;
        }
        if (m_grey - m_step >= 0) {
            setGrey(m_grey - m_step);
            return;
        }
        stop();
        g_settled.start();
    }

    QLabel* m_label;
    QTimer m_timer;
    Phase m_phase = Idle;
    int m_grey = 0;
    int m_step = 10;
    QString m_next;
    int m_nextSerial = 0;
    bool m_hasNext = false;
    QString m_seen; // the text the line shows as far as the fade knows
    QString m_clockAtGrey;
    QElapsedTimer m_sinceGrey;
};

QPointer<StatusFade> g_fade; // the fade of the status line now shown, made on first use

StatusFade* fadeOf(QLabel* label)
{
    if (!g_fade || g_fade->parent() != label)
        g_fade = new StatusFade(label);
    return g_fade;
}

// Tests: every grey at once, inside the call, each handed to the hook.
void fadeAtOnce(QLabel* label, const QString& text, int stepSize)
{
    for (int g = 0; g <= 255; g += stepSize) {
        setGrey(label, g);
        g_fadeHook(g);
    }
    label->setText(text);
    for (int g = 255; g >= 0; g -= stepSize) {
        setGrey(label, g);
        g_fadeHook(g);
    }
}

const QString kTips[32] = {
    "This space for rent",
    "Click the speaker to play checked songs or drag a song onto the button to play it.",
    "You can remove songs from your library while still keeping the song file.",
    "Double click on this status bar to show recent status messages.",
    "Clicking on a column header (such as 'Artist') will sort the list by that column.",
    "Click on the trash button to manage trash contents.",
    "When you drag a checkmarked song to another list, all checkmarked songs will be copied.",
    "You can drag and drop in song files with windows explorer to add them to the current list.",
    "You can link songs together so that if one is randomly picked, it's neighbor will be also.",
    "You can specify songs as being remixes of other songs, which helps in picking random music.",
    "You can quickly scroll the list by holding down the middle mouse button and dragging.",
    "Right click on this status bar to show another tip.",
    "If you see an orange '?' button, click it to get help on that feature.",
    "Bored? Play 'Name That Tune' with songs in your library.  Found under the 'Library' menu.",
    "You can copy songs from your MP3 Player to your hard drive, just drag them to your library.",
    "Audio CD tracks added to the library can be converted to MP3.",
    "You can import music from an MP3 player into your library.",
    "To jump to an item in the list, type it's number in the search box and hit enter.",
    "Special search 'type:cda' shows all cd audio tracks.",
    "Special search 'linked:' shows songs linked to their neighbors.",
    "Special search 'remixes:' shows songs that have remixes.",
    "Special search 'duration<:10' shows songs under 10 minutes long.",
    "Special search 'duration>:10' shows songs over 10 minutes long.",
    "Custom device types allow me to treat different mp3 players in different ways.",
    "Can't decide on something to listen to?  Try doing a search for '?'.",
    "Recent podcast downloads can be added to the playlist by using the import tool in the menu.",
    "Use the mood ring to select random music of particular genres and/or moods.",
    "Use the RSS mode to listen to your favorite podcasts.",
    QString(), // 28: the video tutorials, with the maker's web site
    "In addition to genres, you can specify moods for your songs: happy rock vs angry rock, etc.",
    "Any menu item can be mapped to a dynamic button at the top of the main form.",
    "Search by songs' original ID3 tag; example: 'id3_year:198' shows 80's songs.",
};

struct HelpTopic {
    const char* topic;
    int context;
};
const HelpTopic kHelpTopics[] = {
    {"contents", 1}, {"songdetails", 2}, {"mp3devices", 3}, {"moodring", 42}, {"sizemod", 43},
    {"timeline", 44}, {"remixes", 45}, {"links", 46}, {"plugins", 47}, {"tagdevices", 48},
};
}

QString progVer() { return g_progVer; }
QString osName() { return g_osName; }
void setOSName(const QString& name) { g_osName = name; }
bool startupUpdateCheck() { return g_startupUpdateCheck; }
void setStartupUpdateCheck(bool on) { g_startupUpdateCheck = on; }

QString makerWebSite()
{
    return registry::getSetting("velloquin", "general", "makerWebSite", "http://velloquin.example");
}

namespace {
void logLine(const QString& message, bool isError, const QString* kind)
{
    if (g_inLog)
        return; // nothing the log does may come back into the log
    g_inLog = true;
    try {
        const int level = frmSettings::get()->debugLogLevel();
        if (level == 0 || (level == 1 && isError)) {
            if (g_logBatches > 0) {
                bool write = true;
                if (kind) {
                    const auto at = g_alikeAt.constFind(*kind);
                    if (at == g_alikeAt.cend()) {
                        g_alikeAt.insert(*kind, g_alike.size());
                        g_alike.push_back({*kind, 1});
                    } else {
                        write = ++g_alike[*at].count <= kAlikeWritten;
                    }
                }
                if (write)
                    addToBatch(message);
            } else {
                // In the log's own code and line ends, whoever wrote it before.
                logFile().append(textfile::splitLines(rt::timeText() + ": " + message));
            }
        }
    } catch (...) {
    }
    g_inLog = false;
}
}

void debugLog(const QString& message, bool isError)
{
    logLine(message, isError, nullptr);
}

void debugLogAlike(const QString& message, const QString& kind, bool isError)
{
    logLine(message, isError, &kind);
}

void logError(const QString& where, const QString& detail)
{
    debugLog("Error in " + where + "() : " + detail, true);
}

void listingRefused(const QString& where, const QString& what, const QString& why, const QString& nothingDone)
{
    const QString said = what + " could not be listed whole: " + why;
    logError(where, said);
    // In place of the message of the wait for the listing.
    setStatus(said, false);
    dialogs::msgBox(said + ".\r\n" + nothingDone, dialogs::vbOKOnly | dialogs::vbExclamation);
}

debugLogBatch::debugLogBatch() { ++g_logBatches; }

debugLogBatch::~debugLogBatch()
{
    if (--g_logBatches == 0) {
        addAlikeCounts();
        writeBatchedLog();
        g_batchedLog = QString();
    }
}

void debugLogBatch::turn()
{
    if (!g_batchedLog.isEmpty() && g_batchedSince.elapsed() >= 1000)
        writeBatchedLog();
}

void setFadeHook(std::function<void(int grey)> hook) { g_fadeHook = std::move(hook); }

namespace {
// Puts a message on the status line: at once, or with a fade.
void showStatus(QLabel* label, const QString& text, bool fade, int serial)
{
    frmSettings* settings = frmSettings::get();
    if (settings->chkNoDissolve->isChecked())
        fade = false;
    const int stepSize = std::clamp(settings->sldFadeSpeed->value(), 1, 20);
    if (!fade || g_fadeHook) {
        if (g_fade && g_fade->parent() == label)
            g_fade->stop();
        if (fade) {
            fadeAtOnce(label, text, stepSize);
        } else {
            label->setText(text);
            setGrey(label, 0);
        }
        g_settled.start();
    } else {
        fadeOf(label)->start(text, serial, stepSize);
    }
}

// The notice that holds the status line (setNotice), and the message that waits behind it.
struct Notice {
    QPointer<QLabel> line;
    QString text;
    int readingMsecs = 0;
    QPointer<QTimer> read; // fires once it has been read
};
Notice g_notice;
struct Behind {
    QString text;
    bool fade;
    int serial;
};
std::optional<Behind> g_behind;

// The time a message takes to read: the time a tip stands, and more for a long one.
int readingMsecs(const QString& text) { return std::clamp(static_cast<int>(text.size()) * 50, kReadingMsecs, 10000); }

bool noticeHolds(QLabel* label) { return g_notice.read && g_notice.line == label; }

// The notice no longer holds the line.
void endNotice()
{
    if (g_notice.read)
        g_notice.read->deleteLater();
    g_notice.read = nullptr;
}

// Notices given while another held the line, in the order given: each stands its own time after
// the one before it.
std::deque<QString> g_waitingNotices;
// Runs while an answer to what the user did stands on the line before the next waiting notice.
QPointer<QTimer> g_afterAnswer;

void noticeRead();

// The text the line shows now holds it, as a notice, until it has been read.
void holdLine(QLabel* label)
{
    g_notice.line = label;
    g_notice.text = label->text();
    g_notice.readingMsecs = readingMsecs(g_notice.text);
    g_notice.read = new QTimer(label);
    g_notice.read->setSingleShot(true);
    QObject::connect(g_notice.read, &QTimer::timeout, label, [] { noticeRead(); });
    g_notice.read->start(g_notice.readingMsecs);
}

// The next waiting notice takes the line.
void nextNotice(QLabel* label)
{
    const QString next = g_waitingNotices.front();
    g_waitingNotices.pop_front();
    showStatus(label, next, false, g_statusSerial);
    holdLine(label);
}

// The notice has stood its time: the next notice comes, or the message behind them.
void noticeRead()
{
    endNotice();
    QLabel* label = g_notice.line;
    if (!label || label == g_finalLine)
        return;
    if (!g_waitingNotices.empty()) {
        nextNotice(label);
        return;
    }
    if (!g_behind)
        return;
    const Behind next = *g_behind;
    g_behind.reset();
    showStatus(label, next.text, next.fade, next.serial);
}

// The user's answer took the line from a notice, or stands before one that waits: the next
// waiting notice comes once the answer has stood for its reading time, or a later answer has.
void noticesAfterAnswer(QLabel* label)
{
    if (g_notice.line != label)
        g_waitingNotices.clear(); // given to a status line that has gone
    if (g_waitingNotices.empty())
        return;
    if (!g_afterAnswer || g_afterAnswer->parent() != label) {
        g_afterAnswer = new QTimer(label);
        g_afterAnswer->setSingleShot(true);
        QObject::connect(g_afterAnswer, &QTimer::timeout, label, [label] {
            if (!g_waitingNotices.empty() && label != g_finalLine && !noticeHolds(label))
                nextNotice(label);
        });
    }
    g_afterAnswer->start(kReadingMsecs);
}

// The status log's text with a message added (a log grown past 32,000 characters starts anew).
void addToLog(QString& logText, const QString& text)
{
    if (logText.size() > 32000)
        logText.clear();
    logText += "\r\n---" + rt::timeText() + "---\r\n" + text + "\r\n---";
}

void logStatus(const QString& text)
{
    frmLog* log = frmLog::get();
    QString logText = log->text();
    addToLog(logText, text);
    log->setText(logText);
}
}

void setStatus(const QString& text, bool fade)
{
    ++g_statusSerial;
    if (frmSettings::get()->chkNoDissolve->isChecked())
        fade = false;

    QLabel* label = appLinks::get().statusLabel();
    if (label == g_finalLine) {
        // The program has said its last word: what comes now is only logged.
    } else if (noticeHolds(label) && g_starting) {
        // Behind the notice, which stands on the line until it has been read: back on it when
        // other text took its place meanwhile (a progress count), and from then on.
        g_behind = Behind{text, fade, g_statusSerial};
        if (label->text() != g_notice.text) {
            showStatus(label, g_notice.text, false, g_statusSerial);
            g_notice.read->start(g_notice.readingMsecs);
        }
    } else {
        // (Once the start has ended, what the user does is answered at once: it ends the notice,
        // and is newer than what waits behind it. A notice that waits comes once it has been read.)
        endNotice();
        g_behind.reset();
        showStatus(label, text, fade, g_statusSerial);
        noticesAfterAnswer(label);
    }
    logStatus(text);
}

void setStatuses(const QStringList& texts, bool fade)
{
    if (texts.isEmpty())
        return;
    // Those before the last one are only logged: the last takes the line from each of them.
    if (texts.size() > 1) {
        frmLog* log = frmLog::get();
        QString logText = log->text();
        for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
            ++g_statusSerial;
            addToLog(logText, texts[i]);
        }
        log->setText(logText);
    }
    setStatus(texts.last(), fade);
}

void setStarting(bool starting) { g_starting = starting; }

void setNotice(const QString& text)
{
    QLabel* label = appLinks::get().statusLabel();
    if (g_notice.line != label)
        g_waitingNotices.clear(); // given to a status line that has gone
    if (label != g_finalLine && (noticeHolds(label) || (g_afterAnswer && g_afterAnswer->isActive()))) {
        // Another notice is being read, or waits: this one comes after it (in the log now).
        ++g_statusSerial;
        g_waitingNotices.push_back(text);
        logStatus(text);
        return;
    }
    // A message that waits behind an earlier notice waits behind this one.
    const std::optional<Behind> behind = g_behind;
    endNotice();
    setStatus(text, false);
    if (label == g_finalLine)
        return;
    g_behind = behind;
    holdLine(label);
}

int statusSerial() { return g_statusSerial; }

void withdrawStatus(int first, int last)
{
    if (g_behind && g_behind->serial >= first && g_behind->serial <= last)
        g_behind.reset();
    if (g_fade)
        g_fade->withdraw(first, last);
}

bool statusFading() { return g_fade && g_fade->running(); }

quint64 statusFadeTicks() { return g_fadeTicks; }

void takeBackStatus(int serial)
{
    if (g_behind && g_behind->serial == serial) {
        g_behind.reset();
        return;
    }
    QLabel* label = appLinks::get().statusLabel();
    if (serial != g_statusSerial || label == g_finalLine || noticeHolds(label))
        return;
    if (g_fade && g_fade->parent() == label)
        g_fade->stop();
    label->clear();
    setGrey(label, 0);
    g_settled.start();
}

void setFinalStatus(const QString& text)
{
    // The last word is said at once, whatever waits.
    endNotice();
    g_behind.reset();
    g_waitingNotices.clear();
    if (g_afterAnswer)
        g_afterAnswer->stop();
    setStatus(text, true);
    g_finalLine = appLinks::get().statusLabel();
}

// ---- Settings store

namespace {
const QString kApp = QStringLiteral("velloquin");

bool g_noWMP = false;
// The built-in player was the stored choice and this run fell back to the computer's own player
// (the sound system did not answer at the start): the store keeps the user's choice, and the next
// start checks again. A choice the user makes in the settings ends it.
bool g_fellBack = false;
QString g_fellBackReason; // why the built-in player could not play, the last time it was asked
int g_settingsLoads = 0; // counts the loads of the settings: only the last one takes the backend's answer

// The answer of the media backend check: without sound the system's player is the one used.
void backendChecked(bool canPlay, const QString& whyNot)
{
    g_noWMP = !canPlay;
    if (canPlay)
        return;
    debugLog("This computer doesn't have a valid windows media player installed, defaulting to use system "
             "default audio player.",
             true);
    logError("mainModule.loadSettings", "the built-in player cannot play: " + whyNot);
    frmSettings* settings = frmSettings::get();
    const bool builtInChosen = settings->opnSongPlayer[0]->isChecked();
    settings->opnSongPlayer[1]->setChecked(true);
    if (!builtInChosen)
        return;
    g_fellBack = true;
    g_fellBackReason = whyNot;
    // The user chose the built-in player: the change is said, not made behind their back.
    const QString said = "The built-in player cannot play on this computer (" + whyNot +
                         "): songs are now played by your computer's default media player.";
    debugLog("The song player setting changed from the built-in player to the computer's default media player: " +
                 whyNot,
             true);
    if (appLinks::get().mainWindowExists())
        setNotice(said);
}

QString getKey(const QString& section, const QString& key, const QString& def = QString())
{
    return registry::getSetting(kApp, section, key, def);
}

void putKey(const QString& section, const QString& key, const QString& value)
{
    registry::saveSetting(kApp, section, key, value);
}

// A text as a number, as an assignment to a number converts it; false when it is none.
bool readNumber(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok)
        v = QLocale::system().toDouble(t, &ok);
    if (!ok && t.startsWith("&H", Qt::CaseInsensitive)) {
        v = static_cast<double>(t.mid(2).toLongLong(&ok, 16));
    }
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The Boolean reading of a text: "True" or "False" in any case, or a number (0 is false).
bool readBool(const QString& text, bool* out)
{
    const QString t = text.trimmed().toLower();
    if (t == "true" || t == "false") {
        *out = t == "true";
        return true;
    }
    double v = 0;
    if (!readNumber(t, &v))
        return false;
    *out = v != 0;
    return true;
}

QString boolText(bool b) { return b ? "True" : "False"; }

// A checkbox value: 0 unchecked, 1 checked, 2 greyed.
int checkValue(const QCheckBox* c)
{
    switch (c->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void setCheckValue(QCheckBox* c, int v)
{
    c->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Reads a checkbox key; a value that is no whole number from 0 to 2 leaves the box as it is.
void loadCheck(QCheckBox* c, const QString& section, const QString& key, const QString& def)
{
    double v = 0;
    if (!readNumber(getKey(section, key, def), &v))
        return;
    const double r = rt::roundHalfEven(v);
    if (r < 0 || r > 2)
        return;
    setCheckValue(c, static_cast<int>(r));
}

// Sets an option button on or off; off takes away its selection without selecting another.
void setOption(QRadioButton* o, bool on)
{
    if (on) {
        o->setChecked(true);
    } else if (o->isChecked()) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

QString withoutTrailingBackslash(QString s)
{
    if (s.endsWith('\\'))
        s.chop(1);
    return s;
}

// One window coordinate in twips as read, or nothing when the text is no number.
bool readTwips(const QString& key, const QString& def, int* px)
{
    double v = 0;
    if (!readNumber(getKey("windows", key, def), &v))
        return false;
    bool overflow = false;
    const qint32 t = rt::cLng(v, &overflow);
    if (overflow)
        return false;
    *px = ui::px(t);
    return true;
}

const char* const kMigrations[][3] = {
    {"checkUpdates", "confirmations", "checkUpdates"},
    {"confirmMove", "confirmations", "move"},
    {"confirmDelete", "confirmations", "delete"},
    {"mouseWheel", "general", "mouseWheel"},
    {"noDissolve", "general", "doNotDissolveStatusBar"},
    {"scanMp3Device", "general", "keepLookingForMP3Player"},
    {"autoLoadLibrary", "general", "autoLoadLibrary"},
    {"libraryFile", "general", "libraryFile"},
    {"songPlayer", "general", "songPlayer"},
    {"statusFadeSpeed", "general", "statusFadeSpeed"},
    {"guessMode", "guessing", "mode"},
    {"useMoodRing", "randomizing", "useMoodRing"},
    {"ignoreOffline", "randomizing", "ignoreOffline"},
    {"ignoreSmall", "randomizing", "ignoreSmall"},
    {"ignoreSmallLimit", "randomizing", "ignoreSmallLimit"},
    {"ignoreBig", "randomizing", "ignoreBig"},
    {"ignoreBigLimit", "randomizing", "ignoreBigLimit"},
    {"ignoreRemixes", "randomizing", "ignoreRemixes"},
    {"recentRandomOnly", "randomizing", "recentRandomOnly"},
    {"timelineRemixes", "randomizing", "timelineRemixes"},
    {"useNeighborLinks", "randomizing", "useNeighborLinks"},
    {"recentProb", "randomizing", "recentProb"},
    {"recentProbDec", "randomizing", "recentProbDecrement"},
    {"vistaWarningShown", "confirmations", "showVistaWarning"},
};

const char* const kGeneralChecks[][3] = {
    {"mouseWheel", "1", "chkScrollWheel"},
    {"showExternalProcesses", "0", "chkShowBat"},
    {"doNotDissolveStatusBar", "0", "chkNoDissolve"},
    {"keepLookingForMP3Player", "0", "chkScanMp3Device"},
    {"autoLoadLibrary", "1", "chkAutoLoadLibrary"},
    {"tagDevices", "1", "chkTagDevices"},
    {"playbackItemTop", "1", "chkPlaybackItemTop"},
};
const char* const kDebugKeys[3] = {"debugLogEverything", "debugLogErrors", "debugLogNothing"};
const char* const kDebugDefaults[3] = {"False", "True", "False"};
const char* const kPluginKeys[6] = {"ripper", "encoder", "burnerAudio", "burnerData", "normalizerSingle",
                                    "normalizerAlbum"};
const char* const kMoodRing[3] = {"ask", "always", "never"};

struct RandomKey {
    const char* key;
    const char* def;
    QCheckBox* frmSettings::*check;
    QLineEdit* frmSettings::*text;
};
// The keys of section "randomizing" from "ignoreOffline" to "useNeighborLinks", in order.
const RandomKey kRandomKeys[] = {
    {"ignoreOffline", "0", &frmSettings::chkIgnoreOffline, nullptr},
    {"ignoreSmall", "1", &frmSettings::chkIgnoreSmall, nullptr},
    {"ignoreSmallLimit", "2", nullptr, &frmSettings::txtIgnoreSmall},
    {"ignoreBig", "0", &frmSettings::chkIgnoreBig, nullptr},
    {"ignoreBigLimit", "15", nullptr, &frmSettings::txtIgnoreBig},
    {"ignoreSmallMinutes", "1", &frmSettings::chkIgnoreSmallMinutes, nullptr},
    {"ignoreSmallMinutesLimit", "1", nullptr, &frmSettings::txtIgnoreSmallMinutes},
    {"ignoreBigMinutes", "0", &frmSettings::chkIgnoreBigMinutes, nullptr},
    {"ignoreBigMinutesLimit", "15", nullptr, &frmSettings::txtIgnoreBigMinutes},
    {"ignoreRemixes", "1", &frmSettings::chkIgnoreRemixes, nullptr},
    {"recentRandomOnly", "1", &frmSettings::chkRecentRandomOnly, nullptr},
    {"timelineRemixes", "1", &frmSettings::chkTimelineRemixes, nullptr},
    {"useNeighborLinks", "1", &frmSettings::chkLinks, nullptr},
};

QCheckBox* generalCheck(frmSettings* f, int i)
{
    QCheckBox* boxes[7] = {f->chkScrollWheel, f->chkShowBat, f->chkNoDissolve, f->chkScanMp3Device,
                           f->chkAutoLoadLibrary, f->chkTagDevices, f->chkPlaybackItemTop};
    return boxes[i];
}
}

bool noWMP() { return g_noWMP; }

void songPlayerChosen() { g_fellBack = false; }

bool fellBack() { return g_fellBack; }

QString fellBackReason() { return g_fellBackReason; }

SongPlayer songPlayerForPlay()
{
    frmSettings* settings = frmSettings::get();
    if (g_fellBack && settings->opnSongPlayer[1]->isChecked()) {
        // The sound system may be there by now: the media backend is asked again, and once it
        // can play, the built-in player that the user chose plays again.
        const int asked = toolBox::askPlay();
        if (!MediaPlayer::backendCheckRunning())
            MediaPlayer::forgetBackendCheck();
        setStatus("Waiting for the sound system to answer...", false);
        const int waiting = g_statusSerial;
        QString whyNot;
        const bool canPlay = MediaPlayer::backendCanPlay(&whyNot);
        takeBackStatus(waiting);
        // Another Play was asked meanwhile, or the program ended: this one plays nothing.
        if (appLinks::get().programEnding() || !toolBox::lastPlayAsked(asked))
            return SongPlayer::Dropped;
        if (!canPlay) {
            g_fellBackReason = whyNot;
        } else if (g_fellBack) {
            g_fellBack = false;
            g_noWMP = false;
            settings->opnSongPlayer[0]->setChecked(true);
            debugLog("The sound system answers now: songs play in the built-in player again, as the settings say.",
                     false);
        }
    }
    return settings->opnSongPlayer[1]->isChecked() ? SongPlayer::System : SongPlayer::BuiltIn;
}


QString defaultPluginScript(int pluginType)
{
    switch (pluginType) {
    case 0:
        return "$D:\r\n"
               "md \"$A\\ripTemp\"\r\n"
               "cd \"$A\\ripTemp\"\r\n"
               "del $I.wav\r\n"
               "\"$A\\plugins\\cdda2wav.exe\" -dev=$V,0 -track=$# $I\r\n"
               "del $I.inf\r\n";
    case 1:
        // The WAV file goes only once its MP3 file is in the import folder: an encoder that is
        // missing or fails (a full disk) leaves the WAV file as the track's only copy, and no
        // part of an MP3 file.
        return "$D:\r\n"
               "md \"$M\"\r\n"
               "cd \"$A\\ripTemp\"\r\n"
               "\"$A\\plugins\\lame.exe\" -V4 $I.wav $I.mp3\r\n"
               "if errorlevel 1 goto failed\r\n"
               "del \"$M\\$I.mp3\"\r\n"
               "move \"$I.mp3\" \"$M\"\r\n"
               "if exist \"$M\\$I.mp3\" del $I.wav\r\n"
               "goto end\r\n"
               ":failed\r\n"
               "del $I.mp3\r\n"
               ":end\r\n";
    case 4:
        return "$D:\r\n\"$A\\plugins\\mp3gain.exe\" /r /p $F";
    case 5:
        return "$D:\r\n\"$A\\plugins\\mp3gain.exe\" /a /p $C";
    default:
        return QString();
    }
}

void migrateOldSettings()
{
    for (const auto& m : kMigrations) {
        const QString v = getKey("settings", m[0], "noval");
        if (v == "noval")
            continue;
        registry::deleteSetting(kApp, "settings", m[0]);
        putKey(m[1], m[2], v);
    }
    const QString lock = getKey("windows", "lockDyns", "noval");
    double v = 0;
    if (lock != "noval" && readNumber(lock, &v)) {
        if (v == 0)
            putKey("windows", "lockDyns", "False");
        else if (v == 1)
            putKey("windows", "lockDyns", "True");
    }
}

namespace {
// The settings dialog the settings were last loaded into (its controls hold them).
QPointer<frmSettings> g_settingsLoadedInto;

// A stored folder in its drive form (one saved as the host writes it is mapped; one that no
// drive letter holds stays as it was, for the user to see and mend).
QString storedFolder(const QString& value)
{
    const drives::Typed typed = drives::fromTyped(value);
    return typed.error.isEmpty() ? typed.path : value;
}
}

namespace {
// One setting the dialog holds, as a save writes it.
struct DialogSetting {
    QString section, key, value;
};

// Every setting the dialog holds, as a save writes it, in the order it writes them.
std::vector<DialogSetting> dialogSettings()
{
    const frmSettings* f = frmSettings::get();
    std::vector<DialogSetting> out;
    const auto check = [&out](const QCheckBox* c, const char* section, const QString& key) {
        out.push_back({section, key, QString::number(checkValue(c))});
    };
    check(f->chkScrollWheel, "general", "mouseWheel");
    for (int i = 1; i < 5; ++i)
        check(generalCheck(const_cast<frmSettings*>(f), i), "general", kGeneralChecks[i][0]);
    out.push_back({"general", "songPlayer", f->opnSongPlayer[0]->isChecked() || g_fellBack ? "0" : "1"});
    check(f->chkTagDevices, "general", "tagDevices");
    out.push_back({"general", "statusFadeSpeed", QString::number(f->sldFadeSpeed->value())});
    check(f->chkPlaybackItemTop, "general", "playbackItemTop");
    for (int i = 0; i < 3; ++i)
        out.push_back({"general", kDebugKeys[i], boolText(f->opnDebugLog[i]->isChecked())});

    check(f->chkGuessAuto, "guessing", "auto");

    check(f->chkCheckUpdate, "confirmations", "checkUpdates");
    out.push_back({"confirmations", "updateNotify",
                   f->opnUpdateNotify[0]->isChecked() ? "0" : f->opnUpdateNotify[1]->isChecked() ? "1" : "2"});
    check(f->chkSplash, "confirmations", "showSplash");
    check(f->chkConfirmMove, "confirmations", "move");
    check(f->chkConfirmDelete, "confirmations", "delete");
    check(f->chkConfirmVQLVersion, "confirmations", "vqlVersion");
    out.push_back({"confirmations", "showVistaWarning", boolText(f->chkVistaWarning->checkState() != Qt::Unchecked)});
    check(f->chkInfoBox, "confirmations", "infoBox");

    check(f->chkTrackNumFilename, "fileCopying", "trackNumFilename");
    check(f->chkTrackNumID3, "fileCopying", "trackNumID3");
    check(f->chkWriteID3v1, "fileCopying", "writeID3v1");
    check(f->chkDisableID3v2, "fileCopying", "disableID3v2");
    check(f->chkLibHDDCopy, "fileCopying", "libHDDCopy");
    check(f->chkAskLibHDDCopyPath, "fileCopying", "libHDDCopyAsk");
    out.push_back({"fileCopying", "libHDDCopyPath", withoutTrailingBackslash(f->txtLibHDDCopyPath->text())});

    for (int i = 0; i < 3; ++i)
        if (f->opnUseMoodRing[i]->isChecked()) {
            out.push_back({"randomizing", "useMoodRing", kMoodRing[i]});
            break;
        }
    for (const RandomKey& k : kRandomKeys) {
        if (k.check)
            check(f->*k.check, "randomizing", k.key);
        else
            out.push_back({"randomizing", k.key, (f->*k.text)->text()});
    }
    // The percentages only when they make sense; otherwise the stored value stays.
    const std::pair<QLineEdit*, const char*> percents[2] = {{f->txtRecentProb, "recentProb"},
                                                            {f->txtRecentProbDec, "recentProbDecrement"}};
    for (const auto& [box, key] : percents) {
        const double v = rt::val(box->text());
        if (v >= 0 && v <= 100)
            out.push_back({"randomizing", key, rt::str(v)});
    }

    for (int t = 0; t < 6; ++t)
        out.push_back({"plugins", kPluginKeys[t], f->pluginScript(t)});

    out.push_back({"rss", "downloadPath", f->txtRssDownloadPath->text()});
    out.push_back({"rss", "temppath", f->txtRssTempPath->text()});
    check(f->chkRssLoadPreviousFeedsFileOnStartup, "rss", "loadPreviousOnStartup");
    return out;
}

QString settingId(const QString& section, const QString& key) { return (section + '\\' + key).toLower(); }

// The dialog's settings as this copy last read them from the store or wrote them there, in the
// form a save writes them, by settingId. A save writes only those that differ: the others keep
// what the store holds then, which another program may have written meanwhile (an editor, a
// copy of the program run with the same settings by hand). One the store did not hold is
// written at the first save.
QHash<QString, QString> g_dialogAsStored;

void noteDialogAsStored()
{
    g_dialogAsStored.clear();
    const QString absent = QStringLiteral("\x01absent");
    for (const DialogSetting& d : dialogSettings())
        if (registry::getSetting(kApp, d.section, d.key, absent) != absent)
            g_dialogAsStored.insert(settingId(d.section, d.key), d.value);
}
}

bool settingsLoaded() { return g_settingsLoadedInto && frmSettings::exists() && g_settingsLoadedInto == frmSettings::get(); }

void loadSettings()
{
    frmSettings* f = frmSettings::get();
    registry::beginBatch();

    // The main window's place, as stored: the place of its frame, which comes wholly onto the
    // work area where it fits (a place above, beside or below the screen, or one low on it, with
    // or without a window manager); its size is the size of its inside. And the bar lock.
    QMainWindow* main = appLinks::get().mainWindow();
    QPoint place = main->pos();
    QSize size = main->size();
    int n = 0;
    if (readTwips("mainTop", "0", &n))
        place.setY(n);
    if (readTwips("mainLeft", "0", &n))
        place.setX(n);
    if (readTwips("mainWidth", "10335", &n))
        size.setWidth(std::max(0, n));
    if (readTwips("mainHeight", "8070", &n))
        size.setHeight(std::max(0, n));
    // Its size is cut so that its frame fits the work area where its place comes (a size stored on
    // a larger screen); the frame a window manager puts round it is not known before it shows: it
    // is looked at again once it is.
    // A cut frame comes wholly onto the work area, wherever it lay (the place stored with the larger
    // size may leave its left part off the screen).
    const QMargins frame = ui::frameOf(main);
    const QSize cut = ui::cutToWorkArea(size, frame, place);
    main->resize(cut);
    if (!main->isVisible())
        ui::comesWhollyOnScreen(main);
    main->move(cut != size ? ui::placeOfCutFrame(place, cut.grownBy(frame)) : ui::wholeOnScreen(place, cut.grownBy(frame)));
    bool b = false;
    if (readBool(getKey("windows", "lockDyns", "True"), &b))
        appLinks::get().setDynsLocked(b);

    for (int i = 0; i < 7; ++i)
        loadCheck(generalCheck(f, i), "general", kGeneralChecks[i][0], kGeneralChecks[i][1]);

    // Log level, mirrored by the Debug menu.
    for (int i = 0; i < 3; ++i)
        f->checkDebugMenuItem(i, false);
    for (int i = 0; i < 3; ++i) {
        if (readBool(getKey("general", kDebugKeys[i], kDebugDefaults[i]), &b))
            setOption(f->opnDebugLog[i], b);
        f->checkDebugMenuItem(i, f->opnDebugLog[i]->isChecked());
    }

    // The player: the built-in one only when the media backend really makes sound here. The
    // backend is checked in the background; its answer is taken when it comes.
    double v = 0;
    if (!readNumber(getKey("general", "songPlayer", "0"), &v))
        v = 0;
    f->opnSongPlayer[v == 0 ? 0 : 1]->setChecked(true);
    g_noWMP = false;
    g_fellBack = false;
    const int load = ++g_settingsLoads;
    MediaPlayer::checkBackend([load](bool canPlay, const QString& whyNot) {
        if (load == g_settingsLoads)
            backendChecked(canPlay, whyNot);
    });

    double fade = 0;
    if (!readNumber(getKey("general", "statusFadeSpeed", "10"), &fade))
        fade = 0;
    f->sldFadeSpeed->setValue(static_cast<int>(std::clamp(rt::roundHalfEven(fade), 1.0, 20.0)));

    f->loadAudioFileTypes();

    // Guess mode: a byte; the library keeps it and writes it back.
    double mode = 0;
    if (!readNumber(getKey("guessing", "mode", "0"), &mode) || rt::roundHalfEven(mode) < 0 ||
        rt::roundHalfEven(mode) > 255)
        mode = 0;
    const int modeByte = static_cast<int>(rt::roundHalfEven(mode));
    f->opnGuessMode[modeByte == 0 ? 0 : 1]->setChecked(true);
    appLinks::get().setGuessMode(modeByte);
    loadCheck(f->chkGuessAuto, "guessing", "auto", "True");

    loadCheck(f->chkCheckUpdate, "confirmations", "checkUpdates", "1");
    const QString notify = getKey("confirmations", "updateNotify", "2");
    for (int i = 0; i < 3; ++i)
        if (notify == QString::number(i))
            f->opnUpdateNotify[i]->setChecked(true);
    loadCheck(f->chkSplash, "confirmations", "showSplash", "1");
    loadCheck(f->chkConfirmMove, "confirmations", "move", "1");
    loadCheck(f->chkConfirmDelete, "confirmations", "delete", "1");
    loadCheck(f->chkConfirmVQLVersion, "confirmations", "vqlVersion", "1");
    if (!readBool(getKey("confirmations", "showVistaWarning", "True"), &b))
        b = true;
    f->chkVistaWarning->setChecked(b);
    loadCheck(f->chkInfoBox, "confirmations", "infoBox", "1");

    loadCheck(f->chkTrackNumFilename, "fileCopying", "trackNumFilename", "1");
    loadCheck(f->chkTrackNumID3, "fileCopying", "trackNumID3", "1");
    loadCheck(f->chkWriteID3v1, "fileCopying", "writeID3v1", "1");
    loadCheck(f->chkDisableID3v2, "fileCopying", "disableID3v2", "1");
    loadCheck(f->chkLibHDDCopy, "fileCopying", "libHDDCopy", "1");
    const QString importDefault = App::Path() + "\\My Imported Music";
    f->txtLibHDDCopyPath->setText(storedFolder(getKey("fileCopying", "libHDDCopyPath", importDefault)));
    loadCheck(f->chkAskLibHDDCopyPath, "fileCopying", "libHDDCopyAsk", "1");
    if (f->txtLibHDDCopyPath->text().isEmpty())
        f->txtLibHDDCopyPath->setText(importDefault);
    f->txtLibHDDCopyPath->setText(withoutTrailingBackslash(f->txtLibHDDCopyPath->text()));

    const QString mood = getKey("randomizing", "useMoodRing", "ask").toLower();
    for (int i = 0; i < 3; ++i)
        if (mood == kMoodRing[i])
            f->opnUseMoodRing[i]->setChecked(true);
    for (const RandomKey& k : kRandomKeys) {
        if (k.check)
            loadCheck(f->*k.check, "randomizing", k.key, k.def);
        else
            (f->*k.text)->setText(getKey("randomizing", k.key, k.def));
    }
    f->txtRecentProb->setText(getKey("randomizing", "recentProb", "50") + "%");
    f->txtRecentProbDec->setText(getKey("randomizing", "recentProbDecrement", "10") + "%");

    for (int t = 0; t < 6; ++t)
        f->setPluginScript(t, getKey("plugins", kPluginKeys[t], defaultPluginScript(t)));

    f->txtRssDownloadPath->setText(storedFolder(getKey("rss", "downloadPath", App::Path() + "\\My RSS Feeds")));
    f->txtRssTempPath->setText(storedFolder(getKey("rss", "tempPath", App::Path() + "\\temp")));
    loadCheck(f->chkRssLoadPreviousFeedsFileOnStartup, "rss", "loadPreviousOnStartup", "1");

    // First run: the mix disc's size factors.
    const char* const sizeMods[4][2] = {{"mp2", "7"}, {"mp3", "11"}, {"wma", "22"}, {"ogg", "10"}};
    for (const auto& m : sizeMods)
        if (getKey("mixDisc", QString("sizeMod_") + m[0], "noval") == "noval")
            putKey("mixDisc", QString("sizeMod_") + m[0], m[1]);
    if (readBool(getKey("mixDisc", "burnAfterSync", "0"), &b))
        appLinks::get().setBurnAfterSync(b, false);

    // First run: the export fields.
    const char* const fields[6] = {"Artist", "Album", "Title", "Genre", "Rating", "Filename"};
    for (int i = 0; i < 6; ++i)
        if (getKey("export", "activeField" + QString::number(i), "noval") == "noval")
            putKey("export", "activeField" + QString::number(i), fields[i]);

    registry::endBatch();
    noteDialogAsStored();
    appLinks::get().loadDeviceTypes();
    appLinks::get().loadDyns();
    g_settingsLoadedInto = f;
}

bool saveSettings(QStringList* notWritten)
{
    QStringList failed;
    frmSettings* f = frmSettings::get();
    if (const QString why = appLinks::get().saveSeenList(); !why.isEmpty())
        failed << why;
    registry::beginBatch();

    // The user's place and size: not a size the program gave the window to leave the player room.
    const QRect main = appLinks::get().mainWindowPlaceToStore();
    // Where the desktop does not tell a program where its windows are (a Wayland compositor), the
    // place Qt gives is none: the stored place stays as it was for the next start on X.
    if (display::placesWindows()) {
        putKey("windows", "mainTop", QString::number(ui::twips(main.y())));
        putKey("windows", "mainLeft", QString::number(ui::twips(main.x())));
    }
    putKey("windows", "mainWidth", QString::number(ui::twips(main.width())));
    putKey("windows", "mainHeight", QString::number(ui::twips(main.height())));
    putKey("windows", "lockDyns", boolText(appLinks::get().dynsLocked()));
    const FlexGrid* grid = appLinks::get().grid();
    for (int i = 0; i < grid->cols(); ++i)
        putKey("windows", "colwidth" + QString::number(i), QString::number(grid->colWidth(i)));

    appLinks::get().unhookMouseWheel();
    if (f->chkScrollWheel->isChecked())
        appLinks::get().hookMouseWheel();

    toolBox::clearFileTypes();
    for (int i = 0; i < f->lstTypes->count(); ++i)
        toolBox::saveFileType(i + 1, f->lstTypes->item(i)->text());

    // Genre edits made from the settings dialog take effect in the mood window.
    appLinks::get().loadGenres();

    if (f->opnGuessMode[0]->isChecked())
        appLinks::get().setGuessMode(0);
    else if (f->opnGuessMode[1]->isChecked())
        appLinks::get().setGuessMode(1);

    f->txtLibHDDCopyPath->setText(withoutTrailingBackslash(f->txtLibHDDCopyPath->text()));
    // Of the dialog's settings, those this copy changed: one it holds as it read or last wrote it
    // keeps what the store holds now (another program may have written it meanwhile).
    std::vector<DialogSetting> written;
    for (DialogSetting& d : dialogSettings()) {
        const auto known = g_dialogAsStored.constFind(settingId(d.section, d.key));
        if (known != g_dialogAsStored.cend() && *known == d.value)
            continue;
        putKey(d.section, d.key, d.value);
        written.push_back(std::move(d));
    }

    putKey("mixDisc", "burnAfterSync", appLinks::get().burnAfterSync() ? "1" : "0");
    putKey("rss", "feedsList", appLinks::get().feedsListFile());

    appLinks::get().saveDeviceTypes(); // says its own failure
    const bool stored = registry::endBatch();
    if (const QString why = appLinks::get().saveDyns(); !why.isEmpty())
        failed << why;
    if (!stored) {
        const QString path = QDir::toNativeSeparators(registry::filePath());
        logError("mainModule.saveSettings", "75 Path/File access error: the settings could not be written to " + path);
        failed.prepend(path + ": " + registry::whyNotWritten());
    } else {
        f->setChanges(false);
        for (const DialogSetting& d : written)
            g_dialogAsStored.insert(settingId(d.section, d.key), d.value);
    }
    if (notWritten)
        *notWritten = failed;
    return failed.isEmpty();
}

bool saveSettingsOrShowError()
{
    // Folders typed as the host writes them are kept in their drive form; one that no drive
    // letter holds is refused (the message names it) and nothing is saved.
    frmSettings* f = frmSettings::get();
    for (QLineEdit* box : {f->txtLibHDDCopyPath, f->txtRssDownloadPath, f->txtRssTempPath})
        if (!typedPath::takeFolder(box))
            return false;
    QStringList notWritten;
    if (saveSettings(&notWritten))
        return true;
    dialogs::msgBox("Error #75\r\nPath/File access error: the settings could not be written whole.\r\n" +
                        notWritten.join("\r\n"),
                    dialogs::vbOKOnly | dialogs::vbCritical);
    return false;
}

// ---- Genre table

QString genreName(int index)
{
    if (genreTable().isEmpty())
        initGenreTable();
    return index >= 0 && index < genreTable().size() ? genreTable()[index] : QString();
}

namespace {
// A genre name as other taggers may spell it: without case, blanks, hyphens, slashes, dots and
// apostrophes, and with "&" and "+" read as "and" ("Rock & Roll", "Jazz+Funk", "Hip-Hop",
// "Pop/Funk", "Alt. Rock", "Rock 'n' Roll"). The key stops one character past `limit`: no
// longer key names a genre.
quint64 g_genreCharactersKeyed = 0;

QString genreKey(QStringView name, qsizetype limit = -1)
{
    QString key;
    key.reserve(name.size() + 4);
    for (const QChar c : name) {
        if (limit >= 0 && key.size() > limit)
            break;
        ++g_genreCharactersKeyed;
        if (c.isSpace() || c == u'-' || c == u'/' || c == u'_' || c == u'.' || c == u'\'' || c == u'\u2019' ||
            c == u'\u2018' || c == u'`')
            continue;
        if (c == u'&' || c == u'+')
            key += u"and";
        else
            key += c.toLower();
    }
    return key;
}

// Spellings of other taggers' tables that differ from this program's in more than that.
struct GenreAlias {
    const char* key;
    unsigned char number;
};
constexpr GenreAlias kGenreAliases[] = {
    {"randb", 14},        {"rhythmandblues", 14}, {"rnb", 14},          {"alternativerock", 40},
    {"altrock", 40},      {"nativeus", 64},       {"psychedelic", 67},  {"rocknroll", 78},
    {"bebop", 85},        {"humor", 99},          {"acappella", 123},   {"audiotheater", 184},
    {"electronica", 52},  {"drumnbass", 127},
};

// The key of every name of the table and of every alias, with its number (the lowest number
// where two names share a key), made with the table.
QHash<QString, int> g_genreKeys;
qsizetype g_longestGenreKey = 0;

// A genre text is read up to this many parts and characters: a tag's text, or the library's
// genre line, may be far longer than any list of genres a tagger writes.
constexpr int kGenreParts = 32;
constexpr qsizetype kGenreChars = 512;

// The number of one genre name, or -1 when no table and no alias knows it.
int knownGenreNumber(QStringView name)
{
    const QString key = genreKey(name, g_longestGenreKey);
    if (key.isEmpty() || key.size() > g_longestGenreKey)
        return -1;
    return g_genreKeys.value(key, -1);
}

bool separatesGenres(QChar c)
{
    return c == u'/' || c == u';' || c == u',' || c == u'|' || c == u'\\' || c == u'&' || c == u'+';
}

// Blanks and hyphens part names too, where the name with them is not a genre ("Pop Rock").
bool partsGenreNames(QChar c) { return separatesGenres(c) || c.isSpace() || c == u'-'; }
}

unsigned char getGenreNumber(const QString& name)
{
    if (genreTable().isEmpty())
        initGenreTable();
    if (name.size() <= kGenreChars)
        if (const int n = knownGenreNumber(name); n >= 0)
            return static_cast<unsigned char>(n);
    // A text of several genres ("Hip-Hop/Rap", "Rock; Pop", "R&B/Soul", "Pop Rock"): a version 1
    // tag holds one, the first known. From each part on, the longest run of parts that names a
    // genre wins, so "Pop/Funk / Rock" is "Pop/Funk", "R&B/Soul" is "R&B" and "Hard Rock Pop" is
    // "Hard Rock". A part the character limit cuts is not read: its end is not known.
    struct Part {
        qsizetype start, end;
    };
    QVarLengthArray<Part, kGenreParts> parts;
    const qsizetype size = std::min(name.size(), kGenreChars);
    for (qsizetype i = 0; i < size && parts.size() < kGenreParts;) {
        if (partsGenreNames(name[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < name.size() && i <= kGenreChars && !partsGenreNames(name[i]))
            ++i;
        if (i > kGenreChars)
            break;
        parts.append({start, i});
    }
    const QStringView text(name);
    for (qsizetype a = 0; a < parts.size(); ++a)
        for (qsizetype b = parts.size() - 1; b >= a; --b)
            if (const int n = knownGenreNumber(text.sliced(parts[a].start, parts[b].end - parts[a].start)); n >= 0)
                return static_cast<unsigned char>(n);
    return 12;
}

quint64 genreCharactersKeyed() { return g_genreCharactersKeyed; }

// ---- Drive table and OS name

namespace {
struct DriveEntry {
    QString letter;
    QString kind;
};
std::array<DriveEntry, 23> g_driveTable; // C to Y
QStringList g_cdRoms;
int g_lastCDRomIndex = -1;

QString kindName(int driveType, bool noneForUnknown)
{
    switch (driveType) {
    case 1: return "None";
    case 2: return "USB";
    case 3: return "HDD";
    case 4: return "LAN";
    case 5: return "CDRom";
    default: return noneForUnknown ? "None" : QString();
    }
}
}

QString getOSName(const QString& commandLine)
{
    const QString cl = commandLine.toLower();
    if (cl.contains("/os=9x"))
        return "98";
    if (cl.contains("/os=xp"))
        return "xp";
    const osVersion::Info v = osVersion::get();
    if (v.platformId == 1) {
        switch (v.minor) {
        case 0: return "95";
        case 10: return "98";
        case 90: return "ME";
        default: return QString();
        }
    }
    if (v.platformId == 2) {
        switch (v.major) {
        case 3: return "NT351";
        case 4: return "NT4";
        case 5: return v.minor == 0 ? "2K" : "XP";
        case 6: return "Vista";
        default: return QString();
        }
    }
    return "Failed";
}

void buildDriveTable()
{
    g_lastCDRomIndex = -1;
    g_cdRoms.clear();
    for (int i = 0; i < 23; ++i) {
        const QChar letter('C' + i);
        g_driveTable[i] = {QString(letter), kindName(drives::driveType(letter), false)};
        if (g_driveTable[i].kind == "CDRom") {
            g_cdRoms << QString(letter);
            ++g_lastCDRomIndex;
        }
    }
}

QString getDriveType(const QString& path)
{
    const QString first = path.left(1).toUpper();
    if (first == "Z")
        return "LAN";
    for (const DriveEntry& e : g_driveTable) {
        if (e.letter.isEmpty() || e.letter != first)
            continue;
        if (e.kind != "None")
            return e.kind;
        // Asked again every time: a drive attached after start-up is found.
        drives::reload();
        return kindName(drives::driveType(first.at(0)), true);
    }
    return QString();
}

int getLastCDRomIndex() { return g_lastCDRomIndex; }

QString getCDRomLetter(int n)
{
    if (n < 0 || n > g_lastCDRomIndex)
        return QString();
    return g_cdRoms.value(n);
}

int getCDRomIndex(const QString& letter)
{
    for (int i = 0; i <= std::min(10, g_lastCDRomIndex); ++i)
        if (g_cdRoms.value(i).compare(letter, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// ---- Start-up, shut-down, help, game

QString tipText(int index)
{
    if (index == 28)
        return "Find video tutorials on a video-sharing site: " + makerWebSite();
    if (index < 0 || index > 31)
        return QString();
    return kTips[index];
}

int lastTipIndex() { return g_lastTip; }

void showTip(bool nextInOrder)
{
    rt::randomize(rt::timer());
    int index;
    if (nextInOrder) {
        index = g_lastTip + 1;
        if (index > 31)
            index = 1;
    } else {
        index = static_cast<int>(std::floor(rt::rnd() * 31)) + 1;
    }
    g_lastTip = index;
    setStatus("Tip:" + tipText(index), true);
}

void showTipOnceRead()
{
    QLabel* label = appLinks::get().statusLabel();
    if (label->text().isEmpty() && !statusFading()) {
        showTip(false);
        return;
    }
    // A look now and then: the message may still fade in, and the user may act meanwhile.
    const int said = g_statusSerial;
    auto* look = new QTimer(label);
    look->setInterval(100);
    QObject::connect(look, &QTimer::timeout, look, [look, said] {
        // Something newer was said (the user is at work), or the program ends: no tip.
        if (said != g_statusSerial || appLinks::get().programEnding()) {
            look->deleteLater();
            return;
        }
        // (A notice that holds the line is read first, and what waits behind it after it.)
        if (statusFading() || noticeHolds(appLinks::get().statusLabel()) || !g_settled.isValid() ||
            g_settled.elapsed() < kReadingMsecs)
            return;
        look->deleteLater();
        showTip(false);
    });
    look->start();
}

void capDebugLog()
{
    // What cannot be opened as a log goes, a pipe or a device of its name too: opening one would
    // wait for another program.
    const QString path = debugLogFile();
    if (!fs::canRead(path) || fs::length(path) > kDebugLogCap)
        fs::remove(path);
}

CommandLineAction parseCommandLine(const QString& text)
{
    CommandLineAction action;
    if (text.isEmpty())
        return action;
    // Blanks around the argument are no part of it: " feed://..." is a feed.
    QString arg = text.trimmed();
    if (arg.startsWith('"'))
        arg.remove(0, 1);
    if (arg.endsWith('"'))
        arg.chop(1);
    arg = arg.trimmed();
    if (arg.isEmpty())
        return action;
    if (arg.left(7).toLower() == "feed://") {
        action.kind = CommandLineAction::Feed;
        action.argument = "http://" + arg.mid(7);
    } else {
        action.kind = CommandLineAction::Library;
        action.argument = arg;
    }
    return action;
}

QString commandLineFromArgs(const QStringList& args)
{
    QStringList parts;
    for (const QString& a : args) {
        // A name is its bytes (a stand-in each for those that are not UTF-8): looked up through
        // the drive map, never by a decoding of it.
        const QString host = a.startsWith(u'/') ? a : drives::workingFolder() + u'/' + a;
        const QString file = a.isEmpty() ? QString() : drives::toWindows(QDir::cleanPath(host));
        parts << (!file.isEmpty() && fs::fileExists(file) ? file : a);
    }
    return parts.join(' ');
}

void setMainCaption()
{
    appLinks::get().mainWindow()->setWindowTitle("Velloquin " + g_progVer);
}

QString exitQuestion(const std::array<bool, 6>& warnings)
{
    static const char* const lines[6] = {
        " * There are unsaved changes to the library",
        " * The MP3 Player has not been sync'd",
        " * The Mix Disc has not been sync'd",
        " * The playlist has not been saved",
        " * The RSS Feeds list has not been saved",
        " * There are song files in the trash can that aren't deleted yet",
    };
    QString text = "Are you sure you wish to exit? Warnings:";
    bool any = false;
    for (int i = 0; i < 6; ++i)
        if (warnings[i]) {
            text += QString("\r\n") + lines[i];
            any = true;
        }
    return any ? text : QString();
}

namespace {
int g_exitQuestionsUp = 0;
}

bool exitConfirmed(const QString& question)
{
    if (question.isEmpty())
        return true;
    ++g_exitQuestionsUp;
    const int answer = dialogs::msgBox(question, dialogs::vbOKCancel, "Velloquin", [](int given) {
        if (given == dialogs::vbOK)
            questions::dropWaiting();
    });
    --g_exitQuestionsUp;
    return answer == dialogs::vbOK;
}

bool exitQuestionUp() { return g_exitQuestionsUp > 0; }

void launchGame()
{
    const QString source = App::Path() + "\\qrk.mg";
    const QString game = App::Path() + "\\quorrick.exe";
    if (!fs::fileExists(source) || !fs::copy(source, game, true) || !fs::fileExists(game))
        return;
    const QString host = fs::host(game);
    QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup |
                                    QFile::ExeOther);
    QProcess::startDetached(host, {}, App::hostPath());
}

int helpContext(const QString& topic)
{
    const QString t = topic.toLower();
    for (const HelpTopic& h : kHelpTopics)
        if (t == h.topic)
            return h.context;
    return 0;
}

QString helpPage(const QString& topic)
{
    // One page a topic, named by the topic; a topic that is not in the table opens the contents.
    const QString t = topic.toLower();
    const bool known = helpContext(t) != 0;
    return App::Path() + "\\help\\" + (known ? t : QString("contents")) + ".html";
}

void showHelp(const QString& topic)
{
    const QString page = helpPage(topic);
    const QString shown = drives::toShown(page);
    debugLog("Opening help on \"" + topic + "\" (context " + rt::str(helpContext(topic)) + "): " + shown);
    if (!fs::fileExists(page)) {
        logError("mainModule.showHelp", "no help page " + shown);
        dialogs::msgBox("The help pages are not installed: " + shown + " was not found.",
                        dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
        return;
    }
    if (!shell::openDocument(page)) {
        logError("mainModule.showHelp", "no program took the help page " + shown);
        dialogs::msgBox("The help page " + shown + " could not be opened: no web browser took it.",
                        dialogs::vbOKOnly | dialogs::vbExclamation, "Velloquin");
    }
}

std::array<double, 3> splitSeconds(double seconds)
{
    const double hours = std::floor(seconds / 3600);
    const double minutes = std::floor((seconds - 3600 * hours) / 60);
    const double secs = std::floor(seconds - 3600 * hours - 60 * minutes);
    return {hours, minutes, secs};
}

// ---- ID3v1 genre table

void initGenreTable()
{
    // The numbers every other tagger reads and writes: the first 80, the 46 that followed them
    // (84 is "FastFusion") and the later extensions up to 191, in this program's own spellings.
    g_genres = {"Blues", "ClassicRock", "Country", "Dance", "Disco", "Funk", "Grunge", "HipHop", "Jazz",
                "Metal", "NewAge", "Oldies", "Other", "Pop", "RythmAndBlues", "Rap", "Reggae", "Rock",
                "Techno", "Industrial", "Alternative", "Ska", "DeathMetal", "Pranks", "Soundtrack",
                "EuroTechno", "Ambient", "TripHop", "Vocal", "JazzAndFunk", "Fusion", "Trance", "Classical",
                "Instrumental", "Acid", "House", "Game", "SoundClip", "Gospel", "Noise", "AlternRock", "Bass",
                "Soul", "Punk", "Space", "Meditative", "InstrumentalPop", "InstrumentalRock", "Ethnic",
                "Gothic", "Darkwave", "TechnoIndustrial", "Electronic", "PopFolk", "Eurodance", "Dream",
                "SouthernRock", "Comedy", "Cult", "Gangsta", "Top40", "ChristianRap", "PopFunk", "Jungle",
                "NativeAmerican", "Cabaret", "NewWave", "Psychadelic", "Rave", "Showtunes", "Trailer", "LoFi",
                "Tribal", "AcidPunk", "AcidJazz", "Polka", "Retro", "Musical", "RockAndRoll", "HardRock", "Folk",
                "FolkRock", "NationalFolk", "Swing", "FastFusion", "Bebob", "Latin", "Revival", "Celtic",
                "Bluegrass", "Avantgarde", "GothicRock", "ProgressiveRock", "PsychedelicRock", "SymphonicRock",
                "SlowRock", "BigBand", "Chorus", "EasyListening", "Acoustic", "Humour", "Speech", "Chanson",
                "Opera", "ChamberMusic", "Sonata", "Symphony", "BootyBass", "Primus", "PornGroove", "Satire",
                "SlowJam", "Club", "Tango", "Samba", "Folklore", "Ballad", "PowerBallad", "RhythmicSoul",
                "Freestyle", "Duet", "PunkRock", "DrumSolo", "ACapella", "EuroHouse", "DanceHall",
                // 126 onward
                "Goa", "DrumAndBass", "ClubHouse", "Hardcore", "Terror", "Indie", "BritPop", "AfroPunk",
                "PolskPunk", "Beat", "ChristianGangstaRap", "HeavyMetal", "BlackMetal", "Crossover",
                "ContemporaryChristian", "ChristianRock", "Merengue", "Salsa", "ThrashMetal", "Anime", "JPop",
                "Synthpop", "Abstract", "ArtRock", "Baroque", "Bhangra", "BigBeat", "Breakbeat", "Chillout",
                "Downtempo", "Dub", "EBM", "Eclectic", "Electro", "Electroclash", "Emo", "Experimental", "Garage",
                "Global", "IDM", "Illbient", "IndustroGoth", "JamBand", "Krautrock", "Leftfield", "Lounge",
                "MathRock", "NewRomantic", "NuBreakz", "PostPunk", "PostRock", "Psytrance", "Shoegaze",
                "SpaceRock", "TropRock", "WorldMusic", "Neoclassical", "Audiobook", "AudioTheatre",
                "NeueDeutscheWelle", "Podcast", "IndieRock", "GFunk", "Dubstep", "GarageRock", "Psybient"};
    g_genreKeys.clear();
    g_longestGenreKey = 0;
    auto add = [](const QString& key, int number) {
        if (!key.isEmpty() && !g_genreKeys.contains(key)) {
            g_genreKeys.insert(key, number);
            g_longestGenreKey = std::max(g_longestGenreKey, key.size());
        }
    };
    for (int i = 0; i < g_genres.size(); ++i)
        add(genreKey(g_genres[i]), i);
    for (const GenreAlias& a : kGenreAliases)
        add(QString::fromLatin1(a.key), a.number);
}

const QStringList& genreTable() { return g_genres; }

}
