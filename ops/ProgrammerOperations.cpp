/*
 * Carries out the user's operations on one POD through a PodLink built over the given driver. Each
 * public operation passes a step function to Run. Run clears result_, lets the step write its
 * message, warnings and cause into it through Error, Say, Warn and Fail, turns a failure during a
 * requested stop into Interrupted, and adds the driver, the POD's port, the duration and the
 * program used. A typical step runs in this order: it makes sure an image is loaded for the
 * requested device, checks it, takes the CSM keys, warns, calls ConnectPod, and then passes the
 * POD work to RunProcedure. The loaded program (image_, mcuType_, memoryDigest_, imagePath_) is
 * shared state, set only by UseProgram and reused by later operations.
 */
#include "ops/ProgrammerOperations.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <utility>

#include "image/MemoryDigest.h"
#include "ops/SetupAdvice.h"
#include "ops/UserText.h"
#include "pod/ProgramPlans.h"
#include "pod/TargetProgrammer.h"

namespace {

// The operation's outcome for each way the target procedure ends.
constexpr std::pair<TargetWriteResult, OperationOutcome> kTargetWriteOutcomes[] = {
    {TargetWriteResult::Finished, OperationOutcome::Done},
    {TargetWriteResult::SciBootFailed, OperationOutcome::SciBootFailed},
    {TargetWriteResult::RamDownloadFailed, OperationOutcome::RamDownloadFailed},
    {TargetWriteResult::ResetFailed, OperationOutcome::ResetFailed},
    {TargetWriteResult::FlashAlgorithmFailed, OperationOutcome::FlashAlgorithmFailed},
    {TargetWriteResult::FlashInitFailed, OperationOutcome::FlashInitFailed},
    {TargetWriteResult::EraseFailed, OperationOutcome::EraseFailed},
    {TargetWriteResult::ProgramFailed, OperationOutcome::ProgramFailed},
};

// A linear search over the table by its first member. A result without a row maps to
// ProgramFailed, so only Finished ever yields Done.
OperationOutcome TargetWriteOutcome(TargetWriteResult result) {
  const auto pair = std::ranges::find(kTargetWriteOutcomes, result,
                                      &std::pair<TargetWriteResult, OperationOutcome>::first);
  return pair == std::end(kTargetWriteOutcomes) ? OperationOutcome::ProgramFailed : pair->second;
}

// A verify that read the POD's copy and found it differs, or found none, is
// told apart from one that could not read it: a production line rejects the
// POD on the first and tries the link again on the second.
OperationOutcome VerifyOutcome(PodStoreResult result) {
  // The five listed results mean the copy was read. Every other result falls to the default,
  // PodVerifyReadFailed. Done would land there too, but StoreOutcome returns Done before this
  // value is used.
  switch (result) {
    case PodStoreResult::NoStoredProgram:
    case PodStoreResult::McuTypeDiffers:
    case PodStoreResult::SectionCountDiffers:
    case PodStoreResult::SectionsDiffer:
    case PodStoreResult::ProgramDiffers:
      return OperationOutcome::PodVerifyFailed;
    default:
      return OperationOutcome::PodVerifyReadFailed;
  }
}

// How much longer a write of the largest flash, an F2809's, takes when each
// of its programming commands waits `latencyMs` for its reply instead of 1 ms.
uint32_t FullWriteDelaySeconds(uint8_t latencyMs) {
  const McuInfo& largest = kF2809.info();
  const uint32_t replies = (largest.flashLast - largest.flashFirst + 1) / kFlashChunkWords;
  // Each reply waits latencyMs - 1 ms more than at 1 ms, and the sum is truncated to whole
  // seconds. For example, at 16 ms every 1000 replies add 15 s. A latency of 0 or 1 gives 0.
  return replies * (std::max<uint32_t>(latencyMs, 1) - 1) / 1000;
}

// "%.2f sec" of the ticks between the two readings; the counter may wrap between them.
std::string ElapsedText(uint32_t startMs, uint32_t endMs) {
  char text[32];
  // Unsigned subtraction survives a wrap: a start of 0xFFFFFF00 and an end of 0x100 differ by
  // 0x200 = 512 ticks, which prints "0.51 sec".
  std::snprintf(text, sizeof text, "%.2f sec", static_cast<double>(endMs - startMs) * 0.001);
  return text;
}

}  // namespace

// link_ is built from *driver_, so driver_ must come before link_ in the class's declarations.
// Members are initialised in that order, whatever the order of this list.
ProgrammerOperations::ProgrammerOperations(std::unique_ptr<PortDriver> driver, Clock& clock,
                                           OperationsUi& ui, LocalTime localTime)
    : driver_(std::move(driver)),
      clock_(clock),
      ui_(ui),
      localTime_(std::move(localTime)),
      link_(*driver_, clock_) {
  // A stop asked for ends the wait for the POD under way, not only the next step.
  link_.SetStopCheck([this] { return ui_.CancelRequested(); });
  // Except while the POD erases or programs the flash: a reset or a power cut
  // then can leave the password sector unknown and lock the part for good.
  link_.SetStopDeferredHook([this](const std::string& work) {
    // The POD keeps working after the stop; the message names the work being waited on, so the
    // user knows to leave the board powered.
    ui_.ShowStopDeferred(work +
                         ": waiting for the POD to finish; do not reset or power off the board");
  });
}

// The link is closed before the driver is unloaded, because the link talks through that driver.
ProgrammerOperations::~ProgrammerOperations() {
  CloseLink();
  UnloadDriver();
}

bool ProgrammerOperations::LoadDriver(bool showFailure) {
  // With showFailure false, the status line is left to the caller. AttachedPods uses this to
  // report PodNotFound instead of a driver failure.
  if (!link_.LoadDriver()) {
    if (showFailure) {
      Error(OperationOutcomeMessage(OperationOutcome::DriverNotLoaded));
    }
    return false;
  }
  return true;
}

bool ProgrammerOperations::FindPod() {
  if (!link_.Find()) {
    // This reports only through the status line and returns a bool, not an outcome, and sets no
    // failure cause.
    Error(OperationOutcomeMessage(OperationOutcome::PodNotFound));
    return false;
  }
  Say("Connection to Brontaflex POD is successful");
  return true;
}

OperationResult ProgrammerOperations::AttachedPods(std::vector<PortDetails>& pods) {
  return Run(UsesProgram::No, [&] {
    // The list is cleared first, so a driver that fails to load gives an empty list, and the
    // operation fails with PodNotFound and what the ports showed.
    pods.clear();
    if (LoadDriver(false)) {
      pods = link_.AttachedPods();
    }
    return pods.empty() ? FailWithPortsSeen(OperationOutcome::PodNotFound) : OperationOutcome::Done;
  });
}

void ProgrammerOperations::CloseLink() {
  link_.Close();
}

void ProgrammerOperations::UnloadDriver() {
  link_.UnloadDriver();
}

void ProgrammerOperations::Error(std::string_view text) {
  // Each message replaces the last, so result_.message holds whatever was said last; warnings, by
  // contrast, accumulate.
  result_.message = text;
  ui_.ShowStatus(result_.message, true);
}

void ProgrammerOperations::Say(const std::string& text) {
  result_.message = text;
  ui_.ShowStatus(text, false);
}

void ProgrammerOperations::Warn(const std::string& text) {
  result_.warnings.push_back(text);
  ui_.ShowWarning(text);
}

OperationOutcome ProgrammerOperations::Fail(OperationOutcome outcome, const FailureCause& cause) {
  return FailWith(OperationOutcomeMessage(outcome), outcome, cause);
}

OperationOutcome ProgrammerOperations::FailWith(std::string_view message, OperationOutcome outcome,
                                                const FailureCause& cause) {
  Error(message);
  // The cause replaces any cause noted earlier in the same operation.
  result_.cause = cause;
  return outcome;
}

OperationOutcome ProgrammerOperations::LoadProgramFile(const std::string& path, bool addToRecent,
                                                       McuType mcuTypeSelection) {
  LoadedProgram loaded = LoadProgram(path, mcuTypeSelection, ui_, addToRecent);
  const OperationOutcome outcome = loaded.outcome;
  // The message, warnings, path and hash are noted even when the read failed, so the result names
  // the file that was tried.
  result_.message = loaded.message;
  result_.warnings.insert(result_.warnings.end(), loaded.warnings.begin(), loaded.warnings.end());
  result_.filePath = loaded.path;
  result_.fileSha256 = loaded.fileSha256;
  // A missing file changes nothing.
  if (outcome != OperationOutcome::FileNotFound) {
    // Any other outcome replaces the loaded program. A refused or interrupted read therefore
    // leaves no image loaded, and a later operation must read a file again.
    UseProgram(std::move(loaded));
  }
  return outcome;
}

void ProgrammerOperations::UseProgram(LoadedProgram loaded) {
  programName_ = std::move(loaded.programName);
  mcuType_ = loaded.mcuType;
  lastReadResult_ = loaded.readResult;
  fileSha256_ = std::move(loaded.fileSha256);
  memoryDigest_ = std::move(loaded.memoryDigest);
  // imagePath_ keeps the last path that loaded well; EnsureImage re-reads from it when the device
  // changes.
  imageLoaded_ = loaded.outcome == OperationOutcome::Done;
  image_ = std::move(loaded.image);
  if (imageLoaded_) {
    imagePath_ = std::move(loaded.path);
  }
  // This counts every read that got past the existence check, failed ones included.
  ++loadCount_;
}

OperationResult ProgrammerOperations::Load(const std::string& pathText, McuType mcuTypeSelection) {
  return Run(UsesProgram::Yes, [&] {
    // Leading and trailing blanks are trimmed, so a path typed with stray spaces still loads, and
    // an all-blank one counts as none given.
    const std::string path = TrimBlanks(pathText);
    if (path.empty()) {
      Error("Please, specify COFF file to read");
      return OperationOutcome::NoFileGiven;
    }
    return LoadProgramFile(path, true, mcuTypeSelection);
  });
}

void ProgrammerOperations::ChoosePod(std::string serialNumber, bool refuseSeveral) {
  link_.ChooseSerialNumber(std::move(serialNumber));
  // refuseSeveral matters only while no serial number is chosen; ConnectPod checks both.
  refuseSeveralPods_ = refuseSeveral;
}

OperationOutcome ProgrammerOperations::FailWithPortsSeen(OperationOutcome outcome) {
  Error(OperationOutcomeMessage(outcome));
  // The driver in use is asked again for its ports, so the result shows what it sees at the moment
  // of failure.
  NoteWhatWasSeen(driver_->ListPorts());
  return outcome;
}

std::optional<PortDetails> ProgrammerOperations::PodPort() const {
  // This is none when the link never found a POD. Otherwise the port is looked up again among the
  // driver's current ports.
  if (!link_.found()) {
    return std::nullopt;
  }
  for (PortDetails& port : driver_->ListPorts()) {
    if (port.description == PodLink::kPodDescription &&
        (link_.chosenSerialNumber().empty() || port.serialNumber == link_.chosenSerialNumber())) {
      return std::move(port);
    }
  }
  return std::nullopt;
}

void ProgrammerOperations::NoteWhatWasSeen(const std::vector<PortDetails>& ports) {
  std::vector<BackendProbe> passedOver;
  // Only backends the default choice did not use are reported as passed over.
  for (const BackendProbe& probe : probes_) {
    if (!probe.used) {
      passedOver.push_back(probe);
    }
  }
  // "Nothing seen" would be false when another backend saw the POD.
  const bool seenElsewhere = std::ranges::any_of(
      passedOver, [](const BackendProbe& probe) { return !probe.ports.empty(); });
  // When the driver in use saw nothing but a passed-over backend saw ports, portsSeen stays unset,
  // so the report points at that backend instead of saying nothing was seen.
  if (!ports.empty() || !seenElsewhere) {
    result_.portsSeen = ports;
  }
  result_.backendsPassedOver = std::move(passedOver);
}

OperationOutcome ProgrammerOperations::ConnectPod() {
  // An open link is taken as connected and is not pinged again.
  if (link_.isOpen()) {
    return OperationOutcome::Done;
  }
  if (!link_.driverLoaded()) {
    // Why, and where the library was looked for, where the driver can tell.
    FailureCause cause;
    cause.detail = driver_->LoadProblem();
    // The cause gets kind NoDriver only when the driver can say why it failed; otherwise the cause
    // stays as constructed.
    if (!cause.detail.empty()) {
      cause.kind = FailureKind::NoDriver;
      cause.context = "load the " + driver_->Name() + " driver";
    }
    return Fail(OperationOutcome::DriverNotLoaded, cause);
  }
  // For example, with two PODs attached, no serial number chosen and refuseSeveral set, the
  // operation stops here before any port is opened.
  if (refuseSeveralPods_ && link_.chosenSerialNumber().empty() && link_.AttachedPods().size() > 1) {
    Error("Several Brontaflex PODs are attached; choose one with " + ui_.HowToChoosePod());
    NoteWhatWasSeen(driver_->ListPorts());
    return OperationOutcome::SeveralPods;
  }
  if (!link_.Find()) {
    return FailWithPortsSeen(OperationOutcome::PodNotFound);
  }
  switch (PodCommands::OpenPod(link_)) {
    case OpenStatus::Ok:
      // A stop asked for while the POD was pinged sends it nothing more.
      if (StoppedBetweenCommands()) {
        return OperationOutcome::Interrupted;
      }
      WarnSlowLatency();
      return OperationOutcome::Done;
    case OpenStatus::PortFailed:
      // A port another program holds is reported as PortBusy, with no failure cause, before the
      // generic PortFailed.
      if (const std::string busy = link_.driver().PortBusy(); !busy.empty()) {
        Error("Port busy: " + busy);
        return OperationOutcome::PortBusy;
      }
      // Fail's return value is not needed here, because the outcome is returned after the ports
      // are noted.
      Fail(OperationOutcome::PortFailed, link_.failure());
      NoteWhatWasSeen(link_.AttachedPods());
      return OperationOutcome::PortFailed;
    case OpenStatus::NoAnswer:
      break;
  }
  return Fail(OperationOutcome::PodNoAnswer, link_.failure());
}

bool ProgrammerOperations::StoppedBetweenCommands() {
  if (!ui_.CancelRequested()) {
    return false;
  }
  // Closing the link here means nothing more is sent to the POD once a stop was asked between
  // commands.
  link_.Close();
  return true;
}

void ProgrammerOperations::WarnSlowLatency() {
  // Any value other than 1 ms warns, and the warning names the extra time for a full write and how
  // to fix the setting.
  if (link_.latencyMs() == 1) {
    return;
  }
  Warn("the latency timer of the POD's port is " + std::to_string(link_.latencyMs()) +
       " ms, not 1 ms, so every reply waits that long: a write of a whole F2809 takes about " +
       std::to_string(FullWriteDelaySeconds(link_.latencyMs())) + " s more (" +
       link_.latencyProblem() + "); " + LatencyFix(InstalledRules()));
}

bool ProgrammerOperations::ReadCsmKeys(const CsmKeyTexts& keyTexts) {
  uint32_t sum = 0;
  // Every key text is parsed into csmKeys_. The sum only tests whether any key is nonzero, so all
  // keys parsing to 0 give false.
  for (size_t k = 0; k < csmKeys_.size(); ++k) {
    csmKeys_[k] = ParseKeyText(keyTexts[k]);
    sum += csmKeys_[k];
  }
  return sum != 0;
}

OperationOutcome ProgrammerOperations::EnsureImage(const OperationRequest& request,
                                                   const char* emptyMessage) {
  if (imageLoaded_) {
    // While an image is loaded, the request's file path is ignored. The same device reuses the
    // image as it is.
    if (request.mcuType == mcuType_) {
      return OperationOutcome::Done;
    }
    // Sorted for another device, the sections would be erased, written and
    // reported against the wrong flash.
    return LoadProgramFile(imagePath_, false, request.mcuType);
  }
  const std::string path = TrimBlanks(request.filePath);
  if (path.empty()) {
    Error(emptyMessage);
    return OperationOutcome::NoFileGiven;
  }
  return LoadProgramFile(path, true, request.mcuType);
}

OperationOutcome ProgrammerOperations::CheckPodImage() {
  // The checks run in order and the first one that fails is returned. An image without sections or
  // without bytes is refused before any size limit is looked at.
  if (image_->sectionCount() == 0 || image_->imageBytes() == 0) {
    return Fail(OperationOutcome::NoSectionData);
  }
  if (image_->flashSectionCount() > kPodMaxSections) {
    return Fail(OperationOutcome::TooManySections);
  }
  if (image_->flashBytes() > kPodMaxBytes) {
    return Fail(OperationOutcome::DataTooLarge);
  }
  if (!image_->hasFlash()) {
    return Fail(OperationOutcome::NoFlashSection);
  }
  return OperationOutcome::Done;
}

OperationOutcome ProgrammerOperations::CheckSectionsFit(bool flashMode) {
  const std::string outside = SectionOutsideDevice(*image_, mcuType_.info(), flashMode);
  if (outside.empty()) {
    return OperationOutcome::Done;
  }
  Error(outside);
  return OperationOutcome::OutsideDevice;
}

void ProgrammerOperations::WarnSectionsLeftOut(bool flashMode) {
  const McuInfo& mcu = mcuType_.info();
  std::string leftOut;
  for (const auto& section : image_->sections) {
    const bool vectors = InBootRomVectors(*section);
    // In flash mode every section outside the flash is listed, the vectors included. In RAM mode
    // only the vectors are listed, because every other section is sent.
    if (flashMode ? section->inFlash : !vectors) {
      continue;
    }
    const SectionPlace place = PlaceSection(mcu, section->address, section->wordCount);
    const std::string where = vectors                      ? "the boot ROM's vectors"
                              : place == SectionPlace::Otp ? "OTP"
                              : place == SectionPlace::Ram
                                  ? "RAM"
                                  : "outside the " + std::string(mcu.name) + "'s memory";
    leftOut += (leftOut.empty() ? "" : ", ") + EscapeForDisplay(section->name) + " (" + where + ")";
  }
  if (!leftOut.empty()) {
    Warn((flashMode ? "Not written in flash mode: " : "Not written into RAM: ") + leftOut);
  }
}

void ProgrammerOperations::WarnBootRomStack() {
  for (const auto& section : image_->sections) {
    // An empty section would end one word before its start; it is skipped.
    if (section->wordCount == 0) {
      continue;
    }
    const uint32_t last = section->address + section->wordCount - 1;
    // Two ranges overlap unless one starts after the other ends. Each overlapping section gets its
    // own warning.
    if (section->address > kBootRomStack.last || last < kBootRomStack.first) {
      continue;
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "Section %s at 0x%06X-0x%06X overlaps 0x%06X-0x%06X, the boot ROM's stack "
                  "while it loads the program into RAM (BOOT_RSVD in TI's linker files): the "
                  "download may overwrite the loader that receives it",
                  section->name.c_str(), section->address, last, kBootRomStack.first,
                  kBootRomStack.last);
    Warn(text);
  }
}

OperationOutcome ProgrammerOperations::TakeCsmKeys(const OperationRequest& request) {
  // Keys are parsed and checked only when CSM is asked for; otherwise csmKeys_ stays as the
  // operation set it.
  if (request.useCsm && !ReadCsmKeys(request.keyTexts)) {
    return Fail(OperationOutcome::BadCsmPassword);
  }
  return OperationOutcome::Done;
}

OperationOutcome ProgrammerOperations::RunProcedure(
    const std::function<OperationOutcome()>& procedure, const std::string& doneMessage) {
  // SetBusy(true) is always matched by SetBusy(false) below, because the procedure reports failure
  // through its outcome.
  ui_.SetBusy(true);
  const uint32_t start = clock_.NowMs();
  const OperationOutcome outcome = procedure();
  const uint32_t end = clock_.NowMs();
  if (outcome == OperationOutcome::Done) {
    // Only a finished procedure gets the done message, with the time appended, as in "Flash Write
    // Completed - 3.25 sec".
    Say(doneMessage + ElapsedText(start, end));
  }
  // The link is closed and the bar reset whatever the outcome, so the next operation starts from a
  // closed link.
  link_.Close();
  ui_.SetBarPos(0);
  ui_.SetBusy(false);
  return outcome;
}

OperationResult ProgrammerOperations::Run(UsesProgram usesProgram,
                                          const std::function<OperationOutcome()>& operation) {
  // result_ is cleared before the step runs, because the step writes its message, warnings and
  // cause into it.
  result_ = {};
  const uint32_t start = clock_.NowMs();
  OperationOutcome outcome = operation();
  // A stop can land in any wait: the ping, a reset, a query. Whatever the
  // step made of it, the user asked for it; no POD failed.
  if (outcome != OperationOutcome::Done && ui_.CancelRequested()) {
    // The failure's cause is dropped, so the result does not blame the POD for a stop the user
    // asked for.
    outcome = OperationOutcome::Interrupted;
    result_.cause = {};
    Error("Interrupted");
  }
  result_.outcome = outcome;
  result_.readResult = lastReadResult_;
  // This is unsigned subtraction, which stays correct across a wrap of the millisecond counter.
  result_.durationMs = clock_.NowMs() - start;
  result_.driver = driver_->Name();
  result_.pod = PodPort();
  // The program fields are filled only when a program is loaded; they overwrite whatever the step
  // noted about a file.
  if (usesProgram == UsesProgram::Yes && imageLoaded_) {
    // The program used, as it was read (a run that failed to read a file
    // has noted the file it tried).
    result_.filePath = imagePath_;
    result_.fileSha256 = fileSha256_;
    result_.programMemoryDigest = memoryDigest_;
    result_.device = mcuType_;
  }
  // Leaves result_ empty again while handing its contents to the caller.
  return std::exchange(result_, {});
}

OperationResult ProgrammerOperations::TargetWrite(const OperationRequest& request) {
  return Run(UsesProgram::Yes, [&] { return WriteTarget(request); });
}

OperationResult ProgrammerOperations::TargetErase(const OperationRequest& request) {
  return Run(UsesProgram::No, [&] { return EraseTarget(request); });
}

OperationResult ProgrammerOperations::TargetReset() {
  return Run(UsesProgram::No, [&] { return ResetTarget(); });
}

OperationResult ProgrammerOperations::PodWrite(const OperationRequest& request) {
  return Run(UsesProgram::Yes, [&] { return StoreInPod(request); });
}

OperationResult ProgrammerOperations::PodVerify(const OperationRequest& request) {
  return Run(UsesProgram::Yes, [&] { return VerifyPodCopy(request); });
}

OperationResult ProgrammerOperations::PodInfo() {
  return Run(UsesProgram::No, [&] { return ReadPodInfo(); });
}

OperationOutcome ProgrammerOperations::WriteTarget(const OperationRequest& request) {
  // Keys from an earlier operation must not reach this write; TakeCsmKeys refills them only when
  // CSM is used.
  csmKeys_ = kErasedCsmKeys;
  if (const auto loaded = EnsureImage(request, "Please, specify COFF file to write target");
      loaded != OperationOutcome::Done) {
    return loaded;
  }
  if (image_->sectionCount() == 0 || image_->imageBytes() == 0) {
    return Fail(OperationOutcome::NoSectionData);
  }
  // A program with any flash section is written in flash mode; one without is downloaded into RAM.
  const bool flashMode = image_->hasFlash();
  if (const auto fits = CheckSectionsFit(flashMode); fits != OperationOutcome::Done) {
    return fits;
  }
  if (const auto keys = TakeCsmKeys(request); keys != OperationOutcome::Done) {
    return keys;
  }
  WarnSectionsLeftOut(flashMode);
  if (!flashMode) {
    WarnBootRomStack();
  }
  const std::shared_ptr<const ProgramImage> sent = WithoutBootRomVectors(image_);
  // A program whose only bytes were the vectors has nothing left to send; it is refused before any
  // POD is contacted.
  if (sent->imageBytes() == 0) {
    return Fail(OperationOutcome::NoSectionData);
  }
  if (const auto connected = ConnectPod(); connected != OperationOutcome::Done) {
    return connected;
  }
  const OperationOutcome outcome = RunProcedure(
      [&] {
        PodCommands commands = Commands();
        TargetProgrammer programmer(commands, *sent, mcuType_, ui_);
        const TargetWriteResult written =
            programmer.ProgramTarget(flashMode, request.eraseAll, request.useCsm);
        // This records what the POD acknowledged, even when the write failed part-way.
        result_.target = programmer.work();
        return TargetOutcome(written, programmer.cause());
      },
      "Flash Write Completed - ");
  if (outcome == OperationOutcome::Done) {
    // Every command of the write was answered: the target holds what was
    // sent, the program without the boot ROM's vectors.
    result_.targetMemoryDigest = sent == image_ ? memoryDigest_ : MemoryDigest(*sent);
  }
  return outcome;
}

OperationOutcome ProgrammerOperations::EraseTarget(const OperationRequest& request) {
  csmKeys_ = kErasedCsmKeys;
  // The device erased is the one asked for, whatever program is loaded.
  const McuType mcuType = request.mcuType;
  // The device comes from the request and is set here, because Run fills in the device only for
  // operations that use a program.
  result_.device = mcuType;
  if (const auto keys = TakeCsmKeys(request); keys != OperationOutcome::Done) {
    return keys;
  }
  if (const auto connected = ConnectPod(); connected != OperationOutcome::Done) {
    return connected;
  }
  const uint16_t allSectors = mcuType.info().allSectorsMask;
  // The request's sectors are masked to the device. For example, 0xFFFF on a device whose mask is
  // 0x000F erases only sectors A to D.
  const uint16_t sectors = request.eraseAll ? allSectors : request.eraseSectors & allSectors;
  return RunProcedure(
      [&] {
        // The commands are built for the requested device, not for the loaded program's device,
        // and the programmer is given an empty image.
        PodCommands commands(link_, {mcuType, csmKeys_});
        TargetProgrammer programmer(commands, *NoProgramImage(), mcuType, ui_);
        const TargetWriteResult erased = programmer.EraseTarget(sectors, request.useCsm);
        result_.target = programmer.work();
        return TargetOutcome(erased, programmer.cause());
      },
      "Flash Erase Completed - ");
}

OperationOutcome ProgrammerOperations::TargetOutcome(TargetWriteResult result,
                                                     const FailureCause& cause) {
  // After a requested stop, a failed outcome is returned without a message or cause; Run then
  // turns it into Interrupted.
  const OperationOutcome outcome = TargetWriteOutcome(result);
  // A stop the user asked for is no failure of the target.
  return outcome == OperationOutcome::Done || ui_.CancelRequested() ? outcome
                                                                    : Fail(outcome, cause);
}

OperationOutcome ProgrammerOperations::StoreOutcome(PodStoreResult result, OperationOutcome failed,
                                                    const FailureCause& cause) {
  if (result == PodStoreResult::Done) {
    return OperationOutcome::Done;
  }
  // A stop the user asked for is no failure of the store.
  return ui_.CancelRequested() ? failed : FailWith(PodStoreMessage(result), failed, cause);
}

PodCommands ProgrammerOperations::Commands() {
  return PodCommands(link_, {mcuType_, csmKeys_});
}

OperationOutcome ProgrammerOperations::ResetTarget() {
  if (const auto connected = ConnectPod(); connected != OperationOutcome::Done) {
    return connected;
  }
  // A single command, run outside RunProcedure, so there is no busy state and no timing. The link
  // is closed straight after it.
  const bool reset = Commands().ResetTarget();
  link_.Close();
  if (!reset) {
    return Fail(OperationOutcome::ResetFailed, link_.failure());
  }
  Say("Target board's reset is successful");
  return OperationOutcome::Done;
}

OperationOutcome ProgrammerOperations::StoreInPod(const OperationRequest& request) {
  // Keys from an earlier operation must not be stored with this program.
  csmKeys_ = kErasedCsmKeys;
  if (const auto loaded =
          EnsureImage(request, "Please, specify COFF file to write serial flash in Brontaflex POD");
      loaded != OperationOutcome::Done) {
    return loaded;
  }
  if (const auto checked = CheckPodImage(); checked != OperationOutcome::Done) {
    return checked;
  }
  // Only the flash sections are stored.
  if (const auto fits = CheckSectionsFit(true); fits != OperationOutcome::Done) {
    return fits;
  }
  if (const auto keys = TakeCsmKeys(request); keys != OperationOutcome::Done) {
    return keys;
  }
  WarnSectionsLeftOut(true);
  const std::string typed = TrimBlanks(request.podFileName);
  // A name typed in the request wins; a blank one falls back to the program's name. Either is cut
  // to the tag's name size.
  podFileName_ = CutToBytes(typed.empty() ? programName_ : typed, PodTag::kNameBytes);
  // A name taken from the file's may hold what no one would type; the POD
  // would keep it and show it to every later reader.
  if (HasControlCharacter(podFileName_)) {
    return Fail(OperationOutcome::BadPodName);
  }
  // The settled name is shown before connecting, so the user sees it even if the POD cannot be
  // reached.
  ui_.ShowPodFileName(podFileName_);
  if (const auto connected = ConnectPod(); connected != OperationOutcome::Done) {
    return connected;
  }
  const OperationOutcome outcome = RunProcedure(
      [&] {
        PodCommands commands = Commands();
        PodStore store(commands, *image_, mcuType_, ui_, localTime_);
        const PodStoreResult result =
            store.StorePodImage(request.eraseAll, request.useCsm, podFileName_);
        return StoreOutcome(result, OperationOutcome::PodWriteFailed, store.cause());
      },
      "EEPROM Write Completed - ");
  if (outcome == OperationOutcome::Done) {
    // The store ends with the tag: a copy the POD closed holds all of it.
    result_.wordsStored = image_->flashBytes() / 2;
    result_.podFileName = podFileName_;
  }
  return outcome;
}

OperationOutcome ProgrammerOperations::VerifyPodCopy(const OperationRequest& request) {
  if (const auto loaded = EnsureImage(
          request, "Please, specify COFF file to verify serial flash in Brontaflex POD");
      loaded != OperationOutcome::Done) {
    return loaded;
  }
  if (const auto checked = CheckPodImage(); checked != OperationOutcome::Done) {
    return checked;
  }
  // The same refusal as before a write: a copy stored for the device could
  // never hold such a program, so the POD is not asked.
  if (const auto fits = CheckSectionsFit(true); fits != OperationOutcome::Done) {
    return fits;
  }
  if (const auto connected = ConnectPod(); connected != OperationOutcome::Done) {
    return connected;
  }
  return RunProcedure(
      [&] {
        PodCommands commands = Commands();
        PodStore store(commands, *image_, mcuType_, ui_, localTime_);
        const PodStoreResult result = store.VerifyPodImage();
        // VerifyOutcome picks which failure the outcome names, depending on whether the POD's copy
        // was read.
        return StoreOutcome(result, VerifyOutcome(result), store.cause());
      },
      "EEPROM Verify Completed - ");
}

OperationOutcome ProgrammerOperations::ReadPodInfo() {
  if (const auto connected = ConnectPod(); connected != OperationOutcome::Done) {
    return connected;
  }
  PodTagInfo tag;
  PodCommands commands = Commands();
  // The tag is read only after the version query answers. A stop between the two closes the link.
  bool read = commands.QueryVersion();
  if (read && StoppedBetweenCommands()) {
    return OperationOutcome::Interrupted;
  }
  if (read) {
    PodStore store(commands, *image_, mcuType_, ui_, localTime_);
    read = store.ReadPodTag(tag);
  }
  link_.Close();
  podVersion_ = commands.podVersion();
  // A failed read clears the tag, so an earlier POD's tag does not appear as this one's.
  podTag_ = read ? tag : PodTagInfo{};
  result_.podVersion = podVersion_;
  result_.podTag = podTag_;
  if (podTag_.present()) {
    // The stored name is cut at its first NUL; it is noted before the version check, so a failed
    // operation can still report it.
    result_.podFileName = podTag_.name.substr(0, podTag_.name.find('\0'));
  }
  // A POD that answered without a version it could tell has given nothing to show.
  if (!read || podVersion_ == 0) {
    return Fail(OperationOutcome::PodInfoFailed, link_.failure());
  }
  // The version is held in tenths, so 23 shows as "2.3".
  const int major = podVersion_ / 10;
  const int minor = podVersion_ % 10;
  char text[128];
  if (tag.present()) {
    // The stored name is bytes from the POD, shown so that none of them can act
    // as a command to a terminal.
    const std::string name =
        EscapeForDisplay(tag.name.substr(0, std::min(tag.name.find('\0'), PodTag::kNameBytes)));
    std::snprintf(text, sizeof text,
                  "POD Ver: %d.%d, POD File Name: %s [when %04d.%02d.%02d %02d:%02d]", major, minor,
                  name.c_str(), tag.year, tag.month, tag.day, tag.hour, tag.minute);
  } else {
    std::snprintf(text, sizeof text, "POD Ver: %d.%d, No POD File Data", major, minor);
  }
  Say(text);
  return OperationOutcome::Done;
}
