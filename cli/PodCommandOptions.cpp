/*
 * Reads a POD command's options from `CliArgs` into a `PodCommandOptions`, checking each one and
 * stopping at the first that is wrong with a usage error's text in `error`.
 * `ReadPodCommandOptions` drives the checks in a fixed order: first the --quiet/--verbose clash,
 * then the request (file, device, erase, CSM keys, name), --expect, the --pod limits,
 * --expect-pods and the --serial group. Several helpers return none both when an option is absent
 * and when it is refused, so callers tell the two apart by whether `error` is empty.
 * `PodCommandDetails` builds a command's help list of exit statuses by filtering
 * `kPodCommandOutcomes` on the command's bit.
 */
#include "cli/PodCommandOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <limits>

#include "cli/CsmKeys.h"
#include "cli/ExpectedMemory.h"
#include "image/ImageBuilder.h"
#include "image/McuCatalogue.h"
#include "ops/OperationOutcome.h"
#include "ops/UserText.h"

namespace {

// target-erase's --erase: "all", or the letters of sectors of `mcu` separated
// by commas ("A,C"), in either case.
bool ReadSectorsToErase(std::string_view text, const McuInfo& mcu, OperationRequest& request) {
  // Only the lower-case word "all" counts here, while sector letters may be either case;
  // `eraseSectors` is left as it was.
  if (text == "all") {
    request.eraseAll = true;
    return true;
  }
  // The mask starts empty, and each field ORs in its own bit; a letter given twice only sets the
  // same bit again.
  request.eraseSectors = 0;
  size_t start = 0;
  while (true) {
    // With no comma left, `comma` is npos, so `comma - start` is a huge count and `substr` takes
    // the rest of the text.
    const size_t comma = text.find(',', start);
    const std::string field = TrimBlanks(text.substr(start, comma - start));
    // An empty field (as in "A,,C" or a trailing comma) or a field of several characters gives -1
    // and is refused. For "A, c" the fields are "A" → 0 and "c" → 'C' - 'A' = 2, so the mask is
    // 0b101.
    const int sector =
        field.size() == 1 ? std::toupper(static_cast<unsigned char>(field[0])) - 'A' : -1;
    // On a device with 8 sectors, "I" gives 8 and is refused.
    if (sector < 0 || sector >= mcu.sectorCount) {
      return false;
    }
    request.eraseSectors |= static_cast<uint16_t>(1u << sector);
    if (comma == std::string_view::npos) {
      return true;
    }
    start = comma + 1;
  }
}

// --erase into `request`: the sectors to erase for target-erase, the erase
// mode for the commands that write; false, with `error` saying why, for a
// value the command does not take.
bool ReadErase(std::string_view command, const CliArgs& args, OperationRequest& request,
               std::string& error) {
  // target-erase erases everything when --erase is absent, while the writing commands keep the
  // request's default mode.
  if (command == "target-erase") {
    const McuInfo& mcu = request.mcuType.info();
    const std::string erase = args.Value("--erase").value_or("all");
    if (!ReadSectorsToErase(erase, mcu, request)) {
      // The error names the last letter: a device with 8 sectors gives 'A' + 7 = 'H'.
      const char lastSector = static_cast<char>('A' + mcu.sectorCount - 1);
      error = "--erase takes all or sector letters of the " + std::string(mcu.name) + " (A to " +
              lastSector + ") separated by commas, not " + erase;
      return false;
    }
  } else if (const auto erase = args.Value("--erase")) {
    // Unlike target-erase's "all", these words must be lower case.
    if (*erase != "intelligent" && *erase != "all") {
      error = "--erase takes intelligent or all, not " + *erase;
      return false;
    }
    request.eraseAll = *erase == "all";
  }
  return true;
}

// The operation request the options of `command` make: the file, device,
// erase, CSM keys and POD file name. None, with `error` saying why, when one
// of them is wrong.
std::optional<OperationRequest> ReadRequest(std::string_view command, const CliArgs& args,
                                            std::string& error) {
  OperationRequest request;
  // Only the first operand is taken as the file.
  if (!args.operands.empty()) {
    request.filePath = args.operands.front();
  }
  const std::optional<McuType> device = ReadDeviceOption(args, error);
  if (!device) {
    return std::nullopt;
  }
  request.mcuType = *device;
  if (!ReadErase(command, args, request, error)) {
    return std::nullopt;
  }
  // No keys with an empty `error` means none were asked for; no keys with a non-empty `error`
  // means they were refused.
  if (const std::optional<CsmKeyTexts> keys = ChosenCsmKeys(args, error)) {
    request.useCsm = true;
    request.keyTexts = *keys;
  } else if (!error.empty()) {
    return std::nullopt;
  }
  // The warning goes out as soon as --csm is seen, even when a later option then fails.
  if (args.Has("--csm")) {
    std::cerr << kCsmOnCommandLineWarning << std::endl;
  }
  request.podFileName = args.Value("--name").value_or("");
  if (HasControlCharacter(request.podFileName)) {
    error = "--name takes text without control characters";
    return std::nullopt;
  }
  return request;
}

// A number as typed: decimal, or hexadecimal after 0x; with `hex`,
// hexadecimal with or without the 0x. None for anything else or above `largest`.
std::optional<uint64_t> ParseNumber(std::string_view text, bool hex, uint64_t largest) {
  // The prefix is stripped before parsing, so "0x" on its own is left empty and refused.
  const bool prefixed = text.starts_with("0x") || text.starts_with("0X");
  if (prefixed) {
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  // "3F4000" with `hex` is read as 0x3F4000, "10" without it as ten, and "0x10" as sixteen either
  // way. `from_chars` on an unsigned value refuses a sign.
  const auto [at, error] = std::from_chars(text.data(), end, value, hex || prefixed ? 16 : 10);
  // A trailing character ("12k") leaves `at` short of `end`, and a value too large for 64 bits
  // fails with result_out_of_range.
  if (text.empty() || error != std::errc() || at != end || value > largest) {
    return std::nullopt;
  }
  return value;
}

// --serial and the options that go with it: none when it is not given; a
// usage error's text in `error` when they do not make sense together.
std::optional<SerialNumbering> SerialNumberingOf(const CliArgs& args, std::string& error) {
  const auto address = args.Value("--serial");
  if (!address) {
    // Every option in the list is checked, so the last one given decides the text; none is
    // returned either way and the caller acts on `error`.
    for (const CliOption& option : {kSerialStartOption, kSerialStepOption, kSerialWidthOption,
                                    kSerialCounterOption, kSerialCounterNewOption}) {
      if (args.Has(option.name)) {
        error = std::string(option.name) + " needs --serial ADDR";
      }
    }
    return std::nullopt;
  }
  SerialNumbering numbering;
  // The width is read before the address because the highest address allowed is `kC28xAddressWords
  // - width`, which leaves room for the high word after the low one.
  const std::string width = args.Value("--serial-width").value_or("1");
  if (width != "1" && width != "2") {
    error = "--serial-width takes 1 or 2, not " + width;
    return std::nullopt;
  }
  numbering.width = width == "1" ? 1 : 2;
  const auto first = ParseNumber(*address, true, kC28xAddressWords - numbering.width);
  if (!first) {
    error = "--serial takes a word address in hexadecimal (such as 0x3F4000), not " + *address;
    return std::nullopt;
  }
  numbering.address = static_cast<uint32_t>(*first);
  const auto startText = args.Value("--serial-start");
  // The start is parsed against the 2-word limit first and only then checked against the chosen
  // width. That way "--serial-start 70000" without --serial-width 2 gets the hint about width 2
  // rather than a parse error.
  const auto start =
      startText ? ParseNumber(*startText, false, LargestSerialNumber(2)) : std::nullopt;
  if (!start) {
    // The message tells a value that was given but unreadable apart from --serial-start missing
    // altogether.
    error = startText
                ? "--serial-start takes a number, decimal or 0x hexadecimal, not " + *startText
                : "--serial needs --serial-start N, the first number";
    return std::nullopt;
  }
  numbering.start = *start;
  if (numbering.start > LargestSerialNumber(numbering.width)) {
    error = "--serial-start " + *startText + " does not fit in 1 word (at most 65535); " +
            "--serial-width 2 holds up to 4294967295";
    return std::nullopt;
  }
  const std::string stepText = args.Value("--serial-step").value_or("1");
  const auto step = ParseNumber(stepText, false, LargestSerialNumber(2));
  // A step of 0 is refused, since it would give every target the same number.
  if (!step || *step == 0) {
    error = "--serial-step takes a number from 1 on, not " + stepText;
    return std::nullopt;
  }
  numbering.step = *step;
  numbering.counterPath = args.Value("--serial-counter").value_or("");
  numbering.newCounter = args.Has("--serial-counter-new");
  if (numbering.newCounter && numbering.counterPath.empty()) {
    error = "--serial-counter-new needs --serial-counter FILE";
    return std::nullopt;
  }
  return numbering;
}

// --expect-pods: none when it is not given; a usage error's text in `error`
// when it is not a count or comes without --all-pods.
std::optional<size_t> ExpectedPodsOf(const CliArgs& args, std::string& error) {
  const auto text = args.Value("--expect-pods");
  if (!text) {
    return std::nullopt;
  }
  // Zero, and a count given without --all-pods, set `error` but still return the count, so only
  // `error` tells the caller the option was refused.
  const auto count = ParseNumber(*text, false, std::numeric_limits<size_t>::max());
  if (!count || *count == 0) {
    error = "--expect-pods takes a number of PODs from 1 on, not " + *text;
  } else if (!args.Has("--all-pods")) {
    error = "--expect-pods needs --all-pods";
  }
  return count;
}

Verbosity VerbosityOf(const CliArgs& args) {
  // Both flags together never reach this point, because `ReadPodCommandOptions` refuses that pair
  // first.
  if (args.Has("--quiet")) {
    return Verbosity::Quiet;
  }
  return args.Has("--verbose") ? Verbosity::Verbose : Verbosity::Normal;
}

// The POD commands as bits of a set, for the table below.
enum PodCommandBits : unsigned {
  // One bit per command, so each outcome row can name a set of commands. `kWithFile` groups the
  // commands that read a program file.
  kTargetWrite = 1u << 0,
  kTargetErase = 1u << 1,
  kTargetReset = 1u << 2,
  kPodWrite = 1u << 3,
  kPodVerify = 1u << 4,
  kPodInfo = 1u << 5,
  kWithFile = kTargetWrite | kPodWrite | kPodVerify,
  kEveryPodCommand = kWithFile | kTargetErase | kTargetReset | kPodInfo,
};

// Each POD command's name and its bit.
constexpr std::pair<std::string_view, unsigned> kPodCommandNames[] = {
    {"target-write", kTargetWrite}, {"target-erase", kTargetErase}, {"target-reset", kTargetReset},
    {"pod-write", kPodWrite},       {"pod-verify", kPodVerify},     {"pod-info", kPodInfo},
};

// An unknown command gives 0, which matches no row, so its help lists only the usage and output
// statuses.
unsigned PodCommandBit(std::string_view command) {
  const auto* found =
      std::ranges::find(kPodCommandNames, command, &std::pair<std::string_view, unsigned>::first);
  return found == std::end(kPodCommandNames) ? 0 : found->second;
}

// The commands that can end in each outcome, so that each command's help lists
// the exit statuses a script may see from it and no other: a row for every
// outcome, in the order the help lists them.
struct OutcomeOfCommands {
  OperationOutcome outcome;
  unsigned commands;
};
// Rows are in the order the help prints them; each row's `commands` mask decides which commands'
// help shows that outcome.
constexpr OutcomeOfCommands kPodCommandOutcomes[] = {
    {OperationOutcome::Done, kEveryPodCommand},
    {OperationOutcome::FileNotLoaded, kWithFile},
    {OperationOutcome::NoFileGiven, kWithFile},
    {OperationOutcome::FileNotFound, kWithFile},
    {OperationOutcome::NoSectionData, kWithFile},
    // What the POD's store cannot hold.
    {OperationOutcome::TooManySections, kPodWrite | kPodVerify},
    {OperationOutcome::DataTooLarge, kPodWrite | kPodVerify},
    {OperationOutcome::NoFlashSection, kPodWrite | kPodVerify},
    {OperationOutcome::BadCsmPassword, kTargetWrite | kTargetErase | kPodWrite},
    {OperationOutcome::OutsideDevice, kWithFile},
    {OperationOutcome::BadPodName, kPodWrite},
    {OperationOutcome::DriverNotLoaded, kEveryPodCommand},
    {OperationOutcome::PodNotFound, kEveryPodCommand},
    {OperationOutcome::PortFailed, kEveryPodCommand},
    {OperationOutcome::PodNoAnswer, kEveryPodCommand},
    {OperationOutcome::PortBusy, kEveryPodCommand},
    {OperationOutcome::SeveralPods, kEveryPodCommand},
    {OperationOutcome::SomePodsFailed, kEveryPodCommand},
    {OperationOutcome::UnexpectedImage, kWithFile},
    {OperationOutcome::PodRunNotStarted, kEveryPodCommand},
    {OperationOutcome::PodsMissing, kEveryPodCommand},
    // The steps of a write; an erase runs those before the programming.
    {OperationOutcome::SciBootFailed, kTargetWrite | kTargetErase},
    {OperationOutcome::RamDownloadFailed, kTargetWrite},
    {OperationOutcome::ResetFailed, kTargetWrite | kTargetErase | kTargetReset},
    {OperationOutcome::FlashAlgorithmFailed, kTargetWrite | kTargetErase},
    {OperationOutcome::FlashInitFailed, kTargetWrite | kTargetErase},
    {OperationOutcome::EraseFailed, kTargetWrite | kTargetErase},
    {OperationOutcome::ProgramFailed, kTargetWrite},
    {OperationOutcome::PodWriteFailed, kPodWrite},
    {OperationOutcome::PodVerifyFailed, kPodVerify},
    {OperationOutcome::PodInfoFailed, kPodInfo},
    {OperationOutcome::PodVerifyReadFailed, kPodVerify},
    {OperationOutcome::Interrupted, kEveryPodCommand},
};

// The permutation test, which projects both tables onto their outcomes, holds at compile time only
// when each outcome of `kOperationOutcomes` has exactly one row here.
constexpr bool EveryOutcomeHasItsRow() {
  return std::ranges::is_permutation(kPodCommandOutcomes, kOperationOutcomes, {},
                                     &OutcomeOfCommands::outcome,
                                     &OutcomeRow<OperationOutcome>::outcome);
}
static_assert(EveryOutcomeHasItsRow(), "each outcome needs its row in kPodCommandOutcomes");

// The line of a file the program reader refused: the reader's own codes, with
// which the command exits, stand for FileNotLoaded.
std::string ReadRefusalsLine() {
  // The highest code in `kProgramReadOutcomes` closes the range, so the line reads "1-" followed
  // by that code, with FileNotLoaded's meaning.
  const ProgramReadResult lastReadResult =
      std::ranges::max(kProgramReadOutcomes, {}, &OutcomeRow<ProgramReadResult>::outcome).outcome;
  return ExitStatusLine(
      "1-" + std::to_string(static_cast<int>(lastReadResult)),
      FindOutcomeRow(kOperationOutcomes, OperationOutcome::FileNotLoaded).meaning);
}

}  // namespace

// `error` is only written when a check fails, so the caller should read it only when none is
// returned.
std::optional<PodCommandOptions> ReadPodCommandOptions(std::string_view command,
                                                       const CliArgs& args, std::string& error) {
  if (args.Has("--quiet") && args.Has("--verbose")) {
    error = "--quiet and --verbose cannot be used together";
    return std::nullopt;
  }
  std::optional<OperationRequest> request = ReadRequest(command, args, error);
  if (!request) {
    return std::nullopt;
  }
  // `serial` and `expectedPods` start as none and are filled in below, once the cheaper checks
  // have passed.
  PodCommandOptions options{.request = std::move(*request),
                            .serial = std::nullopt,
                            .expectedMemory = args.Value("--expect"),
                            .allPods = args.Has("--all-pods"),
                            .expectedPods = std::nullopt,
                            .json = args.Has("--json"),
                            .verbosity = VerbosityOf(args)};
  if (options.expectedMemory && !IsMemoryDigestText(*options.expectedMemory)) {
    error = "--expect takes a memory digest of 64 hexadecimal digits, as info shows it";
    return std::nullopt;
  }
  if (options.allPods && args.Has("--pod")) {
    error = "--pod and --all-pods cannot be used together";
    return std::nullopt;
  }
  // This limits the number of --pod values; a count found by --all-pods is checked after the
  // search by the caller.
  if (error = TooManyPods(args.Values("--pod").size()); !error.empty()) {
    return std::nullopt;
  }
  // `ExpectedPodsOf` may return a count together with an error, so `error` and not the optional
  // decides.
  options.expectedPods = ExpectedPodsOf(args, error);
  if (!error.empty()) {
    return std::nullopt;
  }
  // pod-write is refused before the --serial options are read, so its error explains the refusal
  // rather than a bad address.
  if (command == "pod-write" && args.Has("--serial")) {
    error =
        "--serial is refused: the POD copies one program to every target it programs, so "
        "each could not get a number of its own; number targets with target-write";
    return std::nullopt;
  }
  options.serial = SerialNumberingOf(args, error);
  if (!error.empty()) {
    return std::nullopt;
  }
  return options;
}

// At `kMostPods` (64) the text is empty; 65 is refused.
std::string TooManyPods(size_t count) {
  if (count <= kMostPods) {
    return {};
  }
  return std::to_string(count) + " PODs are more than one run takes (at most " +
         std::to_string(kMostPods) + ")";
}

// The command's own rows come first in table order, then the usage and output-error lines, which
// every command gets.
std::string PodCommandDetails(std::string_view command, std::string_view description) {
  const unsigned commandBit = PodCommandBit(command);
  std::string text(description);
  text += "\nExit status:\n";
  for (const OutcomeOfCommands& row : kPodCommandOutcomes) {
    if ((row.commands & commandBit) != 0) {
      text += row.outcome == OperationOutcome::FileNotLoaded
                  ? ReadRefusalsLine()
                  : ExitStatusLine(FindOutcomeRow(kOperationOutcomes, row.outcome));
    }
  }
  text +=
      ExitStatusLine(std::to_string(kExitUsage), "bad usage, or a driver that cannot be set up");
  text += ExitStatusLine(std::to_string(kExitOutputError),
                         "the output, the trace or the log could not be written whole");
  return text;
}
