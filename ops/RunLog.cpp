/*
 * Turns the result of one operation into a RunLogEntry, renders an entry with a RunLogStamp as one
 * JSON object on one line, and appends that line through an AppendedFile. RunLog keeps the path,
 * program version and run id for the whole run. Each Write stamps its line with the current UTC
 * time, host and user, so only those three can change between lines of one run. Keys keep the
 * order they are listed in. Empty text, a zero POD firmware and unset serial numbers are written
 * as JSON null rather than left out.
 */
#include "ops/RunLog.h"

#include <nlohmann/json.hpp>
#include <random>

#include "ops/FailureText.h"
#include "ops/Workstation.h"

namespace {

// Empty text becomes null, so every line carries every key and a reader can tell an absent value
// from a present one.
nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

// The seconds `milliseconds` make, to the hundredth, as a JSON number made
// from integers: no locale's decimal comma can reach it, as one would reach
// text printed and read back.
nlohmann::ordered_json Seconds(uint64_t milliseconds) {
  // Rounds half up to hundredths: 1234 ms gives (1239 / 10) = 123, so 1.23, and 1235 ms gives 124,
  // so 1.24.
  return static_cast<double>((milliseconds + 5) / 10) / 100.0;
}

}  // namespace

// Copies only what the result records; serialNumber and serialNumberSkipped stay unset here.
RunLogEntry OperationLogEntry(std::string command, const OperationResult& result) {
  RunLogEntry entry;
  entry.command = std::move(command);
  entry.outcome = result.OutcomeName();
  entry.exitStatus = result.ExitStatus();
  entry.fileName = result.filePath;
  entry.fileSha256 = result.fileSha256;
  entry.fileMemorySha256 = result.programMemoryDigest;
  entry.memorySha256 = result.targetMemoryDigest;
  if (result.device) {
    entry.device = std::string(result.device->info().name);
  }
  entry.sectorsErased = SectorLetters(result.target.sectorsErased);
  entry.wordsWritten = result.WordsWritten();
  if (result.pod) {
    entry.podSerial =
        result.pod->serialNumber.empty() ? result.pod->port : result.pod->serialNumber;
  }
  entry.podFirmware = result.podVersion;
  entry.message = result.message;
  // The cause text is filled only when the cause reports a failure, so a successful operation logs
  // a null cause.
  entry.cause = result.cause.failed() ? DescribeFailure(result.cause) : std::string();
  entry.durationMs = result.durationMs;
  return entry;
}

std::string RunLogLine(const RunLogEntry& entry, const RunLogStamp& stamp) {
  const auto number = [](const std::optional<uint64_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  // podFirmware is tenths made into text: 11 gives "1.1" and 105 gives "10.5".
  const nlohmann::ordered_json line = {
      {"time", stamp.utcTime},
      {"version", stamp.version},
      {"runId", stamp.runId},
      {"host", stamp.host},
      {"user", stamp.user},
      {"command", entry.command},
      {"file", TextOrNull(entry.fileName)},
      {"fileSha256", TextOrNull(entry.fileSha256)},
      {"fileMemorySha256", TextOrNull(entry.fileMemorySha256)},
      {"memorySha256", TextOrNull(entry.memorySha256)},
      {"device", TextOrNull(entry.device)},
      {"sectorsErased", TextOrNull(entry.sectorsErased)},
      {"wordsWritten", entry.wordsWritten},
      {"pod", TextOrNull(entry.podSerial)},
      {"podFirmware", entry.podFirmware == 0
                          ? nlohmann::ordered_json(nullptr)
                          : nlohmann::ordered_json(std::to_string(entry.podFirmware / 10) + "." +
                                                   std::to_string(entry.podFirmware % 10))},
      {"outcome", entry.outcome},
      {"exitStatus", entry.exitStatus},
      {"message", entry.message},
      {"cause", TextOrNull(entry.cause)},
      {"seconds", Seconds(entry.durationMs)},
      {"serialNumber", number(entry.serialNumber)},
      {"serialNumberSkipped", number(entry.serialNumberSkipped)},
  };
  // Bytes that are not UTF-8 (a file name in another encoding) become U+FFFD
  // rather than losing the line.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Draws one 64-bit value over the distribution's full default range from the random device and
// prints it as 16 zero-padded lowercase hex digits; text holds those 16 digits and the terminating
// zero.
std::string NewRunId() {
  std::random_device source;
  std::uniform_int_distribution<uint64_t> digits;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digits(source)));
  return text;
}

RunLog::RunLog(const std::string& path, std::string programVersion, std::string runId)
    : path_(path),
      programVersion_(std::move(programVersion)),
      runId_(std::move(runId)),
      file_(path) {}

std::string RunLog::error() const {
  return "the log " + path_ + " cannot be written: " + file_.error();
}

std::string RunLog::Write(const RunLogEntry& entry) {
  const std::string failure = file_.Append(
      RunLogLine(entry, {programVersion_, runId_, UtcTimeNow(), HostName(), UserName()}));
  // Success stays the empty string, and any failure is prefixed with the log's path, as error()
  // does for a log that did not open.
  return failure.empty() ? failure : "the log " + path_ + " cannot be written: " + failure;
}
