// The shard files of one or more data directories, split into training and
// held-out games: every 25th chunk of games is kept for validation.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/training_record.h"

namespace Training {

struct DataFiles {
  std::vector<std::string> training, validation;
};

// `directories` is a comma-separated list.
DataFiles find_data_files(const std::string& directories);

// Reads every record of the files; false, with the file named, on a bad file.
bool load_records(const std::vector<std::string>& files, std::vector<TrainingRecord>& out,
                  std::string& bad_file);

}  // namespace Training
