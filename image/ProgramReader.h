// Reads a program file of any format the programmer knows, told apart by its
// content: TI COFF, TI ELF, Intel HEX or TI-TXT, all into the same image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "image/McuCatalogue.h"
#include "image/ProgramReadResult.h"

class ProgramImage;

// The format by the first bytes of the stream (and, for TI-TXT without an
// address line first, its last); Unknown for anything else.
ProgramFormat DetectFormat(std::istream& in);

// The largest program file read: twice what the most wasteful format needs
// for every word the C28x addresses (Intel HEX at one byte a record, about
// 126 MB). A larger file is no program for this device, and is refused
// (OpenFailed) before a byte of it is read.
inline constexpr uint64_t kLargestProgramFileBytes = uint64_t{256} * 1024 * 1024;

// Reads `path` for the device `mcuType`. Any failure other than the COFF
// reader's early ones leaves the image empty.
ProgramRead ReadProgramFile(const std::filesystem::path& path, McuType mcuType,
                            ProgramImage& image);
ProgramRead ReadProgramStream(std::istream& in, McuType mcuType, ProgramImage& image);
// The same, reading the file whole into memory first and the program from
// there, so that `fileSha256` gets the digest of exactly the bytes the program
// was read from, even when the file is replaced meanwhile (empty when none
// were read). Costs a copy of the file: for the loads that report which file
// they wrote. `stopAsked`, looked at between blocks of the file, ends the read
// early with OpenFailed and the detail kReadStopped.
ProgramRead ReadProgramFileOnce(const std::filesystem::path& path, McuType mcuType,
                                ProgramImage& image, std::string& fileSha256,
                                const std::function<bool()>& stopAsked = {});
inline constexpr std::string_view kReadStopped = "stopped";

// The outcome's sentence, followed by the detail when there is one; a file
// read whole names its format ("Reading Intel HEX file is successful").
std::string ProgramReadMessage(const ProgramRead& read);
