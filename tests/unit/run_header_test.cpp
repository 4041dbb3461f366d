// The header of --header: the lines that refuse a range without one.
#include <gtest/gtest.h>

#include <string>

#include "vorn/run/header.h"

namespace vorn {
namespace {

// "Header not found" is followed by the hint that names -n$0A only when the
// return string is CR LF and the bytes looked at hold an LF but no CR LF.
TEST(HeaderMissing, NamesLineFeedsOnlyWhereNoLineEndsInCrLf) {
  const std::string not_found =
      "Header not found: fewer than 2 return strings in the range's first 1 MiB.";
  const std::string hint = kLinesEndInLineFeed;
  struct Row {
    const char* what;
    const char* return_str;
    std::string bytes;
    Lines expected;
  };
  const Row rows[] = {
      {"LF lines", "\r\n", "name,size\nfoo,1\n", {not_found, hint}},
      {"one CR LF among the LF lines", "\r\n", "name,size\r\nfoo,1\n", {not_found, ""}},
      {"no line end at all", "\r\n", "name,size", {not_found, ""}},
      {"a CR alone", "\r\n", "name,size\rfoo\r", {not_found, ""}},
      {"another return string", ";", "name,size\nfoo,1\n", {not_found, ""}},
      {"an LF past the first MiB only",
       "\r\n",
       std::string(kHeaderSearchBytes, 'x') + "\n",
       {not_found, ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RunSettings settings;
    settings.ReturnStr = row.return_str;
    settings.HeaderLines = 2;
    const auto* bytes = reinterpret_cast<const uint8_t*>(row.bytes.data());
    EXPECT_EQ(HeaderMissing(settings, bytes, row.bytes.size()), row.expected);
  }
}

}  // namespace
}  // namespace vorn
