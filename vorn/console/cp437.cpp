// Code page 437 glyphs for the screen's cells above 127.
#include "vorn/console/cp437.h"

#include <array>

namespace vorn {
namespace {

// Turns a screen cell's byte into UTF-8 text or one ASCII character. The table is in code order
// from 128, so a cell's glyph sits at cell - 128, and entries must not be moved.
constexpr std::string_view kHigh[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

}  // namespace

std::string_view Cp437Utf8(uint8_t cell) {
  // Static storage keeps the returned view valid after the call; its explicit length of 1 lets
  // cell 0 work too.
  static constexpr auto kLow = [] {
    std::array<char, 128> low{};
    for (int i = 0; i < 128; ++i) low[i] = static_cast<char>(i);
    return low;
  }();
  if (cell < 128) return std::string_view(&kLow[cell], 1);
  return kHigh[cell - 128];
}

char Cp437Ascii(uint8_t cell) {
  if (cell < 128) return static_cast<char>(cell);
  // The single lines must be tested before the range: 186, 196 and 205 lie inside 180 to 218 and
  // would otherwise become plus signs.
  if (cell == 196) return '-';
  if (cell == 205) return '=';
  if (cell == 179 || cell == 186) return '|';
  if (cell >= 180 && cell <= 218) return '+';  // corners and junctions
  return '?';
}

}  // namespace vorn
