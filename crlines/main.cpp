// crlines: copies its input to standard output, ending every line with a single CR.

// The input is the files named on the command line, in order, read as one text ("-" names
// standard input), or standard input when no file is named. The conversion itself is in
// convert.cpp and the host's streams in streams.h; this file holds the command line, the copy
// and the failure reports.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "crlines/convert.h"
#include "crlines/pipeline.h"
#include "crlines/streams.h"
#include "package_version.h"

namespace {

constexpr char kVersionText[] = "crlines " PACKAGE_VERSION_TEXT "\n";
constexpr char kHelpText[] =
    "Usage: crlines [FILE]...\n"
    "Copies the files, in order and as one input, to standard output, and ends\n"
    "every line with a single carriage return: CR LF and a lone LF become CR, a\n"
    "lone CR is kept, and every other byte is copied unchanged. The input ends\n"
    "at the first Ctrl-Z (byte 26). With no FILE, or where FILE is -, standard\n"
    "input is read. -- ends the options: crlines -- -x converts a file named -x.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";
constexpr char kUsageLine[] = "Usage: crlines [FILE]...  (crlines --help tells more)\n";
constexpr char kNoOutputMessage[] = "Couldn't open output: Bad file number\n";

constexpr int kHeapOverflow = 203;

// The routine at work, named by the runtime error that a heap too small for
// what it asks ends the run with.
std::atomic<const char*> heap_place{"main"};
std::terminate_handler usual_terminate = nullptr;

// Ends the run with "Runtime error 203 at PLACE." and exit code 203; the line
// is made without the heap, which is what failed.
[[noreturn]] void HeapOverflow() {
  char line[80];
  const int length = std::snprintf(line, sizeof line, "Runtime error %d at %s.\n", kHeapOverflow,
                                   heap_place.load());
  if (length > 0) std::fwrite(line, 1, static_cast<size_t>(length), stderr);
  std::fflush(stderr);
  std::_Exit(kHeapOverflow);
}

// A writing thread that cannot start throws, and where the heap has no room
// for even that exception the run is ended from here: out of memory too.
// Every other end of this kind is the library's own.
[[noreturn]] void OnTerminate() {
  if (crlines::BlockPipeline::Starting()) HeapOverflow();
  usual_terminate();
  std::abort();
}

// From here on no allocation throws: one the heap cannot hold ends the run.
void InstallHeapHandler() {
  std::set_new_handler(HeapOverflow);
  usual_terminate = std::set_terminate(OnTerminate);
}

enum class Request { kConvert, kHelp, kVersion, kRefused };

struct CommandLine {
  Request request = Request::kConvert;
  std::vector<const char*> inputs;  // The files to convert, in order; "-" is standard input.
  std::string refusal;              // Why the command line was refused.
};

// --help and --version stand alone, so that a mistyped command line converts nothing. Every
// other argument that begins with "-", except "-" itself and those after "--", is refused
// rather than taken for a file name, for the same reason.
CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (options_end || arg.size() < 2 || arg[0] != '-') {
      line.inputs.push_back(argv[i]);
    } else if (arg != "--help" && arg != "--version") {
      line.request = Request::kRefused;
      line.refusal = "Unknown option " + std::string(arg);
      return line;
    } else if (argc > 2) {
      line.request = Request::kRefused;
      line.refusal = std::string(arg) + " takes no other argument";
      return line;
    } else {
      line.request = arg == "--help" ? Request::kHelp : Request::kVersion;
    }
  }
  return line;
}

void Complain(const std::string& message) {
  crlines::WriteError(message);
}

void ReportInputError(const char* what, const char* name, const char* reason) {
  Complain(std::string(what) + name + ": " + reason + "\n");
}

// A reader that closed the pipe only wants no more: that ends the copy quietly. Any other
// failed write loses output, which is reported. Returns the exit code.
int ReportWriteError(crlines::HostError error) {
  if (error == 0 || crlines::ReaderGone(error)) return 0;
  Complain("Couldn't write output: " + crlines::ErrorText(error) + "\n");
  return 1;
}

// Standard output is closed and checked before the program ends (see CloseOutput).
int CloseOutput() {
  return ReportWriteError(crlines::CloseOutput());
}

// Copies one input to standard output until it ends or a Ctrl-Z ends the whole input. Each
// block is sent to be written as soon as it is read, so a terminal sees every line at once. A
// read error ends this input: on standard input (name null) as its end does, on a named file
// with a report and *input_failed set. Returns 0, or the error of a failed write, which ends
// the copy: once the output is gone, going on reading would only consume the input for nothing.
int CopyInput(crlines::InputHandle input, const char* name, crlines::TextState* state,
              bool* input_failed, crlines::BlockPipeline* pipeline) {
  while (!state->ended) {
    if (const int error = pipeline->Error()) return error;
    char* const block = pipeline->NextBlock();
    std::string reason;
    const long got = crlines::ReadBlock(input, block, crlines::BlockPipeline::kBlockSize, &reason);
    if (got < 0 && name != nullptr) {
      ReportInputError("Couldn't read input ", name, reason.c_str());
      *input_failed = true;
    }
    if (got <= 0) return 0;
    pipeline->Send(crlines::ConvertBlock(block, static_cast<size_t>(got), state));
  }
  return 0;
}

// Copies one input unless it is the output; name is null for standard input, which is "-" in
// the report. The output's place is looked at only once every block before it is written.
int CopyInputUnlessOutput(crlines::InputHandle input, const char* name, crlines::TextState* state,
                          bool* input_failed, crlines::BlockPipeline* pipeline) {
  if (state->ended) return 0;
  if (const int error = pipeline->Drain()) return error;
  if (crlines::IsTheOutput(input)) {
    ReportInputError("Couldn't open input ", name != nullptr ? name : "-",
                     "Input file is output file");
    *input_failed = true;
    return 0;
  }
  return CopyInput(input, name, state, input_failed, pipeline);
}

// Copies the inputs in order as one text, as if they had been joined: the state goes on from
// one input to the next, so a CR at the end of one file and an LF at the start of the next are
// one line end, and a Ctrl-Z ends the text of all of them. The files after a Ctrl-Z are still
// opened, though not read, so that every name that cannot be opened is reported. An input that
// cannot be opened or read is reported and the others are still converted. Returns the exit
// code.
int ConvertInputs(const std::vector<const char*>& names) {
  crlines::TextState state;
  bool input_failed = false;
  const auto pipeline = std::make_unique<crlines::BlockPipeline>([](const char* data, size_t size) {
    return static_cast<int>(crlines::WriteOutput(data, size));
  });
  int write_error = 0;
  if (names.empty()) {
    write_error = CopyInputUnlessOutput(crlines::StandardInput(), nullptr, &state, &input_failed,
                                        pipeline.get());
  }
  for (const char* name : names) {
    if (write_error != 0) break;
    if (std::string_view(name) == "-") {
      write_error = CopyInputUnlessOutput(crlines::StandardInput(), nullptr, &state, &input_failed,
                                          pipeline.get());
      continue;
    }
    crlines::InputHandle input;
    std::string reason;
    if (!crlines::OpenInput(name, &input, &reason)) {
      ReportInputError("Couldn't open input ", name, reason.c_str());
      input_failed = true;
      continue;
    }
    write_error = CopyInputUnlessOutput(input, name, &state, &input_failed, pipeline.get());
    crlines::CloseInput(input);
  }
  if (const int error = pipeline->Finish(); write_error == 0) write_error = error;
  if (write_error != 0) return ReportWriteError(write_error);
  return CloseOutput() != 0 || input_failed ? 1 : 0;
}

int WriteText(const char* text, size_t size) {
  if (const auto error = crlines::WriteOutput(text, size)) return ReportWriteError(error);
  return CloseOutput();
}

}  // namespace

int main(int argc, char** argv) {
  InstallHeapHandler();
  crlines::PrepareStreams();
  heap_place = "ReadCommandLine";
  const CommandLine line = ReadCommandLine(argc, argv);
  heap_place = "ConvertInputs";
  if (line.request == Request::kRefused) {
    Complain(line.refusal + "\n" + kUsageLine);
    return 1;
  }
  if (!crlines::StandardOutputIsOpen()) {
    Complain(kNoOutputMessage);
    return 1;
  }
  switch (line.request) {
    case Request::kHelp:
      return WriteText(kHelpText, sizeof kHelpText - 1);
    case Request::kVersion:
      return WriteText(kVersionText, sizeof kVersionText - 1);
    default:
      return ConvertInputs(line.inputs);
  }
}
