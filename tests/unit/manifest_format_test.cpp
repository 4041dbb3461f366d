// The manifest's text: what a split writes reads back the same, and every
// text that is not a manifest is refused with its reason.
#include <gtest/gtest.h>

#include "vorn/manifest/format.h"

namespace vorn {
namespace {

// Builds small valid manifests, writes them with ManifestText and reads the text back with
// ReadManifest. The refusal tests damage that valid text in one place and compare the whole
// reason, so they also fix which check speaks first when several would fail. The base manifest
// covers bytes 11 to 90 of a 100-byte input, 80 bytes in two pieces of 40: 11 to 50 and 51 to 90.
// Its digests are repeated filler bytes, as only the text is tested and no piece exists on disk.
Manifest TwoPieces() {
  Manifest m;
  m.input_name = "big.log";
  m.input_size = 100;
  m.first = 11;
  m.last = 90;
  m.range_digest.fill(0xab);
  m.pieces = {{"BIG.1", 11, 40, true, {}}, {"BIG.2", 51, 40, false, {}}};
  m.pieces[0].digest.fill(0x01);
  m.pieces[1].digest.fill(0xfe);
  return m;
}

// A split with --header: the pieces after the first begin with the range's
// first 7 bytes.
Manifest ThreePiecesWithHeader() {
  Manifest m = TwoPieces();
  // The second piece shrinks to bytes 51 to 70 to make room for the third, 71 to 90, so the pieces
  // still cover the range without a gap. The header's 7 bytes are not counted in a piece's own
  // bytes.
  m.pieces[1].bytes = 20;
  m.pieces.push_back({"BIG.3", 71, 20, true, {}, 7});
  m.pieces[1].header = 7;
  return m;
}

// A digest of 32 equal bytes as text: one pair of hex digits per byte, 64 digits in all.
std::string Repeated(const char* pair) {
  std::string s;
  for (int i = 0; i < 32; ++i) s += pair;
  return s;
}

TEST(ManifestFormat, WritesSha256sumLinesAfterTheRecords) {
  EXPECT_EQ(ManifestText(TwoPieces()),
            "# vorn manifest 1\n"
            "# input size 100 first 11 last 90 name big.log\n"
            "# range sha256 " +
                Repeated("ab") +
                "\n"
                "# piece first 11 bytes 40 mark yes name BIG.1\n"
                "# piece first 51 bytes 40 mark no name BIG.2\n" +
                Repeated("01") + "  BIG.1\n" + Repeated("fe") + "  BIG.2\n");
}

TEST(ManifestFormat, ReadsBackWhatItWrites) {
  Manifest written = TwoPieces();
  // The second round gives every line a CR LF end, which the reader must accept with the same
  // result.
  for (bool crlf : {false, true}) {
    std::string text = ManifestText(written);
    if (crlf) {
      std::string with_cr;
      for (char c : text) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
      text = with_cr;
    }
    Manifest read;
    std::string reason;
    ASSERT_TRUE(ReadManifest(text, read, reason)) << reason;
    EXPECT_EQ(read.input_name, written.input_name);
    EXPECT_EQ(read.range_digest, written.range_digest);
    ASSERT_EQ(read.pieces.size(), 2u);
    EXPECT_EQ(read.pieces[1].first, 51);
    EXPECT_FALSE(read.pieces[1].end_mark);
    EXPECT_EQ(read.pieces[1].FileLength(), 40);
    // The end mark adds one byte to the file's length: 40 + 1 here, while the second piece has no
    // mark and stays at 40.
    EXPECT_EQ(read.pieces[0].FileLength(), 41);
    EXPECT_EQ(read.pieces[0].digest, written.pieces[0].digest);
  }
}

// Each row edits the text of a manifest: the first `from` becomes `to`.
struct Damage {
  const char* from;
  const char* to;
  const char* reason;
};

TEST(ManifestFormat, RecordsTheHeaderOfEveryPieceThatBeginsWithIt) {
  std::string text = ManifestText(ThreePiecesWithHeader());
  // A piece without a header has no header field at all, rather than a zero.
  EXPECT_NE(text.find("# piece first 11 bytes 40 mark yes name BIG.1\n"
                      "# piece first 51 bytes 20 header 7 mark no name BIG.2\n"
                      "# piece first 71 bytes 20 header 7 mark yes name BIG.3\n"),
            std::string::npos)
      << text;
  Manifest read;
  std::string reason;
  ASSERT_TRUE(ReadManifest(text, read, reason)) << reason;
  ASSERT_EQ(read.pieces.size(), 3u);
  // The length is bytes plus header plus mark: 40 + 0 + 1, then 20 + 7 + 0, then 20 + 7 + 1.
  const int64_t headers[] = {0, 7, 7}, lengths[] = {41, 27, 28};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(read.pieces[k].header, headers[k]) << k;
    EXPECT_EQ(read.pieces[k].FileLength(), lengths[k]) << k;
  }
}

TEST(ManifestFormat, RefusesHeadersThatDisagreeWithTheRange) {
  // A header of zero is written by leaving the field out, so an explicit 0 is refused, as are a
  // leading zero, a missing number and a field out of order. The 8 parses but disagrees with the
  // third piece's 7.
  const Damage cases[] = {
      {"bytes 40 mark yes", "bytes 40 header 7 mark yes", "the first piece records a header"},
      {"bytes 20 header 7 mark no", "bytes 20 header 8 mark no",
       "the pieces record headers of different lengths"},
      {"header 7 mark no", "header 0 mark no", "a record does not parse"},
      {"header 7 mark no", "header 07 mark no", "a record does not parse"},
      {"header 7 mark no", "header mark no", "a record does not parse"},
      {"header 7 mark no", "mark no header 7", "a record does not parse"},
  };
  for (const Damage& d : cases) {
    std::string text = ManifestText(ThreePiecesWithHeader());
    std::size_t at = text.find(d.from);
    // Guards the table: if the written format changes and a fragment no longer occurs, the test
    // stops here instead of reading undamaged text.
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string(d.from).size(), d.to);
    Manifest read;
    std::string reason;
    EXPECT_FALSE(ReadManifest(text, read, reason)) << d.to;
    EXPECT_EQ(reason, d.reason) << d.from << " -> " << d.to;
  }
}

TEST(ManifestFormat, AHeaderLiesInTheRange) {
  // The range holds 80 bytes: a header may be all of them, not more.
  for (int64_t header : {80, 81}) {
    Manifest m = ThreePiecesWithHeader();
    // Both pieces get the same header, so that the check for different lengths cannot refuse the
    // manifest first.
    m.pieces[1].header = m.pieces[2].header = header;
    Manifest read;
    std::string reason;
    EXPECT_EQ(ReadManifest(ManifestText(m), read, reason), header == 80) << header;
    if (header == 81) {
      EXPECT_EQ(reason, "a header does not lie in the range");
    }
  }
}

TEST(ManifestFormat, RefusesEveryTextThatIsNotAManifest) {
  // Several rows break more than one rule, and the reason shows which is reported. A second "name
  // BIG.1" also disagrees with the checksum lines, but is called a duplicate; "last 101" also
  // leaves the range uncovered, but is refused for passing the input's 100 bytes. "first 52" fails
  // because the first piece ends at 11 + 40 - 1 = 50. Names that differ only in case count as the
  // same.
  const Damage cases[] = {
      {"# vorn manifest 1", "# vorn manifest 2", "its first line is not vorn's format line"},
      {"size 100", "size -100", "the input's record does not parse"},
      {"size 100", "size 9007199254740993", "the input's record does not parse"},
      {"first 11 last", "first 011 last", "the input's record does not parse"},
      {"# range sha256 ab", "# range sha256 AB", "the range's record does not parse"},
      {"mark yes", "mark maybe", "a record does not parse"},
      {"name BIG.2\n", "name ../BIG.2\n", "a piece's name is not a plain file name"},
      {"name BIG.2\n", "name BIG.1\n", "a piece is listed twice"},
      {"name BIG.2\n", "name big.1\n", "a piece is listed twice"},
      {"name big.log", "name C:big.log", "the input's name is not a plain file name"},
      {"first 51", "first 52", "the pieces do not follow one another through the range"},
      {"last 90", "last 91", "the pieces do not cover the range"},
      {"last 90", "last 101", "the range does not lie in the input"},
      {"bytes 40 mark no", "bytes 0 mark no",
       "the pieces do not follow one another through the range"},
      {"  BIG.2\n", "  BIG.3\n", "its records and checksum lines disagree"},
      {"  BIG.2\n", " *BIG.2\n", "its records and checksum lines disagree"},
      {"fefe  BIG.2", "fe  BIG.2", "a checksum line does not begin with 64 hex digits"},
      {"  BIG.2\n", "  BIG.2", "its last line has no end"},
  };
  for (const Damage& d : cases) {
    std::string text = ManifestText(TwoPieces());
    // Only the first match is damaged. "name BIG.2" occurs in the piece's record alone, and
    // "BIG.2" after two spaces in the checksum line alone, so a row can change one and leave the
    // other.
    std::size_t at = text.find(d.from);
    ASSERT_NE(at, std::string::npos) << d.from;
    text.replace(at, std::string(d.from).size(), d.to);
    Manifest read;
    std::string reason;
    EXPECT_FALSE(ReadManifest(text, read, reason)) << d.to;
    EXPECT_EQ(reason, d.reason) << d.from << " -> " << d.to;
  }
}

TEST(ManifestFormat, PlainNames) {
  for (const char* name : {"BIG.1", "a..b", "with blank.1", ".hidden"})
    EXPECT_TRUE(IsPlainName(name)) << name;
  // These are std::string values so that the last name keeps its NUL; as a plain C string it would
  // end after the a and be accepted.
  const std::string refused[] = {
      "", ".", "..", "a/b", "a\\b", "C:x", "x:stream", "a\tb", std::string("a\0b", 3)};
  for (const std::string& name : refused) EXPECT_FALSE(IsPlainName(name)) << name;
}

// DEL and the C1 controls as UTF-8 writes them are control characters; the
// bytes 0x80 to 0x9F inside a UTF-8 letter, or standing alone as a letter
// of code page 437 or of the Windows ANSI code page, are not: the split
// writes such names, and its manifest must be read back.
TEST(ManifestFormat, ControlCharactersBeyondTheFirst32) {
  struct Case {
    const char* name;
    bool control;
  } cases[] = {
      {"A\x7F.1", true},          // DEL
      {"\x7F", true},             // DEL alone
      {"A\xC2\x80.1", true},      // U+0080, the first C1 control
      {"A\xC2\x85.1", true},      // U+0085, next line
      {"A\xC2\x9B.1", true},      // U+009B, control sequence introducer
      {"A\xC2\x9F", true},        // U+009F, the last C1 control, at the end
      {"CAF\xC3\xA9.1", false},   // e acute in UTF-8
      {"\xC3\x9C.1", false},      // U diaeresis in UTF-8: C3 9C
      {"\xE2\x80\x9C.1", false},  // a left quotation mark in UTF-8: E2 80 9C
      {"A\xC2\xA0.1", false},     // U+00A0, no-break space, the first after C1
      {"CAF\xC2", false},         // a lead byte at the end, nothing after it
      {"CAF\xE9.1", false},       // e acute in Latin-1
      {"CAF\x82.1", false},       // e acute in code page 437
      {"\x80URO.1", false},       // the euro sign in Windows-1252
      {"\x9C\x9F.1", false},      // code page 437 pound and florin signs
      {"A~.1", false},            // the last byte before DEL
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsControlCharacter(c.name), c.control) << c.name;
    EXPECT_EQ(IsPlainName(c.name), !c.control) << c.name;
  }
}

// A manifest that names a piece with one is refused as a whole.
TEST(ManifestFormat, ManifestsWithControlCharactersInNamesAreRefused) {
  for (const char* bad : {"BIG\x7F", "BIG\xC2\x85"}) {
    Manifest m = TwoPieces();
    for (ManifestPiece& piece : m.pieces) piece.name.replace(0, 3, bad);
    Manifest read;
    std::string reason;
    EXPECT_FALSE(ReadManifest(ManifestText(m), read, reason)) << bad;
    EXPECT_EQ(reason, "a piece's name is not a plain file name") << bad;
    m = TwoPieces();
    m.input_name = std::string(bad) + ".TXT";
    EXPECT_FALSE(ReadManifest(ManifestText(m), read, reason)) << bad;
    EXPECT_EQ(reason, "the input's name is not a plain file name") << bad;
  }
  Manifest m = TwoPieces();
  for (ManifestPiece& piece : m.pieces) piece.name.replace(0, 3, "\xC3\x9C\x82");
  m.input_name = "\xC3\x9C\x82.TXT";
  Manifest read;
  std::string reason;
  EXPECT_TRUE(ReadManifest(ManifestText(m), read, reason)) << reason;
}

}  // namespace
}  // namespace vorn
