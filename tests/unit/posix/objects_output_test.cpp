// The parts a piece object is sent in (the store's limits on parts kept,
// copied ranges copied whole, the bytes read only where a part must carry
// them) and the slots an ending reads (held, let go of, made into the
// arguments of the process that ends them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/objects/object_files.h"
#include "vorn/objects/open_uploads.h"
#include "vorn/objects/part_plan.h"
#include "vorn/workers/host_workers.h"

namespace vorn::objects {
namespace {

constexpr int64_t M = int64_t{1} << 20;
constexpr int64_t G = int64_t{1} << 30;

// A planned part as the table writes it: 'U' sent by the program, 'C' copied.
struct Planned {
  char kind;
  int64_t length;
  bool operator==(const Planned&) const = default;
};

std::string Show(const std::vector<Planned>& parts) {
  std::ostringstream text;
  for (const Planned& part : parts) text << ' ' << part.kind << part.length;
  return text.str();
}

// The store's rules and the plan's own: parts take the pending bytes in
// order without a gap, a copied part is one copyable range, every part is
// at most 5 GiB and every one but a complete object's last at least 5 MiB.
void CheckRules(const std::vector<SegmentShape>& pending, const PartPlan& plan, bool final,
                const std::string& name) {
  std::size_t segment = 0;
  int64_t offset = 0;
  for (std::size_t p = 0; p < plan.parts.size(); ++p) {
    const PlannedPart& part = plan.parts[p];
    int64_t sum = 0;
    for (const PartSlice& slice : part.slices) {
      while (segment < pending.size() && offset == pending[segment].length) {
        ++segment;
        offset = 0;
      }
      ASSERT_EQ(slice.segment, segment) << name;
      ASSERT_EQ(slice.offset, offset) << name;
      ASSERT_GT(slice.length, 0) << name;
      ASSERT_LE(offset + slice.length, pending[segment].length) << name;
      offset += slice.length;
      sum += slice.length;
    }
    EXPECT_EQ(sum, part.length) << name;
    if (part.copy) {
      ASSERT_EQ(part.slices.size(), 1u) << name;
      EXPECT_TRUE(pending[part.slices[0].segment].copyable) << name;
    }
    EXPECT_LE(part.length, kMaxPartBytes) << name;
    const bool last = final && p + 1 == plan.parts.size();
    if (!last && !plan.put_whole) {
      EXPECT_GE(part.length, kMinPartBytes) << name << " part " << p;
    }
  }
}

TEST(ObjectsPartPlan, CutsPiecesByTheStoresRules) {
  struct Case {
    const char* name;
    std::vector<SegmentShape> pending;  // {copyable, length, in a file}
    int next_part;
    bool final;
    std::vector<Planned> parts;
    bool put_whole;
  };
  const bool L = false;  // local bytes
  const bool C = true;   // a range of an input object
  const bool F = true;   // local bytes that are a range of a file
  const int64_t P = kLargestSinglePut;
  const Case cases[] = {
      // A file's range with a few bytes in memory around it is held and
      // sent whole, up to the largest single PUT.
      {"file range held", {{L, 64 * M, F}}, 1, false, {}, false},
      {"file range whole", {{L, 64 * M, F}}, 1, true, {{'U', 64 * M}}, true},
      {"header, file range, end mark held",
       {{L, 100}, {L, 64 * M, F}, {L, 1}},
       1,
       false,
       {},
       false},
      {"header, file range, end mark whole",
       {{L, 100}, {L, 64 * M, F}, {L, 1}},
       1,
       true,
       {{'U', 64 * M + 101}},
       true},
      {"file range of the largest PUT", {{L, P, F}}, 1, true, {{'U', P}}, true},
      {"file range past the largest PUT, in parts as it comes",
       {{L, P - 1, F}, {L, 2}},
       1,
       false,
       std::vector<Planned>(static_cast<std::size_t>(P / (8 * M)), Planned{'U', 8 * M}),
       false},
      {"file range held after a part is sent in parts",
       {{L, 20 * M, F}},
       2,
       false,
       {{'U', 8 * M}, {'U', 8 * M}},
       false},
      {"a part of bytes in memory is sent though a file range is held",
       {{L, 20 * M, F}, {L, 8 * M}},
       1,
       false,
       {{'U', 8 * M}, {'U', 8 * M}, {'U', 8 * M}},
       false},
      {"two file ranges are not one body",
       {{L, 6 * M, F}, {L, 6 * M, F}},
       1,
       true,
       {{'U', 8 * M}, {'U', 4 * M}},
       false},
      {"memory under a part still coming", {{L, 8 * M - 1}}, 1, false, {}, false},
      {"memory under a part whole", {{L, 8 * M - 1}}, 1, true, {{'U', 8 * M - 1}}, true},
      {"a range to copy is never held",
       {{L, 100}, {C, 64 * M}, {L, 1, F}},
       1,
       false,
       {{'U', 5 * M}, {'C', 64 * M - (5 * M - 100)}},
       false},
      {"empty piece", {}, 1, true, {}, true},
      {"local under 5 MiB", {{L, 5 * M - 1}}, 1, true, {{'U', 5 * M - 1}}, true},
      {"local of 5 MiB", {{L, 5 * M}}, 1, true, {{'U', 5 * M}}, true},
      {"local over 5 MiB, one part", {{L, 5 * M + 1}}, 1, true, {{'U', 5 * M + 1}}, true},
      {"local 20 MiB", {{L, 20 * M}}, 1, true, {{'U', 8 * M}, {'U', 8 * M}, {'U', 4 * M}}, false},
      {"local 20 MiB still coming", {{L, 20 * M}}, 1, false, {{'U', 8 * M}, {'U', 8 * M}}, false},
      {"header, range, end mark",
       {{L, 100}, {C, 64 * M}, {L, 1}},
       1,
       true,
       {{'U', 5 * M}, {'C', 64 * M - (5 * M - 100)}, {'U', 1}},
       false},
      {"one copied range", {{C, 64 * M}}, 1, true, {{'C', 64 * M}}, false},
      {"copied range still coming, full", {{C, 64 * M}}, 1, false, {{'C', 64 * M}}, false},
      {"copied range still coming, short", {{C, 64 * M - 1}}, 1, false, {}, false},
      {"range too short to copy after its header",
       {{L, 100}, {C, 5 * M}, {L, 1}},
       1,
       true,
       {{'U', 5 * M}, {'U', 101}},
       false},
      {"mixed under 5 MiB",
       {{L, 100}, {C, 5 * M - 102}, {L, 1}},
       1,
       true,
       {{'U', 5 * M - 1}},
       true},
      {"mixed of 5 MiB", {{L, 100}, {C, 5 * M - 101}, {L, 1}}, 1, true, {{'U', 5 * M}}, true},
      {"range over 5 GiB", {{C, 5 * G + M}}, 1, true, {{'C', 5 * G - 4 * M}, {'C', 5 * M}}, false},
      {"range of 12 GiB",
       {{C, 12 * G}},
       1,
       true,
       {{'C', 5 * G}, {'C', 5 * G}, {'C', 2 * G}},
       false},
      {"header before a range still coming",
       {{L, 100}, {C, 6 * M}},
       1,
       false,
       {{'U', 5 * M}},
       false},
      {"local before a range",
       {{L, 6 * M}, {C, 64 * M}},
       1,
       true,
       {{'U', 6 * M}, {'C', 64 * M}},
       false},
      {"small range between local bytes is read",
       {{L, 6 * M}, {C, M}, {L, 6 * M}},
       1,
       true,
       {{'U', 8 * M}, {'U', 5 * M}},
       false},
      {"parts grow past a thousand",
       {{L, 20 * M}},
       1001,
       true,
       {{'U', 16 * M}, {'U', 4 * M}},
       false},
      {"later parts of a small remainder", {{L, 100}}, 3, true, {{'U', 100}}, false},
      {"copied remainder is the last part", {{C, 100}}, 3, true, {{'C', 100}}, false},
  };
  for (const Case& c : cases) {
    PartPlan plan = PlanParts(c.pending, c.next_part, c.final);
    std::vector<Planned> got;
    for (const PlannedPart& part : plan.parts) got.push_back({part.copy ? 'C' : 'U', part.length});
    EXPECT_EQ(Show(got), Show(c.parts)) << c.name;
    EXPECT_EQ(plan.put_whole, c.put_whole) << c.name;
    EXPECT_FALSE(plan.too_many) << c.name;
    CheckRules(c.pending, plan, c.final, c.name);
  }
}

TEST(ObjectsPartPlan, TenThousandPartsHoldTheLargestObject) {
  for (bool copyable : {false, true}) {
    const std::vector<SegmentShape> pending = {{copyable, int64_t{5} << 40}};
    PartPlan plan = PlanParts(pending, 1, true);
    EXPECT_FALSE(plan.too_many);
    EXPECT_LE(plan.parts.size(), static_cast<std::size_t>(kMaxParts));
    EXPECT_EQ(plan.Consumed(), int64_t{5} << 40);
    CheckRules(pending, plan, true, copyable ? "5 TiB copied" : "5 TiB local");
  }
  EXPECT_EQ(UploadPartBytes(1), 8 * M);
  EXPECT_EQ(UploadPartBytes(10'000), std::min(8 * M << 9, kMaxPartBytes));
  EXPECT_EQ(CopyPartBytes(10'000), kMaxPartBytes);
}

TEST(ObjectsPartPlan, NoPartPastTheTenThousandth) {
  const int64_t size = UploadPartBytes(kMaxParts);
  PartPlan plan = PlanParts({{false, 2 * size}}, kMaxParts, true);
  ASSERT_EQ(plan.parts.size(), 1u);
  EXPECT_EQ(plan.parts[0].length, size);
  EXPECT_TRUE(plan.too_many);
  PartPlan none = PlanParts({{true, 100}}, kMaxParts + 1, true);
  EXPECT_TRUE(none.parts.empty());
  EXPECT_TRUE(none.too_many);
}

std::vector<std::string> Arguments() {
  std::vector<std::string> words;
  for (char* const* at = EndArguments(); *at != nullptr; ++at) words.emplace_back(*at);
  return words;
}

TEST(ObjectsHeldSlots, HeldAreEndedAndLetGoOfAreNot) {
  ASSERT_EQ(BuildEndArguments(), 0) << "nothing is held before the test";
  int first = HoldOpenUpload({"bkt", "p/one.csv"}, "id-1");
  int made = HoldMadeObject({"other", "p/manifest.txt"});
  int second = HoldOpenUpload({"bkt", "p/two.csv"}, "id-2");
  ASSERT_GE(first, 0);
  ASSERT_GE(made, 0);
  ASSERT_GE(second, 0);
  LetGoOfHeld(first);
  EXPECT_EQ(BuildEndArguments(), 7);
  const std::vector<std::string> expected = {std::string(kEndUploadsArgument),
                                             "object",
                                             "other",
                                             "p/manifest.txt",
                                             "upload",
                                             "bkt",
                                             "p/two.csv",
                                             "id-2"};
  EXPECT_EQ(Arguments(), expected);
  // What the ending took is not ended twice, and letting go of it after
  // is harmless.
  EXPECT_EQ(BuildEndArguments(), 0);
  LetGoOfHeld(made);
  LetGoOfHeld(second);
  LetGoOfHeld(-1);
  EXPECT_EQ(BuildEndArguments(), 0);
}

TEST(ObjectsHeldSlots, SlotsRunOutAndComeBack) {
  std::vector<int> slots;
  for (int slot = HoldMadeObject({"bkt", "k"}); slot >= 0; slot = HoldMadeObject({"bkt", "k"})) {
    slots.push_back(slot);
    ASSERT_LT(slots.size(), 100'000u);
  }
  EXPECT_GE(slots.size(), 64u);
  LetGoOfHeld(slots.back());
  int again = HoldOpenUpload({"bkt", "k2"}, "id");
  EXPECT_EQ(again, slots.back());
  slots.back() = again;
  for (int slot : slots) LetGoOfHeld(slot);
  EXPECT_EQ(BuildEndArguments(), 0);
}

bool Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

TEST(ObjectsPieceRemoval, APieceObjectIsNeverTakenForALocalPath) {
  char dir[] = "/tmp/vorn-objects-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char was[4096];
  ASSERT_NE(getcwd(was, sizeof was), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  ASSERT_EQ(mkdir("s3:", 0777), 0);
  ASSERT_EQ(mkdir("s3:/bkt", 0777), 0);
  for (const char* path : {"s3:/bkt/p.csv", "local.csv"}) {
    int fd = open(path, O_CREAT | O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  int fd = open("local.csv", O_RDONLY);
  ASSERT_GE(fd, 0);
  // The name of an object (whatever the case of its scheme), or the handle
  // of one, removes nothing: the piece is made only when it is closed.
  RemovePieceNow("s3://bkt/p.csv", fd);
  RemovePieceNow("S3://bkt/p.csv", fd);
  EXPECT_TRUE(Exists("s3:/bkt/p.csv"));
  RemovePieceNow("local.csv", kFirstOutputHandle);
  EXPECT_TRUE(Exists("local.csv"));
  RemovePieceNow("local.csv", fd);
  EXPECT_FALSE(Exists("local.csv"));
  close(fd);
  unlink("s3:/bkt/p.csv");
  rmdir("s3:/bkt");
  rmdir("s3:");
  ASSERT_EQ(chdir(was), 0);
  rmdir(dir);
}

}  // namespace
}  // namespace vorn::objects
