#pragma once
// The booking of the MP3 Player and Mix Disc lists: after every change of the list's order the
// whole list is booked again, in list order, on the players or the disc: the room is emptied
// (resetSpace) and each song takes its place by its number (song.setNum with set-only False,
// which books it and names its copy). `State` is what a booking reads besides the songs (the
// players, the disc) and is compared to tell whether it changed while the window answered.
#include "core/mainModule.h"
#include "lists/songList.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "song/song.h"
#include <functional>
#include <memory>
#include <utility>

// The hooks of a booked list: it shows its changed mark on sub-menu button 3 ("Sync Changes");
// a song takes its new number only (set-only), and after a move or a removal the whole list is
// booked again (book).
inline songList<song>::hooks bookedListHooks(int mode, const QString& name, const QString& module,
                                             std::function<void()> redraw, std::function<void()> book)
{
    return {.mode = mode,
            .name = name,
            .module = module,
            .markButton = 3,
            .markCaption = "Sync Changes",
            .redraw = std::move(redraw),
            .renumber = [](song& s, int n) { s.setNum(n, true); },
            .reordered = std::move(book)};
}

template <class State>
class listBooking {
public:
    listBooking(songList<song>& (*list)(), std::function<void()> resetSpace, std::function<State()> stateNow)
        : m_list(list), m_resetSpace(std::move(resetSpace)), m_stateNow(std::move(stateNow))
    {
    }

    // Books the whole list. Held back (see held) it is only owed. Within answering() the window
    // answers every kTurnMs, the user's commands held; a booking made meanwhile ends this one,
    // and a change of the list or of the state meanwhile starts it again.
    void book()
    {
        if (m_held) {
            m_owed = true;
            return;
        }
        m_owed = false;
        const bool answer = std::exchange(m_answers, false);
        const quint64 run = ++m_bookings;
        // The folders of the copies are listed once for the whole booking, and what the looks at
        // the copies log is written in one go.
        fs::FolderListings listings;
        const mainModule::debugLogBatch logBatch;
        std::unique_ptr<commandHold> held;
        songList<song>& list = m_list();
        quint64 items = list.itemChanges();
        m_resetSpace();
        for (int n = 1; n <= list.count(); ++n) {
            list.at(n).setNum(n, false);
            if (!answer || n == list.count() || msSinceEvents() < kTurnMs)
                continue;
            if (!held)
                held = std::make_unique<commandHold>();
            const State before = m_stateNow();
            listings.outside([] {
                doEvents();
                mainModule::debugLogBatch::turn();
            });
            // A booking made meanwhile booked the list as it stands.
            if (m_bookings != run)
                return;
            // The list or the state changed meanwhile: the booking starts again.
            if (list.itemChanges() != items || !(m_stateNow() == before)) {
                items = list.itemChanges();
                m_resetSpace();
                n = 0;
            }
        }
    }

    // Runs a reordering of the whole list (Shuffle, Group) whose booking lets the window answer.
    void answering(const std::function<void()>& reorder)
    {
        m_answers = true;
        reorder();
        m_answers = false;
    }
    void shuffle()
    {
        answering([this] { m_list().shuffleAll(); });
    }
    void group(const QString& field)
    {
        answering([this, &field] { m_list().groupByField(field); });
    }
    // Moves the checkmarked run around song n towards m (songList::moveGroup, the moves made at
    // once): a move reads nothing of the booking, so the list is booked once, after the last.
    // False when the user said no.
    bool moveGroup(int n, double m)
    {
        bool moved = false;
        held([this, &moved, n, m] {
            moved = m_list().moveGroup(
                n, m, "songs", [this](int k, double target) { m_list().moveOne(k, target, true); }, true);
        });
        owed();
        return moved;
    }

    // Runs a step whose booking of the list is held back (it would be booked again just after);
    // held steps may nest: the outer one holds on after the inner one.
    void held(const std::function<void()>& step)
    {
        const bool was = std::exchange(m_held, true);
        step();
        m_held = was;
    }
    void setHeld(bool held) { m_held = held; }

    // Whether a booking was held back since the list was last booked; owed() makes it, the
    // window answering.
    bool isOwed() const { return m_owed; }
    void owed()
    {
        if (m_owed)
            answering([this] { book(); });
    }

    // Clear List: the last song is trashed (trashLast) until the list is empty, as one bulk
    // change. The last song leaving changes nothing of the booking of those before it: once the
    // list is booked as it stands, the songs go without a booking each, and the list is booked
    // once after the last (owed). A song for which lastTakesOthers() holds (a checkmarked one
    // takes every checkmarked song with it), or the list or the state changed while the window
    // answered: that song's leaving books the list again. True when the list was booked at the
    // end.
    bool emptyFromEnd(const std::function<void()>& trashLast, const std::function<bool()>& lastTakesOthers = {})
    {
        bool booked = false;
        quint64 items = 0;
        State state{};
        songList<song>& list = m_list();
        list.emptyFromEnd([&] {
            const int before = list.count();
            if (booked && !(lastTakesOthers && lastTakesOthers()) && list.itemChanges() == items &&
                m_stateNow() == state)
                held(trashLast);
            else
                answering(trashLast); // the whole list is booked, the window answering
            booked = true;
            items = list.itemChanges();
            state = m_stateNow();
            return list.count() < before;
        });
        const bool owedNow = m_owed;
        owed();
        return owedNow;
    }

    static constexpr qint64 kTurnMs = 20;

private:
    songList<song>& (*m_list)();
    std::function<void()> m_resetSpace;
    std::function<State()> m_stateNow;
    bool m_answers = false; // set by answering() for the booking its reordering calls for
    quint64 m_bookings = 0; // whole bookings begun so far
    bool m_held = false;
    bool m_owed = false;
};
