#pragma once
#include <QString>
#include <functional>

// One running copy of the program per settings file. The first start of an install holds a
// lock for the settings file as long as it runs and listens for later starts; a later start
// of the same install hands its command line to it and ends, having read or written nothing of
// the install's. Installs with settings files of their own run side by side.
namespace singleRun {

enum class Start {
    First,      // this is the running copy now: it goes on starting
    HandedOver, // a running copy took the command line: this start ends (status 0)
    NoAnswer,   // a copy runs but did not answer: this start ends, having done nothing
};

// Called once the application exists and before anything of the install is read: decides
// whether this start runs, and for a later one hands its command line over. The running copy
// keeps what it is handed until acceptHandedOver gives it somewhere to go.
Start claim(const QString& commandLine);
// From now on each command line a later start hands over (and those kept since claim) goes to
// `act`, in the order they came. It gives false when this copy is ending and takes nothing: the
// later start then waits for its end and runs itself.
void acceptHandedOver(std::function<bool(const QString&)> act);

// For the settings file: the file whose lock the running copy holds (beside the settings file,
// made by the first start), and the name it listens on.
QString lockFile(const QString& settingsFile);
QString serverName(const QString& settingsFile);

}
