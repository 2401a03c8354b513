#pragma once

// The display the program draws on. The program places windows against each other (a docked
// window) and reads the frames the desktop puts round them: an X server lets a program do that,
// a Wayland compositor does not.
namespace display {

// Before the application object is made: where an X server is reachable (DISPLAY set, XWayland
// beside a Wayland compositor included) and the user chose no platform (QT_QPA_PLATFORM unset,
// no -platform argument), the program runs through X, and through Wayland only when X cannot be
// reached.
void preferX11(int argc, char** argv);
// Once the application object is made: the choice was this program's own, and the programs it
// starts (the desktop's opener among them) choose for themselves.
void choiceMade();
// Whether the program can place its windows where it wants them on this desktop (false on a
// Wayland compositor, where only the compositor places windows).
bool placesWindows();
// Whether a mouse button is held down on the X server now: the user may be dragging a window by
// its title bar, which the window manager does without the program hearing of the pointer.
// False off X.
bool buttonHeld();

}
