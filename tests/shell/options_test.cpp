// The option table: listing text and the rules that accept or refuse values.
#include "shell/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "search/search_settings.h"
#include "shell/engine.h"

namespace {

// The options are created with a null second argument, so the listing is checked without an Engine
// in this test. The comparison covers one whole string: a changed default, range, order or space
// fails it.
TEST(Options, ListingHasEveryOptionInOrder) {
  OptionTable table;
  create_options(table, nullptr);
  const std::string listing = option_listing(table);
  // The order here is the order the listing must have. Spaces count too: the first line ends in
  // one after "default", because that string option starts out empty.
  const char* lines[] = {
      "option name Debug Log File type string default ",
      "option name Contempt type spin default 24 min -100 max 100",
      "option name Analysis Contempt type combo default Both var Off var White var Black var Both",
      "option name Threads type spin default 1 min 1 max 512",
      "option name Hash type spin default 16 min 1 max 33554432",
      "option name Clear Hash type button",
      "option name Ponder type check default false",
      "option name MultiPV type spin default 1 min 1 max 500",
      "option name Skill Level type spin default 20 min 0 max 20",
      "option name Move Overhead type spin default 10 min 0 max 5000",
      "option name Slow Mover type spin default 100 min 10 max 1000",
      "option name nodestime type spin default 0 min 0 max 10000",
      "option name UCI_Chess960 type check default false",
      "option name UCI_AnalyseMode type check default false",
      "option name UCI_LimitStrength type check default false",
      "option name UCI_Elo type spin default 1550 min 1550 max 2850",
      "option name UCI_ShowWDL type check default false",
      "option name SyzygyPath type string default <empty>",
      "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
      "option name Syzygy50MoveRule type check default true",
      "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
      "option name Use NNUE type check default true",
      "option name EvalFile type string default vi-62va826v1e6z.nnue",
  };
  std::string expected;
  // The newline goes before each line, not after it, so the listing has to begin with a newline
  // and end without one.
  for (const char* line : lines) expected += std::string("\n") + line;
  EXPECT_EQ(listing, expected);
}

TEST(Options, AssignmentRules) {
  // For a refused value, `stored` is the default the entry still holds. An untouched numeric
  // default reads with six decimals ("16.000000"), though the listing shows 16, while an accepted
  // value keeps its text as given ("16.9"). Ranges apply to the number before any rounding:
  // Contempt refuses -100.5, although cutting its fraction would give the permitted -100.
  struct Case {
    const char* name;
    const char* value;
    bool accepted;
    const char* stored;
  } cases[] = {
      {"Hash", "0", false, "16.000000"},
      {"Hash", "33554433", false, "16.000000"},
      {"Hash", "16.9", true, "16.9"},
      {"hash", "32", true, "32"},
      {"Hash", "abc", false, "16.000000"},
      {"Hash", "", false, "16.000000"},
      {"Ponder", "TRUE", false, "false"},
      {"Ponder", "true", true, "true"},
      {"Analysis Contempt", "white", true, "white"},
      {"Analysis Contempt", "var", false, "Both"},
      {"Analysis Contempt", "VAR", false, "Both"},
      {"Analysis Contempt", "Sideways", false, "Both"},
      {"SyzygyPath", "", false, "<empty>"},
      {"SyzygyPath", "/tmp/a:/tmp/b", true, "/tmp/a:/tmp/b"},
      {"Contempt", "-100", true, "-100"},
      {"Contempt", "-100.5", false, "24.000000"},
      // NaN compares false with both bounds; neither it nor infinity is a number here.
      {"Hash", "nan", false, "16.000000"},
      {"Threads", "NaN", false, "1.000000"},
      {"Skill Level", "nan", false, "20.000000"},
      {"Contempt", "-inf", false, "24.000000"},
      {"Slow Mover", "infinity", false, "100.000000"},
      {"Move Overhead", "nan(1)", false, "10.000000"},
      {"MultiPV", "2abc", true, "2abc"},  // a leading number, the rest ignored
  };
  // A new table for each case keeps an accepted value from reaching the next one: after "32" is
  // stored, "abc" must still leave "16.000000".
  for (auto c : cases) {
    OptionTable table;
    create_options(table, nullptr);
    // The lookup ignores case, so "hash" reaches Hash. The result is used unchecked, so a name
    // added to the cases must exist in the table.
    OptionEntry& option = table.find(c.name)->second;
    EXPECT_EQ(option.assign(c.value), c.accepted) << c.name << " = " << c.value;
    EXPECT_EQ(option.as_text(), c.stored) << c.name << " = " << c.value;
  }
}

// Each option a search reads fills its own setting, and only that one.
TEST(Options, FillTheSettingsOfASearch) {
  const struct {
    const char* name;
    const char* value;
    // Applies to a copy of the default settings the one change the option should cause. An empty
    // function, as for UCI_Chess960, says the settings must stay as they were.
    void (*expect)(SearchSettings&);
  } cases[] = {
      {"Contempt", "-7", [](SearchSettings& s) { s.contempt = -7; }},
      {"Analysis Contempt", "white", [](SearchSettings& s) { s.analysis_contempt = "white"; }},
      {"MultiPV", "3", [](SearchSettings& s) { s.multi_pv = 3; }},
      {"Skill Level", "5.5", [](SearchSettings& s) { s.skill_level = 5; }},
      {"UCI_LimitStrength", "true", [](SearchSettings& s) { s.limit_strength = true; }},
      {"UCI_Elo", "2000", [](SearchSettings& s) { s.elo = 2000; }},
      {"Move Overhead", "77", [](SearchSettings& s) { s.move_overhead = 77; }},
      {"Slow Mover", "55", [](SearchSettings& s) { s.slow_mover = 55; }},
      {"nodestime", "9", [](SearchSettings& s) { s.nodestime = 9; }},
      {"Ponder", "true", [](SearchSettings& s) { s.ponder = true; }},
      {"UCI_AnalyseMode", "true", [](SearchSettings& s) { s.analyse_mode = true; }},
      {"UCI_ShowWDL", "true", [](SearchSettings& s) { s.show_wdl = true; }},
      {"SyzygyProbeDepth", "4", [](SearchSettings& s) { s.syzygy_probe_depth = 4; }},
      {"Syzygy50MoveRule", "false", [](SearchSettings& s) { s.syzygy_50_move_rule = false; }},
      {"SyzygyProbeLimit", "5", [](SearchSettings& s) { s.syzygy_probe_limit = 5; }},
      {"UCI_Chess960", "true", [](SearchSettings&) {}},  // read by "position", not by the search
  };
  const SearchSettings defaults = default_search_settings();
  for (const auto& c : cases) {
    OptionTable table;
    create_options(table, nullptr);
    // Checks first that an untouched table gives the default settings, so that a difference found
    // below comes from the assignment alone.
    EXPECT_EQ(settings_from_options(table), defaults);
    // A refused value would leave the defaults in place, and the UCI_Chess960 case, which expects
    // just those, would then pass without testing anything.
    ASSERT_TRUE(table.find(c.name)->second.assign(c.value)) << c.name;
    SearchSettings expected = defaults;
    c.expect(expected);
    // Comparing the whole struct also catches an option that changes a second setting. Skill Level
    // shows the conversion: "5.5" must arrive as 5.
    EXPECT_EQ(settings_from_options(table), expected) << c.name << " = " << c.value;
  }
}

TEST(Options, HandlersRunOnEveryAcceptedAssignment) {
  int runs = 0;
  OptionTable table;
  // The handlers count their runs and return true, so no assignment is undone here. The button
  // accepts an empty value and brings the count to 1, "4" makes it 2, and "9", outside 1 to 8,
  // leaves it there.
  add_option(table, "Clear", button_option([&](const OptionEntry&) { return ++runs > 0; }));
  add_option(table, "Size", spin_option(4, 1, 8, [&](const OptionEntry&) { return ++runs > 0; }));
  table.find("Clear")->second.assign("");
  table.find("Size")->second.assign("4");  // same value: still runs
  table.find("Size")->second.assign("9");  // refused: does not run
  EXPECT_EQ(runs, 2);
}

TEST(Options, AValueItsHandlerCannotUseIsUndone) {
  OptionTable table;
  // The handler already sees the new value through the entry it is given; returning false makes
  // assign fail and put the old one back.
  add_option(table, "Size", spin_option(4, 1, 8, [](const OptionEntry& o) {
               return o.as_number() < 6;  // as a table too big to allocate
             }));
  OptionEntry& size = table.find("Size")->second;
  EXPECT_TRUE(size.assign("5"));
  // 7 lies within 1 to 8, so the refusal comes from the handler. What returns is the previous
  // value 5, not the default 4.
  EXPECT_FALSE(size.assign("7"));
  EXPECT_EQ(size.as_text(), "5");
}

// Numeric reads turn a check option into 1 or 0, and equals ignores case: the stored "Both"
// matches "both".
TEST(Options, ReadsConvertTheText) {
  OptionTable table;
  create_options(table, nullptr);
  EXPECT_EQ(table.find("Hash")->second.as_number(), 16.0);
  EXPECT_EQ(table.find("Syzygy50MoveRule")->second.as_number(), 1.0);
  EXPECT_EQ(table.find("Ponder")->second.as_number(), 0.0);
  EXPECT_TRUE(table.find("Analysis Contempt")->second.equals("both"));
}

TEST(Options, SetoptionCommand) {
  std::string out;
  Engine engine([&](std::string_view text) { out += std::string(text) + "\n"; });
  OptionTable& table = engine.options();
  // Replies pass through the engine, so the command's own messages and the engine's land in `out`
  // in the order they were sent.
  const auto reply = [&](std::string_view text) { engine.reply(text); };
  // Runs of spaces inside a name count as one, so this finds "Move Overhead".
  EXPECT_TRUE(handle_setoption(table, "name Move   Overhead value 250", reply));
  EXPECT_FALSE(handle_setoption(table, "name Movee Overhead value 250", reply));
  // The value keeps its inner space. Accepting it also sets off the tablebase message expected
  // below, while the accepted Move Overhead says nothing.
  EXPECT_TRUE(handle_setoption(table, "name SyzygyPath value /a b/c", reply));
  EXPECT_EQ(table.find("Move Overhead")->second.as_text(), "250");
  EXPECT_EQ(table.find("SyzygyPath")->second.as_text(), "/a b/c");
  EXPECT_EQ(out, "No such option: Movee Overhead\ninfo string Found 0 tablebases\n");
}

// A value that does not take is answered with one line saying what would.
TEST(Options, RefusedValuesAreAnswered) {
  // The reply uses the table's spelling of the name, so "ponder" comes back as "Ponder", and a
  // missing value is shown as "(none)".
  const struct {
    const char* args;
    const char* reply;
  } cases[] = {
      {"name Hash value nan",
       "info string Invalid value for option Hash: nan (expected a number from 1 to 33554432)"},
      {"name Threads value 0",
       "info string Invalid value for option Threads: 0 (expected a number from 1 to 512)"},
      {"name ponder value yes",
       "info string Invalid value for option Ponder: yes (expected true or false)"},
      {"name Analysis Contempt value var",
       "info string Invalid value for option Analysis Contempt: var (expected one of Off, White, "
       "Black, Both)"},
      {"name EvalFile value",
       "info string Invalid value for option EvalFile: (none) (expected a value)"},
  };
  for (const auto& c : cases) {
    OptionTable table;
    create_options(table, nullptr);
    std::string out;
    // Texts are appended with nothing between them, so a second reply would make `out` differ from
    // the expected line.
    EXPECT_FALSE(handle_setoption(table, c.args, [&](std::string_view text) { out += text; }))
        << c.args;
    EXPECT_EQ(out, c.reply);
  }
}

}  // namespace
