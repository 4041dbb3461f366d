// The way out of a run: the one routine that ends it, the runtime errors,
// the cleanups every way out runs, and the heap's handler.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn {

// The one way out of the run: runs the exit cleanups, finishes the screen
// (flushing the transcript and restoring the terminal, through the finish
// the console sets) and exits with the code. Never returns.
[[noreturn]] void EndRun(int code);

// Runtime error codes of faults that the program does not handle itself.
constexpr int kDivisionByZero = 200;
constexpr int kFloatOverflow = 205;
constexpr int kInvalidFloatOp = 207;
constexpr int kConsoleWriteFault = 101;
// The heap cannot hold what the run asks for.
constexpr int kHeapOverflow = 203;

// Ends the run with "Runtime error N at PLACE." on standard error (and on
// the screen when there is one) and exit code N. Never returns.
[[noreturn]] void RuntimeError(int code, std::string_view place);

// A routine run on every way out of the process but SIGKILL (EndRun,
// RuntimeError, the signals that end it), before it ends: the copy sets one
// that gives back the blocks reserved past the end of the piece being
// written. It must be safe in a signal handler.
using ExitCleanup = void (*)();
void SetExitCleanup(ExitCleanup cleanup);
// Adds a second kind of cleanup beside the one SetExitCleanup sets (a run's
// temporary file, removed); each is added once, however often asked.
void AddExitCleanup(ExitCleanup cleanup);
void RunExitCleanup();

// From here on a heap that cannot hold what the run asks for ends it, on
// the run's own thread, with runtime error 203 at the place last named by
// SetHeapPlace (the routine at work); on another thread the allocation
// throws std::bad_alloc, for that thread to hand to the run.
void InstallHeapHandler();
void SetHeapPlace(const char* place);
// What a failed allocation does outside the heap's own (a library that
// reports it): the same as the heap's.
[[noreturn]] void HeapOverflow();

// What the screen does on the way out, set by the console when it starts.
// `finish` writes `line` on the screen when it is not empty (a runtime
// error's), then shows what is left and restores the terminal; it may throw
// std::bad_alloc. `write_error` writes a runtime error's line to standard
// error as the console writes that stream, without the heap. Until they
// are set a run ends with no screen to finish and the line goes to
// standard error as the host takes bytes (WriteSomeToStandardError).
struct ScreenFinish {
  void (*finish)(std::string_view line) = nullptr;
  void (*write_error)(const char* bytes, std::size_t size) = nullptr;
};
void SetScreenFinish(ScreenFinish screen);

// For a harness that runs parts of the program many times in one process
// (the fuzz targets): EndRun and RuntimeError call the hook with the exit
// code instead of ending the process. The hook must not return; it throws.
using RunEndHook = void (*)(int code);
void SetRunEndHook(RunEndHook hook);

}  // namespace vorn
