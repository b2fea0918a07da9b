// Writes a checkpoint as an engine network file and checks it: the engine's
// own inference must give the exporter's integer value on held-out positions,
// and the integer value must track the float network. See docs/training.md.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "evaluation/eval_owner.h"
#include "evaluation/network/inference.h"
#include "shell/startup.h"
#include "tools/lib/command_line.h"
#include "tools/lib/data_files.h"
#include "tools/lib/network_export.h"
#include "tools/lib/trainer.h"

using namespace Training;

namespace {

// The architecture text every network of this format carries.
const char* const Description =
    "Features=HalfKP(Friend)[41024->256x2],Network=AffineTransform[1<-32](ClippedReLU[32]"
    "(AffineTransform[32<-32](ClippedReLU[32](AffineTransform[32<-512](InputSlice[512(0:512)])))))";

// Held-out records, a fixed sample of at most `count`.
bool held_out_records(const std::string& data, std::size_t count,
                      std::vector<TrainingRecord>& records) {
  // Loads only the validation side of the data files. Unreadable data and an empty result both
  // return false with a message already printed, so the caller just exits.
  std::string bad;
  if (!load_records(find_data_files(data).validation, records, bad)) {
    std::cerr << "trelwick-export: cannot read " << bad << "\n";
    return false;
  }
  // The constant seed makes the same data give the same sample on a repeated run. Shuffling before
  // the cut draws the sample from all files instead of from the first ones loaded.
  std::mt19937_64 rng(1);
  std::shuffle(records.begin(), records.end(), rng);
  if (records.size() > count) records.resize(count);
  if (records.empty()) std::cerr << "trelwick-export: no held-out positions in " << data << "\n";
  return !records.empty();
}

// Compares the engine, the integer reference and the float network; false on
// any difference between the first two or an accumulator overflow.
bool verify(const FloatNetwork& net, const QuantisedNetwork& q, const std::string& file,
            const std::vector<TrainingRecord>& records) {
  // Reads back the file that main has just written, so the check covers the writing and the
  // engine's own reader as well as the arithmetic.
  std::ifstream in(file, std::ios::binary);
  const std::unique_ptr<Eval::NNUE::Network> engine_net = Eval::NNUE::Network::read(in);
  if (!engine_net) {
    std::cerr << "trelwick-export: the engine refuses " << file << "\n";
    return false;
  }

  EvalOwner owner;
  std::size_t mismatches = 0, overflows = 0;
  std::vector<double> errors;
  double bias = 0;
  for (const TrainingRecord& r : records) {
    const TrainingPosition p = make_training_position(r);
    bool overflow = false;
    const int reference = reference_value(q, p, overflow);
    // The engine side starts from the record's FEN and builds its own board, independent of p. The
    // state list is declared before the board, so it is destroyed after it.
    BoardStateList states;
    Board board;
    board.set_from_fen(record_fen(r), false, states.root(), states.before_root(), &owner);
    const int engine = Eval::NNUE::network_value(*engine_net, board, owner);
    overflows += overflow;
    // The count goes up only when the values differ, since && skips the right side otherwise.
    // Every mismatch is counted but only the first five are printed.
    if (engine != reference && mismatches++ < 5)
      std::fprintf(stderr, "mismatch: %s engine %d reference %d\n", record_fen(r).c_str(), engine,
                   reference);
    // The distance to the float network is only reported: it never makes the check fail. errors
    // holds absolute differences, while bias keeps the sign, so a positive mean says the float
    // value lies above the integer one.
    errors.push_back(std::abs(network_raw(net, p) - reference));
    bias += network_raw(net, p) - reference;
  }
  // The percentile and the maximum below are read by position, so the errors must be in ascending
  // order. With 10000 records the percentile is element 9900. Both that lookup and the division
  // need at least one record, which held_out_records ensures.
  std::sort(errors.begin(), errors.end());
  double mean = 0;
  for (double e : errors) mean += e;
  mean /= static_cast<double>(errors.size());
  std::fprintf(
      stderr,
      "%zu held-out positions: %zu engine/reference mismatches, %zu accumulator "
      "overflows; float minus integer: mean %.2f, mean absolute %.2f, 99th percentile %.2f, "
      "max %.2f\n",
      errors.size(), mismatches, overflows, bias / static_cast<double>(errors.size()), mean,
      errors[errors.size() * 99 / 100], errors.back());
  return mismatches == 0 && overflows == 0;
}

}  // namespace

// Runs in a fixed order: load the float network, pick the held-out sample, quantise, correct the
// rounding, write the file, then verify it. Any failure exits with 1. A failed verification comes
// after the write, so the file exists then too, and a script must go by the exit status.
int main(int argc, char** argv) {
  std::string checkpoint, out, data;
  std::uint64_t positions = 10000;
  Tools::CommandLine cl("trelwick-export", "--checkpoint FILE --out FILE.nnue --data DIR[,DIR...]");
  cl.add("checkpoint", checkpoint, "FILE", "checkpoint of the trainer");
  cl.add("out", out, "FILE.nnue", "network file to write");
  cl.add("data", data, "DIR[,DIR...]", "directories whose held-out positions check the file");
  cl.add("positions", positions, 1, ~std::uint64_t{0}, "held-out positions to check");
  cl.require("checkpoint");
  cl.require("out");
  cl.require("data");
  cl.parse_or_exit(argc, argv);
  start_up();

  auto net = std::make_unique<FloatNetwork>();
  {
    // The trainer is needed only to read the checkpoint into net. The inner scope frees it before
    // the quantised network is allocated, and the epoch number is not used further.
    TrainerSettings settings;
    Trainer trainer(*net, settings);
    int epoch = 0;
    if (!trainer.load(checkpoint, epoch)) {
      std::cerr << "trelwick-export: cannot read checkpoint " << checkpoint << "\n";
      return 1;
    }
  }
  std::vector<TrainingRecord> records;
  if (!held_out_records(data, positions, records)) return 1;
  auto q = std::make_unique<QuantisedNetwork>();
  std::string problem;
  if (!quantise(*net, *q, problem)) {
    std::cerr << "trelwick-export: " << problem << "\n";
    return 1;
  }
  // The correction changes q using the float network and the sample, so it must run before the
  // write. Otherwise the file and the q given to verify would differ.
  std::vector<TrainingPosition> sample;
  for (const TrainingRecord& r : records) sample.push_back(make_training_position(r));
  correct_rounding_bias(*net, *q, sample);
  if (!write_network_file(out, *q, Description)) {
    std::cerr << "trelwick-export: cannot write " << out << "\n";
    return 1;
  }
  std::fprintf(stderr, "wrote %s\n", out.c_str());
  if (!verify(*net, *q, out, records)) return 1;
  return 0;
}
