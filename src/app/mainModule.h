#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The program's start-up and shut-down: the entry point, the start-up sequence and the exit
// question; the base it stands on (debug log, status line, settings store) is core/mainModule.
namespace mainModule {

// The process entry point: creates the application and runs the program in it.
int Main(int argc, char** argv);
// The program once the application exists: Main's steps, then the message loop until the
// program ends; gives the exit code. A feed of the command line is fetched from the loop.
int runProgram(const QString& commandLine);
// Main's steps once the application exists, ending with startProgram. The command line is
// the whole text after the program's name. A feed it names waits for runProgram's loop.
void Main(const QString& commandLine);
// The start-up sequence; called once, by Main.
void startProgram();
// The command line Main was given.
QString commandLine();

// What start-up did, one entry per call, in order (diagnosis and tests).
const QStringList& startupTrace();

// Asks about unsaved work, then starts the main window's shut-down stages.
void confirmExit();
// The desktop session asks the program to keep its work (before a logout, or for a save of
// the session that ends nothing: the two cannot be told apart). Where there is unsaved work and
// mayAsk() gives leave to ask, the exit question is asked: OK starts the shut-down stages,
// Cancel gives false (the session is to be kept from ending). Otherwise the open edits are
// stored, the settings saved and the unsaved lists kept (recoveryMan), and the program runs on
// until the session ends it.
bool commitSessionData(const std::function<bool()>& mayAsk);
// From now on a signal to end, the desktop session's end or a lost display ends the program at
// once (frmMain::endAtOnce), and the session's request to keep the work reaches
// commitSessionData. Called by the process entry point once the application exists (not by the
// steps a test runs in its own test program: Ctrl+C still ends a test program).
void installEndRequests();

}
