// The way out of a run: the one routine that ends it, the runtime errors,
// the cleanups every way out runs, and the heap's handler.
#include "vorn/base/way_out.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "vorn/base/error_stream.h"

namespace vorn {
namespace {

bool in_runtime_error = false;
RunEndHook run_end_hook = nullptr;
ScreenFinish screen_finish;
std::atomic<ExitCleanup> exit_cleanup{nullptr};
// The cleanups added beside it, in fixed slots so that a signal handler
// may run them.
constexpr int kAddedCleanups = 4;
std::atomic<ExitCleanup> added_cleanups[kAddedCleanups] = {};
std::atomic<const char*> heap_place{"main"};
std::thread::id run_thread;

void OnHeapOverflow() {
  HeapOverflow();
}

// The console's own writer, once: should it fail for want of heap (the
// handler then ends the run again), the line goes out through the plain one.
void WriteErrorLine(const char* bytes, std::size_t size) {
  static std::atomic<bool> writing{false};
  if (screen_finish.write_error && !writing.exchange(true)) {
    screen_finish.write_error(bytes, size);
    writing = false;
  } else {
    WriteSomeToStandardError(bytes, size);
  }
}

}  // namespace

void SetScreenFinish(ScreenFinish screen) {
  screen_finish = screen;
}

void SetRunEndHook(RunEndHook hook) {
  run_end_hook = hook;
}

void SetExitCleanup(ExitCleanup cleanup) {
  exit_cleanup.store(cleanup);
}

void AddExitCleanup(ExitCleanup cleanup) {
  for (std::atomic<ExitCleanup>& slot : added_cleanups) {
    ExitCleanup empty = nullptr;
    if (slot.load() == cleanup || slot.compare_exchange_strong(empty, cleanup)) return;
  }
}

void RunExitCleanup() {
  if (ExitCleanup cleanup = exit_cleanup.load()) cleanup();
  for (std::atomic<ExitCleanup>& slot : added_cleanups)
    if (ExitCleanup cleanup = slot.load()) cleanup();
}

void InstallHeapHandler() {
  run_thread = std::this_thread::get_id();
  std::set_new_handler(OnHeapOverflow);
}

void SetHeapPlace(const char* place) {
  heap_place.store(place);
}

void HeapOverflow() {
  if (std::this_thread::get_id() != run_thread) throw std::bad_alloc();
  RuntimeError(kHeapOverflow, heap_place.load());
}

void EndRun(int code) {
  RunExitCleanup();
  if (screen_finish.finish) screen_finish.finish({});
  if (run_end_hook) run_end_hook(code);
  std::fflush(stdout);
  std::exit(code);
}

void RuntimeError(int code, std::string_view place) {
  RunExitCleanup();
  if (run_end_hook) run_end_hook(code);
  // The line is made without the heap, which may be what failed.
  char line[160];
  int length =
      std::snprintf(line, sizeof line - 1, "Runtime error %d at %.*s.", code,
                    static_cast<int>(std::min<std::size_t>(place.size(), 100)), place.data());
  if (screen_finish.finish && !in_runtime_error) {
    in_runtime_error = true;  // a fault while showing the fault is not shown again
    try {
      screen_finish.finish(std::string_view(line, static_cast<std::size_t>(length)));
    } catch (const std::bad_alloc&) {
      // Standard error still gets the line.
    }
  }
  line[length++] = '\n';
  WriteErrorLine(line, static_cast<std::size_t>(length));
  std::_Exit(code);
}

}  // namespace vorn
