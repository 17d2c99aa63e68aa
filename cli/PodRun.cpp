/*
 * Prepares and runs one operation on the PODs of a run. ReadForPods reads the job's file once for
 * all PODs, checks it against --expect and, with --serial, takes one number per POD from a counter
 * and makes a numbered copy for each. A nonzero exitCode from it means RefusedRunReport is used
 * instead of RunOnPod. Otherwise RunOnPod picks each POD's program and number by its index and
 * turns the result into a report. A caught signal becomes exit status 128 plus its number.
 */
#include "cli/PodRun.h"

#include <chrono>
#include <utility>

#include "cli/ExpectedMemory.h"
#include "cli/Interruption.h"
#include "image/MemoryDigest.h"
#include "ops/PortText.h"
#include "ops/UserText.h"

namespace {

// After the run: which port was the POD's and its latency timer now.
void NotePort(TerminalUi& ui, const ProgrammerOperations& operations) {
  if (const std::optional<PortDetails> port = operations.PodPort()) {
    ui.Note("port: " + PortLine(*port));
  }
}

// Says once who holds the counter's lock, and waits on for it until the user
// asks to stop.
CounterWait CounterWaitShownOn(TerminalUi& ui, const std::string& counter) {
  // `shown` is this wait's own flag, so the status appears on the first call only; `ui` is
  // captured by reference and must outlive the wait.
  return [&ui, counter, shown = false](const std::string& holder) mutable {
    if (!std::exchange(shown, true)) {
      ui.ShowStatus("Waiting for the counter file " + counter +
                        (holder.empty() ? std::string() : ", held by " + holder),
                    false);
    }
    return !StopAsked();
  };
}

}  // namespace

// With --serial, `index` must be below numbered's size; otherwise every POD shares `program`, and
// gets null unless it was read successfully.
const LoadedProgram* RunPrograms::ForPod(size_t index) const {
  if (!numbered.empty()) {
    return &numbered[index];
  }
  return program.outcome == OperationOutcome::Done ? &program : nullptr;
}

std::optional<uint64_t> RunPrograms::NumberOf(size_t index) const {
  return numbers.empty() ? std::nullopt : std::optional<uint64_t>(numbers[index]);
}

RunPrograms ReadForPods(const PodJob& job, size_t podCount, TerminalUi& ui) {
  RunPrograms run;
  // No file: the result stays default with exitCode 0, so PODs run without a program.
  if (job.request.filePath.empty()) {
    return run;
  }
  run.program = LoadProgram(TrimBlanks(job.request.filePath), job.request.mcuType, ui, false);
  OperationOutcome outcome = run.program.outcome;
  run.message = run.program.message;
  // A good read whose memory is not what --expect demands becomes UnexpectedImage, and no POD is
  // used.
  if (outcome == OperationOutcome::Done) {
    if (const std::string unexpected =
            UnexpectedMemory(job.expectedMemory, run.program.memoryDigest);
        !unexpected.empty()) {
      ui.ShowStatus(unexpected, true);
      run.message = unexpected;
      outcome = OperationOutcome::UnexpectedImage;
    }
  }
  if (outcome != OperationOutcome::Done) {
    run.outcome = OutcomeName(outcome, run.program.readResult);
    run.exitCode = OutcomeExitStatus(outcome, run.program.readResult);
    if (outcome == OperationOutcome::Interrupted) {
      run.exitCode = UnlessInterrupted(run.exitCode);
    }
    return run;
  }
  if (!job.serial) {
    return run;
  }
  // The place is checked before any number is taken, so a file that cannot hold one uses up no
  // counter numbers.
  std::string problem = SerialPlaceProblem(*run.program.image, *job.serial);
  if (problem.empty()) {
    run.numbers = TakeSerialNumbers(*job.serial, podCount, problem,
                                    CounterWaitShownOn(ui, job.serial->counterPath));
  }
  if (!problem.empty()) {
    ui.ShowStatus(problem, true);
    run.message = problem;
    // A stop asked during the counter wait counts as Interrupted rather than Usage.
    run.outcome =
        StopAsked() ? OutcomeName(OperationOutcome::Interrupted, ProgramReadResult::Ok) : "Usage";
    run.exitCode = UnlessInterrupted(kExitUsage);
    return run;
  }
  // Each copy gets its own number and digest; if the counter gave 41, 42 and 43, the POD at index
  // 1 writes 42.
  for (const uint64_t number : run.numbers) {
    LoadedProgram numbered = run.program;
    numbered.image = WithSerialNumber(*run.program.image, *job.serial, number);
    // What this target's memory will hold, its number included.
    numbered.memoryDigest = MemoryDigest(*numbered.image);
    run.numbered.push_back(std::move(numbered));
  }
  return run;
}

bool StopAsked() {
  return InterruptingSignal() != 0;
}

int UnlessInterrupted(int exitCode) {
  // SIGINT (2) gives 130; SIGTERM (15) gives 143.
  return InterruptingSignal() != 0 ? 128 + InterruptingSignal() : exitCode;
}

RunReport RefusedRunReport(const PodJob& job, const RunPrograms& programs, std::string pod) {
  return MakeFileRefusedReport(std::string(job.command), std::move(pod), programs.program,
                               programs.outcome, programs.exitCode, programs.message);
}

RunReport RunOnPod(const PodJob& job, DriverSelection selection, const std::string& pod,
                   TerminalUi& ui, const RunPrograms& programs, size_t index) {
  const LoadedProgram* program = programs.ForPod(index);
  const std::optional<uint64_t> serialNumber = programs.NumberOf(index);
  for (const BackendProbe& probe : selection.probes) {
    ui.Note("driver " + probe.backend + (probe.used ? " used: " : " not used: ") + probe.why);
  }
  // `selection` must hold a driver; its name is read here because the next line moves it away.
  ui.Note("backend: " + selection.driver->Name());
  ProgrammerOperations operations(std::move(selection.driver), job.clock, ui);
  operations.SetDriverProbes(std::move(selection.probes));
  // A driver that does not load is reported once, by the operation's connect.
  operations.LoadDriver(false);
  // A port named by its path is the POD, whatever serial number it has.
  operations.ChoosePod(IsPortPath(pod) ? std::string() : pod, true);
  if (program != nullptr) {
    operations.UseProgram(*program);
  }
  if (serialNumber) {
    ui.ShowStatus("Serial number " + std::to_string(*serialNumber), false);
  }
  // The request is passed through, so the operation uses the file already read, checked and
  // numbered.
  OperationResult result = job.operation(operations, job.request);
  ui.ShowEnd(result);
  NotePort(ui, operations);
  ui.Finish();
  ui.SetBusy(false);
  int exitCode = result.ExitStatus();
  if (result.outcome == OperationOutcome::Interrupted) {
    exitCode = UnlessInterrupted(exitCode);
  }
  RunReport report = MakeRunReport(std::string(job.command), pod, std::move(result), exitCode);
  // The report keeps the unnumbered file's digest, even when this POD wrote a numbered copy.
  if (program != nullptr) {
    report.fileMemoryDigest = programs.program.memoryDigest;
  }
  if (serialNumber) {
    NoteSerialNumber(report, *job.serial, *serialNumber);
  }
  return report;
}
