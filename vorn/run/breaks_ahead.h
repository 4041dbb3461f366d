// The planner's thread: the pieces' ends decided ahead of the file copy.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "vorn/run/break_plan.h"

namespace vorn {

// The pieces' ends, decided ahead of the copy. A thread of its own runs the
// planner up to kAhead pieces in front of the piece being copied, so that
// the reads of the search and the copy of the pieces already decided go on
// at once; the ends are the planner's all the same, in their order. Where
// the host cannot read the input from two threads at once, or no thread
// starts, each end is decided when it is asked for.
class BreaksAhead {
 public:
  // The next piece, or the end of the pieces.
  struct Next {
    PieceBreak piece;
    bool last = false;
    bool out_of_memory = false;  // the thread could not decide it
  };

  // The thread is let go, so that a run that ends in the middle (EndRun)
  // leaves no thread behind to be joined; Stop waits for it instead. It
  // takes no signal: Ctrl-Break and the ending signals reach the run.
  BreaksAhead(BreakPlanner& planner, bool threaded);
  BreaksAhead(const BreaksAhead&) = delete;
  BreaksAhead& operator=(const BreaksAhead&) = delete;
  ~BreaksAhead() { Stop(); }

  // The piece after the one taken last (the first at first). A heap too
  // small for the thread's planner ends the run here, on the run's thread.
  Next Take();

  // Waits for the thread to end; the planner is the caller's again.
  void Stop();

 private:
  static constexpr std::size_t kAhead = 64;

  // The planner's next piece, which starts where the one before it ended.
  Next Decide();

  // Decide, with a heap too small for it told to the run's thread, which
  // ends the run, rather than ending the process from this one.
  Next DecideOrFail();

  void DecideAhead();

  BreakPlanner& planner_;
  bool threaded_ = false;
  int64_t start_ = 0;  // where the next piece to decide starts
  std::mutex lock_;
  std::condition_variable decided_;  // a piece was decided
  std::condition_variable taken_;    // room was made, or the thread is told to end
  std::condition_variable ended_;    // the thread has ended
  std::deque<Next> ahead_;
  bool stopping_ = false;
  bool thread_ended_ = false;
};

}  // namespace vorn
