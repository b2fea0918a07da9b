/*
 * Turns "--name value" arguments into assignments to variables the caller owns. The typed add
 * overloads wrap their target in a closure that checks a text and stores the result, and they all
 * end in the last add, which appends an Option to one list. Parsing looks names up in that list
 * and runs the closures; usage prints the same list. Targets are held by reference, so they must
 * outlive parsing, and require works only on options added before it.
 */
#include "tools/lib/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace Tools {

namespace {

// The whole text must be the number: "12x" and "" are refused, not read as 12 and 0.
template <typename T>
bool read_integer(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign, and a minus sign only for signed types. A
  // number too large for T sets ec, so it is refused, not wrapped.
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

template <typename T>
std::string number_text(T value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

template <typename T>
std::function<bool(const std::string&)> integer_parser(T& target, T min, T max) {
  return [&target, min, max](const std::string& text) {
    T v{};
    // Both bounds are inclusive. The target is written only after every check, so a refused value
    // leaves the default in place.
    if (!read_integer(text, v) || v < min || v > max) return false;
    target = v;
    return true;
  };
}

template <typename T>
std::function<bool(const std::string&)> real_parser(T& target, T min, T max) {
  return [&target, min, max](const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // An empty text leaves end on the terminator, just as a full match does, so it needs its own
    // test. strtod also reads "inf" and "nan" and turns an overflow such as 1e999 into infinity;
    // isfinite refuses all three.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < min || v > max) return false;
    target = static_cast<T>(v);
    return true;
  };
}

template <typename T>
std::string range_text(T min, T max) {
  return number_text(min) + " to " + number_text(max) + ", ";
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string synopsis)
    : program_(std::move(program)), synopsis_(std::move(synopsis)) {}

void CommandLine::add(const std::string& name, std::string& target, const std::string& value_name,
                      const std::string& help) {
  add(name, value_name, help, target.empty() ? "" : "default " + target,
      [&target](const std::string& text) {
        target = text;
        return true;
      });
}

void CommandLine::add(const std::string& name, int& target, int min, int max,
                      const std::string& help) {
  add(name, "N", help, range_text(min, max) + "default " + number_text(target),
      integer_parser(target, min, max));
}

void CommandLine::add(const std::string& name, std::int64_t& target, std::int64_t min,
                      std::int64_t max, const std::string& help) {
  // The 64-bit overloads leave the range out of the help text, but the parser still enforces it.
  add(name, "N", help, "default " + number_text(target), integer_parser(target, min, max));
}

void CommandLine::add(const std::string& name, std::uint64_t& target, std::uint64_t min,
                      std::uint64_t max, const std::string& help) {
  add(name, "N", help, "default " + number_text(target), integer_parser(target, min, max));
}

void CommandLine::add(const std::string& name, float& target, float min, float max,
                      const std::string& help) {
  add(name, "X", help, range_text(min, max) + "default " + number_text(target),
      real_parser(target, min, max));
}

void CommandLine::add(const std::string& name, double& target, double min, double max,
                      const std::string& help) {
  add(name, "X", help, range_text(min, max) + "default " + number_text(target),
      real_parser(target, min, max));
}

void CommandLine::add(const std::string& name, bool& target, const std::string& help) {
  add(name, "true|false", help, target ? "default true" : "default false",
      [&target](const std::string& text) {
        if (text != "true" && text != "false" && text != "1" && text != "0") return false;
        target = text == "true" || text == "1";
        return true;
      });
}

void CommandLine::add(const std::string& name, const std::string& value_name,
                      const std::string& help, const std::string& default_text,
                      std::function<bool(const std::string&)> parse) {
  options_.push_back(Option{name, value_name, help, default_text, std::move(parse)});
}

void CommandLine::require(const std::string& name) {
  if (Option* o = find(name)) o->required = true;
}

CommandLine::Option* CommandLine::find(const std::string& name) {
  for (Option& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

// Values are stored as they are read, so a failure leaves the earlier targets changed, and an
// option given twice keeps its last value. The pointers in `given` point into options_, which must
// not grow during the loop.
bool CommandLine::parse(int argc, const char* const* argv, std::string& error) {
  std::vector<const Option*> given;
  for (int i = 1; i < argc; ++i) {
    const std::string key = argv[i];
    Option* o = key.rfind("--", 0) == 0 ? find(key.substr(2)) : nullptr;
    if (!o) {
      error = "unknown argument " + key;
      return false;
    }
    if (i + 1 >= argc) {
      error = "missing value for " + key;
      return false;
    }
    // The next argument is taken whatever it looks like, so a negative number such as -5 works as
    // a value. After the increment argv[i] is the value, which the message below quotes.
    if (!o->parse(argv[++i])) {
      error = "bad value for " + key + ": " + argv[i];
      return false;
    }
    given.push_back(o);
  }
  for (const Option& o : options_)
    if (o.required && std::find(given.begin(), given.end(), &o) == given.end()) {
      error = "--" + o.name + " is required";
      return false;
    }
  return true;
}

void CommandLine::parse_or_exit(int argc, const char* const* argv) {
  // Help is recognised only as the sole argument; beside others, --help is looked up like any
  // other option name.
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage();
    std::exit(0);
  }
  std::string error;
  if (!parse(argc, argv, error)) fail(error);
}

std::string CommandLine::usage() const {
  std::string text = "usage: " + program_ + " " + synopsis_ + "\n";
  for (const Option& o : options_) {
    std::string left = "  --" + o.name + " " + o.value_name;
    // Help starts at column 28, or two spaces after a longer left part: "  --depth N" is 11
    // characters and is padded to 28, while one of 30 becomes 32.
    left.resize(std::max<std::size_t>(left.size() + 2, 28), ' ');
    text += left + o.help;
    text += o.required ? " (required)" : o.default_text.empty() ? "" : " (" + o.default_text + ")";
    text += "\n";
  }
  return text;
}

void CommandLine::fail(const std::string& why) const {
  std::cerr << program_ << ": " << why << "\n" << usage();
  std::exit(2);
}

}  // namespace Tools
