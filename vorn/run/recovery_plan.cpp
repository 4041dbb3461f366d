// The pieces of a split with --recovery, decided before the copy: each
// piece's input slice has a constant that depends on every piece's name,
// length and first bytes, so all of them are known before the first byte
// is added.
#include "vorn/run/recovery_plan.h"

#include <algorithm>

#include "vorn/console/messages.h"
#include "vorn/manifest/md5.h"
#include "vorn/recovery/par2_set.h"
#include "vorn/run/writer.h"

namespace vorn {

std::vector<PlannedPiece> PlanPiecesAhead(const RunSettings& settings, const RunState& state,
                                          RangeSource& source, Console& console) {
  BreakPlanner planner(settings, state, source);
  std::vector<PlannedPiece> pieces;
  std::vector<uint8_t> first(par2::kFirstBytesHashed);
  const int64_t most = std::min<int64_t>(settings.MaxPieces, par2::kMostInputSlices);
  int64_t start = 0;
  while (start < planner.RangeSize()) {
    PieceBreak piece = planner.NextBreak(start);
    if (piece.end <= start) break;
    if (static_cast<int64_t>(pieces.size()) >= most) {
      if (most < settings.MaxPieces)
        EndRunWith(console, RecoveryTooManyPieces(par2::kMostInputSlices));
      break;
    }
    const int32_t file_num = settings.StartFileNum + static_cast<int32_t>(pieces.size());
    const std::string& header = PieceHeader(settings, state, file_num);
    const int64_t bytes = piece.end - start;
    PlannedPiece planned;
    planned.name = PieceFileName(settings, state, file_num);
    planned.length = header.size() + static_cast<uint64_t>(bytes) + (settings.NoCtrlZ ? 0 : 1);
    // The file's first bytes: the header, the piece's first bytes of the
    // range, and the end mark where the file is that short.
    std::size_t held = std::min(header.size(), first.size());
    std::copy_n(header.begin(), held, first.begin());
    std::size_t want = std::min<std::size_t>(
        first.size() - held, static_cast<std::size_t>(std::min<int64_t>(bytes, first.size())));
    held += source.Read(start, first.data() + held, want);
    if (!settings.NoCtrlZ && held < first.size()) first[held++] = kCtrlZ;
    planned.first_bytes = Md5Of(first.data(), held);
    planned.piece.name = planned.name;
    planned.piece.first = settings.BeginByte.Whole().Trunc64("PlanPiecesAhead") + start;
    planned.piece.bytes = bytes;
    planned.piece.header = static_cast<int64_t>(header.size());
    planned.piece.end_mark = !settings.NoCtrlZ;
    pieces.push_back(std::move(planned));
    start = piece.end;
  }
  return pieces;
}

}  // namespace vorn
