// One operation on several PODs at once: each POD on its own thread and
// driver, a fault on one stopping none of the others, and what the user sees.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/GangRun.h"
#include "emulator/EmulatorDriver.h"
#include "emulator/EmulatorRack.h"
#include "image/MemoryDigest.h"
#include "image/ProgramReader.h"
#include "image/Sha256.h"
#include "pod/D2xxDriver.h"
#include "pod/ForwardingDriver.h"
#include "pod/ProgramPlans.h"
#include "tests/cli/CliRun.h"
#include "tests/support/CoffWriter.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SharedLibrary.h"
#include "tests/support/ftd2xx_emulator/Ftd2xxEmulator.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// Every test program starts here, and FlashOf reads back from the same address, so a word placed
// anywhere else shows as a mismatch.
constexpr uint32_t kFlashStart = 0x3E8000;

// Words that differ from one address to the next, so a misplaced word shows.
std::vector<uint16_t> Words(size_t count) {
  std::vector<uint16_t> words(count);
  for (size_t i = 0; i < count; ++i) {
    // Word i is 0x1000 + 7i, for example 0x100E for i = 2. Even at 3000 words this stays below
    // 0x7000, so no two words repeat and each neighbour differs.
    words[i] = static_cast<uint16_t>(0x1000 + i * 7);
  }
  return words;
}

// The words the target's flash holds from kFlashStart on.
std::vector<uint16_t> FlashOf(const TargetBoard& target, size_t count) {
  std::vector<uint16_t> flash(count);
  for (size_t i = 0; i < count; ++i) {
    flash[i] = target.ReadWord(static_cast<uint32_t>(kFlashStart + i));
  }
  return flash;
}

// Adapts the ProgrammerOperations calls to the shape RunGang takes for a PodOperation. TargetReset
// ignores the request.
OperationResult TargetWrite(ProgrammerOperations& operations, const OperationRequest& request) {
  return operations.TargetWrite(request);
}

OperationResult TargetReset(ProgrammerOperations& operations, const OperationRequest&) {
  return operations.TargetReset();
}

class GangRunTest : public testing::Test {
 protected:
  // `count` emulated PODs, BFX00001 on; the test keeps a look at each.
  std::vector<GangPod> Pods(size_t count) {
    std::vector<GangPod> pods;
    for (size_t pod = 0; pod < count; ++pod) {
      EmulatorConfig config;
      config.serialNumbers = {"BFX0000" + std::to_string(pod + 1)};
      emulators_.push_back(std::make_unique<EmulatorDriver>(clock_, config));
      pods.push_back(
          {config.serialNumbers.front(), std::make_unique<ForwardingDriver>(*emulators_.back())});
    }
    return pods;
  }

  // Runs `operation` over `pods` as the target-write command, with the fixture's request and
  // clock, writing into out_ and err_. Setting `tty` to true asks for the block of lines redrawn
  // in place.
  GangResult Run(const PodOperation& operation, std::vector<GangPod> pods, bool tty = false) {
    return RunGang({"target-write", request_, operation, clock_}, std::move(pods),
                   {out_, err_, tty, Verbosity::Normal, {}});
  }

  // One clock is shared by every emulator and by the run.
  SystemClock clock_;
  OperationRequest request_;
  // Cleared before Pods is called again within a test, so that emulators_[i] is once more the i-th
  // POD of the current run.
  std::vector<std::unique_ptr<EmulatorDriver>> emulators_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(GangRunTest, FaultOnOnePodStopsNoneOfTheOthers) {
  const std::vector<uint16_t> words = Words(3000);
  const TempFile file(CoffWriter().Add(".text", kFlashStart, words).Build());
  request_.filePath = file.path().string();
  std::vector<GangPod> pods = Pods(3);
  // The second POD is pulled out halfway through the program's words.
  emulators_[1]->Faults().Add(FaultTrigger::OnLetter('S', 1500), Fault{.kind = FaultKind::Unplug});

  const GangResult result = Run(TargetWrite, std::move(pods));

  // The gang exits 26 with outcome SomePodsFailed, while the failed POD's own report carries 37
  // ProgramFailed. The gang's status and each POD's status are kept apart.
  EXPECT_EQ(result.exitCode, 26);
  EXPECT_EQ(result.outcome, "SomePodsFailed");
  ASSERT_EQ(result.reports.size(), 3u);
  for (size_t pod : {0u, 2u}) {
    SCOPED_TRACE(pod);
    EXPECT_EQ(result.reports[pod].exitCode, 0);
    // The other two PODs hold every word, so the fault on the second POD's thread did not touch
    // their writes.
    EXPECT_EQ(FlashOf(emulators_[pod]->Target(), words.size()), words);
  }
  const RunReport& failed = result.reports[1];
  EXPECT_EQ(failed.chosenPod, "BFX00002");
  EXPECT_EQ(failed.outcome, "ProgramFailed");
  EXPECT_EQ(failed.exitCode, 37);
  EXPECT_TRUE(failed.result.cause.failed());
  // The second POD's flash differs from the program, so the unplug did stop its write partway.
  EXPECT_NE(FlashOf(emulators_[1]->Target(), words.size()), words);

  // Every line is its POD's, the table ends the run, and the failed POD's
  // error went to the error stream behind its serial number.
  EXPECT_THAT(out_.str(), StartsWith("Reading COFF file is successful\nBFX0000"));
  EXPECT_THAT(out_.str(), HasSubstr("BFX00001: Flash Write Completed - "));
  EXPECT_THAT(out_.str(), HasSubstr("BFX00003: Flash Write Completed - "));
  EXPECT_THAT(out_.str(), HasSubstr("\nPOD       outcome           message"));
  EXPECT_THAT(out_.str(), HasSubstr("\nBFX00002  37 ProgramFailed  Fail to write flash memory  "));
  EXPECT_THAT(err_.str(), StartsWith("BFX00002: Fail to write flash memory\nBFX00002: "));
  // Keeps the progress part of out_, up to the blank line before the table. Every line after the
  // first, which reads the file, must carry a POD prefix, so no unlabelled line came from any
  // thread.
  std::istringstream lines(out_.str().substr(0, out_.str().find("\n\nPOD")));
  std::string line;
  std::getline(lines, line);  // the file's line, shared by all
  while (std::getline(lines, line)) {
    EXPECT_THAT(line, testing::MatchesRegex("BFX0000[123]: .*"));
  }
}

TEST_F(GangRunTest, UnreadableFileUsesNoPod) {
  request_.filePath = "/nonexistent/program.out";
  // The file is read before any POD is opened. With the file missing, the run ends at 11
  // FileNotFound.
  const GangResult result = Run(TargetWrite, Pods(2));
  EXPECT_EQ(result.exitCode, 11);
  EXPECT_EQ(result.outcome, "FileNotFound");
  // One report, of the file, and none of any POD.
  ASSERT_EQ(result.reports.size(), 1u);
  EXPECT_EQ(result.reports[0].chosenPod, "");
  EXPECT_EQ(result.reports[0].result.message, "The specified COFF file isn't exist");
  EXPECT_EQ(result.reports[0].result.pod, std::nullopt);
  // An empty transcript shows the first emulator received nothing at all.
  EXPECT_EQ(emulators_[0]->Transcript().size(), 0u);
  EXPECT_EQ(err_.str(), "The specified COFF file isn't exist\n");
}

TEST_F(GangRunTest, ReportsNameTheFileAsItWasReadNotAsItIsNow) {
  const std::vector<uint16_t> words = Words(100);
  const std::vector<uint8_t> original = CoffWriter().Add(".text", kFlashStart, words).Build();
  // The rebuilt file places the same words 0x1000 higher. A POD that read the file again would
  // write elsewhere, and FlashOf at kFlashStart would not match.
  const std::vector<uint8_t> rebuilt =
      CoffWriter().Add(".text", kFlashStart + 0x1000, words).Build();
  const TempFile file(original);
  request_.filePath = file.path().string();
  // The file is rebuilt once the run has read it, before any POD writes.
  std::once_flag rebuild;
  const PodOperation rebuildThenWrite = [&](ProgrammerOperations& operations,
                                            const OperationRequest& request) {
    // Both POD threads run this operation. call_once lets only the first rewrite the file, and the
    // other blocks until that write has finished, so both then program from what was read before.
    std::call_once(rebuild, [&] {
      std::ofstream(file.path(), std::ios::binary)
          .write(reinterpret_cast<const char*>(rebuilt.data()),
                 static_cast<std::streamsize>(rebuilt.size()));
    });
    return operations.TargetWrite(request);
  };

  const GangResult result = Run(rebuildThenWrite, Pods(2));

  ASSERT_EQ(result.exitCode, 0) << err_.str();
  // Reads the original bytes the way the run reads files, to get the digest every report should
  // name.
  ProgramImage image;
  std::istringstream in(std::string(original.begin(), original.end()));
  ASSERT_EQ(ReadProgramStream(in, request_.mcuType, image).result, ProgramReadResult::Ok);
  for (size_t pod = 0; pod < result.reports.size(); ++pod) {
    SCOPED_TRACE(pod);
    // The file hash and both digests must come from the original bytes, not from the rebuilt file
    // now on disk.
    EXPECT_EQ(result.reports[pod].result.fileSha256,
              BytesSha256(std::string(original.begin(), original.end())));
    EXPECT_EQ(result.reports[pod].fileMemoryDigest, MemoryDigest(image));
    EXPECT_EQ(result.reports[pod].result.targetMemoryDigest, MemoryDigest(image));
    EXPECT_EQ(FlashOf(emulators_[pod]->Target(), words.size()), words);
  }
}

TEST_F(GangRunTest, TerminalShowsOneLineForEachPodRedrawnInPlace) {
  const GangResult result = Run(TargetReset, Pods(2), true);
  EXPECT_EQ(result.exitCode, 0);
  // The block is first drawn blank, then from its top each time a POD moves on.
  EXPECT_THAT(out_.str(), StartsWith("BFX00001  \nBFX00002  \n\x1b[2A"));
  // ESC[2A moves the cursor up two lines. Each POD line then starts with a carriage return and
  // ends with ESC[K, which clears the rest of the line, so every redraw overwrites the same
  // two-line block. A blank line then leads into the table.
  EXPECT_THAT(out_.str(), HasSubstr("\x1b[2A\rBFX00001  Target board's reset is successful\x1b[K\n"
                                    "\rBFX00002  Target board's reset is successful\x1b[K\n\n"
                                    "POD       outcome  message"));
  EXPECT_EQ(err_.str(), "");
}

// Three D2XX drivers over the stand-in library, which passes every call to one
// rack of emulated PODs, as the vendor's library serves several devices to the
// threads of one process.
TEST_F(GangRunTest, ThreadsShareTheD2xxLibraryEachWithItsOwnPod) {
  // Loads the emulating D2XX library. The function found under kAttachDriverSymbol hands it the
  // rack whose PODs answer its calls.
  const SharedLibrary library(FTD2XX_EMULATOR_PATH);
  ASSERT_TRUE(library.loaded()) << library.error();
  const auto attach = library.Find<AttachDriverFunction>(kAttachDriverSymbol);
  ASSERT_NE(attach, nullptr);
  std::vector<EmulatorConfig> configs(3);
  std::vector<GangPod> pods;
  for (size_t pod = 0; pod < configs.size(); ++pod) {
    configs[pod].serialNumbers = {"BFX0000" + std::to_string(pod + 1)};
    // All three drivers name the same library path, so every thread goes through the one loaded
    // library.
    pods.push_back(
        {configs[pod].serialNumbers.front(), std::make_unique<D2xxDriver>(FTD2XX_EMULATOR_PATH)});
  }
  EmulatorRack rack(clock_, configs);
  // The rack is attached only for the run and detached with nullptr right after it, before `rack`
  // goes out of scope.
  attach(&rack);
  const std::vector<uint16_t> words = Words(2000);
  const TempFile file(CoffWriter().Add(".text", kFlashStart, words).Build());
  request_.filePath = file.path().string();

  const GangResult result = Run(TargetWrite, std::move(pods));
  attach(nullptr);

  EXPECT_EQ(result.exitCode, 0) << out_.str() << err_.str();
  for (size_t pod = 0; pod < configs.size(); ++pod) {
    // Each rack POD's target holding the whole program shows that each thread reached a POD of its
    // own.
    EXPECT_EQ(FlashOf(rack.Pod(pod).Target(), words.size()), words) << pod;
  }
}

TEST_F(GangRunTest, EachTargetGetsANumberOfItsOwnAtTheAddress) {
  const std::vector<uint16_t> words = Words(600);
  const TempFile file(CoffWriter().Add(".text", kFlashStart, words).Build());
  request_.filePath = file.path().string();
  const ScratchDir dir;
  const std::string counter = (dir.path() / "counter").string();
  std::ofstream(counter) << "0x10000\n";  // not a number: refused, no POD used
  // Numbers are two words at flash word 0x100, starting at 0x1FFFE (131070) in steps of 3. The
  // four PODs therefore take 131070, 131073, 131076 and 131079, and the high word changes between
  // the first and the second.
  const SerialNumbering numbering{.address = kFlashStart + 0x100,
                                  .width = 2,
                                  .start = 0x1FFFE,
                                  .step = 3,
                                  .counterPath = counter};

  // A bad counter is caught before any POD is used. The result is one report with outcome Usage
  // and exit 64, no number given or skipped, and an empty transcript on every emulator.
  GangResult refused = RunGang({"target-write", request_, TargetWrite, clock_, numbering}, Pods(4),
                               {out_, err_, false, Verbosity::Normal, {}});
  EXPECT_EQ(refused.exitCode, 64);
  ASSERT_EQ(refused.reports.size(), 1u);
  EXPECT_EQ(refused.reports[0].outcome, "Usage");
  EXPECT_EQ(refused.reports[0].serialNumber, std::nullopt);
  EXPECT_EQ(refused.reports[0].serialNumberSkipped, std::nullopt);
  EXPECT_THAT(err_.str(), HasSubstr("the counter file " + counter + " holds no number"));
  for (const auto& emulator : emulators_) {
    EXPECT_EQ(emulator->Transcript().size(), 0u);
  }

  // Fresh emulators for the second run, so their flash and transcripts start empty.
  emulators_.clear();
  std::ofstream(counter) << "5\n";  // below the start, which wins
  const GangResult result = RunGang({"target-write", request_, TargetWrite, clock_, numbering},
                                    Pods(4), {out_, err_, false, Verbosity::Normal, {}});

  ASSERT_EQ(result.exitCode, 0) << out_.str() << err_.str();
  ASSERT_EQ(result.reports.size(), 4u);
  for (size_t pod = 0; pod < 4; ++pod) {
    SCOPED_TRACE(pod);
    // For example, pod index 2 gets 0x1FFFE + 6 = 0x20004 = 131076, the number the table shows for
    // BFX00003.
    const uint32_t number = 0x1FFFE + 3 * static_cast<uint32_t>(pod);
    std::vector<uint16_t> expected = words;
    expected[0x100] = static_cast<uint16_t>(number);  // the low word first
    expected[0x101] = static_cast<uint16_t>(number >> 16);
    EXPECT_EQ(FlashOf(emulators_[pod]->Target(), words.size()), expected);
    EXPECT_EQ(result.reports[pod].serialNumber, number);
    // The memory digest is of what this target holds, its number included.
    const std::vector<uint8_t> numbered = CoffWriter().Add(".text", kFlashStart, expected).Build();
    ProgramImage image;
    std::istringstream in(std::string(numbered.begin(), numbered.end()));
    ASSERT_EQ(ReadProgramStream(in, request_.mcuType, image).result, ProgramReadResult::Ok);
    EXPECT_EQ(result.reports[pod].result.targetMemoryDigest, MemoryDigest(image));
    EXPECT_THAT(out_.str(), HasSubstr("BFX0000" + std::to_string(pod + 1) + ": Serial number " +
                                      std::to_string(number) + "\n"));
  }
  EXPECT_THAT(out_.str(), HasSubstr("\nPOD       number  outcome  message"));
  EXPECT_THAT(out_.str(), HasSubstr("\nBFX00003  131076  0 Done   Flash Write Completed"));
  std::ifstream stored(counter);
  // 131079 + 3: the counter keeps the number the next run would take.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), "131082\n");
}

// A POD that stops answering halfway through its write: its record names no
// number and no target digest, only the number it was given and skipped; the
// others' records are what their flash holds.
TEST_F(GangRunTest, ARecordNamesOnlyWhatThePodAcknowledged) {
  const std::vector<uint16_t> words = Words(600);
  const TempFile file(CoffWriter().Add(".text", kFlashStart, words).Build());
  request_.filePath = file.path().string();
  // In the second chunk of the write (O 00, O 01 for its one sector, then O 02
  // per chunk), at an even address as a two-word number must be.
  const uint32_t offset = kFlashChunkWords + 6;
  const SerialNumbering numbering{
      .address = kFlashStart + offset, .width = 2, .start = 1017, .step = 1, .counterPath = {}};
  // Counting O letters gives O 00 as 1, O 01 as 2, the first O 02 as 3, the number's O 02 as 4 and
  // the next as 5. A fault on the fourth therefore fails the number's chunk, and a fault on the
  // fifth fails the chunk after it. Only the third POD, index 2, gets the fault.
  for (const bool numberAcknowledged : {false, true}) {
    SCOPED_TRACE(numberAcknowledged ? "fails after the number's chunk" : "fails at it");
    emulators_.clear();
    std::vector<GangPod> pods = Pods(4);
    // The second O 02 holds the number; the third comes after it.
    emulators_[2]->Faults().Add(FaultTrigger::OnLetter('O', numberAcknowledged ? 5 : 4),
                                Fault{.kind = FaultKind::NoReply});
    const GangResult result = RunGang({"target-write", request_, TargetWrite, clock_, numbering},
                                      std::move(pods), {out_, err_, false, Verbosity::Normal, {}});

    EXPECT_EQ(result.exitCode, 26);
    ASSERT_EQ(result.reports.size(), 4u);
    for (size_t pod = 0; pod < 4; ++pod) {
      SCOPED_TRACE(pod);
      const RunReport& report = result.reports[pod];
      // POD index p takes 1017 + p, so the failing POD is given 1019.
      const uint64_t number = 1017 + pod;
      std::vector<uint16_t> expected = words;
      expected[offset] = static_cast<uint16_t>(number);
      expected[offset + 1] = static_cast<uint16_t>(number >> 16);
      const std::vector<uint16_t> flash = FlashOf(emulators_[pod]->Target(), words.size());
      // The other three PODs finish: each keeps its number with none skipped, flash equals the
      // numbered program, and the target digest equals the program digest.
      if (pod != 2) {
        EXPECT_EQ(report.serialNumber, number);
        EXPECT_EQ(report.serialNumberSkipped, std::nullopt);
        EXPECT_EQ(flash, expected);
        EXPECT_EQ(report.result.targetMemoryDigest, report.result.programMemoryDigest);
        EXPECT_EQ(report.result.WordsWritten(), words.size());
        continue;
      }
      EXPECT_EQ(report.outcome, "ProgramFailed");
      EXPECT_EQ(report.result.targetMemoryDigest, "");
      // Every word the record says was programmed is on the target.
      for (const TargetWork::Run& run : report.result.target.written) {
        for (uint32_t word = 0; word < run.words; ++word) {
          const uint32_t at = run.address + word - kFlashStart;
          EXPECT_EQ(flash[at], expected[at]) << at;
        }
      }
      // The log line built from the failed report carries no memory hash in either case.
      const RunLogEntry logged = RunLogEntryOf(report);
      EXPECT_EQ(logged.memorySha256, "");
      if (numberAcknowledged) {
        EXPECT_EQ(report.serialNumber, number);
        EXPECT_EQ(flash[offset], static_cast<uint16_t>(number));
        EXPECT_EQ(logged.serialNumber, number);
      } else {
        EXPECT_EQ(report.serialNumber, std::nullopt);
        EXPECT_EQ(report.serialNumberSkipped, number);
        EXPECT_EQ(logged.serialNumber, std::nullopt);
        EXPECT_EQ(logged.serialNumberSkipped, number);
        EXPECT_EQ(RunReportJson(report)["serialNumber"], nullptr);
        EXPECT_EQ(RunReportJson(report)["targetMemoryDigest"], nullptr);
      }
    }
  }
}

// A system that starts no more threads for the run (an account at its limit
// of processes): each POD whose thread cannot start fails on its own, with a
// report of its own in the table, and the run ends as any other.
TEST(GangThreadsTest, APodWhoseRunCannotStartFailsAlone) {
  // A forked child lowers the limit, so the test process keeps its own limit. The child reports
  // only through its exit status.
  const pid_t child = fork();
  if (child == 0) {
    // The limit binds every account but root, whose place a child takes.
    const rlimit oneProcess{1, 1};
    // With RLIMIT_NPROC at 1, the child itself fills its account's allowance, so new threads,
    // which Linux counts as processes, fail to start. If dropping root to 65534 or lowering the
    // limit fails, the child exits 90.
    if ((geteuid() == 0 && setuid(65534) != 0) || setrlimit(RLIMIT_NPROC, &oneProcess) != 0) {
      _exit(90);
    }
    std::vector<GangPod> pods;
    for (const char* name : {"BFX00001", "BFX00002", "BFX00003", "BFX00004"}) {
      // No driver is given, since the per-POD function below never uses one.
      pods.push_back({name, nullptr});
    }
    std::ostringstream out;
    std::ostringstream err;
    // The per-POD function only names the POD and marks it Done. Any other outcome must therefore
    // come from the gang's own handling of a thread that would not start.
    const std::vector<RunReport> reports = RunOnEveryPod(pods,
                                                         [](GangPod& pod, TerminalUi&) {
                                                           RunReport report;
                                                           report.chosenPod = pod.name;
                                                           report.outcome = "Done";
                                                           return report;
                                                         },
                                                         {out, err, false, Verbosity::Normal, {}});
    int failed = 0;
    for (size_t pod = 0; pod < pods.size(); ++pod) {
      const RunReport& report = reports[pod];
      const bool notStarted =
          report.outcome == "PodRunNotStarted" && report.exitCode == 28 &&
          report.result.message.starts_with("The run on this POD could not start") &&
          err.str().find(pods[pod].name + ": " + report.result.message) != std::string::npos;
      // Exit 99 if a report is out of POD order, or is neither Done nor the full not-started
      // failure. That failure means outcome PodRunNotStarted, exit 28, its message, and that
      // message on err behind the POD's name.
      if (report.chosenPod != pods[pod].name || (report.outcome != "Done" && !notStarted)) {
        _exit(99);
      }
      failed += notStarted ? 1 : 0;
    }
    // The child exits with the number of PODs that could not start. The gang's exit must be 26
    // when any failed and 0 when none did; otherwise the child exits 98.
    _exit(GangExitCode(reports) == (failed > 0 ? 26 : 0) ? failed : 98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 90) {
    GTEST_SKIP() << "cannot take another account or lower the limit of processes";
  }
  // Between 1 and 4: the limit must have stopped at least one of the four threads.
  EXPECT_GE(WEXITSTATUS(status), 1);
  EXPECT_LE(WEXITSTATUS(status), 4);
}

// brontaflex-cli on three emulated PODs.
class GangCliTest : public testing::Test {
 protected:
  // The emulator state is kept in a file under state_, so a later RunCli in the same test sees
  // what an earlier one stored on the PODs.
  void SetUp() override {
    ASSERT_TRUE(state_.isValid());
    qputenv("BRONTAFLEX_DRIVER", "emulator");
    qputenv("BRONTAFLEX_EMULATOR_PODS", "3");
    qputenv("BRONTAFLEX_EMULATOR_STATE", state_.filePath("pod").toLocal8Bit());
  }
  // Unsets every variable so later tests in this process run without emulator settings.
  void TearDown() override {
    for (const char* name :
         {"BRONTAFLEX_DRIVER", "BRONTAFLEX_EMULATOR_PODS", "BRONTAFLEX_EMULATOR_STATE"}) {
      qunsetenv(name);
    }
  }

  QTemporaryDir state_;
};

TEST_F(GangCliTest, EveryPodStoresTheSameNameAndEachReportsInTheJson) {
  const TempFile file(CoffWriter().Add(".text", kFlashStart, Words(300)).Build());
  const CliRun write = RunCli({"pod-write", QString::fromStdString(file.path().string()),
                               "--all-pods", "--name", "tray7", "--json"});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  const QJsonObject run = write.Json();
  EXPECT_EQ(run["command"].toString(), "pod-write");
  EXPECT_EQ(run["outcome"].toString(), "Done");
  const QJsonArray pods = run["pods"].toArray();
  ASSERT_EQ(pods.size(), 3);
  for (int pod = 0; pod < 3; ++pod) {
    EXPECT_EQ(pods[pod].toObject()["chosenPod"].toString(),
              QStringLiteral("BFX0000%1").arg(pod + 1));
    EXPECT_EQ(pods[pod].toObject()["outcome"].toString(), "Done");
  }
  // With --json, the POD progress lines appear on the error stream.
  EXPECT_THAT(write.err, HasSubstr("BFX00003: EEPROM Write Completed - "));

  // A second process reads back what each POD stored. --pod may be repeated, in any order.
  const CliRun info = RunCli({"pod-info", "--pod", "BFX00003", "--pod", "BFX00001"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_THAT(info.out, HasSubstr("BFX00003: POD Ver: 1.1, POD File Name: tray7 [when "));
  EXPECT_THAT(info.out, HasSubstr("BFX00001: POD Ver: 1.1, POD File Name: tray7 [when "));
}

// The lines of the log, each parsed.
std::vector<QJsonObject> LogLines(const QString& path) {
  QFile file(path);
  std::vector<QJsonObject> lines;
  if (file.open(QIODevice::ReadOnly)) {
    // Empty lines, such as the one after the final newline, are skipped. A line that is not JSON
    // becomes an empty object.
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty()) {
        lines.push_back(QJsonDocument::fromJson(line).object());
      }
    }
  }
  return lines;
}

TEST_F(GangCliTest, EachPodOfARunAndEachSingleRunLogsALine) {
  const TempFile file(CoffWriter().Add(".text", kFlashStart, Words(300)).Build());
  const QString log = state_.filePath("run.log");
  // --serial-start 7 numbers the three PODs 7, 8 and 9. Their log lines come in POD order, and the
  // single reset's line comes after them.
  const CliRun gang =
      RunCli({"target-write", QString::fromStdString(file.path().string()), "--all-pods",
              "--serial", "3E8010", "--serial-start", "7", "--log", log});
  ASSERT_EQ(gang.exitCode, 0) << gang.err;
  const CliRun single = RunCli({"target-reset", "--pod", "BFX00002", "--log", log});
  ASSERT_EQ(single.exitCode, 0) << single.err;

  const std::vector<QJsonObject> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 4u);
  for (int pod = 0; pod < 3; ++pod) {
    SCOPED_TRACE(pod);
    const QJsonObject& line = lines[static_cast<size_t>(pod)];
    EXPECT_EQ(line["command"].toString(), "target-write");
    EXPECT_EQ(line["pod"].toString(), QStringLiteral("BFX0000%1").arg(pod + 1));
    EXPECT_EQ(line["serialNumber"].toInt(), 7 + pod);
    EXPECT_EQ(line["file"].toString().toStdString(), file.path().string());
    // 64 hex digits, the length of a SHA-256 hash.
    EXPECT_EQ(line["fileSha256"].toString().size(), 64);
    EXPECT_EQ(line["device"].toString(), "F2808");
    EXPECT_EQ(line["outcome"].toString(), "Done");
    EXPECT_EQ(line["exitStatus"].toInt(-1), 0);
    EXPECT_TRUE(line["seconds"].isDouble());
  }
  EXPECT_EQ(lines[3]["command"].toString(), "target-reset");
  EXPECT_EQ(lines[3]["pod"].toString(), "BFX00002");
  // A reset reads no file and numbers nothing, so both fields are null.
  EXPECT_TRUE(lines[3]["file"].isNull());
  EXPECT_TRUE(lines[3]["serialNumber"].isNull());
  EXPECT_EQ(lines[3]["message"].toString(), "Target board's reset is successful");
}

// A station that expects four PODs and sees three writes none, takes no
// number from its counter and logs the refusal; a count met runs as usual.
TEST_F(GangCliTest, FewerPodsThanExpectedAreRefusedBeforeAnyIsUsed) {
  const TempFile file(CoffWriter().Add(".text", kFlashStart, Words(300)).Build());
  const QString path = QString::fromStdString(file.path().string());
  const QString log = state_.filePath("run.log");
  const QString counter = state_.filePath("numbers");
  const QStringList write{
      "target-write",   path, "--all-pods",       "--serial", "3E8010",
      "--serial-start", "7",  "--serial-counter", counter,    "--serial-counter-new",
      "--log",          log};
  // Three PODs attached against four expected: exit 29, nothing on stdout, no counter file
  // created, and exactly one PodsMissing log line.
  const CliRun tooFew = RunCli(write + QStringList{"--expect-pods", "4"});
  EXPECT_EQ(tooFew.exitCode, 29);
  EXPECT_EQ(tooFew.out, "");
  EXPECT_EQ(tooFew.err, "3 of the 4 PODs expected are attached: BFX00001, BFX00002, BFX00003\n");
  EXPECT_FALSE(QFile::exists(counter));
  const std::vector<QJsonObject> lines = LogLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["outcome"].toString(), "PodsMissing");
  EXPECT_EQ(lines[0]["exitStatus"].toInt(), 29);

  // The same command with the count met writes all three PODs, bringing the log to four lines.
  const CliRun met = RunCli(write + QStringList{"--expect-pods", "3"});
  EXPECT_EQ(met.exitCode, 0) << met.err;
  EXPECT_EQ(LogLines(log).size(), 4u);

  // --expect-pods is refused with 64 when given without --all-pods, when it is 0, and when it is
  // not a number.
  for (const QStringList& wrong : {QStringList{"pod-info", "--expect-pods", "3"},
                                   QStringList{"pod-info", "--all-pods", "--expect-pods", "0"},
                                   QStringList{"pod-info", "--all-pods", "--expect-pods", "x"}}) {
    SCOPED_TRACE(wrong.join(' ').toStdString());
    const CliRun run = RunCli(wrong);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_THAT(run.err, HasSubstr("--expect-pods"));
  }
}

TEST_F(GangCliTest, OnePodMissingIsSomeFailedWithItsOwnStatusInTheTable) {
  // BFX00009 is not among the three emulated PODs. BFX00002 still resets, BFX00009 gets 21
  // PodNotFound, and the gang exits 26.
  const CliRun run = RunCli({"target-reset", "--pod", "BFX00002", "--pod", "BFX00009"});
  EXPECT_EQ(run.exitCode, 26);
  EXPECT_THAT(run.out, HasSubstr("BFX00002: Target board's reset is successful\n"));
  EXPECT_THAT(run.out, HasSubstr("\nBFX00002  0 Done          Target board's reset is successful"));
  EXPECT_THAT(run.out, HasSubstr("\nBFX00009  21 PodNotFound  No Connection to Brontaflex POD"));
  EXPECT_THAT(run.err, HasSubstr("BFX00009: No Connection to Brontaflex POD\n"));

  // Asking for all PODs and naming one as well is a usage error.
  const CliRun both = RunCli({"target-reset", "--all-pods", "--pod", "BFX00001"});
  EXPECT_EQ(both.exitCode, 64);
}

#ifdef __linux__
// Both paths end in ttyUSB0. The second trace gets ".2" after the name rather than overwriting the
// first. The run's own status is not checked.
TEST_F(GangCliTest, TwoPortsOfOneNameEachGetATraceOfTheirOwn) {
  const QString trace = state_.filePath("trace");
  // No POD answers there; each trace is made before its port is looked at.
  RunCli({"target-reset", "--driver", "tty", "--pod", "/dev/a/ttyUSB0", "--pod", "/dev/b/ttyUSB0",
          "--trace", trace});
  for (const char* name : {"trace.ttyUSB0", "trace.ttyUSB0.2"}) {
    QFile file(state_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    EXPECT_TRUE(file.readAll().startsWith("# brontaflex wire trace\n")) << name;
  }
}

TEST_F(GangCliTest, CtrlCStopsEveryPodAndLeavesEachPortFree) {
  // Most of an F2809's flash: a store that takes a while on each POD.
  const TempFile large(CoffWriter()
                           .Add(".text", 0x3D8000, std::vector<uint16_t>(0x1F000, 0x5AA5))
                           .Add("codestart", 0x3F7FF6, {0x0040, 0x8000})
                           .Build());
  // At the pace of a real line, so that no POD can finish its store before the
  // interrupt arrives.
  QProcess store;
  QProcessEnvironment paced = QProcessEnvironment::systemEnvironment();
  paced.insert(QStringLiteral("BRONTAFLEX_EMULATOR_TIMING"), QStringLiteral("1"));
  store.setProcessEnvironment(paced);
  store.start(QStringLiteral(BFX_CLI_PATH),
              {"pod-write", QString::fromStdString(large.path().string()), "--device", "F2809",
               "--all-pods"});
  QByteArray out;
  // Reads output until the serial-flash write is announced, giving up after ten seconds without
  // new output.
  while (!out.contains("Writing user program in serial flash") && store.waitForReadyRead(10000)) {
    out += store.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("Writing user program in serial flash")) << out.toStdString();
  // SIGINT goes straight to the CLI process, as Ctrl-C would send it.
  ASSERT_EQ(kill(static_cast<pid_t>(store.processId()), SIGINT), 0);
  ASSERT_TRUE(store.waitForFinished(10000));
  out += store.readAllStandardOutput();
  EXPECT_EQ(store.exitStatus(), QProcess::NormalExit);
  // The interrupted run exits 130, and the table lists each POD as 130 Interrupted.
  EXPECT_EQ(store.exitCode(), 130);
  for (const char* pod : {"BFX00001", "BFX00002", "BFX00003"}) {
    EXPECT_THAT(out.toStdString(), HasSubstr(std::string("\n") + pod + "  130 Interrupted  "));
  }
  // Every POD's port was closed and its store abandoned: the next run finds each free.
  const CliRun info = RunCli({"pod-info", "--all-pods"});
  EXPECT_EQ(info.exitCode, 0) << info.out << info.err;
  // No POD shows a stored file name, so none kept anything from the interrupted store.
  EXPECT_THAT(info.out, testing::Not(HasSubstr("POD File Name")));
}

// An emulated POD at the far end of a pseudo-terminal: what the program
// writes to the port reaches the emulator, and its replies come back, so the
// tty backend runs as on a real ttyUSB port.
class PtyEmulatedPod {
 public:
  // If posix_openpt, grantpt or unlockpt fails, devicePath_ stays empty, which the test checks.
  // The emulator's port is opened and set to 921600 baud before the pump starts, so the thread
  // finds it ready.
  PtyEmulatedPod() : emulator_(clock_) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      devicePath_ = ptsname(master_);
    }
    emulator_.Open({PortKey::By::Description, "Brontaflex POD"}, port_);
    PortSettings line;
    line.baud = 921600;
    port_->Configure(line);
    pump_ = std::jthread([this](const std::stop_token& stop) { Pump(stop); });
  }
  // The pump is stopped before master_ is closed, so the thread never reads a closed descriptor.
  ~PtyEmulatedPod() {
    Stop();
    close(master_);
  }

  const std::string& devicePath() const { return devicePath_; }
  // Stops carrying bytes; the emulator is the test's to look at from then on.
  void Stop() {
    pump_.request_stop();
    if (pump_.joinable()) {
      pump_.join();
    }
  }
  TargetBoard& Target() { return emulator_.Target(); }

 private:
  // Each pass moves up to 512 bytes from the master into the emulator, then writes back whatever
  // the emulator has queued. The 2 ms poll bounds how long a stop request waits.
  void Pump(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd in{master_, POLLIN, 0};
      if (poll(&in, 1, 2) > 0 && (in.revents & POLLIN) != 0) {
        char chunk[512];
        if (const ssize_t n = read(master_, chunk, sizeof chunk); n > 0) {
          uint32_t written = 0;
          port_->Write(chunk, static_cast<uint32_t>(n), written);
        }
      } else if (in.revents != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the port is not open
      }
      uint32_t queued = 0;
      port_->BytesWaiting(queued);
      if (queued > 0) {
        std::vector<char> reply(queued);
        uint32_t got = 0;
        port_->Read(reply.data(), queued, got);
        // A short or failed write to the master ends the pump.
        if (write(master_, reply.data(), got) != static_cast<ssize_t>(got)) {
          return;
        }
      }
    }
  }

  SystemClock clock_;
  EmulatorDriver emulator_;
  std::unique_ptr<Port> port_;
  int master_ = -1;
  std::string devicePath_;
  std::jthread pump_;
};

TEST(GangTtyTest, TwoPortsNamedByPathAreProgrammedAtOnce) {
  PtyEmulatedPod first;
  PtyEmulatedPod second;
  ASSERT_FALSE(first.devicePath().empty());
  ASSERT_FALSE(second.devicePath().empty());
  const std::vector<uint16_t> words = Words(1000);
  const TempFile file(CoffWriter().Add(".text", kFlashStart, words).Build());

  // Both slave paths, given with --pod, are programmed as two tty ports in one run.
  const CliRun run = RunCli({"target-write", QString::fromStdString(file.path().string()), "--pod",
                             QString::fromStdString(first.devicePath()), "--pod",
                             QString::fromStdString(second.devicePath())});
  // The pumps are stopped before either target is read.
  first.Stop();
  second.Stop();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (PtyEmulatedPod* pod : {&first, &second}) {
    EXPECT_THAT(run.out, HasSubstr(pod->devicePath() + ": Flash Write Completed - "));
    EXPECT_EQ(FlashOf(pod->Target(), words.size()), words);
  }
}
#endif

}  // namespace
