// The training tools: records, the float network's gradients, and the export
// to the engine's file format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "evaluation/network/inference.h"
#include "evaluation/network/network.h"
#include "evaluation/scaling.h"
#include "test_support.h"
#include "tools/lib/network_export.h"
#include "tools/lib/trainer.h"
#include "tools/lib/training_record.h"

using namespace Training;

namespace {

const char* const Fens[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "8/2k5/3p4/p2P1p2/P2P1P2/8/3K4/8 b - - 17 50",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
};

TrainingRecord record_of(const char* fen, Value score) {
  TestBoard t(fen);
  TrainingRecord r = make_record(t.board, score);
  r.result = 2;
  return r;
}

TEST(TrainingRecord, KeepsPiecesSideAndCounters) {
  for (const char* fen : Fens) {
    const TrainingRecord r = record_of(fen, -123);
    TestBoard t(fen), back(record_fen(r));
    EXPECT_EQ(back.board.occupancy(), t.board.occupancy()) << fen;
    for (Square s = 0; s < 64; ++s) EXPECT_EQ(back.board.piece_at(s), t.board.piece_at(s)) << fen;
    EXPECT_EQ(back.board.side_to_move(), t.board.side_to_move());
    EXPECT_EQ(back.board.rule50(), t.board.rule50());
    EXPECT_EQ(r.score, -123);
    // White won: a win for white to move, a loss for black to move.
    EXPECT_EQ(record_outcome(r), t.board.side_to_move() == White ? 1.0f : 0.0f);
  }
}

TEST(TrainingRecord, ActiveRowsAreTheEngineFeatures) {
  const TrainingPosition p = make_training_position(record_of(Fens[0], 0));
  EXPECT_EQ(p.count[White], 2 * 30);
  EXPECT_EQ(p.count[Black], 2 * 30);
  // e4 pawn with the white king on e1, seen from white: 641 * 4 + 28 + 1.
  EXPECT_NE(std::find(p.rows[White], p.rows[White] + p.count[White], 641 * 4 + 28 + 1),
            p.rows[White] + p.count[White]);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < p.count[c]; i += 2)
      EXPECT_EQ(p.rows[c][i + 1], FeatureCount + p.rows[c][i] % FactorRows);
}

// The trainer learns the network through the engine's scaling, tempo and
// 50-move damping, in floating point: apart from the engine's truncations the
// values must be the engine's.
TEST(TrainingRecord, ScalingIsTheEngines) {
  const char* const fens[] = {
      StartFen,
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 50 60",
      "8/2k5/3p4/p2P1p2/P2P1P2/8/3K4/8 b - - 17 50",
      "4k3/8/8/8/8/8/4P3/2B1K3 w - - 99 80",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
  };
  for (const char* fen : fens) {
    TestBoard t(fen);
    const Board& b = t.board;
    const int npm = b.non_pawn_material(), r50 = b.rule50();
    const int pawns = b.piece_count(WhitePawn) + b.piece_count(BlackPawn);
    const TrainingPosition p = make_training_position(record_of(fen, 0));
    // The engine truncates (npm + pawns) / 32; the trainer does not.
    const int engine_scale = Eval::network_scale(npm, pawns, r50);
    EXPECT_GE(p.scale * Eval::NetworkScaleOne, engine_scale) << fen;
    EXPECT_LT(p.scale * Eval::NetworkScaleOne, engine_scale + 1) << fen;
    for (Value raw : {0, 1, -37, 250, -900, 2000}) {
      const Value engine =
          Eval::damp_by_rule50(Eval::scale_network_value(raw, npm, pawns, r50), r50);
      const float trainer = (raw * p.scale + Eval::Tempo) * p.damping;
      // One unit for each truncating division, and raw / 1024 for the scale's.
      EXPECT_NEAR(trainer, engine, 2 + std::abs(raw) / 1024.0f) << fen << " raw " << raw;
      if (raw == 0) {
        EXPECT_LT(std::abs(trainer - engine), 1.0f) << fen;
      }
    }
  }
}

TEST(TrainingRecord, MirroringSwapsTheFiles) {
  const char* pairs[][2] = {{"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "3k4/8/8/8/8/8/8/R2K4 w - - 0 1"},
                            {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b - - 4 4",
                             "r1bkqb1r/ppp1pppp/2n2n2/3p4/3P1B2/2N5/PPP1PPPP/R2KQBNR b - - 4 4"}};
  for (const auto& pair : pairs) {
    TrainingPosition mirrored = make_training_position(record_of(pair[0], 0), true);
    TrainingPosition direct = make_training_position(record_of(pair[1], 0));
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(mirrored.count[c], direct.count[c]);
      std::sort(mirrored.rows[c], mirrored.rows[c] + mirrored.count[c]);
      std::sort(direct.rows[c], direct.rows[c] + direct.count[c]);
      EXPECT_TRUE(
          std::equal(mirrored.rows[c], mirrored.rows[c] + mirrored.count[c], direct.rows[c]))
          << pair[0];
    }
    EXPECT_EQ(mirrored.scale, direct.scale);
  }
}

// Finite differences against the analytic gradient, for dense parameters and
// for transformer rows (whose gradient is the accumulator gradient).
TEST(FloatNetwork, GradientsMatchFiniteDifferences) {
  auto net = std::make_unique<FloatNetwork>();
  net->randomise(7);
  LossSettings ls;
  ls.sigmoid_scale = 200;
  const TrainingPosition p = make_training_position(record_of(Fens[2], 300));
  auto grads = std::make_unique<DenseParameters>();
  std::vector<float> acc(2 * HalfWidth);
  position_loss(*net, p, ls, grads.get(), acc.data());

  auto numeric = [&](float& parameter) {
    const float h = 1e-3f, saved = parameter;
    parameter = saved + h;
    const double up = position_loss(*net, p, ls, nullptr, nullptr);
    parameter = saved - h;
    const double down = position_loss(*net, p, ls, nullptr, nullptr);
    parameter = saved;
    return (up - down) / (2 * h);
  };
  int checked = 0;
  for (int k = 0; k < DenseParameters::Count; k += 37) {
    const float analytic = grads->data()[k];
    if (std::abs(analytic) < 1e-4f) continue;
    EXPECT_NEAR(numeric(net->dense.data()[k]), analytic, 0.05 * std::abs(analytic) + 1e-6) << k;
    ++checked;
  }
  EXPECT_GT(checked, 20);
  // A row active for white only (the black perspective sees other rows).
  const int row = p.rows[White][0];
  for (int j = 0; j < HalfWidth; j += 5) {
    const float analytic = acc[static_cast<std::size_t>(j)];
    if (std::abs(analytic) < 1e-4f) continue;
    EXPECT_NEAR(numeric(net->merged_row(row)[j]), analytic, 0.05 * std::abs(analytic) + 1e-6) << j;
  }
}

// Every position of `fens` at each of `scores`, as one batch, and settings
// that train on it whole, unmirrored.
struct WholeBatch {
  template <std::size_t N>
  WholeBatch(const char* const (&fens)[N], std::initializer_list<Value> scores) {
    for (const char* fen : fens)
      for (Value score : scores) records.push_back(record_of(fen, score));
    for (const TrainingRecord& r : records) batch.push_back(&r);
    settings.loss.sigmoid_scale = 300;
    settings.mirror = false;
    settings.batch_size = static_cast<int>(batch.size());
  }
  std::vector<TrainingRecord> records;
  std::vector<const TrainingRecord*> batch;
  TrainerSettings settings;
};

// The rows are shared out among threads and the factor rows collected from
// their feature rows: any thread count must make the same updates, touch the
// rows of used features and their factors only, and lower the loss.
TEST(Trainer, StepsAreTheSameForAnyThreadCountAndTouchOnlyUsedRows) {
  WholeBatch whole(Fens, {-250, 0, 180});
  auto& [records, batch, settings] = whole;
  auto train = [&](int threads, int steps, std::vector<double>* losses) {
    auto net = std::make_unique<FloatNetwork>();
    net->randomise(11);
    settings.threads = threads;
    Trainer trainer(*net, settings);
    for (int s = 0; s < steps; ++s) {
      const double loss = trainer.step(batch.data(), static_cast<int>(batch.size()));
      if (losses) losses->push_back(loss);
    }
    return net;
  };
  auto fresh = std::make_unique<FloatNetwork>();
  fresh->randomise(11);
  std::vector<double> losses;
  const auto one = train(1, 3, nullptr), three = train(3, 30, &losses);
  const auto three_short = train(3, 3, nullptr);
  for (std::size_t k = 0; k < one->ft_weights.size(); ++k)
    ASSERT_NEAR(one->ft_weights[k], three_short->ft_weights[k], 1e-6) << "row " << k / HalfWidth;
  for (int k = 0; k < DenseParameters::Count; ++k)
    ASSERT_NEAR(one->dense.data()[k], three_short->dense.data()[k], 1e-6) << k;

  const TrainingPosition p = make_training_position(records[0]);
  auto row_changed = [&](int r) {
    for (int j = 0; j < HalfWidth; ++j)
      if (one->ft_weights[static_cast<std::size_t>(r) * HalfWidth + j] !=
          fresh->ft_weights[static_cast<std::size_t>(r) * HalfWidth + j])
        return true;
    return false;
  };
  EXPECT_TRUE(row_changed(p.rows[White][0]));  // a feature row
  EXPECT_TRUE(row_changed(p.rows[White][1]));  // its factor row
  EXPECT_FALSE(row_changed(7));                // no piece on that square with a king on a1
  EXPECT_FALSE(row_changed(FeatureCount));     // factor of the unused number 0
  EXPECT_LT(losses.back(), losses.front() * 0.8);
}

// A step computes the accumulators king square by king square and returns the
// batch's loss before it learns: the loss the network gives each position on
// its own, also for kings alone (no rows) and for a king square that holds
// most of the batch, whatever the thread count.
TEST(Trainer, StepLossIsTheLossOfEachPositionBeforeTheStep) {
  const char* const fens[] = {
      Fens[0],
      Fens[1],
      Fens[2],
      Fens[3],
      "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
      "8/8/8/3k4/8/8/8/K7 b - - 30 90",
      "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQ1RK1 w - - 1 6",
      "r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/R4RK1 b - - 0 20",
  };
  WholeBatch whole(fens, {-400, 35, 220});
  auto& [records, batch, settings] = whole;
  for (int threads : {1, 3, 7}) {
    auto net = std::make_unique<FloatNetwork>();
    net->randomise(5);
    settings.threads = threads;
    Trainer trainer(*net, settings);
    for (int s = 0; s < 3; ++s) {
      double expected = 0;
      for (const TrainingRecord& r : records)
        expected += position_loss(*net, make_training_position(r), settings.loss, nullptr, nullptr);
      expected /= static_cast<double>(records.size());
      EXPECT_NEAR(trainer.step(batch.data(), static_cast<int>(batch.size())), expected, 1e-9)
          << threads << " threads, step " << s;
    }
  }
}

// The exported file is accepted by the engine, whose inference gives the
// exporter's integer value, and reading it back gives the same parameters.
TEST(NetworkExport, EngineAgreesWithReference) {
  auto net = std::make_unique<FloatNetwork>();
  net->randomise(11);
  for (int r = FeatureCount; r < InputRows; ++r) net->row(r)[r % HalfWidth] = 0.3f;  // factor rows
  net->merge_rows();
  auto q = std::make_unique<QuantisedNetwork>();
  std::string problem;
  ASSERT_TRUE(quantise(*net, *q, problem)) << problem;
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("trelwick-export-test-" + std::to_string(getpid()) + ".nnue"))
          .string();  // one per process: test runs of several checkouts share the folder
  ASSERT_TRUE(write_network_file(path, *q, "test"));
  EXPECT_EQ(std::filesystem::file_size(path), 21022520u + 4);

  std::ifstream in(path, std::ios::binary);
  const std::unique_ptr<Eval::NNUE::Network> engine_net = Eval::NNUE::Network::read(in);
  ASSERT_TRUE(engine_net);
  for (const char* fen : Fens) {
    const TrainingRecord r = record_of(fen, 0);
    const TrainingPosition p = make_training_position(r);
    bool overflow = false;
    TestBoard t(fen);
    EXPECT_EQ(Eval::NNUE::network_value(*engine_net, t.board, t.owner),
              reference_value(*q, p, overflow))
        << fen;
    EXPECT_FALSE(overflow);
    EXPECT_NEAR(network_raw(*net, p), reference_value(*q, p, overflow), 40) << fen;
  }

  auto back = std::make_unique<QuantisedNetwork>();
  ASSERT_TRUE(read_network_file(path, *back));
  EXPECT_EQ(back->ft_weights, q->ft_weights);
  EXPECT_EQ(std::memcmp(back->l1_weights, q->l1_weights, sizeof q->l1_weights), 0);
  EXPECT_EQ(back->out_bias, q->out_bias);
  std::filesystem::remove(path);
}

TEST(NetworkExport, RefusesValuesTheFileCannotHold) {
  auto net = std::make_unique<FloatNetwork>();
  net->randomise(3);
  auto q = std::make_unique<QuantisedNetwork>();
  std::string problem;
  net->merged_row(5)[0] = 300;  // 300 x 127 does not fit 16 bits
  EXPECT_FALSE(quantise(*net, *q, problem));
  EXPECT_NE(problem.find("transformer weight"), std::string::npos);
  net->merged_row(5)[0] = 0;
  net->dense.out_weights[3] = 2;  // 2 x 75.6 does not fit 8 bits
  EXPECT_FALSE(quantise(*net, *q, problem));
  EXPECT_NE(problem.find("output weight"), std::string::npos);
}

}  // namespace
