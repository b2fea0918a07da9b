#include "tools/lib/game_start.h"

#include <utility>

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A uniform draw in [0, 1) from the top 53 bits.
double uniform(XorShiftRng& rng) { return static_cast<double>(rng.next() >> 11) * 0x1p-53; }

}  // namespace

std::string chess960_start_fen(int index) {
  char rank[8] = {};
  auto place_on_free = [&rank](int nth, char piece) {
    for (int f = 0; f < 8; ++f)
      if (!rank[f] && nth-- == 0) {
        rank[f] = piece;
        return;
      }
  };
  int n = index;
  rank[2 * (n % 4) + 1] = 'B';  // light-squared bishop on b, d, f or h
  n /= 4;
  rank[2 * (n % 4)] = 'B';  // dark-squared bishop on a, c, e or g
  n /= 4;
  place_on_free(n % 6, 'Q');
  n /= 6;
  // The ten ways to put two knights on the five squares left.
  static constexpr int Knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                         {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  place_on_free(Knights[n][1], 'N');  // the later one first keeps the earlier's index
  place_on_free(Knights[n][0], 'N');
  place_on_free(0, 'R');  // the king always stands between the rooks
  place_on_free(0, 'K');
  place_on_free(0, 'R');

  std::string white(rank, 8), black = white, rights;
  for (char& c : black) c = static_cast<char>(c - 'A' + 'a');
  for (int f = 7; f >= 0; --f)  // king side first, as "HAha"
    if (rank[f] == 'R') rights += static_cast<char>('A' + f);
  for (int f = 7; f >= 0; --f)
    if (rank[f] == 'R') rights += static_cast<char>('a' + f);
  return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w " + rights + " - 0 1";
}

GameStarts::GameStarts(const GameStartSettings& settings, std::vector<std::string> book,
                       std::vector<std::string> book960)
    : settings_(settings), book_(std::move(book)), book960_(std::move(book960)) {}

GameStart GameStarts::choose(std::uint64_t game_seed, XorShiftRng& rng) const {
  GameStart start;
  double kind = 1;  // [0, 1): which kind of start
  if (settings_.chess960_share > 0 || settings_.startpos_share > 0) {
    XorShiftRng kind_rng((game_seed ^ 0x5DEECE66DULL) | 1);
    kind = uniform(kind_rng);
  }
  if (kind >= settings_.chess960_share + settings_.startpos_share) {
    start.fen = book_[rng.next() % book_.size()];
    start.random_prefix =
        settings_.random_plies ? 1 + static_cast<int>(rng.next() % settings_.random_plies) : 0;
    start.min_ply = settings_.min_ply;
    return start;
  }
  if (kind < settings_.chess960_share) {
    start.chess960 = true;
    start.fen = book960_.empty() ? chess960_start_fen(static_cast<int>(rng.next() % 960))
                                 : book960_[rng.next() % book960_.size()];
  } else {
    start.fen = StartFen;
  }
  start.random_window = settings_.start_random_plies;
  start.min_ply = settings_.start_min_ply;
  return start;
}
