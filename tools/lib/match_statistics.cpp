#include "tools/lib/match_statistics.h"

#include <cmath>
#include <limits>

namespace Tools {

namespace {

constexpr double Z95 = 1.959963984540054;  // two-sided 95 % quantile of the normal law

// Mean and variance of one observation (a game or a pair) whose outcomes
// score `values` with the counts given.
template <std::size_t N>
EloEstimate estimate(const std::array<double, N>& counts, const std::array<double, N>& values) {
  double n = 0, sum = 0;
  for (std::size_t i = 0; i < N; ++i) n += counts[i], sum += counts[i] * values[i];
  if (n == 0)
    return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  const double mean = sum / n;
  double variance = 0;
  for (std::size_t i = 0; i < N; ++i)
    variance += counts[i] * (values[i] - mean) * (values[i] - mean);
  variance /= n;
  const double margin = Z95 * std::sqrt(variance / n);
  const double high = mean + margin, low = mean - margin;
  const double error = high >= 1 || low <= 0 ? std::numeric_limits<double>::infinity()
                                             : (elo_of_score(high) - elo_of_score(low)) / 2;
  return {elo_of_score(mean), error};
}

constexpr std::array<double, 5> PairScores = {0, 0.25, 0.5, 0.75, 1};

// The distribution nearest to `p` (most likely for its counts) among those
// whose expected score is `s`: p_i / (1 + lambda (a_i - s)) for the lambda
// that makes the expectation s, found by bisection; the sum being decreasing
// in lambda on the interval where every weight stays positive.
std::array<double, 5> most_likely_with_score(const std::array<double, 5>& p, double s) {
  const auto excess = [&](double lambda) {
    double e = 0;
    for (std::size_t i = 0; i < 5; ++i)
      e += p[i] * (PairScores[i] - s) / (1 + lambda * (PairScores[i] - s));
    return e;
  };
  // 1 + lambda (a - s) > 0 for a in [0, 1]: lambda in (-1 / (1 - s), 1 / s).
  double low = -1 / (1 - s), high = 1 / s;
  for (int i = 0; i < 200; ++i) {
    const double mid = (low + high) / 2;
    (excess(mid) > 0 ? low : high) = mid;
  }
  const double lambda = (low + high) / 2;
  std::array<double, 5> q{};
  for (std::size_t i = 0; i < 5; ++i) q[i] = p[i] / (1 + lambda * (PairScores[i] - s));
  return q;
}

}  // namespace

double elo_of_score(double score) {
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  if (score >= 1) return std::numeric_limits<double>::infinity();
  return -400 * std::log10(1 / score - 1);
}

double score_of_elo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

EloEstimate trinomial_elo(const GameCounts& g) {
  return estimate<3>(
      {static_cast<double>(g.losses), static_cast<double>(g.draws), static_cast<double>(g.wins)},
      {0, 0.5, 1});
}

EloEstimate pentanomial_elo(const PairCounts& pairs) {
  std::array<double, 5> counts{};
  for (std::size_t i = 0; i < 5; ++i) counts[i] = static_cast<double>(pairs[i]);
  return estimate<5>(counts, PairScores);
}

double likelihood_of_superiority(const GameCounts& g) {
  if (g.wins + g.losses == 0) return 0.5;
  return 0.5 * (1 + std::erf(static_cast<double>(g.wins - g.losses) /
                             std::sqrt(2.0 * static_cast<double>(g.wins + g.losses))));
}

double SprtBounds::lower() const { return std::log(beta / (1 - alpha)); }
double SprtBounds::upper() const { return std::log((1 - beta) / alpha); }

double sprt_llr(const PairCounts& pairs, const SprtBounds& bounds) {
  std::array<double, 5> counts{};
  double n = 0;
  bool any = false;
  for (std::size_t i = 0; i < 5; ++i) {
    any |= pairs[i] > 0;
    counts[i] = pairs[i] > 0 ? static_cast<double>(pairs[i]) : 1e-3;
    n += counts[i];
  }
  if (!any) return 0;
  std::array<double, 5> p{};
  for (std::size_t i = 0; i < 5; ++i) p[i] = counts[i] / n;
  const std::array<double, 5> p0 = most_likely_with_score(p, score_of_elo(bounds.elo0));
  const std::array<double, 5> p1 = most_likely_with_score(p, score_of_elo(bounds.elo1));
  double llr = 0;
  for (std::size_t i = 0; i < 5; ++i) llr += counts[i] * std::log(p1[i] / p0[i]);
  return llr;
}

}  // namespace Tools
