// Temporary stand-ins for the file layer until it lands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/textfile.h"

namespace vorn {
// Nothing here touches the disk: making a directory reports success, no name exists, and a text
// file holds no lines.
void MakeDir(std::string_view, int16_t& error) {
  error = 0;
}
bool FileExists(std::string_view) {
  return false;
}
void CheckIO(Console&) {}
TextFile::~TextFile() {}
void TextFile::Open(std::string_view) {}
// True even before Open, so a loop that reads until Eof ends without calling ReadLine.
bool TextFile::Eof() {
  return true;
}
std::string TextFile::ReadLine(std::size_t) {
  return {};
}
void TextFile::Close() {}
}  // namespace vorn
