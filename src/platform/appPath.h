#pragma once
#include <QString>

// The program folder ("App.Path"): the folder of the running program, or
// VELLOQUIN_HOME when that is set. Returned as the program sees every path:
// a Windows path on a drive letter, without a trailing backslash.
namespace App {
QString Path();
// The same folder as a host path, for the few places that hand it to Qt directly.
QString hostPath();
// The folder holding the built programs (Velloquin, update, vqcmd, qrk.mg, plugins/),
// as a host path: the running program's own folder, whatever VELLOQUIN_HOME says.
QString binDir();
}
