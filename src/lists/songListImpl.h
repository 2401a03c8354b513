#pragma once
// The list core's member definitions, for the files that instantiate songList: lists/songList.cpp
// for songs, and the manager of any list of other items, which first declares that item type's
// itemNum, defaultRenumber and playable.
#include "lists/songList.h"
#include "core/appLinks.h"
#include "core/frmSettings.h"
#include "core/heldID.h"
#include "lists/listView.h"
#include "core/mainModule.h"
#include "core/toolBox.h"
#include "platform/Application.h"
#include "platform/appPath.h"
#include "platform/batchText.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "platform/shell.h"
#include "platform/sortedList.h"
#include "platform/FlexGrid.h"
#include "song/song.h"
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_set>

namespace {
// What the core knows of each item type.
int itemNum(const song& s) { return s.getNum(); }
void defaultRenumber(song& s, int n) { s.setNum(n, false); }

// A song plays when its file can be opened; an RSS item's address always may.
bool playable(song& s, const QString& where)
{
    const QString path = s.fullFilenameWithPath(false);
    if (toolBox::fileReadable(path))
        return true;
    mainModule::debugLog(where + " : skipped, the file cannot be found [" + drives::toShown(path) + "]", false);
    return false;
}

bool systemPlayerChosen() { return frmSettings::get()->opnSongPlayer[1]->isChecked(); }

void closeDetailsWindow()
{
    if (appLinks::get().songDetailsVisible())
        appLinks::get().unloadSongDetails();
}
}

template <class T>
songList<T>::songList(hooks h) : m_hooks(std::move(h))
{
    if (!m_hooks.renumber)
        m_hooks.renumber = [](T& item, int n) { defaultRenumber(item, n); };
}

// ---- Slots

template <class T>
int songList<T>::count() const
{
    return static_cast<int>(m_items.size()) - 1;
}

template <class T>
bool songList<T>::inRange(double n) const
{
    return n >= 1 && n <= count();
}

template <class T>
bool songList<T>::require(double n, const QString& where, const QString& detail) const
{
    if (inRange(n))
        return true;
    mainModule::logError(where, QString(detail).replace("%1", rt::str(n)));
    return false;
}

template <class T>
T& songList<T>::at(int n) const
{
    return *m_items[static_cast<size_t>(n)];
}

template <class T>
typename songList<T>::itemPtr songList<T>::ptr(int n) const
{
    return inRange(n) ? m_items[static_cast<size_t>(n)] : nullptr;
}

template <class T>
bool songList<T>::append(const itemPtr& item)
{
    settleView(); // an entry of an item that left names none, not this one
    m_items.push_back(item);
    ++m_itemChanges;
    if (!m_useIndex || !m_indexValid)
        return true;
    const auto keyOf = [this](int n) { return keyAt(n); };
    if constexpr (requires { item->IDview(); }) {
        // A song's number is looked up as the song holds it.
        const QAnyStringView id = item->IDview();
        if (isOwnKey(id))
            return m_firstByID.insert(id, count(), keyOf) == count();
    }
    return m_firstByID.insert(idKey(item->IDnum()), count(), keyOf) == count();
}

template <class T>
void songList<T>::reserve(int more)
{
    m_items.reserve(m_items.size() + static_cast<size_t>(std::max(0, more)));
    // An index kept on appends takes them without being rebuilt as it grows.
    if (m_useIndex && m_indexValid)
        m_firstByID.reserve(m_items.capacity());
}

template <class T>
void songList<T>::clear()
{
    keepForPasses();
    // The room a large list took goes with its items.
    std::vector<itemPtr>{nullptr}.swap(m_items);
    clearView();
    m_firstByID.release();
    m_indexValid = true;
    m_indexPart = 0;
}

template <class T>
std::vector<typename songList<T>::itemPtr> songList<T>::takeAll()
{
    keepForPasses();
    std::vector<itemPtr> items{nullptr};
    items.swap(m_items);
    clearView();
    m_firstByID.release();
    m_indexValid = true;
    m_indexPart = 0;
    return items;
}

template <class T>
void songList<T>::removeAt(int n)
{
    if (!inRange(n))
        return;
    keepForPasses();
    settleView();
    if (n < count()) {
        m_items.erase(m_items.begin() + n);
        renumberFrom(n);
        listView::viewSongRemoved(m_view, n);
        reorderedNow();
    } else {
        // The last item leaves (as a Clear List takes them, one after another): no other item
        // moves. The view's entry of it names no item from now on and goes at the view's next
        // use, not in a walk over the view now; the ID index loses its number when the item
        // was its first holder (and so its only one).
        if (m_useIndex && m_indexValid) {
            const QString key = keyAt(n);
            if (m_firstByID.names(key, n))
                m_firstByID.erase(key, n);
        } else if (n <= m_indexPart) {
            indexInvalid(); // a build begun holds its number
        }
        m_items.pop_back();
        m_viewTrimmed = viewCount() > 0;
        reorderedNow(false);
    }
    setChanged(true);
}

template <class T>
int songList<T>::removeIf(const std::function<bool(T&)>& pred, const std::function<bool()>& turn)
{
    bool turning = static_cast<bool>(turn);
    // Old number -> new number (0: the item left), for the view; the items that stay. Their
    // fresh room is written as the list is read.
    std::vector<int> newNum;
    std::vector<itemPtr> kept;
    int firstChanged = 0;
    for (bool again = true; again;) {
        again = false;
        const quint64 changes = m_itemChanges;
        newNum.assign(1, 0);
        newNum.reserve(m_items.size());
        kept.assign(1, nullptr);
        kept.reserve(m_items.size());
        firstChanged = 0;
        for (int n = 1; n <= count(); ++n) {
            if (turning && n % listView::kShufflePart == 0) {
                turning = turn();
                if (m_itemChanges != changes) {
                    again = true; // read again as the list stands now
                    break;
                }
            }
            if (pred(at(n))) {
                if (firstChanged == 0)
                    firstChanged = n;
                newNum.push_back(0);
                continue;
            }
            kept.push_back(m_items[static_cast<size_t>(n)]);
            newNum.push_back(static_cast<int>(kept.size()) - 1);
        }
    }
    const int removed = count() - (static_cast<int>(kept.size()) - 1);
    if (removed == 0)
        return 0;
    // Taken in one step; the view keeps naming the same items.
    keepForPasses();
    settleView();
    m_items.swap(kept);
    std::vector<int> view{0};
    for (size_t pos = 1; pos < m_view.size(); ++pos) {
        const int old = m_view[pos];
        if (old >= 1 && old < static_cast<int>(newNum.size()) && newNum[static_cast<size_t>(old)] > 0)
            view.push_back(newNum[static_cast<size_t>(old)]);
    }
    m_view = view.size() > 1 ? std::move(view) : std::vector<int>{0};
    indexInvalid();
    // The items from the first that left on take their new numbers. Should the list change while
    // the window answers, every item from there on takes its number as the list then stands.
    for (int n = std::max(firstChanged, 1); n <= count(); ++n) {
        if (turning && n % 256 == 0)
            turning = turn();
        m_hooks.renumber(at(n), n);
    }
    // The old order's hold on the items is let go of a part at a time too.
    for (size_t n = 1; n < kept.size(); ++n) {
        if (turning && n % listView::kShufflePart == 0)
            turning = turn();
        kept[n].reset();
    }
    reorderedNow();
    setChanged(true);
    return removed;
}

template <class T>
bool songList<T>::emptyFromEnd(const std::function<bool()>& trashLast)
{
    const commandHold held;
    const bulkChange bulk;
    while (count() > 0) {
        if (!trashLast())
            return false;
        doEvents();
        if (Application::programEnded())
            return false;
    }
    return true;
}

template <class T>
void songList<T>::renumberFrom(int first)
{
    for (int n = std::max(first, 1); n <= count(); ++n)
        m_hooks.renumber(at(n), n);
}

template <class T>
void songList<T>::reorderedNow(bool numbersChanged)
{
    if (numbersChanged)
        indexInvalid();
    if (m_hooks.reordered)
        m_hooks.reordered();
    // The details window names its song by number: it takes the song's new one.
    if constexpr (std::is_same_v<T, song>)
        appLinks::get().songDetailsListReordered(m_hooks.mode);
}

// ---- The changed mark

template <class T>
bool songList<T>::changed() const
{
    return m_changed;
}

template <class T>
void songList<T>::setChanged(bool flag, bool show)
{
    m_changed = flag;
    if (!show)
        return;
    // During a bulk change the mark is drawn once, as the list then stands.
    const auto showMark = [this] {
        appLinks& links = appLinks::get();
        if (m_hooks.markButton >= 0 && links.listMode() == m_hooks.mode && links.mainWindowExists())
            links.showChangedMark(m_hooks.markButton, m_changed, m_hooks.markCaption);
    };
    if (!bulkChange::defer(&m_changed, showMark))
        showMark();
    if (m_hooks.showChanged)
        m_hooks.showChanged(flag);
}

template <class T>
void songList<T>::redrawIfShown() const
{
    const auto shown = [this] { return m_hooks.redraw && appLinks::get().listMode() == m_hooks.mode; };
    if (!shown())
        return;
    // During a bulk change the list is drawn once it ends (or as the window answers), if it is on
    // screen then.
    if (!bulkChange::defer(this, [this, shown] {
            if (shown())
                m_hooks.redraw();
        }))
        m_hooks.redraw();
}

// ---- Lookups by ID number

template <class T>
int songList<T>::numByID(const QString& id) const
{
    if (m_useIndex) {
        if (!m_indexValid)
            indexFurther(0);
        return m_firstByID.find(idKey(id), [this](int n) { return keyAt(n); });
    }
    ++walkCount();
    for (int n = 1; n <= count(); ++n)
        if (at(n).IDnum().compare(id, Qt::CaseInsensitive) == 0)
            return n;
    return 0;
}

template <class T>
bool songList<T>::isOwnKey(QAnyStringView id)
{
    return id.visit([](auto text) {
        if constexpr (std::is_same_v<decltype(text), QUtf8StringView>) {
            return false;
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                char16_t u;
                if constexpr (std::is_same_v<decltype(text), QStringView>)
                    u = text.utf16()[i];
                else
                    u = static_cast<unsigned char>(text.data()[i]);
                if (u >= 0x80 || (u >= u'A' && u <= u'Z'))
                    return false;
            }
            return true;
        }
    });
}

template <class T>
QString songList<T>::idKey(const QString& id)
{
    // Nearly every ID is digits: plain ASCII without a capital stays as it is, unscanned.
    const bool lower = std::all_of(id.begin(), id.end(), [](QChar c) {
        return c.unicode() < 0x80 && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
    });
    return lower ? id : id.toLower();
}

template <class T>
bool songList<T>::holdsID(const QString& id) const
{
    const int n = numByID(id);
    if (n == 0)
        return false;
    // Items whose IDs differ only in letter case: look on for the exact one.
    for (int i = n; i <= count(); ++i)
        if (at(i).IDnum() == id)
            return true;
    return false;
}

template <class T>
void songList<T>::useIDIndex()
{
    m_useIndex = true;
    indexInvalid();
}

template <class T>
void songList<T>::idChanged(const T* item, const QString& oldID)
{
    const int n = item ? itemNum(*item) : 0;
    if (m_useIndex && !m_indexValid && m_indexPart > 0) {
        indexInvalid(); // a build begun may hold the old number
        return;
    }
    if (!m_useIndex || !m_indexValid || !inRange(n) || m_items[static_cast<size_t>(n)].get() != item)
        return;
    // The old number leaves the index when this item was its first holder and nothing holds it
    // now; when something else may, the next holder is not known here.
    const QString oldKey = idKey(oldID);
    if (m_firstByID.names(oldKey, n)) {
        if (!heldID::counts(oldID) || heldID::holders(oldID) > 0) {
            indexInvalid();
            return;
        }
        m_firstByID.erase(oldKey, n);
    }
    m_firstByID.insert(idKey(item->IDnum()), n, [this](int k) { return keyAt(k); }, true);
}

template <class T>
int songList<T>::indexBuilds() const
{
    return m_indexBuilds;
}

template <class T>
int songList<T>::numOfShown(int n, const QString& id) const
{
    if (inRange(n) && at(n).IDnum() == id)
        return n;
    if (const int found = id.isEmpty() ? 0 : numByID(id))
        return found;
    return inRange(n) ? -1 : n;
}

template <class T>
void songList<T>::indexInvalid()
{
    m_indexValid = false;
    m_indexPart = 0;
    indexInPartsLater();
}

template <class T>
void songList<T>::indexFurther(int most) const
{
    if (m_indexPart == 0) {
        ++m_indexBuilds;
        m_firstByID.clear();
        m_firstByID.reserve(m_items.size());
    }
    const int last = most > 0 ? std::min(count(), m_indexPart + most) : count();
    const auto keyOf = [this](int k) { return keyAt(k); };
    for (int n = m_indexPart + 1; n <= last; ++n) {
        if constexpr (requires { at(n).IDview(); }) {
            // A song's number is filed as the song holds it, as an append files it.
            const QAnyStringView id = at(n).IDview();
            if (isOwnKey(id)) {
                m_firstByID.insert(id, n, keyOf);
                continue;
            }
        }
        m_firstByID.insert(keyAt(n), n, keyOf);
    }
    indexMostCount() = std::max(indexMostCount(), last - m_indexPart);
    m_indexPart = last;
    if (last >= count()) {
        m_indexValid = true;
        m_indexPart = 0;
    }
}

template <class T>
void songList<T>::indexInPartsLater()
{
    if (!m_useIndex || count() < kIndexInPartsFrom || !QCoreApplication::instance())
        return;
    if (!m_indexTimer || m_indexTimerOf != this) {
        m_indexTimerOf = this;
        m_indexTimer = std::make_shared<QTimer>();
        m_indexTimer->setSingleShot(true);
        QObject::connect(m_indexTimer.get(), &QTimer::timeout, [this] {
            if (m_indexValid || !m_useIndex || count() < kIndexInPartsFrom)
                return;
            indexFurther(kIndexPart);
            if (!m_indexValid)
                m_indexTimer->start(0);
        });
    }
    // Each change puts the build off again: a step that changes the list as it goes pays no build
    // it would undo.
    m_indexTimer->start(kIndexSettleMs);
}

// ---- The view

template <class T>
bool songList<T>::viewInUse() const
{
    return viewCount() > 0;
}

template <class T>
int songList<T>::viewCount() const
{
    settleView();
    return static_cast<int>(m_view.size()) - 1;
}

template <class T>
std::vector<int> songList<T>::view() const
{
    settleView();
    return std::vector<int>(m_view.begin() + 1, m_view.end());
}

template <class T>
void songList<T>::clearView()
{
    m_view.assign(1, 0);
    m_viewTrimmed = false;
}

template <class T>
void songList<T>::settleView() const
{
    if (!m_viewTrimmed)
        return;
    m_viewTrimmed = false;
    const int last = count();
    std::erase_if(m_view, [last](int n) { return n > last; });
}

template <class T>
int songList<T>::listedCount() const
{
    return viewInUse() ? viewCount() : count();
}

template <class T>
int songList<T>::listedAt(int place) const
{
    if (viewInUse()) {
        if (place < 1 || place > viewCount())
            return 0;
        const int n = m_view[static_cast<size_t>(place)];
        return inRange(n) ? n : 0;
    }
    return inRange(place) ? place : 0;
}

template <class T>
int songList<T>::placeOf(int n) const
{
    if (!viewInUse())
        return n;
    for (int place = 1; place <= viewCount(); ++place)
        if (m_view[static_cast<size_t>(place)] == n)
            return place;
    return 0;
}

template <class T>
void songList<T>::forEachListed(const std::function<void(int n)>& f) const
{
    for (int place = 1; place <= listedCount(); ++place)
        if (const int n = listedAt(place))
            f(n);
}

template <class T>
void songList<T>::sortBy(const std::function<QString(T&)>& key, const std::function<bool()>& turn)
{
    if (!key)
        return;
    // The keys are read and sorted a part at a time, `turn` called between the parts; a change
    // of the list's items meanwhile starts the sort again. The view shown stays as it was until
    // the sort has ended.
    for (bool again = true; again;) {
        const quint64 before = m_itemChanges;
        NumberedSort sorter;
        sorter.reserve(listedCount());
        int read = 0;
        bool changed = false;
        for (int place = 1; place <= listedCount() && !changed; ++place) {
            if (const int n = listedAt(place))
                sorter.add(key(at(n)), n);
            if (turn && ++read % kKeyLook == 0) {
                if (!turn())
                    return;
                changed = m_itemChanges != before;
            }
        }
        if (changed)
            continue;
        if (!sorter.sort(turn ? [&] { return turn() && m_itemChanges == before; } : std::function<bool()>())) {
            if (m_itemChanges == before)
                return; // the program ended
            continue;
        }
        std::vector<int> numbers = sorter.numbers();
        m_view.assign(1, 0);
        m_view.insert(m_view.end(), numbers.begin(), numbers.end());
        again = false;
        // The keys go back a block at a time, the window answering between.
        if (turn && !sorter.releaseInParts(turn))
            return;
    }
}

// One look at the clock of a long step over a list: the window answers once `everyMs` have
// passed since it last did, the user's commands held (by `held`) from the first turn on. False
// once the program has ended.
inline bool turnIfDue(std::unique_ptr<commandHold>& held, qint64 everyMs)
{
    if (msSinceEvents() >= everyMs) {
        if (!held)
            held = std::make_unique<commandHold>();
        doEvents();
    }
    return !Application::programEnded();
}

template <class T>
void songList<T>::forEachListedAnswering(const std::function<void(T& item)>& f) const
{
    std::unique_ptr<commandHold> held;
    for (int place = 1; place <= listedCount(); ++place) {
        const int n = listedAt(place);
        if (n == 0)
            continue;
        const itemPtr item = ptr(n); // held while f runs, whatever the list does meanwhile
        f(*item);
        if (place % 256 != 0 || msSinceEvents() < kSortTurnMs)
            continue;
        if (!held)
            held = std::make_unique<commandHold>();
        doEvents();
        if (Application::programEnded())
            return;
    }
}

template <class T>
void songList<T>::sortByAnswering(const std::function<QString(T&)>& key)
{
    std::unique_ptr<commandHold> held;
    // A key that looks at a file (a song's length) lists its folder once for the sort, not once
    // a song: the window answers outside the listings.
    fs::FolderListings listings;
    sortBy(key, [&held, &listings] {
        bool going = true;
        listings.outside([&held, &going] { going = turnIfDue(held, kSortTurnMs); });
        return going;
    });
}

template <class T>
void songList<T>::applyFilterAnswering(const QString& defaultType, const QString& searchText)
{
    std::unique_ptr<commandHold> held;
    applyFilter(defaultType, searchText, [&held] { return turnIfDue(held, kSortTurnMs); });
}

template <class T>
void songList<T>::applyFilter(const QString& defaultType, const QString& searchText, const std::function<bool()>& turn)
{
    const QVector<listView::FilterTerm> terms = listView::filterTerms(defaultType, searchText);
    // A song's terms are made ready once: their types read and their texts reduced.
    std::vector<song::searchTerm> ready;
    if constexpr (std::is_same_v<T, song>)
        for (const listView::FilterTerm& t : terms)
            ready.push_back(song::prepareTerm(t.type, t.text));
    const auto matches = [&](T& item) {
        if constexpr (std::is_same_v<T, song>)
            return std::all_of(ready.begin(), ready.end(), [&item](const song::searchTerm& t) { return item.filterMatch(t); });
        else
            return std::all_of(terms.begin(), terms.end(),
                               [&item](const listView::FilterTerm& t) { return item.filterMatch(t.type, t.text); });
    };
    std::vector<int> found;
    for (bool again = true; again;) {
        const quint64 before = m_itemChanges;
        found.assign(1, 0);
        for (int n = 1; n <= count(); ++n) {
            if (matches(at(n)))
                found.push_back(n);
            if (turn && n % kSearchLook == 0) {
                if (!turn())
                    return;
                if (m_itemChanges != before)
                    break;
            }
        }
        again = m_itemChanges != before;
    }
    m_view = std::move(found);
    listView::reportFilterResult(viewCount());
}

template <class T>
void songList<T>::clearFilter(bool quiet, const QString& noun)
{
    clearView();
    listView::reportFilterCleared(quiet, count(), noun);
}

template <class T>
void songList<T>::drawRows() const
{
    ++rowsDrawnCount();
    appLinks& links = appLinks::get();
    links.resetGrid(true);
    if (count() < 1)
        return;
    QSlider* sldTopItem = links.topItemSlider();
    const int rows = links.visibleRowCount();
    {
        // The redraw sets the range itself; a value moved by it needs no second redraw.
        QSignalBlocker block(sldTopItem);
        sldTopItem->setMaximum(count() + rows);
    }
    const int top = std::max(1, std::min(sldTopItem->value(), count()));
    const int last = std::min(top + rows, listedCount());
    if (viewInUse() && links.filterBox()->text().isEmpty())
        links.filterBox()->setText("(Sorted)");
    int row = 0;
    for (int place = top; place <= last && row < rows; ++place)
        if (const int n = listedAt(place))
            at(n).addToGrid(++row);
}

// ---- Checkmarks

template <class T>
void songList<T>::checkOne(double n, const QString& force, const QString& where, const QString& detail)
{
    if (require(n, where, detail))
        at(static_cast<int>(n)).setChecked(force);
}

template <class T>
void songList<T>::checkAll(bool check)
{
    const QString force = check ? "true" : "false";
    forEachListed([&](int n) { at(n).setChecked(force); });
}

template <class T>
void songList<T>::checkRange(double a, double b)
{
    listView::checkBetween(
        a, b, viewCount(), [this](int p) { return m_view[static_cast<size_t>(p)]; },
        [this](int p) { return listedAt(p); }, [this](int n) { at(n).setChecked(QString()); });
}

template <class T>
std::vector<typename songList<T>::itemPtr> songList<T>::checkedItems() const
{
    std::vector<itemPtr> out;
    for (int n = 1; n <= count(); ++n)
        if (at(n).checked())
            out.push_back(m_items[static_cast<size_t>(n)]);
    return out;
}

template <class T>
std::vector<typename songList<T>::itemPtr> songList<T>::chosenWith(int n) const
{
    if (!inRange(n))
        return {};
    if (at(n).checked())
        return checkedItems();
    return {m_items[static_cast<size_t>(n)]};
}

template <class T>
QString songList<T>::checkedFileList(const std::function<QString(T&)>& pathOf) const
{
    QStringList paths;
    for (const itemPtr& item : checkedItems())
        // The list goes into batch lines: nothing in a path may end its quotes.
        paths << '"' + batchText::clean(pathOf(*item)) + '"';
    return paths.join(' ');
}

// ---- Moves

template <class T>
int songList<T>::insertionNumber(double m) const
{
    return m < 1 || m > count() + 1 ? count() + 1 : static_cast<int>(m);
}

template <class T>
int songList<T>::move(int n, int m)
{
    keepForPasses();
    settleView();
    itemPtr moving = m_items[static_cast<size_t>(n)];
    m_items[0] = moving; // held aside in the spare slot
    if (n > m) {
        for (int i = n; i >= m + 1; --i) {
            m_items[static_cast<size_t>(i)] = m_items[static_cast<size_t>(i - 1)];
            m_hooks.renumber(at(i), i);
        }
    } else if (n < m) {
        --m; // the item's own place is freed
        for (int i = n; i <= m - 1; ++i) {
            m_items[static_cast<size_t>(i)] = m_items[static_cast<size_t>(i + 1)];
            m_hooks.renumber(at(i), i);
        }
    }
    m_items[static_cast<size_t>(m)] = moving;
    m_items[0] = nullptr;
    m_hooks.renumber(*moving, m);
    reorderedNow();
    indexInvalid();
    // A sorted or filtered view keeps showing the same items.
    listView::viewSongMoved(m_view, n, m);
    return m;
}

template <class T>
bool songList<T>::confirmMove(int n, int m) const
{
    if (!frmSettings::get()->chkConfirmMove->isChecked())
        return true;
    return dialogs::msgBox("Are you sure you want to move [" + at(n).title() + "] to # " + rt::str(m),
                           dialogs::vbOKCancel | dialogs::vbQuestion) == dialogs::vbOK;
}

template <class T>
int songList<T>::moveWithinList(double n, double m, bool skipConfirm, const QString& where, const QString& detail)
{
    if (!require(n, where, detail))
        return 0;
    const int from = static_cast<int>(n);
    const int target = insertionNumber(m);
    if (!skipConfirm && !confirmMove(from, target))
        return 0;
    // The list may have changed while the question was open.
    if (from > count())
        return 0;
    setChanged(true);
    const int to = move(from, target);
    bulkChange::say(at(to).title() + " moved to number " + rt::str(to));
    redrawIfShown();
    return to;
}

template <class T>
QStringList songList<T>::groupAround(int n) const
{
    QStringList ids;
    if (!inRange(n))
        return ids;
    int first = n;
    while (first - 1 >= 1 && at(first - 1).checked())
        --first;
    int last = n;
    while (last + 1 <= count() && at(last + 1).checked())
        ++last;
    for (int i = first; i <= last; ++i)
        ids << at(i).IDnum();
    return ids;
}

template <class T>
bool songList<T>::moveGroup(int n, double m, const QString& noun,
                            const std::function<void(int n, double target)>& moveOne, bool atOnce)
{
    const QStringList ids = groupAround(n);
    if (ids.isEmpty())
        return false;
    const quint64 changesBefore = m_itemChanges;
    int first = n;
    while (first - 1 >= 1 && at(first - 1).checked())
        --first;
    if (frmSettings::get()->chkConfirmMove->isChecked() &&
        dialogs::msgBox("Are you sure you wish to move this group of " + rt::str(ids.size()) + " " + noun + "?",
                        dialogs::vbYesNo | dialogs::vbQuestion) != dialogs::vbYes)
        return false;
    double target = m - 1;
    // The run stands where it stood and each of its items is the first of its ID number (so
    // each one's move, found by its ID, would take it): the moves are worked out at once and the
    // list takes the order they leave in one step, each move's line said in turn. A long list
    // (the library) is read and reordered as the window answers, the user's commands held; a
    // change of it meanwhile has the songs moved one by one, each found by its ID as it then stands.
    if (atOnce && changesBefore == m_itemChanges) {
        std::unique_ptr<commandHold> heldNow;
        const auto turn = [&heldNow] { return turnIfDue(heldNow, kSortTurnMs); };
        // The first number of each of the run's IDs (as numByID matches them: plain ASCII IDs by
        // their lower case) from one pass over the list down to the run's end; numByID itself
        // for each item once any ID there is not plain ASCII.
        const int last = first + static_cast<int>(ids.size()) - 1;
        bool own = last <= count();
        bool ascii = true;
        QHash<QString, int> firstOf;
        for (const QString& id : ids)
            firstOf.insert(idKey(id), 0);
        for (int k = 1; own && ascii && k <= last; ++k) {
            const QString& id = at(k).IDnum();
            ascii = std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x80; });
            if (const auto it = firstOf.find(idKey(id)); it != firstOf.end() && it.value() == 0)
                it.value() = k;
            if (k % 1024 == 0) {
                if (!turn())
                    return false;
                own = m_itemChanges == changesBefore;
            }
        }
        for (qsizetype i = 0; own && i < ids.size(); ++i) {
            const int k = first + static_cast<int>(i);
            own = at(k).IDnum() == ids[i] && (ascii ? firstOf.value(idKey(ids[i])) : numByID(ids[i])) == k;
        }
        if (own) {
            std::vector<std::pair<int, int>> moves;
            moves.reserve(static_cast<size_t>(ids.size()));
            for (qsizetype i = 0; i < ids.size(); ++i) {
                if (m < n)
                    target += 1;
                if (m <= 0)
                    target = 0;
                moves.emplace_back(first + static_cast<int>(i), insertionNumber(target));
            }
            std::vector<int> landed;
            landed.reserve(moves.size());
            QStringList said;
            said.reserve(ids.size());
            const listView::Reordering r = listView::orderAfterItemMoves(count(), moves, &landed, turn);
            for (size_t i = 0; i < landed.size() && m_itemChanges == changesBefore; ++i)
                said << at(moves[i].first).title() + " moved to number " + rt::str(landed[i]);
            if (m_itemChanges == changesBefore && reorder(r, turn)) {
                setChanged(true);
                mainModule::setStatuses(said, false);
                redrawIfShown();
                return true;
            }
            if (Application::programEnded())
                return false;
            target = m - 1; // the songs go one by one from the start
        }
    }
    const commandHold held;
    for (const QString& id : ids) {
        if (m < n)
            target += 1; // towards the top: each song comes after the one before it
        if (m <= 0)
            target = 0; // to the end: each song goes last, which keeps the order
        if (const int at = numByID(id))
            moveOne(at, target);
        doEvents();
    }
    return true;
}

template <class T>
bool songList<T>::moveOneOrGroup(double n, double m, const QString& where, const QString& detail,
                                 const std::function<void(int n, double m)>& group,
                                 const std::function<void(int n, double m)>& single)
{
    if (!require(n, where, detail))
        return false;
    const int from = static_cast<int>(n);
    if (at(from).checked())
        group(from, m);
    else
        single(from, m);
    return true;
}

template <class T>
bool songList<T>::shuffle(const std::function<bool()>& turn)
{
    for (;;) {
        const quint64 changes = m_itemChanges;
        const int n = count();
        bool stopped = false;
        // A turn that ends the work, or after which the list is no longer the one being shuffled,
        // stops the part under way.
        const auto goOn = [&] {
            stopped = !turn();
            return !stopped && m_itemChanges == changes;
        };
        const std::function<bool()> part = turn ? std::function<bool()>(goOn) : std::function<bool()>();
        const std::vector<int> targets = listView::shuffleTargets(n, part);
        // Each item in turn moves to its target, the items between shifting: the order those
        // moves leave is worked out first, and the items take it in one step.
        std::vector<std::pair<int, int>> moves;
        bool whole = !targets.empty();
        if (whole) {
            moves.reserve(static_cast<size_t>(n));
            for (int i = 1; i <= n && whole; ++i) {
                if (part && i % listView::kShufflePart == 0)
                    whole = part();
                moves.emplace_back(i, insertionNumber(targets[static_cast<size_t>(i)]));
            }
        }
        listView::Reordering r;
        if (whole && n > 0)
            r = listView::orderAfterMoves(n, moves, part);
        if (stopped)
            return false;
        if (m_itemChanges != changes)
            continue; // the list changed while the window answered: shuffled again as it stands
        // The list takes its new order in parts too; a change of it before the order is taken
        // shuffles it again as it stands.
        if (n > 0 && !reorder(r, turn)) {
            if (m_itemChanges != changes)
                continue;
            return false;
        }
        return true;
    }
}

template <class T>
void songList<T>::shuffleAll()
{
    // The window answers between the parts once kSortTurnMs have passed since it last did, the
    // user's commands held from the first turn on.
    std::unique_ptr<commandHold> held;
    const bool done = shuffle([&held] { return turnIfDue(held, kSortTurnMs); });
    if (!done)
        return;
    setChanged(true);
    redrawIfShown();
}

template <class T>
bool songList<T>::reorder(const listView::Reordering& r, const std::function<bool()>& turn)
{
    const int n = count();
    if (static_cast<int>(r.order.size()) != n + 1)
        return false;
    bool turning = static_cast<bool>(turn);
    // Lets the window answer after every part; false once the program ends (the turns stop).
    const auto partDone = [&](int k) {
        if (turning && k % listView::kShufflePart == 0)
            turning = turn();
        return turning;
    };
    // The items in their new places, gathered while the list stands as it was. The fresh room of
    // the tables is written a part at a time, its pages coming between the turns.
    const quint64 changes = m_itemChanges;
    const auto stop = [&](int k) {
        return turn && k % listView::kShufflePart == 0 && (!partDone(k) || m_itemChanges != changes);
    };
    // The new number of each item, for a sorted or filtered view.
    std::vector<int> newNumber;
    if (viewInUse()) {
        newNumber.reserve(static_cast<size_t>(n) + 1);
        for (int k = 0; k <= n; k += listView::kShufflePart) {
            if (k > 0 && stop(k))
                return false;
            newNumber.resize(std::min(static_cast<size_t>(n) + 1, static_cast<size_t>(k + listView::kShufflePart)));
        }
    }
    std::vector<itemPtr> items;
    items.reserve(static_cast<size_t>(n) + 1);
    items.emplace_back();
    for (int k = 1; k <= n; ++k) {
        if (stop(k))
            return false; // the list as it was
        const int was = r.order[static_cast<size_t>(k)];
        items.push_back(m_items[static_cast<size_t>(was)]);
        if (!newNumber.empty())
            newNumber[static_cast<size_t>(was)] = k;
    }
    // Taken in one step.
    keepForPasses();
    settleView();
    m_items.swap(items);
    if (viewInUse() && newNumber.empty()) {
        newNumber.resize(static_cast<size_t>(n) + 1);
        for (int k = 1; k <= n; ++k)
            newNumber[static_cast<size_t>(r.order[static_cast<size_t>(k)])] = k;
    }
    // A sorted or filtered view keeps showing the same items.
    for (size_t place = 1; place < m_view.size(); ++place)
        if (inRange(m_view[place]))
            m_view[place] = newNumber[static_cast<size_t>(m_view[place])];
    indexInvalid();
    // The touched items take their new numbers in order. Should the list change while the
    // window answers, every item from there on takes its number as the list then stands.
    // A song's new number renames its copy, some microseconds each: the window may answer
    // after every few hundred of them.
    const quint64 taken = m_itemChanges;
    for (int k = 1; k <= count(); ++k) {
        if (turning && k % 256 == 0)
            turning = turn();
        if (m_itemChanges != taken || r.touched[static_cast<size_t>(r.order[static_cast<size_t>(k)])])
            m_hooks.renumber(at(k), k);
    }
    // The old order's hold on the items is let go of a part at a time too.
    for (int k = 1; k <= n; ++k) {
        partDone(k);
        items[static_cast<size_t>(k)].reset();
    }
    reorderedNow();
    return true;
}

// ---- What every song list's manager offers alike

template <class T>
void songList<T>::showDetailsOf(double n) const
    requires std::is_same_v<T, song>
{
    if (require(n, m_hooks.module + ".showSongDetails", "songNum (%1) is out of range)"))
        at(static_cast<int>(n)).showDetails();
}

template <class T>
void songList<T>::storeShownDetails(const QString& place)
    requires std::is_same_v<T, song>
{
    storeDetails(shownSongNum(), m_hooks.module + ".updateSongDetails", place);
}

template <class T>
typename songList<T>::itemPtr songList<T>::reference(double n) const
{
    return require(n, m_hooks.module + ".getSongReference", "supplied songNum is invalid.") ? ptr(static_cast<int>(n))
                                                                                          : nullptr;
}

template <class T>
QString songList<T>::idOf(double n) const
{
    return require(n, m_hooks.module + ".getSongID", "songNum is out of range.") ? at(static_cast<int>(n)).IDnum()
                                                                                 : QString();
}

template <class T>
QString songList<T>::checkedFiles() const
    requires std::is_same_v<T, song>
{
    return checkedFileList([](song& s) { return s.fullFilenameWithPath(false); });
}

template <class T>
void songList<T>::rate(double n, int rating)
    requires std::is_same_v<T, song>
{
    if (!require(n, m_hooks.module + ".setSongRating", "supplied songNum (%1) is invalid"))
        return;
    song& s = at(static_cast<int>(n));
    s.rating(rating);
    s.setRatingMeter();
}

template <class T>
void songList<T>::playOne(double n, const QString& where)
    requires std::is_same_v<T, song>
{
    if (require(n, where, "supplied song number (%1) is invalid."))
        at(static_cast<int>(n)).play(false);
}

template <class T>
void songList<T>::playCheckedOrWalk()
    requires std::is_same_v<T, song>
{
    playChecked(
        m_hooks.module + ".playCheckedSongs", "songs", [](song& s, textOut& out) { s.addToWMPPlaylist(out); },
        [this] { togglePlayback(m_hooks.module + ".playNext"); });
}

template <class T>
int songList<T>::moveOne(double n, double m, bool skipConfirm)
{
    return moveWithinList(n, m, skipConfirm, m_hooks.module + ".moveSongWithinList", "songNum (%1) is invalid");
}

template <class T>
bool songList<T>::groupByField(const QString& field)
    requires std::is_same_v<T, song>
{
    return groupAll(field, m_hooks.module + ".groupSongs", [this](int n) { moveOne(n, 1, true); });
}

// ---- Continuous playback

template <class T>
void songList<T>::playNextSong(const QString& where, const std::function<void(int n)>& beforePlay)
    requires std::is_same_v<T, song>
{
    const int n = nextToPlay(where);
    if (n == 0)
        return;
    setPlayingID(at(n).IDnum());
    if (beforePlay)
        beforePlay(n);
    scrollToPlaying(n);
    at(n).play(false);
    redrawIfShown();
}

template <class T>
void songList<T>::startPlayback(const QString& where)
    requires std::is_same_v<T, song>
{
    if (startContinuous())
        playNextSong(where);
}

template <class T>
void songList<T>::togglePlayback(const QString& where)
    requires std::is_same_v<T, song>
{
    if (playing())
        stopContinuous();
    else
        startPlayback(where);
}

template <class T>
bool songList<T>::playing() const
{
    return m_playing;
}

template <class T>
QString songList<T>::playingID() const
{
    return m_playingID;
}

template <class T>
void songList<T>::setPlayingID(const QString& id)
{
    m_playingID = id;
}

template <class T>
bool songList<T>::startContinuous()
{
    // Only one list plays at a time.
    appLinks& links = appLinks::get();
    links.stopPlayback();
    frmSettings* settings = frmSettings::get();
    const mainModule::SongPlayer player = mainModule::songPlayerForPlay();
    if (player == mainModule::SongPlayer::Dropped)
        return false;
    if (player == mainModule::SongPlayer::System && mainModule::fellBack()) {
        // The built-in player is the user's choice, and cannot play now: nothing to switch to.
        mainModule::setStatus("The built-in player cannot play on this computer now (" +
                                  mainModule::fellBackReason() + "): playing all the listed songs needs it.",
                              false);
        return false;
    }
    if (player == mainModule::SongPlayer::System) {
        if (dialogs::msgBox(listView::builtInPlayerQuestion(), dialogs::vbOKCancel | dialogs::vbQuestion) !=
            dialogs::vbOK)
            return false;
        settings->opnSongPlayer[0]->setChecked(true);
    }
    m_playPlace = 0;
    FlexGrid* grid = links.grid();
    if (grid->row() > 0 && links.listMode() == m_hooks.mode) {
        grid->setCol(0);
        const int place = placeOf(static_cast<int>(rt::val(grid->textMatrix(grid->row(), 0))));
        m_playPlace = std::max(0, place - 1);
    }
    m_playing = true;
    links.startPlaybackWatch();
    return true;
}

template <class T>
int songList<T>::nextToPlay(const QString& where)
{
    int misses = 0;
    const commandHold held;
    while (m_playing) {
        if (systemPlayerChosen()) {
            mainModule::setStatus("Aborting continuous playback because you switched to external media player", false);
            break;
        }
        const int listed = listedCount();
        if (++m_playPlace > listed)
            m_playPlace = 1;
        const int n = listedAt(m_playPlace);
        if (n == 0)
            break;
        if (playable(at(n), where))
            return n;
        // Once every listed item was passed over, none can be played.
        if (++misses >= listed) {
            mainModule::debugLog(where + " : none of the listed songs' files exists", false);
            mainModule::setStatus("No song of the " + m_hooks.name + " can be found, continuous playback stopped.",
                                  false);
            break;
        }
        doEvents();
    }
    if (m_playing)
        stopContinuous();
    return 0;
}

template <class T>
void songList<T>::scrollToPlaying(int n) const
{
    if (!frmSettings::get()->chkPlaybackItemTop->isChecked())
        return;
    const int place = std::max(1, placeOf(n));
    QSlider* slider = appLinks::get().topItemSlider();
    const int rows = appLinks::get().visibleRowCount();
    if (slider->maximum() < count() + rows) {
        QSignalBlocker block(slider);
        slider->setMaximum(count() + rows);
    }
    slider->setValue(std::max(1, place - 5));
}

template <class T>
void songList<T>::stopContinuous()
{
    m_playing = false;
    appLinks::get().stopPlaybackWatch();
    redrawIfShown();
    appLinks::get().unloadPlayer(); // the sound ends, the temporary playlist goes
    mainModule::setMainCaption();
}

template <class T>
void songList<T>::playChecked(const QString& where, const QString& noun,
                              const std::function<void(T&, textOut&)>& addLine, const std::function<void()>& toggle,
                              bool countWhatWent)
{
    textOut out;
    int checked = 0;
    int went = 0; // the items that went into the playlist: addLine may leave one out
    // Each line looks for its song's file: thousands of songs let the window answer between, the
    // user's commands held; the items are held, so a change of the list meanwhile takes none away.
    std::unique_ptr<commandHold> held;
    {
        // The items' folders are looked at, and listed when a file is missing from them, once
        // for the whole run; what their looks log goes to the log as one step's.
        const fs::FolderListings listings;
        const mainModule::debugLogBatch logBatch;
        for (const itemPtr& item : checkedItems()) {
            const qsizetype before = out.bytes().size();
            addLine(*item, out);
            ++checked;
            if (out.bytes().size() > before)
                ++went;
            if (!turnIfDue(held, kSortTurnMs))
                return;
        }
    }
    held.reset();
    const QString path = tempPlaylistPath();
    if (checked == 0) {
        fs::remove(path);
        toggle();
        return;
    }
    if (countWhatWent && went == 0) {
        fs::remove(path);
        mainModule::setStatus("None of the checkmarked " + noun.toLower() + " can be played.", false);
        return;
    }
    if (!fs::writeAll(path, out.bytes())) {
        const QString shown = drives::toShown(path);
        const QString why = fs::whyNotWritten(path, out.bytes().size());
        mainModule::logError(where, "could not write the temporary playlist [" + shown + "]: " + why);
        mainModule::setStatus("Nothing played: the temporary playlist " + shown + " could not be written (" + why +
                                  ").",
                              false);
        return;
    }
    const mainModule::SongPlayer player = mainModule::songPlayerForPlay();
    if (player == mainModule::SongPlayer::Dropped)
        return;
    if (player == mainModule::SongPlayer::System) {
        toolBox::askPlay(); // a song still waiting for the opener no longer names what plays
        toolBox::openWithSystemPlayer(where, path);
        return;
    }
    // The count is of what went into the playlist: a song whose file is gone plays no part.
    appLinks::get().playChecked(path, "Playing " + rt::str(went) + " " + noun + ".");
}

template <class T>
QString songList<T>::tempPlaylistPath()
{
    return App::Path() + "\\~tmpPlaylist.m3u";
}

// ---- Songs only

namespace {
// The keys of a song in a list's tables (see songList::listedTable), and the compares they stand for.
quint64 nameSizeKey(const song& s) { return keyChains::feed(s.fileSize(), keyChains::feedFolded(s.longNameView())); }
bool sameNameAndSize(const song& a, const song& b)
{
    return a.fileSize() == b.fileSize() && QAnyStringView::compare(a.longNameView(), b.longNameView(), Qt::CaseInsensitive) == 0;
}
QAnyStringView bareFolder(QAnyStringView folder)
{
    return folder.visit([](auto v) -> QAnyStringView {
        char16_t last = 0;
        if (v.size() > 0) {
            if constexpr (std::is_same_v<decltype(v), QStringView>)
                last = v.utf16()[v.size() - 1];
            else
                last = static_cast<unsigned char>(v.data()[v.size() - 1]);
        }
        return last == u'\\' ? QAnyStringView(v.chopped(1)) : QAnyStringView(v);
    });
}
quint64 pathKey(const song& s) { return keyChains::feedFolded(s.longNameView(), keyChains::feedFolded(bareFolder(s.folderView()))); }
bool samePath(const song& a, const song& b)
{
    return QAnyStringView::compare(a.longNameView(), b.longNameView(), Qt::CaseInsensitive) == 0 &&
           QAnyStringView::compare(bareFolder(a.folderView()), bareFolder(b.folderView()), Qt::CaseInsensitive) == 0;
}
}

template <class T>
bool songList<T>::refuseListed(const song& s, bool tracksExempt) const
    requires std::is_same_v<T, song>
{
    const listedTable* table = listedNow(listedTable::ByID | listedTable::ByName);
    if (table ? tableHoldsID(*table, s.IDnum()) : holdsID(s.IDnum())) {
        mainModule::setStatus("The song [" + s.title() + "] is already on this list", false);
        return true;
    }
    // Same name and size under another ID number: only a note, the song is still taken.
    const QAnyStringView name = s.longNameView();
    const auto note = [&s, name, tracksExempt](const song& listed) {
        if (QAnyStringView::equal(listed.longNameView(), name) && listed.fileSize() == s.fileSize() &&
            !(tracksExempt && listed.getFileType().toLower() == "cda"))
            mainModule::setStatus("The song [" + s.title() + "] appears to be a duplicate", false);
        return false; // each such song is noted
    };
    if (table) {
        table->byName.any(
            keyChains::hashOf(keyChains::feed(name)),
            [this, name](int a) { return QAnyStringView::equal(at(a).longNameView(), name); },
            [this, &note](int n) { return note(at(n)); });
        return false;
    }
    ++walkCount();
    for (int n = 1; n <= count(); ++n)
        note(at(n));
    return false;
}

template <class T>
void songList<T>::file(listedTable& t, int n, unsigned kinds) const
    requires std::is_same_v<T, song>
{
    const song& s = at(n);
    if (kinds & listedTable::ByID)
        t.byID.add(keyChains::hashOf(keyChains::feed(s.IDview())), n,
                   [this, &s](int a) { return QAnyStringView::equal(at(a).IDview(), s.IDview()); });
    if (kinds & listedTable::ByName)
        t.byName.add(keyChains::hashOf(keyChains::feed(s.longNameView())), n,
                     [this, &s](int a) { return QAnyStringView::equal(at(a).longNameView(), s.longNameView()); });
    if (kinds & listedTable::ByNameSize)
        t.byNameSize.add(keyChains::hashOf(nameSizeKey(s)), n, [this, &s](int a) { return sameNameAndSize(at(a), s); });
    if (kinds & listedTable::ByPath)
        t.byPath.add(keyChains::hashOf(pathKey(s)), n, [this, &s](int a) { return samePath(at(a), s); });
    if ((kinds & listedTable::ByLine) && !s.playlistLine().isEmpty()) {
        const QString line = s.playlistLine();
        t.byLine.add(keyChains::hashOf(keyChains::feed(line)), n,
                     [this, &line](int a) { return at(a).playlistLine() == line; });
    }
}

template <class T>
bool songList<T>::tableHoldsID(const listedTable& t, const QString& id, const std::function<bool(const T&)>& also) const
    requires std::is_same_v<T, song>
{
    return t.byID.any(
        keyChains::hashOf(keyChains::feed(id)), [this, &id](int a) { return QAnyStringView::equal(at(a).IDview(), id); },
        [this, &also](int n) { return !also || also(at(n)); });
}

template <class T>
const typename songList<T>::listedTable* songList<T>::listedNow(unsigned kinds) const
    requires std::is_same_v<T, song>
{
    const quint64 run = addRun::current();
    if (run == 0 || m_listedBusy)
        return nullptr;
    listedTable& t = m_listed;
    // Every change counts once, and only an append adds an item: as many more changes as more
    // items means nothing but appends since the table was made.
    const auto onlyAppends = [&] {
        return t.run == run && count() >= t.count &&
               m_itemChanges - t.changes == static_cast<quint64>(count() - t.count);
    };
    // A long list (the library) is taken in as the window answers, the user's commands held
    // meanwhile (a lookup while it answers walks the list); a change of the list other than an
    // append while it answers has it taken in anew.
    const QScopedValueRollback<bool> busy(m_listedBusy, true);
    std::unique_ptr<commandHold> held;
    const auto turned = [&held](int n) {
        if (n % 64 != 0 || msSinceEvents() < kSortTurnMs || Application::programEnded())
            return false;
        if (!held)
            held = std::make_unique<commandHold>();
        doEvents();
        return true;
    };
    for (;;) {
        if (!onlyAppends()) {
            // Made anew, with room for the list and as many songs again (a table that grew as it
            // filled would be made anew at each doubling).
            for (keyChains* c : {&t.byID, &t.byName, &t.byNameSize, &t.byPath, &t.byLine})
                c->clear();
            t.kinds = 0;
            t.count = 0;
            t.changes = m_itemChanges - static_cast<quint64>(count());
            t.run = run;
        }
        const size_t room = 2 * static_cast<size_t>(count()) + 1024;
        // The kinds not kept yet, for the songs the table holds.
        if (const unsigned missing = kinds & ~t.kinds) {
            for (unsigned k = 1; k <= listedTable::ByLine; k <<= 1)
                if (missing & k)
                    t.chain(k)->reserve(room);
            const quint64 changes = m_itemChanges;
            bool whole = true;
            for (int n = 1; n <= t.count && whole; ++n) {
                file(t, n, missing);
                if (turned(n))
                    whole = m_itemChanges == changes;
            }
            if (!whole) {
                t.run = 0; // changed meanwhile: made anew
                continue;
            }
            t.kinds |= missing;
        }
        // The songs added since, taken as they stand now, after what their add did to them.
        const quint64 changes = m_itemChanges;
        const int last = count();
        bool whole = true;
        for (int n = t.count + 1; n <= last; ++n) {
            file(t, n, t.kinds);
            if (n == last || n % 64 != 0 || msSinceEvents() < kSortTurnMs)
                continue;
            // The first n songs, as the list stood before the songs after them were appended.
            t.count = n;
            t.changes = changes - static_cast<quint64>(last - n);
            if (turned(n) && m_itemChanges != changes) {
                whole = false;
                break;
            }
        }
        if (!whole)
            continue; // appended to meanwhile: the rest is taken in; otherwise made anew
        t.count = last;
        t.changes = changes;
        return &t;
    }
}

template <class T>
typename songList<T>::itemPtr songList<T>::appendCopy(song& s, int listNum,
                                                      const std::function<void(song&)>& prepare)
    requires std::is_same_v<T, song>
{
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    // The lines of a playlist file stay with the playlist's entry: a copy on another list takes
    // none of them, nor into a playlist it is sent to later.
    if (listNum != 3)
        copy->forgetM3U();
    copy->setList(listNum);
    if (prepare)
        prepare(*copy);
    append(copy);
    copy->setNum(count(), false);
    copy->setChecked("false");
    return copy;
}

template <class T>
bool songList<T>::holdsSameSong(const song& candidate, bool ignoreRemixes) const
    requires std::is_same_v<T, song>
{
    if (const listedTable* t = listedNow(listedTable::ByID | listedTable::ByNameSize)) {
        if (tableHoldsID(*t, candidate.IDnum()))
            return true;
        if (t->byNameSize.any(
                keyChains::hashOf(nameSizeKey(candidate)), [&](int a) { return sameNameAndSize(at(a), candidate); },
                [](int) { return true; }))
            return true;
        if (ignoreRemixes)
            for (int r = 1; r <= candidate.remixes(); ++r)
                if (tableHoldsID(*t, candidate.remix(r)))
                    return true;
        return false;
    }
    ++walkCount();
    for (int n = 1; n <= count(); ++n) {
        const song& listed = at(n);
        if (listed.IDnum() == candidate.IDnum())
            return true;
        if (listed.longFilename().compare(candidate.longFilename(), Qt::CaseInsensitive) == 0 &&
            listed.fileSize() == candidate.fileSize())
            return true;
        if (ignoreRemixes && candidate.isRemix(listed.IDnum()))
            return true;
    }
    return false;
}

template <class T>
bool songList<T>::holdsFile(const song& s) const
    requires std::is_same_v<T, song>
{
    if (const listedTable* t = listedNow(listedTable::ByID | listedTable::ByNameSize))
        return t->byNameSize.any(
                   keyChains::hashOf(nameSizeKey(s)), [&](int a) { return sameNameAndSize(at(a), s); },
                   [](int) { return true; }) ||
               tableHoldsID(*t, s.IDnum(), [&s](const song& listed) { return listed.fileSize() == s.fileSize(); });
    ++walkCount();
    for (int n = 1; n <= count(); ++n) {
        const song& listed = at(n);
        if (listed.fileSize() == s.fileSize() &&
            (listed.longFilename().compare(s.longFilename(), Qt::CaseInsensitive) == 0 || listed.IDnum() == s.IDnum()))
            return true;
    }
    return false;
}

template <class T>
bool songList<T>::holdsEntryOf(const song& s) const
    requires std::is_same_v<T, song>
{
    const QString line = s.playlistLine();
    if (const listedTable* t = listedNow(listedTable::ByPath | listedTable::ByLine)) {
        if (!line.isEmpty())
            return t->byLine.any(
                keyChains::hashOf(keyChains::feed(line)), [&](int a) { return at(a).playlistLine() == line; },
                [](int) { return true; });
        return t->byPath.any(keyChains::hashOf(pathKey(s)), [&](int a) { return samePath(at(a), s); }, [&](int n) {
            return at(n).playlistLine().isEmpty() && at(n).fileSize() == s.fileSize();
        });
    }
    const auto bare = [](const QString& folder) { return folder.endsWith('\\') ? folder.chopped(1) : folder; };
    const auto sameFile = [&](const song& listed) {
        return listed.playlistLine().isEmpty() && listed.fileSize() == s.fileSize() &&
               listed.longFilename().compare(s.longFilename(), Qt::CaseInsensitive) == 0 &&
               bare(listed.folder()).compare(bare(s.folder()), Qt::CaseInsensitive) == 0;
    };
    ++walkCount();
    for (int n = 1; n <= count(); ++n) {
        const song& listed = at(n);
        if (line.isEmpty() ? sameFile(listed) : listed.playlistLine() == line)
            return true;
    }
    return false;
}

template <class T>
typename songList<T>::itemPtr songList<T>::droppedSong(const QString& path, int listNum, bool offline,
                                                       const QString& where)
    requires std::is_same_v<T, song>
{
    const qint64 size = fs::length(path);
    const qsizetype slash = path.lastIndexOf('\\');
    if (size < 0 || slash < 0) {
        mainModule::logError(where, "cannot add [" + drives::toShown(path) + "]: no such file");
        return nullptr;
    }
    const QString name = path.mid(slash + 1);
    auto s = std::make_shared<song>();
    s->init(0, double(size), name, name, path.left(slash), offline, "(Unknown)", QString());
    s->setList(listNum);
    if (listNum == 0)
        return s;
    appLinks& links = appLinks::get();
    const QString id = links.findLibrarySongIDBySizeAndName(s->fileSize(), s->longFilename(), 0);
    if (rt::val(id) > 0 && links.librarySongIDExists(id))
        s->cloneSelf(*links.librarySong(id), 2);
    return s;
}

template <class T>
bool songList<T>::handTo(song& s, int targetMode, int ownMode)
    requires std::is_same_v<T, song>
{
    if (targetMode == ownMode)
        return false;
    return appLinks::get().addToList(s, targetMode);
}

template <class T>
void songList<T>::sendAll(const std::vector<itemPtr>& songs, const std::function<void(song&)>& give, bool lookOnce)
    requires std::is_same_v<T, song>
{
    addRun run;
    // The songs' folders are looked at (and listed, for a file missing from one) once for the
    // run, not once a song; set aside while the window answers. A send that writes files (a copy
    // into the import folder) looks at its folders as they are at each song.
    std::optional<fs::FolderListings> listings;
    if (lookOnce)
        listings.emplace();
    for (const itemPtr& s : songs) {
        give(*s);
        bool going = true;
        if (listings)
            listings->outside([&run, &going] { going = run.turnIfDue(); });
        else
            going = run.turnIfDue();
        if (!going)
            return;
    }
}

template <class T>
typename songList<T>::itemPtr songList<T>::restore(song& s, const QString& where, const QString& place,
                                                   const std::function<void(int from, int to)>& moveBack)
    requires std::is_same_v<T, song>
{
    return restoreCopy(s, where, place, [this, &moveBack](const itemPtr& copy) {
        // Back to its old number: before the song that has it now (or last).
        if (copy->getNum() != count()) {
            moveBack(count(), copy->getNum());
        } else {
            reorderedNow();
            redrawIfShown();
        }
    });
}

template <class T>
typename songList<T>::itemPtr songList<T>::restoreCopy(song& s, const QString& where, const QString& place,
                                                       const std::function<void(const itemPtr& copy)>& placed)
    requires std::is_same_v<T, song>
{
    // Within an add run (Restore All) the list's tables answer, not a walk over the list.
    const listedTable* table = listedNow(listedTable::ByID | listedTable::ByPath | listedTable::ByLine);
    const bool taken = table ? tableHoldsID(*table, s.IDnum()) : holdsID(s.IDnum());
    // A CD track's number is the id of its track on the disc: the list holds that very track.
    if (taken && s.getFileType().toLower() == u"cda") {
        mainModule::logError(where, "a song with this ID number already exists");
        return nullptr;
    }
    // The library holds a file once: a file scanned or dropped again since its song was trashed
    // is listed already, whatever its size now. (A CD track's file names a place in a drive, which
    // other discs' tracks have too: its number says which track it is.)
    const auto libraryHoldsFile = [this, &s, table] {
        if (table)
            return table->byPath.any(
                keyChains::hashOf(pathKey(s)), [&](int a) { return samePath(at(a), s); }, [](int) { return true; });
        ++walkCount();
        for (int n = 1; n <= count(); ++n)
            if (samePath(at(n), s))
                return true;
        return false;
    };
    // An entry of the player, disc or playlist list is a song or a file: added again after it was
    // trashed, it is listed already, and a second entry would copy and show it twice.
    const bool ownFile = s.playlistLine().isEmpty() && !s.longFilename().isEmpty() && s.getFileType().toLower() != u"cda";
    const bool listed = m_hooks.mode == 0                        ? ownFile && libraryHoldsFile()
                        : m_hooks.mode >= 1 && m_hooks.mode <= 3 ? taken || holdsEntryOf(s)
                                                                 : false;
    if (listed) {
        mainModule::debugLog(where + " : the " + m_hooks.name + " lists [" + s.title().left(260) +
                                 "] already, it stays in the trash",
                             false);
        return nullptr;
    }
    auto copy = std::make_shared<song>();
    copy->cloneSelf(s, 0);
    copy->setChecked("false");
    // Its number was given to another song meanwhile: the song comes back under a new one.
    if (taken) {
        copy->IDnum(toolBox::makeRandomID());
        mainModule::debugLog(where + " : a song of the " + m_hooks.name + " has the ID number " + s.IDnum() + ", [" +
                                 copy->title().left(260) + "] is restored with the new ID number " + copy->IDnum(),
                             true);
    }
    append(copy);
    setChanged(true); // the song is back: a change, wherever it lands
    bulkChange::say(copy->title() + " restored to " + place);
    placed(copy);
    return copy;
}

// A restoreRun of songList (see there).
template <class T>
class listRestoreRun final : public restoreRun {
public:
    using itemPtr = typename songList<T>::itemPtr;
    listRestoreRun(songList<T>& list, QString where, QString place, QString moveWhere)
        : m_list(list), m_where(std::move(where)), m_place(std::move(place)), m_moveWhere(std::move(moveWhere)),
          m_changes(list.m_itemChanges)
    {
    }
    bool take(song& s) override
    {
        settleIfChanged();
        const itemPtr copy = m_list.restoreCopy(s, m_where, m_place, [this](const itemPtr& c) {
            // The move restore would make now, as moveWithinList makes it: before the song at the
            // old number (the items after it, appended later in the run, move nothing of it).
            const int from = m_list.count();
            const int old = c->getNum();
            const int to = std::min(m_list.insertionNumber(old), from);
            if (old != from) {
                bulkChange::say(c->title() + " moved to number " + rt::str(to));
                if (to < from)
                    m_moves.push_back({c, old, from, to});
            }
        });
        m_taken = m_taken || copy != nullptr;
        m_changes = m_list.m_itemChanges;
        return copy != nullptr;
    }
    void finish() override
    {
        settleIfChanged();
        if (!m_taken)
            return;
        if (!m_moves.empty()) {
            std::vector<std::pair<int, int>> moves;
            moves.reserve(m_moves.size());
            for (const pending& p : m_moves)
                moves.emplace_back(p.from, p.to);
            std::unique_ptr<commandHold> held;
            const auto turn = [&held] { return turnIfDue(held, songList<T>::kSortTurnMs); };
            const listView::Reordering r = listView::orderAfterMoves(m_list.count(), moves, turn);
            if (m_list.m_itemChanges == m_changes && m_list.reorder(r, turn))
                m_moves.clear();
            else
                settle(); // changed meanwhile: one by one as the list stands
        } else {
            m_list.reorderedNow();
        }
        m_list.setChanged(true);
        m_list.redrawIfShown();
    }

private:
    struct pending {
        itemPtr copy;
        int old;      // the number it had, which it goes back before
        int from, to; // the move, as the list stood when it came back
    };
    // The list changed otherwise than by this run's songs: the moves not made yet are made one by
    // one, each song found where it stands now.
    void settleIfChanged()
    {
        if (m_list.m_itemChanges != m_changes)
            settle();
    }
    void settle()
    {
        for (const pending& p : m_moves)
            for (int n = m_list.count(); n >= 1; --n)
                if (m_list.ptr(n) == p.copy) {
                    m_list.moveWithinList(n, p.old, true, m_moveWhere, "songNum (%1) is invalid");
                    break;
                }
        m_moves.clear();
        m_changes = m_list.m_itemChanges;
    }

    songList<T>& m_list;
    QString m_where, m_place, m_moveWhere;
    quint64 m_changes; // the list's changes as this run left them
    std::vector<pending> m_moves;
    bool m_taken = false;
};

template <class T>
bool songList<T>::restoreOne(song& s, const QString& place)
    requires std::is_same_v<T, song>
{
    return restore(s, m_hooks.module + ".restoreSongObject", place,
                   [this](int from, int to) { moveOne(from, to, true); }) != nullptr;
}

template <class T>
std::unique_ptr<restoreRun> songList<T>::beginRestore(const QString& place)
    requires std::is_same_v<T, song>
{
    return std::make_unique<listRestoreRun<T>>(*this, m_hooks.module + ".restoreSongObject", place,
                                               m_hooks.module + ".moveSongWithinList");
}

template <class T>
void songList<T>::trash(int n, bool deleteFile)
    requires std::is_same_v<T, song>
{
    const itemPtr s = ptr(n);
    if (!s)
        return;
    // The details window stores its values while the song is still in its place.
    closeDetailsWindow();
    appLinks::get().trashSong(s);
    s->deleteFile(deleteFile);
    if (ptr(s->getNum()) == s)
        removeAt(s->getNum());
    bulkChange::say(s->title() + " Trashed");
    redrawIfShown();
}

template <class T>
int songList<T>::trashChecked(const std::function<bool(song&)>& deleteFile)
    requires std::is_same_v<T, song>
{
    closeDetailsWindow();
    appLinks& links = appLinks::get();
    const commandHold held;
    // The window answers between the parts of a long list once kSortTurnMs have passed since it
    // last did.
    const auto turn = [] {
        if (msSinceEvents() >= kSortTurnMs)
            doEvents();
        return !Application::programEnded();
    };
    // The checkmarked songs, looked for a part at a time (again should the list change meanwhile).
    std::vector<itemPtr> chosen;
    for (bool again = true; again;) {
        again = false;
        const quint64 changes = m_itemChanges;
        chosen.clear();
        for (int n = 1; n <= count() && !again; ++n) {
            if (at(n).checked())
                chosen.push_back(m_items[static_cast<size_t>(n)]);
            if (n % listView::kShufflePart == 0)
                again = turn() && m_itemChanges != changes;
        }
    }
    // Found by their places in memory, in a table that lets go of them in one block. The count
    // goes onto the status label whenever the window answers, and once all are in the trash: the
    // label set and painted for every song cost far more than the trash itself with the list on
    // screen.
    QSet<const song*> gone;
    gone.reserve(static_cast<qsizetype>(chosen.size()));
    const auto showCount = [&links, &gone] {
        links.statusLabel()->setText("Trashed " + rt::str(gone.size()) + " songs.");
    };
    for (const itemPtr& s : chosen) {
        s->deleteFile(deleteFile(*s));
        links.trashSong(s);
        gone.insert(s.get());
        if (msSinceEvents() >= kSortTurnMs) {
            showCount();
            doEvents();
        }
    }
    showCount();
    doEvents();
    removeIf([&gone](song& s) { return gone.contains(&s); }, turn);
    // The songs lie all over the memory: the hold on them goes a part at a time too.
    for (size_t i = 0; i < chosen.size(); ++i) {
        chosen[i].reset();
        if ((i + 1) % listView::kShufflePart == 0)
            turn();
    }
    setChanged(true);
    mainModule::setStatus("Entries deleted: " + rt::str(chosen.size()), false);
    redrawIfShown();
    return static_cast<int>(chosen.size());
}

template <class T>
void songList<T>::storeDetails(int n, const QString& where, const QString& place)
    requires std::is_same_v<T, song>
{
    if (n < 0) {
        mainModule::debugLog(where + " : the song shown in the details window is no longer " + place +
                             ", its details were not stored");
        appLinks::get().refreshList();
        return;
    }
    if (!inRange(n)) {
        mainModule::logError(where, "supplied song number (" + rt::str(n) +
                                        ") which, i got from the frmSongDetails.lblSongNumber.caption, is invalid.");
        return;
    }
    if (at(n).updateDetails()) {
        mainModule::setStatus("Updated song details.", false);
        setChanged(true);
    }
    appLinks::get().refreshList();
}

template <class T>
int songList<T>::shownSongNum()
    requires std::is_same_v<T, song>
{
    return appLinks::get().songDetailsExist() ? appLinks::get().shownSongNum() : 0;
}

template <class T>
bool songList<T>::groupBy(const QString& fieldName, const QString& where, const std::function<void(int n)>& moveToTop)
    requires std::is_same_v<T, song>
{
    const QString field = fieldName.toLower();
    if (field != "genre" && field != "mood") {
        mainModule::debugLog("Error in " + where + "() byField name " + field + " is unknown", true);
        return false;
    }
    // The window answers between the parts once kSortTurnMs have passed since it last did, the
    // user's commands held from the first turn on. A list changed meanwhile is grouped again as
    // it stands.
    std::unique_ptr<commandHold> held;
    const auto turn = [&held] { return turnIfDue(held, kSortTurnMs); };
    for (;;) {
        const int n = count();
        const quint64 changes = m_itemChanges;
        const auto going = [&] { return turn() && m_itemChanges == changes; };
        // Without the list's ID index, the songs of each ID number are found through a table
        // made a part at a time: a look through the whole list for every song would cost the
        // square of its length. It holds the first song of each case-folded ID number, and
        // after each song the next one of the same (0 after the last).
        const auto foldedAt = [this](int i) { return at(i).IDnum().toCaseFolded(); };
        idIndex firstOf;
        std::vector<int> nextOf, lastOf;
        if (!m_useIndex) {
            {
                // The table's pages are made aside, the window answering meanwhile: the songs'
                // numbers land in it at random from the first on.
                const heap::PagesAside aside;
                firstOf.reserve(static_cast<size_t>(n));
            }
            while (heap::pagesBeingMade() && going())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            nextOf.assign(static_cast<size_t>(n) + 1, 0);
            lastOf.assign(static_cast<size_t>(n) + 1, 0);
            for (int i = 1; i <= n && m_itemChanges == changes; ++i) {
                const int first = firstOf.insert(foldedAt(i), i, foldedAt);
                if (first != i)
                    nextOf[static_cast<size_t>(lastOf[static_cast<size_t>(first)])] = i;
                lastOf[static_cast<size_t>(first)] = i;
                if (i % listView::kShufflePart == 0 && !going())
                    break;
            }
            if (Application::programEnded())
                return false;
            if (m_itemChanges != changes)
                continue; // the list changed while the window answered: grouped as it stands
        }
        const auto find = [&](const QString& id) {
            if (m_useIndex)
                return numByID(id);
            // The first song of the ID number as numByID finds it, also should a case folding
            // differ from the comparison's.
            for (int i = firstOf.find(id.toCaseFolded(), foldedAt); i > 0; i = nextOf[static_cast<size_t>(i)])
                if (at(i).IDnum().compare(id, Qt::CaseInsensitive) == 0)
                    return i;
            return numByID(id);
        };
        const listView::Reordering r = listView::groupedOrder(
            n, [&](int i) { return (field == "genre" ? at(i).genre() : at(i).mood()) + "|" + at(i).IDnum(); },
            find, [&moveToTop] { moveToTop(0); }, going);
        if (Application::programEnded())
            return false;
        if (r.order.empty()) {
            if (m_itemChanges != changes)
                continue; // the list changed while the window answered: grouped as it stands
            return false;
        }
        if (n > 0) {
            setChanged(true);
            if (!reorder(r, turn)) {
                if (m_itemChanges != changes)
                    continue;
                return false;
            }
        }
        break;
    }
    mainModule::setStatus("Song grouping done", true);
    return true;
}

template <class T>
std::function<QString(song&)> songList<T>::sortKeyOf(const QString& column)
    requires std::is_same_v<T, song>
{
    const QString c = column.toLower();
    if (c == "artist")
        return [](song& s) { return s.artist(); };
    if (c == "album")
        return [](song& s) { return s.album(); };
    if (c == "title")
        return [](song& s) { return s.title(); };
    if (c == "genre")
        return [](song& s) { return s.genre(); };
    if (c == "length" || c == "time")
        return [](song& s) { return s.duration(); };
    if (c == "online?")
        return [](song& s) { return QString(s.offline() ? "True" : "False"); };
    if (c == "filename")
        return [](song& s) { return s.longFilename(); };
    if (c == "folder")
        return [](song& s) { return s.folder(); };
    return {};
}

template <class T>
bool songList<T>::groupAll(const QString& fieldName, const QString& where,
                           const std::function<void(int n)>& moveToTop)
    requires std::is_same_v<T, song>
{
    if (!groupBy(fieldName, where, moveToTop))
        return false;
    setChanged(true);
    redrawIfShown();
    return true;
}

