// Objects read: a table of handles, each with its position and the windows
// read ahead of its small reads; large reads and the copies into files go
// straight to the store as ranged reads.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "vorn/fileio/handles.h"
#include "vorn/objects/object_files.h"
#include "vorn/objects/object_input_stats.h"
#include "vorn/objects/read_windows.h"

namespace vorn::objects {
namespace {

// The most bytes one copy into a file asks the store for.
constexpr int64_t kMostPerFileCopy = int64_t{16} << 20;

// What every handle of one object shares: it was asked of the store once.
struct ObjectKnown {
  ObjectName name;
  int64_t size = 0;
  std::string etag;
};

struct InputObject {
  explicit InputObject(std::shared_ptr<const ObjectKnown> o) : object(std::move(o)) {}
  std::shared_ptr<const ObjectKnown> object;
  std::mutex lock;  // the position and the windows
  int64_t position = 0;
  ReadWindows windows;
};

std::mutex table_lock;
std::vector<std::shared_ptr<InputObject>> table;  // by handle - kFirstInputHandle
std::atomic<int64_t> bytes_fetched{0};
std::atomic<int64_t> requests_made{0};

int AddToTable(std::shared_ptr<InputObject> input) {
  std::lock_guard<std::mutex> hold(table_lock);
  for (std::size_t k = 0; k < table.size(); ++k) {
    if (!table[k]) {
      table[k] = std::move(input);
      return kFirstInputHandle + static_cast<int>(k);
    }
  }
  if (table.size() >= static_cast<std::size_t>(kHandlesPerKind)) return 0;
  table.push_back(std::move(input));
  return kFirstInputHandle + static_cast<int>(table.size() - 1);
}

std::shared_ptr<InputObject> Find(int handle) {
  if (!IsInputObject(handle)) return nullptr;
  std::lock_guard<std::mutex> hold(table_lock);
  const auto k = static_cast<std::size_t>(handle - kFirstInputHandle);
  return k < table.size() ? table[k] : nullptr;
}

// A failed read's error: the mapping's where it tells the failure apart
// (a key gone, a refusal), a read fault for everything else.
int16_t ReadErrorOf(const StoreOutcome& outcome) {
  NoteStoreFailure(outcome);
  return outcome.error == kGeneralFailure || outcome.error == 0 ? kReadFault : outcome.error;
}

// Bytes first..first+size-1 of the object into memory.
bool Fetch(const ObjectKnown& object, int64_t first, int64_t size, std::string& bytes,
           int16_t& error) {
  S3Client* store = Store(error);
  if (store == nullptr) return false;
  StoreOutcome outcome = store->GetObjectRange(object.name.bucket, object.name.key, first,
                                               first + size - 1, bytes, object.etag);
  requests_made.fetch_add(1, std::memory_order_relaxed);
  if (!outcome.ok) {
    error = ReadErrorOf(outcome);
    return false;
  }
  bytes_fetched.fetch_add(static_cast<int64_t>(bytes.size()), std::memory_order_relaxed);
  if (bytes.empty()) {
    error = kReadFault;
    NoteStoreProblem("The object store sent none of the bytes asked for");
    return false;
  }
  return true;
}

}  // namespace

int OpenInputObject(const ObjectName& object, int16_t& error) {
  S3Client* store = Store(error);
  if (store == nullptr) return 0;
  if (object.IsPrefix()) {
    // A prefix is no object to read.
    error = kFileNotFound;
    NoteStoreProblem("s3://" + object.bucket + "/" + object.key + " names a prefix, not an object");
    return 0;
  }
  ObjectHead head;
  StoreOutcome outcome = store->HeadObject(object.bucket, object.key, head);
  if (!outcome.ok) {
    // A HEAD's answer has no body to name what is missing: the bucket
    // tells a missing bucket (3) from a missing key (2).
    if (outcome.status == 404) {
      StoreOutcome bucket = store->HeadBucket(object.bucket);
      if (!bucket.ok) {
        outcome = bucket;
      } else if (outcome.code.empty()) {
        outcome.code = "NoSuchKey";
        outcome.message = "The specified key does not exist.";
      }
    }
    NoteStoreFailure(outcome);
    error = outcome.error != 0 ? outcome.error : kGeneralFailure;
    return 0;
  }
  auto known = std::make_shared<ObjectKnown>();
  known->name = object;
  known->size = head.size;
  known->etag = head.etag;
  int handle = AddToTable(std::make_shared<InputObject>(std::move(known)));
  error = handle == 0 ? kTooManyOpenFiles : 0;
  return handle;
}

void CloseInputObject(int handle, int16_t& error) {
  std::lock_guard<std::mutex> hold(table_lock);
  const auto k = static_cast<std::size_t>(handle - kFirstInputHandle);
  if (!IsInputObject(handle) || k >= table.size() || !table[k]) {
    error = kInvalidHandle;
    return;
  }
  table[k].reset();
  error = 0;
}

int DuplicateInputObject(int handle, int16_t& error) {
  std::shared_ptr<InputObject> input = Find(handle);
  if (!input) {
    error = kInvalidHandle;
    return 0;
  }
  int copy = AddToTable(std::make_shared<InputObject>(input->object));
  error = copy == 0 ? kTooManyOpenFiles : 0;
  return copy;
}

const ObjectName& InputObjectName(int handle) {
  static const ObjectName kNone;
  std::shared_ptr<InputObject> input = Find(handle);
  // The name lives as long as any handle of the object.
  return input ? input->object->name : kNone;
}

const std::string& InputObjectETag(int handle) {
  static const std::string kNone;
  std::shared_ptr<InputObject> input = Find(handle);
  return input ? input->object->etag : kNone;
}

int64_t InputObjectSize(int handle) {
  std::shared_ptr<InputObject> input = Find(handle);
  return input ? input->object->size : 0;
}

std::size_t ReadInputObjectAt(int handle, int64_t offset, void* buffer, std::size_t count,
                              int16_t& error) {
  error = 0;
  std::shared_ptr<InputObject> input = Find(handle);
  if (!input) {
    error = kInvalidHandle;
    return 0;
  }
  const ObjectKnown& object = *input->object;
  if (offset < 0 || offset >= object.size) return 0;
  count = static_cast<std::size_t>(
      std::min<int64_t>(static_cast<int64_t>(count), object.size - offset));
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const int64_t at = offset + static_cast<int64_t>(done);
    const std::size_t left = count - done;
    ReadWindows::Range range;
    {
      std::lock_guard<std::mutex> hold(input->lock);
      if (std::size_t served = input->windows.Serve(at, bytes + done, left)) {
        done += served;
        continue;
      }
      range = input->windows.Plan(at, left, object.size);
    }
    // The request is made without the handle's lock, so that other
    // threads reading the same handle wait for no one else's request.
    std::string fetched;
    if (!Fetch(object, range.first, range.size, fetched, error)) return 0;
    const std::size_t n = std::min(left, fetched.size());
    std::memcpy(bytes + done, fetched.data(), n);
    done += n;
    std::lock_guard<std::mutex> hold(input->lock);
    input->windows.Keep(range.first, std::move(fetched), !ReadWindows::IsDirect(left));
  }
  return done;
}

std::size_t ReadInputObject(int handle, void* buffer, std::size_t count, int16_t& error) {
  std::shared_ptr<InputObject> input = Find(handle);
  if (!input) {
    error = kInvalidHandle;
    return 0;
  }
  int64_t at;
  {
    std::lock_guard<std::mutex> hold(input->lock);
    at = input->position;
  }
  std::size_t got = ReadInputObjectAt(handle, at, buffer, count, error);
  if (error != 0) return 0;
  std::lock_guard<std::mutex> hold(input->lock);
  input->position = at + static_cast<int64_t>(got);
  return got;
}

Real SeekInputObject(int handle, Real position, int16_t origin, int16_t& error) {
  const Real kFailed = Real(int16_t{-1});
  std::shared_ptr<InputObject> input = Find(handle);
  if (!input) {
    error = kInvalidHandle;
    return kFailed;
  }
  const double whole = position.Whole().Value();
  // Beyond what any object holds: a seek error, as past the host's range.
  if (whole >= 9.0e18 || whole <= -9.0e18) {
    error = kSeekError;
    return kFailed;
  }
  const auto move = static_cast<int64_t>(whole);
  std::lock_guard<std::mutex> hold(input->lock);
  int64_t base;
  switch (origin) {
    case kOriginStart:
      base = 0;
      break;
    case kOriginCurrent:
      base = input->position;
      break;
    case kOriginEnd:
      base = input->object->size;
      break;
    default:
      error = kInvalidFunction;
      return kFailed;
  }
  if (base + move < 0) {
    error = kSeekError;
    return kFailed;
  }
  input->position = base + move;
  error = 0;
  return Real(input->position);
}

int64_t CopyInputObjectToFile(int handle, int64_t in_offset, int out_fd, int64_t count,
                              CopyStop& stop, int16_t& error) {
  stop = CopyStop::kNone;
  error = 0;
  std::shared_ptr<InputObject> input = Find(handle);
  if (!input) {
    stop = CopyStop::kReadError;
    error = kInvalidHandle;
    return 0;
  }
  const ObjectKnown& object = *input->object;
  const int64_t n = std::min({count, kMostPerFileCopy, object.size - in_offset});
  if (n <= 0) {
    stop = CopyStop::kInputEnded;
    return 0;
  }
  const off_t at = lseek(out_fd, 0, SEEK_CUR);
  if (at < 0) {
    stop = CopyStop::kOutOfSpace;
    return 0;
  }
  S3Client* store = Store(error);
  if (store == nullptr) {
    stop = CopyStop::kReadError;
    return 0;
  }
  int64_t received = 0;
  StoreOutcome outcome =
      store->GetObjectRange(object.name.bucket, object.name.key, in_offset, in_offset + n - 1,
                            out_fd, at, received, object.etag);
  requests_made.fetch_add(1, std::memory_order_relaxed);
  bytes_fetched.fetch_add(received, std::memory_order_relaxed);
  // Only an answer that succeeded holds the range: one that failed may
  // have written other bytes (a store that ignored the range and sent the
  // whole object), which the position does not move past. The bytes
  // written are the object's from in_offset: the position moves past them,
  // as a short write would.
  received = outcome.ok ? std::clamp<int64_t>(received, 0, n) : 0;
  if (received > 0 && lseek(out_fd, at + received, SEEK_SET) < 0) received = 0;
  if (outcome.ok) {
    if (received == 0) stop = CopyStop::kInputEnded;
    return received;
  }
  if (outcome.error == kWriteFault) {
    stop = CopyStop::kOutOfSpace;
    return 0;
  }
  stop = CopyStop::kReadError;
  error = ReadErrorOf(outcome);
  return 0;
}

InputObjectStats InputObjectTraffic() {
  return {requests_made.load(), bytes_fetched.load()};
}

}  // namespace vorn::objects
