// Presets: options kept in an INI file, the one --config names or the user's
// own, under what the command line gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <fstream>

#include "tests/cli/CliRun.h"

namespace {

using testing::HasSubstr;

// The user's own presets live in a folder of the test's, empty unless a case
// puts a file there.
class PresetsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    qputenv("XDG_CONFIG_HOME", home_.filePath("config").toLocal8Bit());
    // These variables are process-wide, so each is set here and cleared again in TearDown to keep
    // them from leaking into other tests.
    qputenv("BRONTAFLEX_DRIVER", "emulator");
    qputenv("BRONTAFLEX_EMULATOR_PODS", "2");
    qputenv("BRONTAFLEX_EMULATOR_STATE", home_.filePath("pod").toLocal8Bit());
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("BRONTAFLEX_DRIVER");
    qunsetenv("BRONTAFLEX_EMULATOR_PODS");
    qunsetenv("BRONTAFLEX_EMULATOR_STATE");
  }

  // Created fresh for each test and removed with everything in it when the fixture goes away.
  QTemporaryDir home_;
};

TEST_F(PresetsTest, OptionsComeFromTheFileUnderTheCommandLine) {
  const QString sample = QStringLiteral(BFX_SAMPLE_PATH);
  const QString named = home_.filePath("station.ini");
  const QString own = home_.filePath("config/brontaflex/cli.ini");
  const struct {
    const char* name;
    const char* text;  // null: no file
    QString path;      // where the file goes
    QStringList args;
    int exitCode;
    const char* says;  // in what the program prints
  } cases[] = {
      {"an option from the file",
       "device = F2809\n",
       named,
       {"info", sample, "--config", named},
       0,
       "Device: F2809\n"},
      {"the command line overrides it",
       "device = F2809\n",
       named,
       {"info", sample, "--config", named, "--device", "F2808"},
       0,
       "Device: F2808\n"},
      {"a command's own section overrides the rest",
       "device = F2801\n[pod-write]\ndevice = F2806\n[info]\ndevice = F2809\n",
       named,
       {"info", sample, "--config", named},
       0,
       "Device: F2809\n"},
      {"another command's option is passed over",
       "; the station\nname = \"line 3\"\n",
       named,
       {"info", sample, "--config", named},
       0,
       "Device: F2808\n"},
      {"a flag",
       "json = true\n",
       named,
       {"info", sample, "--config", named},
       0,
       "\"format\": \"COFF\""},
      {"the command line's flag excludes its opposite",
       "quiet = true\n",
       named,
       {"pod-info", "--config", named, "--pod", "BFX00001", "-v"},
       0,
       "backend: emulator"},
      {"several values for an option given more than once",
       "pod = BFX00001 BFX00002\n",
       named,
       {"pod-info", "--config", named},
       0,
       "BFX00002  0 Done"},
      {"an unknown option",
       "device = F2809\n\n  devcie = F2808\n",
       named,
       {"info", sample, "--config", named},
       64,
       "station.ini:3: unknown option devcie\n"},
      {"an option the section's command does not take",
       "[pod-info]\nname = x\n",
       named,
       {"info", sample, "--config", named},
       64,
       "station.ini:2: unknown option name for pod-info\n"},
      {"a flag set to something else",
       "json = yes\n",
       named,
       {"info", sample, "--config", named},
       64,
       "station.ini:1: json takes true or false"},
      {"a name given on two lines",
       "device = F2809\ndevice = F2808\n",
       named,
       {"info", sample, "--config", named},
       64,
       "station.ini:1: device is given on several lines; give it once"},
      {"options that exclude each other",
       "quiet = true\n; the station\nverbose = true\n",
       named,
       {"pod-info", "--config", named},
       64,
       "station.ini:3: quiet and verbose cannot be used together"},
      {"one POD and every POD",
       "[pod-info]\nall-pods = true\npod = BFX00001\n",
       named,
       {"pod-info", "--config", named},
       64,
       "station.ini:2: pod and all-pods cannot be used together"},
      {"a command's section overrides the opposite outside it",
       "quiet = true\n[pod-info]\nverbose = true\n",
       named,
       {"pod-info", "--config", named, "--pod", "BFX00001"},
       0,
       "backend: emulator"},
      {"keys",
       "[target-write]\ncsm = 1,2,3,4,5,6,7,8\n",
       named,
       {"info", sample, "--config", named},
       64,
       "station.ini:2: the CSM keys never go in a presets file"},
      {"an option two commands take for different things, outside a section",
       "erase = all\n",
       named,
       {"pod-info", "--config", named},
       64,
       "station.ini:1: erase means something else to target-erase than to other commands; give "
       "it in a command's section"},
      {"an option one command refuses, outside a section",
       "serial = 0x3E8000\n",
       named,
       {"pod-info", "--config", named},
       64,
       "station.ini:1: serial means something else to "},
      {"target-erase's sectors, commas and all",
       "[target-erase]\nerase = A,C\ndevice = F2808\n",
       named,
       {"target-erase", "--config", named, "--pod", "BFX00001"},
       0,
       "Flash Erase Completed"},
      {"an empty path",
       "log =\n",
       named,
       {"pod-info", "--config", named},
       64,
       "station.ini:1: log takes a file name, not an empty one"},
      {"a missing file given with --config",
       nullptr,
       named,
       {"info", sample, "--config", home_.filePath("missing.ini")},
       64,
       "cannot read the presets file"},
      {"a folder given with --config",
       nullptr,
       named,
       {"info", sample, "--config", home_.path()},
       64,
       "is not a regular file"},
      {"no file of the user's own", nullptr, own, {"info", sample}, 0, "Device: F2808\n"},
      {"the user's own file", "device = F2809\n", own, {"info", sample}, 0, "Device: F2809\n"},
      {"--config instead of the user's own",
       "device = F2806\n",
       own,
       {"info", sample, "--config", named},
       64,
       "cannot read the presets file"},
  };
  // Cases run in order against the same temporary folder, one program run each.
  for (const auto& c : cases) {
    // Tags any failure with the case's name, since every case shares these few EXPECT lines.
    SCOPED_TRACE(c.name);
    // Both possible files are removed before every case so one case's file never feeds the next.
    // The last case depends on this: it writes only the user's own file but names the absent
    // station.ini, and the expected error shows that --config replaces the user's file rather than
    // falling back to it.
    QFile::remove(named);
    QFile::remove(own);
    if (c.text != nullptr) {
      // The user's own path sits two folders deep under config, which a fresh temporary folder
      // lacks.
      std::filesystem::create_directories(
          std::filesystem::path(c.path.toStdString()).parent_path());
      // The unnamed stream is flushed and closed at the end of this statement, so the file is
      // complete before the program reads it.
      std::ofstream(c.path.toStdString()) << c.text;
    }
    const CliRun run = RunCli(c.args);
    // On a wrong exit code, the program's error output is printed to show why.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Output and errors are joined because a case only needs its text to appear somewhere, and
    // messages such as the flag errors are matched only by their start.
    EXPECT_THAT(run.out + run.err, HasSubstr(c.says));
  }
}

// A station's file names its files beside itself, wherever the command runs
// from; a name is taken whole, its spaces and commas too.
TEST_F(PresetsTest, PathsInTheFileAreTakenFromItsFolder) {
  ASSERT_TRUE(QDir(home_.path()).mkpath("station/logs"));
  ASSERT_TRUE(QDir(home_.path()).mkpath("elsewhere"));
  // The comma and space in this name check that a value is taken whole rather than split.
  const QString absolute = home_.filePath("trace, absolute");
  // The log path is relative and given outside any section, so both commands use it. The trace
  // path is absolute and only target-reset takes it.
  std::ofstream(home_.filePath("station/station.ini").toStdString())
      << "log = logs/run, 2.log\n[target-reset]\ntrace = " << absolute.toStdString() << "\n";
  for (const char* command : {"pod-info", "target-reset"}) {
    SCOPED_TRACE(command);
    // The run starts in the elsewhere folder and reaches the file through a relative --config, so
    // relative names in the file can only come out right if they are read from the file's own
    // folder.
    const CliRun run = RunCli({command, "--pod", "BFX00001", "--config", "../station/station.ini"},
                              30000, home_.filePath("elsewhere"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  QFile log(home_.filePath("station/logs/run, 2.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  // Both runs write to the same log, and two newlines are expected in it once they have finished.
  EXPECT_EQ(log.readAll().count('\n'), 2);
  EXPECT_TRUE(QFile::exists(absolute));
  // An empty elsewhere folder shows that no name from the file was placed relative to the folder
  // the command ran from.
  EXPECT_TRUE(QDir(home_.filePath("elsewhere")).isEmpty());
}

}  // namespace
