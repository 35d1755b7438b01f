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

// The cursor moved to (x, y) and the left button pressed and released there `clicks` times.
std::vector<INPUT> clicksAt(int x, int y, int clicks);

// Hands the events to the system in one go; true when all of them were accepted.
bool sendInput(std::vector<INPUT> events);

// Who holds the mouse in a thread: a window of it has the capture (a pressed button), or the
// system's move or size loop runs in it (a press on a caption or a sizing border).
struct MouseHold {
    bool capture = false;
    bool moveSizeLoop = false;
};
MouseHold mouseHold(DWORD thread);

// Presses the left button at `from`, carries the cursor to `to` in `steps` moves and releases it,
// paced as a hand would: the wine server gives each event to a window as it is sent (the window
// under the cursor, or the one holding the mouse capture), so after the press this waits up to
// `captureWaitMs` until `windowThread` has taken the mouse before the cursor may leave the window.
// Not on `windowThread` itself: it must be free to run its loop. True when every event was
// accepted; *seen tells what `windowThread` held while the button was down.
bool dragAsUser(POINT from, POINT to, int steps, DWORD windowThread, int captureWaitMs, MouseHold *seen);

// Dispatches the calling thread's messages and polls `done` until it holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

} // namespace wintest
