// The manifest: a checksum list in sha256sum's own lines, with vorn's
// records of the split in "#" lines that sha256sum skips.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/manifest/sha256.h"

namespace vorn {

// The version the format line names; a manifest of another is refused.
constexpr int kManifestVersion = 1;
// The extension of a manifest's name after the pieces' stem.
constexpr std::string_view kManifestExt = ".sha256";

// One piece as the manifest records it.
struct ManifestPiece {
  std::string name;       // a plain file name in the manifest's directory
  int64_t first = 0;      // its first byte in the input, from 1
  int64_t bytes = 0;      // the input's bytes it holds
  bool end_mark = false;  // an end mark follows them
  Sha256Digest digest{};  // of the piece's file as written
  int64_t header = 0;     // the header's length its file begins with, or 0

  // The length of the piece's file.
  int64_t FileLength() const { return header + bytes + (end_mark ? 1 : 0); }
};

// A file of the split's recovery set, listed after the pieces: the index
// or the volume that holds one recovery slice.
struct ManifestRecoveryFile {
  static constexpr int64_t kIndex = -1;
  std::string name;           // a plain file name in the manifest's directory
  int64_t exponent = kIndex;  // the volume's recovery slice, or kIndex
  Sha256Digest digest{};      // of the file as written
};

struct Manifest {
  std::string input_name;  // the input's name part
  int64_t input_size = 0;
  int64_t first = 0;  // the range's first and last byte, from 1
  int64_t last = 0;
  Sha256Digest range_digest{};
  std::vector<ManifestPiece> pieces;
  std::vector<ManifestRecoveryFile> recovery;  // none without --recovery
};

// The manifest's text: LF-ended lines, the records first (the pieces',
// then the recovery files'), then one "HEX  NAME" line per piece in piece
// order and one per recovery file in the records' order.
std::string ManifestText(const Manifest& manifest);

// Reads a manifest's text strictly: every record and checksum line parsed
// and bounded, LF or CR LF lines, the pieces contiguous and covering the
// range, every name plain and listed once, the pieces after the first that
// begin with a header all naming one length that lies in the range. False with a short reason
// otherwise.
bool ReadManifest(std::string_view text, Manifest& manifest, std::string& reason);

// A plain file name: not empty, not "." or "..", holding no directory
// separator (either slash), no drive or stream colon and no control
// character (see HoldsControlCharacter).
bool IsPlainName(std::string_view name);

// True when the name holds a control character: a byte below a blank, DEL
// (0x7F), or a C1 control as UTF-8 encodes it (C2 80 to C2 9F). A byte 0x80
// to 0x9F of its own is no control: it is a letter in code page 437, as the
// screen shows a name (0x82 e acute), and in the Windows host's ANSI code
// page (0x80 the euro sign), and it is part of many a UTF-8 letter (C3 9C is
// U with diaeresis).
bool HoldsControlCharacter(std::string_view name);

}  // namespace vorn
