// The five help pages shown when vorn is started without arguments.
// (Placeholder until the pages land.)
#include "vorn/console/help.h"

namespace vorn {

void ShowHelp(Console& console) {
  console.ClearScreen();
}

}  // namespace vorn
