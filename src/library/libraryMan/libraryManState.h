// The library module's own state and the helpers its files share: included by the module's files alone.
#pragma once
#include "library/libraryMan.h"
#include "lists/idIndex.h"
#include "lists/songList.h"
#include "platform/events.h"
#include "platform/fs.h"
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace libraryMan {
namespace detail {

inline const QString kLibraryFilter = "Velloquin Library (*.vql)|*.vql|All Files (*.*)|*.*";

// The library file's name, and the text its box shows (setLibraryFileText sets both text and box).
extern QString g_libraryFile;
extern QString g_libraryFileText;
void setLibraryFileText(const QString& text);

// The library's songs, with their ID index, view and unsaved mark.
songList<song>& list();

// The library file's numbers that songs were told apart from at an open, each with the new numbers
// of the songs that had it.
extern QHash<QString, QStringList> g_toldApart;

// What runs on the library now and lets the window answer meanwhile. While a load or a save
// runs, no other load or save starts and the list is not replaced, merged into or closed: the
// save would write another list into its file, or the load's songs would go into another one.
enum class Busy { No, Loading, Saving, Adding, Merging, Linking, Checking, Searching, Sorting, Closing };
extern Busy g_busy;
// While a load runs: how many of the library's songs it held before the load began.
extern int g_songsBeforeLoad;

// A pass over many songs that lets the window answer: it looks at the clock once every
// kLookEvery songs, and turns the message loop once kTurnMs have passed since the loop last ran
// (in this pass or in the step before it). From its first turn on, the user's clicks and command
// keys wait (typing still reaches its box) and library commands are refused as `busy` says,
// unless another step holds the library already (a load, a sync): what the pass reads and
// writes stays as it is meanwhile.
class songPass {
public:
    explicit songPass(Busy busy);
    ~songPass();
    songPass(const songPass&) = delete;
    songPass& operator=(const songPass&) = delete;
    // After each song; false once the program has ended (the pass stops there).
    bool next() { return ++m_done % kLookEvery != 0 || look(); }
    // Between the parts of a step after its pass (a sort, a merge): turns the message loop when
    // kTurnMs have passed since it last ran; false once the program has ended.
    bool turnIfDue() { return look(); }

    static constexpr int kLookEvery = 1024;
    static constexpr qint64 kTurnMs = 20;

private:
    bool look();
    Busy m_busy;
    bool m_holding = false;
    Busy m_before = Busy::No;
    std::unique_ptr<QObject> m_inputHeld;
    int m_done = 0;
};

// A step over the library's songs that lets the window answer its own way (after each song or
// file): for its run the user's commands wait (commandHold: typing still reaches its box) and
// library commands are refused as `busy` says, unless another step holds the library already.
class libraryHold {
public:
    explicit libraryHold(Busy busy) : m_holding(g_busy == Busy::No)
    {
        if (m_holding)
            g_busy = busy;
        m_busy = g_busy;
    }
    ~libraryHold()
    {
        if (m_holding && g_busy == m_busy)
            g_busy = Busy::No;
    }
    libraryHold(const libraryHold&) = delete;
    libraryHold& operator=(const libraryHold&) = delete;

private:
    const commandHold m_input;
    bool m_holding;
    Busy m_busy = Busy::No;
};

// The library's songs by their exact ID number, the songs of each number in library order, made
// in one pass that lets the window answer. The table holds no copy of the numbers: it reads them
// in the songs (see idIndex), so a million songs make it without an allocation each, and it is
// let go of at once. It serves while no song of the library changes its number or goes (the pass
// keeps library commands away).
class songsByID {
public:
    // False when the program ended meanwhile (the table is then not whole).
    bool make(songPass& pass);
    // Calls f(n) for each song holding the number, in library order.
    template <class F>
    void forEach(const QString& id, F f) const
    {
        for (int n = m_first.find(id, keyAt); n != 0; n = m_next[static_cast<size_t>(n)])
            f(n);
    }

private:
    static QAnyStringView keyAt(int n) { return list().at(n).IDview(); }
    idIndex m_first;          // the first song of each number
    std::vector<int> m_next;  // the next song of the same number, 0 after the last
    std::vector<int> m_last;  // by the first song of a number: the last one so far
};

// Empties the library's list at once; the songs' memory is let go of a part at a time while
// the window answers (a million songs take some 400 ms to let go of), then leaves the process.
void emptyList();

// When a command was last refused: the save's progress leaves the refusal standing a while.
extern QElapsedTimer g_refusedAt;
constexpr qint64 kRefusalShownMs = 3000;

void showError(int number, const QString& text, const QString& extra = QString());
// A library file over the cap, refused with a log line and a message.
void refuseLibraryFile(const QString& procedure, const QString& path, const fs::ReadResult& read);

// The details window's open edits go into their song before the library is replaced.
void storeOpenEdits();

// Whether two songs name the same file.
bool sameFile(const song& a, const song& b);
// Gives the songs among `candidates` that share an ID number with a song before them numbers of
// their own; returns how many took a new number. damaged: the numbers of the songs whose records
// were not whole, in ascending order.
int tellApartSharedIDs(const std::vector<int>& candidates, const std::vector<int>& damaged);

} // namespace detail

// The module's files call these as they call their own helpers.
using namespace detail;

} // namespace libraryMan
