// The temporary file: a file written whole beside its target and given the
// target's name at once when it is complete, or removed.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// What the host made for a temporary file. Where the host can make one, it
// has no name at all until it is moved into place, so that nothing of it is
// left however the run ends; otherwise it has a short name of the
// program's own in the target's directory, which fits wherever the target's
// name does, however long that is.
struct HostTempFile {
  int handle = 0;    // open for reading and writing
  std::string name;  // its host path, empty while it has none
  int slot = 0;      // where the exit cleanup finds its name (HoldTemp)
};

// How many temporary files a run can hold at once: a split's manifest and
// every file of its recovery set, and more.
constexpr int kHeldTempSlots = 1024;

// A temporary file that is to become the host path of its target. Created,
// it is held for the exit cleanup, which removes it on every way out of the
// run (safe in a signal handler); committed, it has the target's name and is
// let go of; discarded (as on destruction), it is closed and removed.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { Discard(); }

  // Creates the file in the directory of the host path `target`, unnamed
  // where the file system allows. 0 or the error number.
  int16_t Create(const std::string& target);
  // The handle of the file, open for reading and writing; 0 when there is
  // none.
  int handle() const { return host_.handle; }
  // Gives the file the target's name at once and closes it; its handle is
  // closed on every outcome, and a write failure the close reports stops the
  // move. With `replace` the file that had that name is replaced; without,
  // nothing is, and the commit fails with kFileExists when the target has an
  // entry, even one that appeared a moment before. 0 or the error number; on
  // a failure the file stays held, for the exit cleanup to remove.
  int16_t Commit(bool replace);
  // As Commit, but the file stays held under the target's name, so that the
  // exit cleanup removes it until Keep: files put in place one after the
  // other that stand or fall together (a manifest and its recovery set).
  int16_t CommitHeld(bool replace);
  // Lets go of a file CommitHeld put in place: it stays.
  void Keep();
  // Closes the file and removes it, if it is still there.
  void Discard();

 private:
  HostTempFile host_;
  std::string target_;
  bool held_ = false;
  int slot_ = -1;  // the slot taken for its name, or none
};

// The host's part of the temporary file.

// Creates a temporary file that is to become the host path `final_path`, in
// that path's directory: unnamed where the file system allows, named
// (CreateNamedTempFile) where it does not. Its handle, or 0 with the error
// number.
int CreateTempFile(const std::string& final_path, HostTempFile& temp, int16_t& error);

// Creates the temporary file under a short new name in the directory of
// `final_path`, only where no entry of that name is.
int CreateNamedTempFile(const std::string& final_path, HostTempFile& temp, int16_t& error);

// Gives the temporary file the name `to` at once, then closes it, as
// TempFile::Commit does. 0 or the error number.
int16_t MoveIntoPlace(HostTempFile& temp, const std::string& to, bool replace);

// The run's temporary files, each in a slot of its own (temp.slot, from 0
// to kHeldTempSlots - 1): held, its name (if it has one) is removed by
// RemoveHeldTemp of its slot, or by RemoveHeldTemps, which the run's exit
// cleanup calls on every way out (both safe in a signal handler).
void HoldTemp(const HostTempFile& temp);
void LetGoOfTemp(int slot = 0);
void RemoveHeldTemp(int slot = 0);
void RemoveHeldTemps();

}  // namespace vorn
