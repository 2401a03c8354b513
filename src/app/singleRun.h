#pragma once
#include <QString>
#include <functional>

// One running copy of the program per settings file and user. The first start listens, for as
// long as it runs, on a name made of the user and the settings file itself (its device and
// number, whatever path reached it: a link, a hard link, a relative path), and on one made of the
// place the file is kept at (links followed to their target), which still leads to the copy once
// another program has put a new file there (an editor that saves by rename, a backup put back);
// a later start of the same install hands its command line to it and ends, having read or written
// nothing of the install's. Installs with settings files of their own run side by side.
//
// The name is the lock: only one process can hold it, the system frees it however the copy
// ends, and it lives in no folder, so every start of the user finds it whatever its
// environment and whether or not the settings folder can be written. The settings file is made
// before the name is taken, and a save puts a new file in its place: the running copy takes the
// new file's name before it does, and keeps the name of the file it started with. The name of a
// file it no longer runs on (another program put a new one in its place) may come to name
// another file, another install's: a start that comes by it is turned away, and the copy lets
// the name go, so that the start of that install runs with its line. A name held by
// another user's program is never trusted: that start runs alone and says so.
//
// A line is handed over in three steps: the running copy promises to act on it ("ok") only
// while it will, one line at a time (not while it may still end, while a box is up, or while the
// line before it is still being opened); the later start confirms ("go"); the copy puts the line
// in its queue and says so ("queued"), and only then does the later start end with 0. A copy
// that cannot take the line yet answers "wait" every little while; the later start then waits,
// and runs itself once that copy has ended. A later start that hears nothing for a while gives
// up, and a line it gave up on is never acted on; a copy that goes before it said "queued"
// leaves the later start to run with its line.
namespace singleRun {

// How long a later start waits without a word from the running copy before it gives up, and
// how often a copy that cannot take a line yet tells it to keep waiting.
constexpr int kAnswerMs = 5000;
constexpr int kStillWaitMs = 250;

enum class Start {
    First,      // this is the running copy now: it goes on starting
    HandedOver, // a running copy has the command line in its queue: this start ends (status 0)
    NoAnswer,   // a copy runs but did not answer: this start ends, having done nothing
    Alone,      // the name cannot be trusted (another user's program holds it) or had: this
                // start runs, unable to keep to one copy (whyAlone says why)
};

// Called once the application exists and before anything of the install is read: decides
// whether this start runs, and for a later one hands its command line over.
Start claim(const QString& commandLine);
// Why this start runs alone, for the user.
QString whyAlone();
// From now on a line handed over is promised while `accepting` gives true (and no other line is
// promised and not yet confirmed), and put in the queue by `act` once its sender confirmed it.
// Until then (the copy is starting) later starts wait.
void acceptHandedOver(std::function<bool()> accepting, std::function<void(const QString&)> act);
// This copy has ended its work: it stops listening, and a later start that waits runs itself.
void release();

// The name the running copy of the user's settings file listens on now (in the abstract
// namespace).
QString serverName(const QString& settingsFile);
// How many times this copy has told a later start to keep waiting.
int waitsAnswered();

}
