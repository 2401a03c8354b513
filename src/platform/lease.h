#pragma once
#include <QString>

// Files of a run that another run (a second copy of the program, sharing a folder) must leave
// alone while the run lives: the run holds a lease on each (an advisory lock on the file
// itself, let go when the run lets go of it or ends, however it ends), and names them with its
// mark, which no other run can have.
namespace lease {

// This run's mark: its process number and start time ("4711-123456"). While this run lives no
// other process has both; a later one may get the number, never the same start with it.
QString runMark();
// True when the run of that mark may still live (a process of that number started then); false
// only when it has surely ended. A text that is no mark is taken as living.
bool markLives(const QString& mark);
// Makes a new file (one that does not exist yet) holding the text, with the lease held from
// before it holds anything. The lease's handle, or -1 when the file cannot be made.
int create(const QString& hostPath, const QByteArray& text);
// Lets go of a lease (a handle of -1 is nothing).
void release(int handle);
// True when some run holds the lease on the file (this one too).
bool held(const QString& hostPath);
// True when some process has the file open (a program that a dead run started may still write
// it). Only the processes this user may look into are seen.
bool openAnywhere(const QString& hostPath);

}
