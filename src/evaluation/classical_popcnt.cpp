// The classical evaluator built with -mpopcnt (see classical_evaluator.h);
// called only where the processor reports the instruction.
#include "evaluation/classical_evaluator.h"

namespace Eval {

namespace {
struct PopcntBuild {};
}  // namespace

Value classical_value_popcnt(const Board& board, EvalOwner& owner) {
  return ClassicalEvaluator<false, PopcntBuild>(board, owner).value();
}

}  // namespace Eval
