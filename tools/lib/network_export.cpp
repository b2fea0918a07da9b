/*
 * Converts a network between its float form and the scaled integers of the file, and stores, loads
 * and evaluates the integer form. For export, quantise fills a QuantisedNetwork,
 * correct_rounding_bias can then adjust its biases, and write_network_file stores it;
 * read_network_file and dequantise go the other way. The scales in quantise, the divisions in
 * dequantise and the shifts in reference_value depend on each other and have to change together,
 * as do the field orders of the reader and the writer.
 */
#include "tools/lib/network_export.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace Training {

namespace {

// The hidden layers' shift by 6 rounds down; half a step more in the bias
// makes it round to nearest, as the float network does not round at all.
constexpr float ShiftRounding = HiddenWeightOne / 2;

// The range is tested before narrowing, and a refused value leaves `out` untouched. For 8 bits,
// 127.4 rounds to 127 and fits, while 127.5 rounds to 128 and is refused.
template <typename T>
bool fit(float x, T& out) {
  const long v = std::lround(x);
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(v);
  return true;
}

// Shifting out the low byte first makes the file independent of the host's byte order. A 16-bit -2
// is written as FE FF.
template <typename T>
void put(std::ostream& out, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.put(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF));
}

// Collects the bytes unsigned, and the final cast brings the sign back: FE FF gives 65534, which
// becomes -2 in 16 bits. At the end of the file `v` keeps its old value.
template <typename T>
bool get(std::istream& in, T& v) {
  std::uint64_t u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    const int c = in.get();
    if (c == EOF) return false;
    u |= static_cast<std::uint64_t>(c) << (8 * i);
  }
  v = static_cast<T>(u);
  return true;
}

}  // namespace

// Stops at the first value that does not fit, so after false `q` is only partly filled and must
// not be written out.
bool quantise(const FloatNetwork& net, QuantisedNetwork& q, std::string& problem) {
  const DenseParameters& d = net.dense;
  for (int j = 0; j < HalfWidth; ++j)
    if (!fit(d.ft_biases[j] * TransformerOne, q.ft_biases[j])) {
      problem = "transformer bias " + std::to_string(j) + " overflows 16 bits";
      return false;
    }
  for (int f = 0; f < FeatureCount; ++f) {
    const float* w = net.merged_row(f);  // the feature's row with its factor row
    for (int j = 0; j < HalfWidth; ++j)
      if (!fit(w[j] * TransformerOne, q.ft_weights[f * HalfWidth + j])) {
        problem = "transformer weight of feature " + std::to_string(f) + " overflows 16 bits";
        return false;
      }
  }
  for (int r = 0; r < L1; ++r) {
    // The bias joins a sum of inputs scaled by TransformerOne times weights scaled by
    // HiddenWeightOne, so it needs both factors. The half step turns a sum of 40 into 72, which
    // shifts to 1 instead of 0.
    if (!fit(d.l1_biases[r] * TransformerOne * HiddenWeightOne + ShiftRounding, q.l1_biases[r])) {
      problem = "first hidden bias overflows";
      return false;
    }
    for (int c = 0; c < 2 * HalfWidth; ++c)
      if (!fit(d.l1_weights[r][c] * HiddenWeightOne, q.l1_weights[r][c])) {
        problem = "first hidden weight overflows 8 bits";
        return false;
      }
  }
  for (int r = 0; r < L2; ++r) {
    if (!fit(d.l2_biases[r] * TransformerOne * HiddenWeightOne + ShiftRounding, q.l2_biases[r])) {
      problem = "second hidden bias overflows";
      return false;
    }
    for (int c = 0; c < L1; ++c)
      if (!fit(d.l2_weights[r][c] * HiddenWeightOne, q.l2_weights[r][c])) {
        problem = "second hidden weight overflows 8 bits";
        return false;
      }
  }
  // The factor 16 is divided out again at the end of reference_value.
  if (!fit(d.out_bias * OutputScale * 16, q.out_bias)) {
    problem = "output bias overflows";
    return false;
  }
  for (int c = 0; c < L2; ++c)
    if (!fit(d.out_weights[c] * OutputWeightOne, q.out_weights[c])) {
      problem = "output weight overflows 8 bits";
      return false;
    }
  return true;
}

// Has to follow quantise, as it compares the rounded weights in `q` with the float ones and adds
// to the biases already there.
void correct_rounding_bias(const FloatNetwork& net, QuantisedNetwork& q,
                           const std::vector<TrainingPosition>& sample) {
  // Without positions the means below would divide by zero, so the biases stay as quantised.
  if (sample.empty()) return;
  std::vector<double> input(2 * HalfWidth), h1(L1), h2(L2);
  float x[2 * HalfWidth], y1[L1], y2[L2];
  for (const TrainingPosition& p : sample) {
    layer_inputs(net, p, x, y1, y2);
    for (int c = 0; c < 2 * HalfWidth; ++c) input[c] += x[c];
    for (int c = 0; c < L1; ++c) h1[c] += y1[c];
    for (int c = 0; c < L2; ++c) h2[c] += y2[c];
  }
  const double n = static_cast<double>(sample.size());
  const DenseParameters& d = net.dense;
  for (int r = 0; r < L1; ++r) {
    double drift = 0;  // float minus integer, in float units of the output
    // A weight of 0.26 is stored as 17/64 = 0.265625; with a mean input of 0.5 that adds about
    // -0.0028 to the drift, and the bias is lowered to match.
    for (int c = 0; c < 2 * HalfWidth; ++c)
      drift += input[c] / n * (d.l1_weights[r][c] - q.l1_weights[r][c] / HiddenWeightOne);
    q.l1_biases[r] +=
        static_cast<std::int32_t>(std::lround(drift * TransformerOne * HiddenWeightOne));
  }
  for (int r = 0; r < L2; ++r) {
    double drift = 0;
    for (int c = 0; c < L1; ++c)
      drift += h1[c] / n * (d.l2_weights[r][c] - q.l2_weights[r][c] / HiddenWeightOne);
    q.l2_biases[r] +=
        static_cast<std::int32_t>(std::lround(drift * TransformerOne * HiddenWeightOne));
  }
  double drift = 0;
  for (int c = 0; c < L2; ++c)
    drift += h2[c] / n * (d.out_weights[c] - q.out_weights[c] / OutputWeightOne);
  q.out_bias += static_cast<std::int32_t>(std::lround(drift * OutputScale * 16));
}

void dequantise(const QuantisedNetwork& q, FloatNetwork& net) {
  DenseParameters& d = net.dense;
  for (int j = 0; j < HalfWidth; ++j) d.ft_biases[j] = q.ft_biases[j] / TransformerOne;
  for (int f = 0; f < FeatureCount; ++f)
    for (int j = 0; j < HalfWidth; ++j)
      net.row(f)[j] = q.ft_weights[f * HalfWidth + j] / TransformerOne;
  // The stored feature rows already contain their factor rows, so anything left here would be
  // counted twice by the merge.
  for (int f = FeatureCount; f < InputRows; ++f)
    for (int j = 0; j < HalfWidth; ++j) net.row(f)[j] = 0;
  net.merge_rows();
  for (int r = 0; r < L1; ++r) {
    // Takes off the half step that quantise added; otherwise each export and reload would raise
    // the bias by it.
    d.l1_biases[r] = (q.l1_biases[r] - ShiftRounding) / (TransformerOne * HiddenWeightOne);
    for (int c = 0; c < 2 * HalfWidth; ++c)
      d.l1_weights[r][c] = q.l1_weights[r][c] / HiddenWeightOne;
  }
  for (int r = 0; r < L2; ++r) {
    d.l2_biases[r] = (q.l2_biases[r] - ShiftRounding) / (TransformerOne * HiddenWeightOne);
    for (int c = 0; c < L1; ++c) d.l2_weights[r][c] = q.l2_weights[r][c] / HiddenWeightOne;
  }
  d.out_bias = q.out_bias / (OutputScale * 16);
  for (int c = 0; c < L2; ++c) d.out_weights[c] = q.out_weights[c] / OutputWeightOne;
}

bool write_network_file(const std::string& path, const QuantisedNetwork& q,
                        const std::string& description) {
  using namespace Eval::NNUE;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  put<std::uint32_t>(out, NetworkVersion);
  put<std::uint32_t>(out, FileHash);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(description.size()));
  out.write(description.data(), static_cast<std::streamsize>(description.size()));
  put<std::uint32_t>(out, TransformerHash);
  for (std::int16_t v : q.ft_biases) put(out, v);
  for (std::int16_t v : q.ft_weights) put(out, v);
  put<std::uint32_t>(out, LayersHash);
  for (std::int32_t v : q.l1_biases) put(out, v);
  for (const auto& row : q.l1_weights)
    for (std::int8_t v : row) put(out, v);
  for (std::int32_t v : q.l2_biases) put(out, v);
  for (const auto& row : q.l2_weights)
    for (std::int8_t v : row) put(out, v);
  put(out, q.out_bias);
  for (std::int8_t v : q.out_weights) put(out, v);
  // A stream that failed earlier, even on opening, stays failed, so this one test covers all the
  // writes above.
  return static_cast<bool>(out.flush());
}

// Checks the version and the three hashes on the way. After false, `q` may hold a mixture of old
// and new values.
bool read_network_file(const std::string& path, QuantisedNetwork& q) {
  using namespace Eval::NNUE;
  std::ifstream in(path, std::ios::binary);
  std::uint32_t version = 0, hash = 0, length = 0;
  if (!get(in, version) || !get(in, hash) || !get(in, length) || version != NetworkVersion ||
      hash != FileHash)
    return false;
  // The description has no effect on the parameters and is skipped by its stored length.
  in.ignore(length);
  if (!get(in, hash) || hash != TransformerHash) return false;
  bool ok = true;
  for (std::int16_t& v : q.ft_biases) ok = ok && get(in, v);
  for (std::int16_t& v : q.ft_weights) ok = ok && get(in, v);
  if (!ok || !get(in, hash) || hash != LayersHash) return false;
  for (std::int32_t& v : q.l1_biases) ok = ok && get(in, v);
  for (auto& row : q.l1_weights)
    for (std::int8_t& v : row) ok = ok && get(in, v);
  for (std::int32_t& v : q.l2_biases) ok = ok && get(in, v);
  for (auto& row : q.l2_weights)
    for (std::int8_t& v : row) ok = ok && get(in, v);
  ok = ok && get(in, q.out_bias);
  for (std::int8_t& v : q.out_weights) ok = ok && get(in, v);
  // Bytes left over after the last weight mean a different layout, so the file is refused.
  return ok && in.peek() == EOF;
}

// `overflow` is only ever set, not cleared, so the caller initialises it and can collect it over
// many positions.
int reference_value(const QuantisedNetwork& q, const TrainingPosition& p, bool& overflow) {
  std::int32_t acc[2][HalfWidth];
  for (int c = 0; c < 2; ++c)
    for (int j = 0; j < HalfWidth; ++j) {
      std::int32_t s = q.ft_biases[j];
      // Rows from FeatureCount on are factor rows, whose weights are already merged into the
      // stored ones; using them would also index past ft_weights.
      for (int i = 0; i < p.count[c]; ++i)
        if (p.rows[c][i] < FeatureCount) s += q.ft_weights[p.rows[c][i] * HalfWidth + j];
      if (s < -32768 || s > 32767) overflow = true;
      acc[c][j] = s;
    }
  std::int32_t input[2 * HalfWidth];
  // The side to move's accumulator fills the first half of the inputs, the opponent's the second.
  for (int j = 0; j < HalfWidth; ++j) {
    input[j] = std::clamp(acc[p.side_to_move][j], 0, 127);
    input[HalfWidth + j] = std::clamp(acc[!p.side_to_move][j], 0, 127);
  }
  std::int32_t h1[L1], h2[L2];
  for (int r = 0; r < L1; ++r) {
    std::int32_t s = q.l1_biases[r];
    for (int c = 0; c < 2 * HalfWidth; ++c) s += input[c] * q.l1_weights[r][c];
    h1[r] = std::clamp(s >> 6, 0, 127);
  }
  for (int r = 0; r < L2; ++r) {
    std::int32_t s = q.l2_biases[r];
    for (int c = 0; c < L1; ++c) s += h1[c] * q.l2_weights[r][c];
    h2[r] = std::clamp(s >> 6, 0, 127);
  }
  std::int32_t out = q.out_bias;
  for (int c = 0; c < L2; ++c) out += h2[c] * q.out_weights[c];
  // Integer division truncates towards zero: -17 gives -1, where a shift by 4 would give -2.
  return out / 16;
}

}  // namespace Training
