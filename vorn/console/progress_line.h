// The line that shows how far a check of the pieces is: written on standard
// output when it is a terminal, rewritten in place after a carriage return,
// and erased before any other line is written there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace vorn {

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Takes the bytes the line is made of; must be safe in a signal handler.
  using Sink = void (*)(const char* bytes, std::size_t size);

  // The line is shown only this long after the check began, so that a
  // short check shows nothing, and then redrawn at most this often.
  static constexpr std::chrono::milliseconds kDelay{500};
  static constexpr std::chrono::milliseconds kInterval{100};
  // The widest line drawn: one column less than the narrowest terminal
  // the program shows its screen on, so that the line never wraps.
  static constexpr std::size_t kWidest = 79;

  ProgressLine(Clock clock, Sink sink);

  // A check begins: from now on the line is drawn when `shown`.
  void Begin(bool shown);
  // True when it is time to draw the line again.
  bool Due();
  // Draws `text` (cut to kWidest) in place of what the line showed.
  void Draw(std::string_view text);
  // Blanks the line and leaves the cursor at its start, when it is shown.
  // Safe in a signal handler.
  void Erase();

 private:
  Clock clock_;
  Sink sink_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point begun_{};
  std::chrono::steady_clock::time_point drawn_{};
  bool drawn_once_ = false;
  std::atomic<std::size_t> width_{0};  // columns the line shows now
};

// The line of the runs that check pieces, on standard output. Begin
// decides by the stream whether it is shown; every way out erases it.
ProgressLine& CheckProgressLine();
void BeginCheckProgress(bool quiet);

}  // namespace vorn
