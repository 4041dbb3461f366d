// The temporary file: a file written whole beside its target and given the
// target's name at once when it is complete, or removed.
#include "vorn/fileio/temp_file.h"

#include "vorn/base/way_out.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {

int16_t TempFile::Create(const std::string& target) {
  Discard();
  AddExitCleanup(RemoveHeldTemp);
  int16_t error = 0;
  HostTempFile made;
  CreateTempFile(target, made, error);
  if (error != 0) return error;
  host_ = made;
  target_ = target;
  HoldTemp(host_);
  held_ = true;
  return 0;
}

int16_t TempFile::Commit(bool replace) {
  // Nothing made, nothing to name: never a move of handle 0.
  if (host_.handle == 0) return kInvalidHandle;
  int16_t moved = MoveIntoPlace(host_, target_, replace);
  if (moved != 0) return moved;
  // The name now made is one the resolver has to know of.
  NoteNameCreated(target_);
  LetGoOfTemp(host_);
  host_.name.clear();
  held_ = false;
  return 0;
}

void TempFile::Discard() {
  if (host_.handle != 0) {
    int16_t ignored = 0;
    HandleClose(host_.handle, ignored);
    host_.handle = 0;
  }
  if (!held_) return;
  RemoveHeldTemp(host_);
  host_.name.clear();
  held_ = false;
}

}  // namespace vorn
