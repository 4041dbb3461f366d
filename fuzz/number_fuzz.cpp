// The number reader on any text: no fault, a refused text gives 0, and a
// plain decimal integer reads as its value.
#include <cctype>

#include "fuzz/fuzz_support.h"
#include "vorn/cmdline/number.h"

namespace vorn {
namespace {

// A short run of decimal digits (optional sign), read the plain way.
bool PlainDecimal(std::string_view text, long& value) {
  std::size_t i = 0;
  bool minus = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
  if (i == text.size() || text.size() - i > 4) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  if (minus) value = -value;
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
    if (PlainDecimal(text, plain)) {
      fuzz::Check(is_integer && integer == plain, "a short decimal integer reads as its value");
      fuzz::Check(is_real && real.Value() == static_cast<double>(plain),
                  "a short decimal integer reads as the same Real");
    }
  } catch (const fuzz::RunEnded&) {
    fuzz::Check(false, "reading a number never ends the run");
  }
  return 0;
}
