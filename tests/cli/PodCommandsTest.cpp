// The POD commands of brontaflex-cli run as separate processes on the emulated
// POD, whose serial flash lives in a state file between runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "emulator/StateFile.h"
#include "tests/cli/CliRun.h"
#include "tests/support/CoffWriter.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// Owner read and write only. The key-file checks accept this mode, while adding a group or others
// bit, as the 0640 and 0602 cases below do, makes the CLI refuse the file with a usage error.
constexpr std::filesystem::perms kOwnerOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// RunCli takes a QStringList, so each TempFile path is turned into a QString before it goes on a
// command line.
QString PathOf(const TempFile& file) {
  return QString::fromStdString(file.path().string());
}

// Builds the COFF image most tests feed to the CLI: a 300-word .text section at 0x3E8000 plus a
// two-word section named "codestart". The TempFile keeps the file on disk as long as the returned
// object lives.
TempFile F2808Program() {
  // 300 words at 0x3E8000 cover 0x3E8000 to 0x3E812B. So --serial 0x3E8010 below falls inside
  // .text, while 0x3E9000 lies in no section.
  std::vector<uint16_t> code(300);
  for (size_t i = 0; i < code.size(); ++i) {
    // Word i holds 0xA000 + i, so every word differs: word 16, at 0x3E8010, holds 0xA010, and the
    // last holds 0xA12B.
    code[i] = static_cast<uint16_t>(0xA000 + i);
  }
  // The builder's bytes become the file's contents.
  return TempFile(CoffWriter()
                      .Add(".text", 0x3E8000, code)
                      .Add("codestart", 0x3F7FF6, {0x0040, 0x8000})
                      .Build());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The next search starts one past the last hit rather than past its end, so overlapping hits
  // count: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// --pod given once more than a run takes.
QStringList SixtyFivePods() {
  // The arg call pads each number to five digits with zeros, so pod 7 becomes BFX00007 and pod 65
  // becomes BFX00065.
  QStringList args;
  for (int pod = 1; pod <= 65; ++pod) {
    args << "--pod" << QString("BFX%1").arg(pod, 5, 10, QChar('0'));
  }
  return args;
}

// Every run of a test talks to the emulator, which keeps its POD in a fresh file.
class PodCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A directory that could not be made would leave filePath pointing nowhere, so the test stops
    // before any run.
    ASSERT_TRUE(state_.isValid());
    // Both settings go into this process's environment. The driver choice sends the runs to the
    // emulator, and the state path names the file "pod" in the fresh directory. That file is not
    // created here, which is why a first pod-info reports no data.
    qputenv("BRONTAFLEX_DRIVER", "emulator");
    qputenv("BRONTAFLEX_EMULATOR_STATE", state_.filePath("pod").toLocal8Bit());
  }
  void TearDown() override {
    // Unset so later tests, including the help tests outside this fixture, do not pick up this
    // test's emulator settings.
    qunsetenv("BRONTAFLEX_DRIVER");
    qunsetenv("BRONTAFLEX_EMULATOR_STATE");
  }

  // Must match the path given in BRONTAFLEX_EMULATOR_STATE; tests that plant or inspect the store
  // rely on that.
  std::string StatePath() const { return state_.filePath("pod").toStdString(); }
  // The ofstream truncates, so this replaces the whole store with `text`; the emulator reads it on
  // the next run.
  void WriteState(const std::string& text) const { std::ofstream(StatePath()) << text; }
  std::string ReadState() const {
    // If no run has created the file, the stream fails to open and the result is an empty string.
    // The control-name test relies on this to show the POD was never asked.
    std::ifstream file(StatePath());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  // Holds the state file, counters, traces and logs of one test; it is deleted with the fixture,
  // so no test sees another's files.
  QTemporaryDir state_;
};

TEST_F(PodCommandsTest, PodWriteVerifyAndInfoAsThreeRunsShowTheStoredProgram) {
  const TempFile file = F2808Program();
  // The first run finds no state file, so the emulated POD holds no program.
  const CliRun empty = RunCli({"pod-info"});
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(empty.out, "POD Ver: 1.1, No POD File Data\n");

  // The --name given here is what pod-info reports at the end.
  const CliRun write = RunCli({"pod-write", PathOf(file), "--name", "demo", "--erase", "all"});
  ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
  EXPECT_THAT(write.out, HasSubstr("Writing user program in serial flash... 100%\n"));
  // MatchesRegex must match the whole output. The leading "(.|\n)*\n" lets any lines come before,
  // so the Completed line must be the last line, with its time in seconds to two decimals.
  EXPECT_THAT(write.out,
              MatchesRegex("(.|\n)*\nEEPROM Write Completed - [0-9]+\\.[0-9][0-9] sec\n"));
  EXPECT_EQ(write.err, "");

  const CliRun verify = RunCli({"pod-verify", PathOf(file)});
  ASSERT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_THAT(verify.out,
              MatchesRegex("(.|\n)*\nEEPROM Verify Completed - [0-9]+\\.[0-9][0-9] sec\n"));

  const CliRun info = RunCli({"pod-info"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  // The stored name comes back together with a timestamp in year.month.day hour:minute form.
  EXPECT_THAT(info.out, MatchesRegex("POD Ver: 1\\.1, POD File Name: demo \\[when "
                                     "[0-9]{4}\\.[0-9]{2}\\.[0-9]{2} [0-9]{2}:[0-9]{2}\\]\n"));

  // Another device's verify stops at the type check.
  const CliRun other = RunCli({"pod-verify", PathOf(file), "--device", "F2809"});
  // Status 42, PodVerifyFailed in the help, is shared with a mismatch, and the message is the
  // whole of stderr.
  EXPECT_EQ(other.exitCode, 42);
  EXPECT_EQ(other.err, "The selected MCU type is not same in serial flash\n");
}

TEST_F(PodCommandsTest, TargetWriteAndResetOnTheEmulator) {
  const TempFile file = F2808Program();
  // Eight empty words between seven commas are accepted as keys. The run's stderr is not compared,
  // because --csm on the command line prints a warning, as the key-source test shows.
  const CliRun write = RunCli({"target-write", PathOf(file), "--csm", ",,,,,,,"});
  ASSERT_EQ(write.exitCode, 0) << write.out << write.err;
  EXPECT_THAT(write.out, HasSubstr("Erasing Flash Memory... 100%\n"));
  EXPECT_THAT(write.out, HasSubstr("Writing Flash Memory... 100%\n"));
  EXPECT_THAT(write.out,
              MatchesRegex("(.|\n)*\nFlash Write Completed - [0-9]+\\.[0-9][0-9] sec\n"));
  // Eleven is 0% to 100% in steps of ten, so one line per percent or per word would exceed it.
  EXPECT_LE(Count(write.out, "Writing Flash Memory..."), 11u);  // a line per tenth, not per word

  const CliRun reset = RunCli({"target-reset"});
  EXPECT_EQ(reset.exitCode, 0);
  EXPECT_EQ(reset.out, "Target board's reset is successful\n");
}

TEST_F(PodCommandsTest, EachRunTakesTheCounterFurtherAndReportsItsNumber) {
  const TempFile file = F2808Program();
  const QString counter = state_.filePath("counter");
  // The layout matters: misplaced[3] below relies on the --serial value sitting at index 3.
  const QStringList numbered{"target-write",     PathOf(file),     "--serial",
                             "0x3E8010",         "--serial-start", "41",
                             "--serial-counter", counter,          "--json"};
  // The runs share one counter file, so the second run must see what the first left behind.
  for (const int number : {41, 42}) {
    // The first run makes the counter, as it must be asked to.
    const CliRun run =
        RunCli(numbered + (number == 41 ? QStringList{"--serial-counter-new"} : QStringList{}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The number used is reported twice: in the JSON's serialNumber and as a "Serial number N"
    // line on stderr.
    EXPECT_EQ(run.Json()["serialNumber"].toInt(), number);
    EXPECT_THAT(run.err, HasSubstr("Serial number " + std::to_string(number) + "\n"));
  }
  QFile stored(counter);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  // After numbers 41 and 42 the file holds the next one, 43, followed by a newline.
  EXPECT_EQ(stored.readAll(), "43\n");
  stored.close();

  // An address in no section of the file: refused before the counter or the POD is used.
  QStringList misplaced = numbered;
  // The hexadecimal value is accepted without a 0x prefix; the error text shows it as 0x3E9000. It
  // lies past .text's last word, 0x3E812B.
  misplaced[3] = "3E9000";
  const CliRun refused = RunCli(misplaced);
  // Even with --json the refusal is a usage error, reported with outcome "Usage".
  EXPECT_EQ(refused.exitCode, 64);
  EXPECT_EQ(refused.Json()["outcome"].toString(), "Usage");
  EXPECT_THAT(refused.err, HasSubstr("--serial 0x3E9000 lies in no section of the file"));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  // Reopened after the refused run: the counter still holds 43, so the refusal consumed no number.
  EXPECT_EQ(stored.readAll(), "43\n");
}

TEST_F(PodCommandsTest, TargetEraseErasesTheSectorsNamedAndResets) {
  const QString trace = state_.filePath("erase.trace");
  const CliRun erase =
      RunCli({"target-erase", "--device", "F2808", "--erase", "a, C", "--trace", trace});
  ASSERT_EQ(erase.exitCode, 0) << erase.err;
  EXPECT_THAT(erase.out,
              MatchesRegex("(.|\n)*\nFlash Erase Completed - [0-9]+\\.[0-9][0-9] sec\n"));
  QFile file(trace);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  std::string frames;
  // Only trace lines holding " > " are kept; the text after that marker, three characters on, is
  // joined with nothing between.
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.contains(" > ")) {
      frames += line.mid(line.indexOf(" > ") + 3).toStdString();
    }
  }
  // The joined frames are compared as one string, so an added, missing or reordered frame fails
  // the test.
  EXPECT_EQ(frames, "<I><N4><K0********************************><O00><O010001><O010004><R>");
  // Refused forms: a letter the F2808 lacks, an empty item between commas, letters not separated
  // by a comma, and an empty list. Each gets the same message naming the device's range.
  for (const char* sectors : {"E", "A,,B", "AB", ""}) {
    SCOPED_TRACE(sectors);
    const CliRun refused = RunCli({"target-erase", "--device", "F2808", "--erase", sectors});
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_THAT(refused.err,
                HasSubstr("--erase takes all or sector letters of the F2808 (A to D)"));
  }
  // The same letter E is accepted for an F2809, so the allowed sectors depend on --device.
  EXPECT_EQ(RunCli({"target-erase", "--erase", "E", "--device", "F2809"}).exitCode, 0);
}

TEST_F(PodCommandsTest, FailuresExitWithTheirOwnStatusAndMessage) {
  const TempFile file = F2808Program();
  // Three bytes that are not a COFF file, used for the format error.
  const TempFile notCoff({'n', 'o', 't'});
  const QString missing = state_.filePath("missing.out");
  const struct {
    QStringList args;
    int exitCode;
    const char* err;
  } cases[] = {
      {{"target-write", missing}, 11, "The specified COFF file isn't exist\n"},
      {{"pod-write", PathOf(notCoff)}, 2, "The specified file is not COFF format\n"},
      {{"pod-write", PathOf(file), "--csm", "0,0,0,0,0,0,0,0"},
       17,
       "brontaflex-cli: warning: --csm shows the keys to every user of this machine in the "
       "process list; use --csm-file FILE or BRONTAFLEX_CSM\n"
       "CSM Password input is wrong\n"},
      {{"pod-verify", PathOf(file)}, 42, "There is no COFF file data in serial flash\n"},
      // A named serial device that is not there is no POD, and nothing was seen.
      {{"target-reset", "--driver", "tty:" + state_.filePath("no-such-tty")},
       21,
       "No Connection to Brontaflex POD\nseen: no FTDI device\n"},
  };
  // err is compared in full, so each case must print exactly its message lines and nothing more.
  // The --csm case shows the command-line warning printed before the write refuses the zero keys.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(PodCommandsTest, ExpectRefusesAnotherProgramBeforeAnyPodIsUsed) {
  const TempFile file = F2808Program();
  const CliRun info = RunCli({"info", PathOf(file), "--json"});
  // The info run needs no POD; its memoryDigest is the reference each command is checked against.
  const QString digest = info.Json()["memoryDigest"].toString();
  ASSERT_EQ(digest.size(), 64);
  // Sixty-four zero digits are well-formed, so the refusal below is a mismatch (27), not a usage
  // error.
  const QString other(64, '0');
  const QString trace = state_.filePath("trace");
  const QStringList commands{"info", "target-write", "pod-write", "pod-verify"};
  for (const QString& command : commands) {
    SCOPED_TRACE(command.toStdString());
    // info opens no POD, so only the other commands get --trace. A trace file that stays absent
    // shows no driver was set up.
    const QStringList traced = command == "info" ? QStringList() : QStringList{"--trace", trace};
    const CliRun refused = RunCli(QStringList{command, PathOf(file), "--expect", other} + traced);
    EXPECT_EQ(refused.exitCode, 27);
    EXPECT_THAT(refused.err, HasSubstr("The file's memory digest is " + digest.toStdString() +
                                       ", not the expected " + other.toStdString() + "\n"));
    EXPECT_FALSE(QFile::exists(trace)) << "no driver was set up";
    // "1234" is not 64 hexadecimal digits, so --expect itself is refused as bad usage.
    EXPECT_EQ(RunCli({command, PathOf(file), "--expect", "1234"}).exitCode, 64);
  }
  // Checked after all four refused runs: the state file was never created.
  EXPECT_FALSE(QFile::exists(state_.filePath("pod"))) << "the refused pod-write stored nothing";
  for (const QString& command : commands) {
    SCOPED_TRACE(command.toStdString());
    // Upper-case digits name the same digest.
    const CliRun accepted = RunCli({command, PathOf(file), "--expect", digest.toUpper()});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  }
  // On several PODs the file is refused before any of them is used.
  qputenv("BRONTAFLEX_EMULATOR_PODS", "2");
  const CliRun gang =
      RunCli({"target-write", PathOf(file), "--all-pods", "--expect", other, "--json"});
  qunsetenv("BRONTAFLEX_EMULATOR_PODS");
  EXPECT_EQ(gang.exitCode, 27);
  EXPECT_EQ(gang.Json()["outcome"].toString(), "UnexpectedImage");
  // One object, as one log line: the file's, no POD's.
  const QJsonArray pods = gang.Json()["pods"].toArray();
  // The refusal yields one entry, with both POD fields null and the file's digest, because it
  // happens before any POD is chosen.
  ASSERT_EQ(pods.size(), 1);
  EXPECT_TRUE(pods[0]["podSerialNumber"].isNull());
  EXPECT_TRUE(pods[0]["chosenPod"].isNull());
  EXPECT_EQ(pods[0]["file"]["memoryDigest"].toString(), digest);
}

TEST_F(PodCommandsTest, TheRunReportNamesTheBytesReadAndWhatTheyPutInMemory) {
  const TempFile file = F2808Program();
  QFile bytes(PathOf(file));
  ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
  // The hash of the file's raw bytes. It differs in kind from memoryDigest, which comes from the
  // info run and describes the loaded memory.
  const QString fileSha256 =
      QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256).toHex();
  const QString memoryDigest =
      RunCli({"info", PathOf(file), "--json"}).Json()["memoryDigest"].toString();
  // Each command that reads the file reports both values, and they must equal the ones computed
  // here.
  for (const char* command : {"target-write", "pod-write", "pod-verify"}) {
    SCOPED_TRACE(command);
    const CliRun run = RunCli({command, PathOf(file), "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject reported = run.Json()["file"].toObject();
    EXPECT_EQ(reported["sha256"].toString(), fileSha256);
    EXPECT_EQ(reported["memoryDigest"].toString(), memoryDigest);
  }
}

TEST_F(PodCommandsTest, WhatIsNoFileIsRefusedAtOnce) {
  const QString fifo = state_.filePath("fifo");
  // Opening a FIFO for reading blocks until a writer appears, so a reader that does not check the
  // file's type would hang here.
  ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // Holes only: it takes no room, and reading it whole would take seconds.
  const QString huge = state_.filePath("huge.out");
  // Creates the file empty; the resize then makes it 3 << 30 bytes, 3 GiB, which the message
  // states as 3072 MiB.
  std::ofstream{huge.toStdString()};
  std::filesystem::resize_file(huge.toStdString(), uint64_t{3} << 30);
  const struct {
    QString path;
    const char* what;
  } cases[] = {
      {"/dev/zero", "a device"},
      {fifo, "a FIFO"},
      {state_.path(), "a directory"},
      {huge, "3072 MiB, more than the 256 MiB any program for the C28x needs"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"info", "target-write", "pod-write", "pod-verify"}) {
      SCOPED_TRACE(std::string(command) + " " + c.what);
      // Killed after 10 s: a read that never ends fails here instead of hanging.
      const CliRun run = RunCli({command, c.path, "--json"}, 10000);
      // Status 1 is OpenFailed in info's help; the cause is given in parentheses in the JSON
      // message.
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_THAT(run.Json()["message"].toString().toStdString(),
                  HasSubstr(std::string("Fail to open specified file (") + c.what + ")"));
    }
  }
}

TEST_F(PodCommandsTest, BadOptionValuesAreUsageErrors) {
  const TempFile file = F2808Program();
  // Each case gives the text its stderr must contain. Keys are hexadecimal, as "ffff" passes in
  // the key-file test, so 12345 is too large for a word. A serial start of 65536 is one past
  // 65535, the most one word holds.
  const struct {
    QStringList args;
    std::string says;
  } cases[] = {
      {{"target-write", PathOf(file), "--erase", "some"}, "--erase takes intelligent or all"},
      {{"target-write", PathOf(file), "--csm", "1,2,3,4,5,6,7"}, "--csm takes eight key words"},
      {{"pod-write", PathOf(file), "--csm", "1,2,3,4,5,6,7,12345"}, "--csm takes eight key words"},
      {{"pod-write", PathOf(file), "--csm", "1,2,3,4,5,6,7,8,9"}, "--csm takes eight key words"},
      {{"pod-write", PathOf(file), "--csm", "1,2,3,4,5,6,7,g"}, "--csm takes eight key words"},
      {{"pod-verify", PathOf(file), "--device", "F2807"}, "unknown device F2807"},
      {{"pod-info", "--driver", "usb"}, "Unknown driver \"usb\""},
      {{"pod-write", PathOf(file), "--name", "\x1b[2J"}, "--name takes text without control"},
      {{"pod-write", PathOf(file), "--name", "a\tb"}, "--name takes text without control"},
      {{"pod-info", "--pod", "\x1b[2J"}, "--pod takes text without control"},
      {{"target-reset", "--pod", "BFX00001", "--pod", "a\xc2\x9b"},
       "--pod takes text without control"},
      {{"target-write"}, "missing FILE"},
      {{"pod-write", PathOf(file), "--serial", "3E8000"},
       "--serial is refused: the POD copies one program to every target it programs"},
      {{"target-write", PathOf(file), "--serial", "3E8000"}, "--serial needs --serial-start N"},
      {{"target-write", PathOf(file), "--serial-counter", "c"}, "--serial-counter needs --serial"},
      {{"target-write", PathOf(file), "--serial", "3E8000", "--serial-start", "1",
        "--serial-counter", ""},
       "option --serial-counter takes a file name, not an empty one"},
      {{"target-write", PathOf(file), "--serial", "3E8000", "--serial-start", "1",
        "--serial-counter-new"},
       "--serial-counter-new needs --serial-counter FILE"},
      {{"pod-info", "--log", ""}, "option --log takes a file name, not an empty one"},
      {{"target-reset", "--trace", ""}, "option --trace takes a file name, not an empty one"},
      {QStringList{"pod-info"} + SixtyFivePods(),
       "65 PODs are more than one run takes (at most 64)"},
      {{"target-write", PathOf(file), "--serial", "3E80G0", "--serial-start", "1"},
       "--serial takes a word address in hexadecimal"},
      {{"target-write", PathOf(file), "--serial", "3E8000", "--serial-start", "65536"},
       "--serial-start 65536 does not fit in 1 word (at most 65535)"},
      {{"target-write", PathOf(file), "--serial", "3E8000", "--serial-start", "0x1000000000"},
       "--serial-start takes a number"},
      {{"target-write", PathOf(file), "--serial", "3E8000", "--serial-start", "1", "--serial-width",
        "4"},
       "--serial-width takes 1 or 2, not 4"},
      {{"target-write", PathOf(file), "--serial", "3E8000", "--serial-start", "1", "--serial-step",
        "0"},
       "--serial-step takes a number from 1 on"},
  };
  // Every case is a usage error, 64, and stdout stays empty, so nothing is printed before the
  // refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_THAT(run.err, HasSubstr(c.says));
    EXPECT_EQ(run.out, "");
  }
}

// The keys come from a file only its owner may use: all eight zero words are
// refused by the write itself (17), which shows that they were read; erased
// words pass. Any other file is a usage error that names it.
TEST_F(PodCommandsTest, KeysFromAFileOnlyItsOwnerMayUse) {
  const TempFile file = F2808Program();
  // A null text with non-empty perms makes a directory; with empty perms nothing is made, for the
  // missing case.
  const struct {
    const char* name;
    const char* text;  // null: no file
    std::filesystem::perms perms;
    int exitCode;
    const char* says;
  } cases[] = {
      {"zero-keys", "0,0,0,0,0,0,0,0\n", std::filesystem::perms::owner_read, 17,
       "CSM Password input is wrong"},
      {"one-a-line", "ffff\r\nFFFF\r\n\n ffff\nffff\nffff\nffff\nffff\n", kOwnerOnly, 0,
       "Flash Write Completed"},
      {"blanks-and-commas", "FFFF FFFF\tffff  ffff , ffff,ffff\nFFFF FFFF\n", kOwnerOnly, 0,
       "Flash Write Completed"},
      {"nine-on-a-line", "1 2 3 4 5 6 7 8 9", kOwnerOnly, 64, "holds no eight key words"},
      {"group-readable", "0,0,0,0,0,0,0,0", kOwnerOnly | std::filesystem::perms::group_read, 64,
       "may be read or written by others (mode 0640); make it its owner's alone: chmod 600"},
      {"world-writable", "0,0,0,0,0,0,0,0", kOwnerOnly | std::filesystem::perms::others_write, 64,
       "(mode 0602)"},
      {"seven-keys", "1,2,3,4,5,6,7", kOwnerOnly, 64, "holds no eight key words"},
      {"nine-lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", kOwnerOnly, 64, "holds no eight key words"},
      {"bad-word", "1,2,3,4,5,6,7,12345", kOwnerOnly, 64, "holds no eight key words"},
      {"a-directory", nullptr, kOwnerOnly | std::filesystem::perms::owner_exec, 64,
       "is not a regular file"},
      {"missing", nullptr, {}, 64, "cannot read the CSM key file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = state_.filePath(c.name).toStdString();
    // Permissions are set after writing, so owner_read alone still lets the test create the file.
    if (c.text != nullptr) {
      std::ofstream(path) << c.text;
      std::filesystem::permissions(path, c.perms);
    } else if (c.perms != std::filesystem::perms{}) {
      // owner_exec is included so the directory is usable; the CLI still refuses it as not a
      // regular file.
      std::filesystem::create_directory(path);
      std::filesystem::permissions(path, c.perms);
    }
    const CliRun run =
        RunCli({"target-write", PathOf(file), "--csm-file", QString::fromStdString(path)});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Success is announced on stdout and refusals on stderr, so the two are searched together.
    EXPECT_THAT(run.out + run.err, HasSubstr(c.says));
    // A key file, whatever its fate, never brings the warning that --csm on the command line does.
    EXPECT_THAT(run.err, testing::Not(HasSubstr("warning")));
  }
}

// The command line before the file before the environment, the file and the
// command line never both, and only the command line warns.
TEST_F(PodCommandsTest, KeysFromTheEnvironmentGiveWayToTheFileAndTheCommandLine) {
  const TempFile file = F2808Program();
  const std::string erasedKeys = state_.filePath("erased").toStdString();
  // Eight erased words, which the write accepts. BRONTAFLEX_CSM, set next, holds zero keys, which
  // the write refuses with 17. Each run's status thus shows which source won.
  std::ofstream(erasedKeys) << ",,,,,,,";
  std::filesystem::permissions(erasedKeys, kOwnerOnly);
  const QString keyFile = QString::fromStdString(erasedKeys);
  qputenv("BRONTAFLEX_CSM", "0,0,0,0,0,0,0,0");
  // Only the environment gives keys here, so the zero keys reach the write and it refuses them.
  const CliRun fromEnvironment = RunCli({"pod-write", PathOf(file)});
  const CliRun fromFile = RunCli({"pod-write", PathOf(file), "--csm-file", keyFile});
  const CliRun typed = RunCli({"pod-write", PathOf(file), "--csm", ",,,,,,,"});
  const CliRun both =
      RunCli({"pod-write", PathOf(file), "--csm", ",,,,,,,", "--csm-file", keyFile});
  // Only two words. With no other source on the command line, the environment value is checked and
  // refused as bad usage.
  qputenv("BRONTAFLEX_CSM", "1,2");
  const CliRun badEnvironment = RunCli({"target-write", PathOf(file)});
  qunsetenv("BRONTAFLEX_CSM");

  EXPECT_EQ(fromEnvironment.exitCode, 17);
  EXPECT_EQ(fromEnvironment.err, "CSM Password input is wrong\n");
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  // The file outranks the environment, and unlike --csm it prints no warning.
  EXPECT_EQ(fromFile.err, "");
  EXPECT_EQ(typed.exitCode, 0) << typed.err;
  EXPECT_EQ(typed.err,
            "brontaflex-cli: warning: --csm shows the keys to every user of this machine in the "
            "process list; use --csm-file FILE or BRONTAFLEX_CSM\n");
  EXPECT_EQ(both.exitCode, 64);
  // --csm outranks both other sources, yet it may not be combined with --csm-file.
  EXPECT_THAT(both.err, HasSubstr("--csm and --csm-file cannot be used together"));
  EXPECT_EQ(badEnvironment.exitCode, 64);
  EXPECT_THAT(badEnvironment.err, HasSubstr("BRONTAFLEX_CSM takes eight key words"));
}

TEST_F(PodCommandsTest, AMissingDriverIsReportedOnce) {
  const CliRun run = RunCli({"pod-info", "--driver", "d2xx"});
  // Without the vendor library (the usual case here) the driver cannot load;
  // with it, no POD is attached.
  ASSERT_TRUE(run.exitCode == 20 || run.exitCode == 21) << run.exitCode << run.err;
  // Status 20 is the missing-library case; with 21 there is nothing more to check.
  if (run.exitCode == 20) {
    // Once, then why and where the library was looked for.
    EXPECT_THAT(run.err,
                testing::MatchesRegex("Fail to load FTD2XX.DLL\ncause: load the d2xx driver: "
                                      "[^\n]*libftd2xx.so[^\n]*looked for in[^\n]*\n"));
  }
  // list says the same, not that no device is there.
  const CliRun list = RunCli({"list", "--driver", "d2xx"});
  // list is checked only when the library is missing. It must then name the missing driver instead
  // of claiming no device.
  if (run.exitCode == 20) {
    EXPECT_EQ(list.exitCode, 20);
    EXPECT_THAT(list.err, testing::StartsWith("d2xx: the driver is missing: libftd2xx.so"));
    EXPECT_THAT(list.err, testing::Not(testing::HasSubstr("No FTDI device")));
  }
}

// On the emulated PODs every check passes; --json gives each check as an object.
TEST_F(PodCommandsTest, DoctorPassesOnTheEmulatorAndGivesEachCheckInJson) {
  // Two emulated PODs, so doctor has two of each per-POD check. The variable is removed once the
  // four runs are done.
  qputenv("BRONTAFLEX_EMULATOR_PODS", "2");
  const CliRun text = RunCli({"doctor", "--device", "F2808"});
  // Without --device the target check is a warning, yet the exit status is still 0.
  const CliRun unchecked = RunCli({"doctor"});
  const CliRun json = RunCli({"doctor", "--json"});
  // An unknown driver name is bad usage for doctor too.
  const CliRun unknown = RunCli({"doctor", "--driver", "serial"});
  qunsetenv("BRONTAFLEX_EMULATOR_PODS");
  EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
  EXPECT_THAT(text.out, HasSubstr("ok    target BFX00002: an F2808 started its SCI boot\n"
                                  "ok    target reset BFX00002: the target was reset\n"));
  EXPECT_THAT(text.out, testing::EndsWith("Everything a write needs is in place\n"));
  // Without the device the POD's answer to a reset is all there is: no proof of a board.
  EXPECT_EQ(unchecked.exitCode, 0) << unchecked.out << unchecked.err;
  EXPECT_THAT(unchecked.out, HasSubstr("warn  target BFX00001: not checked"));
  EXPECT_THAT(unchecked.out, testing::EndsWith("Everything a write needs is in place, the target "
                                               "aside: run doctor --device NAME to check it\n"));
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const QJsonObject object = json.Json();
  EXPECT_EQ(object["command"].toString(), "doctor");
  EXPECT_TRUE(object["passed"].toBool());
  const QJsonArray checks = object["checks"].toArray();
  // Thirteen entries: one for the driver, two for the PODs seen, and five for each of the two
  // PODs.
  ASSERT_EQ(checks.size(), 1 + 2 + 2 * 5);  // the driver, each POD seen, five checks a POD
  // Index 5 falls among BFX00001's checks, after the driver and the two PODs-seen entries at 0 to
  // 2.
  const QJsonObject firmware = checks[5].toObject();
  EXPECT_EQ(firmware["check"].toString(), "firmware");
  EXPECT_EQ(firmware["subject"].toString(), "BFX00001");
  EXPECT_EQ(firmware["status"].toString(), "ok");
  EXPECT_EQ(firmware["detail"].toString(), "1.1");
  EXPECT_EQ(firmware["fix"].toString(), "");
  EXPECT_EQ(unknown.exitCode, 64);
}

TEST_F(PodCommandsTest, AStoredNameIsShownWithoutItsControlBytes) {
  // "\x1b[31mA" and 14:05 on 20 December 2006.
  WriteState("brontaflex-pod-store 1\ntag 1B5B33316D41000007D60C140E05\n");
  const CliRun info = RunCli({"pod-info"});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  // The escape byte is printed as the four characters \x1b, so the stored name cannot act on the
  // terminal.
  EXPECT_EQ(info.out, "POD Ver: 1.1, POD File Name: \\x1b[31mA [when 2006.12.20 14:05]\n");
}

TEST_F(PodCommandsTest, ANameFromTheFileIsRefusedAsATypedOneIs) {
  // The file name itself carries control bytes, and without --name pod-write takes the POD name
  // from it.
  const QString evil = state_.filePath("evil\x1b]0;.out");
  ASSERT_TRUE(QFile::copy(PathOf(F2808Program()), evil));
  const CliRun write = RunCli({"pod-write", evil});
  // Status 19 is refused before the POD is asked; stdout carries none of the name's escape byte
  // either.
  EXPECT_EQ(write.exitCode, 19);
  EXPECT_EQ(write.err, "The POD file name holds a control character\n");
  EXPECT_EQ(write.out.find('\x1b'), std::string::npos) << write.out;
  EXPECT_EQ(ReadState(), "");  // the POD was never asked
  // A name given with --name stores the same program.
  EXPECT_EQ(RunCli({"pod-write", evil, "--name", "good"}).exitCode, 0);
}

TEST_F(PodCommandsTest, AStoreThatCannotBeKeptFailsAtItsFirstWrite) {
  ASSERT_TRUE(QDir(state_.path()).mkdir("pod"));  // the state path is a folder
  const TempFile file = F2808Program();
  const CliRun write = RunCli({"pod-write", PathOf(file)});
  // Status 41: the run fails at the POD's first store instead of reporting success.
  EXPECT_EQ(write.exitCode, 41);
  // The POD refused the first record it could not keep.
  EXPECT_THAT(write.err, testing::StartsWith("Fail to write user program in serial flash\n"
                                             "cause: store the record of section 0: wrong reply"));
  EXPECT_THAT(write.out, testing::Not(HasSubstr("Completed")));
}

TEST_F(PodCommandsTest, APodInUseByAnotherProcessIsRefusedByName) {
  const std::string path = StatePath();
  // The lock is held by this test process, so the message must name this process's pid.
  StateLock held(path);
  std::string why;
  ASSERT_TRUE(held.TryLock(why)) << why;
  const CliRun info = RunCli({"pod-info"});
  EXPECT_EQ(info.exitCode, 24);
  EXPECT_EQ(info.err,
            "Port busy: " + path + " is in use by process " + std::to_string(getpid()) + "\n");
  // Once released, the same store is usable again.
  held.Unlock();
  EXPECT_EQ(RunCli({"pod-info"}).exitCode, 0);
}

TEST_F(PodCommandsTest, ALockFileThatCannotBeOpenedRefusesThePod) {
  // The lock lives next to the state file, with .lock appended.
  const std::string lock = StatePath() + ".lock";
  const TempFile file = F2808Program();
  const struct {
    const char* name;
    std::function<bool()> plant;
    const char* why;
  } cases[] = {
      {"a dangling link", [&] { return symlink((lock + ".gone").c_str(), lock.c_str()) == 0; },
       "Too many levels of symbolic links"},
      {"a folder", [&] { return QDir().mkdir(QString::fromStdString(lock)); }, "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.plant());
    const CliRun write = RunCli({"pod-write", PathOf(file)});
    EXPECT_EQ(write.exitCode, 24);
    EXPECT_EQ(write.err, "Port busy: the lock file " + lock + " cannot be opened: " + c.why + "\n");
    EXPECT_THAT(write.out, testing::Not(HasSubstr("Completed")));
    // Removes the planted link or empty directory so the next case starts with no lock file.
    ASSERT_TRUE(std::filesystem::remove(lock));
  }
}

// The whole of an F2809's flash but its last sector: a store that takes a while.
TempFile LargeF2809Program() {
  // 0x1F000 words, 126,976 of them, from 0x3D8000 run to 0x3F6FFF, so the store takes long enough
  // to be signalled mid-way.
  return TempFile(CoffWriter()
                      .Add(".text", 0x3D8000, std::vector<uint16_t>(0x1F000, 0x5AA5))
                      .Add("codestart", 0x3F7FF6, {0x0040, 0x8000})
                      .Build());
}

TEST_F(PodCommandsTest, SignalDuringAStoreAbandonsItClosesAndExits) {
  const TempFile large = LargeF2809Program();
  // The run log has the stopped run's line all the same.
  const QString log = state_.filePath("run.log");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("BRONTAFLEX_LOG", log);
  // Each expected status is 128 plus the signal number: SIGINT is 2, giving 130, and SIGTERM is
  // 15, giving 143.
  for (const auto& [signal, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(signal);
    // Removed for each signal, so the one-line check below sees only that run's log.
    QFile::remove(log);
    QProcess store;
    store.setProcessEnvironment(environment);
    store.start(QStringLiteral(BFX_CLI_PATH), {"pod-write", PathOf(large), "--device", "F2809"});
    QByteArray out;
    // Reads until the progress line appears, so the signal lands during the store.
    // waitForReadyRead times out after 10 s and ends the loop, and the assert below then fails.
    while (!out.contains("Writing user program in serial flash") && store.waitForReadyRead(10000)) {
      out += store.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("Writing user program in serial flash")) << out.toStdString();
    ASSERT_EQ(kill(static_cast<pid_t>(store.processId()), signal), 0);
    ASSERT_TRUE(store.waitForFinished(10000));
    out += store.readAllStandardOutput();
    // A normal exit with the status above shows the CLI caught the signal and exited, rather than
    // being killed by it.
    EXPECT_EQ(store.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(store.exitCode(), exitCode);
    EXPECT_EQ(store.readAllStandardError().toStdString(), "Interrupted\n");
    EXPECT_FALSE(out.contains("Completed")) << out.toStdString();
    // The POD was told to drop the half-written copy: it holds nothing now.
    EXPECT_EQ(ReadState(), "brontaflex-pod-store 1\n");
    QFile logged(log);
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = logged.readAll().split('\n');
    // "line\n" split at newlines gives two items, the second empty, so two means exactly one
    // complete line.
    ASSERT_EQ(lines.size(), 2);  // one line, and nothing after its newline
    const QJsonObject line = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(line["command"].toString(), "pod-write");
    EXPECT_EQ(line["outcome"].toString(), "Interrupted");
    EXPECT_EQ(line["exitStatus"].toInt(), exitCode);
    EXPECT_EQ(line["device"].toString(), "F2809");
  }
  // A following write succeeds, so the stopped run left no lock or half store in the way.
  const TempFile file = F2808Program();
  const CliRun next = RunCli({"pod-write", PathOf(file)});
  EXPECT_EQ(next.exitCode, 0) << next.err;
}

// Runs brontaflex-cli with its standard output a pipe that nobody reads any
// more, as `| head -1` leaves it once head has ended; stderr goes to `errPath`.
// Returns the wait status.
int RunIntoClosedPipe(const std::vector<std::string>& args, const std::string& errPath) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return -1;
  }
  // With the read end closed before the spawn, no process can ever read the pipe, so the first
  // write to it fails.
  close(pipeEnds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe; stderr goes to errPath, created or truncated with mode
  // 0600.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv[0] is the program path, and the list ends with a null pointer. The casts only satisfy
  // posix_spawn's char* parameters.
  std::vector<char*> argv{const_cast<char*>(BFX_CLI_PATH)};
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The child inherits environ, so the emulator settings from SetUp reach it.
  const int spawned = posix_spawn(&pid, BFX_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its copy of the write end, so the child holds the only one.
  close(pipeEnds[1]);
  int status = -1;
  // -1 stands for both a failed spawn and a failed wait; otherwise the raw wait status is
  // returned.
  if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return status;
}

TEST_F(PodCommandsTest, AClosedPipeEndsTheOperationCleanlyAndFails) {
  const TempFile file = F2808Program();
  const std::string err = state_.filePath("err").toStdString();
  const std::string trace = state_.filePath("trace").toStdString();
  const int status = RunIntoClosedPipe({"pod-write", file.path().string(), "--trace", trace}, err);
  // The CLI must exit by itself with a status, not be ended by the signal a broken pipe raises.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // Status 74 is the write-error status, also used when the trace is cut short.
  EXPECT_EQ(WEXITSTATUS(status), 74);
  std::ifstream errFile(err);
  const std::string errText{std::istreambuf_iterator<char>(errFile), {}};
  EXPECT_EQ(errText, "Interrupted\nbrontaflex-cli: write error: the output was cut short\n");
  // The output was gone before the store began: the POD was pinged and asked
  // nothing more, and the port closed.
  std::ifstream traceFile(trace);
  const std::string traceText{std::istreambuf_iterator<char>(traceFile), {}};
  // Each " > " marks one frame sent. Exactly one is allowed, and the next check requires it to be
  // <I>.
  size_t framesSent = 0;
  for (size_t at = traceText.find(" > "); at != std::string::npos;
       at = traceText.find(" > ", at + 1)) {
    ++framesSent;
  }
  EXPECT_EQ(framesSent, 1u) << traceText;
  EXPECT_THAT(traceText, HasSubstr(" > <I>\n"));
  // No "tag" in the state file: the store was never started.
  EXPECT_EQ(ReadState().find("tag"), std::string::npos) << ReadState();
}

TEST_F(PodCommandsTest, ATraceIsANewFileUnlessReplacingIsAsked) {
  const QString trace = state_.filePath("trace");
  ASSERT_EQ(RunCli({"target-reset", "--trace", trace}).exitCode, 0);
  const CliRun again = RunCli({"target-reset", "--trace", trace});
  EXPECT_EQ(again.exitCode, 64);
  // Refused as bad usage. The message names the existing file and the option that allows replacing
  // it, then points to the command's help.
  EXPECT_EQ(again.err, "brontaflex-cli target-reset: The trace file " + trace.toStdString() +
                           " exists already (--replace-trace replaces it)\n"
                           "Try 'brontaflex-cli target-reset --help' for more information.\n");
  EXPECT_EQ(RunCli({"target-reset", "--trace", trace, "--replace-trace"}).exitCode, 0);
}

TEST_F(PodCommandsTest, ATraceCutShortFailsTheRun) {
  // A file size limit stands in for a full disk; the trace outgrows it, the
  // POD's state (untouched by a target write) does not.
  const TempFile file = F2808Program();
  const QString trace = state_.filePath("trace");
  QProcess run;
  // bash's ulimit -f 2 caps written files at two 1024-byte blocks. The trap ignores SIGXFSZ, so an
  // oversized write fails instead of killing the process. exec then replaces bash with the CLI,
  // which keeps both; "bash" fills $0.
  run.start("bash", {"-c", R"(ulimit -f 2; trap '' XFSZ; exec "$@")", "bash", BFX_CLI_PATH,
                     "target-write", PathOf(file), "--trace", trace, "-q"});
  ASSERT_TRUE(run.waitForFinished(30000));
  // The trace's failure makes the run exit 74, while stdout below still shows the flash write
  // completed.
  EXPECT_EQ(run.exitCode(), 74);
  EXPECT_EQ(
      run.readAllStandardError().toStdString(),
      "brontaflex-cli: write error: the trace file " + trace.toStdString() + " was cut short\n");
  EXPECT_THAT(run.readAllStandardOutput().toStdString(), HasSubstr("Flash Write Completed"));
}

TEST(PodCommandsHelpTest, HelpListsTheExitStatuses) {
  const CliRun run = RunCli({"target-write", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_THAT(run.out, HasSubstr("Usage: brontaflex-cli target-write FILE [--device NAME]"));
  EXPECT_THAT(run.out, HasSubstr("  34  FlashAlgorithmFailed: "));
  EXPECT_THAT(run.out, HasSubstr("  11  FileNotFound: "));
  EXPECT_THAT(run.out, HasSubstr("  24  PortBusy: "));
  EXPECT_THAT(run.out,
              HasSubstr("  130 Interrupted: stopped by Ctrl-C (SIGINT); 143 when by SIGTERM"));
}

// Each string must appear in the help as one contiguous block, line order included.
TEST(PodCommandsHelpTest, ExitStatusesQuoteTheLimitsAndTheReadersCodes) {
  const struct {
    const char* command;
    std::vector<const char*> lines;
  } cases[] = {
      {"info",
       {"\nExit status:\n"
        "  0   the file was read\n"
        "  1   OpenFailed: the file cannot be opened\n",
        "  5   OutOfMemory\n"
        "  6   ImageTooLarge: the sections exceed the 8 MiB program image\n",
        "  64  bad usage\n"}},
      {"pod-write",
       {"\nExit status:\n"
        "  0   done\n"
        "  1-9 the reader refused FILE, as for info\n"
        "  10  NoFileGiven: no COFF file named\n",
        "  14  TooManySections: more than 70 flash sections for the POD\n"
        "  15  DataTooLarge: more than 524,288 bytes of flash data for the POD\n",
        "  64  bad usage, or a driver that cannot be set up\n"}},
      {"pod-verify",
       {"  42  PodVerifyFailed: the POD's copy differs from FILE, or there is none\n"
        "  44  PodVerifyReadFailed: the POD's copy could not be read: the POD stopped answering "
        "or the port went\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CliRun run = RunCli({c.command, "--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* lines : c.lines) {
      EXPECT_THAT(run.out, HasSubstr(lines));
    }
    // A refused file exits with the reader's code, never with FileNotLoaded's.
    EXPECT_THAT(run.out, testing::Not(HasSubstr("FileNotLoaded")));
  }
}

// The exit statuses a command's help lists, as they stand in its first column.
std::vector<std::string> ListedExitStatuses(const std::string& help) {
  std::vector<std::string> statuses;
  // Starts at the heading, which the help must contain. Only lines after it, each starting with
  // two spaces, are taken as statuses.
  std::istringstream lines(help.substr(help.find("\nExit status:\n")));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("  ")) {
      // Takes the text from column 2 up to the next blank: "  1-9 the reader..." gives "1-9" and "
      // 130 Interrupted..." gives "130".
      statuses.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return statuses;
}

// A station's script reads from a command's help which statuses it can
// meet: each command lists those it can end with, and none that it cannot.
TEST(PodCommandsHelpTest, EachCommandListsOnlyTheStatusesItCanEndWith) {
  // Finding, opening and asking the POD, and a run on several.
  const std::string pods = "20 21 22 23 24 25 26";
  const struct {
    const char* command;
    std::string statuses;
  } cases[] = {
      {"target-write", "0 1-9 10 11 13 17 18 " + pods + " 27 28 29 31 32 33 34 35 36 37 130 64 74"},
      {"target-erase", "0 17 " + pods + " 28 29 31 33 34 35 36 130 64 74"},
      {"target-reset", "0 " + pods + " 28 29 33 130 64 74"},
      {"pod-write", "0 1-9 10 11 13 14 15 16 17 18 19 " + pods + " 27 28 29 41 130 64 74"},
      {"pod-verify", "0 1-9 10 11 13 14 15 16 18 " + pods + " 27 28 29 42 44 130 64 74"},
      {"pod-info", "0 " + pods + " 28 29 43 130 64 74"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const CliRun run = RunCli({c.command, "--help"});
    ASSERT_EQ(run.exitCode, 0);
    std::string listed;
    for (const std::string& status : ListedExitStatuses(run.out)) {
      // The statuses are joined in the help's own order, so the comparison checks the order as
      // well, with 130 before 64 and 74.
      listed += (listed.empty() ? "" : " ") + status;
    }
    EXPECT_EQ(listed, c.statuses);
  }
}

// What the commands return when they fail is among what their help lists.
TEST_F(PodCommandsTest, FailuresEndWithAStatusTheirHelpLists) {
  const TempFile file = F2808Program();
  const struct {
    QStringList args;
    int exitCode;
  } cases[] = {
      {{"target-reset", "--pod", "BFX00009"}, 21},
      {{"pod-info", "--all-pods", "--expect-pods", "2"}, 29},
      {{"target-write", "/nonexistent.out"}, 11},
      {{"target-erase", "--device", "F2808", "--csm", "0,0,0,0,0,0,0,0"}, 17},
      {{"pod-verify", PathOf(file)}, 42},
      {{"pod-write", PathOf(file), "--expect", QString(64, '0')}, 27},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::vector<std::string> listed =
        ListedExitStatuses(RunCli({c.args.front(), "--help"}).out);
    // The status a failing run returns must be among those its command's help lists.
    EXPECT_THAT(listed, testing::Contains(std::to_string(run.exitCode)));
  }
}

}  // namespace
