#include "shell/debug_log.h"

#include "base/platform.h"

bool DebugLog::start(const std::string& file_name) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!file_name.empty() && !open_) {
    // Only a regular file, or a new one: opening a FIFO blocks until a reader comes.
    if (Platform::is_other_than_a_file(file_name)) return false;
    file_.open(file_name, std::ios::out | std::ios::trunc);
    if (!file_.is_open()) return false;
    open_ = true;
  } else if (file_name.empty() && open_) {
    file_.close();
    open_ = false;
  }
  return true;
}

void DebugLog::write(const char* prefix, std::string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!open_) return;
  // Every line of the text gets the prefix of its direction.
  for (std::size_t begin = 0; begin <= text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    file_ << prefix << text.substr(begin, end - begin) << '\n';
    begin = end + 1;
  }
  file_.flush();
}
