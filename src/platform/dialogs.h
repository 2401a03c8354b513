#pragma once
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

// Message boxes, input boxes, file dialogs and modal windows. In the program they are Qt
// dialogs; tests install a responder that checks each question and gives the answer.
namespace dialogs {

// Button sets and icons of a message box (combine with |).
enum : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512
};
// Answers of a message box.
enum : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

enum class Kind { MsgBox, InputBox, OpenFile, SaveFile, Modal };

struct Question {
    Kind kind;
    QString text;        // the message or prompt
    QString title;
    int buttons = 0;     // message box buttons
    QString defaultText; // input box default, or the file dialog's start folder / file name
    QString filter;      // file dialog filter
    QWidget* window = nullptr; // the modal window
    bool confirmsOverwrite = false; // a save dialog that asks itself before replacing a file
};

// A responder answers a question: an int for a message box or a modal window, a QString
// for an input box or a file dialog (a Windows path; empty for Cancel).
using Responder = std::function<QVariant(const Question&)>;
void setResponder(Responder responder); // empty function: the real dialogs

// The text shows as it is given: a file name or path in it is put in in the form the user reads
// (drives::toShown), a title or a tag as itself.
int msgBox(const QString& text, int buttons = vbOKOnly, const QString& title = QString());
// The same; onAnswer gets the answer the moment it is given, before any question that waited
// behind this one can be shown (the caller's own wait returns only after theirs).
int msgBox(const QString& text, int buttons, const QString& title, const std::function<void(int)>& onAnswer);
// Returns the text typed, or "" when cancelled.
QString inputBox(const QString& prompt, const QString& title = QString(), const QString& defaultText = QString());
// File dialogs take and give Windows paths; "" when cancelled. The filter is in the old form
// "Library Files (*.vql)|*.vql|All Files (*.*)|*.*".
QString getOpenFileName(const QString& title, const QString& filter, const QString& initialPath = QString());
// confirmOverwrite false: the caller asks its own question about an existing file.
QString getSaveFileName(const QString& title, const QString& filter, const QString& initialPath = QString(),
                        bool confirmOverwrite = true);
// The save dialog of a file of the filter's first kind ("Playlists (*.m3u)|*.m3u|..."): a name
// that does not end in an extension of that kind gets the kind's first one, so that the open
// dialog of the kind shows the file again. With confirmOverwrite, a file of the name so made
// that exists already is confirmed as the dialog confirms a file chosen (No: the dialog again).
QString getSaveFileNameOfKind(const QString& title, const QString& filter, const QString& initialPath = QString(),
                              bool confirmOverwrite = true);
// Shows a window modally and returns its result code when it closes.
int showModal(QWidget* window);

}
