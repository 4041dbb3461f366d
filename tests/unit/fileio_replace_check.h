// The checks of a name made new or opened to be replaced, shared by both
// hosts' tables of what stands in a piece's place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vorn/fileio/handles.h"

namespace vorn::testing {

// Creating `name` anew is refused with `expected`: no handle.
inline void ExpectCreateNewRefused(const std::string& name, int16_t expected) {
  SCOPED_TRACE(name);
  int16_t error = -1;
  EXPECT_EQ(HandleCreateNew(name, 0, error), 0);
  EXPECT_EQ(error, expected);
}

// Opens `name` to be replaced: the error it gives and, for a file it opens,
// the first bytes the file still holds (the open empties nothing).
inline void ExpectOpenToReplace(const std::string& name, int16_t expected,
                                const std::string& contents) {
  SCOPED_TRACE(name);
  int16_t error = -1;
  int handle = HandleOpenToReplace(name, 0, error);
  EXPECT_EQ(error, expected);
  if (expected != 0) {
    EXPECT_EQ(handle, 0);
    return;
  }
  char buffer[16];
  uint16_t got = 99;
  HandleRead(handle, buffer, sizeof buffer, got, error);
  EXPECT_EQ(std::string(buffer, got), contents);
  HandleClose(handle, error);
}

}  // namespace vorn::testing
