/*
 * Turns search events into protocol text and hands each event's text to the reply callback in a
 * single call. The lines of one iteration are joined first, so that call may carry several. The
 * WDL switch is read at each iteration, so a change shows from the next report on.
 */
#include "shell/protocol.h"

#include "board/notation.h"

std::string format_iteration(const IterationReport& report, bool show_wdl) {
  // The counters belong to the whole report, so they are built once and repeated on each line.
  // time_ms is a divisor and must not be zero: 50000 nodes in 250 ms give 200000 nps. A negative
  // hashfull leaves its field out.
  const std::string counters =
      " nodes " + std::to_string(report.nodes) + " nps " +
      std::to_string(report.nodes * 1000 / report.time_ms) +
      (report.hashfull >= 0 ? " hashfull " + std::to_string(report.hashfull) : std::string()) +
      " tbhits " + std::to_string(report.tb_hits) + " time " + std::to_string(report.time_ms) +
      " pv";
  std::string text;
  for (const PvLine& line : report.lines) {
    if (!text.empty()) text += "\n";
    text += "info depth " + std::to_string(line.depth) + " seldepth " +
            std::to_string(line.sel_depth) + " multipv " + std::to_string(line.multipv) +
            " score " + format_value(line.score);
    if (show_wdl) text += format_wdl(line.score, report.game_ply);
    text += line.bound == ScoreBound::Lower   ? " lowerbound"
            : line.bound == ScoreBound::Upper ? " upperbound"
                                              : "";
    text += counters;
    for (Move m : line.pv) {
      text += ' ';
      text += format_move(m, report.chess960);
    }
  }
  return text;
}

void UciReporter::iteration(const IterationReport& report) {
  reply_(format_iteration(report, show_wdl_));
}

void UciReporter::current_move(int depth, Move move, int number, bool chess960) {
  reply_("info depth " + std::to_string(depth) + " currmove " + format_move(move, chess960) +
         " currmovenumber " + std::to_string(number));
}

void UciReporter::no_moves(bool in_check) {
  // Without a legal move, being in check is mate, scored against the side to move; otherwise it is
  // stalemate.
  reply_("info depth 0 score " + format_value(in_check ? -ValueMate : ValueDraw));
}

void UciReporter::best_move(Move best, Move ponder, bool chess960) {
  std::string text = "bestmove " + format_move(best, chess960);
  if (ponder != MoveNone) text += " ponder " + format_move(ponder, chess960);
  reply_(text);
}

void UciReporter::perft_move(Move move, std::uint64_t count, bool chess960) {
  reply_(format_move(move, chess960) + ": " + std::to_string(count));
}

void UciReporter::perft_total(std::uint64_t total) {
  reply_("\nNodes searched: " + std::to_string(total) + "\n");
}
