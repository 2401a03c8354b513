#pragma once

// The audio CD import. Only the choices the main window makes before opening the import
// window exist so far.
namespace audioCDman {

// The list that receives the tracks of the next import: 0 library, 1 MP3 player, 2 mix disc, 3 playlist.
void setTargetMode(int mode);
int targetMode();
// True: library tracks are added as CD audio songs; false: they are ripped and encoded.
void setNoRip(bool noRip);
bool noRip();

}
