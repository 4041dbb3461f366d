// crlines: copies its input to standard output, ending every line with a single CR.

// The input is the files named on the command line, in order, read as one text ("-" names
// standard input), or standard input when no file is named. The conversion itself is in
// convert.cpp; this file holds the command line, the streams and the failure reports.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crlines/convert.h"
#include "crlines/pipeline.h"

namespace {

constexpr char kVersionText[] = "crlines 3.0\n";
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

// Standard output can only be used when it is an open descriptor.
bool StandardOutputIsOpen() {
  return fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

// A standard stream may have been left in non-blocking mode by whoever shares it; waiting for it
// keeps such a stream from being taken for ended or failed. Returns false when the wait fails.
bool WaitUntilReady(int fd, short events) {
  pollfd entry = {fd, events, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool IsWouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// Reads the next block of fd. Returns the number of bytes read, 0 at the end of the input, or
// -1 with errno set after a read error.
ssize_t ReadBlock(int fd, char* buf, size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buf, size);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (IsWouldBlock(errno) && WaitUntilReady(fd, POLLIN)) continue;
    return -1;
  }
}

// Writes all of buf to fd, resuming after short writes. Returns 0, or the error of the write
// that failed: a write after a short one is what reports a full disk or a file size limit.
int WriteAll(int fd, const char* buf, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, buf, size);
    if (put > 0) {
      buf += put;
      size -= static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && IsWouldBlock(errno) && WaitUntilReady(fd, POLLOUT)) continue;
    return put < 0 ? errno : EIO;
  }
  return 0;
}

// A message on standard error is the last thing the program can do about a failure, so a
// failure to write it is not looked at.
void Complain(const std::string& message) {
  WriteAll(STDERR_FILENO, message.data(), message.size());
}

void ReportInputError(const char* what, const char* name, const char* reason) {
  Complain(std::string(what) + name + ": " + reason + "\n");
}

// A reader that closed the pipe only wants no more: that ends the copy quietly. Any other
// failed write loses output, which is reported. Returns the exit code.
int ReportWriteError(int error) {
  if (error == 0 || error == EPIPE) return 0;
  Complain(std::string("Couldn't write output: ") + strerror(error) + "\n");
  return 1;
}

// Some systems report a failed write of data they held back only at the close, so standard
// output is closed and checked before the program ends. An interrupted close has closed the
// descriptor all the same.
int CloseOutput() {
  if (close(STDOUT_FILENO) == 0 || errno == EINTR) return 0;
  return ReportWriteError(errno);
}

// Opens a named input, or returns -1 after reporting why it cannot be read. A directory can be
// opened but not read, so it counts as a file that cannot be opened.
int OpenInput(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ReportInputError("Couldn't open input ", name, strerror(errno));
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    ReportInputError("Couldn't open input ", name, strerror(EISDIR));
    return -1;
  }
  return fd;
}

// Copies one input to standard output until it ends or a Ctrl-Z ends the whole input. Each
// block is sent to be written as soon as it is read, so a terminal sees every line at once. A
// read error ends this input: on standard input (name null) as its end does, on a named file
// with a report and *input_failed set. Returns 0, or the error of a failed write, which ends
// the copy: once the output is gone, going on reading would only consume the input for nothing.
int CopyInput(int fd, const char* name, crlines::TextState* state, bool* input_failed,
              crlines::BlockPipeline* pipeline) {
  while (!state->ended) {
    if (const int error = pipeline->Error()) return error;
    char* const block = pipeline->NextBlock();
    const ssize_t got = ReadBlock(fd, block, crlines::BlockPipeline::kBlockSize);
    if (got < 0 && name != nullptr) {
      ReportInputError("Couldn't read input ", name, strerror(errno));
      *input_failed = true;
    }
    if (got <= 0) return 0;
    pipeline->Send(crlines::ConvertBlock(block, static_cast<size_t>(got), state));
  }
  return 0;
}

// A regular file that is also standard output, read from a place the output has not passed
// yet (or appended to, as with >>), would have its own converted bytes read back into it: with
// no LF dropped, the copy would never end. Such an input is refused, as the output's bytes
// could only be lost.
bool IsTheOutput(int fd) {
  struct stat input, output;
  if (fstat(fd, &input) != 0 || fstat(STDOUT_FILENO, &output) != 0) return false;
  if (!S_ISREG(input.st_mode) || input.st_dev != output.st_dev || input.st_ino != output.st_ino) {
    return false;
  }
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  return input.st_size > 0 &&
         ((flags != -1 && (flags & O_APPEND)) || lseek(STDOUT_FILENO, 0, SEEK_CUR) < input.st_size);
}

// Copies one input unless it is the output; name is null for standard input, which is "-" in
// the report. The output's place is looked at only once every block before it is written.
int CopyInputUnlessOutput(int fd, const char* name, crlines::TextState* state, bool* input_failed,
                          crlines::BlockPipeline* pipeline) {
  if (state->ended) return 0;
  if (const int error = pipeline->Drain()) return error;
  if (IsTheOutput(fd)) {
    ReportInputError("Couldn't open input ", name != nullptr ? name : "-",
                     "Input file is output file");
    *input_failed = true;
    return 0;
  }
  return CopyInput(fd, name, state, input_failed, pipeline);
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
  const auto pipeline = std::make_unique<crlines::BlockPipeline>(
      [](const char* data, size_t size) { return WriteAll(STDOUT_FILENO, data, size); });
  int write_error = 0;
  if (names.empty()) {
    write_error =
        CopyInputUnlessOutput(STDIN_FILENO, nullptr, &state, &input_failed, pipeline.get());
  }
  for (const char* name : names) {
    if (write_error != 0) break;
    if (std::string_view(name) == "-") {
      write_error =
          CopyInputUnlessOutput(STDIN_FILENO, nullptr, &state, &input_failed, pipeline.get());
      continue;
    }
    const int fd = OpenInput(name);
    if (fd < 0) {
      input_failed = true;
      continue;
    }
    write_error = CopyInputUnlessOutput(fd, name, &state, &input_failed, pipeline.get());
    close(fd);
  }
  if (const int error = pipeline->Finish(); write_error == 0) write_error = error;
  if (write_error != 0) return ReportWriteError(write_error);
  return CloseOutput() != 0 || input_failed ? 1 : 0;
}

int WriteText(const char* text, size_t size) {
  if (const int error = WriteAll(STDOUT_FILENO, text, size)) return ReportWriteError(error);
  return CloseOutput();
}

}  // namespace

// A closed pipe or a file size limit must show as a failed write rather than kill the program,
// so the signals for them are ignored.
int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  const CommandLine line = ReadCommandLine(argc, argv);
  if (line.request == Request::kRefused) {
    Complain(line.refusal + "\n" + kUsageLine);
    return 1;
  }
  if (!StandardOutputIsOpen()) {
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
