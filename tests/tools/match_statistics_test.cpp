// The match statistics against values computed apart from the tool by
// match_statistics_values.py (numpy and scipy): the estimates from the
// counts' mean and variance with scipy's normal quantile, the GSPRT's
// constrained maximum-likelihood distributions by scipy.optimize.minimize
// (SLSQP) rather than the bisection the tool uses.
// The first three W/D/L rows are matches of docs/training-log.md, whose Elo
// and error an earlier runner printed the same.
#include "tools/lib/match_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Tools::GameCounts;
using Tools::PairCounts;
using Tools::SprtBounds;

constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(MatchStatistics, TrinomialEloErrorAndLos) {
  const struct {
    GameCounts games;
    double elo, error, los;
  } cases[] = {
      {{152, 282, 286}, -65.4241, 19.9357, 0.000000},
      {{482, 394, 124}, 130.1459, 17.0928, 1.000000},
      {{565, 259, 176}, 142.6644, 19.5142, 1.000000},
      {{50, 66, 84}, -59.6431, 39.8910, 0.001656},
      {{10, 0, 10}, 0.0, 163.3214, 0.5},
      // An interval end beyond a score of 1: the width is unbounded.
      {{3, 1, 0}, 338.0392, Inf, 0.958368},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.games.wins << "/" << c.games.draws << "/" << c.games.losses);
    const Tools::EloEstimate e = Tools::trinomial_elo(c.games);
    EXPECT_NEAR(e.elo, c.elo, 1e-3);
    if (std::isinf(c.error))
      EXPECT_TRUE(std::isinf(e.error));
    else
      EXPECT_NEAR(e.error, c.error, 1e-3);
    EXPECT_NEAR(Tools::likelihood_of_superiority(c.games), c.los, 1e-6);
  }
}

TEST(MatchStatistics, PentanomialEloErrorAndLlr) {
  const SprtBounds usual{0, 5, 0.05, 0.05}, below{-3, 1, 0.05, 0.05}, wide{0, 200, 0.05, 0.05};
  const struct {
    PairCounts pairs;
    double elo, error, llr_0_5, llr_m3_1, llr_0_200;
  } cases[] = {
      {{10, 40, 100, 50, 20}, 23.7256, 22.3428, 0.816450, 0.757774, -81.861010},
      {{5, 60, 250, 70, 15}, 13.0349, 12.2912, 1.356808, 1.441904, -206.875787},
      {{20, 300, 900, 330, 30}, 5.4979, 6.2046, 1.496991, 2.592719, -916.438739},
      // Past the upper bound of elo0 0, elo1 5.
      {{10, 150, 500, 250, 40}, 29.3272, 8.6427, 6.796268, 6.080136, -408.262117},
      {{30, 20, 10, 20, 30}, 0.0, 52.1828, -0.017899, 0.005728, -26.906570},
      // Empty bins count as 0.001.
      {{0, 3, 10, 5, 2}, 52.5116, 66.4825, 0.249312, 0.213646, -4.832021},
      {{1, 4, 20, 5, 0}, -5.7911, 41.0699, -0.099072, -0.045116, -20.786993},
      {{0, 0, 1, 2, 3}, 279.5880, 282.3525, 0.085714, 0.069268, 2.508164},
      // All pairs won: slow for a narrow test, past the bound for a wide one.
      {{0, 0, 0, 0, 40}, Inf, Inf, 0.571533, 0.461866, 16.735614},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.pairs[0] << " " << c.pairs[1] << " " << c.pairs[2]
                                    << " " << c.pairs[3] << " " << c.pairs[4] << "]");
    const Tools::EloEstimate e = Tools::pentanomial_elo(c.pairs);
    if (std::isinf(c.elo)) {
      EXPECT_TRUE(std::isinf(e.elo) && std::isinf(e.error));
    } else {
      EXPECT_NEAR(e.elo, c.elo, 1e-3);
      EXPECT_NEAR(e.error, c.error, 1e-3);
    }
    EXPECT_NEAR(Tools::sprt_llr(c.pairs, usual), c.llr_0_5, 1e-4);
    EXPECT_NEAR(Tools::sprt_llr(c.pairs, below), c.llr_m3_1, 1e-4);
    EXPECT_NEAR(Tools::sprt_llr(c.pairs, wide), c.llr_0_200, 1e-3);
  }
}

TEST(MatchStatistics, SprtBoundsAndEmptyCounts) {
  const struct {
    SprtBounds bounds;
    double lower, upper;
  } cases[] = {
      {{0, 5, 0.05, 0.05}, -2.944439, 2.944439},
      {{0, 5, 0.05, 0.10}, -2.251292, 2.890372},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.bounds.lower(), c.lower, 1e-6);
    EXPECT_NEAR(c.bounds.upper(), c.upper, 1e-6);
  }
  EXPECT_EQ(Tools::sprt_llr({0, 0, 0, 0, 0}, cases[0].bounds), 0);
  EXPECT_TRUE(std::isnan(Tools::trinomial_elo({}).elo));
  EXPECT_EQ(Tools::likelihood_of_superiority({0, 7, 0}), 0.5);
  EXPECT_NEAR(Tools::score_of_elo(Tools::elo_of_score(0.3)), 0.3, 1e-12);
}

}  // namespace
