/*
 * Turns piece placement, moves and scores into the text used by FEN and UCI, and reads moves back.
 * parse_move has no grammar of its own: it compares the text with what format_move gives for the
 * legal moves, so the two cannot disagree, and text matching none yields MoveNone.
 */
#include "board/notation.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "board/board.h"
#include "board/movegen.h"

std::string placement_text(const char (&letters)[64]) {
  std::string text;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = letters[8 * rank + file];
      if (!c) {
        ++empty;
        continue;
      }
      if (empty) text += static_cast<char>('0' + empty);
      empty = 0;
      text += c;
    }
    if (empty) text += static_cast<char>('0' + empty);
    if (rank) text += '/';
  }
  return text;
}

std::string square_text(Square s) {
  return {static_cast<char>('a' + file_of(s)), static_cast<char>('1' + rank_of(s))};
}

std::string format_move(Move m, bool chess960) {
  if (m == MoveNone) return "(none)";
  if (m == MoveNull) return "0000";
  const Square from = move_from(m);
  Square to = move_to(m);
  // Castling is stored as king to rook's square, so e1h1 prints as e1g1 in standard chess and
  // unchanged in Chess960.
  if (move_kind(m) == Castling && !chess960) to = make_square(to > from ? 6 : 2, rank_of(from));
  std::string text = square_text(from) + square_text(to);
  if (move_kind(m) == Promotion) text += PieceLetters[8 + promotion_kind(m)];
  return text;
}

Move parse_move(const Board& board, std::string text) {
  if (text.size() == 5)
    text[4] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
  for (const ScoredMove& sm : LegalMoveList(board))
    if (format_move(sm.move, board.chess960()) == text) return sm.move;
  return MoveNone;
}

std::string format_value(Value v) {
  if (std::abs(v) < ValueMateInMaxPly) return "cp " + std::to_string(v * 100 / PawnValueEg);
  // Plies to mate become moves: ValueMate - 3 gives 4 / 2 = 2, and -ValueMate + 4 gives -4 / 2 =
  // -2.
  return "mate " + std::to_string(v > 0 ? (ValueMate + 1 - v) / 2 : (-ValueMate - v) / 2);
}

int win_rate_permille(Value v, int ply) {
  const double m = std::min(ply, 240) / 64.0;
  const double a = ((-8.24404295 * m + 64.23892342) * m - 95.73056462) * m + 153.86478679;
  const double b = ((-3.37154371 * m + 28.44489198) * m - 56.67657741) * m + 72.05858751;
  const double x = std::clamp((100 * v) / 208.0, -1000.0, 1000.0);
  // The rate reaches 500 where x equals a, and b sets how gently it rises. At ply 0 and v = 0, a /
  // b is about 2.14, which gives 106.
  return static_cast<int>(0.5 + 1000 / (1 + std::exp((a - x) / b)));
}

std::string format_wdl(Value v, int ply) {
  // The loss is the win rate of the negated score and the draw takes the remainder, so the three
  // add up to 1000: 106, 788 and 106 for a zero score at ply 0.
  const int win = win_rate_permille(v, ply), loss = win_rate_permille(-v, ply);
  return " wdl " + std::to_string(win) + " " + std::to_string(1000 - win - loss) + " " +
         std::to_string(loss);
}
