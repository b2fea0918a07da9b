// Mini-batch training with Adam. A batch runs in three parallel passes: every
// thread takes a share of the positions and sums the dense gradients and the
// accumulator gradients; then the feature rows are shared out by king square
// (the rows of one accumulator all have its king's), each share sums the
// gradients of its rows and updates only the rows the batch touched (sparse
// Adam), so no two threads write the same row; last, the factor rows are
// updated from the sums of their feature rows, and the merged rows rebuilt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/lib/float_network.h"
#include "tools/lib/thread_team.h"

namespace Training {

struct TrainerSettings {
  LossSettings loss;
  int threads = 1;
  int batch_size = 16384;
  float learning_rate = 1e-3f;
  float beta1 = 0.9f, beta2 = 0.999f, epsilon = 1e-8f;
  bool mirror = true;  // train on a random half of the positions reflected
};

class Trainer {
 public:
  Trainer(FloatNetwork& net, const TrainerSettings& settings);

  // One optimisation step on the given records (at most the batch size);
  // returns their mean loss.
  double step(const TrainingRecord* const* records, int count);
  // Mean loss without learning.
  double mean_loss(const std::vector<TrainingRecord>& records) const;

  void set_learning_rate(float lr) { settings_.learning_rate = lr; }
  const TrainerSettings& settings() const { return settings_; }
  std::uint64_t steps() const { return steps_; }

  // Parameters and optimiser state, so that a run can continue exactly.
  bool save(const std::string& path, int epoch) const;
  bool load(const std::string& path, int& epoch);

 private:
  void adam(float* w, float* m, float* v, const float* g, int n, float scale) const;
  // Groups the batch's accumulators by king square and cuts the feature rows
  // into shares of about equal work for pass 2.
  void share_rows(int count);

  FloatNetwork& net_;
  TrainerSettings settings_;
  std::uint64_t steps_ = 0;
  std::vector<float> ft_m_, ft_v_;
  // The dense parameters as learnt; the network holds them rounded to the
  // file's steps, so the loss and the gradients are those of the exported
  // network while small updates still accumulate here (straight-through).
  std::unique_ptr<DenseParameters> master_;
  std::vector<float> dense_m_, dense_v_;
  std::vector<DenseParameters> thread_grads_;
  std::vector<TrainingPosition> batch_;
  // An accumulator is position x 2 + perspective.
  std::vector<float> acc_grads_;  // accumulators x HalfWidth
  // The accumulators with rows, grouped by king square in ascending order.
  std::vector<std::uint32_t> by_king_;
  int king_start_[65] = {};
  struct RowShare {
    int king, first, last;  // rows king x 641 + first .. king x 641 + last - 1
    std::size_t uses;
  };
  std::vector<RowShare> shares_;
  // This batch's gradient of every feature row it touched.
  std::vector<float> row_grads_;
  std::vector<std::uint8_t> row_touched_;
  mutable ThreadTeam team_;
};

}  // namespace Training
