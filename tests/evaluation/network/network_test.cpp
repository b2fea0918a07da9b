// Network file checks, the in-memory layout, incremental accumulators and the
// vector inference against the plain reference.
#include "evaluation/network/network.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "board/movegen.h"
#include "evaluation/classical.h"
#include "evaluation/evaluate.h"
#include "evaluation/network/inference.h"
#include "evaluation/network_choice.h"
#include "evaluation/scaling.h"
#include "shell/engine.h"
#include "test_support.h"

namespace {

using namespace Eval::NNUE;

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// A network file with seeded random parameters. Hidden weights use the whole
// signed byte range so that many weights must be split off.
std::string random_network(unsigned seed, const std::string& description = "tests") {
  std::mt19937 rng(seed);
  auto small = [&](int range) { return static_cast<int>(rng() % (2 * range + 1)) - range; };
  std::string out;
  put_u32(out, NetworkVersion);
  put_u32(out, FileHash);
  put_u32(out, static_cast<std::uint32_t>(description.size()));
  out += description;
  put_u32(out, TransformerHash);
  for (int i = 0; i < HalfWidth * (1 + FeatureCount); ++i) {
    const std::int16_t v = static_cast<std::int16_t>(i < HalfWidth ? 20 + small(20) : small(12));
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  }
  put_u32(out, LayersHash);
  for (int i = 0; i < 32; ++i) put_u32(out, static_cast<std::uint32_t>(small(3000)));
  for (int i = 0; i < 32 * 512; ++i) out += static_cast<char>(rng());
  for (int i = 0; i < 32; ++i) put_u32(out, static_cast<std::uint32_t>(small(3000)));
  for (int i = 0; i < 32 * 32; ++i) out += static_cast<char>(rng());
  put_u32(out, static_cast<std::uint32_t>(small(1000)));
  for (int i = 0; i < 32; ++i) out += static_cast<char>(rng());
  return out;
}

// Every weight zero: the network answers output_bias / 16 everywhere.
std::string constant_network(std::int32_t output_bias) {
  std::string out;
  put_u32(out, NetworkVersion);
  put_u32(out, FileHash);
  put_u32(out, 0);
  put_u32(out, TransformerHash);
  out += std::string(2 * HalfWidth * (1 + FeatureCount), '\0');
  put_u32(out, LayersHash);
  out += std::string(4 * 32 + 32 * 512 + 4 * 32 + 32 * 32, '\0');
  put_u32(out, static_cast<std::uint32_t>(output_bias));
  return out + std::string(32, '\0');
}

// The transformer gives every input 127; every hidden and output weight is
// `weight` and every bias `bias`, so 32-bit sums leave their range.
std::string extreme_network(std::int8_t weight, std::int32_t bias) {
  std::string out;
  put_u32(out, NetworkVersion);
  put_u32(out, FileHash);
  put_u32(out, 0);
  put_u32(out, TransformerHash);
  for (int i = 0; i < HalfWidth; ++i) out += std::string("\x7f\0", 2);
  out += std::string(2 * HalfWidth * FeatureCount, '\0');
  put_u32(out, LayersHash);
  for (int inputs : {512, 32}) {
    for (int i = 0; i < 32; ++i) put_u32(out, static_cast<std::uint32_t>(bias));
    out += std::string(32 * inputs, static_cast<char>(weight));
  }
  put_u32(out, static_cast<std::uint32_t>(bias));
  return out + std::string(32, static_cast<char>(weight));
}

bool read_bytes(const std::string& bytes) { return network_from_bytes(bytes) != nullptr; }

// A network the test must have.
std::unique_ptr<const Network> must_read(const std::string& bytes) {
  std::unique_ptr<const Network> net = network_from_bytes(bytes);
  if (!net) throw std::runtime_error("test network refused");
  return net;
}

TEST(NetworkFile, AcceptsExactlyValidFiles) {
  const std::string valid = random_network(1);
  const std::size_t description = 12;  // offset of the description
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  };
  std::vector<Case> cases = {{"valid", valid, true},
                             {"one extra byte", valid + '\0', false},
                             {"truncated", valid.substr(0, valid.size() - 1), false},
                             {"only the header", valid.substr(0, 40), false},
                             {"empty", "", false}};
  auto patched = [&](std::size_t offset, std::uint32_t v) {
    std::string b = valid;
    std::string word;
    put_u32(word, v);
    b.replace(offset, 4, word);
    return b;
  };
  cases.push_back({"wrong version", patched(0, NetworkVersion + 1), false});
  cases.push_back({"wrong file hash", patched(4, FileHash ^ 1), false});
  cases.push_back({"description one longer", patched(8, 6), false});
  cases.push_back({"description one shorter", patched(8, 4), false});
  cases.push_back({"wrong transformer hash", patched(description + 5, TransformerHash ^ 1), false});
  const std::size_t layers_hash = description + 5 + 4 + 2 * HalfWidth * (1 + FeatureCount);
  cases.push_back({"wrong network hash", patched(layers_hash, LayersHash ^ 1), false});
  for (const Case& c : cases) EXPECT_EQ(read_bytes(c.bytes), c.accepted) << c.name;
}

TEST(NetworkFile, BuiltInImagePassesAllChecks) {
  ASSERT_EQ(embedded_network_size(), 21022697u);
  std::uint32_t description_length;
  std::memcpy(&description_length, embedded_network_data() + 8, 4);
  EXPECT_EQ(description_length, 177u);
  const std::string bytes(reinterpret_cast<const char*>(embedded_network_data()),
                          embedded_network_size());
  EXPECT_TRUE(read_bytes(bytes));
}

TEST(NetworkFile, LoadsByNameFromDiskAndKeepsTheOldNetworkOnFailure) {
  const std::string path =
      ::testing::TempDir() + "/trelwick_net_" + std::to_string(getpid()) + ".nnue";
  std::ofstream(path, std::ios::binary) << random_network(2);
  const std::string damaged = path + ".bad";
  std::ofstream(damaged, std::ios::binary) << random_network(3) + "x";
  EXPECT_TRUE(load_network(path, "/nonexistent/"));
  EXPECT_FALSE(load_network(damaged, "/nonexistent/"));
  EXPECT_FALSE(load_network(path + ".missing", "/nonexistent/"));
  // A relative name is also looked for in the program's directory.
  const std::filesystem::path file(path);
  EXPECT_TRUE(load_network(file.filename().string(), file.parent_path().string() + "/"));

  Eval::NetworkChoice choice;
  choice.choose_network(path);
  choice.use_network(true);
  const Network* loaded = choice.in_use();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(choice.check());
  // A damaged or missing file: the old network stays loaded, not in use, and is named.
  for (const std::string& bad : {damaged, path + ".missing"}) {
    choice.choose_network(bad);
    EXPECT_EQ(choice.in_use(), nullptr);
    ASSERT_EQ(choice.check().lines().size(), 4u);
    EXPECT_NE(choice.check().lines()[1].find(bad), std::string::npos);
  }
  // Naming the loaded file again reads nothing: the same object is back in use.
  choice.choose_network(path);
  EXPECT_EQ(choice.in_use(), loaded);
  // Switching the network off keeps it; the name chosen meanwhile loads when it is on again.
  choice.use_network(false);
  EXPECT_EQ(choice.in_use(), nullptr);
  EXPECT_TRUE(choice.check());
  choice.choose_network(DefaultNetworkName);
  choice.use_network(true);
  ASSERT_TRUE(choice.in_use());
  EXPECT_NE(choice.in_use(), loaded);
  choice.use_network(false);
  std::filesystem::remove(path);
  std::filesystem::remove(damaged);
}

// Builds a file whose first hidden layer holds one group of eight 127s and one
// of eight -128s, everything else zero, and loads it.
TEST(NetworkLayout, LargeWeightsAreSplitOffInGroupsOfEight) {
  std::string bytes = random_network(4);
  const std::size_t layer1 = 12 + 5 + 4 + 2 * HalfWidth * (1 + FeatureCount) + 4 + 4 * 32;
  for (int k = 0; k < 32 * 512; ++k) bytes[layer1 + k] = 0;
  // Output 0, inputs of the h = 0 group at column block 0: 0, 1, 4, 5, 8, 9, 12, 13.
  for (int c : {0, 1, 4, 5, 8, 9, 12, 13}) bytes[layer1 + 0 * 512 + c] = 127;
  // Output 3, the h = 1 group at column block 16: 18, 19, 22, 23, 26, 27, 30, 31.
  for (int c : {18, 19, 22, 23, 26, 27, 30, 31})
    bytes[layer1 + 3 * 512 + c] = static_cast<char>(-128);
  const std::unique_ptr<const Network> net = must_read(bytes);
  const auto& l = net->layers().hidden1;
  ASSERT_EQ(l.wide_count, 12);
  int kept127 = 0, kept128 = 0;
  for (int c : {0, 1, 4, 5, 8, 9, 12, 13}) kept127 += l.weights[l.blocked_index(0, c)] == 127;
  for (int c : {18, 19, 22, 23, 26, 27, 30, 31})
    kept128 += l.weights[l.blocked_index(3, c)] == -128;
  EXPECT_EQ(kept127, 2);
  EXPECT_EQ(kept128, 2);
  // The first of equal members goes first, and the list is sorted by input.
  EXPECT_EQ(l.wide[0].input, 0);
  EXPECT_EQ(l.wide[0].output, 0);
  EXPECT_EQ(l.wide[0].weight, 127);
  for (int k = 1; k < l.wide_count; ++k) EXPECT_LT(l.wide[k - 1].input, l.wide[k].input);
  EXPECT_EQ(l.wide[11].weight, -128);
  // Blocked order: output r, input c at (c / 4) * 128 + r * 4 + c % 4.
  EXPECT_EQ(l.blocked_index(3, 18), 4 * 128 + 12 + 2);
}

TEST(Inference, FeatureNumbers) {
  EXPECT_EQ(feature_index(White, SqE1, WhitePawn, SqE2), 2577);
  EXPECT_EQ(feature_index(Black, SqE8, WhitePawn, SqE2), 2039);
}

void expect_accumulators_match_rebuilt(const Network& net, const Board& b, const EvalOwner& owner,
                                       const std::string& context) {
  TestBoard fresh(b.to_fen(), b.chess960());
  update_accumulator(net, fresh.board, fresh.owner, White);
  update_accumulator(net, fresh.board, fresh.owner, Black);
  for (Color p : {White, Black}) {
    const std::int16_t* values = accumulator_values(b, owner, p);
    ASSERT_NE(values, nullptr) << context << " perspective " << p;
    ASSERT_EQ(std::memcmp(values, accumulator_values(fresh.board, fresh.owner, p),
                          HalfWidth * sizeof *values),
              0)
        << context << " perspective " << p;
  }
}

TEST(Inference, IncrementalAccumulatorsEqualRebuiltOnes) {
  const std::unique_ptr<const Network> net = must_read(random_network(5));
  const int evaluated = walk_random_games(
      {{StartFen, false},
       {KiwipeteFen, false},
       {"r3k2r/1P4P1/8/2pP4/8/8/1p4p1/R3K2R w KQkq c6 0 1", false},
       {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
       {"2r1kr2/pppppppp/8/8/8/8/PPPPPPPP/1R2KR2 w FBfc - 0 1", true}},
      20, 60, 99, [&](const Board& b, EvalOwner& owner) {
        network_value(*net, b, owner);
        expect_accumulators_match_rebuilt(*net, b, owner, b.to_fen());
        return !::testing::Test::HasFatalFailure();
      });
  EXPECT_GT(evaluated, 500);
}

TEST(Inference, VectorPathEqualsReference) {
  const std::unique_ptr<const Network> net = must_read(random_network(6));
  std::mt19937 rng(7);
  int compared = 0, nonzero = 0;
  for (int game = 0; game < 200; ++game) {
    TestBoard b(StartFen);
    for (int ply = 0; ply < 80; ++ply) {
      LegalMoveList moves(b.board);
      if (!moves.size()) break;
      b.board.play_move(moves.begin()[rng() % moves.size()].move, *b.states->push());
      const Value v = network_value(*net, b.board, b.owner);
      ASSERT_EQ(v, network_value_reference(*net, b.board)) << b.board.to_fen();
      nonzero += v != 0;
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000);
  EXPECT_GT(nonzero, compared / 2);  // the test network says something
}

// Sums wrap in 32 bits as the vector additions do; nothing is undefined, and
// the blend stays in range even with a huge 50-move counter.
TEST(Inference, ExtremeWeightsWrapAndStayInRange) {
  // Every input is 127 and all weights are equal, so each layer is one sum.
  const auto wrap = [](std::int64_t sum) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
  };
  const auto clip = [](std::int32_t sum) { return std::clamp(sum >> 6, 0, 127); };
  struct Case {
    std::int8_t weight;
    std::int32_t bias;
  };
  const Case cases[] = {{127, INT32_MAX}, {-128, INT32_MIN}, {127, INT32_MIN}, {-128, INT32_MAX}};
  for (const Case& c : cases) {
    const int y1 = clip(wrap(c.bias + std::int64_t{512} * 127 * c.weight));
    const int y2 = clip(wrap(c.bias + std::int64_t{32} * y1 * c.weight));
    const Value expected = wrap(c.bias + std::int64_t{32} * y2 * c.weight) / 16;
    NetworkInUse in_use(must_read(extreme_network(c.weight, c.bias)));
    const Network& net = *test_engine().network().in_use();
    for (const char* fen :
         {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 999999 1"}) {
      TestBoard b(fen);
      EXPECT_EQ(network_value(net, b.board, b.owner), expected) << int(c.weight) << " " << c.bias;
      EXPECT_EQ(network_value_reference(net, b.board), expected) << int(c.weight) << " " << c.bias;
      const Value v = Eval::evaluate_board(b.board, b.owner, test_network());
      EXPECT_LE(std::abs(v), ValueTbWinInMaxPly) << fen;
    }
  }
}

TEST(Inference, WalkBackBudget) {
  const std::unique_ptr<const Network> net = must_read(random_network(8));
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int moves : {15, 16}) {
    TestBoard b(StartFen);  // 30 pieces besides the kings
    network_value(*net, b.board, b.owner);
    for (int i = 0; i < moves; ++i) b.play({shuffle[i % 4]});
    BoardState* first = b.board.state();
    for (int i = 1; i < moves; ++i) first = first->previous;  // the state after the first move
    network_value(*net, b.board, b.owner);
    // Fifteen moves cost 30 row operations, a rebuild's worth: still incremental.
    EXPECT_EQ(accumulator_ready(b.owner, *first, White), moves == 15) << moves;
    EXPECT_EQ(accumulator_ready(b.owner, *first, Black), moves == 15) << moves;
    expect_accumulators_match_rebuilt(*net, b.board, b.owner, std::to_string(moves));
  }
}

// The evaluation works with the state it is handed, whoever owns the board:
// here a plain board owner, which has no evaluation state to be found.
TEST(Inference, UsesTheStateItIsHanded) {
  const std::unique_ptr<const Network> net = must_read(random_network(13));
  BoardOwner plain;
  EvalOwner state;
  TestBoard::caches().attach(state);
  BoardStateList states;
  Board b;
  b.set_from_fen(KiwipeteFen, false, states.root(), states.before_root(), &plain);
  TestBoard same(KiwipeteFen);
  for (const char* move : {"", "e2a6", "b4c3", "d2c3"}) {
    if (*move) {
      b.play_move(parse_move(b, move), *states.push());
      same.play({move});
    }
    EXPECT_EQ(network_value(*net, b, state), network_value_reference(*net, b)) << move;
    EXPECT_EQ(Eval::classical_value(b, state), Eval::classical_value(same.board, same.owner))
        << move;
  }
}

TEST(Inference, KingMoveRebuildsOnlyItsOwnSide) {
  const std::unique_ptr<const Network> net = must_read(random_network(9));
  TestBoard b("r3k3/pppppppp/8/8/8/8/PPPPPPPP/4K2R w K - 0 1");
  network_value(*net, b.board, b.owner);
  b.play({"e1g1"});  // castling: the king moves, black sees only the rook move
  b.play({"a8b8"});
  BoardState* after_castling = b.board.state()->previous;
  network_value(*net, b.board, b.owner);
  EXPECT_TRUE(accumulator_ready(b.owner, *after_castling, Black));   // stepping stone of an update
  EXPECT_FALSE(accumulator_ready(b.owner, *after_castling, White));  // White rebuilt at the end
  expect_accumulators_match_rebuilt(*net, b.board, b.owner, "castled");
}

// The sums live in slots matched to states by key: a slot that a deeper line
// has since taken over, a null move and another network must all be noticed.
TEST(Inference, AccumulatorSlotsAreMatchedToTheirStates) {
  const std::unique_ptr<const Network> net = must_read(random_network(11));
  const std::unique_ptr<const Network> other = must_read(random_network(12));
  std::mt19937 rng(13);
  TestBoard b(StartFen);
  b.play({"e2e4", "e7e5", "g1f3"});
  network_value(*net, b.board, b.owner);

  // A line longer than the ring, evaluated all along, then taken back: the
  // slots of the first plies now hold the line's deep positions.
  std::vector<Move> line;
  std::deque<BoardState> states;
  while (line.size() < 140) {
    LegalMoveList moves(b.board);
    ASSERT_GT(moves.size(), 0u) << "the random line ended early";
    line.push_back(moves.begin()[rng() % moves.size()].move);
    b.board.play_move(line.back(), states.emplace_back());
    network_value(*net, b.board, b.owner);
  }
  while (line.size() > 1) {
    b.board.take_back(line.back());
    line.pop_back();
    states.pop_back();
  }
  ASSERT_EQ(network_value(*net, b.board, b.owner), network_value_reference(*net, b.board));
  expect_accumulators_match_rebuilt(*net, b.board, b.owner, "line taken back");

  BoardState null_state;
  b.board.play_null(null_state);
  EXPECT_EQ(network_value(*net, b.board, b.owner), network_value_reference(*net, b.board));
  b.board.take_back_null();

  EXPECT_EQ(network_value(*other, b.board, b.owner), network_value_reference(*other, b.board));
}

TEST(Inference, KingsOnlyGiveTheBiases) {
  const std::unique_ptr<const Network> net = must_read(random_network(10));
  TestBoard b("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  update_accumulator(*net, b.board, b.owner, White);
  update_accumulator(*net, b.board, b.owner, Black);
  const InputTransformer& transformer = net->transformer();
  for (Color p : {White, Black})
    EXPECT_EQ(std::memcmp(accumulator_values(b.board, b.owner, p), transformer.biases,
                          sizeof(transformer.biases)),
              0);
}

TEST(Blending, NetworkValueIsScaledByMaterial) {
  NetworkInUse in_use(must_read(constant_network(1600)));  // a raw value of 100
  TestBoard start(StartFen);
  EXPECT_EQ(network_value(*test_engine().network().in_use(), start.board, start.owner), 100);
  // 100 * (641 + (16604 + 252 * 16) / 32) / 1024 + 28
  EXPECT_EQ(Eval::evaluate_board(start.board, start.owner, test_network()),
            100 * (641 + 20636 / 32) / 1024 + 28);
  // The 50-move counter lowers the scale and then damps the result.
  TestBoard later("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 50 60");
  EXPECT_EQ(Eval::evaluate_board(later.board, later.owner, test_network()),
            (100 * (641 + 644 - 200) / 1024 + 28) * 50 / 100);
  // Few pieces and at most one pawn: always the classical evaluation.
  TestBoard kbpk("4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1");
  EXPECT_EQ(Eval::evaluate_board(kbpk.board, kbpk.owner, test_network()),
            Eval::classical_value(kbpk.board, kbpk.owner));
}

// Which evaluation decides. The network does wherever material is far from
// level too: a queen given up for a mating attack is where it sees what the
// classical evaluation, counting material, does not. The classical one
// decides with few pieces and at most one pawn, and, where material is not
// level, on one evaluation in eight (by the worker's node count).
TEST(Blending, WhichEvaluationDecides) {
  NetworkInUse in_use(must_read(constant_network(1600)));  // a raw value of 100
  struct Case {
    const char* what;
    const char* fen;
    std::uint64_t nodes;
    bool classical;
  } cases[] = {
      {"level", StartFen, 0, false},
      {"queen sacrificed", "r3r3/pp1q1pk1/4b1p1/3p2B1/5R2/8/PPP3PP/4R1K1 w - - 0 2", 1, false},
      {"queen up, one in eight", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0,
       true},
      {"queen up", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 1, false},
      {"bishop and pawn", "4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", 1, true},
  };
  for (const Case& c : cases) {
    TestBoard b(c.fen);
    b.owner.node_count.store(c.nodes, std::memory_order_relaxed);
    const Value v = Eval::evaluate_board(b.board, b.owner, test_network());
    if (c.classical)
      EXPECT_EQ(v, Eval::classical_value(b.board, b.owner)) << c.what;
    else
      EXPECT_EQ(v, Eval::scale_network_value(
                       100, b.board.non_pawn_material(),
                       b.board.piece_count(WhitePawn) + b.board.piece_count(BlackPawn), 0))
          << c.what;
  }
}

}  // namespace
