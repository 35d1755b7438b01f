// grablet.dll: lets a borderless window be moved by pressing anywhere in a band along the top of
// its client area, child controls in that band included. EnableFormDrag replaces the window
// procedure of the window and of its children (once per process) with dragProcedure, which turns
// a qualifying left-button press into the system's move command for the drag target and hands
// every other message to the procedure that was there before.
//
// All state is process-global and unsynchronised: EnableFormDrag is called on the thread that
// owns the windows, and dragProcedure runs there as part of normal message dispatch. Replaced
// procedures are never put back, so once installed the library pins itself in the process.
#include "dragband.h"

#include <windows.h>
#include <windowsx.h>

namespace {

// SC_MOVE combined with HTCAPTION: the system moves the window as if its caption were pressed.
constexpr WPARAM moveByCaption = 0xF012;
constexpr int tableCapacity = 64;

struct Subclassed {
    HWND window;
    WNDPROC previous; // null when the replacement failed: the window kept its own procedure
};

HWND dragTarget = nullptr;
int dragBandHeight = 72;
int rightExclusion = 48;
Subclassed subclassTable[tableCapacity];
int tableCount = 0;

// Runs for every message of every subclassed window, so a plain scan of at most 64 entries and
// no allocation.
WNDPROC previousProcedure(HWND window) {
    for (int i = 0; i < tableCount; ++i) {
        if (subclassTable[i].window == window)
            return subclassTable[i].previous;
    }
    return nullptr;
}

bool subclassedWithProcedure(HWND window) {
    for (int i = 0; i < tableCount; ++i) {
        if (subclassTable[i].window == window && subclassTable[i].previous)
            return true;
    }
    return false;
}

LRESULT CALLBACK dragProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The entry is written before the procedure is replaced, so a message that arrives in between
// already finds the window in the table.
void appendWindow(HWND window) {
    Subclassed &entry = subclassTable[tableCount++];
    entry.window = window;
    entry.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
    const LONG_PTR previous = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&dragProcedure));
    entry.previous = reinterpret_cast<WNDPROC>(previous);
}

BOOL CALLBACK subclassChild(HWND child, LPARAM) {
    if (tableCount >= tableCapacity)
        return FALSE;
    if (!subclassedWithProcedure(child))
        appendWindow(child);
    return TRUE;
}

// A press in the band of the target, in the receiving window's client coordinates.
bool startsDrag(HWND receiver, LPARAM lParam) {
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (receiver != dragTarget)
        MapWindowPoints(receiver, dragTarget, &point, 1);
    // A target that has been destroyed since has no client area; the press then goes on as usual.
    RECT client;
    if (!GetClientRect(dragTarget, &client))
        return false;
    return inDragBand(point.x, point.y, client.right, dragBandHeight, rightExclusion);
}

LRESULT CALLBACK dragProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC previous = previousProcedure(window);
    if (message == WM_LBUTTONDOWN && dragTarget && startsDrag(window, lParam)) {
        // The control under the cursor never sees the press, and nothing keeps the mouse from
        // the move loop the system starts.
        ReleaseCapture();
        SendMessageW(dragTarget, WM_SYSCOMMAND, moveByCaption, 0);
        return 0;
    }
    if (previous)
        return CallWindowProcW(previous, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

extern "C" {

__declspec(dllexport) int __stdcall EnableFormDrag(HWND hwnd, int bandHeight, int exclusion) {
    if (!IsWindow(hwnd))
        return 0;
    dragTarget = hwnd;
    if (bandHeight > 0)
        dragBandHeight = bandHeight;
    if (exclusion > 0)
        rightExclusion = exclusion;
    // Installed once: later calls only retarget the drag and change the sizes.
    if (tableCount > 0)
        return 1;
    // The windows call into this DLL from now on, for as long as they exist: a FreeLibrary by the
    // caller would leave them calling into freed memory, so the DLL stays until the process ends.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&dragProcedure), &self);
    if (tableCount < tableCapacity && !subclassedWithProcedure(hwnd))
        appendWindow(hwnd);
    EnumChildWindows(hwnd, &subclassChild, 0);
    // Every valid window reports success. The enumeration's own result says nothing useful here:
    // it is false for a window without children or when the table fills up, and 0 is the answer
    // for an invalid window.
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

} // extern "C"
