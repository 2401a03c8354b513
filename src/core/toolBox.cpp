#include "core/toolBox.h"
#include "core/mainModule.h"

namespace toolBox {

// ---- Known file types

// ---- Text tools and path guessers

// ---- File tools

// ---- Durations and CD track files

// ---- Plugin scripts

// ---- Confirm dialog

}
