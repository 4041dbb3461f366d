// The bytes bound for the terminal: collected, then written in one go.
#include "vorn/console/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "vorn/console/console.h"
#include "vorn/console/cp437.h"

namespace vorn {
namespace {

// Code page 437's pictures of the control codes 0-31; 0 shows as a blank.
constexpr std::string_view kControlPictures[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};
constexpr uint8_t kDel = 127;

// Waits until the terminal takes output again (a descriptor left
// non-blocking by another program); false when it never will.
bool WaitWritable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int r = poll(&p, 1, -1);
  return r > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// Writes all of `bytes`; false when the terminal takes no more.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(fd)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view TerminalGlyph(uint8_t cell, bool utf8) {
  if (cell < 32) return utf8 ? kControlPictures[cell] : (cell == 0 ? " " : "?");
  if (cell == kDel) return utf8 ? "⌂" : "?";
  if (utf8) return Cp437Utf8(cell);
  static const auto kAscii = [] {
    std::array<char, 256> ascii{};
    for (int c = 0; c < 256; ++c) ascii[c] = Cp437Ascii(static_cast<uint8_t>(c));
    return ascii;
  }();
  return std::string_view(&kAscii[cell], 1);
}

void TerminalOutput::Flush() {
  if (!broken_ && !WriteAll(fd_, bytes_)) {
    broken_ = true;
    bytes_.clear();
    RuntimeError(kConsoleWriteFault, "the console write");
  }
  bytes_.clear();
}

}  // namespace vorn
