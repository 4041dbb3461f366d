// One call of the object store's client per run, named on the command line,
// for the tests that drive the client against a real store: it prints what
// the call came to ("ok" or the file error with the store's code and
// message) and the call's results, one a line.
//
//   store_probe [--attempts N] [--base-ms M] CALL ARGS...
//
// The store's settings come from the environment, as vorn reads them.
//
// These calls go through the file layer's objects instead of the client:
//
//   store_probe piece BUCKET KEY new|replace STEP...
//     makes a piece object from its steps, in order: bytes:PATH (a local
//     file's bytes written from memory), file:PATH:OFFSET:LENGTH (a local
//     file's range copied in, as the copy threads do, its handle closed
//     after), object:B:K:OFFSET:
//     LENGTH (an object's range copied in), truncate, hold:SECONDS (waits,
//     for a test to end the process), ahead:PATH (made now, ahead of the
//     local file's bytes, which a later bytes: step writes), finish (the
//     object finished: an object made ahead kept), discard (let go of
//     without being made, and the run ends there), then closes it.
//   store_probe temp NAME new|replace PATH keep|discard|hold:SECONDS
//     a temporary file whose target is the object NAME, written with the
//     local file's bytes and committed held, then kept, discarded or held.
//
// An ending signal runs the run's exit cleanups, as vorn's own handler does.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vorn/base/way_out.h"
#include "vorn/fileio/copy.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/temp_file.h"
#include "vorn/objects/object_files.h"
#include "vorn/objects/object_input_stats.h"
#include "vorn/objects/object_output.h"
#include "vorn/objects/s3_client.h"

using namespace vorn;
using namespace vorn::objects;

namespace {

int Usage() {
  std::cerr << "usage: store_probe [--attempts N] [--base-ms M] CALL ARGS...\n";
  return 2;
}

int OpenRead(const std::string& name) {
  int16_t error = 0;
  const int handle = HandleOpen(name, kReadOnly, error);
  if (handle == 0) {
    std::cerr << "store_probe: cannot open " << name << " (error " << error << ")\n";
    std::exit(2);
  }
  return handle;
}

int Report(const StoreOutcome& outcome) {
  if (outcome.ok) {
    std::cout << "ok attempts=" << outcome.attempts << "\n";
    return 0;
  }
  std::cout << "error=" << outcome.error << " status=" << outcome.status
            << " code=" << (outcome.code.empty() ? "-" : outcome.code)
            << " attempts=" << outcome.attempts << "\n"
            << "message=" << outcome.message << "\n";
  return 1;
}

// The steps of "piece" and "temp", split at ':'.
std::vector<std::string> Fields(const std::string& step) {
  std::vector<std::string> fields;
  std::stringstream in(step);
  for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
  return fields;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void OnEndingSignal(int) {
  RunExitCleanup();
  _exit(143);
}

void Hold(const std::string& seconds) {
  std::cout << "holding" << std::endl;
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds.c_str())));
}

int Ended(const char* what, int16_t error) {
  std::cout << what << " error=" << error << "\n";
  if (std::string failure = TakeStoreFailure(); !failure.empty())
    std::cout << "failure=" << failure << "\n";
  return error == 0 ? 0 : 1;
}

// The copy threads' chunk: what one call of the copier moves at most.
constexpr int64_t kChunk = int64_t{8} << 20;

int MakePiece(const std::vector<std::string>& args) {
  if (args.size() < 4) return Usage();
  int16_t error = 0;
  const ObjectName name{args[1], args[2]};
  const int out = CreateOutputObject(name, args[3] == "replace", error);
  if (out == 0) return Ended("create", error);
  for (std::size_t k = 4; k < args.size(); ++k) {
    std::vector<std::string> f = Fields(args[k]);
    if (f[0] == "bytes" && f.size() == 2) {
      std::string bytes = FileBytes(f[1]);
      if (WriteOutputObject(out, bytes.data(), bytes.size(), error) != bytes.size())
        return Ended("write", error);
    } else if (f[0] == "file" && f.size() == 4) {
      const int in = HandleOpen(f[1], kReadOnly, error);
      if (in == 0) return Ended("open", error);
      int64_t at = std::atoll(f[2].c_str());
      const int64_t end = at + std::atoll(f[3].c_str());
      while (at < end) {
        CopyStop stop = CopyStop::kNone;
        int64_t moved = CopyIntoOutputObject(in, at, out, std::min(end - at, kChunk), stop, error);
        if (moved == 0) return Ended("copy", error != 0 ? error : int16_t{-1});
        at += moved;
      }
      // Closed before the piece is, as a copy thread's own handle of the
      // input may be: what is still to be sent is read all the same.
      HandleClose(in, error);
    } else if (f[0] == "object" && f.size() == 5) {
      int64_t at = std::atoll(f[3].c_str());
      const int64_t end = at + std::atoll(f[4].c_str());
      for (; at < end; at += kChunk) {
        error = AppendObjectRange(out, {f[1], f[2]}, at, std::min(end - at, kChunk));
        if (error != 0) return Ended("copy", error);
      }
    } else if (f[0] == "truncate") {
      TruncateOutputObject(out, error);
      if (error != 0) return Ended("truncate", error);
    } else if (f[0] == "hold" && f.size() == 2) {
      Hold(f[1]);
    } else if (f[0] == "ahead" && f.size() == 2) {
      std::string bytes = FileBytes(f[1]);
      const bool made = FinishOutputObjectAhead(out, bytes.data(), bytes.size(), error);
      std::cout << "made=" << made << "\n";
      if (error != 0) return Ended("ahead", error);
    } else if (f[0] == "finish") {
      FinishOutputObject(out, error);
      if (error != 0) return Ended("finish", error);
    } else if (f[0] == "discard") {
      DiscardOutputObject(out);
      return Ended("discard", 0);
    } else {
      return Usage();
    }
  }
  std::cout << "size=" << OutputObjectSize(out) << "\n";
  CloseOutputObject(out, error);
  return Ended("close", error);
}

int PutTemp(const std::vector<std::string>& args) {
  if (args.size() != 5) return Usage();
  TempFile temp;
  int16_t error = temp.Create(args[1]);
  if (error != 0) return Ended("create", error);
  std::string bytes = FileBytes(args[3]);
  if (HandleWriteAll(temp.handle(), bytes.data(), bytes.size(), error) != bytes.size())
    return Ended("write", error);
  error = temp.CommitHeld(args[2] == "replace");
  if (error != 0) return Ended("commit", error);
  if (args[4] == "keep") {
    temp.Keep();
  } else if (args[4] == "discard") {
    temp.Discard();
  } else if (args[4].rfind("hold:", 0) == 0) {
    Hold(args[4].substr(5));
  }
  return Ended("done", 0);
}

// The object read through the file layer, as the run reads its input: on
// `threads` threads at once, each reading its share of chunks of many sizes
// at their offsets (half of them through a handle of their own), written at
// the same offsets of OUTFILE; and read again in order with HandleRead into
// OUTFILE.seq. Prints the requests and bytes the reads cost.
int ReadObject(const std::string& name, const std::string& out, int threads) {
  int16_t error = 0;
  const int handle = HandleOpen(name, kReadOnly, error);
  if (handle == 0) {
    std::cout << "error=" << error << "\nmessage=" << TakeStoreFailure() << "\n";
    return 1;
  }
  const int64_t size = HandleSeek(handle, Real(), kOriginEnd, error).Trunc64("probe");
  const int fd = open(out.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  struct Chunk {
    int64_t offset, size;
  };
  std::vector<Chunk> chunks;
  const int64_t sizes[] = {1, 4096, 70000, 1 << 20, 3 << 20, 513, 65536, 200000};
  for (int64_t at = 0, k = 0; at < size; ++k) {
    const int64_t n = sizes[k % 8];
    chunks.push_back({at, n});
    at += n;
  }
  std::vector<std::thread> workers;
  std::vector<int16_t> errors(static_cast<std::size_t>(threads), 0);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      int16_t& e = errors[static_cast<std::size_t>(t)];
      const int own = t % 2 == 1 ? DuplicateInputObject(handle, e) : handle;
      std::vector<char> buffer(4 << 20);
      for (std::size_t k = static_cast<std::size_t>(t); k < chunks.size() && e == 0;
           k += static_cast<std::size_t>(threads)) {
        const std::size_t got = HandleReadAt(own, chunks[k].offset, buffer.data(),
                                             static_cast<std::size_t>(chunks[k].size), e);
        if (e == 0 && pwrite(fd, buffer.data(), got, chunks[k].offset) != static_cast<ssize_t>(got))
          e = kWriteFault;
      }
      int16_t ignored = 0;
      if (own != handle && own != 0) HandleClose(own, ignored);
    });
  }
  for (std::thread& w : workers) w.join();
  close(fd);
  for (int16_t e : errors) {
    if (e != 0) {
      std::cout << "error=" << e << "\nmessage=" << TakeStoreFailure() << "\n";
      return 1;
    }
  }
  // In order, through the handle's position.
  const int seq = open((out + ".seq").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  HandleSeek(handle, Real(), kOriginStart, error);
  std::vector<char> buffer(60000);
  for (;;) {
    uint16_t got = 0;
    HandleRead(handle, buffer.data(), 60000, got, error);
    if (error != 0 || got == 0 || write(seq, buffer.data(), got) != got) break;
  }
  close(seq);
  HandleClose(handle, error);
  const InputObjectStats stats = InputObjectTraffic();
  std::cout << "ok size=" << size << "\nrequests=" << stats.requests << "\nbytes=" << stats.bytes
            << "\n";
  return error == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The ending's own process is this program, as it is vorn for a run.
  if (RunEndHeldUploads(argc, argv)) return 0;
  std::vector<std::string> args(argv + 1, argv + argc);
  RetryPolicy retry;
  while (args.size() >= 2 && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--attempts") {
      retry.attempts = std::atoi(args[1].c_str());
    } else if (args[0] == "--base-ms") {
      retry.base = std::chrono::milliseconds(std::atoi(args[1].c_str()));
    } else {
      return Usage();
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  signal(SIGTERM, OnEndingSignal);
  if (!args.empty() && args[0] == "piece") {
    // However it ends, as the run's own ending does: what is held is ended.
    const int code = MakePiece(args);
    RunExitCleanup();
    return code;
  }
  if (!args.empty() && args[0] == "temp") return PutTemp(args);
  if (args.size() < 3) return Usage();
  StoreSettings settings;
  std::string detail;
  if (ReadStoreSettings(settings, detail) != SettingsProblem::kNone) {
    std::cerr << "store_probe: the store's settings cannot be read: " << detail << "\n";
    return 2;
  }
  HttpSettings http;
  http.low_speed_seconds = 5;
  S3Client client(std::move(settings), http, retry);
  const std::string& call = args[0];
  const std::string& bucket = args[1];
  const std::string& key = args[2];
  auto arg = [&](std::size_t n) -> const std::string& {
    if (n >= args.size()) std::exit(Usage());
    return args[n];
  };
  auto number = [&](std::size_t n) { return std::stoll(arg(n)); };

  if (call == "read-object") {  // read-object B K OUTFILE THREADS
    return ReadObject("s3://" + bucket + "/" + key, arg(3), static_cast<int>(number(4)));
  }
  if (call == "head-bucket") {
    return Report(client.HeadBucket(bucket));
  }
  if (call == "head") {
    ObjectHead head;
    const StoreOutcome outcome = client.HeadObject(bucket, key, head);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "size=" << head.size << "\netag=" << head.etag << "\n";
    return code;
  }
  if (call == "get") {  // get B K FIRST LAST OUTFILE
    const int fd = open(arg(5).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    close(fd);
    int16_t error = 0;
    const int handle = HandleOpen(arg(5), 1, error);
    int64_t received = 0;
    const StoreOutcome outcome =
        client.GetObjectRange(bucket, key, number(3), number(4), handle, 0, received);
    HandleClose(handle, error);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "received=" << received << "\n";
    return code;
  }
  if (call == "put") {  // put B K FILE OFFSET LENGTH md5|sha256 [if-none-match]
    const int handle = OpenRead(arg(3));
    std::string etag;
    const StoreOutcome outcome =
        client.PutObject(bucket, key, RequestBody::FileRange(handle, number(4), number(5)),
                         arg(6) == "sha256" ? BodyChecksum::kSha256 : BodyChecksum::kMd5,
                         args.size() > 7 && args[7] == "if-none-match", etag);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "etag=" << etag << "\n";
    return code;
  }
  if (call == "create") {
    std::string upload_id;
    const StoreOutcome outcome = client.CreateMultipartUpload(bucket, key, upload_id);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "upload=" << upload_id << "\n";
    return code;
  }
  if (call == "part") {  // part B K ID N FILE OFFSET LENGTH
    const int handle = OpenRead(arg(5));
    std::string etag;
    const StoreOutcome outcome =
        client.UploadPart(bucket, key, arg(3), static_cast<int>(number(4)),
                          RequestBody::FileRange(handle, number(6), number(7)), etag);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "etag=" << etag << "\n";
    return code;
  }
  if (call == "copy-part") {  // copy-part B K ID N SOURCE_BUCKET SOURCE_KEY FIRST LAST
    std::string etag;
    const StoreOutcome outcome =
        client.UploadPartCopy(bucket, key, arg(3), static_cast<int>(number(4)), arg(5), arg(6),
                              number(7), number(8), etag);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "etag=" << etag << "\n";
    return code;
  }
  if (call == "complete") {  // complete B K ID [if-none-match] N=ETAG...
    std::vector<CompletedPart> parts;
    bool if_none_match = false;
    for (std::size_t n = 4; n < args.size(); ++n) {
      if (args[n] == "if-none-match") {
        if_none_match = true;
        continue;
      }
      const std::size_t equals = args[n].find('=');
      parts.push_back({std::atoi(args[n].substr(0, equals).c_str()), args[n].substr(equals + 1)});
    }
    std::string etag;
    const StoreOutcome outcome =
        client.CompleteMultipartUpload(bucket, key, arg(3), parts, if_none_match, etag);
    const int code = Report(outcome);
    if (outcome.ok) std::cout << "etag=" << etag << "\n";
    return code;
  }
  if (call == "abort") {
    return Report(client.AbortMultipartUpload(bucket, key, arg(3)));
  }
  if (call == "uploads") {  // uploads B PREFIX
    std::vector<OpenUpload> uploads;
    const StoreOutcome outcome = client.ListMultipartUploads(bucket, key, uploads);
    const int code = Report(outcome);
    for (const OpenUpload& upload : uploads) {
      std::cout << "upload " << upload.key << " " << upload.upload_id << "\n";
    }
    return code;
  }
  if (call == "list") {  // list B PREFIX
    std::vector<ListedObject> objects;
    const StoreOutcome outcome = client.ListObjects(bucket, key, objects);
    const int code = Report(outcome);
    for (const ListedObject& object : objects) {
      std::cout << "object " << object.key << " " << object.size << "\n";
    }
    return code;
  }
  return Usage();
}
