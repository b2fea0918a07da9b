/*
 * Turns FEN text into a board with its derived state, and writes a board back as FEN. One cursor
 * walks the text front to back, and the order matters: castling rights need the kings placed, the
 * hash key needs the rights, and the en passant test needs the blockers worked out before it.
 * set_from_fen reports no failure and leaves a board even for broken text. fen_text_problem judges
 * the raw text, position_problem the finished board. The check and blocker helpers read the
 * current occupancy, so they hold only for the pieces standing on the board at the call.
 */
#include "board/board.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "board/notation.h"

namespace {

// Reads a decimal integer the way a stream would, after skipping white space.
// Saturates instead of overflowing; a failed read gives 0 and fails the rest.
class CounterReader {
 public:
  CounterReader(std::string_view text, std::size_t pos) : text_(text), pos_(pos) {}

  int next(int limit) {
    if (failed_) return 0;
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+'))
      negative = text_[pos_++] == '-';
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // The failure sticks: in "x 5" both counters read 0, because the cursor stays at the x. A
      // sign with no digit after it fails too.
      failed_ = true;
      return 0;
    }
    long long value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
      // Capped after each digit, so with a limit of 1000000 the next step reaches at most
      // 10000009, however long the number is. The remaining digits are still consumed, which
      // leaves the cursor at the next counter.
      if (value > limit) value = limit;
    }
    return static_cast<int>(negative ? -value : value);
  }

 private:
  std::string_view text_;
  std::size_t pos_;
  bool failed_ = false;
};

// Counters beyond these are nonsense; capping them keeps ply arithmetic exact.
constexpr int CounterLimit = 1000000;

}  // namespace

// The board keeps the pointer to state, which therefore has to outlive its use here. before_root
// is written and linked as the previous state only when the text names a usable en passant square.
Board& Board::set_from_fen(std::string_view fen, bool chess960, BoardState* state,
                           BoardState* before_root, BoardOwner* owner) {
  // Rights, masks, keys and counts below are built up with |=, ^= and +=, so both objects must
  // start from zero, whatever position they held before.
  std::memset(static_cast<void*>(this), 0, sizeof(Board));
  std::memset(static_cast<void*>(state), 0, sizeof(BoardState));
  st_ = state;
  chess960_ = chess960;
  owner_ = owner;

  std::size_t pos = 0;
  auto at_end = [&] { return pos >= fen.size(); };
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };

  // Piece placement from a8. Pieces that fall off the board or onto an occupied
  // square are dropped, so garbage text cannot corrupt the bitboards.
  Square sq = SqA8;
  while (!at_end()) {
    char c = fen[pos++];
    if (is_space(c)) break;
    if (c >= '0' && c <= '9') {
      sq += c - '0';
    } else if (c == '/') {
      // A full rank leaves sq one past its h-file, so 16 back is the a-file of the rank below:
      // after rank 8 sq is 64, and 64 - 16 = 48 is a7.
      sq -= 16;
    } else if (std::size_t idx = std::string_view(PieceLetters).find(c);
               c != ' ' && idx != std::string_view::npos) {
      Piece pc = static_cast<Piece>(idx);
      if (sq >= SqA1 && sq <= SqH8 && squares_[sq] == NoPiece) place_piece(pc, sq);
      ++sq;
    }
    if (sq < -1000 || sq > 1000) sq = 1000;  // keeps absurd text from overflowing
  }

  // Anything but 'w', missing text included, means Black. The side letter and one separator are
  // then skipped unread.
  side_to_move_ = !at_end() && fen[pos] == 'w' ? White : Black;
  if (!at_end()) ++pos;
  if (!at_end()) ++pos;

  // Without exactly one king each the position is only good for being rejected
  // (see position_problem); everything below needs the kings.
  const bool kings_ok = piece_count_[WhiteKing] == 1 && piece_count_[BlackKing] == 1;

  while (!at_end()) {
    char c = fen[pos++];
    if (is_space(c)) break;
    if (!kings_ok) continue;
    Color color = std::islower(static_cast<unsigned char>(c)) ? Black : White;
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Piece rook = make_piece(color, Rook);
    const Square first = relative_square(color, SqA1);
    const Square king = king_square(color);
    // A right needs the king on its first rank.
    if (rank_of(king) != rank_of(first)) continue;
    // 'K' and 'Q' name the outermost rook on that side of the king.
    Square rook_from = NoSquare;
    if (upper == 'K') {
      // Searching from the corner inwards makes the first hit the outermost rook: with the king on
      // e1 and rooks on f1 and h1, 'K' names h1.
      for (Square s = first + 7; s > king && rook_from == NoSquare; --s)
        if (squares_[s] == rook) rook_from = s;
    } else if (upper == 'Q') {
      for (Square s = first; s < king && rook_from == NoSquare; ++s)
        if (squares_[s] == rook) rook_from = s;
    } else if (upper >= 'A' && upper <= 'H') {
      if (squares_[first + (upper - 'A')] == rook) rook_from = first + (upper - 'A');
    }
    if (rook_from == NoSquare) continue;
    // Standard chess castles only from the initial squares. Anything else
    // would be a move the rules do not know (and the notation could not tell
    // it from a king step), so such a right is dropped like an unusable one.
    if (!chess960_ &&
        (king != relative_square(color, SqE1) || (rook_from != first && rook_from != first + 7)))
      continue;
    // One rook per side: a later letter for a side already held is ignored.
    const CastleRights side = rook_from > king ? KingSideRights : QueenSideRights;
    if (!(st_->castling_rights & side & (color == White ? WhiteRights : BlackRights)))
      add_castling_right(color, rook_from);
  }

  BoardState& st = *st_;
  // The keys are built from scratch here. The pawn key starts from its own constant, so a board
  // without pawns still has that as its key.
  st.pawn_key = Zobrist.no_pawns;
  st.en_passant = NoSquare;
  if (kings_ok) {
    st.checkers = attackers_of(king_square(side_to_move_)) & pieces(opposite(side_to_move_));
    update_check_info(st);
  }
  for (Bitboard b = occupancy(); b;) {
    Square s = pop_lowest(b);
    Piece pc = squares_[s];
    st.key ^= Zobrist.piece_square[pc][s];
    if (kind_of(pc) == Pawn)
      st.pawn_key ^= Zobrist.piece_square[pc][s];
    else if (kind_of(pc) != King)
      st.non_pawn_material[color_of(pc)] += PieceValueTable[MidGame][pc];
  }
  if (side_to_move_ == Black) st.key ^= Zobrist.side;
  st.key ^= Zobrist.castling[st.castling_rights];
  // The second index is a running count and not a square: two white rooks mix in entries 0 and 1
  // wherever they stand, so equal material gives an equal key.
  for (Piece pc : {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing, BlackPawn,
                   BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing})
    for (int n = 0; n < piece_count_[pc]; ++n) st.material_key ^= Zobrist.piece_square[pc][n];

  if (!at_end()) {
    char col = fen[pos++];
    if (col >= 'a' && col <= 'h' && !at_end()) {
      char row = fen[pos++];
      // The square must lie behind a pawn the other side just pushed, so rank 6 with White to move
      // and rank 3 with Black; any other is ignored.
      if (kings_ok && row == (side_to_move_ == White ? '6' : '3')) {
        st_->previous = before_root;
        set_en_passant_from_fen(make_square(col - 'a', row - '1'));
      }
    }
  }

  CounterReader counters(fen, pos);
  st.rule50 = counters.next(CounterLimit);
  if (st.rule50 < 0) st.rule50 = 0;
  int full_move = counters.next(CounterLimit);
  // Plies count from 0 at White's first move: move 10 with Black to move gives 2 * 9 + 1 = 19. A
  // missing or zero move number counts as move 1.
  game_ply_ = (full_move > 1 ? 2 * (full_move - 1) : 0) + (side_to_move_ == Black);
  return *this;
}

// Expects the blockers and st.previous to be set already. With White to move and ep on e6, pushed
// is e5 and origin is e7.
void Board::set_en_passant_from_fen(Square ep) {
  BoardState& st = *st_;
  const Color us = side_to_move_, them = opposite(us);
  const Square pushed = ep - pawn_push(us);  // the enemy pawn after its double step
  const Square origin = ep + pawn_push(us);  // where it came from
  // A pawn of ours must attack ep, found by looking back from ep with the enemy's pawn attacks.
  // The last test refuses impossible history: if the pushed pawn now shields our king on a line
  // other than its file, that line was open before the push, with our king in check on the enemy's
  // turn.
  bool usable = (PawnAttackTable[them][ep] & pieces(us, Pawn)) &&
                squares_[pushed] == make_piece(them, Pawn) && empty(ep) && empty(origin) &&
                (file_of(king_square(us)) == file_of(ep) || !(blockers(us) & SquareBit[pushed]));
  if (!usable) {
    // The square is dropped and the key left alone, so the position hashes the same as one written
    // with "-".
    st.previous = nullptr;
    return;
  }
  st.en_passant = ep;
  st.key ^= Zobrist.en_passant[file_of(ep)];

  // The position before the double step, as far as the legality and check
  // tests need it: the pushed pawn taken off the board.
  BoardState& prev = *st.previous;
  std::memset(static_cast<void*>(&prev), 0, sizeof(BoardState));
  // The attack helpers read the live board, so the pawn has to be off before the next three lines
  // and back on after them.
  lift_piece(pushed);
  prev.checkers = attackers_of(king_square(them)) & pieces(us);
  prev.blockers[White] = line_blockers(pieces(Black), king_square(White), prev.pinners[Black]);
  prev.blockers[Black] = line_blockers(pieces(White), king_square(Black), prev.pinners[White]);
  place_piece(make_piece(them, Pawn), pushed);
}

void Board::add_castling_right(Color c, Square rook_from) {
  const Square king_from = king_square(c);
  const bool king_side = rook_from > king_from;
  const CastleRights right = c == White ? (king_side ? WhiteKingSide : WhiteQueenSide)
                                        : (king_side ? BlackKingSide : BlackQueenSide);
  st_->castling_rights |= right;
  // The king's square gathers the rights of both sides, a rook's square only its own.
  castling_rights_mask_[king_from] |= right;
  castling_rights_mask_[rook_from] |= right;
  castling_rook_square_[right] = rook_from;

  const Square king_to = relative_square(c, king_side ? SqG1 : SqC1);
  const Square rook_to = relative_square(c, king_side ? SqF1 : SqD1);
  // Squares that king and rook cross or land on, less the two they start from. King e1 with rook
  // a1 gives b1, c1 and d1; king f1 with rook g1 just swap places, which gives none.
  castling_path_[right] =
      (between_squares(rook_from, rook_to) | between_squares(king_from, king_to) |
       SquareBit[rook_to] | SquareBit[king_to]) &
      ~(SquareBit[king_from] | SquareBit[rook_from]);
}

// Finds each piece, of either colour, that alone stands between s and a slider from sliders. A
// slider goes into pinners, which is overwritten, only if that piece has the colour of the one on
// s, so s must be occupied. With a white king on e1 and a black rook on e8, a knight on e4 is a
// blocker in both colours, but the rook is a pinner only if the knight is white.
Bitboard Board::line_blockers(Bitboard sliders, Square s, Bitboard& pinners) const {
  Bitboard result = 0;
  pinners = 0;
  Bitboard snipers = sliders & ((EmptyBoardAttacks[Rook][s] & pieces(Rook, Queen)) |
                                (EmptyBoardAttacks[Bishop][s] & pieces(Bishop, Queen)));
  // Snipers are taken out so that they don't hide each other: with black rooks on e7 and e8 and
  // one white knight on e4, both pin it.
  Bitboard occupied = occupancy() ^ snipers;
  while (snipers) {
    Square sniper = pop_lowest(snipers);
    Bitboard b = between_squares(s, sniper) & occupied;
    if (b && !more_than_one(b)) {
      result |= b;
      if (b & pieces(color_of(squares_[s]))) pinners |= SquareBit[sniper];
    }
  }
  return result;
}

void Board::update_check_info(BoardState& st) const {
  st.blockers[White] = line_blockers(pieces(Black), king_square(White), st.pinners[Black]);
  st.blockers[Black] = line_blockers(pieces(White), king_square(Black), st.pinners[White]);
  const Square k = king_square(opposite(side_to_move_));
  const Bitboard occ = occupancy();
  // Looks outwards from the enemy king: a black pawn on e8 would attack d7 and f7, so those are
  // the squares from which a white pawn checks it.
  st.check_squares[Pawn] = PawnAttackTable[opposite(side_to_move_)][k];
  st.check_squares[Knight] = EmptyBoardAttacks[Knight][k];
  st.check_squares[Bishop] = bishop_attacks(k, occ);
  st.check_squares[Rook] = rook_attacks(k, occ);
  st.check_squares[Queen] = st.check_squares[Bishop] | st.check_squares[Rook];
  st.check_squares[King] = 0;
}

std::string Board::to_fen() const {
  char letters[64] = {};
  for (Square s = 0; s < 64; ++s)
    if (!empty(s)) letters[s] = PieceLetters[piece_at(s)];
  std::string fen = placement_text(letters);
  fen += side_to_move_ == White ? " w " : " b ";

  auto castle_letter = [&](CastleRights r, char standard) {
    if (!can_castle(r)) return;
    if (!chess960_) {
      fen += standard;
    } else {
      // Chess960 names the rook by its file, so a right with the rook on h1 is written 'H' and one
      // with the rook on a8 'a'.
      char file = static_cast<char>(file_of(castling_rook_square_[r]));
      fen += static_cast<char>(((r & WhiteRights) ? 'A' : 'a') + file);
    }
  };
  castle_letter(WhiteKingSide, 'K');
  castle_letter(WhiteQueenSide, 'Q');
  castle_letter(BlackKingSide, 'k');
  castle_letter(BlackQueenSide, 'q');
  if (!castling_rights()) fen += '-';

  if (en_passant_square() == NoSquare) {
    fen += " - ";
  } else {
    fen += ' ';
    fen += static_cast<char>('a' + file_of(en_passant_square()));
    fen += static_cast<char>('1' + rank_of(en_passant_square()));
    fen += ' ';
  }
  // Reverses the ply formula of set_from_fen: ply 19 with Black to move gives 1 + 18 / 2 = 10.
  fen += std::to_string(rule50()) + " " +
         std::to_string(1 + (game_ply_ - (side_to_move_ == Black)) / 2);
  return fen;
}

// Returns the first problem found, or null. The king count comes first because the check test at
// the end looks up a king's square.
const char* position_problem(const Board& board) {
  if (board.piece_count(WhiteKing) != 1 || board.piece_count(BlackKing) != 1)
    return "each side needs exactly one king";
  if (board.piece_count(make_piece(White, AllKinds)) > 16 ||
      board.piece_count(make_piece(Black, AllKinds)) > 16)
    return "more than 16 pieces of one colour";
  if (board.pieces(Pawn) & (Rank1Bits | Rank8Bits)) return "pawn on the first or last rank";
  const Color us = board.side_to_move();
  if (board.attackers_of(board.king_square(opposite(us))) & board.pieces(us))
    return "the side not to move is in check";
  return nullptr;
}

// Needed because set_from_fen would take any other side letter for Black. The field must be
// exactly one letter, so "white" or a missing field is refused.
const char* fen_text_problem(std::string_view fen) {
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t pos = 0;
  auto skip = [&](bool space) {
    while (pos < fen.size() && is_space(fen[pos]) == space) ++pos;
  };
  skip(true);
  skip(false);  // the piece placement
  skip(true);
  const std::size_t side = pos;
  skip(false);
  const std::string_view field = fen.substr(side, pos - side);
  if (field != "w" && field != "b") return "the side to move (w or b) must follow the pieces";
  return nullptr;
}

// Swaps the colours and turns the board upside down, so the result is the same position seen from
// the other side.
std::string mirror_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, castling, en_passant, counters;
  in >> placement >> side >> castling >> en_passant;
  std::getline(in, counters);

  // Rank 1 becomes the first rank written.
  std::string flipped;
  std::istringstream ranks(placement);
  bool first = true;
  for (std::string rank; std::getline(ranks, rank, '/'); first = false)
    flipped.insert(0, rank + (first ? " " : "/"));
  // Written in the wrong case on purpose: the loop below swaps the case of everything so far,
  // turning "B " into "b " just as it recolours the pieces and castling letters. The en passant
  // file is added after it and stays lower case.
  flipped += side == "w" ? "B " : "W ";
  flipped += castling + " ";
  for (char& c : flipped)
    c = std::islower(static_cast<unsigned char>(c)) ? static_cast<char>(std::toupper(c))
                                                    : static_cast<char>(std::tolower(c));
  if (en_passant == "-" || en_passant.size() < 2)
    flipped += "-";
  else
    flipped += en_passant.substr(0, 1) + (en_passant[1] == '3' ? "6" : "3");
  // The counters still carry their leading space from getline, so none is added.
  return flipped + counters;
}
