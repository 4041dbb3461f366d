// The exit cleanup's arguments, as the slots of open_uploads.cpp give them:
// seen by the tests.
#pragma once

namespace vorn::objects {

// Takes the texts of every slot still held and builds from them the
// arguments of the process that ends them: kEndUploadsArgument (its
// name), then "upload" BUCKET KEY UPLOAD-ID or "object" BUCKET KEY for
// each, and a null. How many come after the name (0: nothing was held).
// Safe in a signal handler; what it took is no longer held.
int BuildEndArguments();
// The arguments BuildEndArguments built last.
char* const* EndArguments();

}  // namespace vorn::objects
