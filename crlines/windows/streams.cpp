// crlines' standard streams and input files on Windows: system handles,
// read and written with ReadFile and WriteFile, so that no byte is
// translated on its way.
#include "crlines/streams.h"

#include <windows.h>

#include <algorithm>

namespace crlines {
namespace {

HANDLE Output() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

HANDLE AsHandle(InputHandle input) {
  return reinterpret_cast<HANDLE>(input);
}

// The most one WriteFile is asked to move.
constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;

HostError WriteAll(HANDLE handle, const char* data, std::size_t size) {
  if (!Usable(handle)) return ERROR_INVALID_HANDLE;
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(std::min(size, kMostPerWrite)), &put,
                   nullptr)) {
      return GetLastError();
    }
    if (put == 0) return ERROR_WRITE_FAULT;
    data += put;
    size -= put;
  }
  return 0;
}

// Standard error keeps the text form of the host: each line ends in CR LF.
std::string WithCrLf(const std::string& message) {
  std::string text;
  for (char c : message) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  return text;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

// Nothing to prepare: a write to a closed pipe fails with an error code
// and no signal.
void PrepareStreams() {}

// A handle the process was started without, or one that is closed, is not
// open; every open stream takes WriteFile's bytes unchanged. A closed handle
// may still pass for a file, so a file is asked to take a write of no bytes,
// which changes nothing in an open one (on a pipe it could read as the end).
bool StandardOutputIsOpen() {
  HANDLE output = Output();
  if (!Usable(output)) return false;
  SetLastError(NO_ERROR);
  const DWORD type = GetFileType(output);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
  if (type != FILE_TYPE_DISK) return true;
  DWORD put = 0;
  return WriteFile(output, "", 0, &put, nullptr) != 0;
}

InputHandle StandardInput() {
  return reinterpret_cast<InputHandle>(GetStdHandle(STD_INPUT_HANDLE));
}

bool OpenInput(const char* name, InputHandle* input, std::string* reason) {
  DWORD attributes = GetFileAttributesA(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *reason = "Is a directory";
    return false;
  }
  HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *reason = ErrorText(GetLastError());
    return false;
  }
  *input = reinterpret_cast<InputHandle>(file);
  return true;
}

void CloseInput(InputHandle input) {
  CloseHandle(AsHandle(input));
}

// A pipe whose writer has gone has ended.
long ReadBlock(InputHandle input, char* buffer, std::size_t size, std::string* reason) {
  HANDLE handle = AsHandle(input);
  if (!Usable(handle)) return 0;
  DWORD got = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr)) return got;
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  *reason = ErrorText(error);
  return -1;
}

HostError WriteOutput(const char* data, std::size_t size) {
  return WriteAll(Output(), data, size);
}

void WriteError(const std::string& message) {
  const std::string text = WithCrLf(message);
  WriteAll(GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size());
}

// A pipe whose reader has closed it reports ERROR_NO_DATA (or, on some
// hosts, that it is not connected any more).
bool ReaderGone(HostError error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

std::string ErrorText(HostError error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message =
      n > 0 && text != nullptr ? std::string(text, n) : "System error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

// A file opened for appending cannot be told from one written at its
// position, so only the position is looked at.
bool IsTheOutput(InputHandle input) {
  HANDLE in = AsHandle(input);
  HANDLE out = Output();
  if (!Usable(in) || !Usable(out) || GetFileType(in) != FILE_TYPE_DISK ||
      GetFileType(out) != FILE_TYPE_DISK)
    return false;
  BY_HANDLE_FILE_INFORMATION in_info, out_info;
  if (!GetFileInformationByHandle(in, &in_info) || !GetFileInformationByHandle(out, &out_info) ||
      !SameFile(in_info, out_info))
    return false;
  const uint64_t size = (static_cast<uint64_t>(in_info.nFileSizeHigh) << 32) | in_info.nFileSizeLow;
  LARGE_INTEGER zero{}, at;
  return size > 0 && SetFilePointerEx(out, zero, &at, FILE_CURRENT) &&
         static_cast<uint64_t>(at.QuadPart) < size;
}

HostError CloseOutput() {
  return CloseHandle(Output()) ? 0 : GetLastError();
}

}  // namespace crlines
