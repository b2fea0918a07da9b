/*
 * Starts the engines once to learn their names, then plays the pairs on worker threads. Each
 * worker owns a full set of engine processes and claims pairs from an atomic counter, so the
 * workers share just that counter, the stop flag, the log and one lock around stderr and the sink.
 * The engines left running by check_engines can be handed to the first worker, and play_pairs
 * returns after all workers have joined.
 */
#include "tools/match/match_runner.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/match/game.h"

namespace Match {

// Fills `started` in the order of settings.engines, which play_pairs relies on when it indexes
// engines by number. On failure the engines started before the bad one stay in `started`.
bool check_engines(Settings& settings, UciLog* log, EngineSet& started, std::string& error) {
  std::vector<std::string> names;
  for (EngineSetup& setup : settings.engines) {
    auto engine = std::make_unique<UciEngine>(setup, settings, log);
    if (!engine->start(error)) return false;
    std::string name = engine->name();
    int same = 1;
    // Counts earlier engines with this name, bare or numbered: after "A" and "A (2)", a third "A"
    // gets same = 3 and becomes "A (3)".
    for (const std::string& n : names) same += n == name || n.rfind(name + " (", 0) == 0;
    if (same > 1) name += " (" + std::to_string(same) + ")";
    names.push_back(name);
    setup.name = name;
    engine->rename(name);
    started.push_back(std::move(engine));
  }
  return true;
}

void play_pairs(const MatchPlan& plan, const std::vector<std::int64_t>& pairs,
                const std::atomic<bool>& stop, const std::function<void(const GameRecord&)>& sink,
                UciLog* log, EngineSet first) {
  const Settings& s = plan.settings;
  std::mutex lock;
  std::atomic<std::size_t> next{0};

  const auto worker = [&](EngineSet engines) {
    std::vector<bool> started(engines.size(), !engines.empty());
    if (engines.empty())
      for (const EngineSetup& setup : s.engines)
        engines.push_back(std::make_unique<UciEngine>(setup, s, log));
    started.resize(engines.size(), false);
    // Testing `stop` first means no pair is claimed once it is set. fetch_add gives each index to
    // one worker.
    for (std::size_t i; !stop.load() && (i = next.fetch_add(1)) < pairs.size();) {
      const std::int64_t pair = pairs[i];
      const int pairing = plan.pairing_of(pair);
      const Opening& opening = plan.opening_of(pair);
      for (int game = 0; game < 2 && !stop.load(); ++game) {
        GameRecord r;
        r.pair = pair;
        r.game = game;
        r.pairing = pairing;
        // The first engine has white in game 0 and black in game 1; pairing 2 puts engine 0
        // against engine 3.
        r.white = game == 0 ? 0 : pairing + 1;
        r.black = game == 0 ? pairing + 1 : 0;
        bool ready = true;
        for (const int side : {0, 1}) {  // white, black
          const int e = side == 0 ? r.white : r.black;
          UciEngine& engine = *engines[static_cast<std::size_t>(e)];
          // Engines made by the worker itself get their first start here, as do those stopped
          // after a failure.
          if (started[static_cast<std::size_t>(e)] && engine.running() && !s.restart) continue;
          std::string why;
          if (!engine.start(why)) {
            std::lock_guard<std::mutex> guard(lock);
            std::fprintf(stderr, "trelwick-match: %s could not be restarted: %s\n%s",
                         engine.name().c_str(), why.c_str(), engine.last_lines().c_str());
            forfeit_before_start(s, opening, side, r);
            ready = false;
            break;
          }
          started[static_cast<std::size_t>(e)] = true;
        }
        if (ready) {
          UciEngine& white = *engines[static_cast<std::size_t>(r.white)];
          UciEngine& black = *engines[static_cast<std::size_t>(r.black)];
          // An interrupted game is not passed to the sink, so a pair can end with one game
          // counted.
          if (!play_game(s, white, black, opening, stop, r)) break;
          if (r.failure != Failure::None) {
            UciEngine& failed = *engines[static_cast<std::size_t>(r.failed_engine)];
            std::lock_guard<std::mutex> guard(lock);
            std::fprintf(stderr, "trelwick-match: %s: %s (%s); its last lines:\n%s",
                         failed.name().c_str(), r.termination.c_str(), failure_name(r.failure),
                         failed.last_lines().c_str());
          }
          // A hung or crashed engine, or one whose game state is unknown
          // after an illegal move, starts afresh for the next game.
          if (r.failure != Failure::None && r.failure != Failure::Time)
            engines[static_cast<std::size_t>(r.failed_engine)]->stop_process();
          if (s.restart)
            for (auto& e : engines) e->stop_process();
        }
        std::lock_guard<std::mutex> guard(lock);
        sink(r);
      }
    }
    for (auto& e : engines) e->stop_process();
  };

  std::vector<std::thread> threads;
  const int count = static_cast<int>(
      std::min<std::int64_t>(s.concurrency, static_cast<std::int64_t>(pairs.size())));
  for (int t = 0; t < count; ++t)
    threads.emplace_back(worker, t == 0 ? std::move(first) : EngineSet());
  for (std::thread& t : threads) t.join();
}

}  // namespace Match
