/*
 * Plays one game between two UCI engines and judges it without relying on either of them. Its own
 * board replays the opening, then in each turn tests for the end of the game, asks the side to
 * move for a move, charges its clock, checks the move's legality and looks at the reported scores.
 * Whatever ends the game sets result and termination together, and the PGN text is built from them
 * after the loop. The tablebases are one object shared by all games and have to be loaded before a
 * game that adjudicates with them.
 */
#include "tools/match/game.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <sstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "evaluation/eval_owner.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "tools/match/san.h"

namespace Match {

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr Bitboard DarkSquaresMask = 0xAA55AA55AA55AA55ULL;

int count(Bitboard b) { return __builtin_popcountll(b); }

// No side can mate: no pawns, rooks or queens, and one minor piece at most or
// only bishops on squares of one colour.
bool insufficient_material(const Board& b) {
  if (b.pieces(Pawn) || b.pieces(Rook) || b.pieces(Queen)) return false;
  const Bitboard minors = b.pieces(Knight, Bishop);
  if (count(minors) <= 1) return true;
  // Two or more minors with a knight among them are played on, even knight against knight.
  if (b.pieces(Knight)) return false;
  // True when one of the two colour sets is empty, whoever owns the bishops: c1 and f8 are both
  // dark, a draw; c1 and f1 differ, so play goes on.
  return !(minors & DarkSquaresMask) || !(minors & ~DarkSquaresMask);
}

// The side has at most a king and one minor piece: it cannot mate.
bool cannot_mate(const Board& b, Color c) {
  const Bitboard own = b.pieces(c) & ~b.pieces(King);
  // The other side's pieces play no part. A lone pawn or two knights already count as able to
  // mate.
  return !own || (count(own) == 1 && (own & b.pieces(Knight, Bishop)));
}

const char* colour_name(Color c) { return c == White ? "White" : "Black"; }

// The position's FEN as the board holds it (so engines get what the match
// judges); in Chess960 X-FEN, if asked, writes KQkq where the rook is the
// outermost one.
std::string fen_text(const Board& board, bool chess960, bool xfen) {
  if (!chess960 || !xfen) return board.to_fen();
  std::istringstream in(board.to_fen());
  std::string placement, side, castling, rest;
  in >> placement >> side >> castling;
  // The rest keeps its leading space, which is why the return line puts none before it.
  std::getline(in, rest);
  std::string x;
  for (char c : castling) {
    if (c == '-') {
      x += c;
      continue;
    }
    const Color colour = std::isupper(static_cast<unsigned char>(c)) ? White : Black;
    // Each castling letter is read as the file of a rook, upper case for White, and compared with
    // the king's file to tell the two wings apart.
    const int file = std::tolower(static_cast<unsigned char>(c)) - 'a';
    const Square king = board.king_square(colour);
    const Piece rook = make_piece(colour, Rook);
    const int rank = colour == White ? 0 : 7;
    // Another rook further out on the same side would make K or Q ambiguous.
    bool outermost = true;
    // With the king on e1 and rooks on f1 and h1, a right for the f rook stays F, because the h
    // rook stands further out; without the h rook it becomes K.
    if (file > file_of(king)) {
      for (int f = file + 1; f < 8; ++f) outermost &= board.piece_at(make_square(f, rank)) != rook;
      x += outermost ? (colour == White ? 'K' : 'k') : c;
    } else {
      for (int f = file - 1; f >= 0; --f) outermost &= board.piece_at(make_square(f, rank)) != rook;
      x += outermost ? (colour == White ? 'Q' : 'q') : c;
    }
  }
  return placement + " " + side + " " + x + rest;
}

std::string seconds_text(std::int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", static_cast<double>(ms) / 1000);
  return text;
}

// A score of 35 centipawns at depth 12 after 1234 ms gives "+0.35/12 1.234s", and a mate in five
// starts with "+M5/". Without a score both the score and its slash are left out.
std::string pgn_comment(const SearchReply& r) {
  std::string score = "";
  char text[64];
  if (!r.has_score)
    score = "";
  else if (r.mate)
    score = std::string(r.mate_moves > 0 ? "+M" : "-M") + std::to_string(std::abs(r.mate_moves));
  else
    std::snprintf(text, sizeof text, "%+.2f", r.score_cp / 100.0), score = text;
  std::snprintf(text, sizeof text, "%s%s%d %.3fs", score.c_str(), score.empty() ? "" : "/", r.depth,
                static_cast<double>(r.elapsed_ms) / 1000);
  return text;
}

// 40 moves in 60000 ms with 600 ms increment give "40/60+0.6"; a fixed 500 ms a move gives
// "1/0.5". A side limited by neither gets "-", also when it has a node or depth limit.
std::string tc_tag(const SearchLimits& l) {
  // (Built by append: GCC 12 warns falsely about "+" + std::string.)
  if (!l.clock) return l.movetime_ms ? std::string("1/").append(seconds_text(l.movetime_ms)) : "-";
  std::string t = l.moves_per_period ? std::to_string(l.moves_per_period).append("/") : "";
  t.append(seconds_text(l.base_ms));
  if (l.increment_ms) t.append("+").append(seconds_text(l.increment_ms));
  return t;
}

std::string pgn_text(const Settings& s, const GameRecord& r, const std::string& white,
                     const std::string& black, const std::string& fen, bool standard_start,
                     const SearchLimits& white_limits, const SearchLimits& black_limits,
                     const std::string& pgn_termination, const std::string& moves) {
  char date[16];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The _r form fills the caller's own struct instead of a static one shared between threads.
  gmtime_r(&now, &utc);
  std::strftime(date, sizeof date, "%Y.%m.%d", &utc);
  std::ostringstream out;
  const auto tag = [&out](const char* name, const std::string& value) {
    std::string escaped;
    for (char c : value) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    out << '[' << name << " \"" << escaped << "\"]\n";
  };
  tag("Event", s.event);
  tag("Site", "?");
  tag("Date", date);
  // Pair and game count from 0 in the record and from 1 in the tag: pair 0, game 1 is round "1.2".
  tag("Round", std::to_string(r.pair + 1) + "." + std::to_string(r.game + 1));
  tag("White", white);
  tag("Black", black);
  tag("Result", r.result_text());
  if (!standard_start) {
    tag("FEN", fen);
    tag("SetUp", "1");
  }
  if (s.chess960) tag("Variant", "Chess960");
  const std::string wt = tc_tag(white_limits), bt = tc_tag(black_limits);
  if (wt == bt) {
    tag("TimeControl", wt);
  } else {
    tag("WhiteTimeControl", wt);
    tag("BlackTimeControl", bt);
  }
  tag("PlyCount", std::to_string(r.plies));
  tag("Termination", pgn_termination);
  tag("OpeningSource", r.opening);
  out << '\n';
  // Lines of at most 80 characters.
  std::istringstream words(moves + " {" + r.termination + "} " + r.result_text());
  std::string line, word, pending;
  std::vector<std::string> tokens;
  // Comments are kept as one token.
  for (std::string w; words >> w;) {
    // A word that opens a brace without closing it collects the words after it up to the closing
    // one. "{book}" closes itself and takes the last branch.
    if (!pending.empty()) {
      pending += " " + w;
      if (w.find('}') != std::string::npos) tokens.push_back(pending), pending.clear();
    } else if (w[0] == '{' && w.find('}') == std::string::npos) {
      pending = w;
    } else {
      tokens.push_back(w);
    }
  }
  for (const std::string& t : tokens) {
    // The 1 is the joining space. A token is never split, so a long comment gets a line of its
    // own.
    if (!line.empty() && line.size() + 1 + t.size() > 80) out << line << '\n', line.clear();
    line += (line.empty() ? "" : " ") + t;
  }
  out << line << "\n\n";
  return out.str();
}

// The tables that adjudicate: one set for the whole match, read by every game.
Tablebases::Registry& adjudication_tables() {
  static Tablebases::Registry tables;
  return tables;
}

}  // namespace

bool set_up_tablebases(const std::string& paths, std::string& error) {
  Tablebases::Registry& tables = adjudication_tables();
  // A load that returns no value counts as zero tables, so a failed load and an empty directory
  // give the same error.
  if (tables.load(paths).value_or(0) == 0 || tables.max_pieces() == 0) {
    error = "no Syzygy tables in " + paths;
    return false;
  }
  std::printf("Syzygy: %d tables of up to %d pieces adjudicate\n", tables.table_count(),
              tables.max_pieces());
  return true;
}

void forfeit_before_start(const Settings& settings, const Opening& opening, int loser_side,
                          GameRecord& r) {
  // Results are from White's side: 0 lost, 1 drawn, 2 won.
  r.result = loser_side == White ? 0 : 2;
  r.failure = Failure::StartFail;
  r.failed_engine = loser_side == White ? r.white : r.black;
  r.termination = std::string(colour_name(static_cast<Color>(loser_side))) + " could not start";
  r.opening = opening.label;
  r.plies = 0;
  // No move was made, so the PGN holds only its tags, the termination and the result, with "?" for
  // both names.
  if (!settings.pgn.empty() || !settings.array_task_dir.empty()) {
    const SearchLimits none;
    r.pgn = pgn_text(settings, r, "?", "?", opening.fen, false, none, none, "abandoned", "");
  }
}

// Returns false only when stopped, and then without a result or PGN text in r. A forfeit, even one
// before the first move, returns true like a finished game.
bool play_game(const Settings& s, UciEngine& white, UciEngine& black, const Opening& opening,
               const std::atomic<bool>& stop, GameRecord& r) {
  // Indexed by Color, as are the limits, clocks and runs below: White must be 0 and Black 1.
  UciEngine* engines[2] = {&white, &black};
  auto states = std::make_unique<BoardStateList>();
  EvalOwner owner;
  Board board;
  board.set_from_fen(opening.fen, s.chess960, states->root(), states->before_root(), &owner);
  // Both FENs are taken before the book moves change the board; those moves follow separately in
  // the position command and in the PGN.
  const std::string sent_fen = fen_text(board, s.chess960, s.xfen);
  // The PGN writes Chess960 castling in X-FEN, as readers expect.
  const std::string pgn_fen = fen_text(board, s.chess960, true);
  const bool standard_start = !s.chess960 && sent_fen == StartFen;
  std::string position = standard_start ? "position startpos" : "position fen " + sent_fen;
  std::string moves_text;  // the PGN's move text
  // Game lengths count from the opening's position, book moves included.
  const int first_ply = board.game_ply();
  for (const std::string& m : opening.moves) {
    // Book moves are written in the PGN with the game's moves.
    const Move move = parse_move(board, m);
    // A number is written before White's moves and before the very first move: a game that opens
    // with Black at ply 1 starts with "1... ". The SAN must be made before the move is played,
    // since it describes the move from the position it leaves.
    if (board.side_to_move() == White || moves_text.empty())
      moves_text += std::to_string(board.game_ply() / 2 + 1) +
                    (board.side_to_move() == White ? ". " : "... ");
    moves_text += san_text(board, move) + (s.pgn_comments ? " {book} " : " ");
    board.play_move(move, *states->push());
  }
  std::string move_list;
  for (const std::string& m : opening.moves) move_list += " " + m;

  // Unless s.restart is set, each engine has to acknowledge the new game. One that fails to is
  // started again, and if that fails too it forfeits.
  for (UciEngine* e : engines)
    if (!s.restart && !e->new_game()) {
      // Not answering readyok at a new game: restarted once.
      std::string error;
      if (!e->start(error)) {
        forfeit_before_start(s, opening, e == &white ? White : Black, r);
        return true;
      }
    }

  const SearchLimits* limits[2] = {&white.setup().limits, &black.setup().limits};
  std::int64_t clock_ms[2] = {limits[0]->base_ms, limits[1]->base_ms};
  int moves_made[2] = {0, 0};
  int draw_run = 0, lose_run[2] = {0, 0}, win_run[2] = {0, 0};
  std::string pgn_termination = "normal";
  r.opening = opening.label;
  r.failure = Failure::None;
  r.failed_engine = -1;
  r.figures[0] = r.figures[1] = SideFigures{};
  const bool tablebases = !s.adjudication.syzygy.empty();
  const auto finish = [&](int result, std::string why, const char* pgn_kind) {
    r.result = result;
    r.termination = std::move(why);
    pgn_termination = pgn_kind;
  };
  const auto forfeit = [&](Color side, Failure kind, const std::string& why) {
    // Recorded before the result is decided, so a time loss that turns into a draw is still noted
    // as that engine's time failure.
    r.failure = kind;
    r.failed_engine = side == White ? r.white : r.black;
    // Losing on time to a side that cannot mate is a draw.
    if (kind == Failure::Time && cannot_mate(board, opposite(side))) {
      finish(1, "Draw by timeout vs insufficient mating material", "time forfeit");
      return;
    }
    finish(side == White ? 0 : 2, why,
           kind == Failure::Time      ? "time forfeit"
           : kind == Failure::Illegal ? "rules infraction"
                                      : "abandoned");
  };

  for (;;) {
    // Looked at once per move, so a search already under way is waited for.
    if (stop.load()) return false;
    const Color us = board.side_to_move();
    const int plies = board.game_ply() - first_ply;
    LegalMoveList legal(board);
    // Mate and stalemate come before the draw rules: a mate given by the hundredth half move
    // without capture or pawn move still wins.
    if (!legal.size()) {
      if (board.in_check())
        finish(us == White ? 0 : 2, std::string(colour_name(opposite(us))) + " mates", "normal");
      else
        finish(1, "Draw by stalemate", "normal");
      break;
    }
    if (board.rule50() > 99) {
      finish(1, "Draw by fifty moves rule", "normal");
      break;
    }
    // Fifty-move draws have been taken above, so a draw found here is put down to repetition.
    if (board.is_rule_draw(0)) {
      finish(1, "Draw by 3-fold repetition", "normal");
      break;
    }
    if (insufficient_material(board)) {
      finish(1, "Draw by insufficient mating material", "normal");
      break;
    }
    // Syzygy tables do not cover positions with castling rights. A failed probe leaves the game to
    // be played on.
    if (tablebases && !board.castling_rights() &&
        count(board.occupancy()) <= adjudication_tables().max_pieces()) {
      TbProbeStatus status = TbSuccess;
      const int wdl = Tablebases::probe_wdl(adjudication_tables(), board, status);
      if (status != TbFailed) {
        // 1 and -1 are wins and losses that the fifty-move rule turns into draws, so they are
        // scored like 0.
        if (wdl >= -1 && wdl <= 1) {
          finish(1, "Draw by tablebase adjudication", "adjudication");
          break;
        }
        // A win must also hold against the fifty-move counter already run.
        bool sure = board.rule50() == 0;
        if (!sure) {
          TbProbeStatus dtz_status = TbSuccess;
          const int dtz = Tablebases::probe_dtz(adjudication_tables(), board, dtz_status);
          // A distance of 60 with the counter at 30 makes 90 and is adjudicated; with the counter
          // at 45 it makes 105 and the engines play on. A failed distance probe also leaves the
          // game running.
          sure = dtz_status != TbFailed && std::abs(dtz) + board.rule50() <= 99;
        }
        if (sure) {
          const Color winner = wdl > 0 ? us : opposite(us);
          finish(winner == White ? 2 : 0,
                 std::string(colour_name(winner)) + " wins by tablebase adjudication",
                 "adjudication");
          break;
        }
      }
    }
    // The limit is in full moves and plies are half moves: 200 ends the game at ply 400. Zero
    // turns it off.
    if (s.adjudication.max_moves && plies >= 2 * s.adjudication.max_moves) {
      finish(1, "Draw by maximum game length", "adjudication");
      break;
    }

    UciEngine& engine = *engines[us];
    const SearchLimits& own = *limits[us];
    std::string go = "go";
    if (limits[0]->clock || limits[1]->clock) {
      // Each side's clock, as its engine's time control sets it.
      for (Color c : {White, Black})
        if (limits[c]->clock)
          go += std::string(c == White ? " wtime " : " btime ") + std::to_string(clock_ms[c]);
      for (Color c : {White, Black})
        if (limits[c]->clock && limits[c]->increment_ms)
          go += std::string(c == White ? " winc " : " binc ") +
                std::to_string(limits[c]->increment_ms);
      // With 40 moves a period the value runs from 40 down to 1 and starts again at 40. Book moves
      // are not counted, as moves_made starts at 0 after them.
      if (own.clock && own.moves_per_period)
        go += " movestogo " +
              std::to_string(own.moves_per_period - moves_made[us] % own.moves_per_period);
    }
    if (own.nodes) go += " nodes " + std::to_string(own.nodes);
    if (own.depth) go += " depth " + std::to_string(own.depth);
    if (own.movetime_ms) go += " movetime " + std::to_string(own.movetime_ms);
    // The time given to the search, -1 when neither clock nor move time applies. With both, the
    // smaller counts: 5000 ms on the clock, 1000 ms a move and a margin of 50 give 1050.
    std::int64_t limit = -1;
    if (own.clock) limit = clock_ms[us] + s.time_margin_ms;
    if (own.movetime_ms)
      limit = limit < 0 ? own.movetime_ms + s.time_margin_ms
                        : std::min(limit, own.movetime_ms + s.time_margin_ms);

    const SearchReply reply =
        engine.search(position + (move_list.empty() ? "" : " moves" + move_list), go, limit);
    const std::string side_name = colour_name(us);
    if (reply.failure == Failure::Crash) {
      forfeit(us, Failure::Crash, side_name + " disconnects");
      break;
    }
    if (reply.failure == Failure::Hang) {
      forfeit(us, Failure::Hang, side_name + "'s connection stalls");
      break;
    }
    bool late = false;
    if (own.clock) {
      late |= reply.elapsed_ms > clock_ms[us] + s.time_margin_ms;
      // Time used out of the margin is not carried over as debt: 100 ms left, 120 used and 1000
      // increment leave 1000. The lateness test above needs the clock as it was before this line.
      clock_ms[us] = std::max<std::int64_t>(0, clock_ms[us] - reply.elapsed_ms) + own.increment_ms;
      // The + 1 is for the move just received, which moves_made does not include until it has
      // proved legal. With 40 moves a period the base time is added after the 40th.
      if (own.moves_per_period && (moves_made[us] + 1) % own.moves_per_period == 0)
        clock_ms[us] += own.base_ms;
    }
    if (own.movetime_ms) late |= reply.elapsed_ms > own.movetime_ms + s.time_margin_ms;
    // Time is judged before the move is looked at, so a late reply loses on time whether its move
    // is legal or not.
    if (late) {
      forfeit(us, Failure::Time, side_name + " loses on time");
      break;
    }
    std::string text = reply.move;
    // Accepts an upper-case promotion letter: "e7e8Q" is parsed as "e7e8q". The PGN's termination
    // quotes the reply as it came.
    if (text.size() == 5) text[4] = static_cast<char>(std::tolower(text[4]));
    const Move move = parse_move(board, text);
    if (move == MoveNone) {
      forfeit(us, Failure::Illegal, side_name + " makes an illegal move: " + reply.move);
      break;
    }
    ++moves_made[us];
    SideFigures& f = r.figures[us];
    ++f.moves;
    f.depth_sum += reply.depth;
    f.ms_sum += reply.elapsed_ms;
    // Moves without a speed have their own count, so that they do not pull the average down.
    if (reply.nps) f.nps_sum += reply.nps, ++f.nps_moves;

    if (us == White || moves_text.empty())
      moves_text += std::to_string(board.game_ply() / 2 + 1) + (us == White ? ". " : "... ");
    moves_text += san_text(board, move);
    if (s.pgn_comments) moves_text.append(" {").append(pgn_comment(reply)).append("}");
    moves_text += " ";
    // The list takes the move as format_move writes it, not the engine's own spelling, and both
    // engines are sent this same list.
    move_list.append(" ").append(format_move(move, s.chess960));
    board.play_move(move, *states->push());

    // Adjudication by the scores just reported.
    const Adjudication& a = s.adjudication;
    const int score = reply.has_score ? reply.score_cp : 0;
    if (a.draw) {
      // One run covers both sides, hence the doubled count: 8 moves need 16 small scores in a row,
      // and a single larger or absent score starts it again.
      draw_run = reply.has_score && std::abs(score) <= a.draw_score ? draw_run + 1 : 0;
      // plies was taken before this move was played, so + 1 includes it.
      if (draw_run >= 2 * a.draw_move_count && (plies + 1) >= 2 * a.draw_move_number) {
        finish(1, "Draw by adjudication", "adjudication");
        break;
      }
    }
    if (a.resign) {
      // Scores are from the mover's view and each side has its own runs, changed only by its own
      // replies.
      lose_run[us] = reply.has_score && score <= -a.resign_score ? lose_run[us] + 1 : 0;
      win_run[us] = reply.has_score && score >= a.resign_score ? win_run[us] + 1 : 0;
      bool resigned = false;
      // Both sides are tried as the loser, because in two-sided mode the score that completes the
      // condition may be the winner's.
      for (Color loser : {us, opposite(us)}) {
        const Color winner = opposite(loser);
        if (!resigned && lose_run[loser] >= a.resign_move_count &&
            (!a.resign_two_sided || win_run[winner] >= a.resign_move_count)) {
          finish(winner == White ? 2 : 0,
                 std::string(colour_name(winner)) + " wins by adjudication", "adjudication");
          resigned = true;
        }
      }
      // The flag is needed because a break inside the inner loop would not end the game loop.
      if (resigned) break;
    }
  }
  // Includes book moves, but not a late or illegal reply, which never reached the board.
  r.plies = board.game_ply() - first_ply;
  if (!s.pgn.empty() || !s.array_task_dir.empty())
    r.pgn = pgn_text(s, r, white.name(), black.name(), pgn_fen, standard_start, *limits[0],
                     *limits[1], pgn_termination, moves_text);
  return true;
}

}  // namespace Match
