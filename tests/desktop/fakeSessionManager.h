#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A desktop session manager of the tests' own, speaking the X session management protocol (XSMP,
// over ICE) as a desktop's session manager does at a logout: a program started with
// SESSION_MANAGER set to address() registers with it, and the manager then runs its script, one
// step after the other, on a thread of its own. It listens on local sockets only.
class FakeSessionManager {
public:
    // A step: wait until a file exists (the program has come so far); ask the program to save
    // itself before the session ends, with the program allowed to ask the user (interactStyle 2,
    // "any") or not (0, "none"); or end the session ("die").
    struct Step {
        enum Kind { WaitFor, SaveYourself, Die } kind;
        int interactStyle = 0;
        QString file;
    };

    FakeSessionManager();
    ~FakeSessionManager();
    // Listens and starts the script; false (with why()) when it cannot.
    bool start(std::vector<Step> script);
    QString why() const;
    // The SESSION_MANAGER value that leads a program here.
    QString address() const;
    // Waits until the program has gone (its connection closed) or the script has waited 60 s, and
    // gives what the program said, in order: "registered", "interact request",
    // "interact done cancel=1", "save yourself done success=0", "closed", ...
    QStringList finish();

    // What the manager's thread keeps (its XSMP callbacks reach it).
    struct State;

private:
    std::unique_ptr<State> m;
};
