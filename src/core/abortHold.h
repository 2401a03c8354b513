#pragma once
#include <QString>

// The main window's Abort button (cmdAbort) and its request (abortRandomSelection) serve one long
// step at a time: a random fill of any list, the remix tools, the identification of player songs.
//
// A step takes them for its run: the request is cleared and the button shows the step's caption.
// While it holds them, a second step that wants an Abort is refused: the status line and the
// debug log show what runs ("busy"), and nothing of the holder changes. At its end the step gives
// them back (the request cleared, the button hidden); a step that was refused gives back nothing.
// Work that needs no Abort of its own (a feed fetch) leaves them alone.
class abortHold {
public:
    // caption: the button's text; busy: what a step refused meanwhile reads, a whole sentence.
    abortHold(const QString& caption, const QString& busy);
    ~abortHold();
    abortHold(const abortHold&) = delete;
    abortHold& operator=(const abortHold&) = delete;

    // False when another step held the button: nothing was taken, the refusal was shown.
    bool taken() const { return m_taken; }

    // For a step about to start (before a question it asks): true, with the holder's busy text
    // on the status line and in the log, while another step holds the button.
    static bool refused();

private:
    bool m_taken = false;
};
