// The line that shows how far a check of the pieces is: written on standard
// output when it is a terminal, rewritten in place after a carriage return,
// and erased before any other line is written there.
#include "vorn/console/progress_line.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "vorn/base/way_out.h"
#include "vorn/console/std_streams.h"

namespace vorn {
namespace {

// Blanks enough to cover the widest line, made here so that an erase in
// a signal handler needs no heap.
constexpr std::array<char, ProgressLine::kWidest> MakeBlanks() {
  std::array<char, ProgressLine::kWidest> blanks{};
  for (char& c : blanks) c = ' ';
  return blanks;
}
constexpr std::array<char, ProgressLine::kWidest> kBlanks = MakeBlanks();

void WriteStandardOutput(const char* bytes, std::size_t size) {
  WriteAllToStream(1, bytes, size);
}

void EraseCheckProgress() {
  CheckProgressLine().Erase();
}

}  // namespace

ProgressLine::ProgressLine(Clock clock, Sink sink) : clock_(std::move(clock)), sink_(sink) {}

void ProgressLine::Begin(bool shown) {
  shown_ = shown;
  begun_ = clock_();
  drawn_once_ = false;
}

bool ProgressLine::Due() {
  if (!shown_) return false;
  auto now = clock_();
  if (now - begun_ <= kDelay) return false;
  if (drawn_once_ && now - drawn_ < kInterval) return false;
  drawn_ = now;
  drawn_once_ = true;
  return true;
}

void ProgressLine::Draw(std::string_view text) {
  if (!shown_) return;
  std::size_t width = std::min(text.size(), kWidest);
  std::size_t before = width_.load();
  // The new text, then blanks over what is left of a longer one before it,
  // and the cursor back after the text, where a terminal shows it.
  const std::string_view shown = text.substr(0, width);
  std::string line;
  line.reserve(2 * width + before + 2);
  line.push_back('\r');
  line.append(shown);
  if (before > width) {
    line.append(before - width, ' ');
    line.push_back('\r');
    line.append(shown);
  }
  width_.store(width);
  sink_(line.data(), line.size());
}

void ProgressLine::Erase() {
  if (width_.load() == 0) return;
  std::size_t width = width_.exchange(0);
  if (width == 0) return;
  sink_("\r", 1);
  sink_(kBlanks.data(), width);
  sink_("\r", 1);
}

ProgressLine& CheckProgressLine() {
  static ProgressLine line(std::chrono::steady_clock::now, WriteStandardOutput);
  return line;
}

void BeginCheckProgress(bool quiet) {
  bool shown = !quiet && StreamIsConsole(1);
  // Made before the cleanup that erases it is registered, so that an
  // ending's cleanup never constructs it.
  ProgressLine& line = CheckProgressLine();
  // A run that ends while the line is shown leaves no trace of it.
  if (shown) AddExitCleanup(EraseCheckProgress);
  line.Begin(shown);
}

}  // namespace vorn
