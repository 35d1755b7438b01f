/*
 * Keeps two running totals that record updates and finish turns into the exit status.
 */
#include "wintest.h"

#include <cstdio>

namespace wintest {

namespace {
int checksRun = 0;
int checksFailed = 0;
} // namespace

bool record(bool ok, const char *expression, const char *file, int line) {
    ++checksRun;
    if (!ok) {
        ++checksFailed;
        std::fprintf(stderr, "FAIL %s:%d: CHECK(%s)\n", file, line, expression);
        // Flushed at once, so the report is out even if a later step crashes the program.
        std::fflush(stderr);
    }
    return ok;
}

int finish() {
    std::fflush(stdout);
    if (checksRun == 0) {
        std::fprintf(stderr, "no checks ran\n");
        return 1;
    }
    std::fprintf(checksFailed ? stderr : stdout, "%d checks, %d failed\n", checksRun, checksFailed);
    return checksFailed ? 1 : 0;
}

} // namespace wintest
