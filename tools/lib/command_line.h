// The tools' command lines: "--name value" pairs. Each option is declared once
// with the variable it fills, its range and a line of help, so parsing, the
// checks and the usage text cannot disagree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tools {

class CommandLine {
 public:
  // `synopsis` follows the program name on the usage line, e.g. "--out DIR [options]".
  CommandLine(std::string program, std::string synopsis);

  // The usage text shows each option's range and default, the default taken
  // from the target when the option is added.
  void add(const std::string& name, std::string& target, const std::string& value_name,
           const std::string& help);
  void add(const std::string& name, int& target, int min, int max, const std::string& help);
  void add(const std::string& name, std::int64_t& target, std::int64_t min, std::int64_t max,
           const std::string& help);
  void add(const std::string& name, std::uint64_t& target, std::uint64_t min, std::uint64_t max,
           const std::string& help);
  void add(const std::string& name, float& target, float min, float max, const std::string& help);
  void add(const std::string& name, double& target, double min, double max,
           const std::string& help);
  // "true" or "false" (also "1" or "0").
  void add(const std::string& name, bool& target, const std::string& help);
  // Any other kind: `parse` takes the value text and says whether it is good;
  // `default_text` is shown in brackets after the help, as in "default auto".
  void add(const std::string& name, const std::string& value_name, const std::string& help,
           const std::string& default_text, std::function<bool(const std::string&)> parse);
  // The option must be given.
  void require(const std::string& name);

  // Fills the targets from argv[1..]; false, with the reason, on an unknown
  // option, a missing or bad value, or a required option left out.
  bool parse(int argc, const char* const* argv, std::string& error);
  // The same, but a problem ends the program with status 2 after writing the
  // reason and the usage to standard error; a lone --help or -h writes the
  // usage to standard output and ends with status 0.
  void parse_or_exit(int argc, const char* const* argv);

  std::string usage() const;
  [[noreturn]] void fail(const std::string& why) const;

 private:
  struct Option {
    std::string name, value_name, help, default_text;
    std::function<bool(const std::string&)> parse;
    bool required = false;
  };
  Option* find(const std::string& name);

  std::string program_, synopsis_;
  std::vector<Option> options_;
};

}  // namespace Tools
