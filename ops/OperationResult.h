// What one user operation did, as one value: how it ended and what it said,
// and what the POD acknowledged of the work. The window's status line, the
// command line's report, its JSON and the run log all render this value, so
// they can never tell one run two ways. A field that names what a board holds
// stays empty unless the POD answered for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/McuCatalogue.h"
#include "image/ProgramReadResult.h"
#include "ops/BackendProbe.h"
#include "ops/OperationOutcome.h"
#include "pod/FailureCause.h"
#include "pod/PodStore.h"
#include "pod/PortDriver.h"
#include "pod/TargetProgrammer.h"

struct OperationResult {
  OperationOutcome outcome = OperationOutcome::Done;
  // The reader's own result, for a file it refused (FileNotLoaded).
  ProgramReadResult readResult = ProgramReadResult::Ok;
  // The status line the operation ended with.
  std::string message;
  // Why the POD command behind a failure failed; kind None when none did.
  FailureCause cause;
  // What the user should know that did not stop the operation, in order.
  std::vector<std::string> warnings;

  // The backend the operation talked through ("emulator", "tty"...).
  std::string driver;
  // The port of the POD the operation used; none when no POD was found.
  std::optional<PortDetails> pod;
  // After a failure to reach the POD: what the driver in use saw (none when
  // a backend passed over is the one to look at), and the backends the
  // default choice passed over with what each saw.
  std::optional<std::vector<PortDetails>> portsSeen;
  std::vector<BackendProbe> backendsPassedOver;
  uint64_t durationMs = 0;

  // The program the operation used; empty paths and digests when it used none.
  std::string filePath;
  std::string fileSha256;
  // MemoryDigest of the program as it was read (and numbered, on the command
  // line): what a write would put into the target.
  std::string programMemoryDigest;

  // The device the operation worked on; none when it reached no device.
  std::optional<McuType> device;
  // What the POD acknowledged.
  TargetWork target;
  // The memory digest of what the target holds: set only when the POD
  // acknowledged the whole write of the program.
  std::string targetMemoryDigest;
  // Words the POD acknowledged storing in its serial flash (POD Write).
  uint64_t wordsStored = 0;
  // The name of the POD's copy: stored by a POD Write that ended well, or
  // read by POD Info.
  std::string podFileName;
  // POD Info: the firmware version in tenths (0 when not read) and the tag read.
  uint16_t podVersion = 0;
  PodTagInfo podTag;

  bool succeeded() const { return outcome == OperationOutcome::Done; }
  // The outcome's name for a script: the reader's own for a file it refused.
  std::string OutcomeName() const { return ::OutcomeName(outcome, readResult); }
  // The command line's exit status, before any signal is taken into account.
  int ExitStatus() const { return OutcomeExitStatus(outcome, readResult); }
  // Words the POD acknowledged putting into the target or its serial flash.
  uint64_t WordsWritten() const { return target.WordsWritten() + wordsStored; }
};

// "A,B,H": the letters of the sectors in `mask`, bit n for sector n.
std::string SectorLetters(uint16_t mask);
