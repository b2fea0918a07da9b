// The network in floating point, as the trainer learns it: the engine's
// HalfKP 41024 -> 256 x 2 -> 32 -> 32 -> 1 with activations clipped to 0..1,
// plus 641 king-independent rows (the piece-square part of every feature)
// that are added into each king's rows when the network is exported.
#pragma once

#include <cstdint>
#include <vector>

#include "evaluation/network/network.h"
#include "evaluation/scaling.h"
#include "tools/lib/training_record.h"

namespace Training {

using Eval::NNUE::FeatureCount;
using Eval::NNUE::HalfWidth;
constexpr int FactorRows = 641;
constexpr int InputRows = FeatureCount + FactorRows;
constexpr int L1 = Eval::NNUE::Hidden1Outputs, L2 = Eval::NNUE::Hidden2Outputs;
constexpr int MaxActive = 60;  // 30 pieces, each a king row and a factor row

// The integer file's fixed points: transformer 1.0 = 127, hidden weights
// 1.0 = 64, and the output in engine units is 600 x the float output.
constexpr float TransformerOne = 127, HiddenWeightOne = 64, OutputScale = 600;
constexpr float OutputWeightOne = OutputScale * 16 / TransformerOne;
constexpr float MaxHiddenWeight = 127 / HiddenWeightOne, MaxOutputWeight = 127 / OutputWeightOne;

// Every parameter except the transformer's rows, as one flat array.
struct DenseParameters {
  float ft_biases[HalfWidth];
  float l1_weights[L1][2 * HalfWidth];
  float l1_biases[L1];
  float l2_weights[L2][L1];
  float l2_biases[L2];
  float out_weights[L2];
  float out_bias;

  static constexpr int Count = HalfWidth + L1 * 2 * HalfWidth + L1 + L2 * L1 + L2 + L2 + 1;
  float* data() { return ft_biases; }
  const float* data() const { return ft_biases; }
  void clip();  // to what the integer file can hold
  // The weights rounded to the file's steps (biases kept): the network the
  // engine will run, which the trainer evaluates while it learns.
  DenseParameters rounded() const;
};
static_assert(sizeof(DenseParameters) == DenseParameters::Count * sizeof(float));

struct FloatNetwork {
  FloatNetwork()
      : ft_weights(static_cast<std::size_t>(InputRows) * HalfWidth),
        merged(static_cast<std::size_t>(FeatureCount) * HalfWidth) {}
  void randomise(std::uint64_t seed);
  float* row(int r) { return &ft_weights[static_cast<std::size_t>(r) * HalfWidth]; }
  const float* row(int r) const { return &ft_weights[static_cast<std::size_t>(r) * HalfWidth]; }
  float* merged_row(int f) { return &merged[static_cast<std::size_t>(f) * HalfWidth]; }
  const float* merged_row(int f) const { return &merged[static_cast<std::size_t>(f) * HalfWidth]; }
  // Recomputes the merged rows of features first .. last - 1.
  void merge_rows(int first = 0, int last = FeatureCount);

  std::vector<float> ft_weights;  // InputRows rows of HalfWidth, as learnt
  // Each feature's row plus its factor row, rounded to the file's 1/127
  // steps: the transformer the engine will run, and the one the forward pass
  // uses (gradients go to both learnt rows unchanged, straight-through).
  std::vector<float> merged;
  DenseParameters dense{};
};

// One training position: the active rows of both perspectives and what the
// engine does with the network's output (scaling, tempo, 50-move damping).
struct TrainingPosition {
  Color side_to_move;
  int count[2];
  int rows[2][MaxActive];
  float scale;  // engine value = (raw x scale + Eval::Tempo) x damping
  float damping;
  float score;    // search score, engine units
  float outcome;  // 0, 0.5 or 1 for the side to move
};

// With `mirror`, the board is reflected left to right (files a and h swap):
// the value is the same but for castling rights, which the inputs do not see,
// so mirrored positions double the variety of the data.
TrainingPosition make_training_position(const TrainingRecord& r, bool mirror = false);

// Win probability of an engine value for the fitted sigmoid scale.
float win_probability(float value, float sigmoid_scale);

struct LossSettings {
  float sigmoid_scale = 361;
  float score_weight = 0.75f;  // the rest is the game result
};

// The inputs of the three layers after the transformer: 512 clipped
// accumulator values (side to move first), then the two hidden outputs.
void layer_inputs(const FloatNetwork& net, const TrainingPosition& p, float* input, float* h1,
                  float* h2);

// The raw network value (engine units before the engine's scaling).
float network_raw(const FloatNetwork& net, const TrainingPosition& p);
// Engine value of a position, as the engine's evaluation would compute it.
float network_engine_value(const FloatNetwork& net, const TrainingPosition& p);

// One perspective's accumulator: the transformer's biases plus the merged
// rows of its features, added in the order of `p.rows`.
void accumulate(const FloatNetwork& net, const TrainingPosition& p, Color perspective, float* acc);

// Squared win-probability error of one position. With `grads` given, adds
// the gradient of the dense parameters there and writes the gradient of both
// accumulators (white then black, HalfWidth each) to `acc_grads`.
float position_loss(const FloatNetwork& net, const TrainingPosition& p, const LossSettings& ls,
                    DenseParameters* grads, float* acc_grads);
// The same with gradients, for a position whose accumulators (white then
// black) were computed by `accumulate`; they are overwritten by their
// gradients.
float accumulated_loss(const FloatNetwork& net, const TrainingPosition& p, const LossSettings& ls,
                       DenseParameters& grads, float* accumulators);

}  // namespace Training
