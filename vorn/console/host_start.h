// How vorn starts on its host: its standard streams and its command line.
#pragma once

#include <string>
#include <vector>

namespace vorn {

// Makes the standard streams safe to use: one that was not open is taken by
// the null device, so that no file the run opens can land on it and receive
// the transcript. True when standard output was open.
bool HoldStandardStreams();

// The words of the command line after the program's name, in order.
std::vector<std::string> CommandLineWords(int argc, char** argv);

}  // namespace vorn
