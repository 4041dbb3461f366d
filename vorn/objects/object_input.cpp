// Objects read: not yet built; every call fails with a general failure.
#include "vorn/fileio/handles.h"
#include "vorn/objects/object_files.h"

namespace vorn::objects {

namespace {
const ObjectName kNone;
}

int OpenInputObject(const ObjectName&, int16_t& error) {
  error = kGeneralFailure;
  return 0;
}
void CloseInputObject(int, int16_t& error) {
  error = 0;
}
int DuplicateInputObject(int, int16_t& error) {
  error = kGeneralFailure;
  return 0;
}
const ObjectName& InputObjectName(int) {
  return kNone;
}
int64_t InputObjectSize(int) {
  return 0;
}
std::size_t ReadInputObjectAt(int, int64_t, void*, std::size_t, int16_t& error) {
  error = kReadFault;
  return 0;
}
std::size_t ReadInputObject(int, void*, std::size_t, int16_t& error) {
  error = kReadFault;
  return 0;
}
Real SeekInputObject(int, Real, int16_t, int16_t& error) {
  error = kSeekError;
  return Real(int16_t{-1});
}
int64_t CopyInputObjectToFile(int, int64_t, int, int64_t, CopyStop& stop, int16_t& error) {
  stop = CopyStop::kReadError;
  error = kReadFault;
  return 0;
}

}  // namespace vorn::objects
