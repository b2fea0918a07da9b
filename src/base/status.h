// The one way a failure crosses a folder's public interface: a Status that is
// either ok or carries a message for the user, and Expected<T>, a value or
// the Status that says why there is none. No exception crosses a folder.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status ok() { return Status(); }
  static Status error(std::string message) { return Status(std::move(message), true); }

  bool is_ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // Empty when ok; otherwise what went wrong, in words a user can act on.
  const std::string& message() const { return message_; }
  // The message cut at its line ends, for a reply of one line each.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(message_);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

 private:
  Status(std::string message, bool failed) : message_(std::move(message)), failed_(failed) {}
  std::string message_;
  bool failed_ = false;
};

template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}
  // From a failed Status only: an ok one would leave no value.
  Expected(Status failure) : status_(std::move(failure)) {}

  bool has_value() const { return value_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const Status& status() const { return status_; }

  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};
