#pragma once

// A minimal check harness for the Win32 test programs that run under wine. A failed CHECK is
// reported with its file and line and the program carries on; main() ends with
// `return wintest::finish();`, which reports the totals and makes the exit status non-zero
// when any check failed (or when no check ran at all, which is never what a test meant).

namespace wintest {

// Records the outcome of one check; returns `ok` so a caller can skip checks that depend on it.
bool record(bool ok, const char *expression, const char *file, int line);

// Prints the totals; 0 when at least one check ran and none failed, 1 otherwise.
int finish();

} // namespace wintest

#define CHECK(expression) ::wintest::record(static_cast<bool>(expression), #expression, __FILE__, __LINE__)
