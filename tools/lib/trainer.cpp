#include "tools/lib/trainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>

namespace Training {

namespace {

// Exactly eight characters without a terminating zero, so it is written and compared by length.
constexpr char CheckpointMagic[8] = {'T', 'R', 'W', 'C', 'K', 'P', 'T', '1'};

// Calls body(first, last) on pieces of 0 .. n - 1 that the team's threads
// take as they become free, for work whose result does not depend on who
// does it: a thread that the machine holds up delays no one.
template <typename F>
void share_out(ThreadTeam& team, std::size_t n, std::size_t piece, F&& body) {
  std::atomic<std::size_t> next{0};
  team.run([&](int) {
    for (std::size_t first; (first = next.fetch_add(piece)) < n;)
      body(first, std::min(first + piece, n));
  });
}

// Writes the raw memory without a length, so a checkpoint depends on the host's byte order and on
// the array sizes of the build.
template <typename T>
bool write_array(std::ostream& out, const T* data, std::size_t n) {
  return static_cast<bool>(
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n * sizeof(T))));
}
template <typename T>
bool read_array(std::istream& in, T* data, std::size_t n) {
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(n * sizeof(T))));
}

}  // namespace

Trainer::Trainer(FloatNetwork& net, const TrainerSettings& settings)
    : net_(net),
      settings_(settings),
      ft_m_(net.ft_weights.size()),
      ft_v_(net.ft_weights.size()),
      master_(std::make_unique<DenseParameters>(net.dense)),
      dense_m_(DenseParameters::Count),
      dense_v_(DenseParameters::Count),
      thread_grads_(static_cast<std::size_t>(settings.threads)),
      batch_(static_cast<std::size_t>(settings.batch_size)),
      acc_grads_(static_cast<std::size_t>(settings.batch_size) * 2 * HalfWidth),
      by_king_(static_cast<std::size_t>(settings.batch_size) * 2),
      row_grads_(static_cast<std::size_t>(FeatureCount) * HalfWidth),
      row_touched_(FeatureCount),
      team_(settings.threads) {
  net_.dense = master_->rounded();
}

// `g` holds sums over the batch and `scale` turns them into means. The correction for moments that
// start at zero is folded into `lr`: at step 1 with the default betas it is 0.0316 / 0.1 = 0.316,
// which makes the first change about the learning rate whatever the gradient's size. It uses the
// global step count, also for rows seldom touched.
void Trainer::adam(float* w, float* m, float* v, const float* g, int n, float scale) const {
  const float b1 = settings_.beta1, b2 = settings_.beta2;
  const double t = static_cast<double>(steps_);
  const float lr = static_cast<float>(settings_.learning_rate * std::sqrt(1 - std::pow(b2, t)) /
                                      (1 - std::pow(b1, t)));
  for (int i = 0; i < n; ++i) {
    const float gi = g[i] * scale;
    m[i] = b1 * m[i] + (1 - b1) * gi;
    v[i] = b2 * v[i] + (1 - b2) * gi * gi;
    w[i] -= lr * m[i] / (std::sqrt(v[i]) + settings_.epsilon);
  }
}

void Trainer::share_rows(int count) {
  constexpr int Kings = 64;
  std::size_t uses[Kings] = {};
  std::fill(std::begin(king_start_), std::end(king_start_), 0);
  // An accumulator without rows (kings alone) is put with king 0.
  auto king_of = [&](std::uint32_t a) {
    const TrainingPosition& p = batch_[a / 2];
    return p.count[a % 2] ? p.rows[a % 2][0] / FactorRows : 0;
  };
  const std::uint32_t accumulators = 2 * static_cast<std::uint32_t>(count);
  for (std::uint32_t a = 0; a < accumulators; ++a) {
    const int rows = batch_[a / 2].count[a % 2] / 2;
    const int k = king_of(a);
    ++king_start_[k + 1];
    uses[k] += static_cast<std::size_t>(rows);
  }
  for (int k = 0; k < Kings; ++k) king_start_[k + 1] += king_start_[k];
  int fill[Kings];
  std::copy(king_start_, king_start_ + Kings, fill);
  for (std::uint32_t a = 0; a < accumulators; ++a)
    by_king_[static_cast<std::size_t>(fill[king_of(a)]++)] = a;

  // A common king square holds a large part of the batch: its block is cut
  // by row number so that no share holds much more than 1 / (2 x threads) of
  // the batch's row uses.
  std::size_t total = 0;
  for (std::size_t u : uses) total += u;
  const std::size_t target = total / (2 * static_cast<std::size_t>(settings_.threads)) + 1;
  shares_.clear();
  for (int k = 0; k < Kings; ++k) {
    if (!uses[k]) continue;
    const int pieces = static_cast<int>(std::min<std::size_t>((uses[k] + target - 1) / target, 16));
    for (int i = 0; i < pieces; ++i)
      shares_.push_back({k, FactorRows * i / pieces, FactorRows * (i + 1) / pieces,
                         uses[k] / static_cast<std::size_t>(pieces)});
  }
  std::stable_sort(shares_.begin(), shares_.end(),
                   [](const RowShare& a, const RowShare& b) { return a.uses > b.uses; });
}

double Trainer::step(const TrainingRecord* const* records, int count) {
  const TrainingPosition* positions = batch_.data();
  const int threads = settings_.threads;
  ++steps_;
  std::vector<double> losses(static_cast<std::size_t>(threads));

  share_out(team_, static_cast<std::size_t>(count), 256, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      // The top bit of a multiplicative hash of (step, position): low bits of
      // the position number alone would mirror whole batches at a time.
      const std::uint64_t key = steps_ << 20 | i;
      const bool mirror = settings_.mirror && (key * 0x9E3779B97F4A7C15ULL) >> 63;
      batch_[i] = make_training_position(*records[i], mirror);
    }
  });
  share_rows(count);

  // Pass 1: the accumulators, king by king, so that the rows they add come
  // from one block of 641 that stays in cache (the merged rows are far larger
  // than the caches); then losses, dense gradients and accumulator gradients
  // per position, each thread's dense sum over its own fixed positions.
  const std::size_t accumulators = 2 * static_cast<std::size_t>(count);
  const std::size_t piece = accumulators / (8 * static_cast<std::size_t>(threads)) + 64;
  share_out(team_, accumulators, piece, [&](std::size_t first, std::size_t last) {
    for (std::size_t e = first; e < last; ++e) {
      const std::uint32_t a = by_king_[e];
      accumulate(net_, positions[a / 2], static_cast<Color>(a % 2),
                 &acc_grads_[static_cast<std::size_t>(a) * HalfWidth]);
    }
  });
  team_.run([&](int t) {
    DenseParameters& g = thread_grads_[static_cast<std::size_t>(t)];
    std::memset(&g, 0, sizeof g);
    double sum = 0;
    for (int i = t; i < count; i += threads)
      sum += accumulated_loss(net_, positions[i], settings_.loss, g,
                              &acc_grads_[static_cast<std::size_t>(i) * 2 * HalfWidth]);
    losses[static_cast<std::size_t>(t)] = sum;
  });

  const float scale = 1.0f / static_cast<float>(count);
  // Pass 2: each share sums and applies the gradients of its feature rows.
  // Every row of an accumulator is in its king's block of 641 rows, so a
  // share walks the accumulators of one king in ascending order and adds each
  // into the rows it uses: the block's sums stay in cache and every
  // accumulator gradient is read once, where listing the uses of each row
  // would read it once per row. The shares go to whichever thread is free,
  // largest first; each row's sum is the same whoever adds it.
  share_out(team_, shares_.size(), 1, [&](std::size_t s, std::size_t) {
    const RowShare& share = shares_[s];
    const int base = share.king * FactorRows;
    const int first = base + share.first, last = base + share.last;
    for (int e = king_start_[share.king]; e < king_start_[share.king + 1]; ++e) {
      const std::uint32_t a = by_king_[static_cast<std::size_t>(e)];
      const TrainingPosition& p = positions[a / 2];
      const float* g = &acc_grads_[static_cast<std::size_t>(a) * HalfWidth];
      // Rows alternate feature, factor; factor rows are collected in pass 3.
      for (int k = 0; k < p.count[a % 2]; k += 2) {
        const int r = p.rows[a % 2][k];
        if (r < first || r >= last) continue;
        float* sum = &row_grads_[static_cast<std::size_t>(r) * HalfWidth];
        if (!row_touched_[static_cast<std::size_t>(r)]) {
          row_touched_[static_cast<std::size_t>(r)] = 1;
          for (int j = 0; j < HalfWidth; ++j) sum[j] = 0.0f + g[j];
        } else {
          for (int j = 0; j < HalfWidth; ++j) sum[j] += g[j];
        }
      }
    }
    for (int r = first; r < last; ++r) {
      if (!row_touched_[static_cast<std::size_t>(r)]) continue;
      const std::size_t at = static_cast<std::size_t>(r) * HalfWidth;
      adam(&net_.ft_weights[at], &ft_m_[at], &ft_v_[at], &row_grads_[at], HalfWidth, scale);
    }
  });

  // Pass 3: the factor rows, shared out by number, then the merged rows of
  // each. A factor row's gradient is the sum of those of its feature rows,
  // added in `threads` classes of row number modulo `threads`, each class in
  // ascending order, and then the classes in order: the order in which the
  // sums were always formed, so that a run's results stay the same. Factor
  // numbers go out in runs, so that the rows of a run lie together in each
  // block.
  share_out(team_, FactorRows, 8, [&](std::size_t first, std::size_t last) {
    alignas(64) float sum[HalfWidth], part[HalfWidth];
    for (int f = static_cast<int>(first); f < static_cast<int>(last); ++f) {
      bool touched = false;
      std::fill_n(sum, HalfWidth, 0.0f);
      for (int c = 0; c < threads; ++c) {
        bool in_class = false;
        for (int r = f; r < FeatureCount; r += FactorRows) {
          if (r % threads != c || !row_touched_[static_cast<std::size_t>(r)]) continue;
          const float* g = &row_grads_[static_cast<std::size_t>(r) * HalfWidth];
          if (!in_class) std::fill_n(part, HalfWidth, 0.0f);
          for (int j = 0; j < HalfWidth; ++j) part[j] += g[j];
          in_class = true;
        }
        if (!in_class) continue;
        for (int j = 0; j < HalfWidth; ++j) sum[j] += part[j];
        touched = true;
      }
      if (touched) {
        const std::size_t at = static_cast<std::size_t>(FeatureCount + f) * HalfWidth;
        adam(&net_.ft_weights[at], &ft_m_[at], &ft_v_[at], sum, HalfWidth, scale);
      }
      for (int r = f; r < FeatureCount; r += FactorRows) {
        row_touched_[static_cast<std::size_t>(r)] = 0;
        net_.merge_rows(r, r + 1);
      }
    }
  });

  DenseParameters& total = thread_grads_[0];
  for (int t = 1; t < threads; ++t)
    for (int k = 0; k < DenseParameters::Count; ++k)
      total.data()[k] += thread_grads_[static_cast<std::size_t>(t)].data()[k];
  adam(master_->data(), dense_m_.data(), dense_v_.data(), total.data(), DenseParameters::Count,
       scale);
  master_->clip();
  net_.dense = master_->rounded();

  double sum = 0;
  for (double l : losses) sum += l;
  return sum / count;
}

double Trainer::mean_loss(const std::vector<TrainingRecord>& positions) const {
  const int threads = settings_.threads;
  std::vector<double> losses(static_cast<std::size_t>(threads));
  team_.run([&](int t) {
    double sum = 0;
    for (std::size_t i = static_cast<std::size_t>(t); i < positions.size(); i += threads)
      sum += position_loss(net_, make_training_position(positions[i]), settings_.loss, nullptr,
                           nullptr);
    losses[static_cast<std::size_t>(t)] = sum;
  });
  double sum = 0;
  for (double l : losses) sum += l;
  return positions.empty() ? 0 : sum / static_cast<double>(positions.size());
}

// Writes beside the target and renames at the end, so a failed write leaves the previous
// checkpoint in place. Merged rows and rounded dense parameters are not stored, as load rebuilds
// them.
bool Trainer::save(const std::string& path, int epoch) const {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::int64_t header[2] = {epoch, static_cast<std::int64_t>(steps_)};
    if (!write_array(out, CheckpointMagic, 8) || !write_array(out, header, 2) ||
        !write_array(out, &settings_.loss.sigmoid_scale, 1) ||
        !write_array(out, net_.ft_weights.data(), net_.ft_weights.size()) ||
        !write_array(out, master_->data(), DenseParameters::Count) ||
        !write_array(out, ft_m_.data(), ft_m_.size()) ||
        !write_array(out, ft_v_.data(), ft_v_.size()) ||
        !write_array(out, dense_m_.data(), dense_m_.size()) ||
        !write_array(out, dense_v_.data(), dense_v_.size()) || !out.flush())
      return false;
  }
  // The block above has closed the stream by now, so the file is complete before it takes the
  // final name.
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Reads in the order of save, with the sizes of this trainer's own arrays. A file that ends early
// returns false after some arrays were already overwritten, so training should not go on from that
// state.
bool Trainer::load(const std::string& path, int& epoch) {
  std::ifstream in(path, std::ios::binary);
  char magic[8];
  std::int64_t header[2];
  float sigmoid_scale;
  if (!read_array(in, magic, 8) || std::memcmp(magic, CheckpointMagic, 8) ||
      !read_array(in, header, 2) || !read_array(in, &sigmoid_scale, 1) ||
      !read_array(in, net_.ft_weights.data(), net_.ft_weights.size()) ||
      !read_array(in, master_->data(), DenseParameters::Count) ||
      !read_array(in, ft_m_.data(), ft_m_.size()) || !read_array(in, ft_v_.data(), ft_v_.size()) ||
      !read_array(in, dense_m_.data(), dense_m_.size()) ||
      !read_array(in, dense_v_.data(), dense_v_.size()))
    return false;
  net_.dense = master_->rounded();
  net_.merge_rows();
  epoch = static_cast<int>(header[0]);
  // adam's correction and the mirror choice both depend on this count.
  steps_ = static_cast<std::uint64_t>(header[1]);
  // The only setting restored; the learning rate and the betas stay as this trainer has them.
  settings_.loss.sigmoid_scale = sigmoid_scale;
  return true;
}

}  // namespace Training
