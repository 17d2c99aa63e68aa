/*
 * Tests RunDoctor, which runs its checks over the backends in a DoctorSetup and reports each one
 * through a callback as a DoctorCheck, then returns whether the run passed. RunOn gathers those
 * checks into a DoctorRun. A test can then compare the whole list as text with Lines, or look up
 * one check by name and subject with Find. The backends are the emulator, a fake port driver with
 * faults put in, and on Linux a tty driver over a temporary fake sysfs and a pseudo-terminal. Each
 * test builds its own clock and setup, so no state carries over from one case to the next.
 */
#include "ops/Doctor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emulator/EmulatorDriver.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePortDriver.h"

#ifdef __linux__
#include <sys/file.h>
#include <sys/stat.h>

#include "pod/TtyDriver.h"
#include "tests/support/FakeSerialBench.h"
#endif

namespace {

using testing::HasSubstr;
using testing::StartsWith;

// "FAIL ping BFX00001: detail | fix", one string a check, for readable failures.
std::vector<std::string> Lines(const std::vector<DoctorCheck>& checks) {
  // Each check becomes one string, for example "ok pods BFX00001: seen by emulator at #0". The " |
  // " separator is added only when fix is non-empty, so a check with no fix has no trailing bar.
  std::vector<std::string> lines;
  for (const DoctorCheck& check : checks) {
    lines.push_back(std::string(CheckStatusName(check.status)) + " " + check.check + " " +
                    check.subject + ": " + check.detail + (check.fix.empty() ? "" : " | ") +
                    check.fix);
  }
  return lines;
}

// Keeps RunDoctor's verdict apart from the checks, in the order the callback delivered them.
struct DoctorRun {
  bool passed = false;
  std::vector<DoctorCheck> checks;

  // Returns the first check that matches both name and subject, or nullptr when none does. The
  // pointer points into checks, so it is valid only while this run lives and checks is not
  // changed.
  const DoctorCheck* Find(const std::string& check, const std::string& subject) const {
    for (const DoctorCheck& c : checks) {
      if (c.check == check && c.subject == subject) {
        return &c;
      }
    }
    return nullptr;
  }
};

DoctorRun RunOn(DoctorSetup& setup, Clock& clock) {
  DoctorRun run;
  // passed is RunDoctor's own return value, not something worked out from the statuses. The first
  // test shows that a warn in the list still leaves the run passed.
  run.passed = RunDoctor(setup, clock, [&](DoctorCheck check) { run.checks.push_back(check); });
  return run;
}

// The whole list is compared in order. With no device named, the target check can only warn, and
// that warning does not fail the run.
TEST(DoctorTest, OnTheEmulatorEveryCheckPasses) {
  FakeClock clock;
  DoctorSetup setup;
  setup.backends.push_back(std::make_unique<EmulatorDriver>(clock));
  const DoctorRun run = RunOn(setup, clock);
  EXPECT_TRUE(run.passed);
  EXPECT_EQ(Lines(run.checks),
            (std::vector<std::string>{
                "ok driver emulator: loaded",
                "ok pods BFX00001: seen by emulator at #0",
                "ok ping BFX00001: answers through emulator",
                "ok speed BFX00001: 921600 baud set; emulator cannot read it back",
                "ok firmware BFX00001: 1.1",
                "warn target BFX00001: not checked: the POD answers a reset with no board behind "
                "it | run doctor --device NAME with the device on the board to have it start its "
                "SCI boot",
                "ok target reset BFX00001: the target was reset",
            }));
}

// Only the device named can start its SCI boot; the reset is answered anyway.
TEST(DoctorTest, WithTheDeviceNamedTheTargetMustAnswerItsBoot) {
  // Each row sets the emulated board and whether one is attached. The device named is always
  // F2809, so only the first row matches.
  const struct {
    const char* what;
    bool boardAttached;
    McuType board;
    CheckStatus status;
    const char* detail;
  } cases[] = {
      {"the board named", true, kF2809, CheckStatus::Ok, "an F2809 started its SCI boot"},
      {"no board", false, kF2809, CheckStatus::Fail, "no F2809 started its SCI boot: "},
      {"another device", true, kF2808, CheckStatus::Fail, "no F2809 started its SCI boot: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    EmulatorConfig config;
    config.pod.targetMcuType = c.board;
    config.pod.boardAttached = c.boardAttached;
    DoctorSetup setup;
    setup.backends.push_back(std::make_unique<EmulatorDriver>(clock, config));
    // Naming a device turns the target check from the warning seen above into a real check that
    // can fail.
    setup.device = kF2809;
    const DoctorRun run = RunOn(setup, clock);
    // The verdict must follow the target check's status. On a mismatch the whole report is
    // printed.
    EXPECT_EQ(run.passed, c.status == CheckStatus::Ok) << testing::PrintToString(Lines(run.checks));
    const DoctorCheck* target = run.Find("target", "BFX00001");
    ASSERT_NE(target, nullptr) << testing::PrintToString(Lines(run.checks));
    EXPECT_EQ(target->status, c.status);
    EXPECT_THAT(target->detail, StartsWith(c.detail));
    // A fix is expected only on failure. The passing row does not constrain it.
    if (c.status == CheckStatus::Fail) {
      EXPECT_THAT(target->fix, HasSubstr("that the board carries an F2809"));
    }
    // The reset is answered even with no board or the wrong one. So in every row the target check
    // alone decides whether the run passes.
    ASSERT_NE(run.Find("target reset", "BFX00001"), nullptr);
    EXPECT_EQ(run.Find("target reset", "BFX00001")->status, CheckStatus::Ok);
  }
}

// Each row spoils the fake driver in one way and names the single check that must fail, along with
// the start of its detail and part of its fix.
TEST(DoctorTest, EachFaultFailsItsCheckWithAFix) {
  const struct {
    const char* what;
    std::function<void(FakePortDriver&)> setUp;
    const char* check;
    const char* subject;
    const char* detail;
    const char* fix;
  } cases[] = {
      {"no driver loads", [](FakePortDriver& d) { d.loads = false; }, "driver", "fake",
       "does not load", ""},
      {"no POD", [](FakePortDriver& d) { d.devices = {"USB Serial"}; }, "pods", "", "no POD seen",
       "plug the POD in"},
      // The vendor library sees the POD but is refused it (ftdi_sio holds it).
      {"the driver refuses the POD",
       [](FakePortDriver& d) { d.failures["Open serial number"] = kPortNotOpened; }, "ping",
       "FAKE0", "fake: open the port: driver status 3", "unplug the POD and plug it in again"},
      {"the POD is silent", [](FakePortDriver&) {}, "ping", "FAKE0",
       "fake: time-out after 402 ms waiting for the reply to I", "check that it is powered"},
      {"the target does not answer its reset",
       [](FakePortDriver& d) {
         // Ping and version answered, the reset not.
         d.onWrite = [&d](std::string_view frame) {
           // Only these two frames get a reply. Every other frame, the reset among them, gets
           // none, so the reset check times out while the ping and version checks pass.
           if (frame == "\x02I\x03") {
             d.QueueReply("!");
           } else if (frame == "\x02?\x03") {
             d.QueueReply("!QZV11");
           }
         };
       },
       "target reset", "FAKE0", "time-out after 1", "check the target board's power"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    // The driver is set up before it is moved into setup. After the move, only setup owns it.
    auto driver = std::make_unique<FakePortDriver>(clock);
    c.setUp(*driver);
    DoctorSetup setup;
    setup.backends.push_back(std::move(driver));
    const DoctorRun run = RunOn(setup, clock);
    EXPECT_FALSE(run.passed) << testing::PrintToString(Lines(run.checks));
    // For the "no POD" row the subject is empty, since there is no serial number to name.
    const DoctorCheck* check = run.Find(c.check, c.subject);
    ASSERT_NE(check, nullptr) << testing::PrintToString(Lines(run.checks));
    EXPECT_EQ(check->status, CheckStatus::Fail);
    EXPECT_THAT(check->detail, StartsWith(c.detail));
    // HasSubstr with an empty string always matches, so the "no driver loads" row does not
    // constrain the fix.
    EXPECT_THAT(check->fix, HasSubstr(c.fix));
  }
}

// A backend that does not load is only a warning while another reaches the POD.
TEST(DoctorTest, AMissingBackendIsAWarningWhileAnotherReachesThePod) {
  // The backend that does not load comes first and the emulator second. The run still passes
  // because the emulator reaches the POD.
  FakeClock clock;
  auto missing = std::make_unique<FakePortDriver>(clock);
  missing->loads = false;
  DoctorSetup setup;
  setup.backends.push_back(std::move(missing));
  setup.backends.push_back(std::make_unique<EmulatorDriver>(clock));
  const DoctorRun run = RunOn(setup, clock);
  EXPECT_TRUE(run.passed) << testing::PrintToString(Lines(run.checks));
  ASSERT_NE(run.Find("driver", "fake"), nullptr);
  EXPECT_EQ(run.Find("driver", "fake")->status, CheckStatus::Warn);
}

#ifdef __linux__
// The tty backend on a fake sysfs: a POD whose port another program holds, a
// second POD that no kernel driver serves while the D2XX library is missing,
// a latency timer left at 16 ms and nodes this user may not open.
TEST(DoctorTest, OnAFakeSysfsEachProblemHasItsFix) {
  // The pseudo-terminal stands in for the first POD's device node. The fake sysfs's dev/ttyUSB0 is
  // linked to it below.
  PtyPod pod;
  ASSERT_TRUE(pod.ok());
  // The process id in the name keeps separate runs apart. remove_all first clears anything left by
  // an earlier run with the same id.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bfx-doctor-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  FakeSysfs sysfs(root);
  sysfs.AddUsbSerial("ttyUSB0", "1-2", "Brontaflex POD", "BFX00001");
  std::filesystem::create_symlink(pod.devicePath(), root / "dev/ttyUSB0");
  // The second POD exists only as a USB device with no tty. This is why the final expectation
  // finds no "pods" check for it.
  sysfs.UsbDevice("1-3", "Brontaflex POD", "BFX00002");
  // Another program holds the first POD's port.
  const int holder = open(pod.devicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

  SystemClock clock;
  DoctorSetup setup;
  // The user the driver checks access as. For the fake nodes the access check is expected to
  // report Permission denied.
  const TtyDriver::User user{4242, {4242}};
  setup.backends.push_back(
      std::make_unique<TtyDriver>((root / "sys").string(), (root / "dev").string(), user));
  // Each call builds a fresh TtyDriver over the same fake roots and describes the USB bridges it
  // finds there.
  setup.usbBridges = [&] {
    return TtyDriver((root / "sys").string(), (root / "dev").string(), user).DescribeUsbBridges();
  };
  const DoctorRun run = RunOn(setup, clock);
  // The lock is released and the tree removed before any expectation runs, so cleanup happens even
  // when an expectation fails.
  close(holder);
  std::filesystem::remove_all(root);

  EXPECT_FALSE(run.passed);
  // ASSERT_NE inside the lambda returns only from the lambda. A missing check is reported and the
  // remaining expectations still run.
  const auto expect = [&](const char* check, const std::string& subject, CheckStatus status,
                          const std::string& detail, const char* fix) {
    SCOPED_TRACE(std::string(check) + " " + subject);
    const DoctorCheck* found = run.Find(check, subject);
    ASSERT_NE(found, nullptr) << testing::PrintToString(Lines(run.checks));
    EXPECT_EQ(found->status, status);
    EXPECT_THAT(found->detail, HasSubstr(detail));
    EXPECT_THAT(found->fix, HasSubstr(fix));
  };
  // An empty fix argument matches any fix, so only status and detail are checked for passing
  // entries.
  expect("kernel driver", "1-2 \"Brontaflex POD\" serial BFX00001", CheckStatus::Ok,
         "ftdi_sio holds it", "");
  expect("kernel driver", "1-3 \"Brontaflex POD\" serial BFX00002", CheckStatus::Fail,
         "none bound, and the D2XX library is not there", "sudo modprobe ftdi_sio");
  expect("access", (root / "dev/ttyUSB0").string(), CheckStatus::Warn, "Permission denied",
         "sudo usermod -aG");
  expect("latency", (root / "dev/ttyUSB0").string(), CheckStatus::Warn, "16 ms, not 1 ms",
         "udev rule");
  expect("pods", "BFX00001", CheckStatus::Ok, "seen by tty", "");
  expect("ping", "BFX00001", CheckStatus::Fail, "is in use by process " + std::to_string(getpid()),
         "close the program that holds it");
  EXPECT_EQ(run.Find("pods", "BFX00002"), nullptr) << "no port: the tty backend cannot see it";
}
#endif

}  // namespace
