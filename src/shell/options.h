// The engine's settings: named values with a kind, a default and bounds,
// listed by "uci" and changed by "setoption". Values are kept as text and
// converted on each read.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

struct OptionEntry {
  std::string default_text;
  std::string current_text;
  std::string kind;  // "string", "spin", "check", "button" or "combo"
  int min = 0, max = 0;
  std::size_t listing_order = 0;
  // Runs after every accepted value. False when the value could not be put
  // into effect (the handler has said why): the option keeps its old value.
  std::function<bool(const OptionEntry&)> on_change;

  double as_number() const;
  const std::string& as_text() const { return current_text; }
  bool equals(std::string_view word) const;
  // What the kind's rules would take instead of the value ("a number from 1
  // to 512"), or empty when they take it.
  std::string refusal(const std::string& value) const;
  // Takes the value if the kind's rules allow it, then runs the handler.
  // Returns whether the value was taken and put into effect.
  bool assign(const std::string& value);
};

// Case-insensitive: "hash" finds "Hash".
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

using OptionTable = std::map<std::string, OptionEntry, CaseInsensitiveLess>;

extern OptionTable Options;

OptionEntry string_option(std::string value, std::function<bool(const OptionEntry&)> handler = {});
OptionEntry spin_option(int value, int min, int max,
                        std::function<bool(const OptionEntry&)> handler = {});
OptionEntry check_option(bool value, std::function<bool(const OptionEntry&)> handler = {});
OptionEntry button_option(std::function<bool(const OptionEntry&)> handler);
// `choices` is the whole list as listed: "Both var Off var White var Black var Both".
OptionEntry combo_option(std::string choices, std::function<bool(const OptionEntry&)> handler = {});

// Inserts with the next listing order.
void add_option(OptionTable& table, const std::string& name, OptionEntry entry);

// Loads the network the global options name (handler of "Use NNUE" and "EvalFile").
bool load_network(const OptionEntry& = {});

struct SearchSettings;
// The tablebase directories the options name.
std::string syzygy_path(const OptionTable& table);
// The values the search reads, taken from the table.
SearchSettings settings_from_options(const OptionTable& table);

// All options with their defaults, in listing order.
void create_options(OptionTable& table);

// The option lines of the "uci" reply, each beginning with a line end.
std::string option_listing(const OptionTable& table);

// The "setoption" command, given the rest of its line. A value that is not
// taken is answered with one line; returns whether it was taken.
bool handle_setoption(OptionTable& table, std::string_view args);
