// The manifest: a checksum list in sha256sum's own lines, with vorn's
// records of the split in "#" lines that sha256sum skips.
#include "vorn/manifest/format.h"

#include <charconv>
#include <set>

namespace vorn {
namespace {

// Every byte position and length is exact in the program's Real below
// this, and adding two of them cannot overflow.
constexpr int64_t kLargestNumber = int64_t{1} << 53;

// Made when asked for, not before main: a heap that cannot hold it then has
// no handler to report it yet.
std::string FormatLine() {
  return "# vorn manifest " + std::to_string(kManifestVersion);
}
constexpr std::string_view kInputRecord = "# input size ";
constexpr std::string_view kRangeRecord = "# range sha256 ";
constexpr std::string_view kPieceRecord = "# piece first ";
constexpr std::string_view kRecoveryRecord = "# recovery ";
constexpr std::string_view kChecksumGap = "  ";

std::string Number(int64_t value) {
  return std::to_string(value);
}

// The text's lines without their ends; false when the last one has no end.
bool SplitLines(std::string_view text, std::vector<std::string_view>& lines) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return true;
}

// Reads the text up to the next blank (or its end) as a whole number from 0
// to kLargestNumber, written without sign or leading zero, and moves past
// it and the blank that follows.
bool TakeNumber(std::string_view& text, int64_t& value) {
  std::size_t end = text.find(' ');
  std::string_view digits = text.substr(0, end);
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || value > kLargestNumber) return false;
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return true;
}

bool TakeWord(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

// "# input size N first F last L name NAME"
bool ReadInputRecord(std::string_view line, Manifest& m) {
  return TakeWord(line, kInputRecord) && TakeNumber(line, m.input_size) &&
         TakeWord(line, "first ") && TakeNumber(line, m.first) && TakeWord(line, "last ") &&
         TakeNumber(line, m.last) && TakeWord(line, "name ") &&
         (m.input_name = std::string(line), true);
}

// "# piece first F bytes N [header H ]mark yes|no name NAME": a piece
// that begins with the header of --header names its length; a manifest
// written without --header has no such field.
bool ReadPieceRecord(std::string_view line, ManifestPiece& piece) {
  if (!(TakeWord(line, kPieceRecord) && TakeNumber(line, piece.first) && TakeWord(line, "bytes ") &&
        TakeNumber(line, piece.bytes)))
    return false;
  if (TakeWord(line, "header ") && !(TakeNumber(line, piece.header) && piece.header > 0))
    return false;
  if (!TakeWord(line, "mark ")) return false;
  if (TakeWord(line, "yes ")) {
    piece.end_mark = true;
  } else if (!TakeWord(line, "no ")) {
    return false;
  }
  if (!TakeWord(line, "name ")) return false;
  piece.name = std::string(line);
  return true;
}

// "# recovery index name NAME" or "# recovery volume E name NAME"
bool ReadRecoveryRecord(std::string_view line, ManifestRecoveryFile& file) {
  if (!TakeWord(line, kRecoveryRecord)) return false;
  if (TakeWord(line, "volume ")) {
    if (!TakeNumber(line, file.exponent) || file.exponent >= 65535) return false;
  } else if (!TakeWord(line, "index ")) {
    return false;
  }
  if (!TakeWord(line, "name ")) return false;
  file.name = std::string(line);
  return true;
}

// "HEX  NAME", for the file of that name.
bool ReadChecksumLine(std::string_view line, const std::string& name, Sha256Digest& digest) {
  if (line.size() < 64 + kChecksumGap.size()) return false;
  if (!ReadHexDigest(line.substr(0, 64), digest)) return false;
  return line.substr(64, kChecksumGap.size()) == kChecksumGap &&
         line.substr(64 + kChecksumGap.size()) == name;
}

// The name with a-z folded to A-Z, as a host that ignores case sees it.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return folded;
}

// The records' numbers agree: the range lies in the input, and the pieces
// follow one another from its first byte to its last, each holding a byte.
const char* RangeFault(const Manifest& m) {
  if (m.first < 1 || m.last < m.first || m.last > m.input_size)
    return "the range does not lie in the input";
  int64_t next = m.first;
  for (const ManifestPiece& piece : m.pieces) {
    if (piece.first != next || piece.bytes < 1 || piece.bytes > m.last - next + 1)
      return "the pieces do not follow one another through the range";
    next += piece.bytes;
  }
  if (next != m.last + 1) return "the pieces do not cover the range";
  return nullptr;
}

// The header is the range's first bytes, which the first piece holds as
// its own: every piece after it that begins with the header names the same
// length, no more than the range holds.
const char* HeaderFault(const Manifest& m) {
  int64_t length = 0;
  for (std::size_t k = 0; k < m.pieces.size(); ++k) {
    int64_t header = m.pieces[k].header;
    if (header == 0) continue;
    if (k == 0) return "the first piece records a header";
    if (length != 0 && header != length) return "the pieces record headers of different lengths";
    if (header > m.last - m.first + 1) return "a header does not lie in the range";
    length = header;
  }
  return nullptr;
}

const char* NameFault(const Manifest& m) {
  if (!IsPlainName(m.input_name)) return "the input's name is not a plain file name";
  std::set<std::string> seen;
  for (const ManifestPiece& piece : m.pieces) {
    if (!IsPlainName(piece.name)) return "a piece's name is not a plain file name";
    if (!seen.insert(Folded(piece.name)).second) return "a piece is listed twice";
  }
  std::set<int64_t> exponents;
  int indexes = 0;
  for (const ManifestRecoveryFile& file : m.recovery) {
    if (!IsPlainName(file.name)) return "a recovery file's name is not a plain file name";
    if (!seen.insert(Folded(file.name)).second) return "a file is listed twice";
    if (file.exponent == ManifestRecoveryFile::kIndex ? ++indexes > 1
                                                      : !exponents.insert(file.exponent).second)
      return "a recovery file is listed twice";
  }
  return nullptr;
}

bool Fail(std::string& reason, const char* why) {
  reason = why;
  return false;
}

// The records of the pieces from line `at` on, then those of the recovery
// files, up to the first line that is not one; moves `at` past them.
bool ReadPieceRecords(const std::vector<std::string_view>& lines, std::size_t& at, Manifest& m,
                      std::string& reason) {
  for (; at < lines.size() && lines[at].substr(0, 1) == "#"; ++at) {
    if (lines[at].substr(0, kRecoveryRecord.size()) == kRecoveryRecord) break;
    ManifestPiece piece;
    if (!ReadPieceRecord(lines[at], piece)) return Fail(reason, "a record does not parse");
    m.pieces.push_back(std::move(piece));
  }
  if (m.pieces.empty()) return Fail(reason, "it records no piece");
  for (; at < lines.size() && lines[at].substr(0, 1) == "#"; ++at) {
    ManifestRecoveryFile file;
    if (!ReadRecoveryRecord(lines[at], file)) return Fail(reason, "a record does not parse");
    m.recovery.push_back(std::move(file));
  }
  return true;
}

bool ReadChecksumLines(const std::vector<std::string_view>& lines, std::size_t at, Manifest& m,
                       std::string& reason) {
  if (lines.size() - at != m.pieces.size() + m.recovery.size())
    return Fail(reason, "its records and checksum lines disagree");
  auto read = [&](const std::string& name, Sha256Digest& digest) {
    std::string_view line = lines[at++];
    if (line.size() < 64 || !ReadHexDigest(line.substr(0, 64), digest))
      return Fail(reason, "a checksum line does not begin with 64 hex digits");
    if (!ReadChecksumLine(line, name, digest))
      return Fail(reason, "its records and checksum lines disagree");
    return true;
  };
  for (ManifestPiece& piece : m.pieces)
    if (!read(piece.name, piece.digest)) return false;
  for (ManifestRecoveryFile& file : m.recovery)
    if (!read(file.name, file.digest)) return false;
  return true;
}

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || HoldsControlCharacter(name)) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

bool HoldsControlCharacter(std::string_view name) {
  constexpr unsigned char kDelete = 0x7F;
  constexpr unsigned char kUtf8C1Lead = 0xC2;  // C2 80 to C2 9F: U+0080 to U+009F
  for (std::size_t k = 0; k < name.size(); ++k) {
    const auto c = static_cast<unsigned char>(name[k]);
    if (c < ' ' || c == kDelete) return true;
    if (c == kUtf8C1Lead && k + 1 < name.size() &&
        (static_cast<unsigned char>(name[k + 1]) & 0xE0) == 0x80)
      return true;
  }
  return false;
}

std::string ManifestText(const Manifest& m) {
  std::string text = FormatLine() + "\n";
  text += std::string(kInputRecord) + Number(m.input_size) + " first " + Number(m.first) +
          " last " + Number(m.last) + " name " + m.input_name + "\n";
  text += std::string(kRangeRecord) + HexDigest(m.range_digest) + "\n";
  for (const ManifestPiece& p : m.pieces) {
    text += std::string(kPieceRecord) + Number(p.first) + " bytes " + Number(p.bytes);
    if (p.header > 0) text += " header " + Number(p.header);
    text += std::string(" mark ") + (p.end_mark ? "yes" : "no") + " name " + p.name + "\n";
  }
  for (const ManifestRecoveryFile& f : m.recovery) {
    text += std::string(kRecoveryRecord);
    if (f.exponent == ManifestRecoveryFile::kIndex) {
      text += "index";
    } else {
      text += "volume " + Number(f.exponent);
    }
    text += " name " + f.name + "\n";
  }
  for (const ManifestPiece& p : m.pieces)
    text += HexDigest(p.digest) + std::string(kChecksumGap) + p.name + "\n";
  for (const ManifestRecoveryFile& f : m.recovery)
    text += HexDigest(f.digest) + std::string(kChecksumGap) + f.name + "\n";
  return text;
}

bool ReadManifest(std::string_view text, Manifest& m, std::string& reason) {
  m = Manifest();
  std::vector<std::string_view> lines;
  if (text.empty()) return Fail(reason, "it is empty");
  if (!SplitLines(text, lines)) return Fail(reason, "its last line has no end");
  if (lines[0] != FormatLine()) return Fail(reason, "its first line is not vorn's format line");
  if (lines.size() < 3 || !ReadInputRecord(lines[1], m))
    return Fail(reason, "the input's record does not parse");
  std::string_view range = lines[2];
  if (!TakeWord(range, kRangeRecord) || !ReadHexDigest(range, m.range_digest))
    return Fail(reason, "the range's record does not parse");
  std::size_t at = 3;
  if (!ReadPieceRecords(lines, at, m, reason)) return false;
  if (const char* fault = NameFault(m)) return Fail(reason, fault);
  if (const char* fault = RangeFault(m)) return Fail(reason, fault);
  if (const char* fault = HeaderFault(m)) return Fail(reason, fault);
  return ReadChecksumLines(lines, at, m, reason);
}

}  // namespace vorn
