// The planner's thread: the pieces' ends decided ahead of the file copy.
#include "vorn/run/breaks_ahead.h"

#include <new>
#include <utility>

#include "vorn/base/way_out.h"
#include "vorn/console/terminal_signals.h"

namespace vorn {

BreaksAhead::BreaksAhead(BreakPlanner& planner, bool threaded) : planner_(planner) {
  if (threaded) threaded_ = StartQuietThread([this] { DecideAhead(); });
}

BreaksAhead::Next BreaksAhead::Take() {
  if (!threaded_) return Decide();
  std::unique_lock<std::mutex> hold(lock_);
  decided_.wait(hold, [this] { return !ahead_.empty(); });
  Next next = std::move(ahead_.front());
  ahead_.pop_front();
  if (next.out_of_memory) RuntimeError(kHeapOverflow, "CopyRange");
  // The thread is woken once half the room is free, not for every piece.
  if (ahead_.size() == kAhead / 2) taken_.notify_one();
  return next;
}

void BreaksAhead::Stop() {
  if (!threaded_) return;
  std::unique_lock<std::mutex> hold(lock_);
  stopping_ = true;
  taken_.notify_one();
  ended_.wait(hold, [this] { return thread_ended_; });
  threaded_ = false;
}

BreaksAhead::Next BreaksAhead::Decide() {
  Next next;
  if (start_ >= planner_.RangeSize()) {
    next.last = true;
    return next;
  }
  next.piece = planner_.NextBreak(start_);
  next.last = next.piece.end <= start_;
  start_ = next.piece.end;
  return next;
}

BreaksAhead::Next BreaksAhead::DecideOrFail() {
  try {
    return Decide();
  } catch (const std::bad_alloc&) {
    Next failed;
    failed.last = true;
    failed.out_of_memory = true;
    return failed;
  }
}

void BreaksAhead::DecideAhead() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    taken_.wait(hold, [this] { return stopping_ || ahead_.size() < kAhead; });
    if (stopping_) break;
    hold.unlock();
    Next next = DecideOrFail();
    const bool last = next.last;
    hold.lock();
    ahead_.push_back(std::move(next));
    decided_.notify_one();
    if (last) break;
  }
  // Told while the lock is held, so that Stop returns (and this object
  // may go) only once the thread has let go of it.
  thread_ended_ = true;
  ended_.notify_one();
}

}  // namespace vorn
