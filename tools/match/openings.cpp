/*
 * Reads a book into openings that are known to be playable, and deals them out to the rounds. Both
 * readers pass each start position through fen_problem; the PGN reader also replays the moves on a
 * board and keeps them as protocol text. The first bad entry ends the read with its file and line
 * in the error. OpeningSchedule settles the order once, in its constructor, so that a round's
 * opening follows from the book, the seed and the first index alone.
 */
#include "tools/match/openings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/rng.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "evaluation/eval_owner.h"
#include "tools/lib/game_start.h"
#include "tools/match/san.h"

namespace Match {

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Why a FEN cannot start a game, or empty.
std::string fen_problem(const std::string& fen, bool chess960) {
  std::istringstream in(fen);
  std::string placement, side, castling, ep;
  in >> placement >> side >> castling >> ep;
  // The fields are read in order, so an empty last one means that at least one of the four is
  // missing.
  if (ep.empty() || (side != "w" && side != "b")) return "not a FEN";
  int kings[2] = {0, 0}, squares = 0;
  // A digit counts as that many empty squares and any other character but the slash as one: "4k3"
  // gives 4 + 1 + 3 = 8. The kings must be counted before a board is built, because the check test
  // below asks for a king's square.
  for (char c : placement) {
    if (c == 'K') ++kings[0];
    if (c == 'k') ++kings[1];
    if (c >= '1' && c <= '8')
      squares += c - '0';
    else if (c != '/')
      ++squares;
  }
  if (squares != 64 || kings[0] != 1 || kings[1] != 1) return "not a position of one king a side";
  auto states = std::make_unique<BoardStateList>();
  EvalOwner owner;
  Board board;
  board.set_from_fen(fen, chess960, states->root(), states->before_root(), &owner);
  if (board.pieces(Pawn) & (Rank1Bits | Rank8Bits)) return "a pawn on the first or last rank";
  // The side not to move may not be in check.
  const Color them = opposite(board.side_to_move());
  if (board.attackers_of(board.king_square(them)) & board.pieces(board.side_to_move()))
    return "the side not to move is in check";
  // Mate or stalemate: the game would be over before its first move.
  if (!LegalMoveList(board).size()) return "no legal move";
  if (!chess960) {
    // The FEN is read a second time under Chess960 rules. Where the two readings disagree on the
    // castling rights, a standard game would not have the rights its text asks for, so the opening
    // is refused.
    Board as960;
    auto other = std::make_unique<BoardStateList>();
    as960.set_from_fen(fen, true, other->root(), other->before_root(), &owner);
    if (as960.castling_rights() != board.castling_rights())
      return "castling rights of Chess960 (give --chess960)";
  }
  return "";
}

// A FEN of 4 to 6 fields from an EPD line; EPD operations after them are dropped.
std::string fen_of_epd(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; fields.size() < 6 && in >> f;) fields.push_back(f);
  if (fields.size() < 4) return "";
  std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
  const auto number = [](const std::string& f) {
    return !f.empty() && f.find_first_not_of("0123456789") == std::string::npos;
  };
  // The fifth and sixth words are move counters only if both are plain digits. After "w - - bm
  // Nf3;" they are "bm" and "Nf3;", so the counters become "0 1".
  if (fields.size() == 6 && number(fields[4]) && number(fields[5]))
    return fen + " " + fields[4] + " " + fields[5];
  return fen + " 0 1";
}

bool read_epd(std::istream& in, const std::string& name, bool chess960, std::vector<Opening>& out,
              std::string& error) {
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Skipped lines count too, so that the label gives the line's real place in the file.
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string label = name + ":" + std::to_string(number);
    const std::string fen = fen_of_epd(line);
    const std::string problem = fen.empty() ? "not a FEN" : fen_problem(fen, chess960);
    if (!problem.empty()) {
      error = label + ": " + problem;
      return false;
    }
    out.push_back({fen, {}, label});
  }
  return true;
}

// The games of a PGN file: their FEN tag (if any) and main-line moves.
bool read_pgn(std::istream& in, const std::string& name, bool chess960, std::vector<Opening>& out,
              std::string& error) {
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t i = 0;
  int line = 1, game_line = 1;
  std::string fen = StartFen;
  std::vector<std::string> tokens;
  bool in_game = false;
  // Turns the game read so far into an opening and resets the state for the next. With no game
  // open it does nothing, so a result, a tag and the end of the text can all call it. Its errors
  // name the line where the game began.
  const auto finish = [&]() -> bool {
    if (!in_game) return true;
    in_game = false;
    const std::string label = name + ":" + std::to_string(game_line);
    const std::string problem = fen_problem(fen, chess960);
    if (!problem.empty()) {
      error = label + ": " + problem;
      return false;
    }
    auto states = std::make_unique<BoardStateList>();
    EvalOwner owner;
    Board board;
    board.set_from_fen(fen, chess960, states->root(), states->before_root(), &owner);
    Opening o{fen, {}, label};
    for (const std::string& t : tokens) {
      // SAN has a meaning only in its position, so each move must be played before the next word
      // is parsed.
      const Move m = parse_san(board, t);
      if (m == MoveNone) {
        error = label + ": \"" + t + "\" is not a legal move there";
        return false;
      }
      o.moves.push_back(format_move(m, chess960));
      board.play_move(m, *states->push());
    }
    out.push_back(std::move(o));
    tokens.clear();
    // A FEN tag holds for one game. Without this reset, a following game that has no tag would
    // start from this position.
    fen = StartFen;
    return true;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line, ++i;
    } else if (c == '[') {
      // A tag begins a new game once moves have been read.
      if (!tokens.empty() && !finish()) return false;
      if (!in_game) game_line = line, in_game = true;
      const std::size_t end = text.find(']', i);
      const std::string tag = text.substr(i + 1, end == std::string::npos ? 0 : end - i - 1);
      if (tag.rfind("FEN ", 0) == 0) {
        // The first and the last quote; with a single one both searches find the same character,
        // and q2 > q1 fails.
        const std::size_t q1 = tag.find('"'), q2 = tag.rfind('"');
        if (q1 != std::string::npos && q2 > q1) fen = tag.substr(q1 + 1, q2 - q1 - 1);
      }
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (c == '{') {
      const std::size_t end = text.find('}', i);
      // Newlines inside the comment are counted to keep later labels right. If the brace never
      // closes, end is npos and the text's size bounds the loop.
      for (std::size_t j = i; j < std::min(end, text.size()); ++j) line += text[j] == '\n';
      i = end == std::string::npos ? text.size() : end + 1;
    } else if (c == ';') {
      // Stops on the newline, not after it, so that the first branch counts the line.
      i = text.find('\n', i);
      if (i == std::string::npos) i = text.size();
    } else if (c == '(') {
      // Variations, nested, are skipped.
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text[i] == '\n') ++line;
        if (text[i] == '(') ++depth;
        if (text[i] == ')' && --depth == 0) break;
      }
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      // The branches above took every character that can end a word, so this one has at least one
      // character and the scan moves on.
      std::size_t end = i;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
             text[end] != '{' && text[end] != '(' && text[end] != '[' && text[end] != ';')
        ++end;
      std::string token = text.substr(i, end - i);
      i = end;
      if (!in_game) game_line = line, in_game = true;
      // A game with tags but no moves also ends here, and gives an opening of its position alone.
      if (token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*") {
        if (!finish()) return false;
        continue;
      }
      if (token[0] == '$') continue;
      // "12." or "12..." before a move, possibly joined to it.
      std::size_t digits = 0;
      while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
      // "12.Nf3" has two digits and then a dot, so "Nf3" is left; "12..." leaves nothing and is
      // skipped. "0-0" also begins with a digit, but no dot follows, so it stays whole.
      if (digits && digits < token.size() && token[digits] == '.') {
        token.erase(0, token.find_first_not_of('.', digits));
        if (token.find_first_not_of('.') == std::string::npos) continue;
      }
      if (!token.empty() && token.find_first_not_of('.') != std::string::npos)
        tokens.push_back(token);
    }
  }
  // The last game may lack a result.
  return finish();
}

}  // namespace

bool read_openings(const std::string& path, const std::string& format, bool chess960,
                   std::vector<Opening>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!(format == "pgn" ? read_pgn(in, name, chess960, out, error)
                        : read_epd(in, name, chess960, out, error)))
    return false;
  if (out.empty()) {
    error = path + " holds no opening";
    return false;
  }
  return true;
}

// `first` counts from 1 and first_ from 0, so with first = 1 round 0 plays order_[0].
OpeningSchedule::OpeningSchedule(std::vector<Opening> book, bool chess960_starts, bool random,
                                 std::uint64_t seed, int first)
    : book_(std::move(book)), first_(first - 1) {
  if (book_.empty()) {
    if (chess960_starts) {
      for (int i = 0; i < 960; ++i)
        book_.push_back({chess960_start_fen(i), {}, "chess960:" + std::to_string(i)});
      // The Chess960 starts are shuffled whatever the caller asked; in plain order a short match
      // would see only the lowest numbers.
      random = true;
    } else {
      book_.push_back({StartFen, {}, "startpos"});
    }
  }
  for (std::size_t i = 0; i < book_.size(); ++i) order_.push_back(i);
  if (random) {
    XorShiftRng rng(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL);
    // Swaps each place, from the last down, with one at or before it: for four openings i runs 4,
    // 3, 2 and the draws come from 0-3, 0-2 and 0-1.
    for (std::size_t i = order_.size(); i > 1; --i)
      std::swap(order_[i - 1], order_[rng.next() % i]);
  }
}

const Opening& OpeningSchedule::of_round(std::int64_t round) const {
  // Wraps at the end of the order: with 10 openings and first_ = 3, round 8 takes order_[11 % 10],
  // the second.
  return book_[order_[static_cast<std::size_t>(round + first_) % order_.size()]];
}

}  // namespace Match
