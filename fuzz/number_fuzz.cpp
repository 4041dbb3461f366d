// The number reader on any text: no fault, a refused text gives 0, and a
// decimal integer of up to nine digits reads as a plain reading gives it.
#include <cctype>

#include "fuzz/fuzz_support.h"
#include "vorn/cmdline/number.h"

namespace vorn {
namespace {

// Blanks, an optional sign and up to nine decimal digits, read the plain
// way: its value, and the low 16 bits of it as the integer reader gives it.
bool PlainDecimal(std::string_view text, long& value, int16_t& low16) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == text.npos) return false;
  bool minus = false;
  if (text[i] == '+' || text[i] == '-') minus = text[i++] == '-';
  if (i == text.size() || text.size() - i > 9) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  if (minus) value = -value;
  low16 = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFF));
  return true;
}

}  // namespace
}  // namespace vorn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn;
  fuzz::SetUpProcess();
  std::string_view text = fuzz::Text(data, size);
  int16_t integer = 1;
  bool is_integer = ReadInteger(text, integer);
  if (!is_integer) fuzz::Check(integer == 0, "a refused integer reads as 0");
  Real real = Real(int16_t{1});
  try {
    bool is_real = ReadReal(text, real);
    if (!is_real) fuzz::Check(real == Real(), "a refused Real reads as 0");
    long plain = 0;
    int16_t plain_low16 = 0;
    if (PlainDecimal(text, plain, plain_low16)) {
      fuzz::Check(is_integer && integer == plain_low16,
                  "a decimal integer reads as its low 16 bits");
      fuzz::Check(is_real && real.Value() == static_cast<double>(plain),
                  "a short decimal integer reads as the same Real");
    }
  } catch (const fuzz::RunEnded&) {
    fuzz::Check(false, "reading a number never ends the run");
  }
  return 0;
}
