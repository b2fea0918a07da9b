/*
 * Runs the float network forward and backward for one position and prepares its parameters. A
 * record becomes a list of active rows plus the engine's scaling factors; the forward pass sums
 * merged rows into two accumulators, clips them side to move first, and passes them through two
 * hidden layers to one output. The backward pass retraces those steps from the stored activations
 * and stops at the accumulators, leaving the transformer's rows to the caller. The forward pass
 * reads `merged` and not `ft_weights`, so merge_rows must run after the learnt rows change and
 * before the next evaluation.
 */
#include "tools/lib/float_network.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/rng.h"
#include "evaluation/network/inference.h"

namespace Training {

namespace {

float uniform(XorShiftRng& rng, float bound) {
  // The shift leaves 24 bits, which a float holds exactly, so the result lies in [-bound, bound):
  // a draw of 0 gives -bound and 2^23 gives 0.
  return bound * (2.0f * static_cast<float>(rng.next() >> 40) / static_cast<float>(1 << 24) - 1);
}

inline float clip01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// std::nearbyint in the default rounding mode (to nearest, ties to even),
// which without SSE4.1 is a call per value: below 2^23, adding and taking away
// 2^23 rounds to an integer, and the sign is put back; from 2^23 on every
// float is an integer already.
constexpr float Two23 = 8388608.0f;
inline float round_to_integer(float x) {
  // With x = 2.5 the sum 8388610.5 lies between two floats and goes to the even 8388610, giving 2.
  // This relies on the compiler keeping the addition and subtraction as written, so value-changing
  // float optimisations would break it.
  const float a = std::fabs(x), rounded = std::copysign((a + Two23) - Two23, x);
  return a < Two23 ? rounded : x;
}

// Dot product in four lanes: a plain float loop is a reduction the compiler
// may not reorder, so it would stay scalar.
using Lanes = float __attribute__((vector_size(16)));
// There is no tail loop, so n must be a multiple of 8; the callers pass 2 * HalfWidth, L1 and L2.
// The memcpy loads put no alignment demand on the arrays.
inline float dot(const float* a, const float* b, int n) {
  Lanes sum0 = {0, 0, 0, 0}, sum1 = {0, 0, 0, 0};
  for (int i = 0; i < n; i += 8) {
    Lanes a0, a1, b0, b1;
    std::memcpy(&a0, a + i, 16);
    std::memcpy(&a1, a + i + 4, 16);
    std::memcpy(&b0, b + i, 16);
    std::memcpy(&b1, b + i + 4, 16);
    sum0 += a0 * b0;
    sum1 += a1 * b1;
  }
  const Lanes sum = sum0 + sum1;
  return sum[0] + sum[1] + sum[2] + sum[3];
}

}  // namespace

void accumulate(const FloatNetwork& net, const TrainingPosition& p, Color perspective, float* acc) {
  // A slice of 64 values at a time stays in registers while every row is
  // added (rows alternate feature, factor; the merged row holds both), so
  // that the sum is not stored and loaded again for each row.
  constexpr int Slice = 64, Vectors = Slice / 4;
  const int* rows = p.rows[perspective];
  // The count is even because make_training_position adds rows in pairs. The step of 2 below reads
  // the feature and skips its factor, which the merged row already contains.
  const int count = p.count[perspective];
  for (int j0 = 0; j0 < HalfWidth; j0 += Slice) {
    Lanes sum[Vectors];
    std::memcpy(sum, net.dense.ft_biases + j0, sizeof sum);
    for (int i = 0; i < count; i += 2) {
      const float* w = net.merged_row(rows[i]) + j0;
      for (int v = 0; v < Vectors; ++v) {
        Lanes x;
        std::memcpy(&x, w + 4 * v, 16);
        sum[v] += x;
      }
    }
    std::memcpy(acc + j0, sum, sizeof sum);
  }
}

namespace {

// round_to_integer in four lanes (the compiler does not vectorise the choice).
using LaneBits = std::int32_t __attribute__((vector_size(16)));
inline Lanes round_to_integer(Lanes x) {
  // INT32_MIN has the sign bit alone set, so `& ~sign` takes the absolute value and `| (bits &
  // sign)` restores the sign, also for -0.
  const LaneBits sign = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  const Lanes two23 = {Two23, Two23, Two23, Two23};
  LaneBits bits, rounded_bits;
  std::memcpy(&bits, &x, 16);
  const LaneBits abs_bits = bits & ~sign;
  Lanes a, rounded;
  std::memcpy(&a, &abs_bits, 16);
  rounded = (a + two23) - two23;
  std::memcpy(&rounded_bits, &rounded, 16);
  const LaneBits small = a < two23;  // all ones where true
  const LaneBits out = (small & (rounded_bits | (bits & sign))) | (~small & bits);
  Lanes result;
  std::memcpy(&result, &out, 16);
  return result;
}

// `acc` is indexed by colour while `input` has the side to move first. The z values are kept
// beside the clipped h values because the backward pass must know which units were inside the clip
// range.
struct Activations {
  float acc[2][HalfWidth];  // white, black
  float input[2 * HalfWidth];
  float z1[L1], h1[L1], z2[L2], h2[L2];
  float out;
};

// The layers after the transformer, from the accumulators in `a`.
void forward_dense(const FloatNetwork& net, const TrainingPosition& p, Activations& a) {
  const int us = p.side_to_move, them = !us;
  for (int j = 0; j < HalfWidth; ++j) {
    a.input[j] = clip01(a.acc[us][j]);
    a.input[HalfWidth + j] = clip01(a.acc[them][j]);
  }
  for (int r = 0; r < L1; ++r) {
    a.z1[r] = net.dense.l1_biases[r] + dot(net.dense.l1_weights[r], a.input, 2 * HalfWidth);
    a.h1[r] = clip01(a.z1[r]);
  }
  for (int r = 0; r < L2; ++r) {
    a.z2[r] = net.dense.l2_biases[r] + dot(net.dense.l2_weights[r], a.h1, L1);
    a.h2[r] = clip01(a.z2[r]);
  }
  a.out = net.dense.out_bias + dot(net.dense.out_weights, a.h2, L2);
}

void forward(const FloatNetwork& net, const TrainingPosition& p, Activations& a) {
  accumulate(net, p, White, a.acc[White]);
  accumulate(net, p, Black, a.acc[Black]);
  forward_dense(net, p, a);
}

// The slope of clip01: 1 strictly inside the range and 0 elsewhere, the two end points included.
inline bool passes(float z) { return z > 0.0f && z < 1.0f; }

}  // namespace

// Hidden weights may go one step further down than up: -127/64 - 1/64 = -2 is -128 steps, and the
// top is 127 steps, or 1.984375. Output weights are limited to 127 steps either way. Biases are
// left alone.
void DenseParameters::clip() {
  for (auto& row : l1_weights)
    for (float& w : row) w = std::clamp(w, -MaxHiddenWeight - 1 / HiddenWeightOne, MaxHiddenWeight);
  for (auto& row : l2_weights)
    for (float& w : row) w = std::clamp(w, -MaxHiddenWeight - 1 / HiddenWeightOne, MaxHiddenWeight);
  for (float& w : out_weights) w = std::clamp(w, -MaxOutputWeight, MaxOutputWeight);
}

// Works on a copy, so the learnt weights keep their fractions: 0.51 * 64 = 32.64 becomes 33 / 64 =
// 0.515625. The limits of clip() are whole steps, so rounding a clipped weight cannot leave the
// range.
DenseParameters DenseParameters::rounded() const {
  DenseParameters r = *this;
  for (auto& row : r.l1_weights)
    for (float& w : row) w = round_to_integer(w * HiddenWeightOne) / HiddenWeightOne;
  for (auto& row : r.l2_weights)
    for (float& w : row) w = round_to_integer(w * HiddenWeightOne) / HiddenWeightOne;
  for (float& w : r.out_weights) w = round_to_integer(w * OutputWeightOne) / OutputWeightOne;
  return r;
}

void FloatNetwork::merge_rows(int first, int last) {
  for (int f = first; f < last; ++f) {
    const float* w = row(f);
    // Features that share a remainder modulo FactorRows share a factor row, stored after all
    // feature rows: feature 1300 uses row FeatureCount + 18.
    const float* factor = row(FeatureCount + f % FactorRows);
    float* out = merged_row(f);
    const Lanes one = {TransformerOne, TransformerOne, TransformerOne, TransformerOne};
    for (int j = 0; j < HalfWidth; j += 4) {
      Lanes a, b;
      std::memcpy(&a, w + j, 16);
      std::memcpy(&b, factor + j, 16);
      // The sum is rounded, not each part: two values of 0.3 steps give 0.6 and round to one step,
      // where rounding them separately would give none.
      const Lanes m = round_to_integer((a + b) * one) / one;
      std::memcpy(out + j, &m, 16);
    }
  }
}

void FloatNetwork::randomise(std::uint64_t seed) {
  // Setting the low bit keeps the state from being zero, where a xorshift generator would stay.
  // Seeds 4 and 5 therefore give the same network. The order of the draws below is also part of
  // what a seed means.
  XorShiftRng rng(seed | 1);
  for (int r = 0; r < FeatureCount; ++r)
    for (int j = 0; j < HalfWidth; ++j) row(r)[j] = uniform(rng, 0.05f);
  // Factor rows start at zero, so each merged row is at first just its own feature row, rounded.
  std::fill(ft_weights.begin() + static_cast<std::ptrdiff_t>(FeatureCount) * HalfWidth,
            ft_weights.end(), 0.0f);
  // Positive biases start the units inside the clip range, where gradients can pass.
  std::fill(dense.ft_biases, dense.ft_biases + HalfWidth, 0.5f);
  for (auto& row : dense.l1_weights)
    for (float& w : row) w = uniform(rng, 1 / std::sqrt(2.0f * HalfWidth));
  for (float& b : dense.l1_biases) b = 0.25f;
  for (auto& row : dense.l2_weights)
    for (float& w : row) w = uniform(rng, 1 / std::sqrt(static_cast<float>(L1)));
  for (float& b : dense.l2_biases) b = 0.25f;
  for (float& w : dense.out_weights) w = uniform(rng, 1 / std::sqrt(static_cast<float>(L2)));
  dense.out_bias = 0;
  // Must come last, since it is built from the rows filled above.
  merge_rows();
}

TrainingPosition make_training_position(const TrainingRecord& r, bool mirror) {
  const RecordPosition pos = unpack_record(r);
  // XOR with 7 reverses the low three bits, the file, and keeps the rank: square 10 becomes 13.
  // The kings and the pieces must be flipped alike.
  const Square flip = mirror ? 7 : 0;
  TrainingPosition p;
  p.side_to_move = pos.side_to_move;
  p.count[White] = p.count[Black] = 0;
  int npm = 0, pawns = 0;
  for (int i = 0; i < pos.count; ++i) {
    const Piece pc = pos.piece[i];
    if (kind_of(pc) == Pawn)
      ++pawns;
    else
      npm += PieceValueTable[0][pc];
    for (Color c : {White, Black}) {
      // Every piece adds two entries per perspective, feature first, an order accumulate depends
      // on. MaxActive is 60, so a record may hold at most 30 such pieces.
      const int f = Eval::NNUE::feature_index(c, pos.king[c] ^ flip, pc, pos.square[i] ^ flip);
      p.rows[c][p.count[c]++] = f;
      p.rows[c][p.count[c]++] = FeatureCount + f % FactorRows;
    }
  }
  const float rule50 = r.rule50;
  p.scale = Eval::network_scale<float>(static_cast<float>(npm), static_cast<float>(pawns), rule50) /
            Eval::NetworkScaleOne;
  // The counter is capped at 100 here, so a higher one damps no further.
  p.damping = Eval::rule50_damping(std::min(rule50, 100.0f)) / Eval::Rule50DampingOne;
  p.score = r.score;
  p.outcome = record_outcome(r);
  return p;
}

// A value of 0 gives 0.5, and a value equal to the scale gives about 0.73.
float win_probability(float value, float sigmoid_scale) {
  return 1.0f / (1.0f + std::exp(-value / sigmoid_scale));
}

void layer_inputs(const FloatNetwork& net, const TrainingPosition& p, float* input, float* h1,
                  float* h2) {
  Activations a;
  forward(net, p, a);
  std::copy(a.input, a.input + 2 * HalfWidth, input);
  std::copy(a.h1, a.h1 + L1, h1);
  std::copy(a.h2, a.h2 + L2, h2);
}

float network_raw(const FloatNetwork& net, const TrainingPosition& p) {
  Activations a;
  forward(net, p, a);
  return a.out * OutputScale;
}

float network_engine_value(const FloatNetwork& net, const TrainingPosition& p) {
  return (network_raw(net, p) * p.scale + Eval::Tempo) * p.damping;
}

namespace {

// The loss of the position whose accumulators `a` holds, and with `grads`
// its gradients, as position_loss.
float loss_from_accumulators(const FloatNetwork& net, const TrainingPosition& p,
                             const LossSettings& ls, Activations& a, DenseParameters* grads,
                             float* acc_grads) {
  forward_dense(net, p, a);
  const float value = (a.out * OutputScale * p.scale + Eval::Tempo) * p.damping;
  const float predicted = win_probability(value, ls.sigmoid_scale);
  // With a score weight of 0.75, a score of 0 in a won game gives 0.75 * 0.5 + 0.25 * 1 = 0.625.
  const float target = ls.score_weight * win_probability(p.score, ls.sigmoid_scale) +
                       (1 - ls.score_weight) * p.outcome;
  const float error = predicted - target;
  // `acc_grads` is not touched on this path, so it may be null when no gradients are wanted.
  if (!grads) return error * error;

  // d loss / d out, through the sigmoid and the engine's scaling.
  const float g_out = 2 * error * predicted * (1 - predicted) / ls.sigmoid_scale * OutputScale *
                      p.scale * p.damping;
  // Dense gradients are added to what is there, so positions sum up and the caller must clear them
  // between batches.
  DenseParameters& g = *grads;
  g.out_bias += g_out;
  float g_z2[L2];
  for (int c = 0; c < L2; ++c) {
    g.out_weights[c] += g_out * a.h2[c];
    g_z2[c] = passes(a.z2[c]) ? g_out * net.dense.out_weights[c] : 0.0f;
  }
  // Collects the gradient of h1 from all second-layer units; the clip of z1 is applied only in the
  // next layer's loop.
  float g_z1[L1] = {};
  for (int r = 0; r < L2; ++r) {
    // A zero gradient would add nothing below, so the whole row is skipped.
    if (g_z2[r] == 0.0f) continue;
    g.l2_biases[r] += g_z2[r];
    for (int c = 0; c < L1; ++c) {
      g.l2_weights[r][c] += g_z2[r] * a.h1[c];
      g_z1[c] += g_z2[r] * net.dense.l2_weights[r][c];
    }
  }
  float g_input[2 * HalfWidth] = {};
  for (int r = 0; r < L1; ++r) {
    if (!passes(a.z1[r])) continue;
    const float gr = g_z1[r];
    g.l1_biases[r] += gr;
    float* gw = g.l1_weights[r];
    const float* w = net.dense.l1_weights[r];
    for (int c = 0; c < 2 * HalfWidth; ++c) {
      gw[c] += gr * a.input[c];
      g_input[c] += gr * w[c];
    }
  }
  const int us = p.side_to_move, them = !us;
  float* g_us = acc_grads + us * HalfWidth;
  float* g_them = acc_grads + them * HalfWidth;
  for (int j = 0; j < HalfWidth; ++j) {
    // Assigned and not added, unlike the dense gradients. The first half of `g_input` belongs to
    // the side to move, so the halves are put back in colour order here.
    g_us[j] = passes(a.acc[us][j]) ? g_input[j] : 0.0f;
    g_them[j] = passes(a.acc[them][j]) ? g_input[HalfWidth + j] : 0.0f;
    // Both perspectives start from the same biases, so their gradients add up.
    g.ft_biases[j] += g_us[j] + g_them[j];
  }
  return error * error;
}

}  // namespace

float position_loss(const FloatNetwork& net, const TrainingPosition& p, const LossSettings& ls,
                    DenseParameters* grads, float* acc_grads) {
  Activations a;
  accumulate(net, p, White, a.acc[White]);
  accumulate(net, p, Black, a.acc[Black]);
  return loss_from_accumulators(net, p, ls, a, grads, acc_grads);
}

float accumulated_loss(const FloatNetwork& net, const TrainingPosition& p, const LossSettings& ls,
                       DenseParameters& grads, float* accumulators) {
  Activations a;
  // The copy is needed because `accumulators` is also the output: the clip tests still read the
  // old values while the gradients are written over them.
  std::copy(accumulators, accumulators + 2 * HalfWidth, &a.acc[0][0]);
  return loss_from_accumulators(net, p, ls, a, &grads, accumulators);
}

}  // namespace Training
