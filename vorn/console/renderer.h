// What shows the screen model to the user: the transcript or the terminal.
#pragma once

#include <string_view>

#include "vorn/console/screen.h"

namespace vorn {

class Renderer : public ScreenObserver {
 public:
  // The program is about to wait for input: everything up to the cursor's
  // row must be visible now.
  virtual void BeforeInput() {}
  // The terminal has itself echoed a typed line at the cursor (and the line
  // end, when `line_end`); the same text is about to be written into the
  // screen model, which the renderer need not show again.
  virtual void InputEchoed(bool /*line_end*/) {}
  // The run ends, whatever ends it: show what is left and restore the
  // terminal. Called once; must be safe to call from the way out of a fault.
  virtual void Finish() {}
  // A signal ends the process: show what is left using nothing but the
  // host's write, since this runs inside the signal's handler.
  virtual void FinishInSignal() {}
  // A signal that ends the process arrived inside the renderer's own write:
  // true when the renderer takes it, to show what is left and end the
  // process as `sig` would once that write has returned (only then is it
  // known what the write moved). Called from the signal's handler.
  virtual bool DeferEnding(int /*sig*/) { return false; }
  // A copy is under way: `piece` is being written and `done` of the range's
  // `total` bytes have been copied. Called often (at every keyboard poll of
  // the copy); what a renderer shows of it never enters the screen model,
  // so the transcript and every compared screen stay as they are.
  virtual void ShowProgress(std::string_view /*piece*/, double /*done*/, double /*total*/) {}
  // What is shown goes to a pipe whose reader has gone: from now on nobody
  // sees any of it.
  virtual bool ReaderGone() const { return false; }
};

// Shows nothing; for tests that only look at the model.
class NullRenderer : public Renderer {};

}  // namespace vorn
