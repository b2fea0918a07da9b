// trelwick-match: plays UCI engines against each other in colour-reversed
// game pairs and reports W/D/L, Elo and an SPRT (docs/match.md).
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#include "shell/startup.h"
#include "tools/match/game.h"
#include "tools/match/match_journal.h"
#include "tools/match/match_results.h"
#include "tools/match/match_runner.h"
#include "tools/match/match_settings.h"
#include "tools/match/slurm_array.h"

using namespace Match;

namespace {

// Raised by a signal and also by an SPRT verdict during play, so it says only that play must end.
// stop_signal stays 0 unless a signal came, and the exit status is chosen from that.
std::atomic<bool> stop_requested{false};
std::atomic<int> stop_signal{0};

void on_signal(int signal_number) {
  // The number is stored before the flag, so code that sees the stop raised by a signal can also
  // read which signal it was.
  stop_signal = signal_number;
  stop_requested = true;
}

std::vector<std::string> engine_names(const Settings& s) {
  std::vector<std::string> names;
  for (const EngineSetup& e : s.engines) names.push_back(e.name);
  return names;
}

void print_header(const Settings& s, const OpeningSchedule& openings) {
  std::printf("Match: %s", s.engines[0].name.c_str());
  for (std::size_t i = 1; i < s.engines.size(); ++i)
    std::printf(" vs %s", s.engines[i].name.c_str());
  std::printf("\n");
  for (std::size_t i = 0; i < s.engines.size(); ++i)
    std::printf("  engine %zu: %s  %s  cmd: %s\n", i + 1, s.engines[i].name.c_str(),
                s.engines[i].limits.text().c_str(), s.engines[i].command.c_str());
  std::printf(
      "  %d games per pairing, concurrency %d, openings %s (%zu, %s, seed %llu), time margin %lld "
      "ms\n",
      s.games, s.concurrency,
      s.openings.empty() ? (s.chess960 ? "Chess960 starts" : "start position") : s.openings.c_str(),
      openings.size(), s.random_order ? "random" : "sequential",
      static_cast<unsigned long long>(s.seed), static_cast<long long>(s.time_margin_ms));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Settings s = parse_command_line(argc, argv);
  start_up();
  if (!s.combine.empty()) return combine_folder(s);

  std::string error;
  MatchJournal journal;
  // The journal has to be opened before the schedule of openings is built: open() may replace
  // s.seed with the recorded one, and a resumed match must draw its openings from that same seed.
  if (!s.resume.empty() && !journal.open(s.resume, match_identity(argc, argv), s, error)) {
    std::cerr << "trelwick-match: " << error << "\n";
    return 1;
  }
  std::vector<Opening> book;
  if (!s.openings.empty() && !read_openings(s.openings, s.format, s.chess960, book, error)) {
    std::cerr << "trelwick-match: " << error << "\n";
    return 1;
  }
  const OpeningSchedule openings(std::move(book), s.chess960, s.random_order, s.seed,
                                 s.opening_start);
  if (!s.adjudication.syzygy.empty() && !set_up_tablebases(s.adjudication.syzygy, error)) {
    std::cerr << "trelwick-match: " << error << "\n";
    return 1;
  }
  std::unique_ptr<UciLog> log;
  if (!s.log.empty()) log = std::make_unique<UciLog>(s.log);
  EngineSet started;
  if (!check_engines(s, log.get(), started, error)) {
    std::cerr << "trelwick-match: " << error << "\n";
    return 1;
  }
  const MatchPlan plan{s, openings};

  std::vector<std::int64_t> pairs;
  // Stays -1 outside an array task. The header, the SPRT stop, the task files and the way the run
  // ends all depend on it.
  int task = -1;
  if (!s.array_task_dir.empty()) {
    if (!array_task_pairs(plan, pairs, task, error)) {
      std::cerr << "trelwick-match: " << error << "\n";
      return 1;
    }
  } else {
    // Only pairs the journal does not hold whole are listed, so a pair with one recorded game gets
    // both games played again.
    for (std::int64_t p = 0; p < plan.pairs(); ++p)
      if (!journal.has_pair(p)) pairs.push_back(p);
  }

  // From here on these signals ask for an orderly stop, so that the results so far can still be
  // written.
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  if (task < 0) print_header(s, openings);
  if (s.slurm_tasks) {
    started.clear();  // the tasks start their own
    const int status = run_slurm_match(s, argc, argv, stop_requested);
    // 130 is the shell's convention for a program ended by SIGINT, 128 plus signal number 2.
    return stop_signal == SIGINT ? 130 : status;
  }
  MatchResults results(engine_names(s), s.games);
  std::vector<GameRecord> games;
  // The journal does not tie a match to its length, so it may hold pairs past the end of a shorter
  // plan. With 60 pairs planned, recorded pairs 60 and up are left out of the results, though they
  // stay in the journal.
  for (const GameRecord& r : journal.resumed())
    if (r.pair < plan.pairs() && results.add(r)) games.push_back(r);
  // With the list empty play_pairs has no pair to play, and the run goes straight on to its
  // closing report.
  if (s.sprt && results.sprt_verdict(*s.sprt) != 0) pairs.clear();  // decided before
  if (!s.resume.empty())
    std::printf("Resumed %lld games from %s; %zu pairs to play\n",
                static_cast<long long>(results.games()), s.resume.c_str(), pairs.size());
  std::ofstream pgn, task_games, task_pgn;
  if (!s.pgn.empty()) {
    if (!journal.resumed().empty() && !journal.keep_resumed_games(s.pgn, error)) {
      std::cerr << "trelwick-match: " << error << "\n";
      return 1;
    }
    // A resumed match appends after the games just kept in the file; a new one starts from an
    // empty file.
    pgn.open(s.pgn, journal.resumed().empty() ? std::ios::trunc : std::ios::app);
  }
  if (task >= 0) {
    const std::string base = s.array_task_dir + "/task-" + std::to_string(task);
    task_games.open(base + ".games");
    task_pgn.open(base + ".pgn");
  }
  const auto start_time = std::chrono::steady_clock::now();
  const auto sink = [&](const GameRecord& r) {
    results.add(r);
    games.push_back(r);
    // The copy is kept for the JSON report, which uses no PGN, so its text is dropped to save
    // memory. The caller's record still has it for the writes below.
    games.back().pgn.clear();
    // The PGN is flushed before the journal gets its line, so a game the journal knows already has
    // its PGN on disk. In the other order a cut between the two could leave a resumed pair without
    // its moves.
    if (pgn.is_open()) pgn << r.pgn << std::flush;
    if (!s.resume.empty()) journal.add(r);
    if (task >= 0) {
      task_pgn << r.pgn << std::flush;
      task_games << r.line() << '\n' << std::flush;
    }
    if (!s.quiet) std::printf("%s\n", results.game_line(r, s.sprt).c_str());
    // The count includes resumed games, so reports fall on multiples of the match's total and not
    // of this run's games.
    if (s.report_every && results.games() % s.report_every == 0) results.summary(std::cout, s.sprt);
    std::fflush(stdout);
    // The tasks of an array leave the SPRT to the run that combines them.
    if (task < 0 && s.sprt && results.sprt_verdict(*s.sprt) != 0) stop_requested = true;
  };
  play_pairs(plan, pairs, stop_requested, sink, log.get(), std::move(started));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
  if (task >= 0) {
    // Only a task that played all its pairs counts as done.
    if (stop_signal) return 1;
    std::ofstream(s.array_task_dir + "/task-" + std::to_string(task) + ".done")
        << games.size() << " games\n";
    return 0;
  }
  std::printf("\nFinished %lld games in %.1f s\n", static_cast<long long>(results.games()),
              seconds);
  results.summary(std::cout, s.sprt);
  if (!s.json.empty()) std::ofstream(s.json) << results.json(s.sprt, games);
  // An SPRT verdict leaves stop_signal at 0, so a match it ended early still exits with 0.
  return stop_signal == SIGINT ? 130 : stop_signal ? 1 : 0;
}
