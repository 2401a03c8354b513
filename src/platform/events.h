#pragma once
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

// Once the program has ended (Application::endProgram) all three return at once, without
// handling events: whatever waited goes on to its end and returns, so the message loop can.

// Lets the message loop run once: pending events and timers are handled, then control returns.
void doEvents();

// Milliseconds since doEvents last began to let the message loop run or waitEvents last ended
// (the most there are when neither has yet): a long step that lets the window answer every so often asks this, so
// that its turns and those of the step before it keep the same pace.
qint64 msSinceEvents();

// For a walk of thousands of items (songs of a list): at every 64th item, lets the message loop
// run when the last turn was 20 ms or more ago. Hold a commandHold meanwhile.
void turnWhenDue(int item);

// Tests: while on, msSinceEvents finds a turn due at every look, so a long step lets the window
// answer at each place it looks (each block of a file read, each few records) however fast the
// machine reads; off (as at start), the real clock again.
void turnAtEveryLook(bool on);

// Lets the message loop run while waiting for something to happen: returns after events have
// been handled, or after maxMsecs when nothing arrived. The thread sleeps meanwhile, so a
// wait loop built on this keeps no core busy.
void waitEvents(int maxMsecs);

// Turns of the message loop doEvents and waitEvents have let run since the start: a wait that
// sleeps makes a few for each wake-up it asked for or event that came; one that looks again
// without sleeping makes thousands a second.
quint64 loopTurns();

// Waits while busy() holds, asking it again after every wake-up of the message loop and at
// least every tenth of a second. The thread sleeps between looks: this is the one way the
// program waits for an outside process or a window.
void waitWhile(const std::function<bool()>& busy);

// Held by a step for as long as it lets the message loop run while it walks something (a list,
// the files of a folder or a player, the names dropped on a list): meanwhile the user's clicks
// and command keys reach no window (Application::refuseUserInput: typing into a box still does,
// a question asked meanwhile is answered, the Abort button is pressed), so nothing the user does
// changes what the step reads or writes. One line at the top of the step:
// `const commandHold held;`.
class commandHold {
public:
    commandHold();
    ~commandHold();
    commandHold(const commandHold&) = delete;
    commandHold& operator=(const commandHold&) = delete;

private:
    std::unique_ptr<QObject> m_owner;
};
