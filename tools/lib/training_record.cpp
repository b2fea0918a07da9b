/*
 * Packs a board into a fixed-size record, unpacks it into piece lists or a FEN, and loads whole
 * files of records. Piece codes carry no squares: the n-th code belongs to the n-th occupied
 * square in ascending order, so all three walks over `occupied` must run the same way.
 */
#include "tools/lib/training_record.h"

#include <fstream>

#include "board/notation.h"

// The result is not known here and stays 0 for the caller to fill in.
TrainingRecord make_record(const Board& board, Value score) {
  TrainingRecord r{};
  r.occupied = board.occupancy();
  int n = 0;
  for (Bitboard b = r.occupied; b; b &= b - 1, ++n) {
    const Piece pc = board.piece_at(lowest_square(b));
    // Pieces 2 and 3 share byte 1, in its low and high half.
    r.pieces[n / 2] |= static_cast<std::uint8_t>(pc << (4 * (n % 2)));
  }
  r.score = static_cast<std::int16_t>(score);
  r.side_to_move = static_cast<std::uint8_t>(board.side_to_move());
  // Capped rather than wrapped: 300 is stored as 255.
  r.rule50 = static_cast<std::uint8_t>(std::min(board.rule50(), 255));
  r.game_ply = static_cast<std::uint16_t>(std::min(board.game_ply(), 65535));
  return r;
}

RecordPosition unpack_record(const TrainingRecord& r) {
  RecordPosition p;
  p.side_to_move = static_cast<Color>(r.side_to_move & 1);
  p.king[White] = p.king[Black] = 0;
  int n = 0;
  for (Bitboard b = r.occupied; b; b &= b - 1, ++n) {
    const Square s = lowest_square(b);
    const Piece pc = static_cast<Piece>((r.pieces[n / 2] >> (4 * (n % 2))) & 15);
    if (kind_of(pc) == King) {
      // Kings go to their own array, which leaves at most 30 other pieces in a legal position.
      p.king[color_of(pc)] = s;
    } else if (p.count < 30) {
      p.piece[p.count] = pc;
      p.square[p.count++] = s;
    }
  }
  return p;
}

std::string record_fen(const TrainingRecord& r) {
  static const char Letters[] = " PNBRQK  pnbrqk ";
  char board[64] = {};
  int n = 0;
  for (Bitboard b = r.occupied; b; b &= b - 1, ++n)
    board[lowest_square(b)] = Letters[(r.pieces[n / 2] >> (4 * (n % 2))) & 15];
  std::string fen = placement_text(board);
  fen += r.side_to_move ? " b - - " : " w - - ";
  // Plies 0 and 1 are move 1, ply 2 is move 2.
  fen += std::to_string(r.rule50) + " " + std::to_string(r.game_ply / 2 + 1);
  return fen;
}

// Appends to `out`, keeping what it holds.
bool read_records(const std::string& path, std::vector<TrainingRecord>& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || size % sizeof(TrainingRecord)) return false;
  const std::size_t first = out.size();
  out.resize(first + static_cast<std::size_t>(size) / sizeof(TrainingRecord));
  in.seekg(0);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(out.data() + first), static_cast<std::streamsize>(size)));
}
