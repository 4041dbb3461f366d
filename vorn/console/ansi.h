// The terminal's control sequences: every byte that steers the terminal
// rather than showing a character is produced here.
#pragma once

#include <cstddef>
#include <string>

namespace vorn::ansi {

// Cursor to a cell of the terminal, 1-based.
void CursorTo(std::string& out, int row, int col);
void CursorUp(std::string& out, int rows);
void CursorRight(std::string& out, int cols);
void CursorLeft(std::string& out, int cols);
// Carriage return alone: column 1 of the cursor's line.
void LineStart(std::string& out);
// Carriage return and line feed: column 1 of the next line, scrolling at
// the bottom of the scroll region.
void NewLine(std::string& out);
// Line feed alone, for scrolling the region from its bottom line.
void LineFeed(std::string& out);
// Blanks the cursor's line from the cursor to its end.
void EraseLineEnd(std::string& out);
// Blanks the whole terminal; the cursor goes to the top-left cell.
void EraseScreen(std::string& out);
// Limits scrolling to rows top to bottom; the cursor goes to the top-left.
void SetScrollRows(std::string& out, int top, int bottom);
// Lets the whole terminal scroll again; the cursor goes to the top-left.
void ResetScrollRows(std::string& out);
void Bell(std::string& out);

// The bytes that leave a terminal usable after an abrupt end: any sequence
// cut short is cancelled, the scroll region reset when `scroll_rows` was set,
// and the cursor put at column 1 of `row` (0 for "wherever it is"), with
// `line_feeds` line ends after it. Writes into `buffer` without allocating,
// so that a signal handler can use it; returns the length.
std::size_t ResetBytes(char* buffer, std::size_t capacity, bool scroll_rows, int row,
                       int line_feeds);

}  // namespace vorn::ansi
