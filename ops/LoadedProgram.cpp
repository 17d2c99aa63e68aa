/*
 * Loads a program file into a shared, read-only image, and decides which of its sections a write
 * sends and whether they fit the chosen device. LoadProgram reads the file once and reports each
 * step on the UI. It returns a LoadedProgram whose image is filled only on success.
 * InBootRomVectors is the test the other helpers share: SectionOutsideDevice skips those sections,
 * and WithoutBootRomVectors drops them from the image that is sent.
 */
#include "ops/LoadedProgram.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "image/MemoryDigest.h"
#include "image/ProgramReader.h"
#include "image/Utf8Path.h"
#include "ops/UserText.h"

// Every failure ends on one error-coloured status line. Success ends on a plain one, shown after
// any warnings so that it stays last.
LoadedProgram LoadProgram(const std::string& path, McuType mcuTypeSelection, OperationsUi& ui,
                          bool addToRecent) {
  LoadedProgram loaded;
  const std::filesystem::path file = PathFromUtf8(path);
  std::error_code error;
  // The error_code overload makes a path that cannot be checked count as not found instead of
  // throwing. The outcome then stays at its default, FileNotFound, and nothing is read.
  if (path.empty() || !std::filesystem::exists(file, error)) {
    loaded.message = OperationOutcomeMessage(OperationOutcome::FileNotFound);
    ui.ShowStatus(loaded.message, true);
    return loaded;
  }
  loaded.path = path;
  loaded.programName = ProgramNameFromFileName(Utf8FromPath(file.filename()));
  loaded.mcuType = mcuTypeSelection;

  auto image = std::make_shared<ProgramImage>();
  // The image is filled in place and moved into the result only at the end, so a failed read
  // leaves the result's image empty.
  const ProgramRead read = ReadProgramFileOnce(file, loaded.mcuType, *image, loaded.fileSha256,
                                               [&ui] { return ui.CancelRequested(); });
  // A stop during the read leaves the message empty and readResult at Ok; the status line shows
  // the Interrupted outcome's name instead.
  if (read.detail == kReadStopped) {
    ui.ShowStatus(OutcomeName(OperationOutcome::Interrupted, ProgramReadResult::Ok), true);
    loaded.outcome = OperationOutcome::Interrupted;
    return loaded;
  }
  loaded.readResult = read.result;
  if (read.result != ProgramReadResult::Ok) {
    // allocationError carries the system's reason, which is shown apart from the reader's own
    // message.
    if (read.result == ProgramReadResult::OutOfMemory && !image->allocationError.empty()) {
      ui.ShowAllocationFailure(image->allocationError);
    }
    loaded.message = ProgramReadMessage(read);
    ui.ShowStatus(loaded.message, true);
    loaded.outcome = OperationOutcome::FileNotLoaded;
    return loaded;
  }
  loaded.memoryDigest = MemoryDigest(*image);
  loaded.warnings = MissingDataWarnings(*image);
  for (const std::string& warning : loaded.warnings) {
    ui.ShowWarning(warning);
  }
  loaded.image = std::move(image);
  if (addToRecent) {
    ui.AddRecentFile(path);
  }
  loaded.message = ProgramReadMessage(read);
  ui.ShowStatus(loaded.message, false);
  loaded.outcome = OperationOutcome::Done;
  return loaded;
}

namespace {

// Whether `address` lies in the flash of any F280x device.
bool InFamilyFlash(uint32_t address) {
  // This is true as soon as any catalogue device's flash holds the address. An address in a larger
  // device's flash therefore counts, even when the selected device lacks it.
  return std::ranges::any_of(kMcuCatalogue, [address](const McuInfo& mcu) {
    return address >= mcu.flashFirst && address <= mcu.flashLast;
  });
}

// The boot ROM's vector table, at the top of every F280x's memory.
constexpr uint32_t kBootRomVectorsFirst = 0x3FFFC0;
constexpr uint32_t kBootRomVectorsLast = 0x3FFFFF;

}  // namespace

bool InBootRomVectors(const ImageSection& section) {
  // Widening to 64 bits stops a section high in the address space from wrapping. For example, 0x40
  // words at 0x3FFFC0 end at 0x3FFFFF and count as vectors, while 0x41 words end at 0x400000 and
  // do not.
  return section.address >= kBootRomVectorsFirst &&
         uint64_t{section.address} + section.wordCount - 1 <= kBootRomVectorsLast;
}

std::shared_ptr<const ProgramImage> WithoutBootRomVectors(
    std::shared_ptr<const ProgramImage> image) {
  const auto vectors = [](const std::unique_ptr<ImageSection>& section) {
    return InBootRomVectors(*section);
  };
  // Returning the same pointer lets a caller compare pointers to learn that nothing was dropped.
  // The shared image is copied only when a section must go, so other holders keep theirs as it
  // was.
  if (std::ranges::none_of(image->sections, vectors)) {
    return image;
  }
  std::shared_ptr<ProgramImage> kept = CopyOf(*image);
  std::erase_if(kept->sections, vectors);
  return kept;
}

std::string SectionOutsideDevice(const ProgramImage& image, const McuInfo& mcu, bool flashMode) {
  for (const auto& section : image.sections) {
    // Only what is sent must fit: a flash write leaves every section outside
    // the flash out (with a warning), and no write sends an empty section or
    // the boot ROM's vectors. A section where a larger device has its flash
    // is still refused: the program was built for that device, and leaving
    // its code out would be no write of it.
    if (section->wordCount == 0 || InBootRomVectors(*section) ||
        (flashMode && !section->inFlash && !InFamilyFlash(section->address))) {
      continue;
    }
    const SectionPlace place = PlaceSection(mcu, section->address, section->wordCount);
    // Sections that PlaceSection puts in RAM, in OTP or inside the flash pass. Only these two
    // places refuse a section, and only the first refused section is reported.
    if (place != SectionPlace::Outside && place != SectionPlace::PastFlashEnd) {
      continue;
    }
    char text[160];
    std::snprintf(
        text, sizeof text,
        place == SectionPlace::Outside ? "Section %s at 0x%06X lies outside the memory of the %s"
                                       : "Section %s at 0x%06X runs past the end of the %s's flash",
        EscapeForDisplay(section->name).c_str(), section->address, std::string(mcu.name).c_str());
    return text;
  }
  return {};
}

std::vector<std::string> MissingDataWarnings(const ProgramImage& image) {
  std::vector<std::string> warnings;
  for (const auto& section : image.sections) {
    // One warning per short section, in image order; an image with none gives an empty list.
    if (section->wordsMissing > 0) {
      warnings.push_back(
          "Section " + EscapeForDisplay(section->name) +
          " runs past the end of the file: " + std::to_string(section->wordsMissing) + " of " +
          std::to_string(section->wordCount) + " words are missing and stay 0xFFFF");
    }
  }
  return warnings;
}
