// The recovery files of a manifest, as --repair checks and uses them: a set
// vorn's own writer lays out, its damaged files found, its lost pieces
// rebuilt in file-ID order, and every recovery file made again byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "fileio_test_dir.h"
#include "recovery_reference.h"
#include "test_console.h"
#include "vorn/fileio/handles.h"
#include "vorn/manifest/sha256.h"
#include "vorn/recovery/input_hasher.h"
#include "vorn/recovery/set_check.h"

namespace vorn::recovery {
namespace {

using testing::ReadAll;
using testing::TestDir;

Sha256Digest Sha256Text(const std::string& bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Finish();
}

// Four pieces, their manifest, and a recovery set of three slices laid out
// as vorn writes it (par2_set.h), its files' digests in the manifest.
struct MadeSet {
  TestDir dir;
  std::vector<std::string> names = {"S.1", "S.2", "S.3", "S.4"};
  // Entry k of pieces belongs to names[k], and entry k of recovery to recovery_names[k]. In the
  // recovery lists, entry 0 is the index file and entry k after it the volume with exponent k - 1.
  std::vector<std::string> pieces, recovery_names, recovery;

  // Keeps every file's expected bytes in memory, so a test can spoil the copies on disk and still
  // compare with them. The fixed seed gives the same pieces in each run.
  MadeSet() {
    std::mt19937 random(5);
    Manifest m;
    m.input_name = "s";
    std::string range;
    std::vector<par2::InputFile> files;
    for (std::size_t k = 0; k < names.size(); ++k) {
      // The lengths are 3000, 3517, 4034 and 4551.
      std::string bytes(3000 + 517 * k, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      pieces.push_back(bytes);
      dir.Write(names[k], bytes);
      ManifestPiece piece;
      piece.name = names[k];
      // Positions count from 1, and range holds just the earlier pieces at this point: the firsts
      // are 1, 3001, 6518 and 10552. Appending the bytes sooner would shift them.
      piece.first = static_cast<int64_t>(range.size()) + 1;
      piece.bytes = static_cast<int64_t>(bytes.size());
      piece.digest = Sha256Text(bytes);
      m.pieces.push_back(piece);
      range += bytes;
      par2::InputFileHasher hasher;
      hasher.Update(bytes.data(), bytes.size());
      // The size is taken from the longest piece, 4551 bytes, and has to agree with set.slice_size
      // below.
      files.push_back(hasher.Finish(names[k], par2::SliceSizeFor(3000 + 517 * 3)));
    }
    m.input_size = m.last = static_cast<int64_t>(range.size());
    m.first = 1;
    m.range_digest = Sha256Text(range);
    par2::RecoverySet set;
    set.slice_size = par2::SliceSizeFor(3000 + 517 * 3);
    // Sorted before anything is made from the set: a file's index in this order is the k that
    // picks its constant in ReferenceRecoverySlice.
    par2::SortByFileId(files);
    set.files = files;
    std::vector<std::string> in_order;
    // Matches by name to put the bytes in the order of set.files. Passing pieces as they stand
    // would give a piece the wrong constant wherever the file-ID order differs from the order of
    // names.
    for (const par2::InputFile& file : set.files)
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == file.name) in_order.push_back(pieces[k]);
    std::string critical = par2::CriticalPackets(set);
    recovery_names.push_back(par2::IndexFileName("S"));
    recovery.push_back(critical);
    for (uint32_t e = 0; e < 3; ++e) {
      std::string data = testing::ReferenceRecoverySlice(in_order, set.slice_size, e);
      // The digest stands in the head, ahead of the data, so the hash must be finished before the
      // volume can be put together.
      Md5 hash;
      par2::BeginRecoverySliceHash(set, e, hash);
      hash.Update(data.data(), data.size());
      recovery_names.push_back(par2::VolumeFileName("S", e, 3));
      // The critical packets follow the slice in each volume too, so the set stays readable when
      // the index is damaged.
      recovery.push_back(par2::RecoverySliceHead(set, e, hash.Finish()) + data + critical);
    }
    for (std::size_t k = 0; k < recovery.size(); ++k) {
      dir.Write(recovery_names[k], recovery[k]);
      m.recovery.push_back({recovery_names[k],
                            k == 0 ? ManifestRecoveryFile::kIndex : static_cast<int64_t>(k - 1),
                            Sha256Text(recovery[k])});
    }
    // Written after the recovery files, whose digests it lists.
    dir.Write("S.sha256", ManifestText(m));
  }
};

TEST(RecoverySetCheck, DamagedFilesAreFoundAndEveryOneIsMadeAgainByteForByte) {
  MadeSet made;
  testing::TestConsole tc;
  // The index damaged, volume 0 gone: the set comes from the others.
  std::string index = made.dir / made.recovery_names[0];
  std::string damaged = made.recovery[0];
  // Flipping one bit keeps the length, so only the content tells that the file changed.
  damaged[100] ^= 1;
  made.dir.Write(made.recovery_names[0], damaged);
  std::remove((made.dir / made.recovery_names[1]).c_str());
  // Piece 3 changed.
  made.dir.Write(made.names[2], std::string(made.pieces[2].size(), 'z'));
  LoadedManifest loaded = LoadManifest(tc.console, made.dir / "S.sha256");
  CheckPieceFiles(tc.console, loaded);
  RecoveryCheck check = CheckRecoveryFiles(tc.console, loaded);
  // One fault for each recovery file in manifest order: the index, then volumes 0, 1 and 2.
  EXPECT_EQ(check.faults, (std::vector<PieceFault>{PieceFault::kChanged, PieceFault::kMissing,
                                                   PieceFault::kNone, PieceFault::kNone}));
  ASSERT_TRUE(check.describes_pieces);
  RebuildPlan plan = PlanRebuild(loaded, check);
  // Indices count from 0, so 2 is S.3. One lost piece needs one recovery slice, and exponents 1
  // and 2 are still there.
  ASSERT_EQ(plan.bad, std::vector<std::size_t>{2});
  ASSERT_EQ(plan.solution.solved, Solved::kYes);
  EXPECT_EQ(PlanLines(plan),
            std::vector<std::string>{"1 bad piece; the recovery data can rebuild it"});
  int16_t error = 0;
  int rebuilt = HandleCreate(made.dir / "rebuilt", 0, error);
  // The handles go in the order of plan.bad, one for each bad piece.
  ASSERT_EQ(RebuildPieces(tc.console, loaded, check, plan, {rebuilt}), 0);
  EXPECT_TRUE(RebuiltPiecesMatch(tc.console, loaded, plan, {rebuilt}));
  HandleClose(rebuilt, error);
  EXPECT_EQ(ReadAll(made.dir / "rebuilt"), made.pieces[2]);
  // With the piece whole again, each recovery file is made again as it was.
  made.dir.Write(made.names[2], made.pieces[2]);
  // Uses the check made before the piece was restored. Files 0 and 1, damaged and gone on disk,
  // are made again too, and the output goes to new names so that the set's own files stay as they
  // are.
  for (std::size_t k = 0; k < made.recovery.size(); ++k) {
    SCOPED_TRACE(made.recovery_names[k]);
    std::string path = made.dir / ("again." + std::to_string(k));
    int handle = HandleCreate(path, 0, error);
    EXPECT_EQ(RemakeRecoveryFile(tc.console, loaded, check, k, handle), 0);
    EXPECT_TRUE(FileMatches(tc.console, handle, loaded.manifest.recovery[k].digest));
    HandleClose(handle, error);
    EXPECT_EQ(ReadAll(path), made.recovery[k]);
  }
}

}  // namespace
}  // namespace vorn::recovery
