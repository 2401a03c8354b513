// The random pick and the recently picked songs (mixes), their file, and recents sent to the playlist.
#include "library/libraryMan/libraryManState.h"
#include "core/appLinks.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "mainwindow/listman.h"
#include "moods/genreManager.h"
#include "platform/appPath.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/textfile.h"
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <array>

namespace libraryMan {

// ---- Services for other subsystems

namespace {
std::vector<mix> g_mixes{mix{}}; // slot 0 unused; earlier mixes 1 to g_mixCount, then the current one
int g_mixCount = 0;
// The recents file is there but could not be read: it is not written over.
bool g_recentsUnread = false;
// Lines of the recents file outside every mix, written back as they were.
QStringList g_recentsOutside;
// The code, byte-order mark and line ends the recents file was read in: a save writes it so.
textfile::Form g_recentsForm;
QHash<QString, int> g_recentScore; // trimmed ID -> percentage of the oldest earlier mix holding it

QString recentsFile()
{
    return App::Path() + "\\recents.xml";
}

// The current run's mix, opened when the run has none yet.
mix& currentMix()
{
    if (static_cast<int>(g_mixes.size()) < g_mixCount + 2) {
        mix m;
        m.date = rt::today().toString("yyyyMMdd");
        m.time = rt::timeText();
        g_mixes.push_back(m);
    }
    return g_mixes[static_cast<size_t>(g_mixCount + 1)];
}

int leadingPercent(const QString& text)
{
    const double v = rt::intPart(rt::val(text));
    return v > 0 ? static_cast<int>(std::min(v, 1e9)) : 0;
}
}

void loadRecents()
{
    g_mixes.assign(1, mix{});
    g_mixCount = 0;
    g_recentScore.clear();
    mainModule::debugLog("Loading lists of recently randomly chosen songs.");
    QStringList lines;
    g_recentsForm = {};
    const fs::ReadResult read = toolBox::fileExists(recentsFile())
                                    ? textfile::readLines(recentsFile(), lines, fs::cap::kLarge, g_recentsForm)
                                    : fs::ReadResult{};
    g_recentsOutside.clear();
    g_recentsUnread = !read && toolBox::fileExists(recentsFile());
    if (g_recentsUnread)
        mainModule::logError("libraryMan.loadRecents", read.tooLarge()
                                                           ? read.refusal(recentsFile())
                                                           : "could not read " + drives::toShown(recentsFile()));
    if (read) {
        for (const mix& m : readRecentsLines(lines, &g_recentsOutside))
            g_mixes.push_back(m);
        g_mixCount = static_cast<int>(g_mixes.size()) - 1;
    }
    mainModule::debugLog(" -> done");

    frmSettings* f = frmSettings::get();
    qint64 p = leadingPercent(f->txtRecentProb->text());
    const qint64 d = leadingPercent(f->txtRecentProbDec->text());
    for (int i = g_mixCount; i >= 1; --i) {
        g_mixes[static_cast<size_t>(i)].percentage = p >= 0 && p <= 255 ? static_cast<unsigned char>(p) : 0;
        p -= d;
    }
    // The oldest mix that holds an ID gives its score.
    for (int i = g_mixCount; i >= 1; --i)
        for (const QString& id : g_mixes[static_cast<size_t>(i)].songIDs)
            g_recentScore.insert(id.trimmed(), std::min<int>(g_mixes[static_cast<size_t>(i)].percentage, 100));
    currentMix();
}

void saveRecents()
{
    currentMix();
    if (g_recentsUnread && toolBox::fileExists(recentsFile())) {
        mainModule::logError("libraryMan.saveRecents",
                             "not saved: " + drives::toShown(recentsFile()) +
                                 " could not be read, and saving would replace what it holds");
        return;
    }
    // The bytes go to the disk while the window answers (its caller, a fill, holds the user's
    // commands meanwhile): on a busy disk that takes a good part of a second.
    fs::BlockWriter out(recentsFile());
    if (!out.write(textfile::encodeLines(recentsFileLines(), g_recentsForm)) || !out.commit(doEvents))
        mainModule::logError("libraryMan.saveRecents", "could not write " + drives::toShown(recentsFile()));
}

void clearRecents()
{
    g_mixes.assign(1, mix{});
    g_mixCount = 0;
    g_recentScore.clear();
    currentMix();
}



// ---- Random pick and recents

namespace {
std::array<QVector<int>, 7> g_randomLists;
int g_blankPicks = 0;

// A song of no list: number -1, no size, no names, offline.
songPtr blankSong(bool offline)
{
    auto s = std::make_shared<song>();
    s->init(-1, 0, QString(), QString(), QString(), offline, QString(), QString());
    return s;
}
}

void buildRandomLists()
{
    g_blankPicks = 0;
    const bool ignoreOffline = frmSettings::get()->chkIgnoreOffline->isChecked();
    for (int n = 0; n <= 6; ++n) {
        const QString genre = genreManager::getDotGenre(n).toLower();
        QVector<int>& candidates = g_randomLists[static_cast<size_t>(n)];
        candidates.clear();
        if (genre.isEmpty())
            continue;
        songPass pass(Busy::Checking);
        for (int j = 1; j <= getSongCount(); ++j) {
            if (j > 1 && !pass.next())
                return;
            const song& s = list().at(j);
            if (genre != "1-(all)" && genre != s.genre().toLower())
                continue;
            if (ignoreOffline && s.offline())
                continue;
            if (!genreManager::moodMatches(s.mood()))
                continue;
            candidates.append(j);
        }
    }
}

QVector<int> randomList(int n)
{
    return n >= 0 && n <= 6 ? g_randomLists[static_cast<size_t>(n)] : QVector<int>();
}

int blankPickCount()
{
    return g_blankPicks;
}

songPtr getRandomSong(bool useMoodRing)
{
    if (g_blankPicks > 30) {
        g_blankPicks = 0;
        genreManager::nextMoodSetOrAbort();
    }
    songPtr result = blankSong(true);
    const int count = getSongCount();
    if (count < 1) {
        mainModule::setStatus("You must load your library before you can choose random songs from it", false);
        return result;
    }
    if (!useMoodRing)
        return songAt(std::clamp(static_cast<int>(rt::rnd() * count + 1), 1, count));

    if (genreManager::checkFillProgress())
        buildRandomLists();
    std::array<bool, 7> tried{};
    const commandHold held; // the lists drawn from stay as they are
    int draws = 0;
    int dot = 0;
    for (;;) {
        ++draws;
        dot = std::clamp(static_cast<int>(rt::rnd() * 7), 0, 6);
        if (g_randomLists[static_cast<size_t>(dot)].isEmpty())
            tried[static_cast<size_t>(dot)] = true;
        if (!tried[static_cast<size_t>(dot)]) {
            const int roll = static_cast<int>(rt::rnd() * 100 + 1);
            if (roll <= genreManager::getDotProbability(dot))
                break;
            tried[static_cast<size_t>(dot)] = true;
            continue;
        }
        if (draws % 100 == 0)
            doEvents();
        if (draws > 2000)
            break;
    }
    const QVector<int>& list = g_randomLists[static_cast<size_t>(dot)];
    if (list.isEmpty()) {
        ++g_blankPicks;
        result->setNum(0, true);
        return result;
    }
    const int pos = std::clamp(static_cast<int>(rt::rnd() * list.size() + 1), 1, static_cast<int>(list.size()));
    const songPtr picked = songAt(list[pos - 1]);
    if (!picked) {
        mainModule::debugLog("error in libraryMan.getRandomSong() : list #:" + QString::number(dot) +
                                 " song # (from that list):" + QString::number(pos) +
                                 " items in this list:" + QString::number(list.size()),
                             true);
        result->setNum(0, true);
        return result;
    }
    return picked;
}

// A large library is walked as the window answers (library commands refused, the user's commands
// waiting); false once the program has ended.
bool anySongPasses(const std::function<bool(song& copy)>& test)
{
    songPass pass(Busy::Checking);
    for (int n = 1; n <= getSongCount(); ++n) {
        song copy;
        copy.cloneSelf(list().at(n), 0);
        if (test(copy))
            return true;
        if (!pass.next())
            return false;
    }
    return false;
}

// Likewise. Each folder is looked at once (a drive that is gone, once a folder), and the lines
// its looks log are written together. A look that lets the window answer says on the status line
// how far it has got, and gives the line back as it was once done.
bool hasOnlineSongFile()
{
    // The clock is looked at every 64 songs: a look at a file may take some 50 µs.
    constexpr int kLookEvery = 64;
    songPass pass(Busy::Checking);
    fs::FolderListings listings;
    mainModule::debugLogBatch batch;
    QPointer<QLabel> line;
    QString before, shown;
    const auto giveBack = qScopeGuard([&] {
        if (line && line->text() == shown)
            line->setText(before);
    });
    for (int n = 1; n <= getSongCount(); ++n) {
        const song& s = list().at(n);
        if (!s.offline() && toolBox::fileReadable(s.fullFilenameWithPath(false)))
            return true;
        if (n % kLookEvery == 0 && msSinceEvents() >= songPass::kTurnMs) {
            if (!line && (line = appLinks::get().statusLabel()))
                before = line->text();
            if (line) {
                shown = "Looking for a song file that can be played... " + QString::number(n) + " of " +
                        QString::number(getSongCount());
                line->setText(shown);
            }
            bool goes = true;
            listings.outside([&pass, &goes] {
                mainModule::debugLogBatch::turn();
                goes = pass.turnIfDue();
            });
            if (!goes)
                return false;
        }
    }
    return false;
}

songPtr getRandomListedSong()
{
    const int count = getSongCount();
    if (count >= 1) {
        const QVector<int> view = viewOrder();
        for (int tries = 0; tries < 201; ++tries) {
            int n;
            if (!view.isEmpty())
                n = view[std::clamp(static_cast<int>(rt::rnd() * view.size() + 1), 1, static_cast<int>(view.size())) - 1];
            else
                n = std::clamp(static_cast<int>(rt::rnd() * count + 1), 1, count);
            const songPtr s = songAt(n);
            if (s && !s->offline())
                return s;
        }
    }
    songPtr blank = blankSong(false);
    blank->setNum(0, true);
    return blank;
}

std::vector<mix> readRecentsLines(const QStringList& lines, QStringList* outside)
{
    std::vector<mix> mixes;
    bool inIDs = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const QString lower = line.toLower();
        if (!inIDs && lower == "<mix>")
            mixes.push_back(mix{});
        if (lower == "<songids>")
            inIDs = true;
        if (lower.left(2) == "</")
            inIDs = false;
        // A line that is no tag, date, time or ID is kept with its mix, or apart when outside one;
        // so is an XML declaration or comment before the mixes.
        const bool unread = !line.isEmpty() && !line.startsWith('<') &&
                            (inIDs ? rt::val(line) <= 0 : line.left(5) != "date:" && line.left(5) != "time:");
        if (mixes.empty()) {
            if (outside && (line.startsWith(u"<?") || line.startsWith(u"<!")))
                *outside << line;
            if (unread && outside)
                *outside << line;
            continue;
        }
        if (unread)
            (inIDs ? mixes.back().unreadIDs : mixes.back().unread).append(line);
        else if (!inIDs) {
            if (line.left(5) == "date:")
                mixes.back().date = line.mid(5);
            else if (line.left(5) == "time:")
                mixes.back().time = line.mid(5);
        } else if (rt::val(line) > 0) {
            mixes.back().songIDs.append(line);
        }
    }
    return mixes;
}

QStringList recentsFileLines()
{
    QStringList out = g_recentsOutside;
    const int current = g_mixCount + 1;
    for (int i = 1; i < static_cast<int>(g_mixes.size()) && i <= current; ++i) {
        const mix& m = g_mixes[static_cast<size_t>(i)];
        if (i != current && m.percentage == 0)
            continue;
        out << "<mix>" << " date:" + m.date << " time:" + m.time;
        for (const QString& line : m.unread)
            out << " " + line;
        out << " <songIDs>";
        for (const QString& id : m.songIDs)
            out << "  " + id;
        for (const QString& line : m.unreadIDs)
            out << "  " + line;
        out << " </songIDs>" << "</mix>";
    }
    return out;
}

int mixCount()
{
    return g_mixCount;
}

const mix& getMix(int n)
{
    static const mix none;
    if (n == g_mixCount + 1)
        return currentMix();
    if (n < 1 || n > g_mixCount)
        return none;
    return g_mixes[static_cast<size_t>(n)];
}

void addToCurrentMix(const QString& id)
{
    currentMix().songIDs.append(id);
}

int getRecentScore(const QString& id)
{
    return g_recentScore.value(id.trimmed(), 0);
}



// ---- Recents to the playlist

void addRecentsToPlaylist()
{
    // Every earlier mix read from the file (not the current one); a song standing in several
    // mixes is sent several times, and the playlist refuses the repeats.
    // The songs holding each ID number, in library order, found in one pass over the library.
    const int mixes = mixCount();
    songPass pass(Busy::Checking);
    songsByID byID;
    if (mixes >= 1 && !byID.make(pass))
        return;
    for (int m = 1; m <= mixes; ++m) {
        const QStringList ids = getMix(m).songIDs;
        for (const QString& id : ids) {
            byID.forEach(id, [](int n) { sendSongsToAnotherMode(3, n); });
            if (!pass.turnIfDue())
                return;
        }
    }
    listman::refreshList();
}

}
