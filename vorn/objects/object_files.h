// Objects of an S3 store as the POSIX file layer sees them: a name that
// begins "s3://" is handed here by every call of the layer that takes a
// name, and a handle of an object by every call that takes a handle. An
// object read is an input (its size from the store, its bytes by ranged
// reads); an object written is a piece, made by one PUT or by a multipart
// upload whose parts are sent from memory or a file, or copied by the store
// from another object, and made only when it is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vorn/base/real.h"
#include "vorn/fileio/copy.h"
#include "vorn/objects/object_name.h"
#include "vorn/objects/s3_client.h"

namespace vorn::objects {

// Handles of objects lie above every file descriptor: objects read from
// kFirstInputHandle, objects written from kFirstOutputHandle.
constexpr int kHandlesPerKind = 1 << 20;
constexpr int kFirstInputHandle = 1 << 24;
constexpr int kFirstOutputHandle = 1 << 25;

inline bool IsInputObject(int handle) {
  return handle >= kFirstInputHandle && handle < kFirstInputHandle + kHandlesPerKind;
}
inline bool IsOutputObject(int handle) {
  return handle >= kFirstOutputHandle && handle < kFirstOutputHandle + kHandlesPerKind;
}
inline bool IsObjectHandle(int handle) {
  return IsInputObject(handle) || IsOutputObject(handle);
}

// ---- Shared (object_files.cpp) ----

// The spelling of an object's name that the store is asked for: the part
// the user typed as typed (TypedSpelling), every "\" made "/". The program
// upper-cases what it reads; keys and buckets are told apart by case.
std::string ObjectSpelling(std::string_view name);

// The object (or prefix) a file name stands for. False for a name that is
// no object name. A name that begins "s3://" but is not well formed gives
// true with error 3 (path not found), its problem noted for the report.
bool ObjectOfName(std::string_view name, ObjectName& object, int16_t& error);

// The store's client for the run, made on first need from the settings the
// store's tools read (ReadStoreSettings): null with error 5 (no or partial
// credentials) or 3 (an endpoint URL that cannot be read), the problem
// noted. Safe to call from any thread.
S3Client* Store(int16_t& error);

// The failure of the store behind the last file error an object call gave,
// for the run to write on standard error beside its report: the store's
// code and message (or what the network said), never a secret. Noted from
// any thread; taken once ("" when none).
void NoteStoreFailure(const StoreOutcome& outcome);
void NoteStoreProblem(std::string text);
std::string TakeStoreFailure();

// ---- Objects read (object_input.cpp) ----

// Opens an object for reading: its size and ETag asked of the store. A
// missing key is 2, a missing bucket 3, a refusal 5, anything else 31.
int OpenInputObject(const ObjectName& object, int16_t& error);
void CloseInputObject(int handle, int16_t& error);
// Another handle of the same object, for another thread (its own position).
int DuplicateInputObject(int handle, int16_t& error);
const ObjectName& InputObjectName(int handle);
int64_t InputObjectSize(int handle);
// Its ETag when it was opened: every read of it asks for that object still.
const std::string& InputObjectETag(int handle);
// Up to count bytes from offset; fewer only at the object's end. Small
// reads near each other are served from windows read ahead.
std::size_t ReadInputObjectAt(int handle, int64_t offset, void* buffer, std::size_t count,
                              int16_t& error);
// Reads at the handle's position and moves it on.
std::size_t ReadInputObject(int handle, void* buffer, std::size_t count, int16_t& error);
Real SeekInputObject(int handle, Real position, int16_t origin, int16_t& error);
// Moves up to count bytes from in_offset of the object to the file position
// of the file descriptor out_fd (a ranged read written straight into the
// file), as FileCopier::Copy moves them.
int64_t CopyInputObjectToFile(int handle, int64_t in_offset, int out_fd, int64_t count,
                              CopyStop& stop, int16_t& error);

// ---- Objects written (object_output.cpp) ----

// Starts a piece object. Without `replace` the key must be free (80 when an
// object has it) and the object is made only where none has the key when it
// is closed (If-None-Match), so that one made meanwhile is never replaced.
int CreateOutputObject(const ObjectName& object, bool replace, int16_t& error);
const ObjectName& OutputObjectName(int handle);
// Appends bytes from memory; short only where the store refuses a part.
std::size_t WriteOutputObject(int handle, const void* bytes, std::size_t count, int16_t& error);
// Appends up to count bytes of another handle from in_offset: a file's
// bytes (a descriptor) are read when their part is sent; an input
// object's are copied by the store (UploadPartCopy) wherever they make a
// part of their own, and read only where a part must carry them with other
// bytes (a header, an end mark) or the piece is too small for a multipart
// upload. The calling thread sends each part as it fills.
int64_t CopyIntoOutputObject(int in_handle, int64_t in_offset, int out_handle, int64_t count,
                             CopyStop& stop, int16_t& error);
// The bytes the object holds so far.
int64_t OutputObjectSize(int handle);
void TruncateOutputObject(int handle, int16_t& error);
// Makes it hold exactly these bytes; true when it does.
bool RewriteOutputObject(int handle, const void* bytes, std::size_t count, int16_t& error);
// Sends what is left and makes the object (one PUT, or the completion of its
// upload); an upload that fails is aborted. Later writes are refused (5).
void FinishOutputObject(int handle, int16_t& error);
// Makes the object now, ahead of its last `count` bytes, `last`, which the
// run writes later (a piece's end mark, written by the run's thread before
// its report): they are appended and the object made (FinishOutputObject),
// then held (HoldMadeObject) so that an ending before the run keeps it
// removes it. The run's later writes of exactly those bytes are counted,
// not appended again; any other write is refused (5). FinishOutputObject
// and CloseOutputObject then keep it (29 where those bytes were not all
// written: it stays held); DiscardOutputObject removes it. True when it
// was made. False with error 0 where a local file it reads from was found
// cut short meanwhile (the input shrank under the PUT): it then holds the
// bytes up to the file's end, without `last` (OutputObjectSize), and is
// written and made as any other.
bool FinishOutputObjectAhead(int handle, const void* last, std::size_t count, int16_t& error);
// Finishes the object, unless that was done, and lets go of the handle,
// which is gone either way.
void CloseOutputObject(int handle, int16_t& error);
// Lets go of the handle without making the object (a piece taken back):
// its upload is aborted, and nothing is made of what was appended.
void DiscardOutputObject(int handle);

// Puts the bytes of a local file (a temporary file's descriptor) in place
// as the object, whole: conditional unless `replace`; a key taken is 80.
int16_t PutFileAsObject(const ObjectName& object, int fd, bool replace);

// Removes an object (a piece removed, a file taken back); 0 or the error.
int16_t RemoveObject(const ObjectName& object);

// ---- What an ending leaves (open_uploads.cpp) ----

// The uploads open and the objects made but not yet kept, in slots an
// ending reads: held, an upload is aborted and an object removed by the
// exit cleanup, however the run ends (safe in a signal handler). -1 when
// no slot is free.
int HoldOpenUpload(const ObjectName& object, std::string_view upload_id);
int HoldMadeObject(const ObjectName& object);
void LetGoOfHeld(int slot);
// The exit cleanup: every upload still held is aborted and every object
// still held removed, by a process of the program's own started for that
// (a signal handler cannot make requests itself), which the run waits for
// a few seconds at most.
void EndHeldUploads();
// The program's part in that: true when the arguments ask for it (the
// process is started under the name kEndUploadsArgument, its argv[0], which
// no command line of a user gives); it then does so and returns.
inline constexpr std::string_view kEndUploadsArgument = "vorn-end-held-uploads";
bool RunEndHeldUploads(int argc, char** argv);

}  // namespace vorn::objects
