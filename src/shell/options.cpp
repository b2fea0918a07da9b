#include "shell/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "board/console.h"
#include "board/text.h"
#include "evaluation/network/network.h"
#include "search/search_settings.h"
#include "search/thread.h"
#include "search/transposition.h"
#include "shell/debug_log.h"
#include "shell/engine_info.h"
#include "tablebases/registry.h"

OptionTable Options;

namespace {

// A leading number, the rest ignored; false when the text starts with none.
// "nan" and "inf" are no numbers here: every comparison with NaN is false, so
// it would pass any range check.
bool parse_leading_number(const std::string& text, double& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  return end != begin && std::isfinite(value);
}

OptionEntry make_entry(std::string kind, std::string default_text,
                       std::function<bool(const OptionEntry&)> handler) {
  OptionEntry e;
  e.kind = std::move(kind);
  e.default_text = default_text;
  e.current_text = std::move(default_text);
  e.on_change = std::move(handler);
  return e;
}

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower_case(x) < lower_case(y); });
}

double OptionEntry::as_number() const {
  if (kind != "spin") return current_text == "true" ? 1.0 : 0.0;
  double value = 0;
  return parse_leading_number(current_text, value) ? value : 0.0;
}

bool OptionEntry::equals(std::string_view word) const {
  return equal_ignoring_case(current_text, word);
}

std::string OptionEntry::refusal(const std::string& value) const {
  if (kind == "button") return "";
  if (value.empty()) return "a value";
  if (kind == "check") return value == "true" || value == "false" ? "" : "true or false";
  if (kind == "spin") {
    // Out of range is refused, not clamped; so is a value that is no number.
    double number = 0;
    if (parse_leading_number(value, number) && number >= min && number <= max) return "";
    return "a number from " + std::to_string(min) + " to " + std::to_string(max);
  }
  if (kind == "combo") {
    // The default, then each choice after "var"; "var" itself is none, in any spelling.
    std::istringstream words(default_text);
    std::string word, choices;
    bool found = false;
    for (bool first = true; words >> word; first = false) {
      if (equal_ignoring_case(word, "var")) continue;
      found = found || equal_ignoring_case(word, value);
      if (!first) choices += (choices.empty() ? "" : ", ") + word;
    }
    return found ? "" : "one of " + choices;
  }
  return "";
}

bool OptionEntry::assign(const std::string& value) {
  if (!refusal(value).empty()) return false;
  const std::string previous = current_text;
  if (kind != "button") current_text = value;
  if (on_change && !on_change(*this)) {
    current_text = previous;
    return false;
  }
  return true;
}

OptionEntry string_option(std::string value, std::function<bool(const OptionEntry&)> handler) {
  return make_entry("string", std::move(value), std::move(handler));
}

OptionEntry spin_option(int value, int min, int max,
                        std::function<bool(const OptionEntry&)> handler) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  OptionEntry e = make_entry("spin", text, std::move(handler));
  e.min = min;
  e.max = max;
  return e;
}

OptionEntry check_option(bool value, std::function<bool(const OptionEntry&)> handler) {
  return make_entry("check", value ? "true" : "false", std::move(handler));
}

OptionEntry button_option(std::function<bool(const OptionEntry&)> handler) {
  return make_entry("button", "", std::move(handler));
}

OptionEntry combo_option(std::string choices, std::function<bool(const OptionEntry&)> handler) {
  OptionEntry e = make_entry("combo", choices, std::move(handler));
  e.current_text = choices.substr(0, choices.find(' '));
  return e;
}

void add_option(OptionTable& table, const std::string& name, OptionEntry entry) {
  // Options are only ever added at creation, so the table size counts insertions.
  entry.listing_order = table.size();
  table.insert_or_assign(name, std::move(entry));
}

bool load_network(const OptionEntry&) {
  // A network that fails to load is reported by the check at the next search.
  Eval::NNUE::init(Options.find("Use NNUE")->second.as_number() != 0,
                   Options.find("EvalFile")->second.as_text(), ProgramPaths::program_directory);
  return true;
}

namespace {

int option_int(const OptionTable& t, const char* name) {
  return static_cast<int>(t.find(name)->second.as_number());
}
bool option_bool(const OptionTable& t, const char* name) {
  return t.find(name)->second.as_number() != 0;
}

bool resize_pool(const OptionEntry& o) {
  Workers.resize(static_cast<std::size_t>(o.as_number()),
                 static_cast<std::uint64_t>(option_int(Options, "Hash")));
  return true;
}

bool resize_table(const OptionEntry& o) {
  Workers.main()->wait_idle();
  const auto mb = static_cast<std::uint64_t>(o.as_number());
  if (TT.set_size_mb(mb, static_cast<int>(Workers.size()))) return true;
  // Ending the process here would lose the game for the user interface.
  write_reply("info string Failed to allocate " + std::to_string(mb) +
              "MB for transposition table; it keeps its " + std::to_string(TT.size_mb()) + "MB");
  return false;
}

bool start_debug_log(const OptionEntry& o) {
  if (DebugLog::start(o.as_text())) return true;
  write_reply("info string Unable to open debug log file " + o.as_text());
  return false;
}

}  // namespace

std::string syzygy_path(const OptionTable& t) { return t.find("SyzygyPath")->second.as_text(); }

SearchSettings settings_from_options(const OptionTable& t) {
  SearchSettings s;
  s.contempt = option_int(t, "Contempt");
  s.analysis_contempt = t.find("Analysis Contempt")->second.as_text();
  s.multi_pv = option_int(t, "MultiPV");
  s.skill_level = option_int(t, "Skill Level");
  s.limit_strength = option_bool(t, "UCI_LimitStrength");
  s.elo = option_int(t, "UCI_Elo");
  s.move_overhead = option_int(t, "Move Overhead");
  s.slow_mover = option_int(t, "Slow Mover");
  s.nodestime = option_int(t, "nodestime");
  s.ponder = option_bool(t, "Ponder");
  s.analyse_mode = option_bool(t, "UCI_AnalyseMode");
  s.show_wdl = option_bool(t, "UCI_ShowWDL");
  s.syzygy_probe_depth = option_int(t, "SyzygyProbeDepth");
  s.syzygy_50_move_rule = option_bool(t, "Syzygy50MoveRule");
  s.syzygy_probe_limit = option_int(t, "SyzygyProbeLimit");
  return s;
}

void create_options(OptionTable& t) {
  add_option(t, "Debug Log File", string_option("", start_debug_log));
  add_option(t, "Contempt", spin_option(24, -100, 100));
  add_option(t, "Analysis Contempt", combo_option("Both var Off var White var Black var Both"));
  add_option(t, "Threads", spin_option(1, 1, 512, resize_pool));
  add_option(t, "Hash", spin_option(16, 1, 33554432, resize_table));
  add_option(t, "Clear Hash", button_option([](const OptionEntry&) {
               clear_for_new_game(syzygy_path(Options));
               return true;
             }));
  add_option(t, "Ponder", check_option(false));
  add_option(t, "MultiPV", spin_option(1, 1, 500));
  add_option(t, "Skill Level", spin_option(20, 0, 20));
  add_option(t, "Move Overhead", spin_option(10, 0, 5000));
  add_option(t, "Slow Mover", spin_option(100, 10, 1000));
  add_option(t, "nodestime", spin_option(0, 0, 10000));
  add_option(t, "UCI_Chess960", check_option(false));
  add_option(t, "UCI_AnalyseMode", check_option(false));
  add_option(t, "UCI_LimitStrength", check_option(false));
  add_option(t, "UCI_Elo", spin_option(1350, 1350, 2850));
  add_option(t, "UCI_ShowWDL", check_option(false));
  add_option(t, "SyzygyPath", string_option("<empty>", [](const OptionEntry& o) {
               Tablebases::init(o.as_text());
               return true;
             }));
  add_option(t, "SyzygyProbeDepth", spin_option(1, 1, 100));
  add_option(t, "Syzygy50MoveRule", check_option(true));
  add_option(t, "SyzygyProbeLimit", spin_option(7, 0, 7));
  add_option(t, "Use NNUE", check_option(true, load_network));
  add_option(t, "EvalFile", string_option(Eval::NNUE::DefaultNetworkName, load_network));
}

std::string option_listing(const OptionTable& table) {
  std::vector<std::pair<const std::string*, const OptionEntry*>> ordered(table.size());
  for (const auto& [name, entry] : table)
    if (entry.listing_order < ordered.size()) ordered[entry.listing_order] = {&name, &entry};
  std::string text;
  for (const auto& [name, entry] : ordered) {
    if (!name) continue;
    text += "\noption name " + *name + " type " + entry->kind;
    if (entry->kind == "string" || entry->kind == "check" || entry->kind == "combo")
      text += " default " + entry->default_text;
    else if (entry->kind == "spin")
      text += " default " +
              std::to_string(static_cast<int>(std::strtod(entry->default_text.c_str(), nullptr))) +
              " min " + std::to_string(entry->min) + " max " + std::to_string(entry->max);
  }
  return text;
}

bool handle_setoption(OptionTable& table, std::string_view args) {
  std::istringstream in{std::string(args)};
  std::string word, name, value;
  in >> word;  // "name"
  while (in >> word && word != "value") name += (name.empty() ? "" : " ") + word;
  while (in >> word) value += (value.empty() ? "" : " ") + word;

  auto it = table.find(name);
  if (it == table.end()) {
    write_reply("No such option: " + name);
    return false;
  }
  const std::string expected = it->second.refusal(value);
  if (!expected.empty()) {
    write_reply("info string Invalid value for option " + it->first + ": " +
                (value.empty() ? "(none)" : value) + " (expected " + expected + ")");
    return false;
  }
  return it->second.assign(value);  // a handler that fails says why itself
}
