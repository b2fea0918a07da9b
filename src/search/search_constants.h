// The tuned numbers of the search, each named after the rule it belongs to.
// Margins are in internal units (a pawn is 126 in the middle game, 208 in the
// endgame), depths and plies in whole plies. Any change here changes the
// bench signature.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/types.h"

namespace Search {

// clang-format off

// -- Reports --
// Lines about the current move and failed aspiration windows only once a
// search has run this long; shorter searches would flood the interface.
constexpr std::int64_t ReportDelayMs = 3000;

// -- Late-move reductions --
// reduction_table[i] = (ReductionBase + ReductionPerLogWorker ln workers)
//                      ln(i + ReductionInnerLog ln i); products of two entries
// are reductions in 1/1024 of a ply.
constexpr double ReductionBase = 21.3, ReductionPerLogWorker = 2, ReductionInnerLog = 0.25;
constexpr int ReductionOne = 1024;
constexpr int ReductionRounding = 503;
// A node that is not improving gets one more ply once the product passes this.
constexpr int ReductionNotImprovingProduct = 915;

constexpr int LmrMinDepth = 3;
// Capture history below which a capture at a non-PV node is reduced.
constexpr int LmrCaptureHistoryLimit = 4506;
// The table-hit statistic: each probe moves it 1/4096 of the way toward
// TtHitRatioOne (every probe a hit) or 0; a search starts from one half.
constexpr int TtHitRatioShift = 12;
constexpr std::uint64_t TtHitWeight = 1024;
constexpr std::uint64_t TtHitRatioOne = TtHitWeight << TtHitRatioShift;
// Few hits: reduce captures too. Many hits: reduce everything a little less.
constexpr std::uint64_t LmrLowTtHitRatio = 1769472, LmrHighTtHitRatio = 2199552;
// After this many iterations a stable best move lets the rest be reduced more.
constexpr int LmrStableIteration = 10, LmrStableBestChanges = 2;
// A parent that tried many moves already: this node is probably not critical.
constexpr int LmrParentMoveCount = 13;
// A capture that cannot bring the score near alpha.
constexpr Value LmrCaptureFutilityPerDepth = 210;
// Root moves after fail highs: reduce by streak^2 x move count / this.
constexpr int LmrFailHighDivisor = 512;
constexpr int LmrCutNodeReduction = 2;
// Less for PV-flagged nodes, and for quiet moves that escape a capture.
constexpr int LmrTtPvBonus = 2, LmrEscapeBonus = 2;
// Quiet moves: the combined history, offset so that 0 is an average move,
// moves the reduction by one ply per so many points.
constexpr int StatScoreOffset = 5337;
constexpr int StatScoreGood = -89, StatScoreParentBad = -116;
constexpr int StatScoreBad = -100, StatScoreParentGood = -112;
constexpr int StatScorePerPly = 14382;
constexpr int InCheckHistoryOffset = 4341, InCheckHistoryPerPly = 16384;

// -- Node entry --
// A cycle back to an earlier position takes at least three reversible plies.
constexpr int UpcomingRepetitionMinRule50 = 3;
// Table values are not trusted this close to the 50-move limit.
constexpr int TtCutoffRule50Limit = 90;
// Early-ply history is rewarded at deep nodes of the first plies.
constexpr Depth EarlyPlyMinDepth = 13, EarlyPlyDepthOffset = 5;
constexpr int EarlyPlyMaxPly = 4;
// Tablebase values are stored as if searched this much deeper.
constexpr Depth TbStoreDepthBonus = 6;
// The evaluation history: a move that left the opponent worse off than the
// tempo alone explains was a good one.
constexpr int EvalHistoryPerDepth = 4, EvalHistoryLimit = 1000;

// -- Pruning before moves --
// Futility at the child: so far above beta that the opponent cannot recover.
constexpr Depth FutilityChildMaxDepth = 8;
constexpr Value FutilityChildPerDepth = 234;
// Null move.
constexpr int NullMoveMaxParentStat = 22661;
constexpr Value NullMoveMarginBase = 159, NullMoveMarginPerDepth = 24,
                NullMoveMarginImproving = 34, NullMoveMarginTtPv = 162;
constexpr int NullMoveReductionBase = 1062, NullMoveReductionPerDepth = 68,
              NullMoveReductionOne = 256;
constexpr Value NullMoveExcessPerPly = 190;
constexpr int NullMoveMaxExcessPlies = 3;
// Below this depth (and away from decisive betas) a null-move cut-off is
// trusted; deeper ones are verified against zugzwang.
constexpr Depth NullVerifyMinDepth = 14;
// ProbCut.
constexpr Depth ProbCutMinDepth = 5, ProbCutReduction = 4, ProbCutTtReduction = 3;
constexpr Value ProbCutMargin = 209, ProbCutImprovingMargin = 44;
constexpr int ProbCutMoves = 2, ProbCutCutNodeMoves = 2;
// Without a table move a deep PV node is searched shallower first.
constexpr Depth IirMinDepth = 6, IirReduction = 2;

// -- Moves loop --
// Workers mark the nodes of the first plies they search.
constexpr int ClaimMaxPly = 7;
constexpr int ClaimEntries = 1024;
// A PV node's table move that failed low not far below alpha.
constexpr Value LikelyFailLowMargin = 200, LikelyFailLowPerDepth = 100;
// Pruning at shallow depth.
constexpr int CaptureSeePerDepth = 218;
constexpr int PairHistoryPruneLmrDepth = 3, PairHistoryPruneLmrDepthGood = 4;
constexpr int QuietFutilityMaxLmrDepth = 6;
constexpr Value QuietFutilityBase = 174, QuietFutilityPerDepth = 157;
constexpr int QuietFutilityHistoryLimit = 26237;
constexpr int QuietSeeBase = 30, QuietSeeMaxLmrDepth = 18;
// Singular extension.
constexpr Depth SingularMinDepth = 7, SingularTtReduction = 3;
// Late-capture extension: a big piece just went off in a thin endgame.
constexpr Value LateCaptureMinVictim = PawnValueEg, LateCaptureMaxMaterial = 2 * RookValueMg;
// Below this depth a fail-low node without a best move does not punish the
// previous move's pair history (PV nodes always do).
constexpr Depth PriorRewardMinDepth = 3;
// Deeper than this, a node's PV flag follows its children's.
constexpr Depth TtPvFollowMinDepth = 3;

// -- History rewards --
constexpr Depth EarlyPlyRewardMinDepth = 12, EarlyPlyRewardDepthOffset = 7;
constexpr int EarlyPlyRewardMaxPly = 3;
constexpr int QuietsTriedCapacity = 64, CapturesTriedCapacity = 32;

// -- Quiescence --
constexpr Value QsFutilityMargin = 155;
// Past the first moves, non-checking captures that futility could prune are.
constexpr int QsFutilityMoves = 2;
// Pawns beyond this relative rank are about to promote: never futile.
constexpr int QsAdvancedPawnRank = 4;

// clang-format on

// The combined margins and depths of the rules above.

inline int move_count_limit(bool improving, Depth depth) {
  return (3 + depth * depth) / (2 - improving);
}

inline Value futility_child_margin(Depth depth, bool improving) {
  return FutilityChildPerDepth * (depth - improving);
}

// The static evaluation a null move needs, below beta.
inline Value null_move_margin(Depth depth, bool improving, bool tt_pv) {
  return NullMoveMarginPerDepth * depth + NullMoveMarginImproving * improving -
         NullMoveMarginTtPv * tt_pv - NullMoveMarginBase;
}

// Deeper nodes and larger excesses over beta allow a shallower null search.
inline Depth null_move_reduction(Depth depth, Value eval, Value beta) {
  return (NullMoveReductionPerDepth * depth + NullMoveReductionBase) / NullMoveReductionOne +
         std::min((eval - beta) / NullMoveExcessPerPly, NullMoveMaxExcessPlies);
}

inline Value probcut_beta(Value beta, bool improving) {
  return beta + ProbCutMargin - ProbCutImprovingMargin * improving;
}

inline Value singular_beta(Value tt_value, bool former_pv, Depth depth) {
  return tt_value - (former_pv + 4) * depth / 2;
}

inline Depth singular_depth(Depth depth, bool former_pv) { return (depth - 1 + 3 * former_pv) / 2; }

// The search that tells whether a second move also beats beta.
inline Depth multi_cut_depth(Depth depth) { return (depth + 3) / 2; }

// Exchange losses a move may risk at shallow depth.
inline int capture_see_margin(Depth depth) { return -CaptureSeePerDepth * depth; }
inline int quiet_see_margin(int lmr_depth) {
  return -(QuietSeeBase - std::min(lmr_depth, QuietSeeMaxLmrDepth)) * lmr_depth * lmr_depth;
}

inline Value quiet_futility_margin(int lmr_depth) {
  return QuietFutilityBase + QuietFutilityPerDepth * lmr_depth;
}

}  // namespace Search
