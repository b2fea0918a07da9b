/*
 * Gathers finished games into running tallies and turns them into the progress line, the summary,
 * the SPRT verdict and JSON. Each record enters through add(), which updates the win, draw and
 * loss counts, the pair counts and both engines' figures; the other methods only read these.
 * Engine 0 is the common side of all pairings, so scores and Elo are told from its view, and
 * pairing i sets it against engine i + 1. A game must be added before its progress line is made,
 * as that line shows the totals so far.
 */
#include "tools/match/match_results.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace Match {

namespace {

std::string elo_text(const Tools::EloEstimate& e) {
  char text[64];
  const auto number = [](double x) {
    char t[24];
    if (std::isnan(x)) return std::string("n/a");
    if (std::isinf(x)) return std::string(x > 0 ? "+inf" : "-inf");
    std::snprintf(t, sizeof t, "%+.1f", std::abs(x) < 0.05 ? 0.0 : x);  // no "-0.0"
    return std::string(t);
  };
  std::string error = std::isinf(e.error) ? "inf" : std::isnan(e.error) ? "n/a" : "";
  if (error.empty()) {
    std::snprintf(text, sizeof text, "%.1f", e.error);
    error = text;
  }
  return number(e.elo) + " ± " + error;
}

// JSON has no notation for infinity or NaN, so those become null and the file stays readable by
// any parser.
std::string json_number(double x) {
  if (!std::isfinite(x)) return "null";
  char t[32];
  std::snprintf(t, sizeof t, "%.6g", x);
  return t;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // The cast matters where char is signed: bytes of UTF-8 text would be negative there and be
    // taken for control characters.
    if (c == '"' || c == '\\')
      out += '\\', out += c;
    else if (static_cast<unsigned char>(c) < 0x20) {
      char t[8];
      std::snprintf(t, sizeof t, "\\u%04x", c);
      out += t;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// None is left out because it is no failure. A kind missing here would be missing from each
// engine's entry in the JSON.
constexpr Failure FailureKinds[] = {Failure::Time, Failure::Hang, Failure::Crash, Failure::Illegal,
                                    Failure::StartFail};

}  // namespace

// At least one name is needed, as the number of pairings is one less. The sizes are read from
// names_ after the argument has been moved into it, so names_ must be declared ahead of pairings_
// and engines_.
MatchResults::MatchResults(std::vector<std::string> names, std::int64_t games_per_pairing)
    : names_(std::move(names)),
      games_per_pairing_(games_per_pairing),
      pairings_(names_.size() - 1),
      engines_(names_.size()) {}

// Returns false and changes nothing when this game of this pair was counted before. The key leaves
// out the pairing, so a pair number may belong to only one pairing of a gauntlet.
bool MatchResults::add(const GameRecord& r) {
  if (!seen_.emplace(std::make_pair(r.pair, r.game), true).second) return false;
  ++games_;
  Pairing& p = pairings_[static_cast<std::size_t>(r.pairing)];
  // Engine 0's half points: 2 for a win, 1 for a draw, 0 for a loss. If it has black and white
  // won, the result 2 turns into 2 - 2 = 0, a loss.
  const int first = r.half_points_of(0);
  (first == 2 ? p.games.wins : first == 1 ? p.games.draws : p.games.losses)++;
  // The first game of a pair to arrive waits in first_game, whichever of the two it is. The second
  // one completes the pair, and the sum of half points is the index of its class: a win and a draw
  // give 2 + 1 = 3, two losses give 0. A win with a loss and two draws both give 2 and share a
  // class.
  if (const auto other = p.first_game.find(r.pair); other != p.first_game.end()) {
    ++p.pairs[static_cast<std::size_t>(other->second + first)];
    // Only pairs still waiting for their other game stay in the map, so it does not grow with the
    // match.
    p.first_game.erase(other);
  } else {
    p.first_game.emplace(r.pair, first);
  }
  for (int side = 0; side < 2; ++side) {
    const int e = side == 0 ? r.white : r.black;
    EngineTally& t = engines_[static_cast<std::size_t>(e)];
    ++t.games;
    t.half_points += r.half_points_of(e);
    const SideFigures& f = r.figures[side];
    t.figures.moves += f.moves;
    t.figures.depth_sum += f.depth_sum;
    t.figures.ms_sum += f.ms_sum;
    t.figures.nps_sum += f.nps_sum;
    t.figures.nps_moves += f.nps_moves;
  }
  // failed_engine is -1 when no engine is named, which must not be used as an index. The failures
  // are indexed by the value of the enum, the same way the summary and the JSON read them.
  if (r.failure != Failure::None && r.failed_engine >= 0)
    ++engines_[static_cast<std::size_t>(r.failed_engine)].failures[static_cast<int>(r.failure)];
  return true;
}

std::string MatchResults::score_line(int pairing) const {
  const Pairing& p = pairings_[static_cast<std::size_t>(pairing)];
  const Tools::GameCounts& g = p.games;
  char text[160];
  // A draw is worth half a point. Without games the score is set to 0 to keep the division from
  // running on zero.
  const double score = g.games()
                           ? (static_cast<double>(g.wins) + 0.5 * static_cast<double>(g.draws)) /
                                 static_cast<double>(g.games())
                           : 0;
  std::snprintf(text, sizeof text, "%s vs %s: +%lld =%lld -%lld %.1f %% Elo ", names_[0].c_str(),
                names_[static_cast<std::size_t>(pairing) + 1].c_str(),
                static_cast<long long>(g.wins), static_cast<long long>(g.draws),
                static_cast<long long>(g.losses), 100 * score);
  return text + elo_text(Tools::trinomial_elo(g));
}

std::string MatchResults::game_line(const GameRecord& r,
                                    const std::optional<Tools::SprtBounds>& sprt) const {
  // The total covers the whole gauntlet: 100 games per pairing against two opponents make 200.
  const std::int64_t total = games_per_pairing_ * static_cast<std::int64_t>(pairings_.size());
  std::ostringstream out;
  // The bracket counts games finished so far, while the game number comes from the schedule: pair
  // 3, game 1 is game 2 * 3 + 1 + 1 = 8. With concurrent games the two can differ.
  out << '[' << games_ << '/' << total << "] game " << (2 * r.pair + r.game + 1) << ' '
      << names_[static_cast<std::size_t>(r.white)] << " - "
      << names_[static_cast<std::size_t>(r.black)] << ' ' << r.result_text() << " {"
      << r.termination << "} " << r.plies << " plies, opening " << r.opening << " | "
      << score_line(r.pairing);
  // The test covers the first pairing only and counts complete pairs, so the LLR does not move on
  // the first game of a pair.
  if (sprt) {
    char text[64];
    std::snprintf(text, sizeof text, " LLR %.2f (%.2f, %.2f)",
                  Tools::sprt_llr(pairings_[0].pairs, *sprt), sprt->lower(), sprt->upper());
    out << text;
  }
  return out.str();
}

// Returns 1 when the upper bound is reached, -1 at the lower one and 0 while the test is open.
// With bounds of -2.94 and 2.94, an LLR of 3.10 gives 1 and one of 0.50 gives 0.
int MatchResults::sprt_verdict(const Tools::SprtBounds& b) const {
  const double llr = Tools::sprt_llr(pairings_[0].pairs, b);
  return llr >= b.upper() ? 1 : llr <= b.lower() ? -1 : 0;
}

void MatchResults::summary(std::ostream& out, const std::optional<Tools::SprtBounds>& sprt) const {
  char text[256];
  for (std::size_t i = 0; i < pairings_.size(); ++i) {
    const Pairing& p = pairings_[i];
    const Tools::GameCounts& g = p.games;
    // Games whose partner has not finished are in the game count but not here, so this can be less
    // than half the games.
    std::int64_t pairs = 0;
    for (std::int64_t c : p.pairs) pairs += c;
    out << names_[0] << " vs " << names_[i + 1] << ": " << g.games() << " games, " << pairs
        << " complete pairs\n";
    const double points = static_cast<double>(g.wins) + 0.5 * static_cast<double>(g.draws);
    const double n = static_cast<double>(g.games());
    // With 10 wins, 6 draws and 4 losses this prints 13.0/20 = 65.0 % and 30.0 % draws. A pairing
    // without games shows zeros, not NaN.
    std::snprintf(text, sizeof text,
                  "  Score        W %lld  D %lld  L %lld   %.1f/%lld = %.1f %%   draws %.1f %%\n",
                  static_cast<long long>(g.wins), static_cast<long long>(g.draws),
                  static_cast<long long>(g.losses), points, static_cast<long long>(g.games()),
                  n ? 100 * points / n : 0.0, n ? 100 * static_cast<double>(g.draws) / n : 0.0);
    out << text;
    out << "  Elo          " << elo_text(Tools::trinomial_elo(g)) << " (95 %, trinomial)\n";
    // This estimate works on pair results, so it takes in that the two games of a pair share an
    // opening and are not independent.
    out << "               " << elo_text(Tools::pentanomial_elo(p.pairs))
        << " (95 %, pentanomial)\n";
    std::snprintf(text, sizeof text, "  LOS          %.1f %%\n",
                  100 * Tools::likelihood_of_superiority(g));
    out << text;
    // The labels follow the index that add() computes, from 0 half points in a pair to 4.
    out << "  Pairs        [LL LD DD+WL WD WW] = [" << p.pairs[0] << ' ' << p.pairs[1] << ' '
        << p.pairs[2] << ' ' << p.pairs[3] << ' ' << p.pairs[4] << "]\n";
    if (sprt && i == 0) {
      const double llr = Tools::sprt_llr(p.pairs, *sprt);
      const int verdict = sprt_verdict(*sprt);
      std::snprintf(text, sizeof text,
                    "  SPRT         elo0 %g elo1 %g alpha %g beta %g: LLR %.2f (%.2f, %.2f) %s\n",
                    sprt->elo0, sprt->elo1, sprt->alpha, sprt->beta, llr, sprt->lower(),
                    sprt->upper(),
                    verdict > 0   ? "H1 accepted"
                    : verdict < 0 ? "H0 accepted"
                                  : "no verdict");
      out << text;
    }
  }
  out << "engine               games  points  time-loss  hang  crash  illegal  start-fail  "
         "avg depth  avg knps  avg ms/move\n";
  for (std::size_t e = 0; e < engines_.size(); ++e) {
    const EngineTally& t = engines_[e];
    const SideFigures& f = t.figures;
    const double moves = static_cast<double>(f.moves);
    // The column widths match the heading above, so a change to one needs a change to the other.
    // Depth and time are averaged over all counted moves, but speed over nps_moves, which has its
    // own count, and is divided by 1000 for knps. An engine without moves shows zeros.
    std::snprintf(
        text, sizeof text,
        "%-20s %6lld %7.1f %10lld %5lld %6lld %8lld %11lld %10.1f %9.0f %12.1f\n",
        names_[e].c_str(), static_cast<long long>(t.games), static_cast<double>(t.half_points) / 2,
        static_cast<long long>(t.failures[static_cast<int>(Failure::Time)]),
        static_cast<long long>(t.failures[static_cast<int>(Failure::Hang)]),
        static_cast<long long>(t.failures[static_cast<int>(Failure::Crash)]),
        static_cast<long long>(t.failures[static_cast<int>(Failure::Illegal)]),
        static_cast<long long>(t.failures[static_cast<int>(Failure::StartFail)]),
        moves ? static_cast<double>(f.depth_sum) / moves : 0.0,
        f.nps_moves ? static_cast<double>(f.nps_sum) / static_cast<double>(f.nps_moves) / 1000
                    : 0.0,
        moves ? static_cast<double>(f.ms_sum) / moves : 0.0);
    out << text;
  }
}

std::string MatchResults::json(const std::optional<Tools::SprtBounds>& sprt,
                               const std::vector<GameRecord>& games) const {
  std::ostringstream out;
  out << "{\n  \"pairings\": [";
  for (std::size_t i = 0; i < pairings_.size(); ++i) {
    const Pairing& p = pairings_[i];
    const Tools::EloEstimate tri = Tools::trinomial_elo(p.games),
                             pen = Tools::pentanomial_elo(p.pairs);
    // The comma goes in front of each entry but the first, as JSON allows none after the last.
    out << (i ? "," : "") << "\n    {\"engine\": " << json_string(names_[0])
        << ", \"opponent\": " << json_string(names_[i + 1]) << ", \"wins\": " << p.games.wins
        << ", \"draws\": " << p.games.draws << ", \"losses\": " << p.games.losses
        << ", \"pairs\": [" << p.pairs[0] << ", " << p.pairs[1] << ", " << p.pairs[2] << ", "
        << p.pairs[3] << ", " << p.pairs[4] << "], \"elo\": " << json_number(tri.elo)
        << ", \"elo_error\": " << json_number(tri.error)
        << ", \"pentanomial_elo_error\": " << json_number(pen.error)
        << ", \"los\": " << json_number(Tools::likelihood_of_superiority(p.games));
    // Only the first pairing gets an "sprt" object, and only when a test was asked for, so readers
    // must expect the key to be absent.
    if (sprt && i == 0)
      out << ", \"sprt\": {\"elo0\": " << json_number(sprt->elo0)
          << ", \"elo1\": " << json_number(sprt->elo1)
          << ", \"alpha\": " << json_number(sprt->alpha)
          << ", \"beta\": " << json_number(sprt->beta)
          << ", \"llr\": " << json_number(Tools::sprt_llr(p.pairs, *sprt))
          << ", \"lower\": " << json_number(sprt->lower())
          << ", \"upper\": " << json_number(sprt->upper()) << ", \"verdict\": "
          << json_string(sprt_verdict(*sprt) > 0   ? "H1"
                         : sprt_verdict(*sprt) < 0 ? "H0"
                                                   : "none")
          << "}";
    out << "}";
  }
  out << "\n  ],\n  \"engines\": [";
  for (std::size_t e = 0; e < engines_.size(); ++e) {
    const EngineTally& t = engines_[e];
    // Points are stored as whole half points and halved on output: 3 becomes 1.5.
    out << (e ? "," : "") << "\n    {\"name\": " << json_string(names_[e])
        << ", \"games\": " << t.games
        << ", \"points\": " << json_number(static_cast<double>(t.half_points) / 2);
    for (Failure f : FailureKinds)
      out << ", " << json_string(failure_name(f)) << ": " << t.failures[static_cast<int>(f)];
    out << "}";
  }
  out << "\n  ],\n  \"games\": [";
  // The games come from the caller in its own order and are not checked against the tallies.
  for (std::size_t i = 0; i < games.size(); ++i) {
    const GameRecord& g = games[i];
    out << (i ? "," : "") << "\n    {\"pair\": " << g.pair << ", \"game\": " << g.game
        << ", \"white\": " << json_string(names_[static_cast<std::size_t>(g.white)])
        << ", \"black\": " << json_string(names_[static_cast<std::size_t>(g.black)])
        << ", \"result\": " << json_string(g.result_text())
        << ", \"termination\": " << json_string(g.termination) << ", \"plies\": " << g.plies
        << ", \"opening\": " << json_string(g.opening) << ", \"forfeit\": "
        << (g.failure == Failure::None ? "null" : json_string(failure_name(g.failure))) << "}";
  }
  out << "\n  ]\n}\n";
  return out.str();
}

}  // namespace Match
