// The bytes bound for the terminal: collected, then written in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The terminal's glyph of a screen cell: code page 437 in UTF-8 when
// `utf8`, otherwise plain ASCII (line drawing as + - | =, the rest as ?).
// Control codes take their code page 437 pictures too, so that no cell can
// ever steer the terminal.
std::string_view TerminalGlyph(uint8_t cell, bool utf8);

class TerminalOutput {
 public:
  TerminalOutput(int fd, bool utf8) : fd_(fd), utf8_(utf8) {}

  // Control sequences are appended here (see ansi.h).
  std::string& Bytes() { return bytes_; }
  void Cell(uint8_t cell) { bytes_ += TerminalGlyph(cell, utf8_); }
  std::size_t Pending() const { return bytes_.size(); }

  // Writes what has been collected. A terminal that takes no more output
  // (hung up, closed) ends the run as a failed console write; from then on
  // output is dropped.
  void Flush();

 private:
  int fd_;
  bool utf8_;
  bool broken_ = false;
  std::string bytes_;
};

}  // namespace vorn
