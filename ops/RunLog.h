// The run log: one JSON line for each operation on each POD, appended to a
// file that the command line (--log, BRONTAFLEX_LOG) and the window
// (BRONTAFLEX_LOG) share, so a production station keeps one record of what was
// programmed, where, by whom and how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/DurableFile.h"
#include "ops/OperationResult.h"

// What one operation on one POD did; the log adds when, where and who.
struct RunLogEntry {
  std::string command;   // "target-write", "pod-info"...
  std::string fileName;  // empty when the command reads no file
  std::string fileSha256;
  // The memory digest of the program the file holds, as read.
  std::string fileMemorySha256;
  // The memory digest of what the target holds after the write: empty
  // unless the POD acknowledged the whole write.
  std::string memorySha256;
  std::string device;         // the device worked on; empty when none was reached
  std::string sectorsErased;  // the letters of the sectors the POD erased, "A,B"
  uint64_t wordsWritten = 0;  // into the target or the POD, as the POD acknowledged
  std::string podSerial;      // the POD's USB serial number, or the port chosen
  uint16_t podFirmware = 0;   // tenths (11 is 1.1); 0 when the run did not read it
  std::string outcome;        // the outcome's name, or the reader's for a refused file
  int exitStatus = 0;         // the command line's exit status for that outcome
  std::string message;        // the last status line
  std::string cause;          // why the POD command failed; empty when none did
  uint64_t durationMs = 0;
  // The number --serial wrote into the target, as the POD acknowledged it.
  std::optional<uint64_t> serialNumber;
  // A number taken for the target but not written into it, never given again.
  std::optional<uint64_t> serialNumberSkipped;
};

// The entry of `command` that ended as `result`: what the window logs, and
// what the command line adds its numbers and exit status to.
RunLogEntry OperationLogEntry(std::string command, const OperationResult& result);

// Where and by what a line was written: the program's version, the run it
// belongs to (shared by every line of one run), the time (UTC, ISO 8601),
// the machine and the user.
struct RunLogStamp {
  std::string version;
  std::string runId;
  std::string utcTime;
  std::string host;
  std::string user;
};

// The line for `entry`: one JSON object and a newline.
std::string RunLogLine(const RunLogEntry& entry, const RunLogStamp& stamp);

// A new run id: 16 hexadecimal digits, random.
std::string NewRunId();

class RunLog {
 public:
  // Opens the log at `path` (UTF-8) for appending, making it when missing.
  // Its lines name `programVersion` and the run `runId`.
  RunLog(const std::string& path, std::string programVersion, std::string runId);

  // Whether it opened; else error() says why, naming the file.
  bool open() const { return file_.open(); }
  std::string error() const;
  // Appends the entry's line whole, with the time now, this machine and this
  // user, and syncs it. Empty on success, else why not. Safe from several
  // threads and processes at once: each line goes out in one write.
  std::string Write(const RunLogEntry& entry);

 private:
  std::string path_;
  std::string programVersion_;
  std::string runId_;
  AppendedFile file_;
};
