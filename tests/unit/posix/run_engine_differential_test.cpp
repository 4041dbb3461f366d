// The copy engine against the step engine: generated inputs and command
// lines, each run through both in a child process, must leave the same
// pieces, the same transcript and the same exit code, whether the copy
// moves one piece at a time or several at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "step_engine.h"
#include "test_console.h"
#include "vorn/base/way_out.h"
#include "vorn/console/transcript.h"
#include "vorn/run/break_plan.h"
#include "vorn/run/run.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kBlock = static_cast<int64_t>(kBlockSize);
constexpr int64_t kWindow = static_cast<int64_t>(BreakPlanner::kWindowBytes);

// Where the input and the pieces live: both on disk, both in memory
// (tmpfs), or the input in memory reached through a link from the disk, so
// that the kernel's copy is refused across the file systems.
enum class Storage { kDisk, kMemory, kAcross };

struct Case {
  std::vector<std::string> args;
  std::string data;
  std::vector<int> existing;  // pieces that are there before the run
  Storage storage = Storage::kDisk;
};

struct Outcome {
  int exit_code = -1;
  std::string transcript;
  std::map<std::string, std::string> files;
};

std::string Describe(const Case& c) {
  std::string text = "vorn FOO.BAR";
  for (const std::string& a : c.args) text.append(" ").append(a);
  text.append(" (").append(std::to_string(c.data.size())).append(" bytes, storage ");
  text.append(std::to_string(static_cast<int>(c.storage))).append(", existing");
  for (int n : c.existing) text.append(" ").append(std::to_string(n));
  return text.append(")");
}

void WriteFile(const fs::path& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Writes the input with every page of zeros left as a hole, where the file
// system keeps holes: the copy must give the same pieces as from bytes
// written out.
void WriteWithHoles(const fs::path& name, const std::string& bytes) {
  constexpr std::size_t kPage = 4096;
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  for (std::size_t at = 0; at < bytes.size(); at += kPage) {
    std::string_view page = std::string_view(bytes).substr(at, kPage);
    if (page.find_first_not_of('\0') == std::string_view::npos) continue;
    ASSERT_EQ(pwrite(fd, page.data(), page.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(page.size()));
  }
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  close(fd);
}

std::string ReadFile(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory under `root`, removed with everything in it.
class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& root) {
    std::string pattern = (root / "vorn-engine-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Runs vorn in a child process inside `dir`, with the given copy, and
// collects what it left.
Outcome RunIn(const fs::path& dir, const Case& c, RangeCopier copy_range) {
  fs::path transcript = dir.parent_path() / (dir.filename().string() + ".out");
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    fs::current_path(dir);
    int fd = open(transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ScreenModel screen;
    Transcript renderer(screen, fd);
    testing::FakeKeyboard keyboard;
    Console console(screen, renderer, keyboard);
    std::vector<std::string> args = {"FOO.BAR"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EndRun(RunVorn(console, args, copy_range));
  }
  Outcome out;
  int status = 0;
  waitpid(pid, &status, 0);
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  out.transcript = ReadFile(transcript);
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    out.files[e.path().filename().string()] = ReadFile(e.path());
  }
  return out;
}

fs::path PrepareDir(const fs::path& root, const fs::path& memory, const std::string& name,
                    const Case& c) {
  fs::path dir = root / name;
  fs::create_directory(dir);
  if (c.storage == Storage::kAcross) {
    fs::path input = memory / (name + ".BAR");
    WriteWithHoles(input, c.data);
    fs::create_symlink(input, dir / "FOO.BAR");
  } else {
    WriteWithHoles(dir / "FOO.BAR", c.data);
  }
  for (int n : c.existing) WriteFile(dir / ("FOO." + std::to_string(n)), "old piece");
  return dir;
}

// Every byte as a dollar code, so that no reading of the command line
// changes it.
std::string DollarCodes(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) out += std::string("$") + kHex[ch >> 4] + kHex[ch & 15];
  return out;
}

class CaseMaker {
 public:
  explicit CaseMaker(uint32_t seed) : rng_(seed) {}

  Case Make(int index) {
    Case c;
    c.storage = static_cast<Storage>(index % 3);
    bool big = Pick(10) == 0;
    std::string pattern = Pattern();
    int64_t size = big ? kWindow + Pick(4 * kWindow) : Size();
    int64_t begin = Pick(3) == 0 ? 1 + Pick(std::max<int64_t>(1, size / 3)) : 1;
    c.data = Filler(size, pattern, big);
    PlaceOnEdges(c.data, pattern, begin - 1, big);
    if (begin > 1) c.args.push_back("-B" + std::to_string(begin));
    int64_t end = size;
    if (Pick(4) == 0 && size > 0) {
      end = std::min(size, begin + Pick(size));
      c.args.push_back("-E" + std::to_string(end));
    }
    if (Pick(3) == 0) EndWithPrefix(c.data, pattern, end);
    AddPlan(c, size, big);
    if (pattern != "\r\n" || Pick(3) == 0) c.args.push_back("-N" + DollarCodes(pattern));
    AddFlags(c, big);
    if (Pick(4) == 0) AddHoles(c.data);
    return c;
  }

 private:
  int64_t Pick(int64_t n) { return static_cast<int64_t>(rng_() % static_cast<uint64_t>(n)); }

  std::string Pattern() {
    static const char* const kPatterns[] = {
        "\r\n", "\r\n", "\r", "#:", "aB", "xyz", "ABCDEFGH", "Q"};
    if (Pick(6) != 0) return kPatterns[Pick(std::size(kPatterns))];
    std::string p;
    for (int64_t n = 1 + Pick(5); n > 0; --n) p += "aAbB\r\n#"[Pick(7)];
    return p;
  }

  int64_t Size() {
    switch (Pick(5)) {
      case 0:
        return Pick(kBlock);
      case 1:
        return kBlock * (1 + Pick(6)) + Pick(3) - 1;
      default:
        return Pick(10 * kBlock);
    }
  }

  // Bytes of a small alphabet; in small inputs the string's own bytes, in
  // both cases, come now and then, in big ones never (the string is placed).
  std::string Filler(int64_t size, const std::string& pattern, bool big) {
    std::string plain = big ? "0123456789 .,-" : "ab.x-";
    std::string near = "\r\n#:" + pattern;
    for (char ch : pattern)
      near += static_cast<char>(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch));
    std::string data(static_cast<std::size_t>(size), ' ');
    for (char& ch : data) {
      const std::string& from = !big && Pick(8) == 0 ? near : plain;
      ch = from[Pick(static_cast<int64_t>(from.size()))];
    }
    return data;
  }

  // The string, and its first byte alone, ending at or running over the
  // ends of logical blocks and of the search windows, counted from the
  // range's first byte.
  void PlaceOnEdges(std::string& data, const std::string& pattern, int64_t range_start, bool big) {
    int64_t size = static_cast<int64_t>(data.size());
    int64_t blocks = size / kBlock + 1;
    int64_t count = big ? 40 + Pick(200) : Pick(4);
    std::vector<int64_t> edges;
    for (int64_t k = kWindow; k < size; k += kWindow) edges.push_back(k);
    for (int64_t n = 0; n < count; ++n) edges.push_back(kBlock * (1 + Pick(blocks)));
    for (int64_t edge : edges) {
      int64_t shift = Pick(static_cast<int64_t>(pattern.size()) + 2);
      int64_t at = range_start + edge - shift;
      std::string piece = Pick(3) == 0 ? pattern.substr(0, 1) : pattern;
      if (at < 0 || at + static_cast<int64_t>(piece.size()) > size) continue;
      data.replace(static_cast<std::size_t>(at), piece.size(), piece);
    }
    if (big) {
      for (int64_t n = Pick(30); n > 0; --n) {
        int64_t at = Pick(std::max<int64_t>(1, size - static_cast<int64_t>(pattern.size())));
        data.replace(static_cast<std::size_t>(at), pattern.size(), pattern);
      }
    }
  }

  // The range ends in the first bytes of the string, which a full last
  // block accepts as a match and a shorter one does not.
  void EndWithPrefix(std::string& data, const std::string& pattern, int64_t end) {
    int64_t length = 1 + Pick(static_cast<int64_t>(pattern.size()));
    if (length > end) return;
    data.replace(static_cast<std::size_t>(end - length), static_cast<std::size_t>(length),
                 pattern.substr(0, static_cast<std::size_t>(length)));
  }

  void AddPlan(Case& c, int64_t size, bool big) {
    switch (Pick(big ? 3 : 4)) {
      case 0:
        c.args.push_back("-P" + std::to_string(1 + Pick(12)));
        break;
      case 1: {
        static const int64_t kSizes[] = {1, 2, 100, 4095, 4096, 4097, 8192};
        int64_t s =
            Pick(2) ? kSizes[Pick(std::size(kSizes))] : 1 + Pick(std::max<int64_t>(1, size / 3));
        if (big) s = std::max<int64_t>(s, size / 200);
        c.args.push_back("-S" + std::to_string(s));
        break;
      }
      case 2:
        c.args.push_back("-W");
        break;
      default:
        break;  // the default plan
    }
    switch (Pick(5)) {
      case 0:
        c.args.push_back("-L" + std::to_string(Pick(6)));
        break;
      case 1:
        c.args.push_back("-L" + std::to_string(Pick(3 * kBlock)));
        break;
      case 2:
        c.args.push_back("-L1000000000");
        break;
      default:
        break;
    }
  }

  // Runs of whole pages of zeros, which the input then holds as holes: at
  // its start, in its middle and at its end as they fall.
  void AddHoles(std::string& data) {
    constexpr int64_t kPage = 4096;
    int64_t pages = static_cast<int64_t>(data.size()) / kPage;
    if (pages == 0) return;
    for (int64_t n = 1 + Pick(3); n > 0; --n) {
      int64_t first = Pick(pages);
      int64_t count = 1 + Pick(std::min<int64_t>(pages - first, 64));
      std::fill_n(data.begin() + first * kPage, count * kPage, '\0');
    }
  }

  void AddFlags(Case& c, bool big) {
    if (Pick(4) == 0) c.args.push_back("-X");
    if (Pick(3) == 0) c.args.push_back("-H");
    if (Pick(4) == 0) c.args.push_back("-C");
    if (Pick(3) == 0) c.args.push_back("-Z");
    if (Pick(8) == 0) c.args.push_back("-Q");
    if (!big && Pick(15) == 0) c.args.push_back("-D");
    int first = 1;
    if (Pick(5) == 0) {
      first = static_cast<int>(Pick(2) ? 2 + Pick(20) : 32000);
      c.args.push_back("-G" + std::to_string(first));
    }
    if (Pick(6) == 0) {
      c.args.push_back("-M" + std::to_string(1 + Pick(5)));
    } else {
      c.args.push_back("-M400");
    }
    if (Pick(12) == 0) {
      c.existing.push_back(first + static_cast<int>(Pick(4)));
      if (Pick(2)) c.args.push_back("-T");
    }
    // One piece at a time, or several at once by threads that copy.
    static const int kThreads[] = {1, 2, 8};
    c.args.push_back("--threads=" + std::to_string(kThreads[Pick(std::size(kThreads))]));
  }

  std::mt19937 rng_;
};

// The seed and the number of cases, which a slower build (sanitizers) or a
// longer search may change through the environment.
unsigned long FromEnvironment(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  return text ? std::strtoul(text, nullptr, 10) : otherwise;
}

TEST(CopyEngine, LeavesWhatTheStepEngineLeaves) {
  ScratchDir disk(fs::temp_directory_path());
  ScratchDir memory(fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  CaseMaker maker(static_cast<uint32_t>(FromEnvironment("VORN_ENGINE_SEED", 20261222)));
  const int cases = static_cast<int>(FromEnvironment("VORN_ENGINE_CASES", 1500));
  for (int i = 0; i < cases; ++i) {
    Case c = maker.Make(i);
    fs::path root = (c.storage == Storage::kMemory ? memory : disk).Path() / std::to_string(i);
    fs::create_directory(root);
    Outcome step = RunIn(PrepareDir(root, memory.Path(), "step", c), c, testing::StepCopyRange);
    Outcome fast = RunIn(PrepareDir(root, memory.Path(), "fast", c), c, CopyRange);
    SCOPED_TRACE("case " + std::to_string(i) + ": " + Describe(c));
    ASSERT_EQ(fast.exit_code, step.exit_code);
    ASSERT_EQ(fast.transcript, step.transcript);
    ASSERT_EQ(fast.files.size(), step.files.size());
    for (const auto& [name, bytes] : step.files) {
      ASSERT_TRUE(fast.files.count(name)) << name;
      ASSERT_TRUE(fast.files[name] == bytes) << name << " differs";
    }
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace vorn
