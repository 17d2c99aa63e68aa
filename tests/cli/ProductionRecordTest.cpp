// What a production line keeps between runs, used as a line uses it: one
// counter shared by every name and folder it is reached from, a run log whose
// every line is whole, and a run that waits for another station's counter
// only as long as the user lets it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "image/DurableFile.h"
#include "tests/cli/CliRun.h"

namespace {

using testing::HasSubstr;

// Fixture for the production-line tests. Each test gets its own temporary folder standing for the
// line's shared disk, with a station and an elsewhere subfolder, and an emulated POD whose state
// lives in the file pod inside it.
class ProductionRecordTest : public testing::Test {
 protected:
  // The asserts stop the test at once if the temporary folder could not be made. The variables are
  // set on this process, so a QProcess started with its default environment inherits them.
  void SetUp() override {
    ASSERT_TRUE(line_.isValid());
    qputenv("BRONTAFLEX_DRIVER", "emulator");
    qputenv("BRONTAFLEX_EMULATOR_STATE", line_.filePath("pod").toLocal8Bit());
    QDir(line_.path()).mkpath("station");
    QDir(line_.path()).mkpath("elsewhere");
  }
  // Clearing the variables keeps later tests in the same test binary from getting the emulator
  // without asking for it.
  void TearDown() override {
    qunsetenv("BRONTAFLEX_DRIVER");
    qunsetenv("BRONTAFLEX_EMULATOR_STATE");
  }

  // Absolute path of `name` under the line's temporary folder, so the result does not depend on a
  // run's working folder.
  QString Path(const char* name) const { return line_.filePath(name); }
  // A numbered write of the sample, with `more` options, run in `folder`.
  CliRun NumberedWrite(const QStringList& more, const QString& folder = {}) const {
    // Every numbered write starts its numbering at 1000 and asks for JSON, so a successful run's
    // serialNumber can be read from its object.
    return RunCli(QStringList{"target-write", BFX_SAMPLE_PATH, "--serial", "0x3F0000",
                              "--serial-start", "1000", "--json"} +
                      more,
                  30000, folder);
  }
  // Reads the log one line at a time and parses each line on its own, so a line cut short shows up
  // as its own failure. Parsing with exceptions off gives a discarded value instead of throwing.
  // That value is still pushed, so the count includes broken lines while the expectation prints
  // the raw text.
  std::vector<nlohmann::json> LogLines(const char* name) const {
    std::ifstream file(Path(name).toStdString());
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(file, line);) {
      lines.push_back(nlohmann::json::parse(line, nullptr, false));
      EXPECT_FALSE(lines.back().is_discarded()) << line;
    }
    return lines;
  }

  // Removed with everything in it when the fixture is destroyed, so no counter or log outlives a
  // test.
  QTemporaryDir line_;
};

// The runs go in table order and share one counter, so the order matters. The first run is refused
// because the counter does not exist yet, the second creates it and gets 1000, the next three get
// 1001 to 1003 by other routes, and the last two are refused.
TEST_F(ProductionRecordTest, EveryWayToTheCounterGivesEachNumberOnce) {
  std::ofstream(Path("station/station.ini").toStdString())
      << "serial-counter = board-numbers\nlog = run.log\n";
  // The target is relative, so it resolves from the link's own folder, the line's root, to the
  // station's counter.
  ASSERT_EQ(symlink("station/board-numbers", Path("link").toLocal8Bit().constData()), 0);
  const struct {
    const char* name;
    QStringList more;
    QString folder;
    int exitCode;
    const char* says;  // in what it prints on stderr
  } runs[] = {
      {"a missing counter is not made",
       {"--config", "station.ini"},
       Path("station"),
       64,
       "/station/board-numbers does not exist; make it with --serial-counter-new"},
      {"made when asked",
       {"--config", "station.ini", "--serial-counter-new"},
       Path("station"),
       0,
       "Serial number 1000"},
      {"the preset from another folder",
       {"--config", "../station/station.ini"},
       Path("elsewhere"),
       0,
       "Serial number 1001"},
      {"a symbolic link", {"--serial-counter", "link"}, line_.path(), 0, "Serial number 1002"},
      {"the counter by its own name",
       {"--serial-counter", "station/board-numbers"},
       line_.path(),
       0,
       "Serial number 1003"},
      {"an empty name", {"--serial-counter", ""}, line_.path(), 64, "takes a file name"},
      {"made twice",
       {"--config", "station.ini", "--serial-counter-new"},
       Path("station"),
       64,
       "exists already"},
  };
  // Any number handed out twice makes insert report no new element.
  std::set<int> numbers;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const CliRun result = NumberedWrite(run.more, run.folder);
    EXPECT_EQ(result.exitCode, run.exitCode) << result.err;
    EXPECT_THAT(result.err, HasSubstr(run.says));
    if (result.exitCode == 0) {
      // Only runs that exited 0 hand out a number; refused runs print none.
      EXPECT_TRUE(numbers.insert(result.Json()["serialNumber"].toInt()).second);
    }
  }
  // Four accepted runs, all distinct, means 1000 to 1003 each came out once.
  EXPECT_EQ(numbers.size(), 4u);
  // The preset's paths led to the station's folder from wherever it was read.
  EXPECT_FALSE(QFile::exists(Path("elsewhere/board-numbers")));
  EXPECT_FALSE(QFile::exists(Path("elsewhere/run.log")));
  EXPECT_EQ(LogLines("station/run.log").size(), 4u);  // each run with the preset, refused or not
  // Updating the counter through the link left the link in place instead of replacing it with a
  // regular file.
  EXPECT_TRUE(QFileInfo(Path("link")).isSymLink());
}

// Another station is stood for by a lock this test holds on a counter that already holds 77. The
// CLI must say who holds it and keep waiting. After SIGINT it must exit 130, log one Interrupted
// line with no number, and leave the counter as it was.
TEST_F(ProductionRecordTest, ACounterAnotherStationHoldsIsWaitedForUntilCtrlC) {
  const std::string counter = Path("station/board-numbers").toStdString();
  std::ofstream(counter) << "77\n";
  // Holds the lock for the whole test, labelled with the text the CLI is expected to repeat to the
  // user.
  const FileLock held(counter, {"pid 4242 on line-7 by op", {}});
  ASSERT_TRUE(held.held());
  QProcess run;
  run.start(QStringLiteral(BFX_CLI_PATH),
            {"target-write", BFX_SAMPLE_PATH, "--serial", "0x3F0000", "--serial-start", "1",
             "--serial-counter", QString::fromStdString(counter), "--log", Path("run.log")});
  QByteArray out;
  // Collects stdout until the waiting message appears. waitForReadyRead returns false after 10 s
  // with no new output, which ends the loop so the test fails instead of hanging.
  while (!out.contains("Waiting for the counter file") && run.waitForReadyRead(10000)) {
    out += run.readAllStandardOutput();
  }
  EXPECT_THAT(out.toStdString(), HasSubstr("held by pid 4242 on line-7 by op"));
  // Sent straight to the CLI's pid, as Ctrl+C would send it. The CLI was started directly, not
  // through a shell, so that pid is the CLI's own.
  ASSERT_EQ(kill(static_cast<pid_t>(run.processId()), SIGINT), 0);
  ASSERT_TRUE(run.waitForFinished(10000));
  // 130 is the shell convention of 128 plus the signal number, and SIGINT is 2.
  EXPECT_EQ(run.exitCode(), 130);
  const std::vector<nlohmann::json> lines = LogLines("run.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["outcome"], "Interrupted");
  EXPECT_TRUE(lines[0]["serialNumber"].is_null());
  // The counter file still reads exactly 77 with its newline: the interrupted run took no number.
  std::ifstream stored(counter);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "77\n");
}

// A log at its size limit (as a full disk): a line that does not fit is
// taken back whole and the run exits 74, never killed by SIGXFSZ.
TEST_F(ProductionRecordTest, ALogAtItsSizeLimitFailsTheRunAndKeepsEveryLineWhole) {
  // Exit codes of the six limited runs; a multiset keeps how many runs ended with each code.
  std::multiset<int> statuses;
  for (int run = 0; run < 6; ++run) {
    QProcess limited;
    // ulimit -f caps the size of any file the shell writes, and exec replaces bash with the CLI,
    // so the cap applies to the CLI and the exit code is its own. The extra "bash" fills $0 so
    // that "$@" starts at the CLI path. Each run appends to the same log, so later runs hit the
    // cap.
    limited.start("bash", {"-c", R"(ulimit -f 1; exec "$@")", "bash", BFX_CLI_PATH, "pod-info",
                           "--log", Path("run.log"), "-q"});
    ASSERT_TRUE(limited.waitForFinished(30000));
    // NormalExit means no signal ended the run; SIGXFSZ would have shown up as a crash exit.
    EXPECT_EQ(limited.exitStatus(), QProcess::NormalExit);
    statuses.insert(limited.exitCode());
    if (limited.exitCode() != 0) {
      EXPECT_THAT(limited.readAllStandardError().toStdString(),
                  HasSubstr("the log " + Path("run.log").toStdString() + " cannot be written"));
    }
  }
  // Every run either logged its line (0) or refused with 74, and at least one reached the cap.
  EXPECT_EQ(statuses.count(0) + statuses.count(74), 6u);
  EXPECT_GE(statuses.count(74), 1u);
  // A run with no size limit adds one line to the log.
  ASSERT_EQ(RunCli({"pod-info", "--log", Path("run.log")}).exitCode, 0);
  // The log holds one line per run that exited 0, plus the last run's line. A refused run
  // therefore left no part of its line behind, and LogLines would flag any line cut short.
  EXPECT_EQ(LogLines("run.log").size(), statuses.count(0) + 1);
}

// The link points to a file that does not exist. Refusing it must also keep the run from creating
// the target through the link.
TEST_F(ProductionRecordTest, TheLogIsNeverWrittenThroughALink) {
  ASSERT_EQ(symlink(Path("elsewhere/target.log").toLocal8Bit().constData(),
                    Path("run.log").toLocal8Bit().constData()),
            0);
  const CliRun run = RunCli({"pod-info", "--log", Path("run.log")});
  EXPECT_EQ(run.exitCode, 64);
  EXPECT_THAT(run.err, HasSubstr("cannot be written: it is a symbolic link"));
  EXPECT_FALSE(QFile::exists(Path("elsewhere/target.log")));
}

}  // namespace
