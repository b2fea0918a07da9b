// The option values the search reads, copied from the option table by the
// shell into the job of every search (options change only while no search
// runs). The defaults are the options' (default_search_settings in the shell).
#pragma once

#include <string>

struct SearchSettings {
  int contempt = 0;
  std::string analysis_contempt;
  int multi_pv = 0;
  int skill_level = 0;
  bool limit_strength = false;
  int elo = 0;
  int move_overhead = 0;
  int slow_mover = 0;
  int nodestime = 0;
  bool ponder = false;
  bool analyse_mode = false;
  bool show_wdl = false;
  int syzygy_probe_depth = 0;
  bool syzygy_50_move_rule = false;
  int syzygy_probe_limit = 0;

  bool operator==(const SearchSettings&) const = default;
};
