// The transcript: the screen's rows as lines on standard output, in the order
// in which they leave the screen, for a log, a pipe or a test.
#pragma once

#include <csignal>
#include <string>

#include "vorn/console/renderer.h"

namespace vorn {

class Transcript : public Renderer {
 public:
  // Writes to the file descriptor `fd` (standard output in the program).
  Transcript(const ScreenModel& screen, int fd);

  void BeforeScroll() override;
  void AfterScroll() override;
  void BeforeClear() override;
  void BeforeInput() override;
  void Finish() override;
  void FinishInSignal() override;
  bool DeferEnding(int sig) override;
  // Once the pipe's reader has gone the transcript stops, without a word:
  // it is a report of the run, not its work, and the run goes on.
  bool ReaderGone() const override { return reader_gone_; }

 private:
  void WriteRows(int last_row);
  void WriteRow(int row, bool line_end);
  void AppendCells(const std::string& text);
  void CloseOpenLine();
  void Flush();
  void EndIfSignalled();

  const ScreenModel& screen_;
  int fd_;
  // Rows 1 to written_ of the screen are already in the transcript.
  int written_ = 0;
  // The last row written was a prompt that still lacks its line end: the
  // row it stands on now (0 once it has left the screen) and the text
  // written of it, so that what is written after the prompt on that row
  // (an answer, "^C") joins the line when it is completed.
  bool line_open_ = false;
  int open_row_ = 0;
  std::string open_text_;
  bool broken_ = false;
  bool reader_gone_ = false;
  // Text for the transcript; its first flushed_ bytes are already written.
  std::string out_;
  std::size_t flushed_ = 0;
  // Flush is inside its write; an ending signal that arrives then waits in
  // deferred_signal_ until the write has returned.
  volatile std::sig_atomic_t flushing_ = 0;
  volatile std::sig_atomic_t deferred_signal_ = 0;
};

}  // namespace vorn
