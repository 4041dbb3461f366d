// What an ending leaves: not yet built.
#include "vorn/objects/object_files.h"

namespace vorn::objects {

int HoldOpenUpload(const ObjectName&, std::string_view) { return -1; }
int HoldMadeObject(const ObjectName&) { return -1; }
void LetGoOfHeld(int) {}
void EndHeldUploads() {}
bool RunEndHeldUploads(int, char**) { return false; }

}  // namespace vorn::objects
