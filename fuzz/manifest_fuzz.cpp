// Manifest contents: any text is read without a fault; a text that reads
// as a manifest names only plain files, covers its range with its pieces,
// and is written back as the same manifest.
#include "fuzz/fuzz_support.h"
#include "vorn/manifest/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn;
  std::string_view text = fuzz::Text(data, size);
  Manifest manifest;
  std::string reason;
  if (!ReadManifest(text, manifest, reason)) {
    fuzz::Check(!reason.empty(), "a refused manifest has a reason");
    return 0;
  }
  int64_t held = 0;
  for (const ManifestPiece& piece : manifest.pieces) {
    fuzz::Check(IsPlainName(piece.name), "every piece's name is plain");
    held += piece.bytes;
  }
  fuzz::Check(IsPlainName(manifest.input_name), "the input's name is plain");
  fuzz::Check(held == manifest.last - manifest.first + 1, "the pieces hold the range");
  Manifest again;
  fuzz::Check(ReadManifest(ManifestText(manifest), again, reason), "what is written reads back");
  fuzz::Check(ManifestText(again) == ManifestText(manifest), "and is the same manifest");
  return 0;
}
