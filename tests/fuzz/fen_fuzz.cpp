// FEN reader: any text is either refused, as "position" refuses it, or gives a
// position whose FEN reads back to the same position and keys, whose every
// legal move writes and parses back, is made and taken back without trace and
// reaches a position whose incremental keys equal freshly computed ones, and
// whose perft 2 equals the sum of its moves' perft 1 and that of its colour
// mirror.
// First input byte: bit 0 = Chess960; the rest is the FEN text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/tables.h"
#include "evaluation/eval_caches.h"

namespace {

void fail(const char* what, const std::string& fen) {
  std::fprintf(stderr, "FEN round trip failed: %s\n  %s\n", what, fen.c_str());
  std::abort();
}

struct Position {
  BoardStateList states;
  EvalOwner owner;
  Board board;
  Position(const std::string& fen, bool chess960) {
    board.set_from_fen(fen, chess960, states.root(), states.before_root(), &owner);
  }
};

bool same_keys(const Board& a, const Board& b) {
  return a.key() == b.key() && a.pawn_key() == b.pawn_key() &&
         a.material_key() == b.material_key() && a.lookup_key() == b.lookup_key();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init_board_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 256) return 0;
  const bool chess960 = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  Position p(text, chess960);
  if (position_problem(p.board)) return 0;  // refused

  const std::string fen = p.board.to_fen();
  Position again(fen, chess960);
  if (position_problem(again.board)) fail("its own FEN is refused", fen);
  if (again.board.to_fen() != fen) fail("FEN differs after reading it back", fen);
  if (!same_keys(p.board, again.board)) fail("keys differ after reading the FEN back", fen);

  std::uint64_t leaves = 0;
  const LegalMoveList moves(p.board);
  for (const ScoredMove& sm : moves) {
    const Move m = sm.move;
    if (parse_move(p.board, format_move(m, chess960)) != m)
      fail("move text does not parse back", fen);
    BoardState st;
    p.board.play_move(m, st);
    const std::string after = p.board.to_fen();
    Position fresh(after, chess960);
    if (position_problem(fresh.board)) fail("position after a move is refused", after);
    // The repetition-free keys of the position after the move, as made and
    // as read from its FEN.
    if (p.board.key() != fresh.board.key() || p.board.pawn_key() != fresh.board.pawn_key() ||
        p.board.material_key() != fresh.board.material_key())
      fail("incremental keys differ from a fresh setup", after);
    leaves += LegalMoveList(p.board).size();
    p.board.take_back(m);
    if (p.board.to_fen() != fen || !same_keys(p.board, again.board))
      fail("taking a move back leaves a trace", fen);
  }
  if (perft_count(p.board, 2) != leaves) fail("perft 2 differs from the moves' perft 1", fen);
  if (perft_count(again.board, 2) != leaves)
    fail("the written FEN has another perft 2 than the position", fen);

  // The colour mirror is a position too, with the same tree.
  const std::string mirrored = mirror_fen(fen);
  Position m(mirrored, chess960);
  if (position_problem(m.board)) fail("the colour mirror is refused", fen);
  Position twice(mirror_fen(m.board.to_fen()), chess960);
  if (twice.board.to_fen() != fen || !same_keys(twice.board, again.board))
    fail("mirroring twice changes the position", fen);
  if (perft_count(m.board, 2) != leaves) fail("the colour mirror has another perft 2", fen);
  return 0;
}
