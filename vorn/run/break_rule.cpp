// The break rule: what the search of one block decides for its piece.
#include "vorn/run/break_rule.h"

#include <cstring>

#include "vorn/console/formats.h"

namespace vorn {
namespace {

constexpr int32_t kFullBlock = static_cast<int32_t>(kBlockSize);

}  // namespace

BreakRule BreakRule::Of(const RunSettings& settings) {
  return {settings.SearchLimit, settings.ReturnStr.size(), settings.BreakAfter,
          settings.ReturnStr == kCrLf};
}

bool HoldsLineFeed(const uint8_t* bytes, std::size_t count) {
  return count > 0 && std::memchr(bytes, '\n', count) != nullptr;
}

BreakDecision DecideBreak(const BreakRule& rule, const BlockSearch& block) {
  BreakDecision decision;
  int32_t pos = block.match;
  if (rule.break_after && pos > 0) {
    pos += static_cast<int32_t>(rule.string_size);
    // A match that runs past the block's end breaks before its last byte.
    if (pos > kFullBlock + 1) pos = kFullBlock;
  }
  decision.break_pos = pos;
  if (pos > 0) {
    // The byte that begins the next piece must lie within the limit.
    bool within = block.searched + Real(int32_t{pos - block.first}) <= rule.search_limit;
    decision.path = within ? BreakPath::kFound : BreakPath::kFoundPastLimit;
    decision.write_count = within ? pos - block.first - 1 : 0;
    decision.ends_piece = true;
    decision.not_matched = !within;
  } else {
    int32_t rest = block.bytes - block.first;
    bool within = block.searched + Real(int32_t{rest}) <= rule.search_limit;
    decision.path = within ? BreakPath::kSearchOn : BreakPath::kLimitReached;
    decision.write_count = within ? rest : 0;
    decision.ends_piece = !within;
    decision.not_matched = !within;
  }
  return decision;
}

std::string PathName(BreakPath path) {
  return "Path " + std::to_string(static_cast<int>(path));
}

std::string PathLine(const BreakRule& rule, const BlockSearch& block,
                     const BreakDecision& decision) {
  std::string line = PathName(decision.path);
  if (decision.path != BreakPath::kFound) return line;
  return line + IntegerFormat(decision.break_pos, kDiagnosticField) +
         IntegerFormat(block.first, kDiagnosticField) +
         CountFormat(rule.search_limit, kDiagnosticField) +
         CountFormat(block.searched, kDiagnosticField);
}

}  // namespace vorn
