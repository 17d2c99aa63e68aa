// The built window's command line: what it answers without opening a window,
// with a display and without one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

namespace {

using testing::HasSubstr;

// Outcome of one run of the window program. exitCode stays -1 when the process was killed at the
// timeout or ended by a signal, so a case expecting 0 or 64 fails rather than passes.
struct WindowRun {
  int exitCode = -1;  // also when it did not end: a window was opened
  std::string out;
  std::string err;
};

// Runs the built window program with `args` under a fresh temporary config home, so no settings
// saved on the machine reach the run. The two display variables are always removed, so only
// QT_QPA_PLATFORM decides whether a window could open.
WindowRun RunWindow(const QStringList& args, bool display) {
  QTemporaryDir home;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", home.filePath("config"));
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  // With `display`, Qt's offscreen platform gives the program somewhere to open a window. Without
  // it, no platform is set and no display is reachable.
  if (display) {
    env.insert("QT_QPA_PLATFORM", "offscreen");
  } else {
    env.remove("QT_QPA_PLATFORM");
  }
  process.setProcessEnvironment(env);
  process.start(BRONTAFLEX_EXE, args);
  WindowRun run;
  // Still running after ten seconds means a window opened. The process is killed and reaped, and
  // the run keeps exitCode -1 and no output.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput().toStdString();
  run.err = process.readAllStandardError().toStdString();
  return run;
}

TEST(WindowCommandLineTest, HelpVersionAndBadUsageAreAnsweredWithoutAWindow) {
  const struct {
    QStringList args;
    int exitCode;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--version"}, 0, "brontaflex 1.", ""},
      {{"-v"}, 0, "brontaflex 1.", ""},
      {{"--help"}, 0, "--screenshot <FILE>", ""},
      {{"--bogus"}, 64, "", "brontaflex: Unknown option 'bogus'.\nTry 'brontaflex --help'"},
      {{"program.out"}, 64, "", "brontaflex: Unexpected argument 'program.out'."},
      {{"--screenshot"}, 64, "", "Missing value after '--screenshot'."},
  };
  // Each case runs both with and without a display, so the answers must not depend on which one
  // the program finds.
  for (const bool display : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args.join(' ').toStdString() + (display ? " (display)" : " (no display)"));
      const WindowRun run = RunWindow(c.args, display);
      EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
      EXPECT_THAT(run.out, HasSubstr(c.out));
      EXPECT_THAT(run.err, HasSubstr(c.err));
    }
  }
}

// The help names every format the window loads, not COFF alone.
TEST(WindowCommandLineTest, HelpNamesEveryFormat) {
  const WindowRun run = RunWindow({"--help"}, false);
  for (const char* format : {"COFF", "ELF", "Intel HEX", "TI-TXT"}) {
    EXPECT_THAT(run.out, HasSubstr(format));
  }
}

// Qt's own options are taken out before the window's are read.
TEST(WindowCommandLineTest, QtOptionsMayComeFirst) {
  // "-platform offscreen" is Qt's option and comes before the program's own. The version is
  // printed and an unknown option after it still gets 64, so Qt's arguments were stripped first.
  const WindowRun version = RunWindow({"-platform", "offscreen", "--version"}, false);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, HasSubstr("brontaflex 1."));
  const WindowRun bogus = RunWindow({"-platform", "offscreen", "--bogus"}, false);
  EXPECT_EQ(bogus.exitCode, 64);
}

}  // namespace
