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
  // Around every change of the rows in out_: an ending signal that comes in
  // the middle writes what out_ held before it, then the rows not yet
  // written as they were before it, from the screen, and never a row twice.
  void BeginRows();
  void EndRows();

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
  // Between BeginRows and EndRows: out_ up to rows_from_ bytes, written_ and
  // line_open_ as they were before the change (rows_written_,
  // rows_line_open_). out_ keeps room for the rows of a whole screen, so
  // that it never moves while they are added.
  volatile std::sig_atomic_t changing_rows_ = 0;
  std::size_t rows_from_ = 0;
  int rows_written_ = 0;
  bool rows_line_open_ = false;
};

}  // namespace vorn
