// The line that shows how far a check is: when it is drawn, how a shorter
// text covers a longer one, and how it is erased.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>

#include "vorn/console/progress_line.h"

namespace vorn {
namespace {

// The bytes of a line as the parts that make it, appended in order.
std::string Joined(std::initializer_list<std::string_view> parts) {
  // The result owns its bytes, so the parts need only last for the call; temporaries such as
  // std::string(35, ' ') do.
  std::string bytes;
  for (std::string_view part : parts) bytes.append(part);
  return bytes;
}

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Global because Capture is a plain function with no state of its own; SetUp empties it so that no
// test sees another's bytes.
std::string written;
void Capture(const char* bytes, std::size_t size) {
  written.append(bytes, size);
}

class ProgressLineTest : public ::testing::Test {
 protected:
  void SetUp() override { written.clear(); }
  // The clock reads now_ at each call, so a test moves time by assigning now_, without sleeping.
  ProgressLine line_{[this] { return now_; }, Capture};
  TimePoint now_{};
};

TEST_F(ProgressLineTest, DueOnlyAfterHalfASecondAndThenAtMostTenTimesASecond) {
  line_.Begin(true);
  // {milliseconds since the check began, due}
  const struct {
    int at;
    bool due;
  } steps[] = {{0, false},  {250, false}, {500, false}, {501, true},  {550, false},  {600, false},
               {601, true}, {700, false}, {701, true},  {1500, true}, {1599, false}, {1600, true}};
  // No Draw comes between the calls, so a true Due itself starts the next wait: after 501, 600 is
  // only 99 ms on and 601 is due.
  for (const auto& step : steps) {
    now_ = TimePoint{} + milliseconds(step.at);
    EXPECT_EQ(line_.Due(), step.due) << step.at << " ms";
  }
}

TEST_F(ProgressLineTest, NeverDueNorDrawnWhenNotShown) {
  line_.Begin(false);
  for (int at : {0, 501, 2000, 60000}) {
    now_ = TimePoint{} + milliseconds(at);
    EXPECT_FALSE(line_.Due()) << at;
  }
  // Draw is called although Due said no, which shows that it checks for itself whether the line is
  // shown.
  line_.Draw("Checking BIG.1   1 of 2 bytes (50%)");
  line_.Erase();
  EXPECT_EQ(written, "");
}

TEST_F(ProgressLineTest, ADrawReplacesTheLineAndBlanksWhatALongerOneLeft) {
  line_.Begin(true);
  line_.Draw("Checking BIG.9   900 of 1000 bytes (90%)");
  EXPECT_EQ(written, "\rChecking BIG.9   900 of 1000 bytes (90%)");
  written.clear();
  const std::string longer = "Checking BIG.10   1000 of 1000 bytes (100%)";
  line_.Draw(longer);
  EXPECT_EQ(written, Joined({"\r", longer}));
  written.clear();
  line_.Draw("short");
  // "short" covers 5 of the 43 columns, so 38 spaces blank the rest; the second write leaves the
  // cursor right after the text.
  EXPECT_EQ(written, Joined({"\rshort", std::string(longer.size() - 5, ' '), "\rshort"}));
}

TEST_F(ProgressLineTest, EraseBlanksTheLineOnceAndLeavesTheCursorAtItsStart) {
  line_.Begin(true);
  line_.Erase();
  EXPECT_EQ(written, "") << "nothing drawn, nothing to erase";
  line_.Draw("Joining BIG.1   5 of 10 bytes (50%)");
  written.clear();
  line_.Erase();
  // The drawn text is 35 characters long, and exactly that many are blanked.
  EXPECT_EQ(written, Joined({"\r", std::string(35, ' '), "\r"}));
  written.clear();
  line_.Erase();
  EXPECT_EQ(written, "");
}

TEST_F(ProgressLineTest, ALongTextIsCutSoThatTheLineNeverWraps) {
  line_.Begin(true);
  std::string name(200, 'N');
  line_.Draw("Checking " + name);
  ASSERT_EQ(written.size(), 1 + ProgressLine::kWidest);
  EXPECT_EQ(written, Joined({"\r", ("Checking " + name).substr(0, ProgressLine::kWidest)}));
  written.clear();
  line_.Erase();
  // The blanks match the cut width, not the 209 characters asked for, so erasing cannot wrap
  // either.
  EXPECT_EQ(written, Joined({"\r", std::string(ProgressLine::kWidest, ' '), "\r"}));
}

}  // namespace
}  // namespace vorn
