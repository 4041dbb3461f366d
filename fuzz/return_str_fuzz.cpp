// The return string on any command tail: quoting over arguments keeps the
// string within its capacity, decoding never lengthens it, and any bytes
// written as dollar codes decode to themselves.
#include "fuzz/fuzz_support.h"
#include "vorn/cmdline/reader.h"
#include "vorn/cmdline/return_str.h"

namespace {

std::string DollarCodes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    out += '$';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn;
  fuzz::SetUpProcess();
  std::string_view text = fuzz::Text(data, size);
  try {
    std::vector<std::string> words = CommandTailWords({"-N" + std::string(text)});
    vorn::testing::TestConsole tc;
    RunSettings settings;
    RunState state;
    ReadCommandLine(words, settings, state, tc.console);
    fuzz::Check(settings.ReturnStr.size() <= 255, "the return string keeps its capacity");
    std::string decoded = settings.ReturnStr;
    DecodeReturnStr(tc.console, decoded);
    fuzz::Check(decoded.size() <= settings.ReturnStr.size(), "decoding never lengthens");

    std::string_view bytes = text.substr(0, 85);
    std::string coded = DollarCodes(bytes);
    DecodeReturnStr(tc.console, coded);
    fuzz::Check(coded == bytes, "dollar codes decode to the bytes they give");
  } catch (const fuzz::RunEnded&) {
    fuzz::Check(false, "no key was pressed: the return string never ends the run");
  }
  return 0;
}
