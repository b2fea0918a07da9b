// The tools' shared command-line parser.
#include "tools/lib/command_line.h"

#include <gtest/gtest.h>

#include <vector>

using Tools::CommandLine;

namespace {

// The initial values serve as the defaults, which the tests expect both after parsing and in the
// usage text.
struct Targets {
  std::string out;
  int depth = 6;
  std::uint64_t seed = 1;
  float rate = 0.5f;
  bool mirror = true;
};

// The parser writes into the fields of `t`, so `t` must outlive it. Only "out" is required; the
// seed's range covers all 64 bits.
CommandLine declare(Targets& t) {
  CommandLine cl("tool", "--out DIR [options]");
  cl.add("out", t.out, "DIR", "output");
  cl.add("depth", t.depth, 1, 60, "depth");
  cl.add("seed", t.seed, 0, ~std::uint64_t{0}, "seed");
  cl.add("rate", t.rate, 0, 1, "rate");
  cl.add("mirror", t.mirror, "mirror");
  cl.require("out");
  return cl;
}

// Puts a program name in front, as in a real argv, so the cases list only what follows it. `args`
// is a copy, and the caller's list stays as it was.
bool parse(Targets& t, std::vector<const char*> args, std::string& error) {
  args.insert(args.begin(), "tool");
  CommandLine cl = declare(t);
  return cl.parse(static_cast<int>(args.size()), args.data(), error);
}

TEST(CommandLine, FillsTheTargetsOfTheOptionsGiven) {
  Targets t;
  std::string error;
  // Depth 60 and seed 2^64 - 1 are the upper limits, which must be accepted; 0.25 is exact in
  // binary.
  ASSERT_TRUE(parse(t,
                    {"--out", "d", "--depth", "60", "--seed", "18446744073709551615", "--rate",
                     "0.25", "--mirror", "false"},
                    error))
      << error;
  EXPECT_EQ(t.out, "d");
  EXPECT_EQ(t.depth, 60);
  EXPECT_EQ(t.seed, ~std::uint64_t{0});
  EXPECT_FLOAT_EQ(t.rate, 0.25f);
  EXPECT_FALSE(t.mirror);

  // A fresh set of targets shows that options left out keep their initial values.
  Targets defaults;
  ASSERT_TRUE(parse(defaults, {"--out", "d"}, error)) << error;
  EXPECT_EQ(defaults.depth, 6);
  EXPECT_TRUE(defaults.mirror);
}

TEST(CommandLine, RefusesBadCommandLinesWithTheReason) {
  // Values lie just outside the limits where possible: depth 0 and 61 around 1 to 60, and a seed
  // of 2^64. "-1" must not wrap round to a huge unsigned seed, and "nan" needs care because its
  // comparisons with both limits are false.
  const struct {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{}, "--out is required"},
      {{"--depth", "3"}, "--out is required"},
      {{"--out", "d", "--colour", "red"}, "unknown argument --colour"},
      {{"--out", "d", "depth", "3"}, "unknown argument depth"},
      {{"--out"}, "missing value for --out"},
      {{"--out", "d", "--depth"}, "missing value for --depth"},
      {{"--out", "d", "--depth", "0"}, "bad value for --depth: 0"},
      {{"--out", "d", "--depth", "61"}, "bad value for --depth: 61"},
      {{"--out", "d", "--depth", "7x"}, "bad value for --depth: 7x"},
      {{"--out", "d", "--depth", ""}, "bad value for --depth: "},
      {{"--out", "d", "--seed", "-1"}, "bad value for --seed: -1"},
      {{"--out", "d", "--seed", "18446744073709551616"},
       "bad value for --seed: 18446744073709551616"},
      {{"--out", "d", "--rate", "1.5"}, "bad value for --rate: 1.5"},
      {{"--out", "d", "--rate", "nan"}, "bad value for --rate: nan"},
      {{"--out", "d", "--mirror", "yes"}, "bad value for --mirror: yes"},
  };
  // The whole message is compared, so a change of wording in the parser has to be made here too.
  for (const auto& c : cases) {
    Targets t;
    std::string error;
    EXPECT_FALSE(parse(t, c.args, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandLine, UsageListsEveryOptionWithRangeAndDefault) {
  Targets t;
  const std::string usage = declare(t).usage();
  // rfind with position 0 matches only at the start, so the usage must open with this line.
  EXPECT_EQ(usage.rfind("usage: tool --out DIR [options]\n", 0), 0u) << usage;
  for (const char* line :
       {"--out DIR", "output (required)", "depth (1 to 60, default 6)",
        "rate (0 to 1, default 0.5)", "--mirror true|false", "mirror (default true)"})
    EXPECT_NE(usage.find(line), std::string::npos) << line << "\n" << usage;
}

}  // namespace
