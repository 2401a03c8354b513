#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

// The windows were drawn in fonts of another system: "Comic Sans MS", "Arial", "Fixedsys" and
// the window font the rest inherits. Few Linux machines have them, and the face fontconfig gives
// in place of a missing one depends on what else is installed (a script italic without bold on
// some desktops). The program draws each of them in an open face of its own choosing that keeps
// the look, installed with the program: the same windows show the same faces and sizes on every
// machine, whatever other fonts it has.
namespace faces {

// The name of the font every window has unless it names another.
inline const QString kWindowFont = QStringLiteral("MS Sans Serif");
constexpr qreal kWindowFontPoints = 8.25;

// The faces a font of the windows is drawn in, best first; the last ones are the fallbacks
// every install has. A name the windows do not use gets the fallbacks.
QStringList familiesFor(const QString& name);

// The font a window names, in its chosen face: `points` as given (0 keeps the size unset), bold
// when asked.
QFont font(const QString& name, qreal points = 0, bool bold = false);

// Every face the program may draw in.
QStringList chosenFamilies();

// At start-up, before any window is made: the application's window font becomes the chosen
// face of the window font, and a font still asked for by one of the old names is drawn in its
// chosen face. Returns the chosen faces this machine lacks (empty when all are there).
QStringList useOwnFaces();

}
