#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// Real mouse input and waiting for its effects, for the Win32 test programs that check how windows
// react to the user (wine's input path: the events go through the wine server's hardware queue
// exactly as a physical mouse's would).
namespace wintest {

// One absolute mouse event at a screen pixel: a move, optionally with the left button going down
// or up there.
enum class Button { None, Down, Up };
INPUT mouseAt(int x, int y, Button button = Button::None);

// Hands the events to the system in one go; true when all of them were accepted.
bool sendInput(std::vector<INPUT> events);

// Presses the left button at `from`, carries the cursor to `to` in `steps` moves and releases it,
// paced as a hand would: the wine server gives each event to a window as it is sent (the window
// under the cursor, or the one holding the mouse capture), so after the press this waits up to
// `captureWaitMs` until `windowThread` has taken the mouse (the system's move or size loop, or a
// button pressed) before the cursor may leave the window. Not on `windowThread` itself: it must be
// free to run its loop. True when every event was accepted; *captured tells whether the capture
// came.
bool dragAsUser(POINT from, POINT to, int steps, DWORD windowThread, int captureWaitMs, bool *captured);

// Whether a thread holds the mouse capture or runs the system's move/size loop.
bool threadHasMouse(DWORD thread);

// Dispatches the calling thread's messages and polls `done` until it holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

} // namespace wintest
