/*
 * Declares the engine's options in one list and turns their texts into effects. `create_options`
 * makes an entry from each declaration; a "setoption" line then goes through `handle_setoption`,
 * `refusal` and `assign`, which stores the text and runs the handler. Options with a handler act
 * on the engine at once, while those with a `fill` wait until `settings_from_options` copies them
 * into the settings of a search. An entry keeps its value as text, and numbers are parsed from it
 * at each reading. At the start, `put_options_into_effect` runs the handlers on the values the
 * entries hold.
 */
#include "shell/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <type_traits>
#include <vector>

#include "base/text.h"
#include "evaluation/network/network.h"
#include "search/search.h"
#include "search/search_settings.h"
#include "shell/engine.h"

namespace {

// A leading number, the rest ignored; false when the text starts with none.
// "nan" and "inf" are no numbers here: every comparison with NaN is false, so
// it would pass any range check.
bool parse_leading_number(const std::string& text, double& value) {
  // `strtod` leaves `end` at `begin` when it finds no number. "12abc" gives 12, while "1e400"
  // overflows to infinity and fails the finiteness test.
  const char* begin = text.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  return end != begin && std::isfinite(value);
}

OptionEntry make_entry(OptionKind kind, std::string default_text,
                       std::function<bool(const OptionEntry&)> handler) {
  OptionEntry e;
  e.kind = kind;
  e.default_text = default_text;
  e.current_text = std::move(default_text);
  e.on_change = std::move(handler);
  return e;
}

}  // namespace

// Neither of "hash" and "Hash" sorts before the other, so a table ordered this way treats them as
// one key and finds an option in any spelling.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower_case(x) < lower_case(y); });
}

// A check counts as 1 only for the exact text "true"; `refusal` lets no other spelling through
// than "true" and "false". A spin whose text is no number reads as 0.
double OptionEntry::as_number() const {
  if (kind != OptionKind::Spin) return current_text == "true" ? 1.0 : 0.0;
  double value = 0;
  return parse_leading_number(current_text, value) ? value : 0.0;
}

bool OptionEntry::equals(std::string_view word) const {
  return equal_ignoring_case(current_text, word);
}

// Returns what was expected, worded for the error line, or an empty string when the value may be
// assigned. A button takes anything; every other kind refuses an empty value, strings included.
std::string OptionEntry::refusal(const std::string& value) const {
  if (kind == OptionKind::Button) return "";
  if (value.empty()) return "a value";
  if (kind == OptionKind::Check) return value == "true" || value == "false" ? "" : "true or false";
  if (kind == OptionKind::Spin) {
    // Out of range is refused, not clamped; so is a value that is no number.
    double number = 0;
    // The bounds are tested before any rounding: with 0 to 20, "20.5" is refused, while "19.7"
    // passes and becomes 19 where it is cast to int.
    if (parse_leading_number(value, number) && number >= min && number <= max) return "";
    return "a number from " + std::to_string(min) + " to " + std::to_string(max);
  }
  if (kind == OptionKind::Combo) {
    // The default, then each choice after "var"; "var" itself is none, in any spelling.
    std::istringstream words(default_text);
    std::string word, choices;
    bool found = false;
    // In "Both var Off var White var Black var Both" the first word is compared but not listed,
    // since it comes again after a "var". The refusal then reads "one of Off, White, Black, Both".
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
  // The new text is stored before the handler runs, because the handler reads its value from the
  // entry. When it fails, the old text comes back, but nothing the handler did is undone here.
  // Assigning the same value again runs the handler again.
  const std::string previous = current_text;
  if (kind != OptionKind::Button) current_text = value;
  if (on_change && !on_change(*this)) {
    current_text = previous;
    return false;
  }
  return true;
}

OptionEntry string_option(std::string value, std::function<bool(const OptionEntry&)> handler) {
  return make_entry(OptionKind::String, std::move(value), std::move(handler));
}

OptionEntry spin_option(int value, int min, int max,
                        std::function<bool(const OptionEntry&)> handler) {
  char text[32];
  // A default of 16 is stored as "16.000000"; `option_listing` turns it back into an integer. The
  // longest int takes 18 characters in this form, so the buffer has room.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  OptionEntry e = make_entry(OptionKind::Spin, text, std::move(handler));
  e.min = min;
  e.max = max;
  return e;
}

OptionEntry check_option(bool value, std::function<bool(const OptionEntry&)> handler) {
  return make_entry(OptionKind::Check, value ? "true" : "false", std::move(handler));
}

OptionEntry button_option(std::function<bool(const OptionEntry&)> handler) {
  return make_entry(OptionKind::Button, "", std::move(handler));
}

OptionEntry combo_option(std::string choices, std::function<bool(const OptionEntry&)> handler) {
  OptionEntry e = make_entry(OptionKind::Combo, choices, std::move(handler));
  // The default text keeps the whole list of choices, which `refusal` and `option_listing` need;
  // the current value is only its first word, such as "Both".
  e.current_text = choices.substr(0, choices.find(' '));
  return e;
}

// The size is taken before the insertion, so the order counts from 0 and can serve as an index
// when the options are listed or put into effect.
void add_option(OptionTable& table, const std::string& name, OptionEntry entry) {
  // Options are only ever added at creation, so the table size counts insertions.
  entry.listing_order = table.size();
  table.insert_or_assign(name, std::move(entry));
}

namespace {

// "Use NNUE" and "EvalFile": the evaluation keeps the other one's value. A
// network that cannot be used is reported at once, so that a GUI sees it
// before the next search ends the engine with the same lines; the option
// keeps the value, which the check at the next search names.
void report_network_problem(Engine& e) {
  for (const std::string& line : e.network().check().lines()) e.reply("info string ERROR: " + line);
}

bool use_network(Engine& e, const OptionEntry& o) {
  e.network().use_network(o.as_number() != 0);
  report_network_problem(e);
  return true;
}

bool choose_network(Engine& e, const OptionEntry& o) {
  e.network().choose_network(o.as_text());
  report_network_problem(e);
  return true;
}

// The declared minimum of 1 has been enforced by `refusal`, so the cast never sees a negative
// number.
bool resize_pool(Engine& e, const OptionEntry& o) {
  return e.resize_pool(static_cast<std::size_t>(o.as_number()));
}

bool set_chess960(Engine& e, const OptionEntry& o) {
  e.chess960 = o.as_number() != 0;
  return true;
}

bool resize_table(Engine& e, const OptionEntry& o) {
  // Searching workers use the table, so it may change size only while they are idle. At the start
  // "Threads" comes before "Hash" in the listing, so the pool has been set up by the time its size
  // is passed on here.
  e.pool().wait_idle();
  const auto mb = static_cast<std::uint64_t>(o.as_number());
  // Ending the engine here would lose the game for the user interface.
  const Status resized = e.table().set_size_mb(mb, static_cast<int>(e.pool().size()));
  if (!resized) e.reply("info string " + resized.message());
  return resized.is_ok();
}

bool start_debug_log(Engine& e, const OptionEntry& o) {
  if (e.log().start(o.as_text())) return true;
  e.reply("info string Unable to open debug log file " + o.as_text());
  return false;
}

bool clear_hash(Engine& e, const OptionEntry&) {
  e.clear_for_new_game();
  return true;
}

bool load_tablebases(Engine& e, const OptionEntry& o) {
  e.load_tablebases(o.as_text());
  return true;
}

// Copies an option's value into the setting of a search it fills.
template <auto Field>
void fills(const OptionEntry& o, SearchSettings& s) {
  using T = std::remove_reference_t<decltype(s.*Field)>;
  // `Field` points to a member of the settings, and that member's type picks the conversion. For
  // an int, "24.000000" becomes 24 and a fraction is cut off towards zero.
  if constexpr (std::is_same_v<T, bool>)
    s.*Field = o.as_number() != 0;
  else if constexpr (std::is_same_v<T, int>)
    s.*Field = static_cast<int>(o.as_number());
  else
    s.*Field = o.as_text();
}

using K = OptionKind;
using S = SearchSettings;

// Every option, once, in listing order: name, kind, default (the text of a
// string, check or combo; the number of a spin), bounds, and what it does: a
// handler run on every change, or the setting of each search it fills, or
// neither (read by name where it is needed).
// clang-format off
const OptionDeclaration Declarations[] = {
  {"Debug Log File",    K::String, "",                                      0, 0, 0,        start_debug_log, nullptr},
  {"Contempt",          K::Spin,   "",                                     24, -100, 100,   nullptr, fills<&S::contempt>},
  {"Analysis Contempt", K::Combo,  "Both var Off var White var Black var Both", 0, 0, 0,    nullptr, fills<&S::analysis_contempt>},
  {"Threads",           K::Spin,   "",                                      1, 1, Platform::max_threads(), resize_pool, nullptr},
  {"Hash",              K::Spin,   "",                                     16, 1, Platform::MaxHashMb, resize_table, nullptr},
  {"Clear Hash",        K::Button, "",                                      0, 0, 0,        clear_hash, nullptr},
  {"Ponder",            K::Check,  "false",                                 0, 0, 0,        nullptr, fills<&S::ponder>},
  {"MultiPV",           K::Spin,   "",                                      1, 1, 500,      nullptr, fills<&S::multi_pv>},
  {"Skill Level",       K::Spin,   "",                                     20, 0, 20,       nullptr, fills<&S::skill_level>},
  {"Move Overhead",     K::Spin,   "",                                     10, 0, 5000,     nullptr, fills<&S::move_overhead>},
  {"Slow Mover",        K::Spin,   "",                                    100, 10, 1000,    nullptr, fills<&S::slow_mover>},
  {"nodestime",         K::Spin,   "",                                      0, 0, 10000,    nullptr, fills<&S::nodestime>},
  {"UCI_Chess960",      K::Check,  "false",                                 0, 0, 0,        set_chess960, nullptr},
  {"UCI_AnalyseMode",   K::Check,  "false",                                 0, 0, 0,        nullptr, fills<&S::analyse_mode>},
  {"UCI_LimitStrength", K::Check,  "false",                                 0, 0, 0,        nullptr, fills<&S::limit_strength>},
  {"UCI_Elo",           K::Spin,   "",                                   Search::MinElo, Search::MinElo, Search::MaxElo, nullptr, fills<&S::elo>},
  {"UCI_ShowWDL",       K::Check,  "false",                                 0, 0, 0,        nullptr, fills<&S::show_wdl>},
  {"SyzygyPath",        K::String, "<empty>",                               0, 0, 0,        load_tablebases, nullptr},
  {"SyzygyProbeDepth",  K::Spin,   "",                                      1, 1, 100,      nullptr, fills<&S::syzygy_probe_depth>},
  {"Syzygy50MoveRule",  K::Check,  "true",                                  0, 0, 0,        nullptr, fills<&S::syzygy_50_move_rule>},
  {"SyzygyProbeLimit",  K::Spin,   "",                                      7, 0, 7,        nullptr, fills<&S::syzygy_probe_limit>},
  {"Use NNUE",          K::Check,  "true",                                  0, 0, 0,        use_network, nullptr},
  {"EvalFile",          K::String, Eval::NNUE::DefaultNetworkName,          0, 0, 0,        choose_network, nullptr},
};
// clang-format on

}  // namespace

const char* kind_name(OptionKind kind) {
  switch (kind) {
    case OptionKind::String:
      return "string";
    case OptionKind::Spin:
      return "spin";
    case OptionKind::Check:
      return "check";
    case OptionKind::Button:
      return "button";
    case OptionKind::Combo:
      return "combo";
  }
  return "";
}

// Reads the entries anew at each call, so a change made by "setoption" shows in the next settings
// built, not in those already handed out.
SearchSettings settings_from_options(const OptionTable& t) {
  SearchSettings s;
  for (const OptionDeclaration& d : Declarations) {
    if (!d.fill) continue;
    // A table without the option (a tool's own) leaves the setting as it is.
    const auto it = t.find(d.name);
    if (it != t.end()) d.fill(it->second, s);
  }
  return s;
}

// Unlike `assign`, this leaves an entry's text as it is when its handler fails; the result only
// tells whether all of them succeeded.
bool put_options_into_effect(OptionTable& t) {
  bool all = true;
  std::vector<OptionEntry*> ordered(t.size());
  // The table is sorted by name, so the entries are first placed by their listing order. The bound
  // keeps the index inside the vector, and a slot that nobody fills stays null and is passed over
  // below.
  for (auto& [name, entry] : t)
    if (entry.listing_order < ordered.size()) ordered[entry.listing_order] = &entry;
  // Buttons are left out because running their handler means pressing them: the start would carry
  // out "Clear Hash". The handler is called before `all` is looked at, so one failure does not
  // keep the later ones from running.
  for (OptionEntry* entry : ordered)
    if (entry && entry->kind != OptionKind::Button && entry->on_change)
      all = entry->on_change(*entry) && all;
  return all;
}

// Without an engine the entries get no handlers, so this yields the declared defaults and touches
// nothing else.
SearchSettings default_search_settings() {
  OptionTable defaults;
  create_options(defaults, nullptr);
  return settings_from_options(defaults);
}

void create_options(OptionTable& t, Engine* engine) {
  for (const OptionDeclaration& d : Declarations) {
    std::function<bool(const OptionEntry&)> on_change;
    // The handler holds a plain pointer to the engine, which must therefore outlive the table's
    // use; an `Engine` owns its table as a member. With no engine, `assign` just stores the text.
    // No handler is run here.
    if (engine && d.on_change)
      on_change = [engine, f = d.on_change](const OptionEntry& o) { return f(*engine, o); };
    switch (d.kind) {
      case OptionKind::String:
        add_option(t, d.name, string_option(d.text, on_change));
        break;
      case OptionKind::Spin:
        add_option(t, d.name, spin_option(d.number, d.min, d.max, on_change));
        break;
      case OptionKind::Check:
        add_option(t, d.name, check_option(std::string_view(d.text) == "true", on_change));
        break;
      case OptionKind::Button:
        add_option(t, d.name, button_option(on_change));
        break;
      case OptionKind::Combo:
        add_option(t, d.name, combo_option(d.text, on_change));
        break;
    }
  }
}

// Every option starts with a line feed, so the text does too and can follow another reply
// directly. It shows the defaults, not the current values: "option name Contempt type spin default
// 24 min -100 max 100". A combo's default text already carries its "var" list, and a button shows
// only its type.
std::string option_listing(const OptionTable& table) {
  std::vector<std::pair<const std::string*, const OptionEntry*>> ordered(table.size());
  for (const auto& [name, entry] : table)
    if (entry.listing_order < ordered.size()) ordered[entry.listing_order] = {&name, &entry};
  std::string text;
  for (const auto& [name, entry] : ordered) {
    if (!name) continue;
    text += "\noption name " + *name + " type " + kind_name(entry->kind);
    if (entry->kind == OptionKind::String || entry->kind == OptionKind::Check ||
        entry->kind == OptionKind::Combo)
      text += " default " + entry->default_text;
    else if (entry->kind == OptionKind::Spin)
      text += " default " +
              std::to_string(static_cast<int>(std::strtod(entry->default_text.c_str(), nullptr))) +
              " min " + std::to_string(entry->min) + " max " + std::to_string(entry->max);
  }
  return text;
}

bool handle_setoption(OptionTable& table, std::string_view args,
                      const std::function<void(std::string_view)>& reply) {
  // From "name Skill Level value 10" the first word is dropped, "Skill Level" becomes the name and
  // "10" the value. The first "value" ends the name; a later one belongs to the value. Words are
  // joined again by single spaces, whatever stood between them. Without "value" the value stays
  // empty, which only a button accepts.
  std::istringstream in{std::string(args)};
  std::string word, name, value;
  in >> word;  // "name"
  while (in >> word && word != "value") name += (name.empty() ? "" : " ") + word;
  while (in >> word) value += (value.empty() ? "" : " ") + word;

  auto it = table.find(name);
  if (it == table.end()) {
    reply("No such option: " + name);
    return false;
  }
  // `assign` would refuse the value too, but without a reason, so it is asked for here first. The
  // message uses the option's declared spelling, not the one typed.
  const std::string expected = it->second.refusal(value);
  if (!expected.empty()) {
    reply("info string Invalid value for option " + it->first + ": " +
          (value.empty() ? "(none)" : value) + " (expected " + expected + ")");
    return false;
  }
  return it->second.assign(value);  // a handler that fails says why itself
}
