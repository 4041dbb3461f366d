// Objects written: a piece object is the list of its segments as they come
// (bytes in hand, byte ranges of a local file, byte ranges of an input
// object), sent in parts as soon as enough is pending and made when it is
// closed, by one PUT or by the completion of its multipart upload.
#include "vorn/objects/object_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/objects/object_files.h"
#include "vorn/objects/part_plan.h"

namespace vorn::objects {
namespace {

// The status of a conditional write that found the key taken.
constexpr long kPreconditionFailed = 412;
// The most bytes of a source that is not a regular file taken at once.
constexpr int64_t kStreamChunk = int64_t{8} << 20;

// A local file a segment reads from: a handle of its own, so that the
// file stays open until the segment's last part is sent, whenever the
// handle it came from is closed (a copy thread's own handle of the input).
struct OpenFile {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// Its own handle of the regular file open on `handle`, or null (0 bytes
// of size too) where it is no regular file or cannot be had.
std::shared_ptr<OpenFile> OwnHandleOf(int handle, int64_t& size) {
  struct stat st;
  size = 0;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto file = std::make_shared<OpenFile>();
  file->fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (file->fd < 0) return nullptr;
  file->device = st.st_dev;
  file->inode = st.st_ino;
  size = st.st_size;
  return file;
}

struct Segment {
  enum class Kind { kMemory, kFile, kObject };
  Kind kind = Kind::kMemory;
  std::string bytes;               // kMemory: its bytes, sent from `offset` on
  std::shared_ptr<OpenFile> file;  // kFile
  ObjectName source;               // kObject
  std::string source_etag;         // kObject: its ETag when it was opened
  int64_t offset = 0;
  int64_t length = 0;  // bytes still to be sent
  // A file's range on its way in: the handle it came by, whose file the
  // segment gets a handle of its own of when it is appended (AttachFile).
  int from_fd = -1;
  dev_t from_device = 0;
  ino_t from_inode = 0;
};

struct OutputObject {
  std::mutex lock;
  ObjectName name;
  bool replace = false;
  std::deque<Segment> pending;
  // The bytes appended so far: read without the lock, so that a seek to the
  // end need not wait for a part being sent.
  std::atomic<int64_t> size{0};
  std::string upload_id;
  int held = -1;  // the slot that holds the open upload
  std::vector<CompletedPart> parts;
  int16_t failed = 0;
  bool finished = false;  // made already (FinishOutputObject)
  // Made ahead of its last write (FinishOutputObjectAhead): the bytes it
  // ends with, which the run writes later (taken as written, not appended
  // again), how many of them it has written, and the slot that holds the
  // object made until the run keeps it.
  bool made_ahead = false;
  std::string promised;
  std::size_t promised_taken = 0;
  int made_held = -1;
};

std::mutex table_lock;
std::vector<std::unique_ptr<OutputObject>> table;  // by handle - kFirstOutputHandle

OutputObject* Find(int handle) {
  if (!IsOutputObject(handle)) return nullptr;
  std::lock_guard<std::mutex> hold(table_lock);
  auto index = static_cast<std::size_t>(handle - kFirstOutputHandle);
  return index < table.size() ? table[index].get() : nullptr;
}

int Enter(std::unique_ptr<OutputObject> object) {
  std::lock_guard<std::mutex> hold(table_lock);
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (!table[k]) {
      table[k] = std::move(object);
      return kFirstOutputHandle + static_cast<int>(k);
    }
  }
  if (table.size() >= static_cast<std::size_t>(kHandlesPerKind)) return 0;
  table.push_back(std::move(object));
  return kFirstOutputHandle + static_cast<int>(table.size() - 1);
}

std::unique_ptr<OutputObject> Leave(int handle) {
  std::lock_guard<std::mutex> hold(table_lock);
  auto index = static_cast<std::size_t>(handle - kFirstOutputHandle);
  if (index >= table.size()) return nullptr;
  return std::move(table[index]);
}

// Buckets asked for once each: 0 there, 3 missing.
std::mutex buckets_lock;
std::map<std::string, int16_t> known_buckets;

int16_t CheckBucket(S3Client& store, const std::string& bucket) {
  {
    std::lock_guard<std::mutex> hold(buckets_lock);
    auto found = known_buckets.find(bucket);
    if (found != known_buckets.end()) {
      if (found->second != 0)
        NoteStoreProblem("The object store answered: NoSuchBucket: the bucket " + bucket +
                         " does not exist");
      return found->second;
    }
  }
  StoreOutcome outcome = store.HeadBucket(bucket);
  if (!outcome.ok) NoteStoreFailure(outcome);
  if (outcome.ok || outcome.error == kPathNotFound) {
    std::lock_guard<std::mutex> hold(buckets_lock);
    known_buckets[bucket] = outcome.ok ? 0 : kPathNotFound;
  }
  return outcome.ok ? 0 : outcome.error;
}

// The error of a failed write that may have been conditional.
int16_t WriteError(const StoreOutcome& outcome) {
  NoteStoreFailure(outcome);
  if (outcome.status == kPreconditionFailed) return kFileExists;
  return outcome.error != 0 ? outcome.error : kGeneralFailure;
}

void Append(OutputObject& object, Segment segment) {
  object.size += segment.length;
  if (segment.length == 0) return;
  if (!object.pending.empty()) {
    Segment& back = object.pending.back();
    bool joins = false;
    if (back.kind == segment.kind) {
      switch (segment.kind) {
        case Segment::Kind::kMemory:
          back.bytes.append(segment.bytes);
          joins = true;
          break;
        case Segment::Kind::kFile:
          joins = back.file->device == segment.file->device &&
                  back.file->inode == segment.file->inode &&
                  back.offset + back.length == segment.offset;
          break;
        case Segment::Kind::kObject:
          joins = back.source.bucket == segment.source.bucket &&
                  back.source.key == segment.source.key &&
                  back.source_etag == segment.source_etag &&
                  back.offset + back.length == segment.offset;
          break;
      }
    }
    if (joins) {
      back.length += segment.length;
      return;
    }
  }
  object.pending.push_back(std::move(segment));
}

void DropSent(OutputObject& object, int64_t count) {
  while (count > 0 && !object.pending.empty()) {
    Segment& front = object.pending.front();
    int64_t take = std::min(count, front.length);
    front.offset += take;
    front.length -= take;
    count -= take;
    if (front.length == 0) object.pending.pop_front();
  }
  // A segment in memory keeps only what is still to be sent.
  if (!object.pending.empty() && object.pending.front().kind == Segment::Kind::kMemory) {
    Segment& front = object.pending.front();
    front.bytes.erase(0, static_cast<std::size_t>(front.offset));
    front.offset = 0;
  }
}

// Takes back the last `count` bytes appended from memory.
void DropLast(OutputObject& object, int64_t count) {
  if (count == 0 || object.pending.empty()) return;
  Segment& back = object.pending.back();
  if (back.kind != Segment::Kind::kMemory) return;
  back.length -= count;
  back.bytes.resize(back.bytes.size() - static_cast<std::size_t>(count));
  object.size -= count;
  if (back.length == 0) object.pending.pop_back();
}

// The bytes of a part that mixes segments (or carries a range of an input
// object the store cannot copy as a part), read into memory.
int16_t Assemble(S3Client& store, const OutputObject& object, const PlannedPart& part,
                 std::string& bytes) {
  bytes.clear();
  bytes.reserve(static_cast<std::size_t>(part.length));
  for (const PartSlice& slice : part.slices) {
    const Segment& segment = object.pending[slice.segment];
    const int64_t from = segment.offset + slice.offset;
    switch (segment.kind) {
      case Segment::Kind::kMemory:
        bytes.append(segment.bytes, static_cast<std::size_t>(from),
                     static_cast<std::size_t>(slice.length));
        break;
      case Segment::Kind::kFile: {
        std::size_t at = bytes.size();
        bytes.resize(at + static_cast<std::size_t>(slice.length));
        int16_t error = 0;
        std::size_t got = HandleReadAt(segment.file->fd, from, bytes.data() + at,
                                       static_cast<std::size_t>(slice.length), error);
        if (error != 0) return error;
        if (got != static_cast<std::size_t>(slice.length)) return kReadFault;
        break;
      }
      case Segment::Kind::kObject: {
        std::string range;
        StoreOutcome outcome =
            store.GetObjectRange(segment.source.bucket, segment.source.key, from,
                                 from + slice.length - 1, range, segment.source_etag);
        if (!outcome.ok) {
          NoteStoreFailure(outcome);
          return outcome.error != 0 ? outcome.error : kReadFault;
        }
        if (static_cast<int64_t>(range.size()) != slice.length) return kReadFault;
        bytes.append(range);
        break;
      }
    }
  }
  return 0;
}

// The bytes of a slice held in memory.
std::string_view MemoryOf(const OutputObject& object, const PartSlice& slice) {
  const Segment& segment = object.pending[slice.segment];
  return std::string_view(segment.bytes)
      .substr(static_cast<std::size_t>(segment.offset + slice.offset),
              static_cast<std::size_t>(slice.length));
}

// The body of a part sent by the program: a lone slice of a file or of
// memory, or a slice of a file with slices of memory before and after it
// (a header, an end mark), is sent from where it is (a file's bytes read
// as they are sent); anything else is assembled in `buffer`.
int16_t BodyOf(S3Client& store, const OutputObject& object, const PlannedPart& part,
               std::string& buffer, RequestBody& body) {
  const auto kind = [&](std::size_t k) { return object.pending[part.slices[k].segment].kind; };
  const std::size_t count = part.slices.size();
  std::size_t file = count;  // the slice of a file, where the rest are in memory
  for (std::size_t k = 0; k < count && count <= 3; ++k) {
    if (kind(k) == Segment::Kind::kMemory) continue;
    if (kind(k) != Segment::Kind::kFile || file != count) {
      file = count;
      break;
    }
    file = k;
  }
  const bool around = file < count && file <= 1 && count - file <= 2;
  if (around) {
    const Segment& segment = object.pending[part.slices[file].segment];
    const PartSlice& slice = part.slices[file];
    body = RequestBody::FileRange(
        segment.file->fd, segment.offset + slice.offset, slice.length,
        file == 1 ? MemoryOf(object, part.slices[0]) : std::string_view(),
        file + 1 < count ? MemoryOf(object, part.slices[file + 1]) : std::string_view());
    return 0;
  }
  if (count == 1 && kind(0) == Segment::Kind::kMemory) {
    body = RequestBody::Memory(MemoryOf(object, part.slices[0]));
    return 0;
  }
  int16_t error = Assemble(store, object, part, buffer);
  if (error == 0) body = RequestBody::Memory(buffer);
  return error;
}

void AbortUpload(S3Client& store, OutputObject& object) {
  if (object.upload_id.empty()) return;
  StoreOutcome outcome =
      store.AbortMultipartUpload(object.name.bucket, object.name.key, object.upload_id);
  // One the store would not abort stays held, for the ending to try again.
  if (outcome.ok && object.held >= 0) LetGoOfHeld(object.held);
  object.held = -1;
  object.upload_id.clear();
  object.parts.clear();
}

int16_t Fail(S3Client& store, OutputObject& object, int16_t error) {
  AbortUpload(store, object);
  object.failed = error;
  return error;
}

int16_t SendPart(S3Client& store, OutputObject& object, const PlannedPart& part) {
  if (object.upload_id.empty()) {
    StoreOutcome outcome =
        store.CreateMultipartUpload(object.name.bucket, object.name.key, object.upload_id);
    if (!outcome.ok) {
      object.upload_id.clear();
      return WriteError(outcome);
    }
    object.held = HoldOpenUpload(object.name, object.upload_id);
  }
  const int number = static_cast<int>(object.parts.size()) + 1;
  std::string etag;
  StoreOutcome outcome;
  if (part.copy) {
    const Segment& segment = object.pending[part.slices[0].segment];
    const int64_t first = segment.offset + part.slices[0].offset;
    outcome = store.UploadPartCopy(object.name.bucket, object.name.key, object.upload_id, number,
                                   segment.source.bucket, segment.source.key, first,
                                   first + part.length - 1, etag, segment.source_etag);
  } else {
    std::string buffer;
    RequestBody body;
    if (int16_t error = BodyOf(store, object, part, buffer, body); error != 0) return error;
    outcome =
        store.UploadPart(object.name.bucket, object.name.key, object.upload_id, number, body, etag);
  }
  if (!outcome.ok) return WriteError(outcome);
  object.parts.push_back({number, etag});
  return 0;
}

// Sends what the plan makes ready; with `final`, everything, and makes the
// object. 0 or the error, the upload aborted on a failure.
int16_t Send(S3Client& store, OutputObject& object, bool final) {
  if (object.failed != 0) return object.failed;
  std::vector<SegmentShape> shapes;
  shapes.reserve(object.pending.size());
  for (const Segment& segment : object.pending)
    shapes.push_back({segment.kind == Segment::Kind::kObject, segment.length,
                      segment.kind == Segment::Kind::kFile});
  PartPlan plan = PlanParts(shapes, static_cast<int>(object.parts.size()) + 1, final);
  if (plan.too_many) {
    NoteStoreProblem("The object " + object.name.key + " would need more than 10,000 parts");
    return Fail(store, object, kWriteFault);
  }
  if (plan.put_whole) {
    std::string buffer;
    RequestBody body = RequestBody::None();
    if (!plan.parts.empty()) {
      if (int16_t error = BodyOf(store, object, plan.parts[0], buffer, body); error != 0)
        return Fail(store, object, error);
    }
    std::string etag;
    StoreOutcome outcome = store.PutObject(object.name.bucket, object.name.key, body,
                                           BodyChecksum::kSha256, !object.replace, etag);
    if (!outcome.ok) return Fail(store, object, WriteError(outcome));
    object.pending.clear();
    return 0;
  }
  for (const PlannedPart& part : plan.parts) {
    if (int16_t error = SendPart(store, object, part); error != 0)
      return Fail(store, object, error);
  }
  DropSent(object, plan.Consumed());
  if (!final) return 0;
  std::string etag;
  StoreOutcome outcome = store.CompleteMultipartUpload(
      object.name.bucket, object.name.key, object.upload_id, object.parts, !object.replace, etag);
  if (!outcome.ok) return Fail(store, object, WriteError(outcome));
  if (object.held >= 0) LetGoOfHeld(object.held);
  object.held = -1;
  object.upload_id.clear();
  return 0;
}

// The handle of its own a file's range on its way in reads by: the last
// segment's where it goes on from there in the same file, else a new one.
int16_t AttachFile(const OutputObject& object, Segment& segment) {
  if (segment.kind != Segment::Kind::kFile || segment.file) return 0;
  if (!object.pending.empty()) {
    const Segment& back = object.pending.back();
    if (back.kind == Segment::Kind::kFile && back.file->device == segment.from_device &&
        back.file->inode == segment.from_inode && back.offset + back.length == segment.offset) {
      segment.file = back.file;
      return 0;
    }
  }
  int64_t size = 0;
  segment.file = OwnHandleOf(segment.from_fd, size);
  return segment.file ? 0 : kReadFault;
}

int16_t AppendAndSend(S3Client& store, OutputObject& object, Segment segment) {
  std::lock_guard<std::mutex> hold(object.lock);
  if (object.failed != 0) return object.failed;
  if (int16_t error = AttachFile(object, segment); error != 0) return error;
  Append(object, std::move(segment));
  return Send(store, object, false);
}

}  // namespace

int CreateOutputObject(const ObjectName& object, bool replace, int16_t& error) {
  S3Client* store = Store(error);
  if (store == nullptr) return 0;
  if (object.IsPrefix()) {
    // A name that ends in "/" stands for a place, as a directory does.
    error = kAccessDenied;
    return 0;
  }
  if (!replace) {
    ObjectHead head;
    StoreOutcome outcome = store->HeadObject(object.bucket, object.key, head);
    if (outcome.ok) {
      error = kFileExists;
      return 0;
    }
    if (outcome.error != kFileNotFound) {
      NoteStoreFailure(outcome);
      error = outcome.error;
      return 0;
    }
  }
  error = CheckBucket(*store, object.bucket);
  if (error != 0) return 0;
  auto made = std::make_unique<OutputObject>();
  made->name = object;
  made->replace = replace;
  int handle = Enter(std::move(made));
  if (handle == 0) error = kTooManyOpenFiles;
  return handle;
}

const ObjectName& OutputObjectName(int handle) {
  static const ObjectName none;
  OutputObject* object = Find(handle);
  return object != nullptr ? object->name : none;
}

std::size_t WriteOutputObject(int handle, const void* bytes, std::size_t count, int16_t& error) {
  OutputObject* object = Find(handle);
  if (object == nullptr) {
    error = kInvalidHandle;
    return 0;
  }
  S3Client* store = Store(error);
  if (store == nullptr) return 0;
  std::lock_guard<std::mutex> hold(object->lock);
  if (object->made_ahead) {
    // Only the bytes it was made with are still to come: they are counted.
    const std::string_view left = std::string_view(object->promised).substr(object->promised_taken);
    if (count <= left.size() &&
        left.substr(0, count) == std::string_view(static_cast<const char*>(bytes), count)) {
      object->promised_taken += count;
      error = 0;
      return count;
    }
  }
  if (object->failed != 0) {
    error = object->failed;
    return 0;
  }
  Segment segment;
  segment.bytes.assign(static_cast<const char*>(bytes), count);
  segment.length = static_cast<int64_t>(count);
  Append(*object, std::move(segment));
  error = Send(*store, *object, false);
  return error == 0 ? count : 0;
}

int64_t CopyIntoOutputObject(int in_handle, int64_t in_offset, int out_handle, int64_t count,
                             CopyStop& stop, int16_t& error) {
  stop = CopyStop::kNone;
  error = 0;
  OutputObject* object = Find(out_handle);
  if (object == nullptr) {
    stop = CopyStop::kOutOfSpace;
    error = kInvalidHandle;
    return 0;
  }
  S3Client* store = Store(error);
  if (store == nullptr) {
    stop = CopyStop::kOutOfSpace;
    return 0;
  }
  Segment segment;
  if (IsInputObject(in_handle)) {
    const int64_t size = InputObjectSize(in_handle);
    segment.kind = Segment::Kind::kObject;
    segment.source = InputObjectName(in_handle);
    segment.source_etag = InputObjectETag(in_handle);
    segment.offset = in_offset;
    segment.length = std::min(count, std::max<int64_t>(0, size - in_offset));
  } else {
    struct stat st;
    if (fstat(in_handle, &st) == 0 && S_ISREG(st.st_mode)) {
      segment.kind = Segment::Kind::kFile;
      segment.from_fd = in_handle;
      segment.from_device = st.st_dev;
      segment.from_inode = st.st_ino;
      segment.offset = in_offset;
      segment.length = std::min<int64_t>(count, std::max<int64_t>(0, st.st_size - in_offset));
    } else {
      // No size to go by: the bytes are read now, a chunk at most.
      segment.bytes.resize(static_cast<std::size_t>(std::min(count, kStreamChunk)));
      std::size_t got =
          HandleReadAt(in_handle, in_offset, segment.bytes.data(), segment.bytes.size(), error);
      if (error != 0) {
        stop = CopyStop::kReadError;
        return 0;
      }
      segment.bytes.resize(got);
      segment.length = static_cast<int64_t>(got);
    }
  }
  if (segment.length <= 0) {
    stop = CopyStop::kInputEnded;
    return 0;
  }
  const int64_t moved = segment.length;
  error = AppendAndSend(*store, *object, std::move(segment));
  if (error != 0) {
    stop = CopyStop::kOutOfSpace;
    return 0;
  }
  return moved;
}

int16_t AppendObjectRange(int out_handle, const ObjectName& source, int64_t offset, int64_t count) {
  OutputObject* object = Find(out_handle);
  if (object == nullptr) return kInvalidHandle;
  int16_t error = 0;
  S3Client* store = Store(error);
  if (store == nullptr) return error;
  Segment segment;
  segment.kind = Segment::Kind::kObject;
  segment.source = source;
  segment.offset = offset;
  segment.length = count;
  return AppendAndSend(*store, *object, std::move(segment));
}

int64_t OutputObjectSize(int handle) {
  OutputObject* object = Find(handle);
  return object == nullptr ? 0 : object->size.load();
}

void TruncateOutputObject(int handle, int16_t& error) {
  OutputObject* object = Find(handle);
  if (object == nullptr) {
    error = kInvalidHandle;
    return;
  }
  S3Client* store = Store(error);
  if (store == nullptr) return;
  std::lock_guard<std::mutex> hold(object->lock);
  // The parts sent hold bytes no longer wanted: the upload goes with them.
  AbortUpload(*store, *object);
  object->pending.clear();
  object->size = 0;
  object->failed = 0;
  error = 0;
}

bool RewriteOutputObject(int handle, const void* bytes, std::size_t count, int16_t& error) {
  TruncateOutputObject(handle, error);
  if (error != 0) return false;
  return WriteOutputObject(handle, bytes, count, error) == count && error == 0;
}

namespace {

// Makes the object of what was appended, once; later writes are refused.
int16_t Finish(OutputObject& object) {
  if (object.finished) return object.failed;
  int16_t error = 0;
  S3Client* store = Store(error);
  if (store == nullptr) return error;
  object.finished = true;
  error = Send(*store, object, true);
  if (error != 0 && object.failed == 0) object.failed = error;
  if (error == 0) object.failed = kAccessDenied;  // nothing more to write
  return error;
}

// The run has written every byte of an object made ahead: it is kept,
// whatever ends the run from now on. 0, or 29 where the run has not
// written the bytes it was made with (it stays held: an ending removes it).
int16_t Keep(OutputObject& object) {
  if (object.promised_taken != object.promised.size()) return kWriteFault;
  LetGoOfHeld(object.made_held);
  object.made_held = -1;
  object.made_ahead = false;
  return 0;
}

// An object made ahead that the run does not keep is removed.
void RemoveMadeAhead(S3Client& store, OutputObject& object) {
  if (!object.made_ahead) return;
  StoreOutcome outcome = store.DeleteObject(object.name.bucket, object.name.key);
  // One the store would not remove stays held, for the ending to try again.
  if (outcome.ok) LetGoOfHeld(object.made_held);
  object.made_held = -1;
  object.made_ahead = false;
}

// Where a file a segment reads from now ends before the segment does (the
// input was cut since its range was appended), the segments are cut there
// and those after dropped: true then, the object's size what is left.
bool CutAtFileEnd(OutputObject& object) {
  for (std::size_t k = 0; k < object.pending.size(); ++k) {
    Segment& segment = object.pending[k];
    if (segment.kind != Segment::Kind::kFile) continue;
    struct stat st;
    if (fstat(segment.file->fd, &st) != 0 || segment.offset + segment.length <= st.st_size)
      continue;
    segment.length = std::max<int64_t>(0, st.st_size - segment.offset);
    object.pending.erase(object.pending.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                         object.pending.end());
    int64_t size = 0;
    for (const Segment& left : object.pending) size += left.length;
    object.size = size;
    return true;
  }
  return false;
}

}  // namespace

bool FinishOutputObjectAhead(int handle, const void* last, std::size_t count, int16_t& error) {
  OutputObject* object = Find(handle);
  if (object == nullptr) {
    error = kInvalidHandle;
    return false;
  }
  std::lock_guard<std::mutex> hold(object->lock);
  if (object->finished) {
    error = object->failed != 0 ? object->failed : kAccessDenied;
    return false;
  }
  if (object->failed != 0) {
    error = object->failed;
    return false;
  }
  Segment segment;
  segment.bytes.assign(static_cast<const char*>(last), count);
  segment.length = static_cast<int64_t>(count);
  Append(*object, std::move(segment));
  // Nothing sent before: a failed PUT leaves what is pending as it was.
  const bool one_put = object->parts.empty() && object->upload_id.empty();
  error = Finish(*object);
  if (error != 0) {
    // The input was cut under the PUT: the piece ends where the input
    // does, without the bytes promised, and is made as any other.
    if (one_put && !object->pending.empty()) {
      DropLast(*object, static_cast<int64_t>(count));
      if (CutAtFileEnd(*object)) {
        object->finished = false;
        object->failed = 0;
        error = 0;
        TakeStoreFailure();
      }
    }
    return false;
  }
  // Held once made, not before: a conditional PUT that finds the key taken
  // leaves another's object, which no ending may remove.
  object->made_ahead = true;
  object->promised.assign(static_cast<const char*>(last), count);
  object->promised_taken = 0;
  object->made_held = HoldMadeObject(object->name);
  return true;
}

void FinishOutputObject(int handle, int16_t& error) {
  OutputObject* object = Find(handle);
  if (object == nullptr) {
    error = kInvalidHandle;
    return;
  }
  std::lock_guard<std::mutex> hold(object->lock);
  error = object->made_ahead ? Keep(*object) : Finish(*object);
}

void CloseOutputObject(int handle, int16_t& error) {
  std::unique_ptr<OutputObject> object = IsOutputObject(handle) ? Leave(handle) : nullptr;
  if (!object) {
    error = kInvalidHandle;
    return;
  }
  std::lock_guard<std::mutex> hold(object->lock);
  if (object->made_ahead) {
    error = Keep(*object);
    return;
  }
  const bool made = object->finished;
  error = Finish(*object);
  if (made) error = 0;  // its making's error was reported then
}

void DiscardOutputObject(int handle) {
  std::unique_ptr<OutputObject> object = IsOutputObject(handle) ? Leave(handle) : nullptr;
  if (!object) return;
  std::lock_guard<std::mutex> hold(object->lock);
  int16_t error = 0;
  if (S3Client* store = Store(error)) {
    AbortUpload(*store, *object);
    RemoveMadeAhead(*store, *object);
  }
}

int16_t PutFileAsObject(const ObjectName& object, int fd, bool replace) {
  int16_t error = 0;
  S3Client* store = Store(error);
  if (store == nullptr) return error;
  Segment segment;
  segment.kind = Segment::Kind::kFile;
  segment.file = OwnHandleOf(fd, segment.length);
  if (!segment.file) return kReadFault;
  if (!replace && segment.length >= kMinPartBytes) {
    // A taken key is found before the parts are sent, not only by the
    // conditional completion after them.
    ObjectHead head;
    StoreOutcome outcome = store->HeadObject(object.bucket, object.key, head);
    if (outcome.ok) return kFileExists;
  }
  OutputObject made;
  made.name = object;
  made.replace = replace;
  Append(made, std::move(segment));
  std::lock_guard<std::mutex> hold(made.lock);
  return Send(*store, made, true);
}

int16_t RemoveObject(const ObjectName& object) {
  int16_t error = 0;
  S3Client* store = Store(error);
  if (store == nullptr) return error;
  StoreOutcome outcome = store->DeleteObject(object.bucket, object.key);
  if (outcome.ok) return 0;
  NoteStoreFailure(outcome);
  return outcome.error != 0 ? outcome.error : kGeneralFailure;
}

}  // namespace vorn::objects
