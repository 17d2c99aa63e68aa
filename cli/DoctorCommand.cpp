// brontaflex-cli doctor: checks the set-up end to end and says the fix for
// each failure, for a technician at a machine where something does not work.
#include <array>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/Commands.h"
#include "cli/DeviceOption.h"
#include "cli/JsonOutput.h"
#include "cli/UsageError.h"
#include "ops/Doctor.h"
#include "ops/DriverSelection.h"
#include "ops/SetupAdvice.h"
#include "pod/Clock.h"
#ifdef __linux__
#include "pod/TtyDriver.h"
#endif

namespace {

// A check failed: a write cannot be made until it is fixed.
constexpr int kExitCheckFailed = 1;

// The --driver text differs by platform because only the Linux build offers the tty backend.
// --device has its own help here rather than kDeviceOption's, because without it doctor checks no
// target at all instead of assuming the default device.
const std::array<CliOption, 3> kOptions{{
#ifdef __linux__
    {"--driver", "NAME",
     "check only this backend: d2xx, tty, tty:/dev/PATH or emulator (default: BRONTAFLEX_DRIVER, "
     "else d2xx and tty)"},
#else
    {"--driver", "NAME",
     "check only this backend: d2xx or emulator (default: BRONTAFLEX_DRIVER, else d2xx)"},
#endif
    {"--device", "NAME",
     "the device on the board: each POD starts its SCI boot to prove the board is there"},
    {"--json", "", "print one JSON object with every check"},
}};

// ordered_json keeps the keys in insertion order, so every check object lists check, subject,
// status, detail and fix in that order. Any status other than Ok or Warn is written as "fail".
nlohmann::ordered_json CheckJson(const DoctorCheck& check) {
  return {
      {"check", check.check},
      {"subject", check.subject},
      {"status", check.status == CheckStatus::Ok     ? "ok"
                 : check.status == CheckStatus::Warn ? "warn"
                                                     : "fail"},
      {"detail", check.detail},
      {"fix", check.fix},
  };
}

// "ok    ping BFX00001: answers through tty", and the fix on a line of its own.
void PrintCheck(const DoctorCheck& check) {
  // The status name is padded, or cut, to exactly six columns, so the check names line up: "ok"
  // becomes "ok    ". The six spaces before "fix:" match that width.
  std::string name(CheckStatusName(check.status));
  name.resize(6, ' ');
  // An empty subject adds nothing, so a check with no subject prints "ok    name: detail" without
  // a stray space.
  std::cout << name << check.check << (check.subject.empty() ? "" : " " + check.subject) << ": "
            << check.detail << '\n';
  if (!check.fix.empty()) {
    std::cout << "      fix: " << check.fix << '\n';
  }
  // Each check is flushed as soon as it is reported, so it shows before the next check runs.
  std::cout.flush();
}

int Run(const CliArgs& args) {
  SystemClock clock;
  // --driver wins over the environment. An empty result from both selects the default backend list
  // below.
  const std::string named = args.Value("--driver").value_or(DriverNameFromEnvironment());
  DoctorSetup setup;
  // setup.device is filled only when --device is given. ReadDeviceOption alone would return the
  // default device, and that would make doctor start a target check the user never asked for.
  if (args.Has("--device")) {
    std::string error;
    setup.device = ReadDeviceOption(args, error);
    if (!setup.device) {
      return ReportUsageError("doctor", error, args.Has("--json"));
    }
  }
#ifdef __linux__
  const std::vector<std::string> names =
      named.empty() ? std::vector<std::string>{"d2xx", "tty"} : std::vector<std::string>{named};
  // The USB bridge listing is set only when the checked backends can use an FTDI bridge: the
  // default list, any tty name, or d2xx. The emulator leaves it unset. The lambda defers building
  // the TtyDriver until RunDoctor calls it.
  if (named.empty() || named.starts_with("tty") || named == "d2xx") {
    setup.usbBridges = [] { return TtyDriver().DescribeUsbBridges(); };
  }
  setup.installedRules = InstalledRules();
#else
  const std::vector<std::string> names =
      named.empty() ? std::vector<std::string>{"d2xx"} : std::vector<std::string>{named};
#endif
  for (const std::string& name : names) {
    // The emulator gets the named device, else the default one, so it can be set up even without
    // --device. A name that cannot be set up ends the run with kExitUsage before any check is
    // made.
    DriverSelection selection = SelectDriver(
        name, clock, EmulatorSetupFromEnvironment(setup.device.value_or(kDefaultMcuType)));
    if (!selection.driver) {
      std::cerr << "brontaflex-cli doctor: " << selection.error << '\n';
      return kExitUsage;
    }
    setup.backends.push_back(std::move(selection.driver));
  }
  const bool json = args.Has("--json");
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  // RunDoctor reports each check through the callback. With --json the checks are gathered for one
  // object at the end; otherwise each one is printed as it comes.
  const bool passed = RunDoctor(setup, clock, [&](const DoctorCheck& check) {
    if (json) {
      checks.push_back(CheckJson(check));
    } else {
      PrintCheck(check);
    }
  });
  const int exitCode = passed ? kExitOk : kExitCheckFailed;
  if (json) {
    std::cout << JsonText(nlohmann::ordered_json{{"command", "doctor"},
                                                 {"passed", passed},
                                                 {"exitCode", exitCode},
                                                 {"checks", checks}})
              << '\n';
  } else {
    // Without --device the summary says the target was left unchecked, because doctor did not try
    // the target.
    std::cout << (!passed        ? "Something a write needs is missing: see the fixes above\n"
                  : setup.device ? "Everything a write needs is in place\n"
                                 : "Everything a write needs is in place, the target aside: "
                                   "run doctor --device NAME to check it\n");
  }
  return exitCode;
}

}  // namespace

const CliCommand kDoctorCommand{
    .name = "doctor",
    .operands = "",
    .minOperands = 0,
    .maxOperands = 0,
    .summary = "check the drivers, the access rights, the PODs and their targets, with fixes",
    .details =
        "Checks in order, one line each (ok, warn or FAIL), with the fix under each\n"
        "warning or failure: which driver backends load and from where; on Linux the\n"
        "kernel driver bound to each FTDI bridge and who may open each POD's USB\n"
        "device and serial port; the latency timer; every POD seen, by serial number;\n"
        "and for each POD the ping, the line speed, the firmware version, the target\n"
        "and its reset (the target is reset). The target is checked only with\n"
        "--device: the POD then starts the SCI boot of that device, which only a board\n"
        "carrying it answers. With --json: one object {\"command\":\n"
        "\"doctor\", \"passed\", \"exitCode\", \"checks\": [...]}, each check with check,\n"
        "subject, status (ok, warn, fail), detail and fix.\n\n"
        "Exit status:\n"
        "  0   everything a write needs is in place (warnings aside)\n"
        "  1   a check failed\n"
        "  64  bad usage, or a driver that cannot be set up\n",
    .options = kOptions,
    .run = Run,
};
