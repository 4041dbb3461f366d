// The temporary file: a file written whole beside its target and given the
// target's name at once when it is complete, or removed.
#include "vorn/fileio/temp_file.h"

#include <atomic>

#include "vorn/base/way_out.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/names.h"

namespace vorn {
namespace {

// The slots the temporary files hold; slot 0 is the one the host's own
// calls take when they hold no file's name (a move's link on the way).
std::atomic<bool> slot_taken[kHeldTempSlots];

int TakeSlot() {
  for (int slot = 1; slot < kHeldTempSlots; ++slot) {
    bool free = false;
    if (slot_taken[slot].compare_exchange_strong(free, true)) return slot;
  }
  return -1;
}

void GiveBackSlot(int slot) {
  if (slot > 0) slot_taken[slot].store(false);
}

}  // namespace

int16_t TempFile::Create(const std::string& target) {
  Discard();
  AddExitCleanup(RemoveHeldTemps);
  slot_ = TakeSlot();
  if (slot_ < 0) return kTooManyOpenFiles;
  int16_t error = 0;
  HostTempFile made;
  CreateTempFile(target, made, error);
  if (error != 0) {
    GiveBackSlot(slot_);
    slot_ = -1;
    return error;
  }
  made.slot = slot_;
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
  host_.name.clear();
  LetGoOfTemp(slot_);
  GiveBackSlot(slot_);
  slot_ = -1;
  held_ = false;
  return 0;
}

int16_t TempFile::CommitHeld(bool replace) {
  if (host_.handle == 0) return kInvalidHandle;
  int16_t moved = MoveIntoPlace(host_, target_, replace);
  if (moved != 0) return moved;
  NoteNameCreated(target_);
  // Held again under the name it now has: an ending before Keep removes it.
  host_.name = target_;
  HoldTemp(host_);
  host_.name.clear();
  return 0;
}

void TempFile::Keep() {
  if (!held_ || host_.handle != 0) return;
  LetGoOfTemp(slot_);
  GiveBackSlot(slot_);
  slot_ = -1;
  held_ = false;
}

void TempFile::Discard() {
  if (host_.handle != 0) {
    int16_t ignored = 0;
    HandleClose(host_.handle, ignored);
    host_.handle = 0;
  }
  if (!held_) return;
  RemoveHeldTemp(slot_);
  LetGoOfTemp(slot_);
  GiveBackSlot(slot_);
  slot_ = -1;
  host_.name.clear();
  held_ = false;
}

}  // namespace vorn
