// The terminal renderer: shows the screen model on the terminal that is
// standard output.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "vorn/console/flow_view.h"
#include "vorn/console/renderer.h"
#include "vorn/console/screen_view.h"
#include "vorn/console/terminal_output.h"

namespace vorn {

// What may have happened to the terminal behind the renderer's back.
struct TerminalEvents {
  // Resized, or left to others while vorn was stopped: draw it anew.
  bool redraw = false;
  // A Ctrl-Break typed at the terminal, which may have echoed "^C" itself
  // at its cursor.
  bool break_echo = false;
};

// Until the screen is first cleared, rows appear in the terminal's flow
// under the shell's prompt, each as soon as it is complete. From the first
// clear the screen's rows are the terminal's top rows, cell for cell, and
// only those rows scroll. A terminal smaller than 80 x 25 keeps the flow:
// each row appears once, in the order in which rows leave the screen, as
// in the transcript, so that every line stays legible.
class TerminalRenderer : public Renderer {
 public:
  // `size` tells the terminal's size at the moment; `utf8` chooses code
  // page 437 glyphs over the ASCII stand-ins. A terminal that cannot place
  // its cursor (`places_cursor` false) is shown as a small one, and is never
  // sent an escape sequence.
  TerminalRenderer(const ScreenModel& screen, int fd, bool utf8, std::function<TerminalSize()> size,
                   bool places_cursor = true);

  // Runs once, when the screen is first cleared.
  void SetFirstClearHook(std::function<void()> hook) { first_clear_ = std::move(hook); }
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Tells the time for the progress line; the steady clock unless set.
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Asked before every drawing step.
  void SetEventCheck(std::function<TerminalEvents()> check) { event_check_ = std::move(check); }

  void BeforeScroll() override;
  void AfterScroll() override;
  void BeforeClear() override;
  void AfterClear() override;
  void CellsChanged(int row, int col1, int col2) override;
  void CursorMoved() override;
  void Bell() override;
  void BeforeInput() override;
  void InputEchoed(bool line_end) override;
  void Finish() override;
  // Once a copy has run for half a second, the row where the next report
  // line will appear shows the piece and how far the copy is, at most ten
  // times a second; the report line replaces it. Only on a terminal that
  // shows the screen's rows (80 x 25 or larger, cursor placed).
  void ShowProgress(std::string_view piece, double done, double total) override;

 private:
  enum class Mode {
    kFlow,    // before the first clear: rows as they are completed
    kScreen,  // the screen's rows at the terminal's top rows
    kLines,   // a small terminal: rows as they leave the screen
  };

  bool Fits(TerminalSize size) const;
  // Takes up what happened to the terminal meanwhile; true when it was
  // drawn anew.
  bool CheckEvents();
  // Brings the terminal up to the screen, as far as the mode shows it now.
  void Show();
  // Show, then write everything out; keeps the undo for signals current.
  void ShowAndFlush();
  void LineDone();
  void PublishReset();
  void Redraw();

  const ScreenModel& screen_;
  TerminalOutput out_;
  int fd_;
  std::function<TerminalSize()> size_;
  FlowView flow_;
  ScreenView view_;
  Mode mode_ = Mode::kFlow;
  Mode next_mode_ = Mode::kFlow;
  bool places_cursor_;
  int last_row_ = 1;
  bool scrolled_ = false;
  std::function<void()> first_clear_;
  std::function<TerminalEvents()> event_check_;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  bool copying_ = false;
  std::chrono::steady_clock::time_point copy_start_;
  std::chrono::steady_clock::time_point progress_shown_;
  int progress_row_ = 0;
  bool line_pending_ = false;  // a completed line waits to be written
  std::chrono::steady_clock::time_point last_flush_;
};

}  // namespace vorn
