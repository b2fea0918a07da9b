// The engine's "bench" measured in turns, so that every ratio compares runs
// made in the same stretch of time on a machine whose speed drifts: with the
// network against classical, each network kernel path against the others
// (all must give the same node total), the classical evaluation's POPCNT copy
// against its baseline copy, and Threads N against Threads 1.
// Usage: search-bench [rounds, default 3] [depth, default 13]
//   (the scalar reference kernels are slow and run in the first round only)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "evaluation/classical.h"
#include "evaluation/evaluate.h"
#include "evaluation/network/kernels.h"
#include "search/worker_pool.h"
#include "shell/bench.h"
#include "shell/command_loop.h"
#include "shell/engine.h"
#include "shell/engine_info.h"
#include "shell/options.h"
#include "shell/startup.h"

namespace {

using namespace Eval::NNUE;

// The vector is taken by value, so sorting leaves the caller's figures in round order. An even
// count averages the middle two: {1, 2, 4, 10} gives 3. At least one value is needed, as an empty
// vector has no middle element to read.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the runs under one name have given: one nps for each completed run and the latest node
// total. same_nodes turns false once a total differs from the one before it, and nothing sets it
// back.
struct Figure {
  std::vector<double> nps;
  std::uint64_t nodes = 0;
  bool same_nodes = true;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string depth = argc > 2 ? argv[2] : "13";
  start_up();
  const std::string program_directory = ProgramPaths::of(argv[0]).program_directory;

  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> thread_counts = {1};
  for (int n : {4, 8})
    if (n <= cores) thread_counts.push_back(n);
  // Adds the machine's own count, capped at 8, when the list stops short of it: 6 cores give 1, 4,
  // 6, 2 cores give 1, 2, and 16 cores give 1, 4, 8.
  if (thread_counts.back() < std::min(cores, 8)) thread_counts.push_back(std::min(cores, 8));

  const KernelPath chosen = active_kernel_path();
  const std::vector<KernelPath> paths = supported_kernel_paths();
  std::map<std::string, Figure> figures;
  // The map sorts by name, so this keeps the order in which the names first ran, for the final
  // table.
  std::vector<std::string> order;
  std::ostringstream quiet;
  // Each run builds its own engine and uses the kernel path and bit count selected before the
  // call. What reaches std::cerr meanwhile is captured; the progress lines go to stderr directly,
  // after the buffer is back. A refused bench adds no figure.
  auto run = [&](const std::string& name, const std::string& args) {
    Engine engine([](std::string_view) {}, program_directory);
    std::streambuf* err = std::cerr.rdbuf(quiet.rdbuf());
    (void)engine.start();
    CommandLoop loop(engine);
    const std::optional<BenchResult> result =
        run_bench(loop, bench_commands(args, loop.board().to_fen()));
    std::cerr.rdbuf(err);
    quiet.str("");
    if (!result) {
      std::fprintf(stderr, "  %-22s refused: bench %s\n", name.c_str(), args.c_str());
      return;
    }
    const BenchResult& r = *result;
    Figure& f = figures[name];
    if (f.nps.empty() && f.nodes == 0) order.push_back(name);
    if (f.nodes && f.nodes != r.nodes) f.same_nodes = false;
    f.nodes = r.nodes;
    // Nodes per millisecond times 1000: 2,000,000 nodes in 1,600 ms are 1,250,000 nps.
    f.nps.push_back(static_cast<double>(r.nodes) * 1000 / r.elapsed_ms);
    std::fprintf(stderr, "  %-22s %10llu nodes %9.0f nps\n", name.c_str(),
                 static_cast<unsigned long long>(r.nodes), f.nps.back());
  };
  auto kernel_figure = [](KernelPath p) { return std::string("bench, ") + kernel_path_name(p); };

  // Ratios are taken round by round, then their median is shown.
  std::map<std::string, std::vector<double>> ratios;
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    for (KernelPath p : paths) {
      if (p == KernelPath::Scalar && round > 0) continue;
      use_kernels(p);
      run(kernel_figure(p), "16 1 " + depth);
    }
    // The runs from here on use the path that was active at start-up, whatever the loop above
    // selected last.
    use_kernels(chosen);
    run("bench, classical only", "16 1 " + depth + " default depth classical");
#if defined(__x86_64__)
    // Runs only where the plain classical figure just measured used POPCNT, which is switched back
    // on at once for the runs below and the next round.
    if (Eval::hardware_popcount) {
      Eval::use_hardware_popcount(false);
      run("bench, classical, table", "16 1 " + depth + " default depth classical");
      Eval::use_hardware_popcount(true);
    }
#endif
    run("bench, network only", "16 1 " + depth + " default depth NNUE");
    for (int n : thread_counts)
      run("bench, Threads " + std::to_string(n), "16 " + std::to_string(n) + " " + depth);

    auto last = [&](const std::string& name) { return figures[name].nps.back(); };
    ratios["network only / classical only"].push_back(last("bench, network only") /
                                                      last("bench, classical only"));
    if (figures.count("bench, classical, table"))
      ratios["classical POPCNT / table"].push_back(last("bench, classical only") /
                                                   last("bench, classical, table"));
    // Against the narrowest vector path, which every processor of the target has.
    const KernelPath base = paths.size() > 1 ? paths[1] : KernelPath::Scalar;
    // The base is skipped, as its ratio to itself is 1, and so is Scalar after round 0, when it
    // has no new figure. With Scalar as the only path, no kernel ratio is made.
    for (KernelPath p : paths) {
      if (p == base || (p == KernelPath::Scalar && round > 0)) continue;
      ratios[std::string(kernel_path_name(p)) + " / " + kernel_path_name(base)].push_back(
          last(kernel_figure(p)) / last(kernel_figure(base)));
    }
    for (int n : thread_counts)
      if (n > 1)
        ratios["Threads " + std::to_string(n) + " / Threads 1"].push_back(
            last("bench, Threads " + std::to_string(n)) / last("bench, Threads 1"));
  }

  std::printf("bench at depth %s, %d rounds in turns (nps: median, min, max)\n", depth.c_str(),
              rounds);
  for (const std::string& name : order) {
    const Figure& f = figures[name];
    std::printf("  %-24s %10llu nodes%s %9.0f %9.0f %9.0f\n", name.c_str(),
                static_cast<unsigned long long>(f.nodes), f.same_nodes ? " " : "*", median(f.nps),
                *std::min_element(f.nps.begin(), f.nps.end()),
                *std::max_element(f.nps.begin(), f.nps.end()));
  }
  std::printf("ratios of nps, round by round (median, min, max)\n");
  for (const auto& [name, values] : ratios)
    std::printf("  %-32s %6.3f %6.3f %6.3f\n", name.c_str(), median(values),
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
  // Each path's total is compared with the last path's, since kernels may differ in speed but not
  // in result. Totals of the Threads runs are not compared, and the asterisk above does not affect
  // the exit status.
  bool same = true;
  for (KernelPath p : paths)
    same = same && figures[kernel_figure(p)].nodes == figures[kernel_figure(paths.back())].nodes;
  if (figures.count("bench, classical, table"))
    same =
        same && figures["bench, classical, table"].nodes == figures["bench, classical only"].nodes;
  std::printf("node totals of the kernel paths and bit counts %s\n", same ? "all equal" : "DIFFER");
  return same ? 0 : 1;
}
