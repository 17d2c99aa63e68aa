// Serves the emulated POD on a pseudo-terminal, so that a program, or a
// virtual machine's emulated USB serial bridge, reaches it as a serial port:
// the host's end of the USB bench (scripts/test-usb).
//
// Usage: bfx-pod-pty LINK TRANSCRIPT [--timing]
//   LINK        made a symbolic link to the terminal's device (replacing one there)
//   TRANSCRIPT  every frame the POD received and its reply, a line each as they come:
//               kind, the frame (STX and ETX shown as < and >), the reply in
//               hexadecimal and the POD's reason for a refusal, between tabs
//   --timing    the POD takes the time a real one does (921600 baud, its working times)
// The POD hears the line only at the speed and format its end is set to, as a
// real one does. It runs until SIGTERM or SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/EmulatorDriver.h"
#include "pod/Clock.h"
#include "pod/PodLink.h"

namespace {

volatile std::sig_atomic_t stopped = 0;

void Stop(int) {
  stopped = 1;
}

std::optional<uint32_t> BaudOf(speed_t speed) {
  static constexpr std::pair<speed_t, uint32_t> kSpeeds[] = {
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
      {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const auto& [code, baud] : kSpeeds) {
    if (code == speed) {
      return baud;
    }
  }
  return std::nullopt;
}

// The line the terminal's user set up, as the bridge would carry it; none
// at a speed the bridge does not offer.
std::optional<PortSettings> LineOf(const termios& line) {
  const std::optional<uint32_t> baud = BaudOf(cfgetospeed(&line));
  if (!baud) {
    return std::nullopt;
  }
  PortSettings settings;
  settings.baud = *baud;
  settings.dataBits = (line.c_cflag & CSIZE) == CS7 ? 7 : 8;
  settings.stopBits = (line.c_cflag & CSTOPB) != 0 ? 2 : 1;
  settings.parity = (line.c_cflag & PARENB) == 0   ? Parity::None
                    : (line.c_cflag & PARODD) != 0 ? Parity::Odd
                                                   : Parity::Even;
  settings.handshake = (line.c_cflag & CRTSCTS) != 0;
  return settings;
}

// A speed the bridge does not offer: the POD hears only noise.
PortSettings Noise() {
  PortSettings settings;
  settings.baud = 300;
  return settings;
}

bool SameLine(const PortSettings& a, const PortSettings& b) {
  return a.baud == b.baud && a.dataBits == b.dataBits && a.stopBits == b.stopBits &&
         a.parity == b.parity && a.handshake == b.handshake;
}

const char* KindName(TranscriptEntry::Kind kind) {
  switch (kind) {
    case TranscriptEntry::Kind::Accepted:
      return "accepted";
    case TranscriptEntry::Kind::Refused:
      return "refused";
    case TranscriptEntry::Kind::Malformed:
      return "malformed";
    case TranscriptEntry::Kind::Junk:
      return "junk";
    case TranscriptEntry::Kind::Lost:
      return "lost";
  }
  return "?";
}

// The frame as the wire trace shows one: readable, STX and ETX as < and >.
std::string FrameText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == 0x02 || c == 0x03) {
      text += c == 0x02 ? '<' : '>';
    } else if (byte > 0x20 && byte < 0x7F && c != '\\' && c != '<' && c != '>') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

// Replies are raw bytes: numbers, names and dates.
std::string HexText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(c));
    text += digits;
  }
  return text;
}

// The POD behind the master end of a pseudo-terminal. The server keeps the
// terminal's own end open as well, so that its line settings stay between
// the opens of its users, as a USB serial port's do until it is unplugged.
class PodOnPty {
 public:
  PodOnPty(EmulatorConfig config, const std::string& transcriptPath)
      : driver_(clock_, std::move(config)), transcript_(transcriptPath) {}

  // The terminal's device; empty when none could be made.
  std::string Start() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return {};
    }
    const std::string device = ptsname(master_);
    terminal_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (terminal_ < 0 || tcgetattr(terminal_, &raw) != 0) {
      return {};
    }
    // Nothing the POD sends may come back as an echo before a user sets the
    // line up.
    cfmakeraw(&raw);
    if (tcsetattr(terminal_, TCSANOW, &raw) != 0 || !driver_.Load() ||
        driver_.Open({PortKey::By::Description, PodLink::kPodDescription}, port_) != kPortOk) {
      return {};
    }
    // As the POD's udev rule sets it: a reply is not held back.
    port_->SetLatency(1);
    return device;
  }

  // Carries bytes both ways until `stopped` is set.
  void Serve() {
    while (!stopped) {
      // A short wait: replies that take the POD time come due in between.
      pollfd in{master_, POLLIN, 0};
      poll(&in, 1, 1);
      char bytes[4096];
      const ssize_t received = read(master_, bytes, sizeof bytes);
      // Whatever was sent, it went at the line its sender set up last.
      FollowLine();
      if (received > 0) {
        uint32_t written = 0;
        port_->Write(bytes, static_cast<uint32_t>(received), written);
      }
      uint32_t waiting = 0;
      if (port_->BytesWaiting(waiting) == kPortOk && waiting > 0) {
        uint32_t got = 0;
        port_->Read(bytes, std::min<uint32_t>(waiting, sizeof bytes), got);
        // A line overflows when nobody reads: what does not fit is lost.
        [[maybe_unused]] const ssize_t sent = write(master_, bytes, got);
      }
      WriteTranscript();
    }
  }

 private:
  void FollowLine() {
    termios line{};
    if (tcgetattr(terminal_, &line) != 0) {
      return;
    }
    const PortSettings settings = LineOf(line).value_or(Noise());
    if (line_ && SameLine(*line_, settings)) {
      return;
    }
    port_->Configure(settings);
    line_ = settings;
  }

  void WriteTranscript() {
    const std::vector<TranscriptEntry>& entries = driver_.Transcript();
    if (written_ == entries.size()) {
      return;
    }
    for (; written_ < entries.size(); ++written_) {
      const TranscriptEntry& entry = entries[written_];
      transcript_ << KindName(entry.kind) << '\t' << FrameText(entry.frame) << '\t'
                  << HexText(entry.reply) << '\t' << entry.note << '\n';
    }
    // Whoever reads it may look while the POD is still at work.
    transcript_.flush();
  }

  SystemClock clock_;
  EmulatorDriver driver_;
  std::unique_ptr<Port> port_;
  std::ofstream transcript_;
  size_t written_ = 0;
  std::optional<PortSettings> line_;
  int master_ = -1;
  int terminal_ = -1;
};

}  // namespace

int main(int argc, char* argv[]) {
  const bool timing = argc == 4 && std::string_view(argv[3]) == "--timing";
  if (argc != 3 && !timing) {
    std::cerr << "usage: bfx-pod-pty LINK TRANSCRIPT [--timing]\n";
    return 64;
  }
  EmulatorConfig config;
  config.timing.enabled = timing;
  PodOnPty pod(config, argv[2]);
  const std::string device = pod.Start();
  std::error_code error;
  std::filesystem::remove(argv[1], error);
  if (device.empty() || (std::filesystem::create_symlink(device, argv[1], error), error)) {
    std::cerr << "bfx-pod-pty: cannot serve the POD on a pseudo-terminal\n";
    return 1;
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  pod.Serve();
  return 0;
}
