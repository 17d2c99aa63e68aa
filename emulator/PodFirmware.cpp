/*
 * Models the POD's firmware, one received byte at a time. Receive feeds each byte to the parser; a
 * complete frame is checked by Malformation, run through the fault plan, and then Execute
 * dispatches it by letter to the target board, the serial-flash store or FlashCommand. S frames
 * either feed an open boot block or fill a word buffer, and a later O 02, W or L takes that buffer
 * whole through TakeWords. A refusal in an outcome becomes a NAK for commands that reply. Each
 * frame and each run of stray bytes goes into the transcript when the config keeps one.
 */
#include "emulator/PodFirmware.h"

#include <bit>
#include <utility>

namespace {

constexpr char kErased = static_cast<char>(0xFF);  // what unwritten serial flash reads

// Hexadecimal digits of the payload of each letter; none for letters the POD
// does not know. O has three forms and is checked on its own.
std::optional<size_t> PayloadDigits(char letter) {
  // For example, V needs 20 digits because Execute takes a 2-digit ordinal and three 6-digit
  // fields from it; each count here must equal the digits Execute takes for that letter.
  switch (letter) {
    case 'I':
    case '?':
    case 'R':
    case 'G':
    case 'H':
    case 'i':
    case 'J':
    case 'h':
    case 'g':
      return 0;
    case 'N':
      return 1;
    case 'l':
      return 2;
    case 'S':
    case 'U':
    case 'Y':
    case 'X':
      return 4;
    case 'W':
    case 'L':
    case 'Q':
      return 8;
    case 'V':
      return 20;
    case 'T':
      return 28;
    case 'P':
      return 32;
    case 'M':
    case 'K':
      return 33;
    default:
      return std::nullopt;
  }
}

// S, G, H and i answer nothing, not even an ACK, so when one of them is refused the reply stays
// empty.
bool HasReply(char letter) {
  return letter != 'S' && letter != 'G' && letter != 'H' && letter != 'i';
}

// Each key is four hexadecimal digits taken in order, and the array's size sets how many keys are
// taken.
CsmKeys TakeKeys(FrameFields& fields) {
  CsmKeys keys;
  for (uint16_t& key : keys) {
    key = static_cast<uint16_t>(fields.Take(4));
  }
  return keys;
}

// The most significant byte comes first. For example, 0x123456 with byteCount 3 appends 0x12,
// 0x34, 0x56; bytes above byteCount are dropped.
void AppendWord(std::string& bytes, uint32_t value, int byteCount) {
  for (int shift = 8 * (byteCount - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>(value >> shift));
  }
}

}  // namespace

PodFirmware::PodFirmware(const PodConfig& config, const WireTiming& timing)
    : config_(config), timing_(timing), target_(config.targetMcuType), store_(config.statePath) {}

// The checks run in order: a cut frame, an overlong frame, too few bytes, an unknown letter, a
// non-hexadecimal payload, and then the length the letter needs. The payload is everything between
// the letter and the frame's last byte.
std::optional<std::string> PodFirmware::Malformation(const ReceivedBytes& received) {
  if (received.kind == ReceivedBytes::Kind::Cut) {
    return "the frame was cut off by the next STX";
  }
  if (received.overlong) {
    return "the frame is too long";
  }
  const std::string& bytes = received.bytes;
  // Three bytes is the shortest possible frame: one byte before the letter, the letter itself, and
  // a closing byte, which leaves an empty payload.
  if (bytes.size() < 3) {
    return "the frame has no command letter";
  }
  const char letter = bytes[1];
  const std::string_view payload = std::string_view(bytes).substr(2, bytes.size() - 3);
  const auto digits = PayloadDigits(letter);
  // O is let through here without a digit count, because its length depends on its kind.
  if (!digits && letter != 'O') {
    return "unknown command";
  }
  if (!IsUpperHex(payload)) {
    return "the payload is not upper-case hexadecimal";
  }
  // O 00 is 2 digits. O 01 adds a 4-digit mask, making 6. O 02 adds a 6-digit address and a
  // 4-digit count, making 12. These are the fields FlashCommand takes.
  if (letter == 'O') {
    const bool fits = (payload.size() == 2 && payload == "00") ||
                      (payload.size() == 6 && payload.starts_with("01")) ||
                      (payload.size() == 12 && payload.starts_with("02"));
    return fits ? std::nullopt : std::optional<std::string>("O with an unknown kind or length");
  }
  // Any letter that reaches this point has a count, since unknown letters and O have already
  // returned.
  if (payload.size() != *digits) {
    return "the payload has " + std::to_string(payload.size()) + " digits, not " +
           std::to_string(*digits);
  }
  return std::nullopt;
}

// Returns nothing until the parser yields junk or a frame. A Response carries the reply bytes, how
// long the POD stays busy, and a flag that is set for an Unplug fault.
std::optional<PodFirmware::Response> PodFirmware::Receive(char byte, uint64_t atNs) {
  auto received = parser_.Feed(byte);
  if (!received) {
    return std::nullopt;
  }
  if (received->kind == ReceivedBytes::Kind::Junk) {
    Record({TranscriptEntry::Kind::Junk, received->bytes, {}, {}, {}, atNs});
    return std::nullopt;
  }
  // A frame too short to hold a letter passes 0 to the fault plan.
  const char letter = received->bytes.size() > 1 ? received->bytes[1] : 0;
  // The fault plan is consulted for every frame, malformed ones included, before anything runs.
  const auto fault = faults_.Next(letter);
  TranscriptEntry entry{TranscriptEntry::Kind::Accepted, received->bytes, {}, {}, {}, atNs};
  if (fault) {
    entry.fault = fault->kind;
  }
  // A lost frame never reaches Execute, so the board and the store are untouched and busyNs stays
  // 0.
  if (fault && (fault->kind == FaultKind::NoReply || fault->kind == FaultKind::Unplug)) {
    entry.kind = TranscriptEntry::Kind::Lost;
    Record(std::move(entry));
    return Response{{}, 0, fault->kind == FaultKind::Unplug};
  }

  Response response;
  if (auto malformation = Malformation(*received)) {
    entry.kind = TranscriptEntry::Kind::Malformed;
    entry.note = std::move(*malformation);
    // A frame cut off by the next one gets no answer: the sender has moved on.
    if (received->kind == ReceivedBytes::Kind::Frame) {
      response.reply.assign(1, kNak);
    }
  } else {
    // The boot loader counts the words of a block; any other command in between
    // leaves it out of step.
    if (letter != 'S' && letter != 'Y' && letter != 'U' && letter != 'X') {
      target_.AbandonBootBlock();
    }
    const std::string& bytes = received->bytes;
    Outcome outcome = Execute(letter, std::string_view(bytes).substr(2, bytes.size() - 3));
    if (outcome.refusal) {
      entry.kind = TranscriptEntry::Kind::Refused;
      entry.note = std::move(*outcome.refusal);
      // Commands without a reply fail silently; the PC notices at the next reply.
      if (HasReply(letter)) {
        response.reply.assign(1, kNak);
      }
    } else {
      response.reply = std::move(outcome.reply);
    }
    // Only well-formed frames count as busy time. For example, frameUs 50 and workUs 200 give 250
    // 000 ns.
    if (timing_.enabled) {
      response.busyNs = (uint64_t{timing_.frameUs} + outcome.workUs) * 1000;
    }
  }

  // Faults reshape the reply after it has been built, so a NAK can be altered as well.
  if (fault) {
    switch (fault->kind) {
      case FaultKind::WrongFirstByte:
        // For a command with no reply, such as S, the wrong byte becomes the whole reply.
        if (response.reply.empty()) {
          response.reply.assign(1, fault->wrongByte);
        } else {
          response.reply[0] = fault->wrongByte;
        }
        break;
      case FaultKind::ShortReply:
        // A one-byte ACK or NAK becomes empty.
        if (!response.reply.empty()) {
          response.reply.pop_back();
        }
        break;
      case FaultKind::Stall:
        // For example, stallMs 5 adds 5 000 000 ns.
        response.busyNs += uint64_t{fault->stallMs} * 1'000'000;
        break;
      case FaultKind::NoReply:
      case FaultKind::Unplug:
        break;
    }
  }
  entry.reply = response.reply;
  Record(std::move(entry));
  return response;
}

// The note sets these bytes apart from stray bytes, so Record never merges them into a noteless
// junk entry.
void PodFirmware::RecordGarbled(std::string_view bytes, uint64_t atNs) {
  Record({TranscriptEntry::Kind::Junk,
          std::string(bytes),
          {},
          "the line is not set to 921600 baud, 8 data bits, 1 stop bit, no parity",
          {},
          atNs});
}

// With keepTranscript off, nothing is recorded. Otherwise entries are kept in the order they were
// received.
void PodFirmware::Record(TranscriptEntry entry) {
  if (!config_.keepTranscript) {
    return;
  }
  // Stray bytes in a row make one entry.
  if (entry.kind == TranscriptEntry::Kind::Junk && entry.note.empty() && !transcript_.empty() &&
      transcript_.back().kind == TranscriptEntry::Kind::Junk && transcript_.back().note.empty()) {
    // The merged entry takes the newer time, so atNs marks the last stray byte.
    transcript_.back().frame += entry.frame;
    transcript_.back().atNs = entry.atNs;
    return;
  }
  transcript_.push_back(std::move(entry));
}

// Buffered words and the overflow flag are lost. The store's End is called, but unlike H it starts
// no background save.
void PodFirmware::PowerCycle() {
  parser_.Reset();
  words_.clear();
  wordsOverflowed_ = false;
  store_.End();
  target_.Reset();
}

// Fields are taken from the payload left to right, so the order of the Take calls is the wire
// order. Each Outcome holds the reply, a refusal, and the work time in microseconds.
PodFirmware::Outcome PodFirmware::Execute(char letter, std::string_view payload) {
  const std::string ack(1, kAck);
  FrameFields fields(payload);
  switch (letter) {
    case 'I':
      return {ack};
    case '?':
      return {ack + config_.firmwareVersion};
    case 'R':
      target_.Reset();
      return {ack, std::nullopt, timing_.resetUs};
    case 'N':
    case 'M': {
      // M's keys are read before the board check. N hands StartBoot a null pointer, so no unlock
      // is tried.
      const auto code = static_cast<uint8_t>(fields.Take(1));
      const CsmKeys keys = letter == 'M' ? TakeKeys(fields) : kErasedCsmKeys;
      if (!config_.boardAttached) {
        return {ack, "no target board answers the boot loader's autobaud"};
      }
      return {ack, target_.StartBoot(code, letter == 'M' ? &keys : nullptr), timing_.bootStartUs};
    }
    case 'K': {
      // The flag is one digit, followed by the keys. It is checked only after both have been
      // taken.
      const uint32_t flag = fields.Take(1);
      const CsmKeys keys = TakeKeys(fields);
      if (flag > 1) {
        return {ack, "the CSM flag is neither 0 nor 1"};
      }
      return {ack, target_.LoadFlashAlgorithm(flag == 1, keys), timing_.algorithmLoadUs};
    }
    case 'O':
      return FlashCommand(payload);
    case 'S':
      // S's outcome has no reply, in the boot stream and in the word buffer alike.
      return StreamWord(static_cast<uint16_t>(fields.Take(4)));
    case 'U':
      // U carries block headers, Y carries a block's last data word, and X ends the boot stream.
      return {ack, target_.BootHeaderWord(static_cast<uint16_t>(fields.Take(4)))};
    case 'Y':
      return {ack, target_.BootDataWord(static_cast<uint16_t>(fields.Take(4)), true)};
    case 'X':
      return {ack, target_.EndBoot(static_cast<uint16_t>(fields.Take(4)))};
    case 'G':
      // A new access starts with an empty buffer, whatever an earlier one left.
      words_.clear();
      wordsOverflowed_ = false;
      store_.Begin();
      return {};
    case 'H':
      store_.End();
      store_.SaveInBackground();
      return {};
    // Unlike H, i calls Abort on the store before the background save.
    case 'i':
      store_.Abort();
      store_.SaveInBackground();
      return {};
    case 'V': {
      const uint32_t ordinal = fields.Take(2);
      StoredSection section;
      section.address = fields.Take(6);
      section.wordCount = fields.Take(6);
      section.offset = fields.Take(6);
      return {ack, store_.PutSection(ordinal, section)};
    }
    case 'W':
    case 'L': {
      // The page is taken in its own statement because the order in which function arguments are
      // evaluated is unspecified, and the page must come before the byte count.
      const uint32_t page = fields.Take(4);
      return CommitPage(letter == 'L', page, fields.Take(4));
    }
    case 'P':
      return {ack, store_.PutPassword(TakeKeys(fields))};
    case 'T': {
      StoredTag tag;
      // Each tag byte is two digits.
      for (uint8_t& byte : tag) {
        byte = static_cast<uint8_t>(fields.Take(2));
      }
      return {ack, store_.PutTag(tag)};
    }
    case 'Q': {
      StoredCoffInfo info;
      // These fields add up to 1 + 1 + 4 + 2 = 8 digits.
      info.podCode = static_cast<uint8_t>(fields.Take(1));
      info.csmFlag = static_cast<uint8_t>(fields.Take(1));
      info.sectorMask = static_cast<uint16_t>(fields.Take(4));
      info.eraseAll = static_cast<uint8_t>(fields.Take(2));
      return {ack, store_.PutCoffInfo(info)};
    }
    case 'J':
      return {ack + TagReply()};
    case 'h':
    case 'g':
    case 'l':
      // h, g and l read the store only while an access opened by G is still open.
      if (!store_.AccessOpen()) {
        return {ack, "no serial-flash access is open (G)"};
      }
      return {ack + (letter == 'h'   ? CoffInfoReply()
                     : letter == 'g' ? PasswordReply()
                                     : SectionReply(fields.Take(2)))};
    default:
      return {ack, "unknown command"};
  }
}

PodFirmware::Outcome PodFirmware::FlashCommand(std::string_view payload) {
  const std::string ack(1, kAck);
  FrameFields fields(payload);
  // Malformation has already tied 00, 01 and 02 to their lengths, so default handles only 02.
  switch (fields.Take(2)) {
    case 0:
      // Preparing starts a fresh transfer: nothing streamed before it counts.
      words_.clear();
      wordsOverflowed_ = false;
      return {ack, target_.PrepareFlash(), timing_.prepareUs};
    case 1: {
      const auto mask = static_cast<uint16_t>(fields.Take(4));
      // Time is counted only for sectors the device has. For example, mask 0x0005 counts two
      // sectors. EraseSectors itself refuses any foreign bits.
      const auto sectors =
          std::popcount(static_cast<uint16_t>(mask & target_.Device().allSectorsMask));
      return {ack, target_.EraseSectors(mask), uint64_t{timing_.sectorEraseUs} * sectors};
    }
    default: {
      const uint32_t address = fields.Take(6);
      const uint32_t count = fields.Take(4);
      std::vector<uint16_t> words;
      // TakeWords empties the buffer even when it refuses.
      if (auto refusal = TakeWords(count, words)) {
        return {ack, refusal};
      }
      // The words travel with their bytes exchanged.
      for (uint16_t& word : words) {
        // For example, 0x3412 as streamed becomes 0x1234.
        word = static_cast<uint16_t>(word << 8 | word >> 8);
      }
      return {ack, target_.ProgramFlash(address, words), uint64_t{timing_.programWordUs} * count};
    }
  }
}

// Inside a boot block, an S word is a data word that must not be the block's last. Otherwise it is
// buffered. Once the buffer holds kWordBufferWords, further words are dropped and the flag makes
// the next take refuse.
PodFirmware::Outcome PodFirmware::StreamWord(uint16_t value) {
  if (target_.InBootBlock()) {
    return {{}, target_.BootDataWord(value, false)};
  }
  if (words_.size() < kWordBufferWords) {
    words_.push_back(value);
  } else {
    wordsOverflowed_ = true;
  }
  return {};
}

// The whole buffer moves into `words`, and the buffer and the overflow flag are cleared before any
// check. A refused command therefore leaves no words for the next one.
Refusal PodFirmware::TakeWords(size_t count, std::vector<uint16_t>& words) {
  words.swap(words_);
  words_.clear();
  const bool overflowed = std::exchange(wordsOverflowed_, false);
  if (overflowed) {
    return "more words were streamed than the POD can hold";
  }
  if (words.size() != count) {
    return std::to_string(words.size()) + " words were streamed, the command names " +
           std::to_string(count);
  }
  return std::nullopt;
}

PodFirmware::Outcome PodFirmware::CommitPage(bool compare, uint32_t page, uint32_t byteCount) {
  const std::string ack(1, kAck);
  std::vector<uint16_t> words;
  // An odd byte count drops the streamed words and refuses.
  if (byteCount % 2 != 0) {
    words_.clear();
    return {ack, "a page holds whole words"};
  }
  // For example, a byteCount of 256 needs exactly 128 streamed words.
  if (auto refusal = TakeWords(byteCount / 2, words)) {
    return {ack, refusal};
  }
  // A streamed word is the program word with its bytes exchanged, so its high
  // byte first gives the program's bytes in file order.
  std::vector<uint8_t> bytes;
  bytes.reserve(byteCount);
  for (const uint16_t word : words) {
    // For example, word 0x1234 gives byte 0x12 and then 0x34.
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
  }
  if (compare) {
    return {ack, store_.ComparePage(page, bytes), timing_.pageCompareUs};
  }
  return {ack, store_.PutPage(page, std::move(bytes)), timing_.pageWriteUs};
}

// A missing tag reads as 15 bytes of 0xFF. A stored tag is led by the byte 1 in place of 0xFF.
std::string PodFirmware::TagReply() const {
  const auto& tag = store_.Contents().tag;
  if (!tag) {
    return std::string(15, kErased);
  }
  return char{1} + std::string(tag->begin(), tag->end());
}

// Six bytes either way: 'w', the code, the CSM flag, the sector mask's low byte, the erase-all
// flag, and the section count cut to one byte.
std::string PodFirmware::CoffInfoReply() const {
  const auto& info = store_.Contents().coffInfo;
  if (!info) {
    return std::string(6, kErased);
  }
  // Bytes 4 and 5 carry the sector mask (never above 0xFF) and the erase-all
  // flag; the PC does not read them.
  std::string bytes(1, 'w');
  bytes.push_back(static_cast<char>(info->podCode));
  bytes.push_back(static_cast<char>(info->csmFlag));
  bytes.push_back(static_cast<char>(info->sectorMask));
  bytes.push_back(static_cast<char>(info->eraseAll));
  bytes.push_back(static_cast<char>(store_.Contents().sections.size()));
  return bytes;
}

// Each key is two bytes, high byte first. With no password, 16 bytes of 0xFF are returned.
std::string PodFirmware::PasswordReply() const {
  const auto& password = store_.Contents().password;
  if (!password) {
    return std::string(16, kErased);
  }
  std::string bytes;
  for (const uint16_t key : *password) {
    AppendWord(bytes, key, 2);
  }
  return bytes;
}

// The ordinal is cut to a byte for the lookup. The reply is 9 bytes: address, word count and
// offset, each three bytes with the high byte first.
std::string PodFirmware::SectionReply(uint32_t ordinal) const {
  const auto& sections = store_.Contents().sections;
  const auto section = sections.find(static_cast<uint8_t>(ordinal));
  if (section == sections.end()) {
    return std::string(9, kErased);
  }
  std::string bytes;
  AppendWord(bytes, section->second.address, 3);
  AppendWord(bytes, section->second.wordCount, 3);
  AppendWord(bytes, section->second.offset, 3);
  return bytes;
}
