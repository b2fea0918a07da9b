// The statistics of a match between two engines, from the first engine's
// side: logistic Elo with 95 % error bars from the games (trinomial: W/D/L)
// and from the colour-reversed pairs (pentanomial), the likelihood of
// superiority, and the generalised SPRT on pairs.
#pragma once

#include <array>
#include <cstdint>

namespace Tools {

// Points of a pair in half points: 0 two losses, 1 a loss and a draw, 2 two
// draws or a win and a loss, 3 a win and a draw, 4 two wins.
using PairCounts = std::array<std::int64_t, 5>;

struct GameCounts {
  std::int64_t wins = 0, draws = 0, losses = 0;
  std::int64_t games() const { return wins + draws + losses; }
};

// Logistic Elo of an expected score: -400 log10(1/s - 1); infinite at 0 and 1.
double elo_of_score(double score);
double score_of_elo(double elo);

// An Elo estimate and the half width of its 95 % interval, taken as half the
// distance between the Elo of the interval's two ends on the score scale.
// The width is infinite when an end leaves (0, 1), NaN without games.
struct EloEstimate {
  double elo = 0, error = 0;
};
EloEstimate trinomial_elo(const GameCounts& games);
EloEstimate pentanomial_elo(const PairCounts& pairs);

// Likelihood that the first engine is the stronger, from wins and losses.
double likelihood_of_superiority(const GameCounts& games);

struct SprtBounds {
  double elo0 = 0, elo1 = 5, alpha = 0.05, beta = 0.05;
  double lower() const;  // ln(beta / (1 - alpha)): below it H0 (elo0) is accepted
  double upper() const;  // ln((1 - beta) / alpha): above it H1 (elo1) is accepted
};

// The log-likelihood ratio of H1 against H0 for the pair counts: of the pair
// distributions whose expected score is that of elo1 and of elo0, the most
// likely ones given the counts (empty counts taken as 0.001). 0 without pairs.
double sprt_llr(const PairCounts& pairs, const SprtBounds& bounds);

}  // namespace Tools
