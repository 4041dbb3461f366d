// Buffered text files with a pending I/O result, for parameter files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// I/O results that the text files detect themselves.
constexpr int16_t kDiskReadError = 100;
constexpr int16_t kFileNotOpen = 103;
constexpr int16_t kFileNotOpenForInput = 104;

// A text file read line by line. A failed operation leaves a pending I/O
// result that IOResult takes, and resets, once. A line ends at a carriage
// return, a line feed, or the pair; the file ends at its end or at its first
// Ctrl-Z, which is left unread. The empty name is standard input, shared
// with the keyboard. Using a file that is not open leaves 103 (104 for a
// line read); while a result is pending, a further failure keeps the first.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // Opens for reading only. A directory fails with 5; a FIFO without a
  // writer reads as empty rather than waiting.
  void Open(std::string_view name);
  // True when no character is left or the next one is Ctrl-Z.
  bool Eof();
  // The next line without its line end, its first `capacity` characters
  // kept and the rest of it skipped. A read error is a runtime error
  // (kDiskReadError), since the program cannot go on without its settings.
  std::string ReadLine(std::size_t capacity);
  void Close();

 private:
  int Peek();
  int Get();
  void Fill();

  int fd_ = -1;
  bool is_stdin_ = false;
  bool open_ = false;
  bool at_end_ = false;
  unsigned char buffer_[4096];
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

// Takes the pending I/O result and resets it to 0.
int16_t IOResult();

}  // namespace vorn
