#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Starting programs the way the old shell did.
namespace shell {

// The host file that a program path (a Windows path) names: the file itself, found without
// regard to case; or, when there is none and the name ends in ".exe", the file of the name
// without ".exe", found the same way ("velloquin.exe" is the program "Velloquin"). "" when
// neither exists.
QString programFile(const QString& windowsPath);

// How a started program shows its first window.
enum class Show { Normal, Minimised };

// Starts a program as a process of its own, in the program folder, without waiting for it.
// False when the program is missing or cannot be started.
bool startProgram(const QString& windowsPath, const QStringList& args = {}, Show show = Show::Normal);
// Whether the program that started this one asked for its first window minimised.
bool startedMinimised();

// Whether the bytes are a whole program for this machine: an executable of the same kind and
// for the same processor as the running program, with every part its headers name present.
bool isProgramForThisMachine(const QByteArray& bytes);

// Tests replace the start of a process (host path of the program, arguments, working folder).
using Starter =
    std::function<bool(const QString& program, const QStringList& args, const QString& workDir, Show show)>;
void setStarter(Starter starter); // empty function: really start it

// Opens a web address, or a file or folder (a Windows path), with the desktop's handler (the old
// shell "open" verb). False when there is nothing to open or no handler took it.
bool openDocument(const QString& addressOrPath);
// Hands a host path or an address to the desktop's opener (xdg-open) and waits in the event
// loop, ten seconds at most, for its answer. False when no program on the desktop took it.
bool openWithDesktop(const QString& target);
// Tests replace the opening (the address, or the host path of a file or folder).
using Opener = std::function<bool(const QString& target)>;
void setOpener(Opener opener); // empty function: really open it
// How long openWithDesktop waits for the opener before it takes one still running as having
// found a program; 0: the ten seconds. Tests whose opener always ends by itself wait for that.
void setOpenerWait(int msecs);

}
