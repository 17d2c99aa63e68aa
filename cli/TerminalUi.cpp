/*
 * Implements the operations' UI callbacks for the command line. Each status text is kept in
 * status_ and each bar position in bar_; Progressed decides what to print from them. On a TTY in
 * Normal verbosity, DrawLine rewrites one line with a carriage return and a clear-to-end escape,
 * and lineOpen_ marks that line as unfinished. Every other output first calls EndLine so that it
 * starts on a line of its own. Quiet keeps only the last status for Finish, and errors go to `err`
 * after `out` is flushed.
 */
#include "cli/TerminalUi.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "cli/Interruption.h"
#include "ops/FailureText.h"
#include "ops/PortText.h"

namespace {

constexpr int kBarCells = 30;
// A bar any shorter than this says nothing; the line goes without one.
constexpr int kFewestBarCells = 5;

// The first `columns` columns of `text`, never half a character.
std::string FirstColumns(std::string_view text, size_t columns) {
  // Stops at the lead byte of character columns+1. For "héllo" with columns 2, end reaches byte 3,
  // giving "hé" with its two-byte é whole; a shorter text comes back whole.
  size_t end = 0;
  for (size_t taken = 0; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && taken++ == columns) {
      break;
    }
  }
  return std::string(text.substr(0, end));
}

}  // namespace

size_t TextColumns(std::string_view text) {
  // Counts every byte that is not of the form 10xxxxxx.
  return static_cast<size_t>(std::ranges::count_if(
      text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

TerminalUi::TerminalUi(std::ostream& out, std::ostream& err, bool tty, Verbosity verbosity,
                       std::function<bool()> stopAsked)
    : out_(out),
      err_(err),
      tty_(tty && verbosity == Verbosity::Normal),
      verbosity_(verbosity),
      stopAsked_(std::move(stopAsked)) {
  // Must follow the setting of tty_, on which the reset depends.
  ForgetShownProgress();
}

TerminalUi::~TerminalUi() {
  EndLine();
}

bool TerminalUi::CancelRequested() const {
  // A failed stream counts as a stop asked for.
  return (stopAsked_ && stopAsked_()) || out_.fail() || err_.fail();
}

void TerminalUi::ShowStatus(const std::string& text, bool error) {
  if (error) {
    // Cleared so that Finish prints nothing after an error. `out` is flushed first, so the two
    // streams keep their order when they share a terminal.
    finalMessage_.clear();
    EndLine();
    out_.flush();
    err_ << text << std::endl;
    // The error is the last word: the bar's reset after it draws nothing.
    status_.clear();
    return;
  }
  status_ = text;
  if (verbosity_ == Verbosity::Quiet) {
    finalMessage_ = text;
    return;
  }
  if (tty_ && busy_) {
    DrawLine();
    return;
  }
  EndLine();
  out_ << Elapsed() << text << std::endl;
  // The next percentage under this new status is judged afresh.
  ForgetShownProgress();
}

void TerminalUi::FitToWidth(std::function<int()> columns, std::function<bool()> resized) {
  columns_ = std::move(columns);
  resized_ = std::move(resized);
}

void TerminalUi::Note(const std::string& text) {
  if (verbosity_ == Verbosity::Verbose) {
    EndLine();
    out_ << Elapsed() << text << std::endl;
  }
}

void TerminalUi::Finish() {
  if (!finalMessage_.empty()) {
    out_ << finalMessage_ << std::endl;
    finalMessage_.clear();
  }
}

std::string TerminalUi::Elapsed() const {
  if (verbosity_ != Verbosity::Verbose) {
    return {};
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  char text[32];
  // For example, 1234 ms gives "+1.234 s ".
  std::snprintf(text, sizeof text, "+%lld.%03lld s ", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return text;
}

void TerminalUi::SetBarRange(int32_t lower, int32_t upper) {
  bar_.SetRange(lower, upper);
  // On a TTY the reset to -1 makes the new range's first percentage draw at once.
  ForgetShownProgress();
  Progressed();
}

void TerminalUi::SetBarStep(int32_t step) {
  bar_.SetStep(step);
}

int32_t TerminalUi::SetBarPos(int32_t position) {
  const int32_t previous = bar_.SetPos(position);
  Progressed();
  return previous;
}

int32_t TerminalUi::StepBar() {
  const int32_t previous = bar_.Step();
  Progressed();
  return previous;
}

void TerminalUi::SetBusy(bool busy) {
  busy_ = busy;
  if (!busy && lineOpen_) {
    // The operation is over: keep its last message, without the bar.
    const int columns = columns_ ? columns_() : 0;
    // The status is kept within the width, less one column, as FittedLine keeps it.
    out_ << '\r' << (columns > 1 ? FirstColumns(status_, columns - 1) : status_) << "\x1b[K\n"
         << std::flush;
    lineOpen_ = false;
  }
}

void TerminalUi::ShowPodFileName(const std::string& name) {
  if (verbosity_ == Verbosity::Quiet) {
    return;
  }
  EndLine();
  out_ << "POD file name: " << name << std::endl;
}

void TerminalUi::ShowAllocationFailure(const std::string& text) {
  EndLine();
  err_ << text << std::endl;
}

void TerminalUi::ShowWarning(const std::string& text) {
  ShowErrorLines({"warning: " + text});
}

void TerminalUi::ShowStopDeferred(const std::string& text) {
  ShowWarning(text);
  WarnOfFlashWorkWhenQuitting();
}

void TerminalUi::ShowEnd(const OperationResult& result) {
  if (result.cause.failed()) {
    ShowErrorLines({DescribeFailure(result.cause)});
  }
  if (result.portsSeen) {
    ShowErrorLines(PortsSeenLines(*result.portsSeen));
  }
  ShowErrorLines(BackendsPassedOverLines(result.backendsPassedOver));
}

void TerminalUi::ShowErrorLines(const std::vector<std::string>& lines) {
  if (lines.empty()) {
    return;
  }
  EndLine();
  out_.flush();
  for (const std::string& line : lines) {
    err_ << line << std::endl;
  }
}

int TerminalUi::Percent() const {
  // A position past either end shows as the end it passed.
  return bar_.empty() ? -1 : std::clamp(bar_.Percent(), 0, 100);
}

void TerminalUi::Progressed() {
  const int percent = Percent();
  const bool resized = tty_ && resized_ && resized_();
  if (verbosity_ == Verbosity::Quiet || !busy_ || status_.empty() || percent < 0 ||
      (percent == shownPercent_ && !resized)) {
    return;
  }
  if (tty_) {
    DrawLine();
    return;
  }
  // Plain lines: once for every tenth reached, not for every word.
  if (percent / 10 > shownPercent_ / 10) {
    out_ << status_ << ' ' << percent << '%' << std::endl;
    shownPercent_ = percent;
  }
}

void TerminalUi::ForgetShownProgress() {
  // -1 on a TTY, so that 0% still draws. 0 for plain lines, which never print 0%.
  shownPercent_ = tty_ ? -1 : 0;
}

void TerminalUi::DrawLine() {
  // A bar without a range, whose Percent is -1, draws as 0%.
  const int percent = std::max(Percent(), 0);
  out_ << '\r' << FittedLine(percent) << "\x1b[K" << std::flush;
  lineOpen_ = true;
  shownPercent_ = percent;
}

std::string TerminalUi::FittedLine(int percent) const {
  const std::string tail = std::to_string(percent) + '%';
  const int columns = columns_ ? columns_() : 0;
  // The last column stays empty: a character there makes some terminals wrap.
  const int room = columns > 0 ? columns - 1 : INT_MAX;
  // The 4 columns are " [" and "] ". For example, 80 columns, a 20-column status and "45%" give
  // 79-27=52, so 30 cells, of which 45*30/100=13 are filled.
  const int barRoom = room - static_cast<int>(TextColumns(status_) + 4 + tail.size());
  const int cells = std::min(kBarCells, barRoom);
  if (cells >= kFewestBarCells) {
    const int filled = percent * cells / 100;
    return status_ + " [" + std::string(filled, '#') + std::string(cells - filled, '.') + "] " +
           tail;
  }
  // With too little room for a bar, the status is cut. For example, with 30 columns and the same
  // status, barRoom is 2 and statusRoom is 25, so the status stays whole.
  const int statusRoom = std::max(room - static_cast<int>(tail.size()) - 1, 0);
  return FirstColumns(status_, static_cast<size_t>(statusRoom)) + ' ' + tail;
}

void TerminalUi::EndLine() {
  // Only an unfinished redrawn line needs ending; after any other output this writes nothing.
  if (lineOpen_) {
    out_ << '\n' << std::flush;
    lineOpen_ = false;
  }
}
