// The names of the temporary files a run has open, held for the exit
// cleanup, which removes every one of them on every way out (safe in a
// signal handler): a join holds its result and each piece it rebuilt.
#pragma once

#include <atomic>
#include <cstddef>

namespace vorn {

// Names of the host's characters, NUL-ended, in slots of their own.
// A name the cleanup took stays allocated (nothing is freed in a signal
// handler) and is kept in its slot's `taken`, until that slot holds
// another name or lets go.
template <typename Char>
class HeldNames {
 public:
  // The most names held at once: a join's result and its rebuilt pieces,
  // at most one per recovery slice a set can have, and a few more.
  static constexpr std::size_t kSlots = 1024 + 8;

  // Holds a copy of the name; false (nothing held) when every slot is taken.
  bool Hold(const Char* name, std::size_t length) {
    Char* copy = new Char[length + 1];
    for (std::size_t k = 0; k < length; ++k) copy[k] = name[k];
    copy[length] = 0;
    for (std::size_t k = 0; k < kSlots; ++k) {
      Char* none = nullptr;
      if (held_[k].compare_exchange_strong(none, copy)) {
        delete[] taken_[k].exchange(nullptr);
        return true;
      }
    }
    delete[] copy;
    return false;
  }

  // Lets go of the slot that holds the name, removing its file first with
  // `remove` when one is given.
  template <typename Remove>
  void LetGo(const Char* name, Remove remove) {
    for (std::size_t k = 0; k < kSlots; ++k) {
      Char* held = held_[k].load();
      if (held == nullptr || !Same(held, name)) continue;
      if (!held_[k].compare_exchange_strong(held, nullptr)) continue;
      remove(held);
      delete[] held;
      delete[] taken_[k].exchange(nullptr);
      return;
    }
  }
  void LetGo(const Char* name) {
    LetGo(name, [](const Char*) {});
  }

  void LetGoOfAll() {
    for (std::size_t k = 0; k < kSlots; ++k) {
      delete[] held_[k].exchange(nullptr);
      delete[] taken_[k].exchange(nullptr);
    }
  }

  // Removes every file held, as the exit cleanup does: taken, not freed.
  template <typename Remove>
  void RemoveAll(Remove remove) {
    for (std::size_t k = 0; k < kSlots; ++k) {
      if (Char* held = held_[k].exchange(nullptr)) {
        remove(held);
        taken_[k].store(held);
      }
    }
  }

 private:
  static bool Same(const Char* a, const Char* b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
  }

  std::atomic<Char*> held_[kSlots] = {};
  std::atomic<Char*> taken_[kSlots] = {};
};

}  // namespace vorn
