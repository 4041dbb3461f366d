// Objects written: not yet built; every call fails with a general failure.
#include "vorn/fileio/handles.h"
#include "vorn/objects/object_files.h"

namespace vorn::objects {

namespace {
const ObjectName kNone;
}

int CreateOutputObject(const ObjectName&, bool, int16_t& error) {
  error = kGeneralFailure;
  return 0;
}
const ObjectName& OutputObjectName(int) { return kNone; }
std::size_t WriteOutputObject(int, const void*, std::size_t, int16_t& error) {
  error = kWriteFault;
  return 0;
}
int64_t CopyIntoOutputObject(int, int64_t, int, int64_t, CopyStop& stop, int16_t& error) {
  stop = CopyStop::kOutOfSpace;
  error = kWriteFault;
  return 0;
}
int64_t OutputObjectSize(int) { return 0; }
void TruncateOutputObject(int, int16_t& error) { error = 0; }
bool RewriteOutputObject(int, const void*, std::size_t, int16_t& error) {
  error = 0;
  return false;
}
void CloseOutputObject(int, int16_t& error) { error = kWriteFault; }
int16_t PutFileAsObject(const ObjectName&, int, bool) { return kWriteFault; }
int16_t RemoveObject(const ObjectName&) { return kGeneralFailure; }

}  // namespace vorn::objects
