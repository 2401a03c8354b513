#include "lists/listView.h"
#include "lists/songList.h"
#include "core/abortHold.h"
#include "core/appLinks.h"
#include "core/frmSettings.h"
#include "core/mainModule.h"
#include "platform/dialogs.h"
#include "platform/Application.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/runtime.h"
#include "platform/sortedList.h"
#include "song/song.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <cmath>
#include <random>

namespace listView {

// ---- Search filter

QVector<FilterTerm> filterTerms(const QString& defaultType, const QString& searchText)
{
    QVector<FilterTerm> terms;
    for (const QString& term : searchText.split(';')) {
        if (term.isEmpty())
            continue;
        const qsizetype colon = term.indexOf(':');
        if (colon >= 0)
            terms.append({term.left(colon), term.mid(colon + 1)});
        else
            terms.append({defaultType, term});
    }
    return terms;
}

bool matchesAll(song& s, const QVector<FilterTerm>& terms)
{
    for (const FilterTerm& t : terms)
        if (!s.filterMatch(t.type, t.text))
            return false;
    return true;
}

void reportFilterResult(int found)
{
    if (found > 0) {
        mainModule::setStatus("Search complete, found " + rt::str(found) + " results.", false);
        return;
    }
    // The line tells this search's result, not the last one's, also once the box is closed.
    mainModule::setStatus("No results found", false);
    dialogs::msgBox("No results found", dialogs::vbOKOnly);
}

void reportFilterCleared(bool quiet, int count, const QString& noun)
{
    if (!quiet)
        mainModule::setStatus("Search filter cleared, showing all " + rt::format(count, "###,###,###") + " " + noun +
                                  ".",
                              true);
}

// ---- Sorting

QString sortedValue(const QString& item)
{
    return item.mid(item.lastIndexOf(QLatin1Char('|')) + 1);
}

int sortedNumber(const QString& item)
{
    return QStringView(item).mid(item.lastIndexOf(QLatin1Char('|')) + 1).toInt();
}

// ---- Shuffling and grouping

std::vector<int> shuffleTargets(int n, const std::function<bool()>& turn)
{
    // The targets' room is written as they are drawn: the pages of fresh memory come a part at
    // a time, not all in one go before the first draw.
    std::vector<int> target;
    target.reserve(static_cast<size_t>(n) + 1);
    target.push_back(0);
    std::vector<bool> taken(static_cast<size_t>(n) + 1, false);
    // Near the end nearly every place is taken and an item may draw 500 times: the turns come
    // after so many draws too.
    constexpr int kDrawsAPart = 64 * kShufflePart;
    int draws = 0;
    for (int i = 1; i <= n; ++i) {
        if (turn && (i % kShufflePart == 0 || draws >= kDrawsAPart)) {
            draws = 0;
            if (!turn())
                return {};
        }
        int t = 1;
        for (int tries = 0; tries < 500; ++tries) {
            ++draws;
            const int d = static_cast<int>(std::floor(rt::rnd() * n + 1));
            if (d != i && d >= 1 && d <= n && !taken[static_cast<size_t>(d)]) {
                t = d;
                taken[static_cast<size_t>(d)] = true;
                break;
            }
        }
        target.push_back(t);
    }
    return target;
}

namespace {
// The list as a tree of its items in their order, each node knowing how many items its subtree
// holds (a tree balanced by random priorities): the item at a number is found, taken out and put
// in again in some log n steps. A subtree marked touched has every item of it touched.
class ItemTree {
public:
    explicit ItemTree(int n, const std::function<bool()>& turn = {})
    {
        // The nodes' pages are taken as the nodes are made, a part at a time: fresh memory costs
        // the system time, a long stretch for a million nodes made in one go.
        m_nodes.reserve(static_cast<size_t>(n) + 1);
        m_nodes.emplace_back();
        std::mt19937 rng(20261215);
        for (int i = 1; i <= n; ++i) {
            if (turn && i % kShufflePart == 0 && !(m_whole = turn()))
                return;
            Node& made = m_nodes.emplace_back();
            made.priority = rng();
            made.size = 1;
            m_root = merge(m_root, i);
        }
        node(m_root).parent = 0;
    }
    // The number item i (by its number at the start) stands at now.
    int numberOf(int i)
    {
        int number = sizeOf(node(i).left) + 1;
        for (int p = node(i).parent; p; i = p, p = node(p).parent)
            if (node(p).right == i)
                number += sizeOf(node(p).left) + 1;
        return number;
    }
    void move(int from, int m)
    {
        const int to = from < m ? m - 1 : m;
        auto [before, rest] = split(m_root, from - 1);
        auto [item, after] = split(rest, 1);
        auto [head, tail] = split(merge(before, after), to - 1);
        m_root = merge(merge(head, item), tail);
        // The items between the two places, both ends with them, took new numbers.
        const int lo = std::min(from, to), hi = std::max(from, to);
        auto [above, others] = split(m_root, lo - 1);
        auto [between, below] = split(others, hi - lo + 1);
        if (between)
            node(between).touched = true;
        m_root = merge(above, merge(between, below));
        node(m_root).parent = 0;
    }
    // The order; empty when a turn (called after every kShufflePart items) stopped the walk.
    Reordering result(const std::function<bool()>& turn = {})
    {
        Reordering r{{0}, std::vector<bool>(m_nodes.size(), false)};
        r.order.reserve(m_nodes.size());
        if (!walk(m_root, false, r, turn))
            return {};
        return r;
    }

private:
    struct Node {
        unsigned priority = 0;
        int size = 0;
        int left = 0, right = 0; // 0: none
        int parent = 0;          // 0: the root (kept true for a whole tree, between the moves)
        bool touched = false;
        bool wentDown = false; // its own mark went down to its children: it was touched
    };
    Node& node(int i) { return m_nodes[static_cast<size_t>(i)]; }
    int sizeOf(int i) { return i ? node(i).size : 0; }
    void update(int i)
    {
        Node& t = node(i);
        t.size = 1 + sizeOf(t.left) + sizeOf(t.right);
        if (t.left)
            node(t.left).parent = i;
        if (t.right)
            node(t.right).parent = i;
    }
    // A touched mark goes down to the children before the node's place changes.
    void push(int i)
    {
        if (!i || !node(i).touched)
            return;
        if (node(i).left)
            node(node(i).left).touched = true;
        if (node(i).right)
            node(node(i).right).touched = true;
        node(i).wentDown = true;
        node(i).touched = false;
    }
    int merge(int a, int b)
    {
        if (!a || !b)
            return a ? a : b;
        if (node(a).priority > node(b).priority) {
            push(a);
            node(a).right = merge(node(a).right, b);
            update(a);
            return a;
        }
        push(b);
        node(b).left = merge(a, node(b).left);
        update(b);
        return b;
    }
    // The first k items, and the rest.
    std::pair<int, int> split(int t, int k)
    {
        if (!t)
            return {0, 0};
        push(t);
        if (sizeOf(node(t).left) >= k) {
            auto [l, r] = split(node(t).left, k);
            node(t).left = r;
            update(t);
            return {l, t};
        }
        auto [l, r] = split(node(t).right, k - sizeOf(node(t).left) - 1);
        node(t).right = l;
        update(t);
        return {t, r};
    }
    bool walk(int t, bool touched, Reordering& r, const std::function<bool()>& turn)
    {
        // In order, without recursion: the tree may be deep on an unlucky draw.
        std::vector<std::pair<int, bool>> stack;
        while (t || !stack.empty()) {
            if (turn && r.order.size() % kShufflePart == 0 && !turn())
                return false;
            while (t) {
                touched = touched || node(t).touched;
                stack.emplace_back(t, touched);
                t = node(t).left;
            }
            auto [i, marked] = stack.back();
            stack.pop_back();
            r.order.push_back(i);
            if (marked)
                r.touched[static_cast<size_t>(i)] = true;
            t = node(i).right;
            touched = marked;
        }
        for (size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_nodes[i].wentDown)
                r.touched[i] = true;
            if (turn && i % kShufflePart == 0 && !turn())
                return false;
        }
        return true;
    }
public:
    // False when a turn stopped the making of the tree.
    bool whole() const { return m_whole; }

private:
    bool m_whole = true;
    std::vector<Node> m_nodes;
    int m_root = 0;
};
}

Reordering orderAfterMoves(int n, const std::vector<std::pair<int, int>>& moves, const std::function<bool()>& turn)
{
    ItemTree tree(std::max(0, n), turn);
    if (!tree.whole())
        return {};
    // A move in the tree of a long list reads some tens of nodes all over its room: the window
    // may answer after every few hundred of them.
    for (size_t k = 0; k < moves.size(); ++k) {
        if (turn && (k + 1) % (kShufflePart / 8) == 0 && !turn())
            return {};
        tree.move(moves[k].first, moves[k].second);
    }
    return tree.result(turn);
}

Reordering orderAfterItemMoves(int n, const std::vector<std::pair<int, int>>& moves, std::vector<int>* landed,
                               const std::function<bool()>& turn)
{
    ItemTree tree(std::max(0, n), turn);
    if (!tree.whole())
        return {};
    for (const auto& [item, m] : moves) {
        const int from = tree.numberOf(item);
        tree.move(from, m);
        if (landed)
            landed->push_back(from < m ? m - 1 : m);
    }
    return tree.result(turn);
}

Reordering groupedOrder(int n, const std::function<QString(int n)>& entryOf,
                        const std::function<int(const QString& id)>& numByID, const std::function<void()>& notFound,
                        const std::function<bool()>& turn)
{
    SortedList& sorter = appLinks::get().sortedList();
    const commandHold held; // a sort meanwhile would refill the sorter
    const auto partDone = [&turn](int k) { return !turn || k % kShufflePart != 0 || turn(); };
    if (!turn)
        sorter.clear();
    else if (!sorter.clearInParts(turn))
        return {};
    sorter.reserve(n);
    for (int i = 1; i <= n; ++i) {
        sorter.addItem(entryOf(i));
        if (!partDone(i))
            return {};
    }
    doEvents();
    if (turn && !sorter.sortInParts(turn))
        return {};
    // The song an entry moves is the first of its ID number (without regard to case) in the list
    // as it stood: a move to the top keeps that song the first of its number.
    // The status label counts the entries down to 1 as they are looked up, from the last to the
    // first, as they go to the top.
    const int m = sorter.listCount();
    QLabel* label = appLinks::get().statusLabel();
    std::vector<int> moved(static_cast<size_t>(m));
    for (int k = m - 1; k >= 0; --k) {
        moved[static_cast<size_t>(k)] = numByID(sortedValue(sorter.list(k)));
        if ((m - k) % kShufflePart == 0 || k == 0)
            if (label)
                label->setText("Grouping songs... [" + rt::str(k + 1) + " / " + rt::str(m) + "]");
        if (!partDone(m - k))
            return {};
    }
    // The order is made a part at a time as well; the entries no song was found for are told
    // of once it is whole.
    int missing = 0;
    Reordering r{{0}, std::vector<bool>(static_cast<size_t>(n) + 1, false)};
    r.order.reserve(static_cast<size_t>(n) + 1);
    int deepest = 0; // the deepest song a move took: every song above it shifted
    int made = 0;
    for (int i : moved) {
        if (i >= 1 && i <= n && !r.touched[static_cast<size_t>(i)]) {
            r.touched[static_cast<size_t>(i)] = true;
            r.order.push_back(i);
            deepest = std::max(deepest, i);
        } else if (i < 1 || i > n) {
            ++missing;
        }
        if (!partDone(++made))
            return {};
    }
    for (int i = 1; i <= n; ++i) {
        if (!r.touched[static_cast<size_t>(i)]) {
            r.order.push_back(i);
            r.touched[static_cast<size_t>(i)] = i < deepest;
        }
        if (!partDone(++made))
            return {};
    }
    for (int k = 0; k < missing; ++k)
        notFound();
    return r;
}

// ---- Checkmarks

void checkBetween(double first, double second, int viewCount, const std::function<int(int p)>& viewSong,
                  const std::function<int(int p)>& listedSong, const std::function<void(int n)>& toggle)
{
    // A song's place in the view, or its own number when the view does not hold it.
    auto place = [&](double songNum) {
        for (int pos = 1; pos <= viewCount; ++pos)
            if (viewSong(pos) == songNum)
                return static_cast<double>(pos);
        return songNum;
    };
    const double a = place(first);
    const double b = place(second);
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    for (int pos = static_cast<int>(std::floor(lo)) + 1; pos < hi; ++pos)
        if (const int n = listedSong(pos))
            toggle(n);
}

// ---- Keeping a view true

void viewSongMoved(std::vector<int>& view, int from, int to)
{
    if (from == to)
        return;
    for (size_t pos = 1; pos < view.size(); ++pos) {
        int& n = view[pos];
        if (n == from)
            n = to;
        else if (from > to && n >= to && n < from)
            ++n;
        else if (from < to && n > from && n <= to)
            --n;
    }
}

void viewSongRemoved(std::vector<int>& view, int n)
{
    if (view.size() <= 1)
        return;
    std::vector<int> kept{0};
    kept.reserve(view.size());
    for (size_t pos = 1; pos < view.size(); ++pos)
        if (view[pos] != n)
            kept.push_back(view[pos] > n ? view[pos] - 1 : view[pos]);
    view = std::move(kept);
}

// ---- Random fills

QString fillExhaustedText()
{
    return "Stopped choosing random songs: none of the last " + QString::number(kMaxRefusedPicks) +
           " songs drawn could be added";
}

namespace {
// What other work that wants the Abort reads while a fill holds it.
QString fillBusyText()
{
    return "Random songs are still being chosen. Abort that first, or try again when they are in.";
}
}

bool fillMayStart()
{
    if (abortHold::refused())
        return false;
    if (frmSettings::get()->chkIgnoreOffline->isChecked() && !appLinks::get().libraryHasOnlineSongFile()) {
        dialogs::msgBox("You have selected (in settings) to not randomly choose songs that are offline,\r\n"
                        "however it appears that the library you have open right now contains no online songs.",
                        dialogs::vbOKOnly);
        return false;
    }
    return true;
}

void askFill(int mode, const QString& refusal)
{
    if (abortHold::refused())
        return;
    if (appLinks::get().librarySongCount() < 1) {
        dialogs::msgBox("Random songs are plucked from the library.\r\nHowever you don't have a library open!",
                        dialogs::vbOKOnly);
        return;
    }
    if (!refusal.isEmpty()) {
        dialogs::msgBox(refusal, dialogs::vbOKOnly);
        return;
    }
    appLinks::get().askMoodRing(mode);
}

bool fillMayRun(const QString& refusal)
{
    if (!fillMayStart())
        return false;
    if (refusal.isEmpty())
        return true;
    const QString line = QString(refusal).replace("\r\n", " ");
    mainModule::debugLog("Not choosing random songs: " + line);
    mainModule::setStatus(line, true);
    return false;
}

void runFill(const QString& statusText, double target, const std::function<bool()>& more,
             const std::function<bool()>& pickOne, const std::function<void()>& redraw)
{
    // The fill's Abort is its own until the fill ends: other work that wants one is refused meanwhile.
    const abortHold abort("Abort!  Picking random songs.", fillBusyText());
    if (!abort.taken())
        return;
    appLinks& links = appLinks::get();
    bool& abortRandomSelection = links.abortRandomSelection();
    QPushButton* cmdAbort = links.abortButton();
    const commandHold held; // the Abort button answers
    mainModule::setStatus(statusText, true);
    doEvents();
    links.startFill(target);
    links.buildRandomLists();
    // The songs go in as one run: each is checked against tables of the listed songs, and the
    // list is drawn at the run's end and as the window answers, not after each song.
    int refusedInARow = 0;
    {
        const addRun run(true);
        // The looks at the copies of the songs taken (a player's folder of thousands of files)
        // list each folder once for the fill, not once a song.
        fs::FolderListings listings;
        while (more()) {
            refusedInARow = pickOne() ? 0 : refusedInARow + 1;
            redraw();
            listings.outside(doEvents); // the Abort button answers
            if (Application::programEnded())
                break;
            if (abortRandomSelection) {
                links.hideFillProgress();
                abortRandomSelection = false;
                cmdAbort->hide();
                mainModule::debugLog("Aborting random song selection", false);
                break;
            }
            if (refusedInARow >= kMaxRefusedPicks) {
                mainModule::debugLog(fillExhaustedText(), false);
                break;
            }
        }
    }
    abortRandomSelection = false;
    cmdAbort->hide();
    mainModule::setStatus(refusedInARow >= kMaxRefusedPicks ? fillExhaustedText() : "Done choosing random songs", true);
    links.hideFillProgress();
    links.saveRecents();
}

std::shared_ptr<song> drawRandomSong(bool useMoodRing)
{
    appLinks& links = appLinks::get();
    bool& abortRandomSelection = links.abortRandomSelection();
    for (;;) {
        std::shared_ptr<song> drawn = links.randomLibrarySong(useMoodRing);
        const int n = drawn ? drawn->getNum() : -1;
        if (n < 0) {
            mainModule::debugLog("Aborting random song selection because the library doesn't appear to have any songs",
                                 true);
            abortRandomSelection = true;
            links.abortButton()->hide();
            return nullptr;
        }
        if (n > 0)
            return drawn;
        doEvents();
        if (abortRandomSelection)
            return nullptr;
    }
}

bool passesFillSettings(song& s, const std::function<double(double mb)>& sizeLimit)
{
    frmSettings* st = frmSettings::get();
    if (st->chkIgnoreOffline->isChecked() && s.offline())
        return false;
    constexpr double kMB = 1024.0 * 1024.0;
    auto limit = [&sizeLimit](QLineEdit* box) {
        const double mb = rt::val(box->text());
        return sizeLimit ? sizeLimit(mb) : mb;
    };
    if (st->chkIgnoreSmall->isChecked()) {
        const double mb = limit(st->txtIgnoreSmall);
        if (mb > 0 && mb < 32767 && s.fileSize() < std::floor(mb) * kMB)
            return false;
    }
    if (st->chkIgnoreBig->isChecked()) {
        const double mb = limit(st->txtIgnoreBig);
        if (mb > 0 && mb < 32767 && s.fileSize() > std::floor(mb) * kMB)
            return false;
    }
    if (st->chkIgnoreSmallMinutes->isChecked() && rt::val(st->txtIgnoreSmallMinutes->text()) > s.getMinutes())
        return false;
    if (st->chkIgnoreBigMinutes->isChecked() && s.getMinutes() > rt::val(st->txtIgnoreBigMinutes->text()))
        return false;
    return true;
}

QString fillLimitsText(bool neverChoose)
{
    frmSettings* st = frmSettings::get();
    QStringList limits;
    if (st->chkIgnoreOffline->isChecked())
        limits << "offline songs";
    const auto megabytes = [](QLineEdit* box) {
        const double mb = rt::val(box->text());
        return mb > 0 && mb < 32767 ? std::floor(mb) : 0.0;
    };
    if (st->chkIgnoreSmall->isChecked() && megabytes(st->txtIgnoreSmall) > 0)
        limits << "songs below " + rt::str(megabytes(st->txtIgnoreSmall)) + " MB";
    if (st->chkIgnoreBig->isChecked() && megabytes(st->txtIgnoreBig) > 0)
        limits << "songs above " + rt::str(megabytes(st->txtIgnoreBig)) + " MB";
    const auto minutes = [](QLineEdit* box) {
        const double m = rt::val(box->text());
        return rt::str(m) + (m == 1 ? " minute" : " minutes");
    };
    if (st->chkIgnoreSmallMinutes->isChecked())
        limits << "songs below " + minutes(st->txtIgnoreSmallMinutes);
    if (st->chkIgnoreBigMinutes->isChecked())
        limits << "songs above " + minutes(st->txtIgnoreBigMinutes);
    if (neverChoose)
        limits << "songs marked never to be randomly selected";
    return limits.join(", ");
}

void reportNoSongPassesLimits(bool neverChoose)
{
    const QString text = "No random songs were chosen: the Randomizing settings leave out every song of your library (" +
                         fillLimitsText(neverChoose) + ").";
    mainModule::debugLog(text, false);
    mainModule::setStatus(text, true);
}

bool acceptedByChance(double chance)
{
    if (chance < 1)
        return false;
    chance = std::floor(std::min(chance, 100.0));
    return std::floor(rt::rnd() * 100 + 1) <= chance;
}

// ---- Playback

QString builtInPlayerQuestion()
{
    return "This is a 3 function button: \r\n"
           "A) Checkmark songs, then click this button to play those songs.\r\n"
           "B) Drag one song onto this button to play that song.\r\n"
           "C) With no songs checkmarked, click this button to play all of the songs currently listed.\r\n"
           "I tried to do option C, however, this only works when you are using the built in media player.\r\n"
           "You currently are configured to use your system's default player instead.\r\n"
           "Would you like me to switch to using the built in player?";
}

} // namespace listView
