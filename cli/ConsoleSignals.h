// Ctrl-C and its kin as this system sends them: SIGINT and SIGTERM, or the
// Windows console's Ctrl-C and Ctrl-Break (passed on as SIGINT and SIGTERM).
// The build picks the file.
#pragma once

#include <string_view>

// From now on `handler` gets the signal's number at each. It runs as a signal
// handler (on Windows on a thread of the console's own), so it may only set
// a lock-free atomic, write with WriteErrorAtOnce or end the process.
void OnConsoleSignals(void (*handler)(int signal));
// Writes `text` to the standard error unbuffered; safe in such a handler.
void WriteErrorAtOnce(std::string_view text);
