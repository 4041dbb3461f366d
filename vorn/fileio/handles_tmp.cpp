// Temporary minimal file layer until the full one lands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"

namespace vorn {
namespace {
// Call this straight after the failed call, since a later one may change errno; an unlisted value
// such as EEXIST gives 5.
int16_t Err() {
  switch (errno) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EBADF:
      return 6;
    default:
      return 5;
  }
}
// The copy also supplies the ending NUL that open and stat need and a string_view does not
// promise.
std::string N(std::string_view n) {
  std::string s(n);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}
}  // namespace
int HandleOpen(std::string_view name, int16_t, int16_t& error) {
  int fd = open(N(name).c_str(), O_RDONLY);
  error = fd < 0 ? Err() : 0;
  // 0 is also standard input's handle, so callers must test error, not the result.
  return fd < 0 ? 0 : fd;
}
int HandleCreate(std::string_view name, int16_t, int16_t& error) {
  int fd = open(N(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
  error = fd < 0 ? Err() : 0;
  return fd < 0 ? 0 : fd;
}
void HandleRead(int h, void* b, uint16_t c, uint16_t& got, int16_t& error) {
  ssize_t n = read(h, b, c);
  error = n < 0 ? Err() : 0;
  // The cast loses nothing, as n is at most the 16-bit c; 0 bytes with error 0 is the end of the
  // file.
  got = n < 0 ? 0 : static_cast<uint16_t>(n);
}
void HandleWrite(int h, const void* b, uint16_t c, uint16_t& put, int16_t& error) {
  ssize_t n = write(h, b, c);
  error = n < 0 ? Err() : 0;
  put = n < 0 ? 0 : static_cast<uint16_t>(n);
}
void HandleClose(int h, int16_t& error) {
  error = close(h) < 0 ? Err() : 0;
}
Real HandleSeek(int h, Real p, int16_t o, int16_t& error) {
  // With origin 2, position -10 in a 100-byte file gives 90.
  off_t r = lseek(h, p.Trunc64(), o == 0 ? SEEK_SET : o == 1 ? SEEK_CUR : SEEK_END);
  error = r < 0 ? Err() : 0;
  return r < 0 ? Real(int16_t{-1}) : Real(int64_t{r});
}
bool NamesOpenFile(std::string_view name, int handle) {
  struct stat a, b;
  if (stat(N(name).c_str(), &a) != 0 || fstat(handle, &b) != 0) return false;
  // Inode numbers are unique only within one device, so both must match.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
void ReportDosError(Console& console, int16_t n) {
  if (n == 0) return;
  console.WriteLn("error " + std::to_string(n));
  EndRun(console, n);
}
}  // namespace vorn
