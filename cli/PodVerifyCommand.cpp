// brontaflex-cli pod-verify: compares the POD's stored copy with a COFF file.
#include <array>

#include "cli/Commands.h"
#include "cli/ExpectedMemory.h"
#include "cli/PodCommand.h"

namespace {

// Twelve options; --device and --expect are accepted because pod-verify reads FILE, but none of
// pod-write's erase, CSM or name options are.
const std::array<CliOption, 12> kOptions{
    {kDeviceOption, kExpectOption, kDriverOption, kPodOption, kAllPodsOption, kExpectPodsOption,
     kTraceOption, kReplaceTraceOption, kLogOption, kJsonOption, kQuietOption, kVerboseOption}};

// The help text tells what is compared: device type, number of sections, section table and data.
// It also names the ending line, or the first difference when one is found.
const std::string kDetails = PodCommandDetails(
    "pod-verify",
    "Reads FILE for the device and compares it with the program stored in the POD:\n"
    "device type, number of sections, section table and data. Ends with\n"
    "\"EEPROM Verify Completed - \" and the time taken, or with the first difference.\n");

// The request is handed to PodVerify, since the request carries FILE for the comparison.
int Run(const CliArgs& args) {
  return RunPodCommand("pod-verify", args,
                       [](ProgrammerOperations& operations, const OperationRequest& request) {
                         return operations.PodVerify(request);
                       });
}

}  // namespace

// Exactly one operand, FILE, is taken.
const CliCommand kPodVerifyCommand{
    .name = "pod-verify",
    .operands = "FILE",
    .minOperands = 1,
    .maxOperands = 1,
    .summary = "compare the POD's stored program with FILE",
    .details = kDetails,
    .options = kOptions,
    .run = Run,
};
