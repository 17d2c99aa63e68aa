// The status line during each POD procedure, word for word, as the window and
// the command line show it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "emulator/EmulatorDriver.h"
#include "ops/ProgrammerOperations.h"
#include "tests/ops/Programs.h"
#include "tests/ops/RecordingUi.h"
#include "tests/support/FakeClock.h"

namespace {

using Operation = OperationResult (ProgrammerOperations::*)(const OperationRequest&);

// One parameterised run: a fresh program is built, each listed operation runs on it in order, and
// only the statuses of the last operation are compared with the expected list.
struct TextsCase {
  const char* name;
  // Called once per run so every case writes its own file; a row may give a lambda or a plain
  // function such as RamProgram.
  std::function<CoffWriter()> program;
  std::vector<Operation> operations;  // the last one's statuses are checked
  std::vector<std::string> statuses;  // all but the final "... Completed - N sec"
};
// gtest finds this overload by argument lookup and prints only the case name when a case fails.
void PrintTo(const TextsCase& c, std::ostream* os) {
  *os << c.name;
}

class ProcedureTextsTest : public testing::TestWithParam<TextsCase> {};

TEST_P(ProcedureTextsTest, EachStepShowsItsText) {
  const TextsCase& c = GetParam();
  FakeClock clock;
  RecordingUi ui;
  // The driver and the operations share one FakeClock, so no step waits on real time.
  ProgrammerOperations ops(std::make_unique<EmulatorDriver>(clock), clock, ui);
  ops.LoadDriver();
  ScratchDir dir;
  OperationRequest request;
  // The built program goes into the scratch directory as motor.out, and the same request and path
  // serve every operation in the case.
  request.filePath = dir.Write("motor.out", c.program().Build());
  for (const Operation operation : c.operations) {
    // Clearing before each operation leaves only the last operation's events after the loop; in
    // the PodVerify case, the statuses of the PodWrite before it are dropped, and the ASSERT stops
    // the test at the first operation that does not end Done.
    ui.events.clear();
    ASSERT_EQ((ops.*operation)(request).outcome, OperationOutcome::Done);
  }
  // Error messages are recorded with the prefix "error ", so they are not among these statuses.
  std::vector<std::string> statuses = ui.Only("status ");
  // The check keeps pop_back from running on an empty vector, which would be undefined.
  ASSERT_FALSE(statuses.empty());
  statuses.pop_back();
  EXPECT_EQ(statuses, c.statuses);
}

// The name generator makes each test read as
// Procedures/ProcedureTextsTest.EachStepShowsItsText/PodVerify and so on.
INSTANTIATE_TEST_SUITE_P(
    Procedures, ProcedureTextsTest,
    testing::Values(
        TextsCase{"TargetWriteOfFlash",
                  [] { return FlashProgram(); },
                  {&ProgrammerOperations::TargetWrite},
                  {"status Reading COFF file is successful", "status Starting SCI Boot...",
                   "status Downloading Flash Algorithm Code [Max: 10 sec]...",
                   "status Initializing target board for flash memory write...",
                   "status Erasing Flash Memory...", "status Writing Flash Memory..."}},
        TextsCase{"TargetWriteOfRam",
                  RamProgram,
                  {&ProgrammerOperations::TargetWrite},
                  {"status Reading COFF file is successful", "status Starting SCI Boot...",
                   "status Downloading User Program..."}},
        TextsCase{
            "PodWrite",
            [] { return FlashProgram(); },
            {&ProgrammerOperations::PodWrite},
            {"status Reading COFF file is successful",
             "status Writing user program in serial flash...",
             "status Writing CSM password information...", "status Writing tag data information...",
             "status Writing COFF file information..."}},
        TextsCase{"PodVerify",
                  [] { return FlashProgram(); },
                  {&ProgrammerOperations::PodWrite, &ProgrammerOperations::PodVerify},
                  {"status Reading COFF information in serial flash...",
                   "status Reading section information in serial flash...",
                   "status Verifying user program in serial flash..."}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
