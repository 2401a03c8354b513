#pragma once
#include <QString>
#include <QStringList>

// The updater: fetches a newer main program into "temp" of the program folder together with its
// detached signature ("<file>.sig", made with the maker's Ed25519 key), refuses it unless the
// signature holds, asks, backs the old file up as "~bkup_" + its name, puts the new one in its
// place, checks that the file in place is the one checked, and starts the main program.
// Each run ends in a message or in the start of the main program; the installed program is
// changed only by a completed update, and put back when the swap fails.
namespace modUpdateMain {

// The whole run for the command text (the arguments after the program's name). Returns the
// program's exit code: 0 after a completed update, 1 after a failure message or a cancel.
int startUpdater(const QString& commandLine);

// The values before the command line: the downloader in the "plugins" folder and the base
// address of the maker's web site; no file name and no old version. The downloader can only
// be that one or wget on the PATH: the run refuses any other.
void setDefaults();
// Fills the values from the command line. False after a failure message.
bool parseCommandLine(const QString& command);

enum class Outcome { Installed, Failed, Cancelled };
// The download and its checks, the question and the file swap.
Outcome runUpdate();

// Shows the failure message with the reason. The caller then ends the run.
void failUpdate(const QString& reason);

// The values the command line gives.
QString downloaderPath();
QString oldVersion();
QString fileName();
QString baseAddress();
// The base address followed by "/updates/" and the file name.
QString downloadAddress();
// The public key that updates must be signed for: the setting general / "updateKey" (base64),
// by default the maker's.
QString publicKey();

// The name of the program folder's file that the update replaces: the file name, or the
// program's own name without ".exe" when that is how it is kept here.
QString localName();
// The commands of the download batch and of the install batch, lines joined by CR LF.
QString downloadCommand();
QString installCommand();

// The caption of the updater's message boxes.
QString title();

}
