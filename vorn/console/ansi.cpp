// The terminal's control sequences (ECMA-48 and the DEC scroll region).
#include "vorn/console/ansi.h"

namespace vorn::ansi {
namespace {

// Builds control sequences as bytes; sending them is left to the caller. Most functions append to
// the caller's string, with Csi and Csi2 framing the numbered sequences. ResetBytes fills a fixed
// local array instead, because growing a string could allocate.
constexpr char kEsc = '\x1b';
constexpr char kCancel = '\x18';

// Writes the decimal digits of a positive number; the length.
std::size_t Digits(char* at, int n) {
  // Division yields the last digit first, hence the reversal. Twelve places hold the ten digits of
  // the largest 32-bit int.
  char reversed[12];
  std::size_t len = 0;
  do {
    reversed[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  for (std::size_t i = 0; i < len; ++i) at[i] = reversed[len - 1 - i];
  return len;
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  out.append(digits, Digits(digits, n));
}

// CSI n final, the number left out when it is the sequence's default of 1.
void Csi(std::string& out, int n, char final) {
  out += kEsc;
  out += '[';
  // A count of 0 is written out, and terminals commonly take it as 1, so a caller with no distance
  // to move must not call.
  if (n != 1) AppendNumber(out, n);
  out += final;
}

// CSI a ; b final.
void Csi2(std::string& out, int a, int b, char final) {
  out += kEsc;
  out += '[';
  AppendNumber(out, a);
  out += ';';
  AppendNumber(out, b);
  out += final;
}

}  // namespace

void CursorTo(std::string& out, int row, int col) {
  Csi2(out, row, col, 'H');
}

void CursorUp(std::string& out, int rows) {
  Csi(out, rows, 'A');
}
void CursorRight(std::string& out, int cols) {
  Csi(out, cols, 'C');
}
void CursorLeft(std::string& out, int cols) {
  Csi(out, cols, 'D');
}
void LineStart(std::string& out) {
  out += '\r';
}
void NewLine(std::string& out) {
  out += "\r\n";
}
void LineFeed(std::string& out) {
  out += '\n';
}
void EraseLineEnd(std::string& out) {
  out += "\x1b[K";
}
void EraseScreen(std::string& out) {
  // Homing comes first because the erase itself leaves the cursor where it is.
  out += "\x1b[H\x1b[2J";
}

void SetScrollRows(std::string& out, int top, int bottom) {
  Csi2(out, top, bottom, 'r');
}

void ResetScrollRows(std::string& out) {
  out += "\x1b[r";
}
void Bell(std::string& out) {
  out += '\a';
}

std::size_t ResetBytes(char* buffer, std::size_t capacity, bool scroll_rows, int row,
                       int line_feeds) {
  char bytes[64];
  std::size_t len = 0;
  // The cancel leads, or an unfinished sequence could swallow the bytes after it.
  bytes[len++] = kCancel;
  if (scroll_rows) {
    for (char c : {kEsc, '[', 'r'}) bytes[len++] = c;
  }
  // Resetting the scroll region homes the cursor, so the row is set after it.
  if (row > 0) {
    bytes[len++] = kEsc;
    bytes[len++] = '[';
    len += Digits(bytes + len, row);
    for (char c : {';', '1', 'H'}) bytes[len++] = c;
  }
  // Line ends that would overrun the array are dropped whole, never half a pair.
  for (int i = 0; i < line_feeds && len + 2 <= sizeof bytes; ++i) {
    bytes[len++] = '\r';
    bytes[len++] = '\n';
  }
  if (len > capacity) len = capacity;
  for (std::size_t i = 0; i < len; ++i) buffer[i] = bytes[i];
  return len;
}

}  // namespace vorn::ansi
