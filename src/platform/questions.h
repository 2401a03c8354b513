#pragma once
#include <functional>

class QWidget;

// One question at a time. A question (a message box, an input box, a file dialog, the Confirm
// window, an ask window) asked while another waits for the user's answer waits its turn in the
// event loop, and is shown once that one is answered: a network reply, a timer or a batch's end
// never puts its question over the one the user is reading. A question asked from the open
// question's own window (a word about what was typed into it) is shown at once.
namespace questions {

// Waits until no open question stands before this one. False when the program ended meanwhile,
// or the questions waiting were dropped: then nothing is to be asked.
bool awaitTurn();
// The questions waiting their turn now are answered as closed (the exit was confirmed: nothing
// they would start is to be started). A question asked from now on waits and is shown as ever.
void dropWaiting();

// Marks a window as the open question from now until it is answered (hidden, closed or gone).
// onAnswered runs once, when the answer is given, so that the caller keeps its own answer even
// when another question has used the same window before the caller's wait returned; finish()
// runs it when no answer came (the window was never shown, or the program ended).
class Asking {
public:
    Asking(QWidget* window, std::function<void()> onAnswered = {});
    ~Asking();
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;
    void finish();

    struct State;

private:
    State* m_state;
};

// Asks with a modal window of the program: waits its turn, shows it (dialogs::showModal) and
// returns its result code; 0 when the program ended before it could be shown. onAnswered as
// above.
int askModal(QWidget* window, const std::function<void()>& onAnswered = {});

}
