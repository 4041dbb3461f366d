// Turns the bytes a terminal sends for its keys into the PC's key codes.
#include "vorn/console/key_decoder.h"

#include <string>

namespace vorn {
namespace {

constexpr char kEscByte = '\x1b';
constexpr unsigned char kDelByte = 127;
constexpr int kBackspace = 8;
constexpr int kCtrlAtScan = 3;

// A terminal's sequence for a key and the key's PC scan code. Sequences with
// a modifier (Ctrl-Up: ESC [ 1 ; 5 A) are looked up without it.
struct KeySequence {
  std::string_view bytes;
  int scan;
};

constexpr KeySequence kSequences[] = {
    {"\x1b[A", 72},   {"\x1b[B", 80},   {"\x1b[C", 77},   {"\x1b[D", 75},   {"\x1b[H", 71},
    {"\x1b[F", 79},   {"\x1bOA", 72},   {"\x1bOB", 80},   {"\x1bOC", 77},   {"\x1bOD", 75},
    {"\x1bOH", 71},   {"\x1bOF", 79},   {"\x1b[1~", 71},  {"\x1b[7~", 71},  {"\x1b[4~", 79},
    {"\x1b[8~", 79},  {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},
    {"\x1bOP", 59},   {"\x1bOQ", 60},   {"\x1bOR", 61},   {"\x1bOS", 62},   {"\x1b[11~", 59},
    {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62}, {"\x1b[15~", 63}, {"\x1b[17~", 64},
    {"\x1b[18~", 65}, {"\x1b[19~", 66}, {"\x1b[20~", 67}, {"\x1b[21~", 68}, {"\x1b[[A", 59},
    {"\x1b[[B", 60},  {"\x1b[[C", 61},  {"\x1b[[D", 62},  {"\x1b[[E", 63},
};

int ScanCode(std::string_view sequence) {
  for (const KeySequence& k : kSequences)
    if (k.bytes == sequence) return k.scan;
  return -1;
}

// The sequence without a modifier parameter: "ESC [ 1 ; 5 A" is "ESC [ A",
// "ESC [ 3 ; 2 ~" is "ESC [ 3 ~".
std::string WithoutModifier(std::string_view sequence) {
  std::size_t semicolon = sequence.find(';');
  if (sequence.size() < 3 || semicolon == std::string_view::npos) return std::string(sequence);
  char final = sequence.back();
  std::string_view first = sequence.substr(2, semicolon - 2);
  if (final != '~') first = {};
  return "\x1b[" + std::string(first) + final;
}

// The length of the escape sequence at the start of `bytes` (which begins
// with Esc): 0 when it is cut short, 1 when the Esc starts no sequence.
std::size_t SequenceLength(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  if (bytes[1] == 'O') return bytes.size() < 3 ? 0 : 3;
  if (bytes[1] != '[') return 1;
  if (bytes.size() > 2 && bytes[2] == '[') return bytes.size() < 4 ? 0 : 4;
  std::size_t i = 2;
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3f) ++i;
  if (i == bytes.size()) return 0;
  return (bytes[i] >= 0x40 && bytes[i] <= 0x7e) ? i + 1 : 1;
}

void PlainKey(unsigned char byte, std::vector<int>& keys) {
  if (byte == 0) {
    keys.push_back(0);
    keys.push_back(kCtrlAtScan);
  } else {
    keys.push_back(byte == kDelByte ? kBackspace : byte);
  }
}

// Decodes what starts with an Esc; 0 when more bytes must come first.
std::size_t DecodeEscape(std::string_view rest, bool complete, std::vector<int>& keys) {
  std::size_t len = SequenceLength(rest);
  if (len == 0 && !complete) return 0;
  if (len <= 1) {
    // A lone Esc, or the bytes of a sequence that will never be finished.
    std::size_t n = len == 1 ? 1 : rest.size();
    for (std::size_t i = 0; i < n; ++i) PlainKey(static_cast<unsigned char>(rest[i]), keys);
    return n;
  }
  int scan = ScanCode(WithoutModifier(rest.substr(0, len)));
  if (scan >= 0) {
    keys.push_back(0);
    keys.push_back(scan);
  }
  return len;
}

}  // namespace

std::size_t DecodeKeys(std::string_view bytes, bool complete, std::vector<int>& keys) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string_view rest = bytes.substr(at);
    if (rest[0] != kEscByte) {
      PlainKey(static_cast<unsigned char>(rest[0]), keys);
      ++at;
      continue;
    }
    std::size_t used = DecodeEscape(rest, complete, keys);
    if (used == 0) break;
    at += used;
  }
  return at;
}

}  // namespace vorn
