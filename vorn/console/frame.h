// The program's own screen routines: frames, repeated characters, and the
// two ways of looking at the keyboard.
#pragma once

#include <cstdint>

#include "vorn/console/console.h"

namespace vorn {

constexpr uint8_t kDoubleLine = 205;
constexpr uint8_t kSingleLine = 196;
constexpr uint8_t kPlainLine = 45;

// Draws a frame with corners (x1, y1) and (x2, y2) in the style named by
// its horizontal line character. An unknown style draws the plain frame.
void DrawBox(Console& console, int x1, int y1, int x2, int y2, uint8_t style);

// Writes c count times at the cursor; nothing for a count of 0 or less.
void RepeatChar(Console& console, uint8_t c, int count);

// Waits for a key and discards every key typed ahead. May end the run:
// Ctrl-C among the keys ends it with exit code 0.
void WaitKey(Console& console);

// Takes one waiting key, if any, without waiting. May end the run: Ctrl-C
// ends it with exit code 1.
void PollKeyboard(Console& console);

}  // namespace vorn
