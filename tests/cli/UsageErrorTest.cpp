// A command line the program cannot run gets the one line that is wrong and a
// pointer to the help, never the whole help; a script that asked for JSON
// still gets its object.
#include <gtest/gtest.h>

#include "tests/cli/CliRun.h"

namespace {

// Each case runs the CLI as its own process. It must exit 64, print exactly the two expected lines
// on stderr, and print nothing on stdout.
TEST(UsageErrorTest, OneLineSaysWhatIsWrongAndWhereTheHelpIs) {
  // `err` is the whole of stderr, so any extra help text makes the comparison fail.
  const struct {
    QStringList args;
    const char* err;
  } cases[] = {
      {{},
       "brontaflex-cli: missing command\n"
       "Try 'brontaflex-cli --help' for more information.\n"},
      {{"flash"},
       "brontaflex-cli: unknown command flash\n"
       "Try 'brontaflex-cli --help' for more information.\n"},
      {{"target-write", "f.out", "--bogus"},
       "brontaflex-cli target-write: unknown option --bogus\n"
       "Try 'brontaflex-cli target-write --help' for more information.\n"},
      {{"pod-info", "-q", "-v", "--driver", "emulator"},
       "brontaflex-cli pod-info: --quiet and --verbose cannot be used together\n"
       "Try 'brontaflex-cli pod-info --help' for more information.\n"},
      // Short options bundle.
      {{"pod-info", "-qv", "--driver", "emulator"},
       "brontaflex-cli pod-info: --quiet and --verbose cannot be used together\n"
       "Try 'brontaflex-cli pod-info --help' for more information.\n"},
      {{"pod-info", "-qx"},
       "brontaflex-cli pod-info: unknown option -x\n"
       "Try 'brontaflex-cli pod-info --help' for more information.\n"},
      {{"target-write", "f.out", "--erase"},
       "brontaflex-cli target-write: option --erase needs MODE\n"
       "Try 'brontaflex-cli target-write --help' for more information.\n"},
      {{"target-reset", "--json=yes"},
       "brontaflex-cli target-reset: option --json takes no value\n"
       "Try 'brontaflex-cli target-reset --help' for more information.\n"},
      {{"info", "f.out", "--device", "F2812"},
       "brontaflex-cli info: unknown device F2812 (F2801, F2802, F2806, F2808 or F2809)\n"
       "Try 'brontaflex-cli info --help' for more information.\n"},
      // No file tells the device an erase is for.
      {{"target-erase", "--driver", "emulator"},
       "brontaflex-cli target-erase: needs --device NAME, the device on the board (F2801, "
       "F2802, F2806, F2808 or F2809): the sectors it has depend on it, and there is no file "
       "to tell it\n"
       "Try 'brontaflex-cli target-erase --help' for more information.\n"},
      // What the user typed comes back escaped.
      {{"pod-verify", "--\x1b]0;x"},
       "brontaflex-cli pod-verify: unknown option --\\x1b]0;x\n"
       "Try 'brontaflex-cli pod-verify --help' for more information.\n"},
  };
  // Every case in the table is checked, even after an earlier one fails.
  for (const auto& c : cases) {
    // Names the failing command line in the failure output.
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun run = RunCli(c.args);
    // 64 is the status shared by every usage error in the table, whichever check refused the run.
    EXPECT_EQ(run.exitCode, 64);
    // An exact match also fixes how typed control characters come back escaped, as in the last
    // case.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// With --json, a usage error still prints an object on stdout. Its outcome is Usage and its
// exitCode matches the process status, and it carries a message. It names the command only when
// the first word is a known command; otherwise command is null.
TEST(UsageErrorTest, JsonStillGetsAnObject) {
  const struct {
    QStringList args;
    const char* command;  // null for none
  } cases[] = {
      {{"pod-write", "f.out", "--json", "--erase=some"}, "pod-write"},
      {{"target-reset", "--json", "extra"}, "target-reset"},
      {{"info", "--json"}, "info"},
      {{"nosuchcommand", "--json"}, nullptr},
  };
  // The cases include a bad option value, an extra argument, a missing file and an unknown
  // command.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun run = RunCli(c.args);
    EXPECT_EQ(run.exitCode, 64);
    // A missing or unparsable object leaves these fields empty, so the expectations below fail and
    // print stdout.
    const QJsonObject json = run.Json();
    EXPECT_EQ(json["outcome"].toString(), "Usage") << run.out;
    EXPECT_EQ(json["exitCode"].toInt(), 64);
    EXPECT_FALSE(json["message"].toString().isEmpty());
    // For the unknown command there is no command to name, so null is expected rather than the
    // typed word.
    if (c.command != nullptr) {
      EXPECT_EQ(json["command"].toString(), c.command);
    } else {
      EXPECT_TRUE(json["command"].isNull());
    }
  }
}

}  // namespace
