/*
 * Turns console events or POSIX signals into one flag that, once set, stays set for the work to
 * poll.
 */
#include "cli/interrupts.h"

#include <atomic>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

// Atomic because Windows runs the console handler on a separate thread, while the work reads the
// flag.
std::atomic<bool> signalled{false};

#ifdef _WIN32
BOOL WINAPI onConsoleControl(DWORD)
{
    signalled = true;
    return TRUE;
}
#else
void onSignal(int)
{
    signalled = true;
}
#endif

} // namespace

void watchInterrupts()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
#endif
}

bool interruptSignalled()
{
    return signalled;
}
