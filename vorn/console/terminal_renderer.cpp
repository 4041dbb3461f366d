// The terminal renderer: shows the screen model on the terminal.
#include "vorn/console/terminal_renderer.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "vorn/console/ansi.h"
#include "vorn/console/terminal_restore.h"

namespace vorn {
namespace {

// Output collected beyond this is written even before a line is complete.
constexpr std::size_t kFlushBytes = 16384;

// On the screen, completed lines are written together when they come faster
// than this, so that a run of thousands of short pieces is not held up by
// one write to the terminal per line; the eye sees no difference.
constexpr std::chrono::milliseconds kLineFlushInterval{15};

constexpr std::chrono::milliseconds kProgressDelay{500};
constexpr std::chrono::milliseconds kProgressInterval{100};

// "Writing FOO.3   1048576 of 4194304 bytes (25%)"; of a stream, whose
// size is not known, "Writing FOO.3   1048576 bytes".
std::string ProgressText(std::string_view piece, double done, double total) {
  char numbers[96];
  if (total < 0) {
    std::snprintf(numbers, sizeof numbers, "   %.0f bytes", done);
    return "Writing " + std::string(piece) + numbers;
  }
  double percent = std::floor(done * 100 / total);
  std::snprintf(numbers, sizeof numbers, "   %.0f of %.0f bytes (%.0f%%)", done, total, percent);
  return "Writing " + std::string(piece) + numbers;
}

}  // namespace

TerminalRenderer::TerminalRenderer(const ScreenModel& screen, int fd, bool utf8,
                                   std::function<TerminalSize()> size, bool places_cursor)
    : screen_(screen),
      out_(fd, utf8),
      fd_(fd),
      size_(std::move(size)),
      flow_(screen, out_),
      view_(screen, out_),
      places_cursor_(places_cursor) {
  if (!places_cursor_) flow_.SetPlain();
}

bool TerminalRenderer::Fits(TerminalSize size) const {
  return places_cursor_ && size.cols >= kScreenCols && size.rows >= kScreenRows;
}

bool TerminalRenderer::CheckEvents() {
  if (!event_check_) return false;
  TerminalEvents events = event_check_();
  if (events.redraw) Redraw();
  if (events.break_echo && mode_ == Mode::kScreen) view_.ForgetCursorLine();
  if (events.break_echo && mode_ != Mode::kScreen) flow_.LineUnknown();
  return events.redraw;
}

void TerminalRenderer::Show() {
  CheckEvents();
  if (mode_ == Mode::kScreen) view_.Draw();
  if (mode_ == Mode::kFlow) flow_.ShowToCursor();
}

void TerminalRenderer::PublishReset() {
  char bytes[64];
  std::size_t len = 0;
  if (mode_ == Mode::kScreen) {
    len = view_.ResetBytes(bytes, sizeof bytes);
    // The prompt's row may hold a progress line, which is not the screen's.
    if (progress_row_ > 0) {
      std::string erase;
      ansi::EraseLineEnd(erase);
      len += erase.copy(bytes + len, sizeof bytes - len);
    }
  } else if (flow_.LineOpen() && places_cursor_) {
    len = ansi::ResetBytes(bytes, sizeof bytes, false, 0, 1);
  } else if (flow_.LineOpen()) {
    std::string line_end;
    ansi::NewLine(line_end);
    len = line_end.copy(bytes, sizeof bytes);
  }
  PublishScreenReset(fd_, bytes, len);
}

void TerminalRenderer::ShowAndFlush() {
  Show();
  PublishReset();
  out_.Flush();
  line_pending_ = false;
  last_flush_ = clock_();
}

// A completed line is shown at once, unless on the screen the last one was
// shown only a moment ago: then it waits for the next line, the copy's next
// progress call, a key wait or the end, whichever comes first.
void TerminalRenderer::LineDone() {
  if (mode_ == Mode::kScreen && clock_() - last_flush_ < kLineFlushInterval) {
    line_pending_ = true;
    return;
  }
  ShowAndFlush();
}

// A small terminal that has grown to hold the screen shows it from now on;
// one that has shrunk below it keeps what fits until the next clear.
void TerminalRenderer::Redraw() {
  TerminalSize size = size_();
  if (mode_ == Mode::kLines && Fits(size)) mode_ = Mode::kScreen;
  if (mode_ == Mode::kScreen) {
    view_.Enter(size);
    view_.Draw();
  } else {
    flow_.LineUnknown();
  }
}

void TerminalRenderer::BeforeScroll() {
  CheckEvents();
  if (mode_ == Mode::kScreen) view_.Draw();
  if (mode_ == Mode::kFlow) flow_.ShowThrough(screen_.WhereY());
  if (mode_ != Mode::kScreen) flow_.BeforeScroll();
}

void TerminalRenderer::AfterScroll() {
  scrolled_ = true;
  if (mode_ == Mode::kScreen) {
    view_.Scroll();
  } else {
    flow_.AfterScroll();
  }
  // On a small terminal the row that left the screen is the one to show now.
  if (mode_ == Mode::kLines) {
    PublishReset();
    out_.Flush();
  }
}

// The size decides at every clear how the next screen is shown, so that a
// terminal resized between help pages gets the better of the two.
void TerminalRenderer::BeforeClear() {
  next_mode_ = Fits(size_()) ? Mode::kScreen : Mode::kLines;
  if (mode_ == Mode::kScreen && next_mode_ == Mode::kLines) {
    view_.Draw();
    view_.Leave();
    flow_.Restart();
  } else if (mode_ != Mode::kScreen && next_mode_ == Mode::kLines) {
    flow_.Close();
  }
}

void TerminalRenderer::AfterClear() {
  if (next_mode_ == Mode::kScreen && mode_ != Mode::kScreen) view_.Enter(size_());
  if (next_mode_ == Mode::kScreen) view_.TouchAll();
  if (next_mode_ == Mode::kLines) flow_.Restart();
  mode_ = next_mode_;
  last_row_ = 1;
  if (first_clear_) std::exchange(first_clear_, nullptr)();
}

void TerminalRenderer::CellsChanged(int row, int, int) {
  if (mode_ == Mode::kScreen) view_.Touch(row);
}

// A line is complete when the cursor comes to column 1 of another row, or
// of the same row after a scroll: that is when it must become visible.
void TerminalRenderer::CursorMoved() {
  int row = screen_.WhereY();
  bool line_done = screen_.WhereX() == 1 && (row != last_row_ || scrolled_);
  last_row_ = row;
  scrolled_ = false;
  if (mode_ == Mode::kLines) return;
  if (out_.Pending() > kFlushBytes) {
    ShowAndFlush();
  } else if (line_done) {
    LineDone();
  }
}

void TerminalRenderer::Bell() {
  CheckEvents();
  if (mode_ != Mode::kLines) Show();
  ansi::Bell(out_.Bytes());
  out_.Flush();
}

void TerminalRenderer::BeforeInput() {
  if (mode_ == Mode::kLines) flow_.ShowToCursor();
  ShowAndFlush();
}

void TerminalRenderer::InputEchoed(bool line_end) {
  if (mode_ == Mode::kScreen) {
    // The echo may have moved or scrolled anything: all is drawn anew.
    view_.Enter(size_());
  } else {
    flow_.LineEchoed(line_end);
  }
}

void TerminalRenderer::ShowProgress(std::string_view piece, double done, double total) {
  // A copy continued after a stop, or resized, shows the screen again at
  // once rather than at its next line.
  if (CheckEvents() && mode_ == Mode::kScreen) ShowAndFlush();
  if (mode_ != Mode::kScreen) return;
  auto now = clock_();
  if (line_pending_ && now - last_flush_ >= kLineFlushInterval) ShowAndFlush();
  if (piece.empty() || total == 0 || std::isnan(total)) return;
  if (!copying_) {
    copying_ = true;
    copy_start_ = now;
    return;
  }
  if (now - copy_start_ <= kProgressDelay || now - progress_shown_ < kProgressInterval) return;
  progress_shown_ = now;
  Show();
  progress_row_ = screen_.WhereY();
  view_.Overlay(progress_row_, ProgressText(piece, done, total));
  PublishReset();
  out_.Flush();
}

void TerminalRenderer::Finish() {
  // A progress line that nothing has replaced goes with the run.
  if (mode_ == Mode::kScreen && progress_row_ > 0) view_.Touch(progress_row_);
  if (mode_ == Mode::kScreen) {
    Show();
    view_.Leave();
  } else {
    flow_.Finish();
  }
  PublishScreenReset(fd_, nullptr, 0);
  out_.Flush();
}

}  // namespace vorn
