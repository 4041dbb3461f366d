// The transcript: the screen's rows as lines on standard output.
#include "vorn/console/transcript.h"

#include <unistd.h>

#include <cerrno>

#include "vorn/console/console.h"
#include "vorn/console/cp437.h"

namespace vorn {

Transcript::Transcript(const ScreenModel& screen, int fd) : screen_(screen), fd_(fd) {}

void Transcript::WriteRow(int row, bool line_end) {
  if (line_open_) out_ += '\n';
  for (char c : screen_.RowText(row)) out_ += Cp437Utf8(static_cast<uint8_t>(c));
  line_open_ = !line_end;
  if (line_end) out_ += '\n';
}

// Writes the rows after those already written, down to last_row.
void Transcript::WriteRows(int last_row) {
  for (int row = written_ + 1; row <= last_row; ++row) WriteRow(row, true);
  if (last_row > written_) written_ = last_row;
}

void Transcript::BeforeScroll() {
  if (written_ == 0) WriteRow(1, true);
  Flush();
}

void Transcript::AfterScroll() {
  if (written_ > 0) --written_;
}

void Transcript::BeforeClear() {
  WriteRows(screen_.LastNonBlankRow());
  written_ = 0;
  Flush();
}

void Transcript::BeforeInput() {
  int row = screen_.WhereY();
  if (row > written_) {
    for (int r = written_ + 1; r < row; ++r) WriteRow(r, true);
    WriteRow(row, false);
    written_ = row;
  }
  Flush();
}

void Transcript::Finish() {
  WriteRows(screen_.LastNonBlankRow());
  if (line_open_) {
    out_ += '\n';
    line_open_ = false;
  }
  Flush();
}

void Transcript::Flush() {
  if (broken_) {
    out_.clear();
    return;
  }
  std::size_t done = 0;
  while (done < out_.size()) {
    ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      broken_ = true;
      out_.clear();
      RuntimeError(kConsoleWriteFault, "ConsoleWrite");
    }
    done += static_cast<std::size_t>(n);
  }
  out_.clear();
}

}  // namespace vorn
