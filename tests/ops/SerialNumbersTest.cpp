// The number each target gets: where it may go in the program, the program
// with it written in, and the counter file that never gives a number twice,
// whatever two processes at once or a kill at any moment do to it.
#include "ops/SerialNumbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "image/DurableFile.h"
#include "ops/LoadedProgram.h"
#include "tests/ops/Programs.h"
#include "tests/ops/RecordingUi.h"

namespace {

using testing::HasSubstr;

// A number of `width` words at `address`, from 1 on, for this run alone.
SerialNumbering At(uint32_t address, uint32_t width) {
  // Every field other than address and width keeps the default of SerialNumbering.
  SerialNumbering numbering;
  numbering.address = address;
  numbering.width = width;
  return numbering;
}

// FlashProgram's image for the F2808: .text at 0x3E8000 (100 words), .econst
// at 0x3F0000 (30), codestart at 0x3F7FF6 (2) and ramfuncs at 0x8000 in RAM.
class SerialPlaceTest : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running on a program that did not load.
  void SetUp() override {
    RecordingUi ui;
    program_ = LoadProgram(file_.path().string(), kDefaultMcuType, ui, false);
    ASSERT_EQ(program_.outcome, OperationOutcome::Done);
  }

  // file_ is declared before program_ and is made when the fixture is constructed, so the file is
  // on disk before SetUp loads it by path.
  TempFile file_{FlashProgram().Build()};
  LoadedProgram program_;
};

TEST_F(SerialPlaceTest, OnlyWordsOfOneFlashSectionTakeTheNumber) {
  // Worked bounds: .text spans 0x3E8000 to 0x3E8063, so 2 words at 0x3E8062 fit exactly; 0x3F001D
  // is the last of the 30 .econst words; and 2 words at 0x3E8063 are refused for the odd address.
  const struct {
    uint32_t address;
    uint32_t width;
    const char* problem;  // empty: accepted
  } cases[] = {
      {0x3E8000, 1, ""},
      {0x3E8062, 2, ""},  // the last two words of .text
      {0x3F001D, 1, ""},
      {0x3E8063, 2, "with 2 words is at an odd address"},
      {0x3E8064, 1, "lies in no section of the file"},  // the gap after .text
      {0x3F4000, 1, "lies in no section of the file"},
      {0x300000, 1, "lies in no section of the file"},  // outside the flash
      {0x8004, 1, "lies in section ramfuncs, which is not written to flash"},
      {0x3F7F80, 1, "overlaps 0x3F7F80-0x3F7FF5, CSM_RSVD"},
      {0x3F7FF5, 1, "overlaps 0x3F7F80-0x3F7FF5, CSM_RSVD"},
      {0x3F7FF6, 1, "overlaps 0x3F7FF6-0x3F7FF7, the branch the boot ROM takes"},
      {0x3F7FF7, 1, "overlaps 0x3F7FF6-0x3F7FF7, the branch the boot ROM takes"},
      {0x3F7FFE, 2, "overlaps 0x3F7FF8-0x3F7FFF, the CSM password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const std::string problem = SerialPlaceProblem(*program_.image, At(c.address, c.width));
    // An accepted place must give an empty string; a refused one need only contain the phrase, so
    // the text around it may vary.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_THAT(problem, HasSubstr(c.problem));
    }
  }
}

// Three words at 0x3E8000 end at 0x3E8002, so an even, aligned 2-word number there would need
// 0x3E8003 and fails on length, not alignment.
TEST(SerialPlaceOddSectionTest, TwoWordsMustFitInTheSection) {
  const TempFile file{CoffWriter().Add(".text", 0x3E8000, Pattern(3, 0)).Build()};
  RecordingUi ui;
  const LoadedProgram program = LoadProgram(file.path().string(), kDefaultMcuType, ui, false);
  ASSERT_EQ(program.outcome, OperationOutcome::Done);
  EXPECT_THAT(SerialPlaceProblem(*program.image, At(0x3E8002, 2)),
              HasSubstr("with 2 words runs past the end of section .text at 0x3E8002"));
}

TEST_F(SerialPlaceTest, NumberGoesInLowWordFirstAndLeavesTheProgramAlone) {
  const ProgramImage& image = *program_.image;
  // 0x12345678 across two words: the low half 0x5678 must land at 0x3E8010 and the high half
  // 0x1234 at 0x3E8011.
  const auto numbered = WithSerialNumber(image, At(0x3E8010, 2), 0x12345678);
  ASSERT_EQ(numbered->sections.size(), image.sections.size());
  for (size_t s = 0; s < image.sections.size(); ++s) {
    const ImageSection& before = *image.sections[s];
    const ImageSection& after = *numbered->sections[s];
    for (uint32_t w = 0; w < before.wordCount; ++w) {
      const uint32_t address = before.address + w;
      // Every word other than those two must match the input image, in every section.
      const uint16_t expected = address == 0x3E8010   ? 0x5678
                                : address == 0x3E8011 ? 0x1234
                                                      : before.data[w];
      ASSERT_EQ(after.data[w], expected) << std::hex << address;
    }
  }
  // The input image still holds the pattern word at offset 0x10 of its first section, so the
  // number went into a copy and not into the image passed in.
  EXPECT_EQ(image.sections[0]->data[0x10], Pattern(100, 0)[0x10]);
  // Replacing words neither adds flash bytes nor touches another sector.
  EXPECT_EQ(numbered->flashBytes(), image.flashBytes());
  EXPECT_EQ(numbered->flashSectorMask(), image.flashSectorMask());
}

class SerialCounterTest : public testing::Test {
 protected:
  std::string Counter() const { return (dir_.path() / "counter").string(); }
  std::string CounterText() const {
    std::ifstream file(Counter());
    // The whole file is read, newline included, so the checks compare text such as "106\n".
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The stream truncates and writes the text as given; an empty string leaves an empty file.
  void WriteCounter(const std::string& text) const { std::ofstream(Counter()) << text; }
  // Width 1 at 0x3E8000 with the counter in the scratch directory; newCounter stays at its
  // default, so the file must already exist.
  SerialNumbering Numbering(uint64_t start, uint64_t step = 1) const {
    SerialNumbering numbering = At(0x3E8000, 1);
    numbering.start = start;
    numbering.step = step;
    numbering.counterPath = Counter();
    return numbering;
  }

  ScratchDir dir_;
};

TEST_F(SerialCounterTest, WithoutFileNumbersStartAtStartForThisRunAlone) {
  std::string error;
  SerialNumbering numbering = Numbering(500, 3);
  // With no counter path nothing is stored: 4 numbers from 500 step 3 give 500, 503, 506, 509, and
  // the next call starts at 500 again.
  numbering.counterPath.clear();
  EXPECT_EQ(TakeSerialNumbers(numbering, 4, error), (std::vector<uint64_t>{500, 503, 506, 509}));
  EXPECT_EQ(TakeSerialNumbers(numbering, 1, error), (std::vector<uint64_t>{500}));
  EXPECT_EQ(error, "");
}

TEST_F(SerialCounterTest, FileHoldsTheNextNumberAndTheLargerStartWins) {
  std::string error;
  // A new counter starts at the start and is left holding the number after.
  SerialNumbering made = Numbering(100, 2);
  // Three numbers from 100 step 2 are 100, 102, 104, and the file keeps 106. A later start of 1 is
  // below 106, so 106 is used; a start of 2000 is above it, so 2000 is used and 2001 stored.
  made.newCounter = true;
  EXPECT_EQ(TakeSerialNumbers(made, 3, error), (std::vector<uint64_t>{100, 102, 104}));
  EXPECT_EQ(CounterText(), "106\n");
  EXPECT_EQ(TakeSerialNumbers(Numbering(1), 1, error), (std::vector<uint64_t>{106}));
  EXPECT_EQ(TakeSerialNumbers(Numbering(2000), 1, error), (std::vector<uint64_t>{2000}));
  EXPECT_EQ(CounterText(), "2001\n");
  EXPECT_EQ(error, "");
}

TEST_F(SerialCounterTest, RefusesWhatWouldRepeatOrOverflowAndKeepsTheFile) {
  const struct {
    const char* stored;
    uint64_t start;
    uint32_t width;
    size_t count;
    const char* error;
  } cases[] = {
      {"", 1, 1, 1, "holds no number"},
      {"12x\n", 1, 1, 1, "holds no number"},
      {"-5\n", 1, 1, 1, "holds no number"},
      {"65535\n", 1, 1, 2, "the number 65536 does not fit in 1 word (at most 65535)"},
      {"70000\n", 1, 1, 1, "the number 70000 does not fit in 1 word"},
      {"4294967296\n", 1, 2, 1, "does not fit in 2 words (at most 4294967295)"},
  };
  // 65535 with 2 numbers needs 65535 and 65536, and the second is past one word, so nothing is
  // given at all; 4294967296 is one more than two words hold. A refused request leaves the file as
  // it was.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteCounter(c.stored);
    SerialNumbering numbering = Numbering(c.start);
    numbering.width = c.width;
    std::string error;
    // An empty result is how a refusal shows; error then holds the reason.
    EXPECT_TRUE(TakeSerialNumbers(numbering, c.count, error).empty());
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_EQ(CounterText(), c.stored);
  }
}

TEST_F(SerialCounterTest, NeverMakesACounterUnlessAskedAndNeverMakesOneTwice) {
  std::string error;
  // Without newCounter a missing file is refused and not made; with it, a second make is refused,
  // and the single number taken leaves 2 in the file.
  EXPECT_TRUE(TakeSerialNumbers(Numbering(1), 1, error).empty());
  EXPECT_THAT(error, HasSubstr("does not exist; make it with --serial-counter-new"));
  EXPECT_FALSE(std::filesystem::exists(Counter()));

  SerialNumbering made = Numbering(1);
  made.newCounter = true;
  ASSERT_EQ(TakeSerialNumbers(made, 1, error), (std::vector<uint64_t>{1})) << error;
  EXPECT_TRUE(TakeSerialNumbers(made, 1, error).empty());
  EXPECT_THAT(error, HasSubstr("exists already"));
  EXPECT_EQ(CounterText(), "2\n");
}

TEST_F(SerialCounterTest, RefusesWhatIsNoCounterWithoutReadingIt) {
  const std::string big = (dir_.path() / "big").string();
  // The temporary stream makes an empty file and closes at the end of the statement; resize_file
  // then grows it to 10 MiB.
  std::ofstream{big};
  std::filesystem::resize_file(big, 10 * 1024 * 1024);
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {big, "is larger than a number needs"},
      {dir_.path().string(), "is not a regular file"},
#ifndef _WIN32
      {"/dev/zero", "is not a regular file"},
      {(dir_.path() / "fifo").string(), "is not a regular file"},
#endif
  };
#ifndef _WIN32
  // cases[3] is the FIFO entry, and that index exists only where the two non-Windows rows are
  // present. Opening a FIFO for reading blocks with no writer, and /dev/zero never ends, so both
  // must be refused from the file's type alone.
  ASSERT_EQ(mkfifo(cases[3].path.c_str(), 0600), 0);
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SerialNumbering numbering = Numbering(1);
    numbering.counterPath = c.path;
    std::string error;
    EXPECT_TRUE(TakeSerialNumbers(numbering, 1, error).empty());
    EXPECT_THAT(error, HasSubstr(c.error));
  }
}

#ifndef _WIN32
// Every name a counter is reached by counts on from the same number; a name
// that would count on its own is refused.
TEST_F(SerialCounterTest, EveryNameOfACounterSharesItsNumbers) {
  const std::filesystem::path shared = dir_.path() / "shared";
  std::filesystem::create_directory(shared);
  std::ofstream(shared / "counter") << "1000\n";
  std::filesystem::create_symlink(shared / "counter", dir_.path() / "link");
  std::filesystem::create_directory_symlink(shared, dir_.path() / "folder-link");
  const struct {
    const char* name;
    std::filesystem::path other;
    const char* refused;  // empty: the numbers go on
  } cases[] = {
      {"the same name", shared / "counter", ""},
      {"a symbolic link", dir_.path() / "link", ""},
      {"through a linked folder", dir_.path() / "folder-link" / "counter", ""},
      {"a relative path", std::filesystem::relative(shared / "counter"), ""},
      {"a hard link", dir_.path() / "hard", "has other names (hard links)"},
  };
  // Each round takes 2 numbers through the shared name and 2 through the other name. The four
  // accepted rows give 16 numbers; once the hard link exists, the file has two links and both
  // names are refused, so the hard-link row adds none.
  std::set<uint64_t> given;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hard link is made only in the last row, so the rows before it see a file with one link.
    if (*c.refused != '\0') {
      std::filesystem::create_hard_link(shared / "counter", c.other);
    }
    for (const std::filesystem::path& name : {shared / "counter", c.other}) {
      SerialNumbering numbering = Numbering(1);
      numbering.counterPath = name.string();
      std::string error;
      for (const uint64_t number : TakeSerialNumbers(numbering, 2, error)) {
        EXPECT_TRUE(given.insert(number).second) << number << " given twice";
      }
      // HasSubstr of an empty string matches any text, so the accepted rows place no demand on
      // error.
      EXPECT_THAT(error, HasSubstr(c.refused));
    }
  }
  EXPECT_EQ(given.size(), 16u);
  // The counter was written through the link, yet the link is still a link to the same target.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "link"));
  EXPECT_EQ(std::filesystem::read_symlink(dir_.path() / "link"), shared / "counter");
}

TEST_F(SerialCounterTest, ReplacedCounterAndItsLockKeepTheCounterOwnerGroupAndMode) {
  WriteCounter("7\n");
  // Another account's counter where this process may (root); else its own.
  const bool root = geteuid() == 0;
  // As root, the file goes to uid and gid 65534, an account other than the test's; without root it
  // stays with the test's own account.
  const uid_t owner = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  ASSERT_EQ(chown(Counter().c_str(), owner, group), 0);
  ASSERT_EQ(chmod(Counter().c_str(), 0664), 0);
  std::string error;
  // The stored 7 is above the start of 1, so 7 is given and 8 kept.
  ASSERT_EQ(TakeSerialNumbers(Numbering(1), 1, error), (std::vector<uint64_t>{7})) << error;
  // Both the counter and its lock file must carry mode 0664 and the counter's group; the owner is
  // checked on the counter alone.
  for (const std::string& path : {Counter(), Counter() + ".lock"}) {
    SCOPED_TRACE(path);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0664u);
    EXPECT_EQ(status.st_gid, group);
  }
  struct stat counter {};
  ASSERT_EQ(stat(Counter().c_str(), &counter), 0);
  EXPECT_EQ(counter.st_uid, owner);
  EXPECT_EQ(CounterText(), "8\n");
}

// An account that may not read the counter is told so, never that it holds
// no number, which would invite a new number put in by hand.
TEST_F(SerialCounterTest, ACounterThatCannotBeReadIsNotCalledEmpty) {
  // Mode 0600 lets only the owner read; the directory is opened to all so that another account can
  // still make the lock.
  WriteCounter("7\n");
  ASSERT_EQ(chmod(Counter().c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);  // the lock may be made beside it
  const pid_t child = fork();
  // Exit code 90 means this account could not be kept from reading the file, so the parent skips
  // the test; 0 means the refusal began with the read error.
  if (child == 0) {
    // Root reads any file: the child takes another account's place.
    if (geteuid() == 0 && setuid(65534) != 0) {
      _exit(90);
    }
    if (access(Counter().c_str(), R_OK) == 0) {
      _exit(90);
    }
    std::string error;
    const bool taken = !TakeSerialNumbers(Numbering(1), 1, error).empty();
    _exit(!taken && error.find("cannot read the counter file") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 90) {
    GTEST_SKIP() << "this account reads the counter whatever its mode";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(CounterText(), "7\n");
}
#endif

// The callback gets the holder's text each time the lock is found taken and returns whether to
// keep waiting: it says yes at sizes 1 and 2 and no at 3, so exactly three holders are seen.
TEST_F(SerialCounterTest, WaitsForTheLockSayingWhoHoldsItUntilToldToStop) {
  WriteCounter("40\n");
  std::optional<FileLock> held;
  held.emplace(Counter(), LockWait{"pid 99 on line-2 by op", {}});
  ASSERT_TRUE(held->held());
  std::vector<std::string> holders;
  std::string error;
  EXPECT_TRUE(TakeSerialNumbers(Numbering(1), 1, error, [&](const std::string& holder) {
                holders.push_back(holder);
                return holders.size() < 3;
              }).empty());
  EXPECT_THAT(holders, testing::Each(std::string("pid 99 on line-2 by op")));
  EXPECT_EQ(holders.size(), 3u);
  EXPECT_THAT(error, HasSubstr("stopped while waiting for"));
  EXPECT_THAT(error, HasSubstr("held by pid 99 on line-2 by op"));
  EXPECT_EQ(CounterText(), "40\n");

  // Let go while it waits: the numbers come.
  EXPECT_EQ(TakeSerialNumbers(Numbering(1), 1, error,
                              [&](const std::string&) {
                                // Releasing the lock inside the callback and saying yes lets the
                                // next try take the lock and get the stored 40.
                                held.reset();
                                return true;
                              }),
            (std::vector<uint64_t>{40}));
}

#ifndef _WIN32
// Numbers a child process took, each sent whole through a pipe once taken.
std::vector<uint64_t> ReadNumbers(int fd) {
  std::vector<uint64_t> numbers;
  uint64_t number = 0;
  // Reading stops on end of file, which comes once every write end of the pipe is closed.
  while (read(fd, &number, sizeof number) == sizeof number) {
    numbers.push_back(number);
  }
  return numbers;
}

// A child that takes `rounds` numbers one at a time (forever when 0) and
// sends each down `fd`.
pid_t TakeInChild(const SerialNumbering& numbering, int rounds, int fd) {
  // A child exits with 1 as soon as a take fails or a send is short; with rounds 0 it loops until
  // it is killed.
  const pid_t child = fork();
  if (child == 0) {
    for (int round = 0; rounds == 0 || round < rounds; ++round) {
      std::string error;
      const std::vector<uint64_t> numbers = TakeSerialNumbers(numbering, 1, error);
      // An 8-byte write to a pipe is shorter than PIPE_BUF and so goes in whole, and the numbers
      // from two children never interleave.
      if (numbers.empty() || write(fd, numbers.data(), sizeof numbers[0]) != sizeof numbers[0]) {
        _exit(1);
      }
    }
    _exit(0);
  }
  return child;
}

TEST_F(SerialCounterTest, TwoProcessesAtOnceNeverGetOneNumber) {
  WriteCounter("1\n");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t first = TakeInChild(Numbering(1), 150, pipeFds[1]);
  const pid_t second = TakeInChild(Numbering(1), 150, pipeFds[1]);
  // The parent closes its write end; otherwise ReadNumbers would never see end of file.
  close(pipeFds[1]);
  const std::vector<uint64_t> numbers = ReadNumbers(pipeFds[0]);
  close(pipeFds[0]);
  for (const pid_t child : {first, second}) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 150 rounds from each of two children give 300 numbers from a counter at 1, and they must all
  // differ, with 301 left in the file.
  ASSERT_EQ(numbers.size(), 300u);
  EXPECT_EQ(std::set<uint64_t>(numbers.begin(), numbers.end()).size(), 300u);
  EXPECT_EQ(CounterText(), "301\n");
}

TEST_F(SerialCounterTest, KillAtAnyMomentNeverLetsANumberBeGivenTwice) {
  WriteCounter("1\n");
  // A fixed seed repeats the same sequence of sleeps, from 0 to 3999 microseconds, on every run.
  std::mt19937 random(25);
  std::vector<uint64_t> given;
  for (int kill = 0; kill < 60; ++kill) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = TakeInChild(Numbering(1), 0, pipeFds[1]);
    close(pipeFds[1]);
    // Each take syncs twice, so a kill a few milliseconds in lands at a
    // different step of one on each round.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A number taken by a child killed before it was sent is never seen here, so gaps are allowed;
    // only a repeat fails.
    for (const uint64_t number : ReadNumbers(pipeFds[0])) {
      given.push_back(number);
    }
    close(pipeFds[0]);
    // The file is always whole: the next process goes on past every number given.
    std::string error;
    // After each kill a new take must succeed, and its number joins those checked for repeats.
    const std::vector<uint64_t> next = TakeSerialNumbers(Numbering(1), 1, error);
    ASSERT_EQ(next.size(), 1u) << error;
    given.push_back(next.front());
  }
  EXPECT_EQ(std::set<uint64_t>(given.begin(), given.end()).size(), given.size());
  // Nothing a kill left beside the counter stays there.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    ++files;
  }
  // The directory holds exactly two entries after the 60 kills.
  EXPECT_EQ(files, 2u);  // the counter and its lock
}
#endif

}  // namespace
