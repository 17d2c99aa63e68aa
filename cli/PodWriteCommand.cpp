// brontaflex-cli pod-write: stores a COFF file in the POD's own serial flash.
#include <array>

#include "cli/Commands.h"
#include "cli/ExpectedMemory.h"
#include "cli/PodCommand.h"

namespace {

// Seventeen options: pod-verify's twelve plus erase mode, CSM password or its key file, and the
// name for the stored tag, which are the parts of what pod-write stores. kSerialRefusedOption is
// listed as well.
const std::array<CliOption, 17> kOptions{{kDeviceOption, kExpectOption, kEraseOption, kCsmOption,
                                          kCsmFileOption, kNameOption, kDriverOption, kPodOption,
                                          kAllPodsOption, kExpectPodsOption, kTraceOption,
                                          kReplaceTraceOption, kLogOption, kJsonOption,
                                          kQuietOption, kVerboseOption, kSerialRefusedOption}};

// The help text says what is stored alongside FILE's flash sections: the CSM password, the erase
// mode and a tag of name and date.
const std::string kDetails = PodCommandDetails(
    "pod-write",
    "Reads FILE for the device and stores its flash sections in the POD's serial\n"
    "flash (EEPROM) with the CSM password, the erase mode and a tag of the name and\n"
    "the date, so that the POD can program targets on its own. Ends with\n"
    "\"EEPROM Write Completed - \" and the time taken.\n");

// The request carries FILE and the storing options, and is passed to PodWrite.
int Run(const CliArgs& args) {
  return RunPodCommand("pod-write", args,
                       [](ProgrammerOperations& operations, const OperationRequest& request) {
                         return operations.PodWrite(request);
                       });
}

}  // namespace

// Exactly one operand, FILE, is taken.
const CliCommand kPodWriteCommand{
    .name = "pod-write",
    .operands = "FILE",
    .minOperands = 1,
    .maxOperands = 1,
    .summary = "store FILE in the POD's serial flash",
    .details = kDetails,
    .options = kOptions,
    .run = Run,
};
