// The engine's settings: named values with a kind, a default and bounds,
// listed by "uci" and changed by "setoption". Values are kept as text and
// converted on each read.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

enum class OptionKind { String, Spin, Check, Button, Combo };
// As the "uci" listing writes it: "string", "spin", ...
const char* kind_name(OptionKind kind);

struct OptionEntry {
  std::string default_text;
  std::string current_text;  // as given: a spin keeps "16.9"
  OptionKind kind = OptionKind::String;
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

OptionEntry string_option(std::string value, std::function<bool(const OptionEntry&)> handler = {});
OptionEntry spin_option(int value, int min, int max,
                        std::function<bool(const OptionEntry&)> handler = {});
OptionEntry check_option(bool value, std::function<bool(const OptionEntry&)> handler = {});
OptionEntry button_option(std::function<bool(const OptionEntry&)> handler);
// `choices` is the whole list as listed: "Both var Off var White var Black var Both".
OptionEntry combo_option(std::string choices, std::function<bool(const OptionEntry&)> handler = {});

// Inserts with the next listing order.
void add_option(OptionTable& table, const std::string& name, OptionEntry entry);

struct SearchSettings;
class Engine;

// One option as the engine declares it, once: its name, kind, default (the
// text of a string, check or combo option; the number of a spin), bounds,
// and either the handler a change runs or the setting of each search it
// fills. The table of these makes the option table, the "uci" listing and the
// settings of every search.
struct OptionDeclaration {
  const char* name;
  OptionKind kind;
  const char* text;
  int number, min, max;
  bool (*on_change)(Engine&, const OptionEntry&);
  void (*fill)(const OptionEntry&, SearchSettings&);
};

// Runs the handler of every option but the buttons with its current value,
// in listing order: at start-up, what the defaults ask for (the workers, the
// table, the tablebases, the network). False if a handler could not.
bool put_options_into_effect(OptionTable& table);
// The values a search reads, taken from the table.
SearchSettings settings_from_options(const OptionTable& table);
// The same at the options' defaults (for tools and tests).
SearchSettings default_search_settings();

// All options with their defaults, in listing order, with handlers that act
// on the engine (none without one: a table only to read settings from).
void create_options(OptionTable& table, Engine* engine);

// The option lines of the "uci" reply, each beginning with a line end.
std::string option_listing(const OptionTable& table);

// The "setoption" command, given the rest of its line. A value that is not
// taken is answered with one reply; returns whether it was taken.
bool handle_setoption(OptionTable& table, std::string_view args,
                      const std::function<void(std::string_view)>& reply);
