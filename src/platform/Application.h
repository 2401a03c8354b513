#pragma once
#include <QApplication>

class QWidget;

// The program's application object: QApplication, and it knows whose events are being handled.
// A handler may run a nested event loop (a play that waits for the sound system, the desktop's
// opener, a modal box, a download), and the user may close its window meanwhile; the window must
// not go while its handler still runs. So a deletion of an object (deleteLater, deleteWindow)
// waits until no event of the object, of its children or of its window is being handled. Every
// window shown keeps its title bar on the screen (ui::keepTitleBarsOnScreen), one without a
// minimise box is never left minimised (ui::keepUnminimisableInSight), and text on a background
// the program set reads on it (ui::keepTextReadable). A paste into a text box of several lines
// from a clipboard that holds nothing stops here, before the box: Qt 6.4's boxes end the program
// on it.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // True while an event of the object, of one of its children or of its window is being
    // handled. False when the application object is not an Application.
    static bool handlingEventOf(const QObject* object);
    // Deletes a window that has been closed: at once when none of its events is being handled,
    // otherwise it is hidden now and deleted once they have all returned.
    static void deleteWindow(QWidget* window);
    // From now on, and as long as owner lives, the user's mouse, keys, wheel and drops reach no
    // window of the program but a modal box shown meanwhile (a question that must be answered)
    // and a control that stops long work (answerWhileRefused); a modal window open when the
    // refusal begins gets none either. Typing into a text box is not refused: its letters,
    // figures and editing keys (Backspace, Delete, Left, Right, Home, End) reach it as they come,
    // in order; Return, Escape, Tab and the keys held with Ctrl or Alt are commands, and wait no
    // more than a click does. A menu key refused (Alt+L) takes the keys typed for its menu with
    // it, up to the one that would have closed the menu (its item's letter, Return, Escape) or a
    // click: none of them reaches a box.
    static void refuseUserInput(QObject* owner);
    // True while a refusal lives: a step walks something and lets the window answer meanwhile.
    // What the program starts of itself (a timer's work, a line a later start handed over) and
    // would change what such a step reads waits for its end as the user's commands do.
    static bool userInputRefused();
    // The control takes the user's mouse while input is refused: the button that stops the work.
    static void answerWhileRefused(QWidget* control);
    // Ends the program for good: its message loop returns once the handler that runs now has,
    // every wait nested in it ends (waitWhile, doEvents and waitEvents return at once, a modal
    // box or the desktop opener's wait is left), and from now on no box or modal window is
    // shown and no batch starts. No window is asked to close, so none can refuse: unlike
    // quit(), which gives up when one window ignores its close. The end holds as long as owner
    // lives.
    static void endProgram(QObject* owner, int returnCode = 0);
    // True once endProgram was called, while its owner lives.
    static bool programEnded();
    // Runs the program's message loop until the program ends; gives the code it ended with.
    static int runLoop();
};
