/*
 * Models the target part. Flash is a vector of words starting at 0xFFFF, and every other address
 * lives in a map that reads 0 until written. The stage moves from Running through BootLoader and
 * FlashAlgorithm to FlashReady as the POD calls StartBoot, LoadFlashAlgorithm and PrepareFlash,
 * and Reset returns it to Running. The boot stream is a state machine over expect_: any
 * out-of-order word drops it into Broken, where it stays until a reset or a new boot. Security
 * rests on the password words at kCsmKeyAddress and on an unlocked flag that every reset clears.
 */
#include "emulator/TargetBoard.h"

#include <algorithm>
#include <string>

namespace {

constexpr CsmKeys kZeroPassword{};

}  // namespace

// Flash spans flashFirst to flashLast inclusive. For example, first 0x100 and last 0x1FF give
// 0x100 words.
TargetBoard::TargetBoard(McuType mcuType)
    : device_(mcuType.info()), flash_(device_.flashLast - device_.flashFirst + 1, 0xFFFF) {}

bool TargetBoard::InFlash(uint32_t address) const {
  return address >= device_.flashFirst && address <= device_.flashLast;
}

uint16_t TargetBoard::ReadWord(uint32_t address) const {
  if (InFlash(address)) {
    return flash_[address - device_.flashFirst];
  }
  const auto word = ram_.find(address);
  return word == ram_.end() ? 0 : word->second;
}

void TargetBoard::WriteWord(uint32_t address, uint16_t value) {
  if (InFlash(address)) {
    flash_[address - device_.flashFirst] = value;
  } else {
    ram_[address] = value;
  }
}

// The reset clears unlocked_, so the new password locks the part at once.
void TargetBoard::Secure(const CsmKeys& keys) {
  for (uint32_t n = 0; n < keys.size(); ++n) {
    WriteWord(kCsmKeyAddress + n, keys[n]);
  }
  Reset();
}

// Any key word other than 0xFFFF counts as secured, an all-zero password included.
bool TargetBoard::Secured() const {
  for (uint32_t n = 0; n < kErasedCsmKeys.size(); ++n) {
    if (ReadWord(kCsmKeyAddress + n) != 0xFFFF) {
      return true;
    }
  }
  return false;
}

// Flash, RAM and the password survive a reset. Only the stage, the unlock and the boot counters go
// back.
void TargetBoard::Reset() {
  stage_ = Stage::Running;
  unlocked_ = false;
  expect_ = BootExpect::Count;
  blocks_ = 0;
  remaining_ = 0;
}

Refusal TargetBoard::Unlock(const CsmKeys& keys) {
  CsmKeys password;
  for (uint32_t n = 0; n < password.size(); ++n) {
    password[n] = ReadWord(kCsmKeyAddress + n);
  }
  // An erased password leaves the part open whatever keys are written; an all-zero
  // password locks it for good, even against the matching keys.
  if (password == kErasedCsmKeys) {
    unlocked_ = true;
    return std::nullopt;
  }
  if (password == kZeroPassword) {
    return "the CSM password is all zero: the part can never be unlocked";
  }
  if (keys != password) {
    return "the CSM keys do not match the password";
  }
  unlocked_ = true;
  return std::nullopt;
}

Refusal TargetBoard::StartBoot(uint8_t podCode, const CsmKeys* keys) {
  // An unknown code is refused before the reset, so the board's stage stays as it was.
  if (podCode < 1 || podCode > kMcuTypeCount) {
    return "unknown device code";
  }
  // A known code for another device still resets the board and leaves it Running.
  Reset();
  // The POD checks the part the boot loader runs on against the one asked for.
  if (podCode != device_.podCode) {
    return "the target is an " + std::string(device_.name) + ", not the device asked for";
  }
  stage_ = Stage::BootLoader;
  // The stage is already BootLoader, so a failed unlock leaves the boot loader running on a locked
  // part.
  return keys == nullptr ? std::nullopt : Unlock(*keys);
}

Refusal TargetBoard::LoadFlashAlgorithm(bool useKeys, const CsmKeys& keys) {
  // K is accepted only before any boot block. A stream that has started, or has broken, refuses
  // it.
  if (stage_ != Stage::BootLoader || expect_ != BootExpect::Count || blocks_ != 0) {
    return "the boot loader is not waiting for a download";
  }
  if (useKeys) {
    if (auto refusal = Unlock(keys)) {
      return refusal;
    }
  } else if (Locked()) {
    return "the part is secured and no keys were given";
  }
  stage_ = Stage::FlashAlgorithm;
  return std::nullopt;
}

Refusal TargetBoard::PrepareFlash() {
  // Preparing again while already ready is allowed.
  if (stage_ != Stage::FlashAlgorithm && stage_ != Stage::FlashReady) {
    return "no flash algorithm is loaded";
  }
  stage_ = Stage::FlashReady;
  return std::nullopt;
}

Refusal TargetBoard::EraseSectors(uint16_t mask) {
  if (stage_ != Stage::FlashReady) {
    return "the flash is not prepared";
  }
  if (mask == 0 || (mask & ~device_.allSectorsMask) != 0) {
    return "the mask names no sector or a sector the device does not have";
  }
  for (uint32_t n = 0; n < device_.sectorCount; ++n) {
    if ((mask & (1u << n)) != 0) {
      // Sectors count down from the top of flash. For example, with sectorWords 0x1000, sector 1
      // ends at flashLast - 0x1000 and covers the 0x1000 words below it.
      const uint32_t last = device_.flashLast - n * device_.sectorWords;
      const auto end = flash_.begin() + (last - device_.flashFirst + 1);
      std::fill(end - device_.sectorWords, end, uint16_t{0xFFFF});
    }
  }
  return std::nullopt;
}

Refusal TargetBoard::ProgramFlash(uint32_t address, std::span<const uint16_t> words) {
  if (stage_ != Stage::FlashReady) {
    return "the flash is not prepared";
  }
  if (words.empty()) {
    return "no words to program";
  }
  // Like the flash API, a range that leaves the flash is refused before any word
  // is touched.
  if (!InFlash(address) || !InFlash(address + words.size() - 1)) {
    return "the words lie outside the flash";
  }
  bool exact = true;
  for (size_t n = 0; n < words.size(); ++n) {
    uint16_t& cell = flash_[address + n - device_.flashFirst];
    // For example, old 0xFF0F and new 0x0FFF leave 0x0F0F, which fails the command. The ANDed
    // words stay written either way.
    cell &= words[n];
    exact = exact && cell == words[n];
  }
  if (!exact) {
    return "programming cannot set bits that are 0: the flash was not erased";
  }
  return std::nullopt;
}

// Headers and X then refuse with the broken-stream message until StartBoot or Reset.
Refusal TargetBoard::BreakBoot(std::string why) {
  expect_ = BootExpect::Broken;
  return why;
}

Refusal TargetBoard::BootHeaderWord(uint16_t value) {
  if (stage_ != Stage::BootLoader) {
    return "the boot loader is not running";
  }
  switch (expect_) {
    case BootExpect::Count:
      // A block of no words ends the stream; that is what X is for.
      if (value == 0) {
        return BreakBoot("a boot block of no words");
      }
      blockWords_ = value;
      expect_ = BootExpect::AddressHigh;
      return std::nullopt;
    case BootExpect::AddressHigh:
      // kLastAddress >> 16 is 0x3F, so the high half can be at most 0x3F.
      if (value > (kLastAddress >> 16)) {
        return BreakBoot("a boot block address beyond the address space");
      }
      blockAddress_ = uint32_t{value} << 16;
      expect_ = BootExpect::AddressLow;
      return std::nullopt;
    case BootExpect::AddressLow:
      blockAddress_ |= value;
      // For example, address 0x3FFFF0 with 0x20 words ends at 0x40000F and breaks the stream.
      if (blockAddress_ + blockWords_ - 1 > kLastAddress) {
        return BreakBoot("a boot block running past the address space");
      }
      remaining_ = blockWords_;
      expect_ = BootExpect::Data;
      return std::nullopt;
    case BootExpect::Data:
      return BreakBoot("a header word inside a boot block");
    case BootExpect::Broken:
      break;
  }
  return "the boot stream is broken";
}

Refusal TargetBoard::BootDataWord(uint16_t value, bool lastOfBlock) {
  if (stage_ != Stage::BootLoader) {
    return "the boot loader is not running";
  }
  if (expect_ != BootExpect::Data) {
    return BreakBoot("a data word outside a boot block");
  }
  // The POD acknowledges a block at its last word, so that word must come as Y
  // and no other may.
  if (lastOfBlock != (remaining_ == 1)) {
    return BreakBoot(lastOfBlock ? "Y before the last word of the block"
                                 : "the last word of the block came without Y");
  }
  // Since remaining_ starts at blockWords_, the first word lands at blockAddress_ and each later
  // word one address higher.
  LoadWord(blockAddress_ + (blockWords_ - remaining_), value);
  if (--remaining_ == 0) {
    // blocks_ counts completed blocks; LoadFlashAlgorithm refuses K once it is nonzero.
    ++blocks_;
    expect_ = BootExpect::Count;
  }
  return std::nullopt;
}

void TargetBoard::LoadWord(uint32_t address, uint16_t value) {
  // The boot loader writes with plain stores: flash ignores them, and so does
  // secure RAM while the CSM is locked.
  if (InFlash(address) || (Locked() && address >= kSecureRamFirst && address <= kSecureRamLast)) {
    return;
  }
  ram_[address] = value;
}

Refusal TargetBoard::EndBoot(uint16_t value) {
  if (stage_ != Stage::BootLoader) {
    return "the boot loader is not running";
  }
  if (expect_ == BootExpect::Broken) {
    return "the boot stream is broken";
  }
  if (expect_ != BootExpect::Count) {
    return BreakBoot("the boot stream ended in the middle of a block");
  }
  // An X with a nonzero value also breaks the stream, even between blocks.
  if (value != 0) {
    return BreakBoot("the end of the boot stream must carry 0000");
  }
  // The boot loader now runs what it loaded.
  stage_ = Stage::Running;
  return std::nullopt;
}

bool TargetBoard::InBootBlock() const {
  return stage_ == Stage::BootLoader && expect_ == BootExpect::Data;
}

void TargetBoard::AbandonBootBlock() {
  // At Count nothing is pending, so only an interrupted header or block breaks the stream.
  if (stage_ == Stage::BootLoader && expect_ != BootExpect::Count) {
    expect_ = BootExpect::Broken;
  }
}
