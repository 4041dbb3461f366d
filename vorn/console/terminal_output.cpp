// The bytes bound for the terminal: collected, then written in one go.
#include "vorn/console/terminal_output.h"

#include <array>

#include "vorn/base/way_out.h"
#include "vorn/console/cp437.h"
#include "vorn/console/std_streams.h"

namespace vorn {
namespace {

// Code page 437's pictures of the control codes 0-31; 0 shows as a blank.
constexpr std::string_view kControlPictures[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};
constexpr uint8_t kDel = 127;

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
  if (!broken_ && !WriteAllToStream(fd_, bytes_.data(), bytes_.size())) {
    broken_ = true;
    bytes_.clear();
    RuntimeError(kConsoleWriteFault, "the console write");
  }
  bytes_.clear();
}

}  // namespace vorn
