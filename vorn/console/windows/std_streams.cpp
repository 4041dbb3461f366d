// The standard streams on Windows: a console is written through its own
// calls (UTF-16 text, the cursor placed), a pipe or a file takes the bytes.
#include "vorn/console/std_streams.h"

#include <string>
#include <utility>

#include "vorn/console/windows/console_host.h"
#include "vorn/console/windows/console_sequences.h"

namespace vorn {
namespace {

// The console's own calls, in its window's coordinates.
class WindowsConsole : public ConsoleCalls {
 public:
  explicit WindowsConsole(HANDLE handle) : handle_(handle) {}

  int WindowRows() override { return Info().srWindow.Bottom - Info().srWindow.Top + 1; }
  int WindowCols() override { return Info().srWindow.Right - Info().srWindow.Left + 1; }

  void CursorAt(int& row, int& col) override {
    const CONSOLE_SCREEN_BUFFER_INFO& info = Info();
    row = info.dwCursorPosition.Y - info.srWindow.Top;
    col = info.dwCursorPosition.X - info.srWindow.Left;
  }

  void MoveCursor(int row, int col) override {
    COORD cell = Cell(row, col);
    if (SetConsoleCursorPosition(handle_, cell)) {
      info_.dwCursorPosition = cell;
    } else {
      known_ = false;
    }
  }

  void WriteText(std::wstring_view text) override {
    // Text that stays on the cursor's row moves the cursor by its length;
    // anything else is asked for anew.
    bool on_row = known_ && text.find_first_of(L"\n\a") == std::wstring_view::npos &&
                  info_.dwCursorPosition.X + static_cast<int>(text.size()) < info_.dwSize.X;
    if (on_row)
      info_.dwCursorPosition.X = static_cast<SHORT>(info_.dwCursorPosition.X + text.size());
    if (!on_row) known_ = false;
    while (!text.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(handle_, text.data(), static_cast<DWORD>(text.size()), &written,
                         nullptr) ||
          written == 0) {
        failed_ = true;
        return;
      }
      text.remove_prefix(written);
    }
  }

  void PutCell(int row, int col, wchar_t c) override {
    DWORD done = 0;
    WriteConsoleOutputCharacterW(handle_, &c, 1, Cell(row, col), &done);
  }

  void Blank(int row, int col, int count) override {
    if (count <= 0) return;
    DWORD done = 0;
    FillConsoleOutputCharacterW(handle_, L' ', static_cast<DWORD>(count), Cell(row, col), &done);
    FillConsoleOutputAttribute(handle_, Info().wAttributes, static_cast<DWORD>(count),
                               Cell(row, col), &done);
  }

  void ScrollUp(int top, int bottom) override {
    const CONSOLE_SCREEN_BUFFER_INFO& info = Info();
    SHORT first = static_cast<SHORT>(info.srWindow.Top + top);
    SHORT last = static_cast<SHORT>(info.srWindow.Top + bottom);
    SMALL_RECT moved{info.srWindow.Left, static_cast<SHORT>(first + 1), info.srWindow.Right, last};
    SMALL_RECT clip{info.srWindow.Left, first, info.srWindow.Right, last};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    ScrollConsoleScreenBufferW(handle_, &moved, &clip, COORD{info.srWindow.Left, first}, &blank);
  }

  // True once, when a write failed since the last call.
  bool TakeFailure() { return std::exchange(failed_, false); }
  // What the console holds may have changed since the last write (an echo,
  // a resize): it is asked for anew.
  void Forget() { known_ = false; }

 private:
  // The console's window and cursor, asked for once and then kept up to
  // date with the calls that move the cursor.
  const CONSOLE_SCREEN_BUFFER_INFO& Info() {
    if (!known_) {
      known_ = GetConsoleScreenBufferInfo(handle_, &info_) != FALSE;
      if (!known_) failed_ = true;
    }
    return info_;
  }
  COORD Cell(int row, int col) {
    const CONSOLE_SCREEN_BUFFER_INFO& info = Info();
    return COORD{static_cast<SHORT>(info.srWindow.Left + col),
                 static_cast<SHORT>(info.srWindow.Top + row)};
  }

  HANDLE handle_;
  bool failed_ = false;
  bool known_ = false;
  CONSOLE_SCREEN_BUFFER_INFO info_{};
};

// Standard output's and standard error's console, each with its own
// sequence state.
bool WriteConsoleBytes(int stream, HANDLE handle, const char* bytes, std::size_t size) {
  static WindowsConsole* consoles[3] = {};
  static ConsoleSequences* sequences[3] = {};
  if (consoles[stream] == nullptr) {
    consoles[stream] = new WindowsConsole(handle);
    sequences[stream] = new ConsoleSequences(*consoles[stream]);
  }
  consoles[stream]->Forget();
  sequences[stream]->Write(std::string_view(bytes, size));
  return !consoles[stream]->TakeFailure();
}

}  // namespace

HANDLE StreamHandle(int stream) {
  static const DWORD kStdHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  if (stream < 0 || stream > 2) return INVALID_HANDLE_VALUE;
  return GetStdHandle(kStdHandles[stream]);
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

long WriteSomeToStream(int stream, const char* bytes, std::size_t size) {
  HANDLE handle = StreamHandle(stream);
  if (IsConsoleHandle(handle))
    return WriteConsoleBytes(stream, handle, bytes, size) ? static_cast<long>(size) : -1;
  DWORD written = 0;
  DWORD count = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (WriteFile(handle, bytes, count, &written, nullptr))
    return written > 0 ? static_cast<long>(written) : -1;
  // A pipe whose reading end has been closed, is being closed, or has no
  // process left on it.
  DWORD error = GetLastError();
  bool reader_gone =
      error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
  return reader_gone ? kStreamReaderGone : -1;
}

bool WriteAllToStream(int stream, const char* bytes, std::size_t size) {
  while (size > 0) {
    long n = WriteSomeToStream(stream, bytes, size);
    if (n < 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool StreamIsConsole(int stream) {
  return IsConsoleHandle(StreamHandle(stream));
}

std::string ProgramBytes(std::wstring_view text) {
  if (text.empty()) return {};
  int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace vorn
