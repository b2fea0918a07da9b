// The float network in the engine's integer file format, and back; and the
// integer value of a position computed from the file's own arrays, for
// checking the engine's inference bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/float_network.h"

namespace Training {

// The parameters exactly as the file stores them (hidden weights row per output).
struct QuantisedNetwork {
  std::vector<std::int16_t> ft_biases = std::vector<std::int16_t>(HalfWidth);
  std::vector<std::int16_t> ft_weights = std::vector<std::int16_t>(FeatureCount * HalfWidth);
  std::int32_t l1_biases[L1];
  std::int8_t l1_weights[L1][2 * HalfWidth];
  std::int32_t l2_biases[L2];
  std::int8_t l2_weights[L2][L1];
  std::int32_t out_bias;
  std::int8_t out_weights[L2];
};

// Rounds every parameter to the file's fixed points, merging the factor rows
// into each king's rows. False, with the reason, when a value does not fit.
bool quantise(const FloatNetwork& net, QuantisedNetwork& q, std::string& problem);
// Rounding the small hidden weights to 1/64 shifts each output by the mean
// of the rounding errors times the inputs; this moves the biases back, using
// the mean layer inputs over the sample positions.
void correct_rounding_bias(const FloatNetwork& net, QuantisedNetwork& q,
                           const std::vector<TrainingPosition>& sample);
// The reverse, for starting a run from an existing network (factor rows zero).
void dequantise(const QuantisedNetwork& q, FloatNetwork& net);

bool write_network_file(const std::string& path, const QuantisedNetwork& q,
                        const std::string& description);
bool read_network_file(const std::string& path, QuantisedNetwork& q);

// Value of a position by the integer formulas with exact 32-bit sums. Sets
// `overflow` when an accumulator leaves the signed 16-bit range (the engine
// would wrap around).
int reference_value(const QuantisedNetwork& q, const TrainingPosition& p, bool& overflow);

}  // namespace Training
