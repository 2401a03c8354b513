#pragma once

// Fills in the links through which the base, the song and the list core reach the windows and
// subsystems above them (core/appLinks). Called by Main before anything else; tests call it too.
void installLinks();
