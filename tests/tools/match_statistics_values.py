#!/usr/bin/env python3
"""The known values of match_statistics_test.cpp, computed apart from the tool.

The estimates come from the mean and variance of the game (or pair) scores
with scipy's normal quantile; the GSPRT's most likely pair distributions
with a given expected score come from scipy.optimize.minimize (SLSQP) on
the log-likelihood, not from the bisection the tool uses. Needs Debian's
python3-numpy and python3-scipy.
"""
from math import erf, log, log10, sqrt

import numpy as np
from scipy.optimize import minimize
from scipy.stats import norm

Z = norm.ppf(0.975)
PAIR_SCORES = np.array([0, 0.25, 0.5, 0.75, 1])


def elo(s):
    return float("inf") if s >= 1 else -400 * log10(1 / s - 1)


def estimate(counts, values):
    c, v = np.array(counts, float), np.array(values, float)
    n = c.sum()
    mean = (c * v).sum() / n
    margin = Z * np.sqrt((c * (v - mean) ** 2).sum() / n / n)
    high, low = mean + margin, mean - margin
    error = float("inf") if high >= 1 or low <= 0 else (elo(high) - elo(low)) / 2
    return elo(mean), error


def score_of_elo(e):
    return 1 / (1 + 10 ** (-e / 400))


def most_likely(p, s):
    constraints = [{"type": "eq", "fun": lambda q: q.sum() - 1},
                   {"type": "eq", "fun": lambda q: (q * PAIR_SCORES).sum() - s}]
    r = minimize(lambda q: -(p * np.log(q)).sum(), np.full(5, 0.2), method="SLSQP",
                 constraints=constraints, bounds=[(1e-12, 1)] * 5,
                 options={"ftol": 1e-15, "maxiter": 1000})
    return r.x


def llr(pairs, elo0, elo1):
    c = np.array([x if x > 0 else 1e-3 for x in pairs], float)
    p = c / c.sum()
    return (c * np.log(most_likely(p, score_of_elo(elo1)) / most_likely(p, score_of_elo(elo0)))).sum()


for w, d, l in [(152, 282, 286), (482, 394, 124), (565, 259, 176), (50, 66, 84), (10, 0, 10),
                (3, 1, 0)]:
    e, error = estimate([l, d, w], [0, 0.5, 1])
    los = 0.5 * (1 + erf((w - l) / sqrt(2 * (w + l))))
    print(f"W/D/L {w}/{d}/{l}: Elo {e:.4f} ± {error:.4f}, LOS {los:.6f}")
for pairs in [[10, 40, 100, 50, 20], [5, 60, 250, 70, 15], [20, 300, 900, 330, 30],
              [10, 150, 500, 250, 40], [30, 20, 10, 20, 30], [0, 3, 10, 5, 2], [1, 4, 20, 5, 0],
              [0, 0, 1, 2, 3], [0, 0, 0, 0, 40]]:
    e, error = estimate(pairs, PAIR_SCORES)
    print(f"pairs {pairs}: Elo {e:.4f} ± {error:.4f}, LLR (0, 5) {llr(pairs, 0, 5):.6f}, "
          f"(-3, 1) {llr(pairs, -3, 1):.6f}, (0, 200) {llr(pairs, 0, 200):.6f}")
print(f"bounds (0.05, 0.05) {log(0.05 / 0.95):.6f} {log(0.95 / 0.05):.6f}, "
      f"(0.05, 0.10) {log(0.10 / 0.95):.6f} {log(0.90 / 0.05):.6f}")
