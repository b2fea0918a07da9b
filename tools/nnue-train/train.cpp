// Trains the network on self-play records; see docs/training.md.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "shell/startup.h"
#include "tools/lib/command_line.h"
#include "tools/lib/data_files.h"
#include "tools/lib/network_export.h"
#include "tools/lib/trainer.h"

using namespace Training;
namespace fs = std::filesystem;

namespace {

// The command line's settings with their defaults. Options that belong to the trainer are parsed
// straight into the nested TrainerSettings, the rest steer main.
struct Arguments {
  std::string data, out, resume, init, validation_data;
  int epochs = 10;
  std::uint64_t epoch_size = 0;  // 0: every training record once
  float lr_decay = 0.85f;
  float scale = 0;  // 0: fitted to the data
  std::uint64_t seed = 1;
  std::uint64_t validation = 200000;
  TrainerSettings trainer;
};

Arguments parse_arguments(int argc, char** argv) {
  Arguments a;
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is used.
  // This is set before parsing so that --threads can replace it.
  a.trainer.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  Tools::CommandLine cl("trelwick-train", "--data DIR[,DIR...] --out DIR [options]");
  cl.add("data", a.data, "DIR[,DIR...]", "directories of chunk files");
  cl.add("out", a.out, "DIR", "where loss.csv and the checkpoints go");
  cl.add("epochs", a.epochs, 1, 100000, "epochs to train");
  cl.add("epoch-size", a.epoch_size, 0, ~std::uint64_t{0},
         "positions per epoch, every training record once if 0");
  cl.add("batch", a.trainer.batch_size, 1, 1 << 24, "positions per batch");
  cl.add("lr", a.trainer.learning_rate, 0, 1, "learning rate of the first epoch");
  cl.add("lr-decay", a.lr_decay, 0, 1, "learning rate factor per epoch");
  cl.add("score-weight", a.trainer.loss.score_weight, 0, 1,
         "weight of the search score against the game result");
  cl.add("scale", "auto|X", "sigmoid scale of the loss, or fitted to the data", "default auto",
         [&a](const std::string& text) {
           if (text == "auto") {
             a.scale = 0;
             return true;
           }
           // The whole text must be a number: "400x" leaves end at the x and is refused. Zero is
           // refused too, because 0 already stands for auto in a.scale, and the last test keeps
           // out infinity.
           char* end = nullptr;
           a.scale = std::strtof(text.c_str(), &end);
           return !text.empty() && *end == '\0' && a.scale > 0 && std::isfinite(a.scale);
         });
  cl.add("threads", a.trainer.threads, 1, 1024, "training threads");
  cl.add("seed", a.seed, 0, ~std::uint64_t{0}, "seed of the initial weights and the order");
  cl.add("validation", a.validation, 0, ~std::uint64_t{0}, "held-out positions to validate on");
  cl.add(
      "validation-data", a.validation_data, "DIR[,DIR...]",
      "validate on these directories (all their chunks) instead of the held-out chunks of --data");
  cl.add("mirror", a.trainer.mirror, "reflect a random half of each batch left to right");
  cl.add("resume", a.resume, "CHECKPOINT", "continue the run of this checkpoint");
  cl.add("init", a.init, "NETWORK", "start from this network file instead of random weights");
  cl.require("data");
  cl.require("out");
  cl.parse_or_exit(argc, argv);
  return a;
}

// The sigmoid scale that best maps search scores to game results.
float fit_sigmoid_scale(const std::vector<TrainingRecord>& records) {
  // At most the first million records are used, in loading order, which bounds the cost of the
  // search below: each round goes through them four times.
  const std::size_t n = std::min<std::size_t>(records.size(), 1000000);
  // Sum of squared differences between the sigmoid of the score and the game's outcome. With k =
  // 400, a score of 400 gives 1 / (1 + e^-1) = 0.731, so against an outcome of 1 it adds about
  // 0.072.
  auto error = [&](double k) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double e = 1 / (1 + std::exp(-records[i].score / k)) - record_outcome(records[i]);
      sum += e * e;
    }
    return sum;
  };
  // Golden-section search for the k with the least error. It assumes a single minimum, and the
  // result always lies between these two bounds.
  double lo = 50, hi = 2000;
  const double phi = (std::sqrt(5.0) - 1) / 2;
  for (int it = 0; it < 60; ++it) {
    // In the first round a is about 795 and b about 1255. If a has the smaller error the upper
    // bound moves down to b, otherwise the lower bound moves up to a. Each round keeps 0.618 of
    // the interval, so after 60 rounds it is far narrower than a float can show.
    const double a = hi - phi * (hi - lo), b = lo + phi * (hi - lo);
    (error(a) < error(b) ? hi : lo) = error(a) < error(b) ? b : a;
  }
  return static_cast<float>((lo + hi) / 2);
}

}  // namespace

// Prepares the data, the network and the trainer, then runs the epochs. Each epoch trains on
// epoch_size positions, measures the validation loss, adds a row to loss.csv and saves last.ckpt,
// which is copied to best.ckpt when the validation loss improves.
int main(int argc, char** argv) {
  Arguments args = parse_arguments(argc, argv);
  start_up();
  fs::create_directories(args.out);

  const DataFiles files = find_data_files(args.data);
  std::vector<std::string> training_files = files.training, validation_files = files.validation;
  if (!args.validation_data.empty()) {
    // A fixed set, the same from round to round, so that losses compare; the
    // held-out chunks of --data then train too.
    training_files.insert(training_files.end(), files.validation.begin(), files.validation.end());
    // Both halves of these directories are used for validation, since none of their chunks are
    // trained on through this option.
    const DataFiles fixed = find_data_files(args.validation_data);
    validation_files = fixed.training;
    validation_files.insert(validation_files.end(), fixed.validation.begin(),
                            fixed.validation.end());
    // Only an explicit --validation-data must yield files. Without that option an empty validation
    // set is accepted, and the choice of best.ckpt below allows for it.
    if (validation_files.empty()) {
      std::cerr << "trelwick-train: no chunk files in " << args.validation_data << "\n";
      return 1;
    }
  }
  std::vector<TrainingRecord> training, validation;
  std::string bad;
  if (!load_records(training_files, training, bad) ||
      !load_records(validation_files, validation, bad)) {
    std::cerr << "trelwick-train: cannot read " << bad << "\n";
    return 1;
  }
  if (training.empty()) {
    std::cerr << "trelwick-train: no training records in " << args.data << "\n";
    return 1;
  }
  // Shuffled before the cut so that the kept records come from all files. The same seed and data
  // give the same validation set, which keeps losses comparable between epochs and after a resume.
  std::mt19937_64 shuffle_rng(args.seed);
  std::shuffle(validation.begin(), validation.end(), shuffle_rng);
  if (validation.size() > args.validation) validation.resize(args.validation);
  std::fprintf(stderr, "%zu training records (%zu files), %zu validation records\n",
               training.size(), training_files.size(), validation.size());

  auto net = std::make_unique<FloatNetwork>();
  // Starting weights come in layers: random first, then the --init network over them, then the
  // --resume checkpoint, which is loaded last.
  net->randomise(args.seed);
  int first_epoch = 0;
  if (!args.init.empty()) {
    auto q = std::make_unique<QuantisedNetwork>();
    if (!read_network_file(args.init, *q)) {
      std::cerr << "trelwick-train: cannot read network " << args.init << "\n";
      return 1;
    }
    dequantise(*q, *net);
  }
  // An explicit scale wins, and 0 asks for the fit. The fit needs records, which the check for
  // empty training data above ensures. The scale must be set before the trainer is constructed
  // from these settings.
  args.trainer.loss.sigmoid_scale = args.scale > 0 ? args.scale : fit_sigmoid_scale(training);
  Trainer trainer(*net, args.trainer);
  if (!args.resume.empty()) {
    if (!trainer.load(args.resume, first_epoch)) {
      std::cerr << "trelwick-train: cannot read checkpoint " << args.resume << "\n";
      return 1;
    }
    // The checkpoint holds the number of the epoch it was saved after, so training goes on with
    // the next one.
    ++first_epoch;
  }
  std::fprintf(stderr, "sigmoid scale %.1f, score weight %.2f, %d threads, batch %d\n",
               trainer.settings().loss.sigmoid_scale, trainer.settings().loss.score_weight,
               args.trainer.threads, args.trainer.batch_size);

  const std::string csv_path = args.out + "/loss.csv";
  // Must be tested before the file is opened for appending, because opening creates it and the
  // header would then never be written.
  const bool new_csv = !fs::exists(csv_path);
  // A resumed run keeps the best checkpoint of its earlier epochs unless it beats it.
  double best_validation = 1e30;
  if (!args.resume.empty()) {
    std::ifstream earlier(csv_path);
    std::string line;
    std::getline(earlier, line);  // header
    while (std::getline(earlier, line)) {
      // Picks the third column, validation_loss. In "3,0.012,0.013,50000" the commas are at 1 and
      // 7, and strtod reads from 8 up to the next comma, giving 0.013. A line with fewer than two
      // commas is skipped.
      const std::size_t a = line.find(','), b = line.find(',', a + 1);
      if (b != std::string::npos)
        best_validation = std::min(best_validation, std::strtod(line.c_str() + b + 1, nullptr));
    }
  }
  std::ofstream csv(csv_path, std::ios::app);
  if (new_csv) csv << "epoch,train_loss,validation_loss,positions_per_second\n";

  const std::size_t epoch_size = args.epoch_size ? args.epoch_size : training.size();
  std::vector<const TrainingRecord*> batch(static_cast<std::size_t>(args.trainer.batch_size));
  std::vector<std::uint32_t> order(training.size());
  // Starting at the end makes the first batch trigger a shuffle. The cursor lives outside the
  // epoch loop, so an epoch smaller than the data leaves off mid-pass and the next one continues
  // with records not yet seen in that pass.
  std::size_t cursor = order.size();
  // --epochs counts the epochs of this run, not the total: resuming after epoch 9 with 10 epochs
  // trains 10 to 19.
  for (int epoch = first_epoch; epoch < first_epoch + args.epochs; ++epoch) {
    // The rate is computed from the absolute epoch number, so a resumed run carries on the same
    // decay. With a factor of 0.85, epoch 2 trains at 0.7225 of the first rate.
    trainer.set_learning_rate(args.trainer.learning_rate *
                              static_cast<float>(std::pow(args.lr_decay, epoch)));
    const auto start = std::chrono::steady_clock::now();
    double loss_sum = 0;
    std::size_t done = 0;
    while (done < epoch_size) {
      int n = 0;
      // The last batch is cut to end the epoch exactly: 1000 positions in batches of 300 give 300,
      // 300, 300 and 100.
      for (; n < args.trainer.batch_size && done + n < epoch_size; ++n) {
        if (cursor == order.size()) {
          // A fresh pass over the data, in an order fixed by the seed and the step.
          for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
          // The step count differs from pass to pass, so each pass gets its own seed. The indices
          // are reset first, which makes the order independent of the previous pass.
          std::mt19937_64 rng(args.seed * 1000003 + trainer.steps());
          std::shuffle(order.begin(), order.end(), rng);
          cursor = 0;
        }
        // The batch holds pointers into training, so that vector must not be resized while the
        // loop runs.
        batch[static_cast<std::size_t>(n)] = &training[order[cursor++]];
      }
      // Weighting by n makes the epoch's loss a mean over positions. Batches of 300 at 0.10 and
      // 100 at 0.20 give 0.125, not 0.15.
      loss_sum += trainer.step(batch.data(), n) * n;
      done += static_cast<std::size_t>(n);
      if (trainer.steps() % 200 == 0) {
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "epoch %d: %zu / %zu positions, loss %.6f, %.0f positions/s\n", epoch,
                     done, epoch_size, loss_sum / static_cast<double>(done),
                     static_cast<double>(done) / s);
      }
    }
    // Taken before the validation pass, so the reported rate covers training only.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double train_loss = loss_sum / static_cast<double>(done);
    const double validation_loss = trainer.mean_loss(validation);
    const double rate = static_cast<double>(done) / seconds;
    std::fprintf(stderr, "epoch %d done: train loss %.6f, validation loss %.6f, %.0f positions/s\n",
                 epoch, train_loss, validation_loss, rate);
    // endl flushes the row, so finished epochs can be read while the run goes on.
    csv << epoch << "," << train_loss << "," << validation_loss << "," << rate << std::endl;
    if (!trainer.save(args.out + "/last.ckpt", epoch)) {
      std::cerr << "trelwick-train: cannot write checkpoint in " << args.out << "\n";
      return 1;
    }
    // With no validation records there is nothing to compare, so best.ckpt simply follows
    // last.ckpt. Otherwise the loss must be strictly lower, and a tie keeps the earlier
    // checkpoint.
    if (validation.empty() || validation_loss < best_validation) {
      best_validation = validation_loss;
      fs::copy_file(args.out + "/last.ckpt", args.out + "/best.ckpt",
                    fs::copy_options::overwrite_existing);
    }
  }
  return 0;
}
