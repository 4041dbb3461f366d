// The manifest of a split: each piece recorded as the writer finishes it,
// its hash and the range's made on threads beside the copy, the file
// written under a temporary name and renamed once the run has completed.
#include "vorn/manifest/recorder.h"

#include <memory>

#include "vorn/base/way_out.h"
#include "vorn/cmdline/text.h"
#include "vorn/console/frame.h"
#include "vorn/console/messages.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/host.h"
#include "vorn/fileio/names.h"
#include "vorn/fileio/stream_input.h"
#include "vorn/fileio/temp_file.h"
#include "vorn/manifest/files.h"
#include "vorn/manifest/format.h"
#include "vorn/manifest/hash_pool.h"
#include "vorn/manifest/sha256.h"

namespace vorn {
namespace {

// What the run knows of its manifest between the first piece and the last.
// It lives until the manifest is written: a run that ends earlier leaves it
// (and the threads that may still read through it) to the end of the process.
struct Recorder {
  explicit Recorder(int threads) : pool(threads) {}
  std::string shown_name;  // as the screen shows it, the directory first
  std::string path;        // its host path
  bool trample = false;    // -T: the move may replace a file of its name
  int input = 0;           // the recorder's own handle of the input
  int64_t range_offset = 0;
  int64_t next_first = 0;  // the first byte of the next piece, from 1
  Manifest manifest;
  HashPool pool;
  ManifestCompanion* companion = nullptr;
  // The pieces planned ahead and their hash jobs, queued before the copy.
  std::vector<FinishedPiece> planned;
  std::vector<std::size_t> planned_jobs;
  std::size_t range_job = 0;
  std::vector<std::size_t> piece_jobs;
  // A stream input is hashed as its bytes pass, on the run's thread.
  bool streamed = false;
  Sha256 range_hash;
  Sha256 piece_hash;
};

Recorder* recorder = nullptr;

// True when the file at the host path is the file open on `handle` (an
// object of a store: the same object).
bool IsOpenFile(const std::string& path, int handle) {
  int16_t error = 0;
  int opened = OpenExactForReading(path, error);
  if (opened == 0) return false;
  bool same = HandlesSameFile(opened, handle);
  HandleClose(opened, error);
  return same;
}

// The hash of a piece's file from the input's bytes it holds.
HashJob PieceHashJob(const Recorder& r, const FinishedPiece& piece, PieceByteSink* sink) {
  HashJob job;
  // The header is the range's first bytes, read again for each piece.
  if (piece.header > 0) job.segments.push_back({"", r.input, r.range_offset, piece.header});
  job.segments.push_back({"", r.input, piece.first - 1, piece.bytes});
  job.end_mark = piece.end_mark;
  job.sink = sink;
  return job;
}

bool SamePiece(const FinishedPiece& a, const FinishedPiece& b) {
  return a.name == b.name && a.first == b.first && a.bytes == b.bytes && a.header == b.header &&
         a.end_mark == b.end_mark;
}

void StartRangeHash(Recorder& r, int64_t range_bytes) {
  HashJob job;
  job.segments.push_back({"", r.input, r.range_offset, range_bytes});
  r.range_job = r.pool.Add(std::move(job));
}

// Waits for every hash, the keyboard read meanwhile (Ctrl-C ends the run).
void WaitForHashes(Recorder& r, Console& console) {
  r.pool.WaitAll([&console] {
    while (console.KeyPressed()) PollKeyboard(console);
  });
}

// A hash that could not read its bytes ends the run as a failed read of the
// input does.
void TakeDigest(Console& console, const HashResult& result, Sha256Digest& digest) {
  ReportDosError(console, result.error);
  if (result.ended_early) ReportDosError(console, kReadFault);
  digest = result.digest;
}

void WriteManifestFile(Console& console, const Recorder& r) {
  std::string text = ManifestText(r.manifest);
  TempFile temp;
  ReportDosError(console, temp.Create(r.path));
  int16_t error = 0;
  std::size_t written = HandleWriteAll(temp.handle(), text.data(), text.size(), error);
  ReportDosError(console, error);
  if (written != text.size()) EndRunWith(console, {DiskFull(r.shown_name)});
  if (r.companion != nullptr) r.companion->Commit(console);
  // Another run may have put a file under the name since it was checked.
  int16_t moved = temp.Commit(r.trample);
  if (moved == kFileExists) EndRunWith(console, OutputExists(r.shown_name));
  ReportDosError(console, moved);
  if (r.companion != nullptr) r.companion->Keep();
}

}  // namespace

void CheckMovedIntoPlaceName(bool trample, int input, Console& console,
                             const std::string& shown_name, const std::string& path) {
  if (!trample && EntryExists(path)) EndRunWith(console, OutputExists(shown_name));
  if (IsOpenFile(path, input)) EndRunWith(console, {ReplacesInput(shown_name)});
  ReportDosError(console, ReplacementRefused(path));
}

std::string MadeNamePath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  std::string path = ResolveName(dir);
  char last = path.empty() ? '/' : path.back();
  if (last != '/' && last != '\\' && last != ':') path += '/';
  return path + name;
}

void BeginManifest(const RecordedSplit& split, Console& console) {
  // Refused before the first piece, as every other reason not to record one.
  std::string what, why;
  if (!Sha256Available(what, why)) EndRunWith(console, {what, why});
  // A manifest's reader refuses a name with a control character, so none
  // is written that --verify and --join could not read.
  const std::string input_name = NameOnly(TypedSpelling(split.input_name));
  if (HoldsControlCharacter(input_name)) EndRunWith(console, ControlCharacterName(input_name));
  if (HoldsControlCharacter(split.stem)) EndRunWith(console, ControlCharacterName(split.stem));
  auto r = std::make_unique<Recorder>(HashPool::ThreadsToUse(split.feeding));
  std::string name = split.stem + std::string(kManifestExt);
  r->shown_name = split.output_dir + name;
  r->path = MadeNamePath(split.output_dir, name);
  r->trample = split.trample;
  CheckMovedIntoPlaceName(split.trample, split.input, console, r->shown_name, r->path);
  r->streamed = HandleIsStream(split.input);
  if (!r->streamed) {
    int16_t error = 0;
    r->input = HandleForThread(split.input, error);
    ReportDosError(console, error);
  }
  r->range_offset = split.first - 1;
  r->next_first = split.first;
  Manifest& m = r->manifest;
  m.input_name = input_name;
  m.input_size = split.input_size;
  m.first = split.first;
  m.last = r->range_offset + split.range_bytes;
  if (!r->streamed && split.range_bytes > 0) StartRangeHash(*r, split.range_bytes);
  recorder = r.release();
}

void AttachCompanion(ManifestCompanion* companion) {
  if (recorder != nullptr) recorder->companion = companion;
}

void NoteStreamBytes(const void* bytes, std::size_t count) {
  if (recorder == nullptr) return;
  recorder->range_hash.Update(bytes, count);
  recorder->piece_hash.Update(bytes, count);
}

void NotePieceHeader(std::string_view header) {
  if (recorder == nullptr || !recorder->streamed) return;
  recorder->piece_hash.Update(header.data(), header.size());
}

void NotePieceFinished(const FinishedPiece& finished) {
  if (recorder == nullptr) return;
  Recorder& r = *recorder;
  ManifestPiece piece;
  piece.name = finished.name;
  piece.first = finished.first;
  piece.bytes = finished.bytes;
  piece.header = finished.header;
  piece.end_mark = finished.end_mark;
  r.next_first = piece.first + piece.bytes;
  const std::size_t index = r.manifest.pieces.size();
  PieceByteSink* sink = r.companion != nullptr ? r.companion->SinkFor(index, finished) : nullptr;
  if (r.streamed) {
    if (piece.end_mark) r.piece_hash.Update(&kManifestEndMark, 1);
    piece.digest = r.piece_hash.Finish();
    r.manifest.pieces.push_back(std::move(piece));
    return;
  }
  if (index < r.planned.size()) {
    if (SamePiece(r.planned[index], finished)) {
      r.piece_jobs.push_back(r.planned_jobs[index]);
      r.manifest.pieces.push_back(std::move(piece));
      return;
    }
    // The companion has had the planned bytes; it finds the piece changed.
    sink = nullptr;
  }
  r.piece_jobs.push_back(r.pool.Add(PieceHashJob(r, finished, sink)));
  r.manifest.pieces.push_back(std::move(piece));
}

void NotePiecesPlanned(const std::vector<FinishedPiece>& planned) {
  if (recorder == nullptr || recorder->streamed) return;
  Recorder& r = *recorder;
  r.planned = planned;
  r.planned_jobs.clear();
  for (std::size_t k = 0; k < planned.size(); ++k) {
    PieceByteSink* sink = r.companion != nullptr ? r.companion->PlannedSink(k) : nullptr;
    r.planned_jobs.push_back(r.pool.Add(PieceHashJob(r, planned[k], sink)));
  }
}

void CompleteManifest(Console& console) {
  if (recorder == nullptr) return;
  Recorder& r = *recorder;
  if (r.manifest.pieces.empty()) return;
  if (r.streamed) {
    // A stream's size is what was read of it: the range up to its end or
    // to the last byte asked for.
    r.manifest.last = r.next_first - 1;
    r.manifest.input_size = r.manifest.last;
    r.manifest.range_digest = r.range_hash.Finish();
    if (r.companion != nullptr) r.manifest.recovery = r.companion->Complete(console);
    WriteManifestFile(console, r);
    delete recorder;
    recorder = nullptr;
    return;
  }
  // The pieces' hashes end before the range's one: the companion's files
  // are made while the range is still being hashed.
  r.pool.WaitFor(r.piece_jobs, [&console] {
    while (console.KeyPressed()) PollKeyboard(console);
  });
  for (std::size_t k = 0; k < r.piece_jobs.size(); ++k)
    TakeDigest(console, r.pool.Result(r.piece_jobs[k]), r.manifest.pieces[k].digest);
  if (r.companion != nullptr) r.manifest.recovery = r.companion->Complete(console);
  WaitForHashes(r, console);
  TakeDigest(console, r.pool.Result(r.range_job), r.manifest.range_digest);
  WriteManifestFile(console, r);
  int16_t ignored = 0;
  HandleClose(r.input, ignored);
  delete recorder;
  recorder = nullptr;
}

}  // namespace vorn
