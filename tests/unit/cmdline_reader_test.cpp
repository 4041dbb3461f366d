// The command-line reader: switches, values, messages and the input name.
#include <gtest/gtest.h>

#include "test_console.h"
#include "vorn/cmdline/reader.h"

namespace vorn {
namespace {

// Feeds argument lists to the command-line reader and checks the settings it leaves and the exact
// text it shows. Most cases go through Read, which splits the arguments into words, runs the
// reader on fresh settings, state and console, and hands all results back in an Outcome. Cases
// that need a blank inside one argument call ReadArgument directly, because the splitting would
// break it in two. An error shows in two places, the ParamError flag and the screen, so many tests
// check both.
struct Outcome {
  RunSettings settings;
  RunState state;
  std::string screen;
};

// The console lives only for this call, so its rows are copied out as text before it goes. With
// nothing shown, the screen text is expected to be empty, which is how the tests tell that the
// reader stayed silent.
Outcome Read(const std::vector<std::string>& args) {
  testing::TestConsole tc;
  Outcome out;
  ReadCommandLine(CommandTailWords(args), out.settings, out.state, tc.console);
  out.screen = tc.Rows(1, tc.screen.LastNonBlankRow());
  return out;
}

TEST(Reader, CommandTailIsSplitIntoWordsAtControlCharacters) {
  // Blanks split words just as control characters do, and arguments that are empty or all blanks
  // give no word. The literal is written in two pieces because "\x01d" would be read as one hex
  // escape that takes in the d.
  EXPECT_EQ(CommandTailWords({"a b",
                              "\tc\x01"
                              "d",
                              "", "  "}),
            (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(Reader, SwitchCharactersAndCase) {
  for (const char* arg : {"-p5", "-P5", "/p5", "/P5"}) {
    SCOPED_TRACE(arg);
    Outcome o = Read({arg});
    EXPECT_EQ(o.settings.NumPartitions, 5);
    EXPECT_TRUE(o.settings.UsePartitions);
    EXPECT_EQ(o.screen, "");
  }
}

TEST(Reader, LaterSwitchesOverrideEarlierOnes) {
  // Size and partition count exclude each other, and the later switch decides which is in use. The
  // number given to the losing switch is still stored, so NumPartitions stays 5 here although it
  // is not used.
  Outcome a = Read({"-P5", "-S100"});
  EXPECT_TRUE(a.settings.UseSize);
  EXPECT_FALSE(a.settings.UsePartitions);
  EXPECT_EQ(a.settings.NumPartitions, 5);
  EXPECT_EQ(a.settings.PartitionSize, Real(int16_t{100}));
  Outcome b = Read({"-S100", "-P5"});
  EXPECT_FALSE(b.settings.UseSize);
  EXPECT_TRUE(b.settings.UsePartitions);

  // The same rule holds for switches without a value: -X and -R each turn the other off, and -A
  // and -H set BreakAfter and BreakBefore to opposite values.
  Outcome xr = Read({"-X", "-R"});
  EXPECT_TRUE(xr.settings.UseReturn);
  EXPECT_FALSE(xr.settings.ExactBreak);
  Outcome rx = Read({"-R", "-X"});
  EXPECT_FALSE(rx.settings.UseReturn);
  EXPECT_TRUE(rx.settings.ExactBreak);
  Outcome ha = Read({"-H", "-A"});
  EXPECT_TRUE(ha.settings.BreakAfter);
  EXPECT_FALSE(ha.settings.BreakBefore);
  Outcome h = Read({"-h"});
  EXPECT_FALSE(h.settings.BreakAfter);
  EXPECT_TRUE(h.settings.BreakBefore);
}

TEST(Reader, FlagSwitchesIgnoreWhatFollowsTheLetter) {
  // The text after the letter must neither be refused nor change the result: -QUIET is plain -Q.
  // The last switch, -W, accounts for three of the checks below: BreakEach, UsePartitions and a
  // PieceSize of 1, which is kept in the run state and not in the settings.
  Outcome o = Read({"-QUIET", "-ab", "-cx", "-Dy", "-T1", "-Zz", "-Wq"});
  EXPECT_FALSE(o.settings.ShowStatus);
  EXPECT_TRUE(o.settings.BreakAfter);
  EXPECT_FALSE(o.settings.IgnoreCase);
  EXPECT_TRUE(o.settings.DebugMode);
  EXPECT_TRUE(o.settings.Trample);
  EXPECT_TRUE(o.settings.NoCtrlZ);
  EXPECT_TRUE(o.settings.BreakEach);
  EXPECT_TRUE(o.settings.UsePartitions);
  EXPECT_EQ(o.state.PieceSize, Real(int16_t{1}));
}

TEST(Reader, UnknownLettersAndLoneSwitchCharactersDoNothing) {
  // These words are dropped silently, but they still count as switches: none of them may end up as
  // the input name. A bare "--" is likewise no unknown long option.
  Outcome o = Read({"-Y", "-K", "-5", "/", "--", "-/"});
  EXPECT_EQ(o.screen, "");
  EXPECT_FALSE(o.settings.ParamError);
  EXPECT_FALSE(o.settings.HaveInputName);
}

TEST(Reader, LongOptions) {
  // Long options are matched in their exact spelling, so --Manifest is refused below, while
  // single-letter switches take either case.
  Outcome manifest = Read({"FOO", "--manifest", "-p2"});
  EXPECT_EQ(manifest.screen, "");
  EXPECT_TRUE(manifest.settings.Manifest);
  EXPECT_FALSE(manifest.settings.ParamError);
  // A word vorn does not know is refused, never read as the switch of its
  // first letter; the runs of their own must come first.
  const std::pair<std::string, std::string> refused[] = {
      {"--xact", "Unknown option --xact\n"},       {"--Manifest", "Unknown option --Manifest\n"},
      {"--verify", "--verify must come first.\n"}, {"--join", "--join must come first.\n"},
      {"--repair", "--repair must come first.\n"},
  };
  for (const auto& [arg, screen] : refused) {
    // FOO stands before the option, so --verify, --join and --repair are not in first place and
    // get their own message instead of "Unknown option".
    Outcome o = Read({"FOO", arg});
    EXPECT_EQ(o.screen, screen) << arg;
    EXPECT_TRUE(o.settings.ParamError) << arg;
    EXPECT_FALSE(o.settings.ExactBreak) << arg;
  }
  // Inside a quoted return string it is part of the string.
  Outcome quoted = Read({"-N\"a", "--xact", "b\""});
  EXPECT_FALSE(quoted.settings.ParamError);
  EXPECT_EQ(quoted.settings.ReturnStr, "a--xactb");
}

TEST(Reader, HeaderDigitsAndThreadsOptions) {
  // Each a whole argument, anywhere among the switches; the last one given
  // holds, and a value outside its bounds is refused with a line naming it.
  struct Case {
    std::vector<std::string> args;
    int16_t header_lines, piece_digits;
    std::string screen;
    // Rows that leave this out expect 0, the value CopyThreads has when no --threads was accepted.
    int16_t threads = 0;
  };
  // A bare --header means 1 and replaces an earlier 7, but --digits and --threads have no bare
  // form and are unknown without "=". A dollar sign marks a hexadecimal value, so $0A is 10. A
  // refused value leaves its setting at 0, including 99999, which would not fit the 16-bit field.
  const Case cases[] = {
      {{"FOO"}, 0, 0, ""},
      {{"--header", "FOO"}, 1, 0, ""},
      {{"FOO", "--header=3", "-s5"}, 3, 0, ""},
      {{"--header=1000"}, 1000, 0, ""},
      {{"--header=$0A"}, 10, 0, ""},
      {{"--header=7", "--header"}, 1, 0, ""},
      {{"--digits=3"}, 0, 3, ""},
      {{"--digits=1", "--digits=5"}, 0, 5, ""},
      {{"--header=0"}, 0, 0, "Error specifying --header=0: header lines from 1 to 1000.\n"},
      {{"--header=1001"}, 0, 0, "Error specifying --header=1001: header lines from 1 to 1000.\n"},
      {{"--header="}, 0, 0, "Error specifying --header=: header lines from 1 to 1000.\n"},
      {{"--header=2x"}, 0, 0, "Error specifying --header=2x: header lines from 1 to 1000.\n"},
      {{"--header=99999"}, 0, 0, "Error specifying --header=99999: header lines from 1 to 1000.\n"},
      {{"--digits=0"}, 0, 0, "Error specifying --digits=0: digits from 1 to 5.\n"},
      {{"--digits=6"}, 0, 0, "Error specifying --digits=6: digits from 1 to 5.\n"},
      {{"--digits=-3"}, 0, 0, "Error specifying --digits=-3: digits from 1 to 5.\n"},
      {{"--digits"}, 0, 0, "Unknown option --digits\n"},
      {{"--headers"}, 0, 0, "Unknown option --headers\n"},
      {{"--threads=1"}, 0, 0, "", 1},
      {{"FOO", "--threads=32", "-p4"}, 0, 0, "", 32},
      {{"--threads=0"}, 0, 0, "Error specifying --threads=0: threads from 1 to 32.\n"},
      {{"--threads=33"}, 0, 0, "Error specifying --threads=33: threads from 1 to 32.\n"},
      {{"--threads"}, 0, 0, "Unknown option --threads\n"},
      {{"--Header"}, 0, 0, "Unknown option --Header\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    Outcome o = Read(c.args);
    EXPECT_EQ(o.settings.HeaderLines, c.header_lines);
    EXPECT_EQ(o.settings.PieceDigits, c.piece_digits);
    EXPECT_EQ(o.settings.CopyThreads, c.threads);
    EXPECT_EQ(o.screen, c.screen);
    // An error and a message go together: a row that expects text expects ParamError, and a row
    // with an empty screen expects none.
    EXPECT_EQ(o.settings.ParamError, !c.screen.empty());
    // Never the switch of its letter: --header is not -H.
    EXPECT_TRUE(o.settings.BreakAfter);
  }
}

TEST(Reader, RecoveryOptionTakesOneToAThousandSlicesAndImpliesTheManifest) {
  struct Case {
    std::vector<std::string> args;
    int16_t slices;
    std::string screen;
  };
  const Case cases[] = {
      {{"FOO"}, 0, ""},
      {{"FOO", "--recovery=1"}, 1, ""},
      {{"--recovery=1000", "FOO", "-s5"}, 1000, ""},
      {{"--recovery=4", "--recovery=2"}, 2, ""},
      {{"--recovery=0"}, 0, "Error specifying --recovery=0: recovery slices from 1 to 1000.\n"},
      {{"--recovery=1001"},
       0,
       "Error specifying --recovery=1001: recovery slices from 1 to 1000.\n"},
      {{"--recovery="}, 0, "Error specifying --recovery=: recovery slices from 1 to 1000.\n"},
      {{"--recovery=-1"}, 0, "Error specifying --recovery=-1: recovery slices from 1 to 1000.\n"},
      {{"--recovery"}, 0, "Unknown option --recovery\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Outcome o = Read(c.args);
    EXPECT_EQ(o.settings.RecoverySlices, c.slices);
    // The manifest is switched on by an accepted slice count alone. A refused value such as 0 or
    // 1001 leaves both settings as they were.
    EXPECT_EQ(o.settings.Manifest, c.slices > 0);
    EXPECT_EQ(o.screen, c.screen);
    EXPECT_EQ(o.settings.ParamError, !c.screen.empty());
  }
}

TEST(Reader, NumberSwitchValuesAndErrors) {
  // Each error line is the switch's message followed by the value text.
  struct Case {
    std::string arg, message;
  };
  // The limits differ by switch. -G and -P take a count up to 32767, so 40000 is refused, and a
  // negative one is refused too. A size needs digits on both sides of its decimal point, so .5 and
  // 5. both fail.
  const Case cases[] = {
      {"-Bx", "Error specifying beginning column--"},
      {"-B-5", "Error specifying beginning column--"},
      {"-E-1", "Error specifying ending column--"},
      {"-G40000", "Error specifying starting file number--"},
      {"-g-1", "Error specifying starting file number--"},
      {"-L-2", "Error specifying search limit--"},
      {"-Mq", "Error specifying maximum number of vorns--"},
      {"-P-1", "Error specifying number of partitions--"},
      {"-p40000", "Error specifying number of partitions--"},
      {"-S12x", "Error specifying file size--"},
      {"-S.5", "Error specifying file size--"},
      {"-S5.", "Error specifying file size--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    Outcome o = Read({c.arg});
    // Dropping the first two characters, the switch character and its letter, leaves the value as
    // typed. The messages end in two dashes, so -B-5 shows three dashes before the 5.
    EXPECT_EQ(o.screen, c.message + c.arg.substr(2) + "\n");
    EXPECT_TRUE(o.settings.ParamError);
  }
  // The value text in the line is cut to 80 characters.
  std::string long_value = "x" + std::string(100, '9');
  Outcome o = Read({"-S" + long_value});
  // The value has 101 characters and 80 of them are kept. With the 28 characters of the message
  // the line is 108 long, which the screen shows as one full row of 80 and a second of 28.
  std::string line = "Error specifying file size--" + long_value.substr(0, 80);
  EXPECT_EQ(o.screen, line.substr(0, 80) + "\n" + line.substr(80) + "\n");  // wraps at column 80
}

TEST(Reader, NumberSwitchSettings) {
  // Zero does not mean the same everywhere: -L0 gives a search limit of 1000 and -M0 gives 256
  // pieces, while -G0 and -P0 further down stay 0. $10 is hexadecimal for 16, and 1.5E3 is
  // accepted as 1500.
  Outcome o = Read({"-G32767", "-P$10", "-S1.5E3", "-L0", "-M0", "-E2000"});
  EXPECT_EQ(o.screen, "");
  EXPECT_EQ(o.settings.StartFileNum, 32767);
  EXPECT_EQ(o.settings.NumPartitions, 16);
  EXPECT_EQ(o.settings.PartitionSize, Real(int16_t{1500}));
  EXPECT_EQ(o.settings.SearchLimit, Real(int16_t{1000}));
  EXPECT_EQ(o.settings.MaxPieces, 256);
  // "-B 100" arrives as two words from the command line: -B alone is a
  // missing value, so test the value with a blank through ReadArgument.
  testing::TestConsole tc;
  RunSettings s;
  RunState st;
  // The reader writes through to s and st, which is why the checks below look at s itself. These
  // objects and the console must outlive it.
  Reader reader{s, st, tc.console};
  ReadArgument(reader, "-B 100");
  EXPECT_EQ(s.BeginByte, Real(int16_t{100}));
  EXPECT_FALSE(s.ParamError);

  // A negative number is accepted for -M and stored as it is, unlike -L-2, which the error cases
  // refuse.
  Outcome m = Read({"-M-3", "-G0", "-P0"});
  EXPECT_EQ(m.screen, "");
  EXPECT_EQ(m.settings.MaxPieces, -3);
  EXPECT_EQ(m.settings.StartFileNum, 0);
  EXPECT_EQ(m.settings.NumPartitions, 0);

  // Text that is no number leaves BeginByte at zero, but a number that is out of range is stored
  // even though it is reported. The repeated -B case in MissingValues depends on this.
  Outcome bx = Read({"-Bx"});
  EXPECT_EQ(bx.settings.BeginByte, Real());
  Outcome bneg = Read({"-B-5"});
  EXPECT_EQ(bneg.settings.BeginByte, Real(int16_t{-5}));
}

TEST(Reader, MissingValues) {
  // The switch takes effect before its value is missed: size mode is on, with PartitionSize at
  // 10000, and the run is still marked as faulty.
  Outcome s = Read({"-S"});
  EXPECT_EQ(s.screen,
            "\nYou used the S switch, but no parameter value was specified.\n"
            "S must be followed by a number.\n");
  EXPECT_TRUE(s.settings.UseSize);
  EXPECT_FALSE(s.settings.UsePartitions);
  EXPECT_EQ(s.settings.PartitionSize, Real(int16_t{10000}));
  EXPECT_TRUE(s.settings.ParamError);

  // The message names the switch in upper case even when it was typed in lower case, and says
  // whether a number or a string was expected.
  Outcome o = Read({"-o"});
  EXPECT_EQ(o.screen,
            "\nYou used the O switch, but no parameter value was specified.\n"
            "O must be followed by a string.\n");

  // A later missing value keeps an earlier negative setting, which is then
  // reported again.
  Outcome b = Read({"-B-5", "-B"});
  EXPECT_EQ(b.screen,
            "Error specifying beginning column---5\n\n"
            "You used the B switch, but no parameter value was specified.\n"
            "B must be followed by a number.\n"
            "Error specifying beginning column--\n");
}

TEST(Reader, InputNames) {
  // Names are stored in upper case, and a later name replaces an earlier one without a message.
  Outcome two = Read({"one.txt", "two.txt"});
  EXPECT_EQ(two.settings.InputFName, "TWO.TXT");
  EXPECT_TRUE(two.settings.HaveInputName);

  // An -I with no value wipes the name given before it, yet HaveInputName stays true. ParamError
  // is what tells that the name cannot be used.
  Outcome i = Read({"foo.bar", "-I"});
  EXPECT_EQ(i.settings.InputFName, "");
  EXPECT_TRUE(i.settings.HaveInputName);
  EXPECT_TRUE(i.settings.ParamError);
  EXPECT_EQ(i.screen,
            "\nYou used the I switch, but no parameter value was specified.\n"
            "I must be followed by a string.\n");

  Outcome named = Read({"-ifoo.bar"});
  EXPECT_EQ(named.settings.InputFName, "FOO.BAR");
  EXPECT_EQ(named.screen, "");  // no diagnostic line for -I, even under -D

  // The debug line is shown while the name is being read, so -D must stand before it, and the name
  // must be a bare word: neither foo.bar before -D nor -Ibar after it shows one.
  Outcome debug_before = Read({"-D", "foo.bar"});
  EXPECT_EQ(debug_before.screen, "InputFName = FOO.BAR\n");
  Outcome debug_after = Read({"foo.bar", "-D", "-Ibar"});
  EXPECT_EQ(debug_after.screen, "");

  // Names are not cut.
  std::string long_name(120, 'a');
  EXPECT_EQ(Read({long_name}).settings.InputFName, std::string(120, 'A'));
}

TEST(Reader, ALoneDashNamesStandardInput) {
  // The dash is checked between two switches to show that it ends nothing: -q after it still turns
  // the status off.
  Outcome dash = Read({"-s10", "-", "-q"});
  EXPECT_TRUE(dash.settings.HaveInputName);
  EXPECT_TRUE(dash.settings.InputIsStandard);
  EXPECT_TRUE(InputIsStandardInput(dash.settings));
  EXPECT_EQ(dash.settings.InputFName, "/DEV/STDIN");
  EXPECT_EQ(dash.screen, "");
  EXPECT_FALSE(dash.settings.ParamError);
  EXPECT_FALSE(dash.settings.ShowStatus);

  // The last input named holds, whichever way it was named.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-", "foo.bar"}, {"-", "-Ifoo.bar"}}) {
    SCOPED_TRACE(args.back());
    // A later file name must also clear InputIsStandard, or the run would go on reading standard
    // input under the name of a file.
    Outcome later = Read(args);
    EXPECT_EQ(later.settings.InputFName, "FOO.BAR");
    EXPECT_FALSE(later.settings.InputIsStandard);
  }
  EXPECT_TRUE(Read({"foo.bar", "-"}).settings.InputIsStandard);
  // -I takes "-" as the name of a file, so such a file can still be split.
  Outcome file = Read({"-I-"});
  EXPECT_EQ(file.settings.InputFName, "-");
  EXPECT_FALSE(file.settings.InputIsStandard);
  EXPECT_FALSE(Read({"-I-"}).settings.InputIsStandard);
}

TEST(Reader, StemOption) {
  // Kept as spelled, the last one given holding; anything that is no plain
  // file name is refused with the lines naming the whole argument.
  const std::pair<std::vector<std::string>, std::string> taken[] = {
      {{"FOO", "--stem=App"}, "App"},
      {{"--stem=part", "FOO", "-p3"}, "part"},
      {{"--stem=a", "--stem=b.log"}, "b.log"},
      {{"--stem=.hidden"}, ".hidden"},
      {{"--stem=x."}, "x."},
      {{"--stem=..x"}, "..x"},
      {{"--stem=-"}, "-"},
  };
  // Dots are fine as long as something else is there, so .hidden, x. and ..x pass. Unlike input
  // names and the output directory, a stem keeps its case.
  for (const auto& [args, stem] : taken) {
    SCOPED_TRACE(args.back());
    Outcome o = Read(args);
    EXPECT_EQ(o.settings.PieceStem, stem);
    EXPECT_EQ(o.screen, "");
    EXPECT_FALSE(o.settings.ParamError);
  }
  const std::string why =
      ":\na stem is a plain file name: no directory or drive, not empty, not only dots.\n";
  // Both slashes count as directory marks and a colon counts as a drive, wherever they stand in
  // the stem. A refused stem is not stored, even in part.
  for (const char* arg : {"--stem=", "--stem=.", "--stem=..", "--stem=...", "--stem=a/b",
                          "--stem=a\\b", "--stem=/abs", "--stem=dir/", "--stem=c:x", "--stem=c:"}) {
    SCOPED_TRACE(arg);
    Outcome o = Read({"FOO", arg});
    EXPECT_EQ(o.screen, "Error specifying " + std::string(arg) + why);
    EXPECT_TRUE(o.settings.ParamError);
    EXPECT_EQ(o.settings.PieceStem, "");
  }
  // Without the equals sign, in other case or with a longer name, the word is not the stem option
  // at all and gets the general message instead of the stem's.
  for (const char* arg : {"--stem", "--Stem=x", "--stems=x"}) {
    Outcome o = Read({"FOO", arg});
    EXPECT_EQ(o.screen, "Unknown option " + std::string(arg) + "\n") << arg;
    EXPECT_EQ(o.settings.PieceStem, "") << arg;
  }
}

TEST(Reader, OutputDirectoryIsUpperCasedAndNotTrimmed) {
  EXPECT_EQ(Read({"-od:\\out"}).settings.OutputDir, "D:\\OUT");
  testing::TestConsole tc;
  RunSettings s;
  RunState st;
  Reader reader{s, st, tc.console};
  // Read would split this argument at its blanks, so it goes straight to ReadArgument. The two
  // blanks in front and the one behind must all survive.
  ReadArgument(reader, "-O  sub ");
  EXPECT_EQ(s.OutputDir, "  SUB ");
}

}  // namespace
}  // namespace vorn
