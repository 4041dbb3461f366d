// Error reporting: ReportDosError, CheckIO's table and screen, FileExists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/unit/fileio_test_dir.h"
#include "tests/unit/test_console.h"
#include "vorn/fileio/errors.h"
#include "vorn/fileio/handles.h"
#include "vorn/fileio/textfile.h"
#include "vorn/objects/object_files.h"

namespace vorn {
namespace {

using testing::InDirectory;
using testing::TestDir;

// Shows what a run left on the screen when it ends: every row, the cursor
// and where the bell sounded, on one line of standard error, where a death
// test can see it after the run has exited.
class ScreenOnExit : public Renderer {
 public:
  explicit ScreenOnExit(const ScreenModel& screen) : screen_(screen) {}
  void Bell() override {
    // The cursor and the two bottom rows are noted at the moment of the bell, since later output
    // changes both. A bell at column 1 of row 25 with both rows blank is kept as "1,25,cleared;".
    bells_ += std::to_string(screen_.WhereX()) + "," + std::to_string(screen_.WhereY());
    bells_ += screen_.RowBlank(24) && screen_.RowBlank(25) ? ",cleared;" : ",not cleared;";
  }
  void Finish() override {
    std::string text;
    // Each row's text is closed by the slash that starts the next field, so a pattern can prove a
    // row empty: "/row22=/row23=" leaves no room for text on row 22.
    for (int row = 1; row <= kScreenRows; ++row)
      text += "/row" + std::to_string(row) + "=" + screen_.RowText(row);
    text += "/cursor=" + std::to_string(screen_.WhereX()) + "," + std::to_string(screen_.WhereY());
    text += "/bells=" + bells_ + "/\n";
    std::fputs(text.c_str(), stderr);
  }

 private:
  const ScreenModel& screen_;
  std::string bells_;
};

struct ExitConsole {
  // Members are built in the order they are declared, and the renderer and the console take the
  // screen when they are built, so the screen has to come first.
  ScreenModel screen;
  ScreenOnExit renderer{screen};
  testing::FakeKeyboard keyboard;
  Console console{screen, renderer, keyboard};

  void FillRows();
};

// "row N" and then x up to column 79 (a character in column 80 would move
// the cursor on, and scroll the bottom row).
std::string Xs(int row) {
  std::string text = "row " + std::to_string(row);
  // Row 5 starts with five characters and gets 74 x's, row 10 starts with six and gets 73, so both
  // end in column 79.
  return text + std::string(kScreenCols - 1 - text.size(), 'x');
}

void ExitConsole::FillRows() {
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.GotoXY(1, row);
    screen.Write(Xs(row));
  }
}

// Numbers just outside the known runs, such as 1, 7, 18, 99 and 107, must fall through to the
// general text. There two blanks precede a number right-aligned to three places: 1 shows after
// four blanks, 107 after two, and 1000, wider than the field, is still printed whole.
TEST(IOResultMessage, EveryEntryOfTheTableAndTheRest) {
  struct Case {
    int16_t result;
    std::string message;
  };
  const Case cases[] = {
      {2, "File not found"},
      {3, "Path not found"},
      {4, "Too many files open"},
      {5, "File access denied"},
      {6, "Invalid file handle"},
      {12, "Invalid file access code"},
      {15, "Invalid drive number"},
      {16, "Cannot remove current directory"},
      {17, "Cannot rename across drives"},
      {100, "Disk read error"},
      {101, "Disk write error"},
      {102, "File not assigned"},
      {103, "File not open"},
      {104, "File not open for input"},
      {105, "File not open for output"},
      {106, "Invalid numeric format"},
      {1, "Unknown I/O error:    1"},
      {7, "Unknown I/O error:    7"},
      {18, "Unknown I/O error:   18"},
      {99, "Unknown I/O error:   99"},
      {107, "Unknown I/O error:  107"},
      {150, "Unknown I/O error:  150"},
      {1000, "Unknown I/O error:  1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(IOResultMessage(c.result), c.message);
  }
}

TEST(CheckIO, NoPendingResultReturnsAndChangesNothing) {
  testing::TestConsole con;
  // The pending result outlives a single test, so it is taken here first; otherwise CheckIO could
  // end the run over another test's failure.
  IOResult();
  con.console.GotoXY(5, 24);
  con.console.Write("kept");
  CheckIO(con.console);
  EXPECT_EQ(con.screen.RowText(24), "    kept");
  EXPECT_EQ(con.screen.WhereY(), 24);
}

// The message starts on the cleared bottom row after the bell, and each
// line end scrolls: message on row 23, "Terminating program" on row 24.
TEST(CheckIODeathTest, ReportsAtTheBottomWithTheBell) {
  TestDir dir;
  // The statement runs in a child process, which CheckIO ends with the pending result as its exit
  // code. With rows 24 and 25 cleared, the two line ends scroll twice: row 23's x's arrive on row
  // 21 and the blank row 24 on row 22. The cursor starts at 10,5 to show that the report does not
  // depend on where it was.
  EXPECT_EXIT(
      {
        ExitConsole con;
        con.FillRows();
        con.screen.GotoXY(10, 5);
        TextFile file;
        file.Open(dir / "missing.txt");
        CheckIO(con.console);
      },
      ::testing::ExitedWithCode(kFileNotFound),
      "/row21=" + Xs(23) +
          "/row22=/row23=File not found/row24=Terminating program/row25=/cursor=1,25"
          "/bells=1,25,cleared;/");
}

TEST(CheckIODeathTest, ExitCodeIsTheResult) {
  TestDir dir;
  dir.MakeDirectory("folder");
  struct Case {
    std::string name;
    int16_t result;
    std::string message;
  };
  const Case cases[] = {
      {"missing", kFileNotFound, "File not found"},
      {"nodir/missing", kPathNotFound, "Path not found"},
      {"folder", kAccessDenied, "File access denied"},
  };
  // Each name fails to open for a different reason. Opening leaves the result pending without
  // ending the run, and CheckIO turns it into both the message and the exit code.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          ExitConsole con;
          TextFile file;
          file.Open(dir / c.name);
          CheckIO(con.console);
        },
        ::testing::ExitedWithCode(c.result), "/row23=" + c.message + "/row24=Terminating");
  }
  // A result can also come from using a file that was never opened: asking for its end is enough
  // to leave one pending.
  EXPECT_EXIT(
      {
        ExitConsole con;
        TextFile never_opened;
        never_opened.Eof();
        CheckIO(con.console);
      },
      ::testing::ExitedWithCode(kFileNotOpen), "/row23=File not open/");
}

TEST(ReportDosError, ZeroReturnsAndWritesNothing) {
  testing::TestConsole con;
  ReportDosError(con.console, 0);
  EXPECT_EQ(con.screen.LastNonBlankRow(), 0);
  EXPECT_EQ(con.screen.WhereX(), 1);
}

// Unlike CheckIO, this report has its own shorter wording, such as "Access denied", and shows a
// number without a text as "DOS error 12". A process's exit status holds eight bits, in which 256
// would read as 0, or success, so 256 is expected to exit with 255 while the message keeps the
// full number.
TEST(ReportDosErrorDeathTest, MessageAtTheCursorAndTheNumberAsExitCode) {
  struct Case {
    int16_t n;
    std::string message;
    int exit_code;
  };
  const Case cases[] = {
      {kFileNotFound, "File not found", 2},
      {kPathNotFound, "Path not found", 3},
      {kTooManyOpenFiles, "Too many files open", 4},
      {kAccessDenied, "Access denied", 5},
      {kInvalidHandle, "Invalid handle", 6},
      {kInvalidAccessCode, "DOS error 12", 12},
      {kSeekError, "Seek error", 25},
      {kWriteFault, "Write fault", 29},
      {kReadFault, "Read fault", 30},
      {kGeneralFailure, "General failure", 31},
      {256, "DOS error 256", 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Row 10 is emptied and the cursor put in column 30, so the message follows 29 blanks. Rows
    // 11, 24 and 25 keep their x's and the list of bells is empty: nothing scrolls, is cleared or
    // rings.
    EXPECT_EXIT(
        {
          ExitConsole con;
          con.FillRows();
          con.screen.GotoXY(1, 10);
          con.screen.ClearEol();
          con.screen.GotoXY(30, 10);
          ReportDosError(con.console, c.n);
        },
        ::testing::ExitedWithCode(c.exit_code),
        "/row10=" + std::string(29, ' ') + c.message + "/row11=" + Xs(11) + "/.*/row24=" + Xs(24) +
            "/row25=" + Xs(25) + "/cursor=1,11/bells=/");
  }
}

// An object call's failure is noted for the report: the store's own words
// follow the error's line, once, on standard error (before the screen the
// ending shows); an error with none noted adds nothing there.
TEST(ReportDosErrorDeathTest, TheStoresOwnWordsOnStandardError) {
  const std::string words = "The object store answered: NoSuchBucket: no such bucket";
  EXPECT_EXIT(
      {
        ExitConsole con;
        objects::NoteStoreProblem(words);
        ReportDosError(con.console, kPathNotFound);
      },
      ::testing::ExitedWithCode(3), "^" + words + "\n/row1=Path not found/row2=/");
  EXPECT_EXIT(
      {
        ExitConsole con;
        ReportDosError(con.console, kGeneralFailure);
      },
      ::testing::ExitedWithCode(31), "^/row1=General failure/row2=/");
  // Taken by the report: a second error finds none.
  objects::NoteStoreProblem(words);
  EXPECT_EQ(objects::TakeStoreFailure(), words);
  EXPECT_EQ(objects::TakeStoreFailure(), "");
}

class FileExistsTest : public ::testing::Test {
 protected:
  // A failed opening leaves a result pending before each test; FileExists
  // must not leave one behind, whatever it answers.
  void SetUp() override {
    TextFile file;
    file.Open(dir / "no such file");
  }
  void TearDown() override { EXPECT_EQ(IOResult(), 0); }
  TestDir dir;
};

TEST_F(FileExistsTest, WritableFilesOnly) {
  dir.Write("writable", "x");
  dir.Write("sub/Params.Txt", "x");
  std::string locked = dir.Write("readonly", "x");
  chmod(locked.c_str(), 0444);
  dir.MakeDirectory("folder");
  std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string name;
    bool exists;
  };
  // The last name is ten bytes long with a zero byte after "writable". Cut off at that byte it
  // would name the existing file and wrongly answer true.
  const Case cases[] = {
      {"writable", true},  {"WRITABLE", true}, {"SUB\\PARAMS.TXT", true},
      {"fifo", true},      {"missing", false}, {"nodir/missing", false},
      {"readonly", false}, {"folder", false},  {std::string("writable\0x", 10), false},
  };
  // The names are relative, so they are looked up from the test directory, including the one with
  // a backslash and another case.
  InDirectory here(dir.Path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(c.name), c.exists);
  }
}

TEST_F(FileExistsTest, EmptyNameIsStandardInput) {
  EXPECT_TRUE(FileExists(""));
}

}  // namespace
}  // namespace vorn
