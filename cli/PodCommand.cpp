#include "cli/PodCommand.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/GangRun.h"
#include "cli/Interruption.h"
#include "cli/JsonOutput.h"
#include "cli/PodDrivers.h"
#include "cli/RunReport.h"
#include "cli/Terminal.h"
#include "cli/TerminalUi.h"
#include "cli/UsageError.h"
#include "ops/DriverSelection.h"
#include "ops/RunLog.h"
#include "ops/UserText.h"
#include "resources/Version.h"

namespace {

// Keeps `ui`'s redrawn line within the width of the terminal on `fd`.
void FitToTerminal(TerminalUi& ui, int fd) {
  WatchTerminalSize();
  ui.FitToWidth([fd] { return TerminalColumns(fd); }, TerminalResized);
}

// Appends each entry's line to `log`, when there is one. A line that cannot
// be written is said, and a run that succeeded then exits as an output error.
int LogRun(std::optional<RunLog>& log, const std::vector<RunReport>& reports, int exitCode) {
  if (!log) {
    return exitCode;
  }
  for (const RunReport& report : reports) {
    if (const std::string failure = log->Write(RunLogEntryOf(report)); !failure.empty()) {
      std::cerr << "brontaflex-cli: write error: " << failure << std::endl;
      exitCode = exitCode == kExitOk ? kExitOutputError : exitCode;
    }
  }
  return exitCode;
}

// A run of a POD command whose options were read and whose log is open: what
// each POD runs, the drivers, and where the messages and the outcome go.
struct CommandRun {
  const PodJob& job;
  const PodCommandOptions& options;
  PodDrivers& drivers;
  std::optional<RunLog>& log;
  const std::string& runId;
  // The messages: on stdout, or on stderr when stdout carries the JSON object.
  std::ostream& messages;
  bool tty;
  TerminalUi& ui;

  int UsageError(std::string_view why) const {
    return ReportUsageError(job.command, why, options.json);
  }
  // The run's JSON object, when asked for, and its log lines: one for each
  // report. Returns the exit status, turned into an output error when a line
  // of a run that succeeded could not be written.
  int Report(const RunSummary& summary, const std::vector<RunReport>& reports) {
    if (options.json) {
      std::cout << JsonText(RunJson(job.command, summary, reports)) << std::endl;
    }
    return LogRun(log, reports, summary.exitCode);
  }
};

// The run on `pod` alone (the first POD when empty).
int RunOnOnePod(CommandRun& run, const std::string& pod) {
  // Before any POD is looked for: a file refused, one that is not the one
  // --expect names, or a number without a place in it uses no POD.
  const RunPrograms programs = ReadForPods(run.job, 1, run.ui);
  if (programs.exitCode != 0) {
    run.ui.Finish();
    return run.Report({programs.outcome, programs.exitCode, 0, run.runId},
                      {RefusedRunReport(run.job, programs, pod)});
  }
  DriverSelection selection = run.drivers.ForPod(pod);
  if (!selection.driver) {
    return run.UsageError(selection.error);
  }
  const RunReport report = RunOnPod(run.job, std::move(selection), pod, run.ui, programs, 0);
  const int exitCode = run.drivers.CheckTraces(report.exitCode);
  return run.Report({report.outcome, exitCode, report.result.durationMs, run.runId}, {report});
}

// The run on every POD of `pods` at once.
int RunOnEveryPod(CommandRun& run, const std::vector<std::string>& pods) {
  std::string error;
  std::optional<std::vector<GangPod>> gang = run.drivers.ForEachPod(pods, error);
  if (!gang) {
    return run.UsageError(error);
  }
  const GangResult result =
      RunGang(run.job, std::move(*gang),
              {run.messages, std::cerr, run.tty, run.options.verbosity, StopAsked});
  const int exitCode = run.drivers.CheckTraces(result.exitCode);
  return run.Report({result.outcome, exitCode, result.durationMs, run.runId}, result.reports);
}

// A run with fewer PODs attached than --expect-pods names: said with the PODs
// seen, reported and logged, before any POD is used.
int RefuseMissingPods(CommandRun& run, const std::vector<std::string>& pods, size_t expected) {
  OperationResult refused;
  refused.outcome = OperationOutcome::PodsMissing;
  refused.message = std::to_string(pods.size()) + " of the " + std::to_string(expected) +
                    " PODs expected are attached";
  for (size_t index = 0; index < pods.size(); ++index) {
    refused.message += (index == 0 ? ": " : ", ") + pods[index];
  }
  run.ui.ShowStatus(refused.message, true);
  run.ui.Finish();
  const RunReport report =
      MakeRunReport(std::string(run.job.command), {}, refused, refused.ExitStatus());
  return run.Report({report.outcome, report.exitCode, 0, run.runId}, {report});
}

}  // namespace

int RunPodCommand(std::string_view command, const CliArgs& args, const PodOperation& operation) {
  std::string error;
  const std::optional<PodCommandOptions> options = ReadPodCommandOptions(command, args, error);
  if (!options) {
    return ReportUsageError(command, error, args.Has("--json"));
  }
  // Opened before any POD is used, so that a run is never left out of it.
  const std::string runId = NewRunId();
  std::optional<RunLog> log;
  if (const std::string logPath = args.Value("--log").value_or(LogPathFromEnvironment());
      !logPath.empty()) {
    log.emplace(logPath, BRONTAFLEX_VERSION, runId);
    if (!log->open()) {
      return ReportUsageError(command, log->error(), options->json);
    }
  }

  SystemClock clock;
  PodDrivers drivers(args, clock, options->request.mcuType);
  CatchInterruptions();
  // With --json, stdout carries the object alone and the messages go to stderr.
  const int messagesFd = options->json ? 2 : 1;
  std::ostream& messages = options->json ? std::cerr : std::cout;
  const bool tty = IsTerminal(messagesFd);
  TerminalUi ui(messages, std::cerr, tty, options->verbosity, StopAsked);
  if (tty) {
    FitToTerminal(ui, messagesFd);
  }
  const PodJob job{command, options->request, operation,
                   clock,   options->serial,  options->expectedMemory};
  CommandRun run{job, *options, drivers, log, runId, messages, tty, ui};

  std::vector<std::string> pods = ChosenPods(args);
  if (std::ranges::any_of(pods, HasControlCharacter)) {
    return run.UsageError("--pod takes text without control characters");
  }
  if (options->allPods) {
    OperationResult search;
    pods = drivers.AttachedPods(ui, search, error);
    if (error.empty()) {
      error = TooManyPods(pods.size());
    }
    if (!error.empty()) {
      return run.UsageError(error);
    }
    if (options->expectedPods && pods.size() < *options->expectedPods) {
      return RefuseMissingPods(run, pods, *options->expectedPods);
    }
    if (pods.empty()) {
      ui.ShowEnd(search);
      const RunReport report = MakeRunReport(std::string(command), {}, search, search.ExitStatus());
      return run.Report({report.outcome, report.exitCode, search.durationMs, runId}, {report});
    }
  }
  if (!options->allPods && pods.size() <= 1) {
    return RunOnOnePod(run, pods.empty() ? std::string() : pods.front());
  }
  return RunOnEveryPod(run, pods);
}
