// The run log's lines: every field a production record needs, each line one
// JSON object, and lines that several processes append at once never mixed.
#include "ops/RunLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/CommaLocale.h"
#include "tests/support/ScratchDir.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

TEST(RunLogLineTest, OneObjectWithEveryFieldAndNullForWhatIsNotKnown) {
  RunLogEntry entry;
  entry.command = "target-write";
  entry.fileName = "/lines/\xff board.out";  // not UTF-8: the line is kept all the same
  entry.fileSha256 = "ab12";
  entry.fileMemorySha256 = "cd34";
  entry.device = "F2809";
  entry.sectorsErased = "A,B";
  entry.wordsWritten = 4096;
  entry.podSerial = "BFX00002";
  entry.podFirmware = 11;
  entry.outcome = "ProgramFailed";
  entry.exitStatus = 37;
  entry.message = "Fail to write flash memory";
  entry.cause = "time-out waiting for the reply to S";
  entry.durationMs = 2345;
  entry.serialNumberSkipped = 70000;

  const std::string line =
      RunLogLine(entry, {"1.1", "0123456789abcdef", "2026-12-11T06:01:02Z", "station-3", "op"});
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json, nlohmann::json::parse(R"({
      "time": "2026-12-11T06:01:02Z", "version": "1.1", "runId": "0123456789abcdef",
      "host": "station-3", "user": "op", "command": "target-write",
      "file": "/lines/\ufffd board.out", "fileSha256": "ab12", "fileMemorySha256": "cd34",
      "memorySha256": null, "device": "F2809", "sectorsErased": "A,B", "wordsWritten": 4096,
      "pod": "BFX00002", "podFirmware": "1.1", "outcome": "ProgramFailed", "exitStatus": 37,
      "message": "Fail to write flash memory", "cause": "time-out waiting for the reply to S",
      "seconds": 2.35, "serialNumber": null, "serialNumberSkipped": 70000})"));

  const nlohmann::json bare = nlohmann::json::parse(RunLogLine({}, {"1.1", "r", "t", "h", "u"}));
  for (const char* field :
       {"file", "fileSha256", "fileMemorySha256", "memorySha256", "device", "sectorsErased", "pod",
        "podFirmware", "cause", "serialNumber", "serialNumberSkipped"}) {
    EXPECT_TRUE(bare[field].is_null()) << field;
  }
}

// The window runs in the user's locale; the seconds must stay a JSON number.
TEST(RunLogLineTest, SecondsAreANumberWhateverTheLocale) {
  const ScratchDir dir;
  std::string line;
  {
    const CommaLocale comma(dir.path());
    if (!comma.active()) {
      GTEST_SKIP() << "no de_DE locale, and localedef cannot make one";
    }
    RunLogEntry entry;
    entry.durationMs = 2345;
    EXPECT_NO_THROW(line = RunLogLine(entry, {"1.1", "r", "t", "h", "u"}));
  }
  EXPECT_THAT(line, testing::HasSubstr("\"seconds\":2.35,"));
}

#ifndef _WIN32
// A run log under a size limit: each write that would pass it fails, and
// none leaves a part of its line behind for the next line to be glued to.
TEST(RunLogTest, LineCutShortIsTakenBackWhole) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "run.log").string();
  RunLogEntry entry;
  entry.message = std::string(300, 'm');
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    RunLog log(path, "1.1", "r");
    int failed = 0;
    for (int line = 0; line < 6; ++line) {
      failed += log.Write(entry).empty() ? 0 : 1;
    }
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_GE(WEXITSTATUS(status), 3);  // lines of about 500 bytes, 1000 bytes allowed

  entry.message = "after";
  ASSERT_EQ(RunLog(path, "1.1", "r").Write(entry), "");
  std::ifstream file(path);
  int lines = 0;
  for (std::string line; std::getline(file, line); ++lines) {
    EXPECT_NO_THROW(nlohmann::json::parse(line)) << line;
  }
  EXPECT_EQ(lines, 7 - WEXITSTATUS(status));
}

TEST(RunLogTest, RefusesWhatIsNoFileToAppendTo) {
  const ScratchDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (dir.path() / "link").string();
  std::filesystem::create_symlink(dir.path() / "elsewhere.log", link);
  for (const std::string& path :
       {fifo, link, dir.path().string(), (dir.path() / "missing" / "log").string()}) {
    SCOPED_TRACE(path);
    const RunLog log(path, "1.1", "r");
    EXPECT_FALSE(log.open());
    EXPECT_THAT(log.error(), testing::StartsWith("the log " + path + " cannot be written: "));
  }
  // Nothing was made where the link points.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.log"));
}

TEST(RunLogTest, LinesOfTwoProcessesAtOnceNeverMix) {
  const ScratchDir dir;
  const std::string path = (dir.path() / "run.log").string();
  constexpr int kLines = 300;
  std::vector<pid_t> children;
  for (const char* pod : {"BFX00001", "BFX00002"}) {
    const pid_t child = fork();
    if (child == 0) {
      RunLog log(path, "1.1", "r");
      RunLogEntry entry;
      entry.podSerial = pod;
      // Long enough that a line cut in two would show.
      entry.message = std::string(6000, pod[7]);
      for (int line = 0; line < kLines; ++line) {
        entry.exitStatus = line;
        if (!log.Write(entry).empty()) {
          _exit(1);
        }
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ifstream file(path);
  std::map<std::string, int> next;  // each process's lines come in its own order
  int lines = 0;
  for (std::string line; std::getline(file, line); ++lines) {
    const nlohmann::json json = nlohmann::json::parse(line);
    const std::string pod = json["pod"];
    EXPECT_EQ(json["message"], std::string(6000, pod.back()));
    EXPECT_EQ(json["exitStatus"], next[pod]++);
  }
  EXPECT_EQ(lines, 2 * kLines);
}
#endif

}  // namespace
