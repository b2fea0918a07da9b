// The protocol text of a search's events: "info" lines, "bestmove", the
// count of "go perft". Only the shell writes protocol text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "search/search_reporter.h"

// The "info" lines of an iteration, one per line of the report, joined by line ends.
std::string format_iteration(const IterationReport& report, bool show_wdl);

class UciReporter final : public SearchReporter {
 public:
  explicit UciReporter(std::function<void(std::string_view)> reply) : reply_(std::move(reply)) {}
  // "UCI_ShowWDL" of the search about to start.
  void show_wdl(bool on) { show_wdl_ = on; }

  void iteration(const IterationReport& report) override;
  void current_move(int depth, Move move, int number, bool chess960) override;
  void no_moves(bool in_check) override;
  void best_move(Move best, Move ponder, bool chess960) override;
  void perft_move(Move move, std::uint64_t count, bool chess960) override;
  void perft_total(std::uint64_t total) override;

 private:
  std::function<void(std::string_view)> reply_;
  bool show_wdl_ = false;
};
