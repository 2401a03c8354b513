#pragma once

// Lets the message loop run once: pending events and timers are handled, then control returns.
void doEvents();

// Lets the message loop run while waiting for something to happen: returns after events have
// been handled, or after maxMsecs when nothing arrived. The thread sleeps meanwhile, so a
// wait loop built on this keeps no core busy.
void waitEvents(int maxMsecs);
