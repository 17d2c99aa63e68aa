// A second Ctrl-C ends the program at once, whatever it is doing; when the
// first found the POD erasing or programming the flash, it says what that
// leaves behind.
#include "cli/Interruption.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include "cli/TerminalUi.h"

namespace {

constexpr char kFullErase[] = "the board may need a full erase";

// Two Ctrl-C in a row, after `before`; the program must not get past them.
void StopTwiceAfter(void (*before)()) {
  CatchInterruptions();
  before();
  std::raise(SIGINT);
  std::raise(SIGINT);
  std::_Exit(0);
}

TEST(InterruptionDeathTest, ASecondStopQuitsAtOnceAndWarnsOnlyOfFlashLeftHalfDone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StopTwiceAfter([] {}), testing::ExitedWithCode(128 + SIGINT),
              testing::Not(testing::HasSubstr(kFullErase)));
  EXPECT_EXIT(StopTwiceAfter([] {
                std::ostringstream out;
                std::ostringstream err;
                TerminalUi ui(out, err, false);
                ui.ShowStopDeferred(
                    "Erasing sector A: waiting for the POD to finish; do not reset or power off "
                    "the board");
              }),
              testing::ExitedWithCode(128 + SIGINT), testing::HasSubstr(kFullErase));
}

}  // namespace
