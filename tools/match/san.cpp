/*
 * Writes and reads SAN by one set of rules: plain_san spells a move without check marks, san_text
 * adds them, and parse_san looks for the legal move whose plain_san equals the given text. A
 * change to the spelling therefore changes what can be read as well.
 */
#include "tools/match/san.h"

#include "board/movegen.h"
#include "board/notation.h"

namespace Match {

namespace {

// Indexed by PieceKind, so the letters must keep the order of its values; the blanks fill the two
// places without a letter.
constexpr const char* KindLetters = "  NBRQK";

std::string plain_san(const Board& board, Move m) {
  const Square from = move_from(m), to = move_to(m);
  if (move_kind(m) == Castling) return to > from ? "O-O" : "O-O-O";
  const PieceKind kind = kind_of(board.piece_at(from));
  const bool capture = !board.empty(to) || move_kind(m) == EnPassant;
  std::string text;
  if (kind == Pawn) {
    if (capture) text += static_cast<char>('a' + file_of(from));
  } else {
    text += KindLetters[kind];
    // Other pieces of the kind that reach the square legally.
    bool same_file = false, same_rank = false, other = false;
    // The list holds legal moves, so a pinned piece that cannot go there forces no extra letter.
    for (const ScoredMove& sm : LegalMoveList(board)) {
      const Move o = sm.move;
      if (o == m || move_to(o) != to || move_kind(o) == Castling ||
          kind_of(board.piece_at(move_from(o))) != kind)
        continue;
      other = true;
      same_file |= file_of(move_from(o)) == file_of(from);
      same_rank |= rank_of(move_from(o)) == rank_of(from);
    }
    if (other) {
      // Knights on b1 and f3 that both reach d2 differ in file: "Nbd2". Rooks on a1 and a5 that
      // reach a3 share it, so the rank decides: "R1a3".
      if (!same_file)
        text += static_cast<char>('a' + file_of(from));
      else if (!same_rank)
        text += static_cast<char>('1' + rank_of(from));
      else
        text += square_text(from);
    }
  }
  if (capture) text += 'x';
  text += square_text(to);
  if (move_kind(m) == Promotion) {
    text += '=';
    text += KindLetters[promotion_kind(m)];
  }
  return text;
}

}  // namespace

std::string san_text(Board& board, Move m) {
  std::string text = plain_san(board, m);
  if (board.is_checking_move(m)) {
    // Played only to see whether the other side has a reply; without one the check is mate.
    BoardState next;
    board.play_move(m, next);
    text += LegalMoveList(board).size() ? '+' : '#';
    board.take_back(m);
  }
  return text;
}

Move parse_san(Board& board, std::string_view text) {
  std::string t(text);
  while (!t.empty() && (t.back() == '+' || t.back() == '#' || t.back() == '!' || t.back() == '?'))
    t.pop_back();
  for (char& c : t)
    if (c == '0') c = 'O';  // "0-0"; no square has a zero
  if (t.empty()) return MoveNone;
  for (const ScoredMove& sm : LegalMoveList(board)) {
    const std::string san = plain_san(board, sm.move);
    // "e8Q" for "e8=Q" is common in books.
    std::string no_equals = san;
    if (const std::size_t eq = no_equals.find('='); eq != std::string::npos) no_equals.erase(eq, 1);
    if (t == san || t == no_equals) return sm.move;
  }
  std::string coordinate(text);
  for (char& c : coordinate)
    if (c == 'O') c = '0';
  return parse_move(board, coordinate);
}

}  // namespace Match
