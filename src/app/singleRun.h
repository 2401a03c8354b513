#pragma once
#include <QString>
#include <functional>

// One running copy of the program per settings file and user. The first start listens, for as
// long as it runs, on a name made of the user and the settings file's full path; a later start
// of the same install hands its command line to it and ends, having read or written nothing of
// the install's. Installs with settings files of their own run side by side.
//
// The name is the lock: only one process can hold it, the system frees it however the copy
// ends, and it lives in no folder, so every start of the user finds it whatever its
// environment and whether or not the settings folder can be written.
//
// A line is handed over in two steps: the running copy promises to act on it ("ok") only while
// it will (not while it may still end), and acts once the later start confirms ("go"). A copy
// that may still end answers "wait" every little while; the later start then waits, and runs
// itself once that copy has ended. A later start that hears nothing for a while gives up, and
// a line it gave up on is never acted on.
namespace singleRun {

enum class Start {
    First,      // this is the running copy now: it goes on starting
    HandedOver, // a running copy took the command line: this start ends (status 0)
    NoAnswer,   // a copy runs but did not answer: this start ends, having done nothing
    Alone,      // the name is held by a process of another user: this start runs, unable to
                // keep to one copy (it says so)
};

// Called once the application exists and before anything of the install is read: decides
// whether this start runs, and for a later one hands its command line over.
Start claim(const QString& commandLine);
// From now on a line handed over is promised while `accepting` gives true, and acted on by
// `act` once its sender confirmed it. Until then (the copy is starting) later starts wait.
void acceptHandedOver(std::function<bool()> accepting, std::function<void(const QString&)> act);
// This copy has ended its work: it stops listening, and a later start that waits runs itself.
void release();

// The name the running copy of the user's settings file listens on (in the abstract namespace).
QString serverName(const QString& settingsFile);

}
