/*
 * Trains a FloatNetwork in place with Adam and saves or restores the whole state of a run. A step
 * computes gradients against the rounded dense parameters, updates the feature and factor rows and
 * then the unrounded master copy, and finally refreshes the rounded and merged forms that the next
 * loss is computed from. Each parallel pass ends before the next starts, and within a pass the
 * threads write to separate rows or buffers, so no locks are needed.
 */
#include "tools/lib/trainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

namespace Training {

namespace {

// Exactly eight characters without a terminating zero, so it is written and compared by length.
constexpr char CheckpointMagic[8] = {'T', 'R', 'W', 'C', 'K', 'P', 'T', '1'};

// Runs f(0) to f(threads - 1), with share 0 on the calling thread, and returns once all have
// finished. Each thread gets its own copy of `f`; the lambdas here capture by reference, so the
// copies still share their data.
template <typename F>
void parallel(int threads, F&& f) {
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(f, t);
  f(0);
  for (auto& th : pool) th.join();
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

// Keeps a reference to `net`, which must outlive the trainer. The per-thread buffers are sized
// here once, from the thread count and batch size in `settings`.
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
      row_uses_(static_cast<std::size_t>(settings.threads)),
      factor_grads_(static_cast<std::size_t>(settings.threads),
                    std::vector<float>(static_cast<std::size_t>(FactorRows) * HalfWidth)),
      factor_touched_(static_cast<std::size_t>(settings.threads),
                      std::vector<std::uint8_t>(FactorRows)) {
  // The master copy was taken from the unrounded values in the initialiser list; only then may the
  // network's own be rounded.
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

double Trainer::step(const TrainingRecord* const* records, int count) {
  const TrainingPosition* positions = batch_.data();
  const int threads = settings_.threads;
  // Counted first, because at step 0 the correction in adam would divide by zero.
  ++steps_;
  std::vector<double> losses(static_cast<std::size_t>(threads));

  // Pass 1: losses, dense gradients and accumulator gradients per position.
  parallel(threads, [&](int t) {
    DenseParameters& g = thread_grads_[static_cast<std::size_t>(t)];
    std::memset(&g, 0, sizeof g);
    double sum = 0;
    // With 4 threads, thread 1 takes positions 1, 5, 9 and so on, so each slot of batch_ and
    // acc_grads_ has one writer.
    for (int i = t; i < count; i += threads) {
      // The top bit of a multiplicative hash of (step, position): low bits of
      // the position number alone would mirror whole batches at a time.
      const std::uint64_t key = steps_ << 20 | static_cast<std::uint64_t>(i);
      // The position fills the low 20 bits of the key, so steps do not overlap for batches up to
      // 1,048,576. As steps_ is saved, a resumed run mirrors the same positions.
      const bool mirror = settings_.mirror && (key * 0x9E3779B97F4A7C15ULL) >> 63;
      batch_[static_cast<std::size_t>(i)] = make_training_position(*records[i], mirror);
      sum += position_loss(net_, positions[i], settings_.loss, &g,
                           &acc_grads_[static_cast<std::size_t>(i) * 2 * HalfWidth]);
    }
    losses[static_cast<std::size_t>(t)] = sum;
  });

  const float scale = 1.0f / static_cast<float>(count);
  // Pass 2: each thread sums and applies the gradients of its own feature rows.
  // The uses of a row are sorted together so that its sum stays in cache,
  // rather than adding every use into a table of all rows far larger than the
  // caches. A factor row's gradient is the sum of those of its feature rows,
  // so the factor rows are not listed but collected from these sums.
  parallel(threads, [&](int t) {
    std::vector<std::uint64_t>& uses = row_uses_[static_cast<std::size_t>(t)];
    float* factor_grads = factor_grads_[static_cast<std::size_t>(t)].data();
    std::uint8_t* factor_touched = factor_touched_[static_cast<std::size_t>(t)].data();
    uses.clear();
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 2; ++c)
        for (int k = 0; k < positions[i].count[c]; ++k) {
          const int r = positions[i].rows[c][k];
          // The remainder gives each feature row one owner. Row 5 used by position 3 in
          // perspective 1 is listed as 5 << 32 | 7, and its gradient starts at 7 * HalfWidth in
          // acc_grads_.
          if (r < FeatureCount && r % threads == t)
            uses.push_back(static_cast<std::uint64_t>(r) << 32 |
                           static_cast<std::uint64_t>(2 * i + c));
        }
    std::sort(uses.begin(), uses.end());
    alignas(64) float sum[HalfWidth];
    // The inner loop advances `u` past all uses of one row, so the header has no increment.
    for (std::size_t u = 0; u < uses.size();) {
      const std::uint64_t r = uses[u] >> 32;
      std::fill_n(sum, HalfWidth, 0.0f);
      for (; u < uses.size() && uses[u] >> 32 == r; ++u) {
        const float* g = &acc_grads_[(uses[u] & 0xFFFFFFFF) * HalfWidth];
        for (int j = 0; j < HalfWidth; ++j) sum[j] += g[j];
      }
      const std::size_t at = r * HalfWidth;
      adam(&net_.ft_weights[at], &ft_m_[at], &ft_v_[at], sum, HalfWidth, scale);
      // Rows that differ by a multiple of FactorRows share a factor row. The unscaled sum is
      // passed on, since adam applies `scale` in pass 3.
      const std::size_t f = r % FactorRows;
      factor_touched[f] = 1;
      for (int j = 0; j < HalfWidth; ++j) factor_grads[f * HalfWidth + j] += sum[j];
    }
  });

  // Pass 3: the factor rows, shared out by number, from every thread's sums.
  parallel(threads, [&](int t) {
    alignas(64) float sum[HalfWidth];
    for (int f = t; f < FactorRows; f += threads) {
      bool touched = false;
      std::fill_n(sum, HalfWidth, 0.0f);
      for (int s = 0; s < threads; ++s) {
        std::uint8_t& flag =
            factor_touched_[static_cast<std::size_t>(s)][static_cast<std::size_t>(f)];
        if (!flag) continue;
        float* g =
            &factor_grads_[static_cast<std::size_t>(s)][static_cast<std::size_t>(f) * HalfWidth];
        for (int j = 0; j < HalfWidth; ++j) sum[j] += g[j];
        // Cleared for the next step right after use, so only touched rows cost time.
        std::fill_n(g, HalfWidth, 0.0f);
        flag = 0;
        touched = true;
      }
      // An untouched row is left alone entirely: its moments do not decay either.
      if (!touched) continue;
      const std::size_t at = static_cast<std::size_t>(FeatureCount + f) * HalfWidth;
      adam(&net_.ft_weights[at], &ft_m_[at], &ft_v_[at], sum, HalfWidth, scale);
    }
  });

  // The first thread's buffer doubles as the total; pass 1 zeroes it again in the next step.
  DenseParameters& total = thread_grads_[0];
  for (int t = 1; t < threads; ++t)
    for (int k = 0; k < DenseParameters::Count; ++k)
      total.data()[k] += thread_grads_[static_cast<std::size_t>(t)].data()[k];
  adam(master_->data(), dense_m_.data(), dense_v_.data(), total.data(), DenseParameters::Count,
       scale);
  // Clipping comes before rounding, so that the network receives the clipped values.
  master_->clip();
  net_.dense = master_->rounded();
  // Needs both the feature and the factor rows finished. Neighbouring ranges share their boundary,
  // so no row is missed or merged twice.
  parallel(threads, [&](int t) {
    net_.merge_rows(FeatureCount * t / threads, FeatureCount * (t + 1) / threads);
  });

  // The losses were taken in pass 1, so the mean is that of the parameters before this update.
  double sum = 0;
  for (double l : losses) sum += l;
  return sum / count;
}

double Trainer::mean_loss(const std::vector<TrainingRecord>& positions) const {
  const int threads = settings_.threads;
  std::vector<double> losses(static_cast<std::size_t>(threads));
  parallel(threads, [&](int t) {
    double sum = 0;
    for (std::size_t i = static_cast<std::size_t>(t); i < positions.size(); i += threads)
      sum += position_loss(net_, make_training_position(positions[i]), settings_.loss, nullptr,
                           nullptr);
    losses[static_cast<std::size_t>(t)] = sum;
  });
  double sum = 0;
  for (double l : losses) sum += l;
  // An empty set gives 0 rather than a division by zero.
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
