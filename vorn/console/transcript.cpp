// The transcript: the screen's rows as lines on standard output.
#include "vorn/console/transcript.h"

#include <atomic>

#include "vorn/base/way_out.h"
#include "vorn/console/cp437.h"
#include "vorn/console/std_streams.h"
#include "vorn/console/terminal_signals.h"

namespace vorn {

namespace {

// The most one change of the rows adds: every row of the screen, each cell
// at most four bytes, with its line end, and the prompt line it completes.
constexpr std::size_t kRowsBytes = (kScreenRows + 1) * (kScreenCols * 4 + 1);

}  // namespace

Transcript::Transcript(const ScreenModel& screen, int fd) : screen_(screen), fd_(fd) {
  out_.reserve(2 * kRowsBytes);
}

void Transcript::BeginRows() {
  // Room made first, while a signal still writes out_ as it stands whole.
  if (out_.capacity() - out_.size() < kRowsBytes) out_.reserve(out_.size() + 2 * kRowsBytes);
  rows_from_ = out_.size();
  rows_written_ = written_;
  rows_line_open_ = line_open_;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  changing_rows_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void Transcript::EndRows() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  changing_rows_ = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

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
  BeginRows();
  if (line_open_ && open_row_ == 1) CloseOpenLine();
  // Row 1 counts as written as soon as it is in the buffer: a signal that
  // arrives while the buffer waits to be written must not write it again.
  if (written_ == 0) WriteRows(1);
  EndRows();
  Flush();
}

void Transcript::AfterScroll() {
  if (written_ > 0) --written_;
  if (line_open_) --open_row_;
}

void Transcript::BeforeClear() {
  BeginRows();
  WriteRows(screen_.LastNonBlankRow());
  CloseOpenLine();
  written_ = 0;
  EndRows();
  Flush();
}

void Transcript::BeforeInput() {
  int row = screen_.WhereY();
  if (row > written_) {
    BeginRows();
    for (int r = written_ + 1; r < row; ++r) WriteRow(r, true);
    WriteRow(row, false);
    written_ = row;
    EndRows();
  }
  Flush();
}

void Transcript::Finish() {
  BeginRows();
  WriteRows(screen_.LastNonBlankRow());
  CloseOpenLine();
  EndRows();
  Flush();
}

namespace {

void WriteQuietly(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    long n = WriteSomeToStream(fd, data, size);
    if (n == 0) continue;
    if (n < 0) return;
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
  // Rows being added to the buffer count as not yet there.
  const bool changing = changing_rows_ != 0;
  const std::size_t end = changing ? rows_from_ : out_.size();
  const int written = changing ? rows_written_ : written_;
  // The part of the buffer a write interrupted here has not yet moved.
  if (flushed_ < end) WriteQuietly(fd_, out_.data() + flushed_, end - flushed_);
  static char row_bytes[kScreenCols * 4 + 2];
  if (changing ? rows_line_open_ : line_open_) WriteQuietly(fd_, "\n", 1);
  for (int row = written + 1; row <= screen_.LastNonBlankRow(); ++row) {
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

bool Transcript::DeferEnding(int sig) {
  if (!flushing_) return false;
  deferred_signal_ = sig;
  return true;
}

// An ending signal that arrived during a write: what the write moved is
// known now, so the rest follows once and the process ends.
void Transcript::EndIfSignalled() {
  int sig = deferred_signal_;
  if (sig == 0) return;
  flushing_ = 0;
  FinishInSignal();
  EndAsSignal(sig);
}

// flushed_ counts what has been written, so that the rows a signal makes
// the transcript write are never written twice (a stuck pipe may hold a
// write for as long as nobody reads).
void Transcript::Flush() {
  if (broken_) {
    out_.clear();
    flushed_ = 0;
    return;
  }
  flushing_ = 1;
  while (flushed_ < out_.size()) {
    long n = WriteSomeToStream(fd_, out_.data() + flushed_, out_.size() - flushed_);
    if (n > 0) flushed_ += static_cast<std::size_t>(n);
    EndIfSignalled();
    if (n == 0) continue;
    if (n < 0) {
      flushing_ = 0;
      broken_ = true;
      reader_gone_ = n == kStreamReaderGone;
      out_.clear();
      flushed_ = 0;
      if (reader_gone_) return;
      RuntimeError(kConsoleWriteFault, "ConsoleWrite");
    }
  }
  flushing_ = 0;
  EndIfSignalled();
  // Emptied before flushed_ is reset: a signal in between finds nothing
  // left to write rather than the whole buffer again.
  out_.clear();
  flushed_ = 0;
}

}  // namespace vorn
