// Buffered text files with a pending I/O result, for parameter files.
#include "vorn/fileio/textfile.h"

#include "vorn/base/way_out.h"
#include "vorn/console/input_bytes.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"

namespace vorn {
namespace {

constexpr int kEndOfText = -1;
constexpr int kCarriageReturn = '\r';
constexpr int kLineFeed = '\n';
constexpr int kEndMark = 26;  // Ctrl-Z

int16_t pending_result = 0;

void SetResult(int16_t result) {
  if (pending_result == 0) pending_result = result;
}

}  // namespace

bool TextFile::Identify(FileIdentity& identity) const {
  if (!open_) return false;
  return IdentifyHandle(is_stdin_ ? kStandardInput : handle_, identity);
}

int16_t IOResult() {
  int16_t result = pending_result;
  pending_result = 0;
  return result;
}

TextFile::~TextFile() {
  CloseHandle();
}

// Closes the file's handle, if it has one; a failed close of a file only
// read loses nothing.
void TextFile::CloseHandle() {
  if (handle_ < 0) return;
  int16_t ignored;
  HandleClose(handle_, ignored);
  handle_ = -1;
}

void TextFile::Open(std::string_view name) {
  if (open_) Close();
  head_ = tail_ = 0;
  at_end_ = false;
  is_stdin_ = name.empty();
  if (is_stdin_) {
    open_ = true;
    return;
  }
  // A FIFO without a writer reads as an empty file rather than holding up
  // the run, and a directory fails with 5, as the handle layer opens them.
  int16_t result;
  int handle = HandleOpen(name, kReadOnly, result);
  if (result != 0) {
    SetResult(result);
    return;
  }
  handle_ = handle;
  open_ = true;
}

bool TextFile::Eof() {
  if (!open_) {
    SetResult(kFileNotOpen);
    return true;
  }
  int c = Peek();
  return c == kEndOfText || c == kEndMark;
}

std::string TextFile::ReadLine(std::size_t capacity) {
  std::string line;
  if (!open_) {
    SetResult(kFileNotOpenForInput);
    return line;
  }
  for (;;) {
    int c = Peek();
    if (c == kEndOfText || c == kEndMark) break;  // the end mark stays: Eof sees it
    Get();
    if (c == kLineFeed) break;
    if (c == kCarriageReturn) {
      if (Peek() == kLineFeed) Get();
      break;
    }
    if (line.size() < capacity) line.push_back(static_cast<char>(c));
  }
  return line;
}

void TextFile::Close() {
  if (!open_) {
    SetResult(kFileNotOpen);
    return;
  }
  CloseHandle();
  open_ = false;
}

int TextFile::Peek() {
  if (is_stdin_) {
    // For the keyboard a failed read only ends the keys; in a parameter
    // file it is the same fault as in any other file.
    int c = StdinPeekByte();
    if (c < 0 && StdinReadFailed()) RuntimeError(kDiskReadError, "ReadParamFile");
    return c;
  }
  if (head_ == tail_ && !at_end_) Fill();
  return head_ == tail_ ? kEndOfText : buffer_[head_];
}

int TextFile::Get() {
  if (is_stdin_) {
    Peek();
    return StdinGetByte();
  }
  int c = Peek();
  if (c != kEndOfText) ++head_;
  return c;
}

// Refills the empty buffer. A file that was opened but cannot be read is a
// fault the program does not handle: the run ends with a runtime error.
void TextFile::Fill() {
  head_ = tail_ = 0;
  uint16_t n;
  int16_t error;
  HandleRead(handle_, buffer_, sizeof buffer_, n, error);
  if (error != 0) RuntimeError(kDiskReadError, "ReadParamFile");
  if (n == 0) at_end_ = true;
  tail_ = n;
}

}  // namespace vorn
