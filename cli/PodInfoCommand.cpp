// brontaflex-cli pod-info: shows the POD's firmware version and stored program.
#include <array>

#include "cli/Commands.h"
#include "cli/PodCommand.h"

namespace {

// Ten options, all for choosing, checking and tracing PODs and for how output is shown; with no
// FILE operand, pod-info takes neither --device nor --expect.
const std::array<CliOption, 10> kOptions{{kDriverOption, kPodOption, kAllPodsOption,
                                          kExpectPodsOption, kTraceOption, kReplaceTraceOption,
                                          kLogOption, kJsonOption, kQuietOption, kVerboseOption}};

// The help text names both possible endings: one for a POD that holds a program, one for a POD
// that holds none.
const std::string kDetails = PodCommandDetails(
    "pod-info",
    "Connects to the POD and shows its firmware version and the name and date of\n"
    "the program it stores: \"POD Ver: 1.1, POD File Name: NAME [when YYYY.MM.DD hh:mm]\"\n"
    "or \"POD Ver: 1.1, No POD File Data\".\n");

// RunPodCommand does the POD handling and this lambda is the operation each POD gets; it leaves
// the request unnamed because pod-info reads no file.
int Run(const CliArgs& args) {
  return RunPodCommand("pod-info", args,
                       [](ProgrammerOperations& operations, const OperationRequest&) {
                         return operations.PodInfo();
                       });
}

}  // namespace

// minOperands and maxOperands are both 0, so the command takes no operand at all.
const CliCommand kPodInfoCommand{
    .name = "pod-info",
    .operands = "",
    .minOperands = 0,
    .maxOperands = 0,
    .summary = "show the POD's firmware version and stored program",
    .details = kDetails,
    .options = kOptions,
    .run = Run,
};
