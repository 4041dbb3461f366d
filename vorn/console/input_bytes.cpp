// Standard input as one shared byte stream (see input_bytes.h): the bytes
// read ahead, whatever host reads them.
#include "vorn/console/input_bytes.h"

#include <cstddef>

#include "vorn/console/input_host.h"

namespace vorn {
namespace {

constexpr std::size_t kChunk = 4096;
unsigned char buffer[kChunk];
std::size_t head = 0;
std::size_t tail = 0;
bool at_end = false;
bool read_failed = false;

// Reads what is there into the empty buffer; blocks when nothing is, unless
// a Ctrl-Break ends the wait.
void Fill() {
  head = tail = 0;
  InputRead read = HostReadInput(buffer, kChunk, &tail);
  if (read == InputRead::kBytes || read == InputRead::kInterrupted) return;
  tail = 0;
  at_end = true;
  read_failed = read == InputRead::kFailed;
}

}  // namespace

bool StdinByteReady() {
  if (head < tail) return true;
  if (at_end) return false;
  bool ended = false;
  bool waiting = HostInputWaiting(&ended);
  if (ended) at_end = true;
  if (!waiting) return false;
  Fill();
  return head < tail;
}

int StdinPeekByte() {
  if (head == tail && !at_end) Fill();
  if (head == tail) return -1;
  return buffer[head];
}

int StdinGetByte() {
  int c = StdinPeekByte();
  if (c >= 0) ++head;
  return c;
}

bool StdinAtEnd() {
  return head == tail && at_end;
}

bool StdinReadFailed() {
  return read_failed;
}

}  // namespace vorn
