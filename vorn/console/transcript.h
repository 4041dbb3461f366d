// The transcript: the screen's rows as lines on standard output, in the order
// in which they leave the screen, for a log, a pipe or a test.
#pragma once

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

 private:
  void WriteRows(int last_row);
  void WriteRow(int row, bool line_end);
  void Flush();

  const ScreenModel& screen_;
  int fd_;
  // Rows 1 to written_ of the screen are already in the transcript.
  int written_ = 0;
  // The last row written was a prompt that still lacks its line end.
  bool line_open_ = false;
  bool broken_ = false;
  std::string out_;
};

}  // namespace vorn
