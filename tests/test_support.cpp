#include "test_support.h"

std::string shared_path(const std::string& relative) {
  return std::string(TRELWICK_SHARED_DIR) + "/" + relative;
}

std::string test_data_path(const std::string& relative) {
  return std::string(TRELWICK_SOURCE_DIR) + "/tests/data/" + relative;
}
