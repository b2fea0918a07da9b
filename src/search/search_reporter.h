// What a search tells the one who started it, as events rather than text:
// the shell turns them into protocol lines, a tool may count or ignore them.
// The reporter is carried by the search job; the main worker calls it (and
// only it), from its own thread.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

enum class ScoreBound { Exact, Lower, Upper };

// One line of several ("MultiPV") after a root search.
struct PvLine {
  int depth = 0;
  int sel_depth = 0;
  int multipv = 0;  // from 1
  Value score = 0;
  ScoreBound bound = ScoreBound::Exact;
  std::vector<Move> pv;
};

// The lines of an iteration (or of the worker whose move is played) and the
// search's counters at that moment.
struct IterationReport {
  std::vector<PvLine> lines;
  std::uint64_t nodes = 0;
  std::uint64_t time_ms = 0;  // since "go", at least 1 (with "nodestime": nodes)
  std::uint64_t tb_hits = 0;
  int hashfull = -1;  // permille; -1 in the first second
  int game_ply = 0;   // for the win/draw/loss model
  bool chess960 = false;
};

class SearchReporter {
 public:
  virtual ~SearchReporter() = default;
  virtual void iteration(const IterationReport& report) = 0;
  // The root move being searched, once the search has run long enough.
  virtual void current_move(int depth, Move move, int number, bool chess960) = 0;
  // The root has no move (or none of those asked for): mated, or stalemate.
  virtual void no_moves(bool in_check) = 0;
  // The end of a search; `ponder` is MoveNone when there is none.
  virtual void best_move(Move best, Move ponder, bool chess960) = 0;
  // A count ("go perft"): each root move as it is counted, then the total
  // of a count that was not stopped.
  virtual void perft_move(Move move, std::uint64_t count, bool chess960) = 0;
  virtual void perft_total(std::uint64_t total) = 0;
};

// For searches nobody listens to (tools, tests).
class SilentReporter final : public SearchReporter {
 public:
  void iteration(const IterationReport&) override {}
  void current_move(int, Move, int, bool) override {}
  void no_moves(bool) override {}
  void best_move(Move, Move, bool) override {}
  void perft_move(Move, std::uint64_t, bool) override {}
  void perft_total(std::uint64_t) override {}
};
