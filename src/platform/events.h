#pragma once

// Lets the message loop run once: pending events and timers are handled, then control returns.
void doEvents();
