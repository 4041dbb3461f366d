// Bulk transfers for the copy on POSIX: pread, write, copy_file_range and
// the reservation of a piece's blocks.
#include "vorn/fileio/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

#include "vorn/fileio/handles.h"
#include "vorn/fileio/posix/host_files.h"
#include "vorn/objects/object_files.h"

namespace vorn {
namespace {

constexpr std::size_t kLeastReserved = std::size_t{256} << 10;

// The refusals after which the kernel is not asked again: the files or the
// file systems cannot do it, or the file size limit needs the plain write
// to report it as a full disk.
bool KernelRefused(int host_errno) {
  switch (host_errno) {
    case EXDEV:
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
    case EPERM:
    case ETXTBSY:
    case EFBIG:
      return true;
    default:
      return false;
  }
}

bool RegularFile(int handle) {
  struct stat st;
  return fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

// A write beyond the file size limit must come back as a short count, not
// kill the process.
void IgnoreFileSizeSignal() {
  static const bool ignored = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// File systems whose kernel copy shares the input's blocks instead of
// copying them: there a reservation would only be given back.
bool SharesBlocks(int handle) {
  constexpr long kXfs = 0x58465342;
  constexpr long kBtrfs = 0x9123683e;
  struct statfs fs;
  return fstatfs(handle, &fs) == 0 && (fs.f_type == kXfs || fs.f_type == kBtrfs);
}

// File systems where a copy between offsets of the input and the output
// that fall at different places in a page goes faster through the
// page-aligned buffer than by the kernel, which copies whole pages, each
// page of the input then straddling two of the output's: on ext4, XFS and
// btrfs the buffer took 0.6-0.8x, 0.55-1.0x and 0.35-0.7x the kernel's time
// for 1 GiB cut into such pieces of 1 MiB to 256 MiB, on one thread and on
// four, and less processor time down to pieces of 64 KiB; on tmpfs it took
// 1.0-1.3x. Elsewhere the kernel's copy may be one the server or the device
// makes without the bytes crossing, which no buffer beats. The kernel
// copies only between two files of one file system (or of one kind that
// has its own copy), so the input's says it for the output.
bool BufferBeatsKernelWhenMisaligned(int in_handle) {
  constexpr long kExt4 = 0xEF53;  // also ext2 and ext3
  constexpr long kXfs = 0x58465342;
  constexpr long kBtrfs = 0x9123683e;
  struct statfs fs;
  if (fstatfs(in_handle, &fs) != 0) return false;
  return fs.f_type == kExt4 || fs.f_type == kXfs || fs.f_type == kBtrfs;
}

// Below this many bytes the kernel copies whatever the offsets: finding out
// would cost a system call for a small piece.
constexpr std::size_t kLeastBufferedCopy = std::size_t{64} << 10;

// True when the input's offset and the output's position fall at different
// places in a page, for a copy large enough to ask.
bool Misaligned(int64_t in_offset, int out_handle, std::size_t count) {
  if (count < kLeastBufferedCopy) return false;
  off_t out_at = lseek(out_handle, 0, SEEK_CUR);
  if (out_at < 0) return false;
  return (in_offset - static_cast<int64_t>(out_at)) % static_cast<int64_t>(kPageBytes) != 0;
}

// For each copier (one per thread that copies), the piece it reserved
// blocks past the end of: 0 for none, -1 for a copier that has none yet.
// Atomics without locks, so that a signal handler may read them.
constexpr int kReserveSlots = 80;
constexpr int kFreeSlot = 0;
constexpr int kNoReserve = -1;
std::atomic<int> reserved_handles[kReserveSlots] = {};
static_assert(std::atomic<int>::is_always_lock_free);

// A slot of its own for a new copier; -1 when every slot is taken, the
// copier then reserving nothing.
int TakeReserveSlot() {
  for (int k = 0; k < kReserveSlots; ++k) {
    int free = kFreeSlot;
    if (reserved_handles[k].compare_exchange_strong(free, kNoReserve)) return k;
  }
  return -1;
}

}  // namespace

void ReleaseReservedBlocks() {
  for (std::atomic<int>& slot : reserved_handles) {
    int handle = slot.load();
    struct stat st;
    if (handle <= 0 || fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    [[maybe_unused]] int ignored = ftruncate(handle, st.st_size);
  }
}

void ForgetReservedBlocks(int handle) {
  if (objects::IsObjectHandle(handle)) return;  // an object reserves nothing
  for (std::atomic<int>& slot : reserved_handles) {
    int held = handle;
    slot.compare_exchange_strong(held, kNoReserve);
  }
}

std::size_t HandleReadAt(int handle, int64_t offset, void* buffer, std::size_t count,
                         int16_t& error) {
  if (objects::IsInputObject(handle)) {
    return objects::ReadInputObjectAt(handle, offset, buffer, count, error);
  }
  if (objects::IsOutputObject(handle)) {
    error = kAccessDenied;
    return 0;
  }
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  error = 0;
  while (done < count) {
    ssize_t n = pread(handle, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = DosErrorFor(errno, false, true);
      return 0;
    }
  }
  return done;
}

std::size_t HandleWriteAt(int handle, int64_t offset, const void* buffer, std::size_t count,
                          int16_t& error) {
  // An object is written only at its end.
  if (objects::IsObjectHandle(handle)) {
    error = kAccessDenied;
    return 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  std::size_t done = 0;
  error = 0;
  while (done < count) {
    ssize_t n = pwrite(handle, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
      break;
    } else if (errno != EINTR) {
      error = DosErrorFor(errno, true, false);
      return 0;
    }
  }
  return done;
}

// A write of 1 MiB has the page cache take folios as large, whose pages the
// memory may first have to make ready (in a virtual machine whose host took
// them back, most of the copy's time went there): through the buffer a
// split of 1 GiB into misaligned pieces took from 0.7x to 4x the kernel's
// time from one run to the next, in writes of 64 KiB 0.65-0.75x every time,
// and an aligned split as long as the kernel's.
std::size_t BufferWriteBytes() {
  return std::size_t{64} << 10;
}

std::size_t OutputWriteOffset(int out_handle) {
  if (objects::IsObjectHandle(out_handle)) return 0;
  off_t at = lseek(out_handle, 0, SEEK_CUR);
  return at > 0 ? static_cast<std::size_t>(at) % BufferWriteBytes() : 0;
}

// pread and copy_file_range with an offset leave the file position alone.
bool ReadsAtOffsetsAtOnce() {
  return true;
}

std::size_t HandleWriteAll(int handle, const void* buffer, std::size_t count, int16_t& error) {
  if (objects::IsOutputObject(handle)) {
    return objects::WriteOutputObject(handle, buffer, count, error);
  }
  if (objects::IsInputObject(handle)) {
    error = kAccessDenied;
    return 0;
  }
  IgnoreFileSizeSignal();
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  std::size_t done = 0;
  error = 0;
  while (done < count) {
    ssize_t n = write(handle, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || OutOfSpace(errno)) {
      break;
    } else {
      error = DosErrorFor(errno, true, false);
      return 0;
    }
  }
  return done;
}

// An object input is copied by the object calls (CopyByKernel hands them
// every call): it has no holes to find and no file system to ask about.
FileCopier::FileCopier(int in_handle)
    : in_(in_handle),
      kernel_(objects::IsInputObject(in_handle) || RegularFile(in_handle)),
      reserve_slot_(TakeReserveSlot()),
      reserves_(reserve_slot_ >= 0),
      finds_holes_(kernel_ && !objects::IsInputObject(in_handle)),
      buffers_misaligned_(finds_holes_ && BufferBeatsKernelWhenMisaligned(in_handle)) {
  IgnoreFileSizeSignal();
}

FileCopier::~FileCopier() {
  if (reserve_slot_ >= 0) reserved_handles[reserve_slot_].store(kFreeSlot);
}

// The host is asked once per run of data or hole, not once per call: an
// input without holes is one run from the first offset asked to its end.
// A file system that keeps no holes reports the whole file as data.
FileCopier::Extent FileCopier::ExtentAt(int64_t in_offset) {
  if (in_offset >= extent_.begin && in_offset < extent_.end) return extent_;
  const Extent all_data{in_offset, INT64_MAX, false};
  if (!finds_holes_) return all_data;
  off_t data = lseek(in_, static_cast<off_t>(in_offset), SEEK_DATA);
  if (data < 0) {
    if (errno != ENXIO) {
      finds_holes_ = false;
      return all_data;
    }
    // No data from here on: a hole up to the end of the file, or the end
    // itself, which the copy then reports.
    struct stat st;
    if (fstat(in_, &st) != 0 || st.st_size <= in_offset) return all_data;
    return extent_ = {in_offset, st.st_size, true};
  }
  if (data > in_offset) return extent_ = {in_offset, data, true};
  off_t hole = lseek(in_, static_cast<off_t>(in_offset), SEEK_HOLE);
  if (hole <= in_offset) {
    finds_holes_ = false;
    return all_data;
  }
  return extent_ = {in_offset, hole, false};
}

// The size is set first and the position moved after it, so that the
// output is at every moment exactly the bytes copied so far: a piece that
// ends in a hole, or a run stopped there, has its exact size.
bool FileCopier::LeaveHole(int out_handle, int64_t count) {
  off_t at = lseek(out_handle, 0, SEEK_CUR);
  if (at < 0) return false;
  off_t past = at + static_cast<off_t>(count);
  struct stat st;
  // Only the output's end may be moved on: bytes past the position (a
  // piece being replaced) would otherwise survive as the hole's bytes.
  if (fstat(out_handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != at) return false;
  int result;
  do {
    result = ftruncate(out_handle, past);
  } while (result != 0 && errno == EINTR);
  return result == 0 && lseek(out_handle, past, SEEK_SET) == past;
}

// Reserves the output's blocks for the bytes about to be copied, past its
// end and without changing its size: the file system then places them at
// once instead of block by block as they arrive (a fifth less time for a
// copy in the page cache), and the piece still holds exactly the bytes
// copied so far. Only a hint: a refusal changes nothing.
void FileCopier::ReserveOutput(int out_handle, std::size_t count) {
  // A small piece gains nothing worth its three system calls; an object
  // has no blocks.
  if (objects::IsOutputObject(out_handle)) return;
  if (!reserves_ || count < kLeastReserved || SharesBlocks(out_handle)) return;
  off_t at = lseek(out_handle, 0, SEEK_CUR);
  if (at < 0) return;
  // Noted before the blocks are taken, so that an ending at any moment
  // finds them.
  reserved_handles[reserve_slot_].store(out_handle);
  if (fallocate(out_handle, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(count)) == 0) return;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == ENODEV || errno == ESPIPE) {
    reserves_ = false;
  }
}

// A copy that stopped early gives back the blocks reserved past the end.
void FileCopier::ReleaseReserve(int out_handle) {
  if (objects::IsOutputObject(out_handle)) return;
  off_t at = lseek(out_handle, 0, SEEK_CUR);
  if (at >= 0 && RegularFile(out_handle)) {
    [[maybe_unused]] int ignored = ftruncate(out_handle, at);
  }
}

int64_t FileCopier::CopyByKernel(int64_t in_offset, int out_handle, std::size_t count,
                                 CopyStop& stop, int16_t& error, bool& retry_by_buffer) {
  // Into an object: its parts are sent, or copied by the store from an
  // input object. From an object into a file: a ranged read written
  // straight into it.
  if (objects::IsOutputObject(out_handle)) {
    return objects::CopyIntoOutputObject(in_, in_offset, out_handle, static_cast<int64_t>(count),
                                         stop, error);
  }
  if (objects::IsInputObject(in_)) {
    return objects::CopyInputObjectToFile(in_, in_offset, out_handle, static_cast<int64_t>(count),
                                          stop, error);
  }
  if (buffers_misaligned_ && Misaligned(in_offset, out_handle, count)) {
    retry_by_buffer = true;
    return 0;
  }
  bool first = first_call_;
  first_call_ = false;
  for (;;) {
    off_t from = static_cast<off_t>(in_offset);
    ssize_t n = copy_file_range(in_, &from, out_handle, nullptr, count, 0);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    int host_errno = n < 0 ? errno : 0;
    // Some file systems wrongly report the end of the file on the first
    // call; the buffer tells the truth.
    if ((n == 0 && first) || (n < 0 && KernelRefused(host_errno))) {
      kernel_ = false;
      retry_by_buffer = true;
      return 0;
    }
    if (n == 0) {
      stop = CopyStop::kInputEnded;
      return 0;
    }
    if (host_errno == ENOSPC || host_errno == EDQUOT) {
      stop = CopyStop::kOutOfSpace;
      return 0;
    }
    // Any other failure could be the input's or the output's; the buffer
    // tells them apart, for this call only.
    retry_by_buffer = true;
    return 0;
  }
}

}  // namespace vorn
