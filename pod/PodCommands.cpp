/*
 * Encodes each POD command as a frame made of kStx, a command letter, fixed-width upper-case hex
 * fields and kEtx, and exchanges it over the shared PodLink. Most commands then read a reply whose
 * first byte must be kAccepted. Data words of the boot and flash streams get no reply of their
 * own: their 'S' frames collect in pending_ and go out together. After each batch, any input
 * already waiting is taken as a wrong reply. OpenPod waits for the line to go quiet and pings
 * before the other commands are used.
 */
#include "pod/PodCommands.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>
#include <vector>

#include "image/McuCatalogue.h"

namespace {

// Reply timeouts in milliseconds; PrepareFlash, EraseSectors, ProgramWords and the boot header
// calls take theirs from the caller instead.
constexpr uint32_t kPingTimeoutMs = 200;
constexpr uint32_t kQueryTimeoutMs = 200;
constexpr uint32_t kResetTimeoutMs = 1000;
constexpr uint32_t kBootTimeoutMs = 3000;
constexpr uint32_t kCsmBootTimeoutMs = 6000;
constexpr uint32_t kAlgorithmTimeoutMs = 10000;
constexpr uint32_t kPageTimeoutMs = 3000;

// Part of the version reply that names this POD's firmware.
constexpr std::string_view kVersionMarker = "QZV";

// "Erasing sector A", "Erasing sectors A, C": bit n of the mask is sector n.
std::string ErasingText(uint16_t sectorMask) {
  // Bit n of the mask becomes letter 'A' + n. A mask of 0x0005 gives "Erasing sectors A, C", and a
  // single bit gives the singular "Erasing sector".
  std::string letters;
  for (unsigned sector = 0; sector < 16; ++sector) {
    if ((sectorMask >> sector & 1) != 0) {
      letters += (letters.empty() ? "" : ", ") + std::string(1, static_cast<char>('A' + sector));
    }
  }
  return (std::popcount(sectorMask) == 1 ? "Erasing sector " : "Erasing sectors ") + letters;
}

}  // namespace

PodCommands::PodCommands(PodLink& link, const PodTarget& target) : link_(link), target_(target) {}

bool PodCommands::AppendFrame(std::string& out, char letter, std::span<const FrameField> fields) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const size_t start = out.size();
  out.push_back(kStx);
  out.push_back(letter);
  for (const FrameField& field : fields) {
    // Eight digits skip the shift test. Any other width must leave no bits above 4 * digits: 0x1F0
    // in two digits leaves 1, so it is refused.
    const bool fits = field.digits >= 1 && field.digits <= 8 &&
                      (field.digits == 8 || (field.value >> (4 * field.digits)) == 0);
    if (!fits) {
      // Drops the STX, the letter and any digits already appended, so a refused frame leaves
      // nothing half-built in `out` or in pending_.
      out.resize(start);
      return false;
    }
    // Writes the most significant digit first: 0x2A in four digits uses shifts 12, 8, 4 and 0 and
    // gives "002A".
    for (int shift = 4 * (field.digits - 1); shift >= 0; shift -= 4) {
      out.push_back(kHex[(field.value >> shift) & 0xF]);
    }
  }
  out.push_back(kEtx);
  return true;
}

// A field that does not fit leaves the frame empty, and Exchange then refuses it without writing
// anything.
std::string PodCommands::Frame(char letter, std::initializer_list<FrameField> fields) {
  std::string frame;
  AppendFrame(frame, letter, std::span(fields.begin(), fields.size()));
  return frame;
}

bool PodCommands::Exchange(PodLink& link, std::string_view frame, std::span<uint8_t> reply,
                           uint32_t timeoutMs, std::string unstoppableWork) {
  // Zeroed first, so a caller that looks at the reply after a failure sees zeros rather than bytes
  // of an earlier reply.
  std::fill(reply.begin(), reply.end(), 0);
  if (frame.empty() || reply.empty()) {
    return false;
  }
  // frame[1] is the command letter that follows kStx; the link is told it, together with the work
  // text, before the frame is written.
  link.BeginCommand(frame[1], std::move(unstoppableWork));
  return link.Write(frame.data(), static_cast<uint32_t>(frame.size()), kFrameWriteTimeoutMs) &&
         AwaitReply(link, reply, timeoutMs);
}

bool PodCommands::AwaitReply(PodLink& link, std::span<uint8_t> reply, uint32_t timeoutMs) {
  const auto size = static_cast<uint32_t>(reply.size());
  // Reads exactly reply.size() bytes. Only a first byte of kAccepted counts as success; any other
  // reply goes to the link whole.
  if (!link.Read(reply.data(), size, timeoutMs)) {
    return false;
  }
  if (reply[0] == kAccepted) {
    return true;
  }
  link.NoteWrongReply(std::string(reply.begin(), reply.end()), size);
  return false;
}

FailureCause PodCommands::FailureIn(std::string context) const {
  FailureCause cause = link_.failure();
  cause.context = std::move(context);
  return cause;
}

bool PodCommands::PingPod(PodLink& link) {
  std::array<uint8_t, 1> reply;
  return Exchange(link, Frame('I'), reply, kPingTimeoutMs);
}

OpenStatus PodCommands::OpenPod(PodLink& link) {
  if (link.isOpen()) {
    return OpenStatus::Ok;
  }
  if (!link.Open()) {
    return OpenStatus::PortFailed;
  }
  // The POD may still be answering a command of a run that ended without its
  // reply (stopped, or timed out): that answer is not the ping's, nor the
  // reply of any command after it.
  link.AwaitQuietLine();
  if (!PingPod(link)) {
    // A port that opened but gave no answer to the ping is closed, so the next OpenPod tries again
    // instead of returning Ok at once.
    link.CloseAtOnce();
    return OpenStatus::NoAnswer;
  }
  return OpenStatus::Ok;
}

bool PodCommands::Acknowledged(std::string_view frame, uint32_t timeoutMs,
                               std::string unstoppableWork) {
  std::array<uint8_t, 1> reply;
  return Exchange(link_, frame, reply, timeoutMs, std::move(unstoppableWork));
}

bool PodCommands::QueryVersion() {
  podVersion_ = 0;
  // The reply is the accept byte and five characters. The text is cut at the first zero byte, and
  // the digits after kVersionMarker are read as tenths: "QZV11" gives 11. The call still returns
  // true, with the version left at 0, when the marker is absent.
  std::array<uint8_t, 6> reply;
  if (!Exchange(link_, Frame('?'), reply, kQueryTimeoutMs)) {
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(reply.data()) + 1, reply.size() - 1);
  text = text.substr(0, text.find('\0'));
  if (text.starts_with(kVersionMarker)) {
    for (char c : text.substr(kVersionMarker.size())) {
      if (c < '0' || c > '9') {
        break;
      }
      podVersion_ = static_cast<uint16_t>(podVersion_ * 10 + (c - '0'));
    }
  }
  return true;
}

bool PodCommands::ResetTarget() {
  if (!Acknowledged(Frame('R'), kResetTimeoutMs)) {
    return false;
  }
  // Whatever the target's restart puts on the line is not for us.
  link_.Purge();
  return true;
}

bool PodCommands::SendBootHeaderWord(uint16_t value, uint32_t timeoutMs) {
  return Acknowledged(Frame('U', {{value, 4}}), timeoutMs);
}

// The high word goes first: 0x3F7FF6 is sent as 0x003F, then 0x7FF6.
bool PodCommands::SendBootAddress(uint32_t address, uint32_t timeoutMs) {
  return SendBootHeaderWord(static_cast<uint16_t>(address >> 16), timeoutMs) &&
         SendBootHeaderWord(static_cast<uint16_t>(address & 0xFFFF), timeoutMs);
}

bool PodCommands::SendBootDataWord(uint16_t value) {
  // True while the word is only batched; once a flush is due, the result of FlushPending.
  return !BatchDataWord(value, false) || FlushPending();
}

bool PodCommands::SendBootLastWord(uint16_t value, uint32_t timeoutMs) {
  // The 'Y' frame goes out in the same write as the words still batched before it, and its reply
  // is the only one the stream gets.
  AppendFrame(pending_, 'Y', std::array{FrameField{value, 4}});
  std::array<uint8_t, 1> reply{};
  return WritePending('Y') && AwaitReply(link_, reply, timeoutMs);
}

bool PodCommands::EndBootStream(uint32_t timeoutMs) {
  return Acknowledged(Frame('X', {{0, 4}}), timeoutMs);
}

uint8_t PodCommands::TypeCode() const {
  return target_.mcuType.info().podCode;
}

std::string PodCommands::KeyedFrame(char letter, std::span<const FrameField> lead,
                                    bool useEnteredKeys) const {
  // Without entered keys, the frame carries kErasedCsmKeys; each key is one four-digit field after
  // the lead fields.
  const CsmKeys& keys = useEnteredKeys ? target_.keys : kErasedCsmKeys;
  std::vector<FrameField> fields(lead.begin(), lead.end());
  for (uint16_t key : keys) {
    fields.push_back({key, 4});
  }
  std::string frame;
  AppendFrame(frame, letter, fields);
  return frame;
}

bool PodCommands::StartSciBoot(bool useCsm, bool flashMode) {
  // In flash mode the keys travel with the flash algorithm instead.
  if (useCsm && !flashMode && target_.mcuType.info().ramBootNeedsKeys) {
    return Acknowledged(KeyedFrame('M', std::array{FrameField{TypeCode(), 1}}, true),
                        kCsmBootTimeoutMs);
  }
  return Acknowledged(Frame('N', {{TypeCode(), 1}}), kBootTimeoutMs);
}

bool PodCommands::LoadFlashAlgorithm(bool useCsm) {
  // The flag is 1 with the entered keys, or 0 with the erased keys.
  return Acknowledged(KeyedFrame('K', std::array{FrameField{useCsm ? 1u : 0u, 1}}, useCsm),
                      kAlgorithmTimeoutMs);
}

bool PodCommands::PrepareFlash(uint32_t timeoutMs) {
  // 'O' takes a two-digit subcommand: 0 prepares, 1 erases a sector mask, 2 programs words at a
  // six-digit address.
  return Acknowledged(Frame('O', {{0, 2}}), timeoutMs);
}

bool PodCommands::EraseSectors(uint16_t sectorMask, uint32_t timeoutMs) {
  return Acknowledged(Frame('O', {{1, 2}, {sectorMask, 4}}), timeoutMs, ErasingText(sectorMask));
}

bool PodCommands::ProgramWords(uint32_t address, uint16_t wordCount, uint32_t timeoutMs) {
  char work[64];
  std::snprintf(work, sizeof work, "Programming %u words at 0x%06X", unsigned{wordCount},
                static_cast<unsigned>(address));
  return Acknowledged(Frame('O', {{2, 2}, {address, 6}, {wordCount, 4}}), timeoutMs, work);
}

bool PodCommands::StreamFlashWord(uint16_t value, bool last) {
  return !BatchDataWord(value, last) || FlushPending();
}

bool PodCommands::BatchDataWord(uint16_t value, bool last) {
  AppendFrame(pending_, 'S', std::array{FrameField{value, 4}});
  // True when pending_ should be written now: on the last word, or once it has reached
  // kFlushThreshold bytes.
  return last || pending_.size() >= kFlushThreshold;
}

bool PodCommands::WritePending(char lastFrame) {
  link_.BeginCommand(lastFrame);
  const bool written =
      link_.Write(pending_.data(), static_cast<uint32_t>(pending_.size()), kFlushWriteTimeoutMs);
  // Cleared whether or not the write succeeded, so a failed batch is not sent again with the next
  // one.
  pending_.clear();
  return written;
}

bool PodCommands::FlushPending() {
  uint32_t waiting = 0;
  if (!WritePending('S') || !link_.QueuedInput(waiting)) {
    return false;
  }
  // Batched data frames get no reply, so any byte already waiting is reported as a wrong reply,
  // with no text and its count.
  if (waiting != 0) {
    link_.NoteWrongReply({}, waiting);
    return false;
  }
  return true;
}

// Sends a frame with no fields and reads no reply; the caller reads whatever the POD returns.
bool PodCommands::WriteAlone(char letter) {
  const std::string frame = Frame(letter);
  link_.BeginCommand(letter);
  return link_.Write(frame.data(), static_cast<uint32_t>(frame.size()), kFrameWriteTimeoutMs);
}

bool PodCommands::SendSectionRecord(uint8_t ordinal, uint32_t address, uint32_t wordCount,
                                    uint32_t dataOffset) {
  // The ordinal takes two hex digits; the address, word count and data offset take six each, so
  // each must stay below 0x1000000 or the frame is empty and refused.
  return Acknowledged(Frame('V', {{ordinal, 2}, {address, 6}, {wordCount, 6}, {dataOffset, 6}}),
                      kQueryTimeoutMs);
}

bool PodCommands::PageCommand(char letter, uint16_t page, uint16_t byteCount) {
  return Acknowledged(Frame(letter, {{page, 4}, {byteCount, 4}}), kPageTimeoutMs);
}

bool PodCommands::SendPassword(bool useCsm) {
  return Acknowledged(KeyedFrame('P', {}, useCsm), kQueryTimeoutMs);
}

bool PodCommands::SendTag(const PodTagBytes& tag) {
  // Each tag byte becomes one two-digit field, in order.
  std::array<FrameField, std::tuple_size_v<PodTagBytes>> fields{};
  std::transform(tag.begin(), tag.end(), fields.begin(), [](uint8_t byte) {
    return FrameField{byte, 2};
  });
  std::string frame;
  AppendFrame(frame, 'T', fields);
  return Acknowledged(frame, kQueryTimeoutMs);
}

bool PodCommands::SendCoffInfo(bool useCsm, uint16_t sectorMask, bool eraseAll) {
  // The type code and CSM flag take one digit each, the sector mask four, and the erase-all flag
  // two.
  return Acknowledged(
      Frame('Q',
            {{TypeCode(), 1}, {useCsm ? 1u : 0u, 1}, {sectorMask, 4}, {eraseAll ? 1u : 0u, 2}}),
      kQueryTimeoutMs);
}

bool PodCommands::QueryTag(TagReply& reply) {
  // The reply's length comes from its type, and Exchange reads exactly that many bytes.
  return Exchange(link_, Frame('J'), reply, kQueryTimeoutMs);
}

bool PodCommands::QueryCoffInfo(CoffInfoReply& reply) {
  return Exchange(link_, Frame('h'), reply, kQueryTimeoutMs);
}

bool PodCommands::QueryPassword(PasswordReply& reply) {
  return Exchange(link_, Frame(kPasswordQueryFrame), reply, kQueryTimeoutMs);
}

bool PodCommands::QuerySectionRecord(uint8_t ordinal, SectionReply& reply) {
  return Exchange(link_, Frame('l', {{ordinal, 2}}), reply, kQueryTimeoutMs);
}
