// brontaflex-cli target-erase: erases the target's flash through the POD,
// without programming it.
#include <array>
#include <string>

#include "cli/Commands.h"
#include "cli/DeviceOption.h"
#include "cli/PodCommand.h"
#include "cli/UsageError.h"

namespace {

// The device option here is the required one, and there are no serial or file options. The list
// has 14 entries.
const std::array<CliOption, 14> kOptions{{kRequiredDeviceOption, kSectorsToEraseOption, kCsmOption,
                                          kCsmFileOption, kDriverOption, kPodOption, kAllPodsOption,
                                          kExpectPodsOption, kTraceOption, kReplaceTraceOption,
                                          kLogOption, kJsonOption, kQuietOption, kVerboseOption}};

// Built once when the program starts; PodCommandDetails adds the shared POD-command help around
// this paragraph.
const std::string kDetails = PodCommandDetails(
    "target-erase",
    "Connects to the POD and erases the target's flash as a write starts: the SCI\n"
    "boot, the flash algorithm, the erase of every sector asked for (all of them\n"
    "unless --erase names some: A to D on the F2801 to F2808, A to H on the\n"
    "F2809), then the reset that ends a write. Nothing is programmed and no file\n"
    "is read. Erased sectors read 0xFFFF; an erased password leaves the part\n"
    "unsecured. Ends with \"Flash Erase Completed - \" and the time taken.\n"
    "--device (or a preset's) is required: with no file to check it against, a\n"
    "default device could erase only part of the board's flash.\n");

int Run(const CliArgs& args) {
  // Refused before any POD is contacted. Whether --json was given is passed on for the form of the
  // refusal.
  if (!args.Has("--device")) {
    return ReportUsageError(
        "target-erase",
        "needs --device NAME, the device on the board (" + std::string(kDeviceChoices.view()) +
            "): the sectors it has depend on it, and there is no file to tell it",
        args.Has("--json"));
  }
  // RunPodCommand handles the POD choice, logging and output; the callback only forwards the built
  // request.
  return RunPodCommand("target-erase", args,
                       [](ProgrammerOperations& operations, const OperationRequest& request) {
                         return operations.TargetErase(request);
                       });
}

}  // namespace

// Takes no operands.
const CliCommand kTargetEraseCommand{
    .name = "target-erase",
    .operands = "",
    .minOperands = 0,
    .maxOperands = 0,
    .summary = "erase the target's flash (all of it, or the sectors named) without programming",
    .details = kDetails,
    .options = kOptions,
    .run = Run,
};
