// crlines' overlapped copy: blocks reach the writer whole and in order, the same bytes as the
// plain conversion, and a failed write stops the writing and is reported.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "crlines/convert.h"
#include "crlines/pipeline.h"
#include "crlines_model.h"

namespace crlines {
namespace {

// Sends the input through the pipeline in reads of sizes drawn from rng, converting each, as
// crlines reads a pipe or a file.
void SendConverted(const std::string& input, std::mt19937* rng, BlockPipeline* pipeline) {
  std::uniform_int_distribution<size_t> read_size(0, BlockPipeline::kBlockSize);
  TextState state;
  for (size_t at = 0; at < input.size() && !state.ended;) {
    char* const block = pipeline->NextBlock();
    const size_t size = std::min(read_size(*rng), input.size() - at);
    std::copy_n(input.data() + at, size, block);
    at += size;
    pipeline->Send(ConvertBlock(block, size, &state));
  }
}

// Text of random lines with every kind of line end, and now and then a Ctrl-Z.
std::string RandomText(std::mt19937* rng, size_t size) {
  const std::string pieces[] = {"\r\n", "\n", "\r", "line of text ", "x", std::string(1, kCtrlZ)};
  std::discrete_distribution<int> pick({4, 4, 1, 20, 10, 0.01});
  std::string text;
  while (text.size() < size) text += pieces[pick(*rng)];
  return text;
}

TEST(BlockPipeline, WritesTheSameBytesAsThePlainConversion) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 40; ++round) {
    const std::string input =
        RandomText(&rng, std::uniform_int_distribution<size_t>(0, 3 << 20)(rng));
    std::string written;
    std::mt19937 writer_rng(round);
    {
      BlockPipeline pipeline([&](const char* data, size_t size) {
        // A writer that sometimes lags, so that the ring fills up and the reader waits.
        if (writer_rng() % 4 == 0) std::this_thread::yield();
        written.append(data, size);
        return 0;
      });
      SendConverted(input, &rng, &pipeline);
      ASSERT_EQ(pipeline.Finish(), 0);
    }
    ASSERT_EQ(written, testing::PlainConversion(input)) << "round " << round;
  }
}

TEST(BlockPipeline, DrainWaitsForEveryBlockSent) {
  std::mutex lock;
  size_t written = 0;
  BlockPipeline pipeline([&](const char*, size_t size) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> hold(lock);
    written += size;
    return 0;
  });
  for (int i = 0; i < 20; ++i) {
    pipeline.NextBlock();
    pipeline.Send(1000);
  }
  EXPECT_EQ(pipeline.Drain(), 0);
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(written, 20000u);
}

TEST(BlockPipeline, AFailedWriteEndsTheWritingAndIsReported) {
  int calls = 0;
  std::string written;
  BlockPipeline pipeline([&](const char* data, size_t size) {
    if (++calls == 3) return ENOSPC;
    written.append(data, size);
    return 0;
  });
  for (char c = 'a'; c < 'a' + 12; ++c) {
    *pipeline.NextBlock() = c;
    pipeline.Send(1);
  }
  EXPECT_EQ(pipeline.Drain(), ENOSPC);
  EXPECT_EQ(pipeline.Error(), ENOSPC);
  EXPECT_EQ(pipeline.Finish(), ENOSPC);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(written, "ab");
}

TEST(BlockPipeline, AnEmptyBlockIsNotSentAndStaysTheNextToFill) {
  std::string written;
  BlockPipeline pipeline([&](const char* data, size_t size) {
    written.append(data, size);
    return 0;
  });
  char* const block = pipeline.NextBlock();
  pipeline.Send(0);
  ASSERT_EQ(pipeline.NextBlock(), block);
  block[0] = 'z';
  pipeline.Send(1);
  EXPECT_EQ(pipeline.Finish(), 0);
  EXPECT_EQ(written, "z");
}

}  // namespace
}  // namespace crlines
