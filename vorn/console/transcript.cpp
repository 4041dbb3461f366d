// The transcript: the screen's rows as lines on standard output.
#include "vorn/console/transcript.h"

#include <unistd.h>

#include <cerrno>

#include "vorn/console/console.h"
#include "vorn/console/cp437.h"

namespace vorn {

Transcript::Transcript(const ScreenModel& screen, int fd) : screen_(screen), fd_(fd) {}

void Transcript::AppendCells(const std::string& text) {
  for (char c : text) out_ += Cp437Utf8(static_cast<uint8_t>(c));
}

// Completes the prompt line with what its row gained since it was written.
void Transcript::CloseOpenLine() {
  if (!line_open_) return;
  if (open_row_ >= 1) {
    std::string now = screen_.RowText(open_row_);
    if (now.size() > open_text_.size() && now.compare(0, open_text_.size(), open_text_) == 0) {
      AppendCells(now.substr(open_text_.size()));
    }
  }
  out_ += '\n';
  line_open_ = false;
}

void Transcript::WriteRow(int row, bool line_end) {
  CloseOpenLine();
  std::string text = screen_.RowText(row);
  AppendCells(text);
  if (line_end) {
    out_ += '\n';
  } else {
    line_open_ = true;
    open_row_ = row;
    open_text_ = text;
  }
}

// Writes the rows after those already written, down to last_row.
void Transcript::WriteRows(int last_row) {
  for (int row = written_ + 1; row <= last_row; ++row) WriteRow(row, true);
  if (last_row > written_) written_ = last_row;
}

void Transcript::BeforeScroll() {
  if (line_open_ && open_row_ == 1) CloseOpenLine();
  if (written_ == 0) WriteRow(1, true);
  Flush();
}

void Transcript::AfterScroll() {
  if (written_ > 0) --written_;
  if (line_open_) --open_row_;
}

void Transcript::BeforeClear() {
  WriteRows(screen_.LastNonBlankRow());
  CloseOpenLine();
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
  CloseOpenLine();
  Flush();
}

namespace {

void WriteQuietly(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

// The rows not yet written, as Finish writes them, but built in a fixed
// buffer and written directly: a signal may have interrupted anything.
void Transcript::FinishInSignal() {
  if (broken_ || fd_ < 0) return;
  broken_ = true;  // whatever the interrupted code meant to write is dropped
  WriteQuietly(fd_, out_.data(), out_.size());
  static char row_bytes[kScreenCols * 4 + 2];
  if (line_open_) WriteQuietly(fd_, "\n", 1);
  for (int row = written_ + 1; row <= screen_.LastNonBlankRow(); ++row) {
    int last = kScreenCols;
    while (last >= 1 && screen_.Cell(last, row) == ' ') --last;
    std::size_t n = 0;
    for (int col = 1; col <= last; ++col) {
      std::string_view glyph = Cp437Utf8(screen_.Cell(col, row));
      for (char c : glyph) row_bytes[n++] = c;
    }
    row_bytes[n++] = '\n';
    WriteQuietly(fd_, row_bytes, n);
  }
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
