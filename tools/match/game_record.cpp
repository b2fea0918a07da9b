/*
 * Turns a game record into one tab-separated line and back. Writer and reader share one fixed
 * order of fields, so a change to either must be made in both. The PGN is not part of the line, so
 * a record read back leaves that field as it was.
 */
#include "tools/match/game_record.h"

#include <sstream>
#include <vector>

namespace Match {

namespace {

// The reader finds a failure by comparing names with these kinds; a kind left out here would read
// back as None.
constexpr Failure Failures[] = {Failure::None,  Failure::Time,    Failure::Hang,
                                Failure::Crash, Failure::Illegal, Failure::StartFail};

}  // namespace

// Tab-separated, the texts last as they may hold spaces.
std::string GameRecord::line() const {
  std::ostringstream out;
  out << "game\t" << pair << '\t' << game << '\t' << pairing << '\t' << white << '\t' << black
      << '\t' << result << '\t' << plies << '\t' << failure_name(failure) << '\t' << failed_engine;
  for (const SideFigures& f : figures)
    out << '\t' << f.moves << '\t' << f.depth_sum << '\t' << f.ms_sum << '\t' << f.nps_sum << '\t'
        << f.nps_moves;
  out << '\t' << termination << '\t' << opening;
  return out.str();
}

bool GameRecord::from_line(const std::string& text, GameRecord& r) {
  std::vector<std::string> f;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
  // Ten fields for the game, five figures for each of two sides and two texts make 22.
  if (f.size() != 22 || f[0] != "game") return false;
  try {
    r.pair = std::stoll(f[1]);
    r.game = std::stoi(f[2]);
    r.pairing = std::stoi(f[3]);
    r.white = std::stoi(f[4]);
    r.black = std::stoi(f[5]);
    r.result = std::stoi(f[6]);
    r.plies = std::stoi(f[7]);
    r.failure = Failure::None;
    for (Failure kind : Failures)
      if (f[8] == failure_name(kind)) r.failure = kind;
    r.failed_engine = std::stoi(f[9]);
    for (int side = 0; side < 2; ++side) {
      SideFigures& s = r.figures[side];
      // White's figures take fields 10 to 14 and black's 15 to 19, which puts the texts at 20 and
      // 21.
      const std::size_t b = 10 + 5 * static_cast<std::size_t>(side);
      s.moves = std::stoll(f[b]);
      s.depth_sum = std::stoll(f[b + 1]);
      s.ms_sum = std::stoll(f[b + 2]);
      s.nps_sum = std::stoll(f[b + 3]);
      s.nps_moves = std::stoll(f[b + 4]);
    }
  } catch (const std::exception&) {
    return false;
  }
  r.termination = f[20];
  r.opening = f[21];
  return r.result >= 0 && r.result <= 2 && (r.game == 0 || r.game == 1);
}

}  // namespace Match
