/*
 * Sends SIGINT and SIGTERM to the one handler stored in gHandler, and writes to standard error
 * with raw write() calls.
 */
#include "cli/ConsoleSignals.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

std::atomic<void (*)(int)> gHandler = nullptr;

extern "C" void OnSignal(int signal) {
  gHandler.load()(signal);
}

}  // namespace

void OnConsoleSignals(void (*handler)(int signal)) {
  gHandler = handler;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

void WriteErrorAtOnce(std::string_view text) {
  // write() is async-signal-safe, and what it leaves unwritten is let go.
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    // Zero or an error, EINTR included, stops here instead of retrying.
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}
