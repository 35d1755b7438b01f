// Start-up benchmark: time from process start until the program's first top-level window is
// mapped on the X server, for the tool and for a minimal Qt window program, as medians of
// several runs. Run under Xvfb without a window manager, so top-level windows are children of
// the root window and their MapNotify events arrive on it.
//
//   startup_bench <runs> <tool> <baseline>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from fork until the first top-level window maps; negative on failure.
double timeToFirstMap(Display *display, const char *program)
{
    XSync(display, True); // drop anything left over from the previous run
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program, program, static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;

    double elapsed = -1;
    const int fd = ConnectionNumber(display);
    while (elapsed < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (elapsed >= 0)
            break;
        if (std::chrono::duration<double>(Clock::now() - start).count() > 30)
            break;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{0, 20000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return -1; // ended without ever showing a window
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the two programs alternately, so that drift in the machine's load touches both alike.
bool measure(Display *display, const char *tool, const char *baseline, int runs, double *toolMedian,
             double *baselineMedian)
{
    std::vector<double> toolTimes, baselineTimes;
    timeToFirstMap(display, tool); // warm the file cache; not counted
    timeToFirstMap(display, baseline);
    for (int i = 0; i < runs; ++i) {
        const double t = timeToFirstMap(display, tool);
        const double b = timeToFirstMap(display, baseline);
        if (t < 0 || b < 0) {
            std::fprintf(stderr, "%s showed no window\n", t < 0 ? tool : baseline);
            return false;
        }
        toolTimes.push_back(t);
        baselineTimes.push_back(b);
    }
    *toolMedian = median(toolTimes);
    *baselineMedian = median(baselineTimes);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <runs> <tool> <baseline>\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display (run under xvfb-run)\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    double tool = 0, baseline = 0;
    if (!measure(display, argv[2], argv[3], runs, &tool, &baseline))
        return 1;
    std::printf("start-up to window mapped, median of %d runs\n", runs);
    std::printf("  Kestrum          %8.1f ms\n", tool);
    std::printf("  minimal Qt window %7.1f ms\n", baseline);
    std::printf("  ratio             %7.2f  (goal: below 1.50)\n", tool / baseline);
    XCloseDisplay(display);
    return 0;
}
