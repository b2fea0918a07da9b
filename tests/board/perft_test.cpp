// Every position of the perft suite at every listed depth. Counts up to
// a few million leaves run always; the rest carry the "deep" label.
#include "board/perft.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "board/movegen.h"
#include "test_support.h"

namespace {

struct PerftCase {
  std::string fen;
  bool chess960;
  int depth;
  std::uint64_t nodes;
};

std::vector<PerftCase> load_suite(const std::string& path) {
  std::vector<PerftCase> cases;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
    const bool chess960 = line.find(";960") != std::string::npos;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      std::istringstream f(fields[i]);
      std::string tag;
      std::uint64_t nodes;
      if (f >> tag >> nodes && tag[0] == 'D')
        cases.push_back({fields[0], chess960, std::stoi(tag.substr(1)), nodes});
    }
  }
  return cases;
}

// Perft writes a line per root move; keep the test output quiet.
std::uint64_t quiet_perft(Board& board, int depth) {
  std::streambuf* saved = std::cout.rdbuf();
  std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  const std::uint64_t nodes = perft_count(board, depth);
  std::cout.rdbuf(saved);
  return nodes;
}

constexpr std::uint64_t QuickLimit = 3'000'000;

void run_suite(bool deep) {
  const auto cases = load_suite(test_data_path("perft.epd"));
  ASSERT_GT(cases.size(), 300u);
  for (const PerftCase& c : cases) {
    if ((c.nodes > QuickLimit) != deep) continue;
    TestBoard b(c.fen, c.chess960);
    EXPECT_EQ(quiet_perft(b.board, c.depth), c.nodes) << c.fen << " depth " << c.depth;
  }
}

TEST(Perft, SharedSuiteQuickDepths) { run_suite(false); }
TEST(Perft, SharedSuiteDeep) {
  run_suite(true);
  TestBoard start(StartFen), kiwipete(KiwipeteFen);
  EXPECT_EQ(quiet_perft(start.board, 6), 119060324u);
  EXPECT_EQ(quiet_perft(kiwipete.board, 5), 193690690u);
}

// Random kings and rooks with random castling letters, each position read as
// standard chess and as Chess960; the counts come from an independent move
// generator (tests/data/castling_perft.py). No two legal moves may share a
// text either, or a GUI could not tell castling from a king step.
TEST(Perft, CastlingRightsFromRandomPlacements) {
  const auto cases = load_suite(test_data_path("castling-perft.epd"));
  ASSERT_GT(cases.size(), 200u);
  for (const PerftCase& c : cases) {
    TestBoard b(c.fen, c.chess960);
    EXPECT_EQ(quiet_perft(b.board, c.depth), c.nodes) << c.fen << (c.chess960 ? " (960)" : "");
    std::set<std::string> texts;
    for (const ScoredMove& m : LegalMoveList(b.board))
      EXPECT_TRUE(texts.insert(format_move(m.move, c.chess960)).second)
          << c.fen << " writes " << format_move(m.move, c.chess960) << " twice";
  }
}

TEST(Perft, StartAndKiwipete) {
  struct Case {
    const char* fen;
    int depth;
    std::uint64_t nodes;
  } cases[] = {
      {StartFen, 1, 20},    {StartFen, 2, 400},     {StartFen, 3, 8902},     {StartFen, 4, 197281},
      {KiwipeteFen, 1, 48}, {KiwipeteFen, 2, 2039}, {KiwipeteFen, 3, 97862},
  };
  for (auto c : cases) {
    TestBoard b(c.fen);
    EXPECT_EQ(quiet_perft(b.board, c.depth), c.nodes) << c.fen << " " << c.depth;
  }
}

}  // namespace
