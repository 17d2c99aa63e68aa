/*
 * Runs a series of setup checks for reaching a POD and hands each result to a callback as it is
 * found. RunDoctor builds a Doctor whose Run goes through a fixed order. First it loads every
 * backend. Then it checks the FTDI bridges, when the setup can list them, and the ports of each
 * loaded backend. Last, it groups the PODs that the loaded backends list and tries to open each
 * one. loaded_, filled by CheckDrivers, must be ready before any later step, because all of them
 * work only through the loaded backends. Any Fail report sets failed_, which decides the result;
 * afterwards RunDoctor unloads every backend.
 */
#include "ops/Doctor.h"

#include <algorithm>
#include <map>
#include <utility>

#include "image/McuCatalogue.h"
#include "ops/FailureText.h"
#include "ops/SetupAdvice.h"
#include "pod/CsmKeys.h"
#include "pod/PodCommands.h"
#include "pod/PodLink.h"

namespace {

// A POD as the backends see it: by its serial number (its port where it has
// none), with where each backend sees it.
struct SeenPod {
  // The serial number, or the port when the serial number is empty; PodsSeen merges listings that
  // share this key into one POD.
  std::string name;
  std::string serialNumber;
  // One entry per listing, so a POD listed by two backends is tried through each in turn, in
  // loaded order.
  std::vector<std::pair<PortDriver*, PortDetails>> seenBy;
};

bool IsPod(const std::string& description) {
  return description == PodLink::kPodDescription;
}

// The failure's words without the "cause: " that the command line puts first.
std::string CauseText(const FailureCause& cause) {
  const std::string text = DescribeFailure(cause);
  // When the text has no space, find gives npos, and npos + 1 wraps to 0, so the whole text comes
  // back.
  return text.substr(text.find(' ') + 1);
}

class Doctor {
 public:
  // report_ keeps only a reference, so the function passed in must outlive this Doctor; in
  // RunDoctor it is the caller's argument.
  Doctor(DoctorSetup& setup, Clock& clock, const std::function<void(DoctorCheck)>& report)
      : setup_(setup), clock_(clock), report_(report) {}

  bool Run() {
    CheckDrivers();
    if (setup_.usbBridges) {
      CheckBridges(setup_.usbBridges());
    }
    for (PortDriver* driver : loaded_) {
      CheckPorts(*driver);
    }
    for (const SeenPod& pod : PodsSeen()) {
      CheckPod(pod);
    }
    // True only when no check reported Fail; warnings do not change the result.
    return !failed_;
  }

 private:
  void Report(std::string check, std::string subject, CheckStatus status, std::string detail,
              std::string fix = {}) {
    // Once set, failed_ stays set for the rest of the run.
    failed_ = failed_ || status == CheckStatus::Fail;
    report_({std::move(check), std::move(subject), status, std::move(detail), std::move(fix)});
  }

  // Each backend loads, or says why not; a missing one fails only when no
  // other can stand in for it.
  void CheckDrivers() {
    // Every backend is loaded before any is reported, so a backend that fails to load is a Warn
    // when another one loaded and a Fail only when none did.
    for (const auto& backend : setup_.backends) {
      if (backend->Load()) {
        loaded_.push_back(backend.get());
      }
    }
    for (const auto& backend : setup_.backends) {
      const std::string name = backend->Name();
      if (std::ranges::find(loaded_, backend.get()) != loaded_.end()) {
        const std::string from = backend->LoadedFrom();
        Report("driver", name, CheckStatus::Ok, from.empty() ? "loaded" : "loaded from " + from);
        continue;
      }
      const std::string problem = backend->LoadProblem();
      Report("driver", name, loaded_.empty() ? CheckStatus::Fail : CheckStatus::Warn,
             problem.empty() ? "does not load" : problem, MissingDriverFix(name));
    }
  }

  // Matches by Name(), so the argument must be the exact backend name, as in "d2xx".
  bool Loaded(std::string_view backend) const {
    return std::ranges::any_of(loaded_,
                               [&](const PortDriver* driver) { return driver->Name() == backend; });
  }

  // The kernel driver bound to each FTDI bridge, and who may open each POD's
  // USB device (what the D2XX library opens).
  void CheckBridges(const std::vector<UsbBridge>& bridges) {
    for (const UsbBridge& bridge : bridges) {
      std::string subject = bridge.name + " \"" + bridge.description + "\"";
      if (!bridge.serialNumber.empty()) {
        subject += " serial " + bridge.serialNumber;
      }
      const bool pod = IsPod(bridge.description);
      // A bound kernel driver is always Ok. With none bound, the bridge is Ok unless it is a POD
      // and D2XX is not loaded, because then nothing can reach it.
      if (!bridge.kernelDriver.empty()) {
        Report("kernel driver", subject, CheckStatus::Ok,
               bridge.kernelDriver + " holds it: reached as a serial port");
      } else if (!pod || Loaded("d2xx")) {
        Report("kernel driver", subject, CheckStatus::Ok, "none bound: left to the D2XX library");
      } else {
        Report("kernel driver", subject, CheckStatus::Fail,
               "none bound, and the D2XX library is not there to reach it",
               "sudo modprobe ftdi_sio and plug the POD in again, or " + MissingDriverFix("d2xx"));
      }
      // Access is checked only for the POD bridges that the D2XX library would open.
      if (!pod || !Loaded("d2xx")) {
        continue;
      }
      if (bridge.accessProblem.empty()) {
        Report("access", bridge.node, CheckStatus::Ok, "this user may open it (D2XX)");
      } else {
        Report("access", bridge.node, CheckStatus::Warn,
               bridge.accessProblem + ": the D2XX library cannot open it",
               PermissionFix(bridge.group, setup_.installedRules));
      }
    }
  }

  // Who may open each POD's port, and its latency timer, where the backend
  // can tell without opening it.
  void CheckPorts(PortDriver& driver) {
    for (const PortDetails& port : driver.ListPorts()) {
      // Only ports named by a path starting with '/' are checked here; other names have no device
      // node to examine.
      if (!IsPod(port.description) || !port.port.starts_with('/')) {
        continue;
      }
      if (port.accessible) {
        Report("access", port.port, CheckStatus::Ok, "this user may open it");
      } else {
        Report("access", port.port, CheckStatus::Warn, port.accessProblem,
               PermissionFix(port.group, setup_.installedRules));
      }
      // An empty latencyMs means the backend cannot tell, and then nothing is reported. A value of
      // 16, for example, gives a Warn of "16 ms, not 1 ms".
      if (port.latencyMs && *port.latencyMs != 1) {
        Report("latency", port.port, CheckStatus::Warn,
               std::to_string(*port.latencyMs) +
                   " ms, not 1 ms: every reply waits that long unless the open can lower it",
               LatencyFix(setup_.installedRules));
      } else if (port.latencyMs) {
        Report("latency", port.port, CheckStatus::Ok, "1 ms");
      }
    }
  }

  std::vector<SeenPod> PodsSeen() {
    std::vector<SeenPod> pods;
    for (PortDriver* driver : loaded_) {
      for (const PortDetails& port : driver->ListPorts()) {
        if (!IsPod(port.description)) {
          continue;
        }
        const std::string name = port.serialNumber.empty() ? port.port : port.serialNumber;
        // A listing whose name is already present is added to that POD rather than starting a new
        // one.
        auto pod = std::ranges::find(pods, name, &SeenPod::name);
        if (pod == pods.end()) {
          pods.push_back({name, port.serialNumber, {}});
          // The iterator is set afresh after push_back, which may have moved the elements.
          pod = pods.end() - 1;
        }
        pod->seenBy.emplace_back(driver, port);
      }
    }
    // The empty list is still returned, so Run goes on to check no POD.
    if (pods.empty()) {
      Report("pods", "", CheckStatus::Fail, "no POD seen",
             "plug the POD in and check its USB cable; brontaflex-cli list shows every FTDI "
             "device each backend sees");
    }
    for (const SeenPod& pod : pods) {
      std::string where;
      for (const auto& [driver, port] : pod.seenBy) {
        where += (where.empty() ? "seen by " : ", by ") + driver->Name() + " at " + port.port;
      }
      Report("pods", pod.name, CheckStatus::Ok, where);
    }
    return pods;
  }

  // Opens the POD through the first backend that can, pings it and asks it
  // for its firmware version, the line speed and the target's reset.
  void CheckPod(const SeenPod& pod) {
    // Overwritten for each backend that finds the POD but cannot open it, so the last one's reason
    // is reported. It stays empty when no backend finds the POD.
    std::string failure;
    std::string fix;
    for (const auto& [driver, port] : pod.seenBy) {
      PodLink link(*driver, clock_);
      link.LoadDriver();
      link.ChooseSerialNumber(pod.serialNumber);
      if (!link.Find()) {
        continue;
      }
      const OpenStatus opened = PodCommands::OpenPod(link);
      // The first backend that opens the POD ends the loop, so the ping Fail below is reported
      // only when none did.
      if (opened == OpenStatus::Ok) {
        CheckOpenPod(pod, *driver, link);
        return;
      }
      const std::string busy = driver->PortBusy();
      // A port another program holds is named before the link's own failure cause.
      failure = driver->Name() + ": " + (!busy.empty() ? busy : CauseText(link.failure()));
      if (!busy.empty()) {
        fix = "close the program that holds it, then run doctor again";
      } else if (!port.accessible) {
        fix = PermissionFix(port.group, setup_.installedRules);
      } else if (opened == OpenStatus::NoAnswer) {
        fix =
            "the POD is there but does not answer: check that it is powered, then unplug it "
            "and plug it in again";
      } else {
        fix = "unplug the POD and plug it in again";
      }
    }
    Report("ping", pod.name, CheckStatus::Fail, failure, fix);
  }

  void CheckOpenPod(const SeenPod& pod, PortDriver& driver, PodLink& link) {
    const std::string backend = driver.Name();
    Report("ping", pod.name, CheckStatus::Ok, "answers through " + backend);
    // A latency the open could not lower only warns, with the reason the link gives.
    if (link.latencyMs() != 1) {
      Report(
          "latency", pod.name, CheckStatus::Warn,
          std::to_string(link.latencyMs()) + " ms after the open (" + link.latencyProblem() + ")",
          LatencyFix(setup_.installedRules));
    }
    // The open fails when the port keeps another speed and can tell (tty).
    Report("speed", pod.name, CheckStatus::Ok,
           std::to_string(PodLink::kBaudRate) +
               (backend == "tty" ? " baud, read back from the port"
                                 : " baud set; " + backend + " cannot read it back"));
    PodCommands commands(link, {kDefaultMcuType, kErasedCsmKeys});
    // A version of 0 counts as no answer. Otherwise it is shown as tens and units, so 23 reads
    // "2.3".
    if (commands.QueryVersion() && commands.podVersion() != 0) {
      Report("firmware", pod.name, CheckStatus::Ok,
             std::to_string(commands.podVersion() / 10) + "." +
                 std::to_string(commands.podVersion() % 10));
    } else {
      Report("firmware", pod.name, CheckStatus::Fail, CauseText(link.failure()),
             "the POD answers its ping but not its version: unplug it and plug it in again");
    }
    // The target check runs on the same open link before the reset command, and the link is closed
    // only after both.
    CheckTarget(pod, link);
    if (commands.ResetTarget()) {
      Report("target reset", pod.name, CheckStatus::Ok, "the target was reset");
    } else {
      Report("target reset", pod.name, CheckStatus::Fail, CauseText(link.failure()),
             "check the target board's power and the cable between the POD and the target");
    }
    link.Close();
  }

  // A POD answers its reset with no board behind it; only the device itself
  // can answer the start of its SCI boot.
  void CheckTarget(const SeenPod& pod, PodLink& link) {
    // With no device named, the POD alone cannot prove that a board is there, so the target check
    // only warns.
    if (!setup_.device) {
      Report("target", pod.name, CheckStatus::Warn,
             "not checked: the POD answers a reset with no board behind it",
             "run doctor --device NAME with the device on the board to have it start its SCI "
             "boot");
      return;
    }
    const std::string device(setup_.device->info().name);
    PodCommands commands(link, {*setup_.device, kErasedCsmKeys});
    // It uses the same link as CheckOpenPod but with the named device instead of kDefaultMcuType.
    if (commands.StartSciBoot(false, true)) {
      Report("target", pod.name, CheckStatus::Ok, "an " + device + " started its SCI boot");
    } else {
      Report("target", pod.name, CheckStatus::Fail,
             "no " + device + " started its SCI boot: " + CauseText(link.failure()),
             "check the target board's power, the cable between the POD and the board, and "
             "that the board carries an " +
                 device);
    }
  }

  DoctorSetup& setup_;
  Clock& clock_;
  const std::function<void(DoctorCheck)>& report_;
  std::vector<PortDriver*> loaded_;
  bool failed_ = false;
};

}  // namespace

bool RunDoctor(DoctorSetup& setup, Clock& clock, const std::function<void(DoctorCheck)>& report) {
  Doctor doctor(setup, clock, report);
  const bool passed = doctor.Run();
  // Every backend is unloaded, including those that never loaded, and only after Run has finished
  // with all the links.
  for (const auto& backend : setup.backends) {
    backend->Unload();
  }
  return passed;
}

std::string_view CheckStatusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::Ok:
      return "ok";
    case CheckStatus::Warn:
      return "warn";
    case CheckStatus::Fail:
      return "FAIL";
  }
  // Reached only for a value outside the three enumerators, which is reported as a failure.
  return "FAIL";
}
