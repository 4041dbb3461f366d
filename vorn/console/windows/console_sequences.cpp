// The terminal renderer's control sequences carried out on the Windows
// console through its own calls.
#include "vorn/console/windows/console_sequences.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace vorn {
namespace {

// Splits the renderer's bytes into runs of text, single control characters and escape sequences,
// and turns each into console calls. The cursor is asked of the console whenever it is needed;
// only the scroll region and the pending wrap are kept between writes. Each Write must therefore
// hold whole characters and whole sequences, since no partial bytes are carried over.
constexpr char kEsc = '\x1b';

std::wstring WideOf(std::string_view utf8) {
  int size = static_cast<int>(utf8.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
  return text;
}

// The numbers of a control sequence's parameters; an empty one is 0.
std::vector<int> Parameters(std::string_view text) {
  // Starting with one 0 keeps the list from ever being empty, so n[0] can be read without a check;
  // "5;" gives 5 and 0.
  std::vector<int> numbers{0};
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

int OneOrMore(int n) {
  return n < 1 ? 1 : n;
}

}  // namespace

void ConsoleSequences::Write(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\x1b\x18\r\n\a", at);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > at) Text(bytes.substr(at, end - at));
    if (end == bytes.size()) break;
    char c = bytes[end];
    if (c == kEsc) {
      at = end + Sequence(bytes.substr(end));
      continue;
    }
    // Cleared before the character acts: after a full row, a carriage return stays on that row and
    // a line feed moves down one row, not two.
    wrap_pending_ = false;
    if (c == '\r') {
      int row = 0, col = 0;
      calls_.CursorAt(row, col);
      calls_.MoveCursor(row, 0);
    } else if (c == '\n') {
      LineFeed();
    } else if (c == '\a') {
      calls_.WriteText(L"\a");
    }
    at = end + 1;  // a cancel (24) outside a sequence does nothing
  }
}

void ConsoleSequences::Text(std::string_view bytes) {
  std::wstring text = WideOf(bytes);
  std::wstring_view rest = text;
  int cols = calls_.WindowCols();
  while (!rest.empty()) {
    if (wrap_pending_) Wrap();
    int row = 0, col = 0;
    calls_.CursorAt(row, col);
    std::size_t room = static_cast<std::size_t>(cols - col);
    // Text that exactly fills the row must take the longer path. With 80 columns and the cursor at
    // 77, room is 3: "ab" is simply written, while "abc" writes "ab", puts "c" in column 79 and
    // leaves the wrap pending.
    if (rest.size() < room) {
      calls_.WriteText(rest);
      return;
    }
    calls_.WriteText(rest.substr(0, room - 1));
    calls_.PutCell(row, cols - 1, rest[room - 1]);
    calls_.MoveCursor(row, cols - 1);
    wrap_pending_ = true;
    rest.remove_prefix(room);
  }
}

void ConsoleSequences::Wrap() {
  wrap_pending_ = false;
  int row = 0, col = 0;
  calls_.CursorAt(row, col);
  // LineFeed keeps the column when it moves within the region, so column 0 has to be set first.
  calls_.MoveCursor(row, 0);
  LineFeed();
}

void ConsoleSequences::LineFeed() {
  int row = 0, col = 0;
  calls_.CursorAt(row, col);
  if (region_top_ <= region_bottom_ && row == region_bottom_) {
    calls_.ScrollUp(region_top_, region_bottom_);
  } else if (region_top_ <= region_bottom_ && row < region_bottom_) {
    calls_.MoveCursor(row + 1, col);
  } else {
    calls_.WriteText(L"\n");
  }
}

std::size_t ConsoleSequences::Sequence(std::string_view bytes) {
  // An escape without a bracket is dropped alone, and the byte after it is handled as ordinary
  // input.
  if (bytes.size() < 2 || bytes[1] != '[') return 1;
  std::size_t end = 2;
  while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
    ++end;
  if (end == bytes.size()) return end;  // cut short: dropped
  wrap_pending_ = false;
  std::vector<int> n = Parameters(bytes.substr(2, end - 2));
  int rows = calls_.WindowRows();
  int cols = calls_.WindowCols();
  int row = 0, col = 0;
  calls_.CursorAt(row, col);
  switch (bytes[end]) {
    case 'H':
      // Positions count from 1 and are held inside the window: with 25 rows, "30;5" goes to row
      // 24, column 4, counted from 0.
      calls_.MoveCursor(std::clamp(OneOrMore(n[0]), 1, rows) - 1,
                        std::clamp(OneOrMore(n.size() > 1 ? n[1] : 1), 1, cols) - 1);
      break;
    case 'A':
      calls_.MoveCursor(std::max(row - OneOrMore(n[0]), 0), col);
      break;
    case 'C':
      calls_.MoveCursor(row, std::min(col + OneOrMore(n[0]), cols - 1));
      break;
    case 'D':
      calls_.MoveCursor(row, std::max(col - OneOrMore(n[0]), 0));
      break;
    case 'K':
      calls_.Blank(row, col, cols - col);
      break;
    case 'J':
      // Blanks the whole window whatever number was given, and the cursor stays where it is.
      for (int r = 0; r < rows; ++r) calls_.Blank(r, 0, cols);
      break;
    case 'r':
      // With 25 rows, "3;20" sets rows 2 to 19; no numbers give top 0 and bottom -1, which means
      // no region.
      region_top_ = n[0] > 0 ? std::min(n[0], rows) - 1 : 0;
      region_bottom_ = n.size() > 1 && n[1] > 0 ? std::min(n[1], rows) - 1 : -1;
      if (n.size() < 2) region_top_ = 0;
      calls_.MoveCursor(0, 0);
      break;
    default:
      break;
  }
  return end + 1;
}

}  // namespace vorn
