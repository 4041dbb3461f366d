// The run's own texts as they are written, and the one way to end a run
// with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/unit/test_console.h"
#include "vorn/base/way_out.h"
#include "vorn/console/messages.h"

namespace vorn {
namespace {

// Every builder's text, byte for byte: users and their scripts read these
// lines, so a change to one is a change of behaviour.
TEST(RunMessages, EachBuilderWritesItsExactLines) {
  struct Case {
    const char* label;
    Lines built;
    Lines expected;
  };
  const Case cases[] = {
      {"disk full", {DiskFull("out\\FOO.3")}, {"Disk full writing out\\FOO.3"}},
      {"exists",
       OutputExists("FOO.1"),
       {"Output file FOO.1 already exists.", "Use -T switch to trample over it."}},
      {"input", {ReplacesInput("FOO.2")}, {"Output file FOO.2 would replace the input file."}},
      {"earlier output",
       {ReplacesOutput("FOO.4", "FOO.1")},
       {"Output file FOO.4 would replace output file FOO.1."}},
      {"piece or manifest",
       {ReplacesPieceOrManifest("back\\big")},
       {"Output file back\\big would replace a piece or the manifest."}},
      {"numeric extension",
       NumericExtension(),
       {"You cannot vorn a file with a numeric extension if that ",
        "file would be overwritten by an output file."}},
      {"too many", {kTooManyPieces}, {"Too many output files"}},
      {"objects on a host without a store's client",
       {kObjectsNeedPosix},
       {"Object stores (s3:// names) need the POSIX build of vorn."}},
      {"no bytes", {kNoBytesToExtract}, {"No bytes to extract: no output file written."}},
      {"sizeless stream",
       SizelessStream(),
       {"The input is a stream, whose size is not known: it cannot be",
        "split into a number of partitions (-P, or 2 by default). Use -S or -W."}},
      {"header",
       {HeaderNotFound(3)},
       {"Header not found: fewer than 3 return strings in the range's first 1 MiB."}},
      {"lines end in LF",
       {kLinesEndInLineFeed},
       {"No line ended in CR LF; these lines end in LF alone: -n$0A breaks at them."}},
      {"one piece at the limit",
       {SearchLimitTooShort(1, "1000")},
       {"1 piece reached the search limit of 1000 bytes: -L sets a longer one."}},
      {"pieces at the limit",
       {SearchLimitTooShort(26, "500")},
       {"26 pieces reached the search limit of 500 bytes: -L sets a longer one."}},
      {"control character",
       ControlCharacterName("a\tb"),
       {"The name a\tb holds a control character:", "no manifest can record it."}},
      {"needs a manifest", {NeedsManifestName("--join")}, {"--join needs the name of a manifest."}},
      {"verify takes one",
       {kVerifyTakesOneName},
       {"--verify takes the name of a manifest and -Q only."}},
      {"join switches", {JoinSwitchOnly("-P3")}, {"--join takes -O, -T and -Q only: -P3"}},
      {"not a manifest",
       {NotAManifest("big.sha256", "it is too long")},
       {"big.sha256 is not a manifest: it is too long."}},
      {"piece ok", {PieceOk("BIG.1")}, {"BIG.1: OK"}},
      {"piece failed", {PieceFailed("BIG.2", "wrong length")}, {"BIG.2: FAILED wrong length"}},
      {"pieces failed", {PiecesFailed(2, 12)}, {"2 of 12 pieces FAILED"}},
      {"range not made",
       {RangeNotMade("BIG.sha256")},
       {"The pieces do not make the range BIG.sha256 records: FAILED"}},
      {"all ok", {AllPiecesOk(3)}, {"All 3 pieces OK"}},
      {"nothing joined", {kNothingJoined}, {"Nothing joined."}},
      {"joined", {Joined("back\\big", 11)}, {"Joined back\\big from 11 pieces."}},
      {"checking",
       {CheckingProgress("BIG.3", 1048576, 4194304)},
       {"Checking BIG.3   1048576 of 4194304 bytes (25%)"}},
      {"checking, the percentage rounded down",
       {CheckingProgress("BIG.1", 2, 3)},
       {"Checking BIG.1   2 of 3 bytes (66%)"}},
      {"checking beyond 4 GiB",
       {CheckingProgress("BIG.12", int64_t{6442450943}, int64_t{6442450944})},
       {"Checking BIG.12   6442450943 of 6442450944 bytes (99%)"}},
      {"joining",
       {JoiningProgress("BIG.2", 3221225472, 3221225472)},
       {"Joining BIG.2   3221225472 of 3221225472 bytes (100%)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.built, c.expected);
  }
}

using ExitConsole = testing::ExitConsole<3>;

// A split's lines go to the screen, one row each, the empty one left out,
// and the run ends with exit code 1.
TEST(EndRunWithDeathTest, WritesTheLinesOnTheScreenAndEndsWithOne) {
  EXPECT_EXIT(
      {
        ExitConsole con;
        EndRunWith(con.console, {"first line", "", "second line"});
      },
      ::testing::ExitedWithCode(1), "/row1=first line/row2=second line/row3=/");
}

// --verify's and --join's lines go to standard output: nothing of them is
// on the screen.
TEST(EndRunWithDeathTest, StandardOutputLinesLeaveTheScreenAlone) {
  EXPECT_EXIT(
      {
        ExitConsole con;
        EndRunWith(con.console, {"Nothing joined."}, LinesTo::kStandardOutput);
      },
      ::testing::ExitedWithCode(1), "/row1=/row2=/row3=/");
}

// A quiet split's hint goes whole to standard error, before anything the
// screen shows: nothing of it is on the screen.
TEST(EndRunWithDeathTest, StandardErrorLinesLeaveTheScreenAlone) {
  EXPECT_EXIT(
      {
        ExitConsole con;
        WriteLines(con.console, {"a hint", "", "its second line"}, LinesTo::kStandardError);
        EndRun(1);
      },
      ::testing::ExitedWithCode(1), "^a hint\r?\nits second line\r?\n/row1=/row2=/row3=/");
}

}  // namespace
}  // namespace vorn
