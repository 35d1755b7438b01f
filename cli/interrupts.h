#pragma once

// Ctrl-C and termination requests in command-line mode: instead of ending the program where it
// stands (leaving a compiler or a wine prefix behind), they set a flag the work polls.

// Installs the handlers; call once, early.
void watchInterrupts();
// Whether an interrupt or termination request has arrived.
bool interruptSignalled();
