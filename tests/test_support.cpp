#include "test_support.h"

std::string shared_path(const std::string& relative) {
  return std::string(TRELWICK_SHARED_DIR) + "/" + relative;
}
