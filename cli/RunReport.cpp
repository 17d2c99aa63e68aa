/*
 * Turns what a command did on each POD into the records that the JSON output and the run log are
 * made from. MakeRunReport wraps a finished operation's result. MakeFileRefusedReport builds a
 * report from the loaded program when the run stopped before any POD was used. NoteSerialNumber
 * then records what became of the serial number. RunReportJson renders one report, and the helpers
 * below turn absent values into JSON null. RunJson gathers every report under "pods", and
 * RunLogEntryOf gives the run log the same facts.
 */
#include "cli/RunReport.h"

#include <cstdio>

#include "ops/FailureText.h"
#include "resources/Version.h"

namespace {

// Zero-padded year-month-day hour:minute. A tag that is not present gives an empty text, which
// TextOrNull turns into null.
std::string DateText(const PodTagInfo& tag) {
  if (!tag.present()) {
    return {};
  }
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tag.year, tag.month, tag.day,
                tag.hour, tag.minute);
  return text;
}

// A cause that did not fail is null. Otherwise the raw fields stand beside "text", which is
// DescribeFailure's sentence for them. A frame byte of 0 becomes an empty string, and any other
// value becomes a one-character string.
nlohmann::ordered_json CauseJson(const FailureCause& cause) {
  if (!cause.failed()) {
    return nullptr;
  }
  return {
      {"kind", FailureKindName(cause.kind)},
      {"context", cause.context},
      {"frame", cause.frame == 0 ? std::string() : std::string(1, cause.frame)},
      {"sending", cause.sending},
      {"driverStatus", cause.status},
      {"bytesSeen", cause.bytesSeen},
      {"bytesDue", cause.bytesDue},
      {"elapsedMs", cause.elapsedMs},
      {"text", DescribeFailure(cause)},
      {"detail", cause.detail},
  };
}

// Scripts see null rather than "" for a value that is not known.
nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

nlohmann::ordered_json NumberOrNull(const std::optional<uint64_t>& number) {
  return number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json(nullptr);
}

// Null only when neither a version nor a file name is known. The version is held in tenths, so 23
// prints as "2.3" and 10 as "1.0"; a version of 0 beside a known name is null.
nlohmann::ordered_json PodJson(const OperationResult& result) {
  if (result.podVersion == 0 && result.podFileName.empty()) {
    return nullptr;
  }
  return {
      {"version", result.podVersion == 0
                      ? nlohmann::ordered_json(nullptr)
                      : nlohmann::ordered_json(std::to_string(result.podVersion / 10) + "." +
                                               std::to_string(result.podVersion % 10))},
      {"fileName", TextOrNull(result.podFileName)},
      {"date", TextOrNull(DateText(result.podTag))},
  };
}

// A mask of 0 means no sector was erased and gives null. Otherwise the number is given together
// with its letters.
nlohmann::ordered_json SectorsJson(uint16_t mask) {
  if (mask == 0) {
    return nullptr;
  }
  return {{"mask", mask}, {"letters", SectorLetters(mask)}};
}

}  // namespace

RunReport MakeRunReport(std::string command, std::string chosenPod, OperationResult result,
                        int exitCode) {
  RunReport report;
  report.command = std::move(command);
  report.chosenPod = std::move(chosenPod);
  // Read before `result` is moved into the report two lines below.
  report.outcome = result.OutcomeName();
  report.exitCode = exitCode;
  report.fileMemoryDigest = result.programMemoryDigest;
  report.result = std::move(result);
  return report;
}

// The outcome comes from the caller, not from the result. The result holds only what the program's
// reading gave.
RunReport MakeFileRefusedReport(std::string command, std::string chosenPod,
                                const LoadedProgram& program, std::string outcome, int exitCode,
                                std::string message) {
  RunReport report;
  report.command = std::move(command);
  report.chosenPod = std::move(chosenPod);
  report.outcome = std::move(outcome);
  report.exitCode = exitCode;
  OperationResult& result = report.result;
  result.outcome = program.outcome;
  result.readResult = program.readResult;
  result.message = std::move(message);
  result.warnings = program.warnings;
  result.filePath = program.path;
  result.fileSha256 = program.fileSha256;
  result.programMemoryDigest = program.memoryDigest;
  // A device is named only when a file was actually read.
  if (!program.path.empty()) {
    result.device = program.mcuType;
  }
  report.fileMemoryDigest = program.memoryDigest;
  return report;
}

void NoteSerialNumber(RunReport& report, const SerialNumbering& numbering, uint64_t number) {
  // The target must hold every word of the number's place (address and width). If it does not, the
  // number is recorded as skipped.
  if (report.result.target.Holds(numbering.address, numbering.width)) {
    report.serialNumber = number;
  } else {
    report.serialNumberSkipped = number;
  }
}

// Every key is always present, with null for a value that is not known. "file" is an object only
// when a path is known.
nlohmann::ordered_json RunReportJson(const RunReport& report) {
  const OperationResult& result = report.result;
  return {
      {"command", report.command},
      {"outcome", report.outcome},
      {"exitCode", report.exitCode},
      {"message", result.message},
      {"cause", CauseJson(result.cause)},
      {"warnings", result.warnings},
      {"device", result.device ? nlohmann::ordered_json(result.device->info().name)
                               : nlohmann::ordered_json(nullptr)},
      {"file", result.filePath.empty()
                   ? nlohmann::ordered_json(nullptr)
                   : nlohmann::ordered_json{{"name", result.filePath},
                                            {"sha256", TextOrNull(result.fileSha256)},
                                            {"memoryDigest", TextOrNull(report.fileMemoryDigest)}}},
      {"durationMs", result.durationMs},
      {"wordsWritten", result.WordsWritten()},
      {"sectorsErased", SectorsJson(result.target.sectorsErased)},
      {"targetMemoryDigest", TextOrNull(result.targetMemoryDigest)},
      {"pod", PodJson(result)},
      {"chosenPod", TextOrNull(report.chosenPod)},
      {"podSerialNumber",
       result.pod ? TextOrNull(result.pod->serialNumber) : nlohmann::ordered_json(nullptr)},
      {"driver", TextOrNull(result.driver)},
      {"serialNumber", NumberOrNull(report.serialNumber)},
      {"serialNumberSkipped", NumberOrNull(report.serialNumberSkipped)},
  };
}

nlohmann::ordered_json RunJson(std::string_view command, const RunSummary& summary,
                               const std::vector<RunReport>& reports) {
  // This array stays empty when no report is given.
  nlohmann::ordered_json pods = nlohmann::ordered_json::array();
  for (const RunReport& report : reports) {
    pods.push_back(RunReportJson(report));
  }
  nlohmann::ordered_json run = {
      {"command", command},           {"version", BRONTAFLEX_VERSION},
      {"runId", summary.runId},       {"outcome", summary.outcome},
      {"exitCode", summary.exitCode}, {"durationMs", summary.durationMs},
  };
  // Scripts written for the single object a run on one POD printed before
  // find its fields where they were.
  if (pods.size() == 1) {
    // The run's own keys win over the report's. For example, the top-level "durationMs" stays the
    // whole run's, and the report's own figure stays only inside "pods". ordered_json keeps the
    // run's keys first, the report's after them.
    for (const auto& [key, value] : pods.front().items()) {
      if (!run.contains(key)) {
        run[key] = value;
      }
    }
  }
  // Added after the merge, so "pods" is always the last key.
  run["pods"] = std::move(pods);
  return run;
}

RunLogEntry RunLogEntryOf(const RunReport& report) {
  RunLogEntry entry = OperationLogEntry(report.command, report.result);
  entry.outcome = report.outcome;
  entry.exitStatus = report.exitCode;
  entry.fileMemorySha256 = report.fileMemoryDigest;
  // An operation that recorded no POD serial falls back to the POD the command line named.
  if (entry.podSerial.empty()) {
    entry.podSerial = report.chosenPod;
  }
  entry.serialNumber = report.serialNumber;
  entry.serialNumberSkipped = report.serialNumberSkipped;
  return entry;
}
