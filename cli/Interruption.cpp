#include "cli/Interruption.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "cli/ConsoleSignals.h"

namespace {

// Windows calls its console handler on a thread of its own, and every POD's
// thread of a run on several reads it.
std::atomic<int> gSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "read and set from a signal handler");
std::atomic<bool> gFlashWorkOutstanding = false;
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

constexpr std::string_view kFlashLeftHalfDone =
    "brontaflex-cli: warning: quit without waiting for the POD to finish erasing or "
    "programming: the board may need a full erase (brontaflex-cli target-erase --device NAME) "
    "before it starts again\n";

void Interrupted(int signal) {
  // The user asked twice: no more waiting for the operation.
  if (gSignal.exchange(signal) != 0) {
    if (gFlashWorkOutstanding) {
      WriteErrorAtOnce(kFlashLeftHalfDone);
    }
    std::_Exit(128 + signal);
  }
}

}  // namespace

void CatchInterruptions() {
  OnConsoleSignals(Interrupted);
}

int InterruptingSignal() {
  return gSignal;
}

void WarnOfFlashWorkWhenQuitting() {
  gFlashWorkOutstanding = true;
}
