#pragma once
#include <QString>
#include <QStringList>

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

}
