// Buffered text files with a pending I/O result, for parameter files.
#include "vorn/fileio/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorn/console/console.h"
#include "vorn/console/input_bytes.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host_files.h"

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

bool IdentityOf(int fd, FileIdentity& identity) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

}  // namespace

bool IdentifyFile(std::string_view name, FileIdentity& identity) {
  if (name.empty()) return IdentityOf(STDIN_FILENO, identity);
  std::string path;
  struct stat st;
  if (!HostPath(name, path) || stat(path.c_str(), &st) != 0) return false;
  identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool TextFile::Identify(FileIdentity& identity) const {
  if (!open_) return false;
  return IdentityOf(is_stdin_ ? STDIN_FILENO : fd_, identity);
}

int16_t IOResult() {
  int16_t result = pending_result;
  pending_result = 0;
  return result;
}

TextFile::~TextFile() {
  if (fd_ >= 0) close(fd_);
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
  std::string path;
  if (!HostPath(name, path)) {
    SetResult(kPathNotFound);
    return;
  }
  // Not blocking on the open keeps a FIFO without a writer from hanging the
  // run: it then reads as an empty file.
  int fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) {
    SetResult(NameErrorFor(errno, path));
    return;
  }
  struct stat st;
  int16_t result = fstat(fd, &st) != 0 ? DosErrorFor(errno) : 0;
  if (result == 0 && S_ISDIR(st.st_mode)) result = kAccessDenied;
  if (result == 0) result = ClearNonBlocking(fd);
  if (result != 0) {
    close(fd);
    SetResult(result);
    return;
  }
  fd_ = fd;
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
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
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
  ssize_t n;
  do {
    n = read(fd_, buffer_, sizeof buffer_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) RuntimeError(kDiskReadError, "ReadParamFile");
  if (n == 0) at_end_ = true;
  tail_ = static_cast<std::size_t>(n);
}

}  // namespace vorn
