// A match spread over a Slurm job array: the run that submits it follows the
// tasks' results in their shared folder and combines them into one; each task
// plays every TASKS-th pair of the same match and writes its games there.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tools/match/match_runner.h"
#include "tools/match/match_settings.h"

namespace Match {

// In a task of the array: the pairs of task SLURM_ARRAY_TASK_ID of
// SLURM_ARRAY_TASK_COUNT; false (with the reason) outside an array.
bool array_task_pairs(const MatchPlan& plan, std::vector<std::int64_t>& pairs, int& task,
                      std::string& error);

// Submits the array and follows it to the end, or until `stop` is set
// (which cancels it); the exit status.
int run_slurm_match(const Settings& settings, int argc, char** argv, const std::atomic<bool>& stop);

// Prints the combined result of the tasks' files in a folder; the exit status.
int combine_folder(const Settings& settings);

}  // namespace Match
