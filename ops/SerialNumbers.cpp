#include "ops/SerialNumbers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "image/DurableFile.h"
#include "image/McuCatalogue.h"
#include "image/Utf8Path.h"
#include "ops/UserText.h"
#include "ops/Workstation.h"

namespace {

// The CSM password's words: a number there would lock the part with a key
// nobody knows.
constexpr uint32_t kCsmKeyWords = 8;

// Words at the top of every F280x flash that no number may replace.
struct ReservedWords {
  uint32_t first;
  uint32_t last;
  const char* why;
};
constexpr ReservedWords kReservedWords[] = {
    {0x3F7F80, 0x3F7FF5,
     "CSM_RSVD, which TI's linker files have programmed with 0x0000 when the code security "
     "module is used"},
    {0x3F7FF6, 0x3F7FF7,
     "the branch the boot ROM takes to boot from flash; without it the board no longer starts"},
    {kCsmKeyAddress, kCsmKeyAddress + kCsmKeyWords - 1,
     "the CSM password, which the number would lock the part with"},
};

std::string Hex(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", address);
  return text;
}

// A counter holds a number of at most 20 digits and a few blanks: anything
// larger is some other file, not read at all.
constexpr uintmax_t kLargestCounterBytes = 64;

// The counter's real path, every link on the way followed, in `real`; for a
// new counter, its real folder and its own name. False, with `error` saying
// why, when there is no such file, or for a new counter when there is one.
bool RealCounterPath(const SerialNumbering& numbering, std::filesystem::path& real,
                     std::string& error) {
  namespace fs = std::filesystem;
  const std::string& name = numbering.counterPath;
  const fs::path path = PathFromUtf8(name);
  std::error_code status;
  if (numbering.newCounter) {
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    real = fs::canonical(folder, status) / path.filename();
    std::error_code missing;
    if (!status && fs::exists(fs::symlink_status(real, missing))) {
      error = "the counter file " + name +
              " exists already; leave out --serial-counter-new to go on from the number it holds";
      return false;
    }
  } else {
    real = fs::canonical(path, status);
    if (status == std::errc::no_such_file_or_directory) {
      error = "the counter file " + name +
              " does not exist; make it with --serial-counter-new, starting at --serial-start";
      return false;
    }
  }
  if (status) {
    error = "cannot find the counter file " + name + ": " + status.message();
    return false;
  }
  return true;
}

// The number the counter file at `path` (shown as `name`) holds: decimal
// digits and the blanks around them. False for anything else, an empty file
// included: starting again from --serial-start would give numbers twice.
// Only a regular file of one name is read: a FIFO would never end, and two
// names of one file (hard links) would each be replaced with a file of its own.
bool ReadCounter(const std::filesystem::path& path, const std::string& name, uint64_t& next,
                 std::string& error) {
  namespace fs = std::filesystem;
  std::error_code status;
  if (!fs::is_regular_file(path, status)) {
    error = "the counter file " + name + " is not a regular file";
    return false;
  }
  if (fs::file_size(path, status) > kLargestCounterBytes) {
    error = "the counter file " + name + " is larger than a number needs; is it the right file?";
    return false;
  }
  if (fs::hard_link_count(path, status) > 1) {
    error = "the counter file " + name +
            " has other names (hard links), which would each count on their own; keep one, "
            "or make the others symbolic links";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) {
    // Not "holds no number", which would invite putting a number in by hand.
    error = "cannot read the counter file " + name + ": " + std::strerror(errno);
    return false;
  }
  std::array<char, kLargestCounterBytes + 1> bytes{};
  file.read(bytes.data(), bytes.size());
  const std::string text =
      TrimBlanks(std::string_view(bytes.data(), static_cast<size_t>(file.gcount())));
  const char* end = text.data() + text.size();
  const auto [at, failure] = std::from_chars(text.data(), end, next);
  if (file.bad() || text.empty() || failure != std::errc() || at != end) {
    error = "the counter file " + name + " holds no number; put the next number in it";
    return false;
  }
  return true;
}

// What the counter's lock file says while this process holds it.
std::string LockHolderText() {
  return "pid " + std::to_string(ProcessId()) + " on " + HostName() + " by " + UserName();
}

}  // namespace

uint64_t LargestSerialNumber(uint32_t width) {
  return width == 2 ? 0xFFFFFFFF : 0xFFFF;
}

std::string SerialPlaceProblem(const ProgramImage& image, const SerialNumbering& numbering) {
  const uint32_t first = numbering.address;
  const uint64_t end = uint64_t{first} + numbering.width;
  // The C28x reads and writes a 32-bit value at an even address only: at an
  // odd one the firmware would read the word before with the number's low one.
  if (numbering.width == 2 && first % 2 != 0) {
    return "--serial " + Hex(first) +
           " with 2 words is at an odd address; the C28x reads and writes 32-bit numbers at "
           "even addresses only";
  }
  for (const ReservedWords& reserved : kReservedWords) {
    if (first <= reserved.last && end > reserved.first) {
      return "--serial " + Hex(first) + " overlaps " + Hex(reserved.first) + "-" +
             Hex(reserved.last) + ", " + reserved.why;
    }
  }
  for (const auto& section : image.sections) {
    const uint64_t sectionEnd = uint64_t{section->address} + section->wordCount;
    if (first < section->address || first >= sectionEnd) {
      continue;
    }
    const std::string name = EscapeForDisplay(section->name);
    if (!section->inFlash) {
      return "--serial " + Hex(first) + " lies in section " + name +
             ", which is not written to flash";
    }
    if (end > sectionEnd) {
      return "--serial " + Hex(first) + " with 2 words runs past the end of section " + name +
             " at " + Hex(static_cast<uint32_t>(sectionEnd - 1));
    }
    return {};
  }
  return "--serial " + Hex(first) +
         " lies in no section of the file; the number must replace words the program writes "
         "to flash";
}

std::shared_ptr<const ProgramImage> WithSerialNumber(const ProgramImage& image,
                                                     const SerialNumbering& numbering,
                                                     uint64_t number) {
  std::unique_ptr<ProgramImage> numbered = CopyOf(image);
  for (const auto& section : numbered->sections) {
    if (numbering.address < section->address ||
        numbering.address - section->address >= section->wordCount) {
      continue;
    }
    // The section's own words, asked for again as words to write.
    const auto byteOffset = static_cast<uint32_t>(
        2 * (section->data - numbered->words() + (numbering.address - section->address)));
    uint16_t* const words = numbered->WordsForWriting(byteOffset, numbering.width);
    for (uint32_t word = 0; word < numbering.width; ++word) {
      words[word] = static_cast<uint16_t>(number >> (16 * word));
    }
    break;
  }
  return numbered;
}

std::vector<uint64_t> TakeSerialNumbers(const SerialNumbering& numbering, size_t count,
                                        std::string& error, const CounterWait& keepWaiting) {
  uint64_t first = numbering.start;
  std::filesystem::path counter;
  std::optional<FileLock> lock;
  if (!numbering.counterPath.empty()) {
    if (!RealCounterPath(numbering, counter, error)) {
      return {};
    }
    lock.emplace(Utf8FromPath(counter), LockWait{LockHolderText(), keepWaiting});
    if (!lock->held()) {
      error = "the counter file " + numbering.counterPath + ": " + lock->error();
      return {};
    }
    // Looked at again under the lock: another run may have made it meanwhile.
    if (numbering.newCounter && !RealCounterPath(numbering, counter, error)) {
      return {};
    }
    uint64_t stored = 0;
    if (!numbering.newCounter && !ReadCounter(counter, numbering.counterPath, stored, error)) {
      return {};
    }
    first = std::max(first, stored);
    RemoveStaleTemporaries(Utf8FromPath(counter));
  }
  const uint64_t largest = LargestSerialNumber(numbering.width);
  // The first number and the step are each at most 2^32 here, so the last
  // one cannot wrap.
  const uint64_t last = first > largest ? first : first + (count - 1) * numbering.step;
  if (last > largest) {
    error = "the number " + std::to_string(last) + " does not fit in " +
            std::to_string(numbering.width) + " word" + (numbering.width == 1 ? "" : "s") +
            " (at most " + std::to_string(largest) + ")";
    return {};
  }
  if (lock) {
    const std::string replaced =
        ReplaceFile(Utf8FromPath(counter), std::to_string(last + numbering.step) + "\n");
    if (!replaced.empty()) {
      error = "the counter file " + numbering.counterPath + " cannot be updated: " + replaced;
      return {};
    }
  }
  std::vector<uint64_t> numbers;
  for (size_t n = 0; n < count; ++n) {
    numbers.push_back(first + n * numbering.step);
  }
  return numbers;
}
