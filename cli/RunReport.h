// What one run of a command that talks to the POD did on each POD, and the
// JSON --json prints for it. The objects' fields are an interface for
// scripts: add fields, never rename or drop one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/LoadedProgram.h"
#include "ops/OperationResult.h"
#include "ops/RunLog.h"
#include "ops/SerialNumbers.h"

// One POD's share of a run: the operation's result as the command line tells it.
struct RunReport {
  std::string command;
  // The serial number or port given with --pod (or found by --all-pods); empty for none.
  std::string chosenPod;
  std::string outcome;  // the outcome's name, or the reader's for a refused file
  int exitCode = 0;     // with a stop by SIGTERM told apart from one by Ctrl-C
  OperationResult result;
  // The memory digest of the program in the file, as read, before any
  // number was written into a copy of it.
  std::string fileMemoryDigest;
  // The number --serial wrote into this target, once the POD acknowledged
  // programming the words that hold it; else the number it was given and
  // did not get, which is never given again.
  std::optional<uint64_t> serialNumber;
  std::optional<uint64_t> serialNumberSkipped;
};

// The report of `command` on `chosenPod` that ended as `result`, exiting `exitCode`.
RunReport MakeRunReport(std::string command, std::string chosenPod, OperationResult result,
                        int exitCode);

// The report of `command` that ended before any POD was used: `program` was
// refused (or the run could not go on) with `outcome`, `exitCode` and `message`.
RunReport MakeFileRefusedReport(std::string command, std::string chosenPod,
                                const LoadedProgram& program, std::string outcome, int exitCode,
                                std::string message);

// Settles what became of `number`, given to the report's target by `numbering`:
// written when the POD acknowledged every word that holds it, else skipped.
void NoteSerialNumber(RunReport& report, const SerialNumbering& numbering, uint64_t number);

// One POD's object of the run.
nlohmann::ordered_json RunReportJson(const RunReport& report);

// How a whole run ended: its outcome and exit status, how long it took and
// its id, shared with its lines in the run log.
struct RunSummary {
  std::string outcome;
  int exitCode = 0;
  uint64_t durationMs = 0;
  std::string runId;
};

// The run's one object, the same shape for one POD and for several: the
// command, the program's version, the run's id, outcome, exit status and
// duration, and each POD's object in "pods" (none when no POD was used).
// With one POD its fields also stand at the top, as they did before "pods"
// was given to every run.
nlohmann::ordered_json RunJson(std::string_view command, const RunSummary& summary,
                               const std::vector<RunReport>& reports);

// The run log's entry for the run `report` tells of.
RunLogEntry RunLogEntryOf(const RunReport& report);
