// Buffered text files with a pending I/O result, for parameter files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// Which file a name or an open text file is, whatever it was called: the
// host's device and file numbers. Standard input is the file it was given.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file a name (the empty name: standard input) stands
// for now; false when there is no such file.
bool IdentifyFile(std::string_view name, FileIdentity& identity);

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
  // kept and the rest of it skipped (by default the whole line is kept). A
  // read error is a runtime error (kDiskReadError), since the program
  // cannot go on without its settings.
  std::string ReadLine(std::size_t capacity = std::string::npos);
  void Close();
  // The identity of the open file; false when it is not open.
  bool Identify(FileIdentity& identity) const;

 private:
  int Peek();
  int Get();
  void Fill();
  void CloseHandle();

  int handle_ = -1;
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
