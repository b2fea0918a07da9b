// The option values the search reads, copied from the option table by the
// shell into the job of every search (options change only while no search runs).
#pragma once

#include <string>

struct SearchSettings {
  int contempt = 24;
  std::string analysis_contempt = "Both";
  int multi_pv = 1;
  int skill_level = 20;
  bool limit_strength = false;
  int elo = 1350;
  int move_overhead = 10;
  int slow_mover = 100;
  int nodestime = 0;
  bool ponder = false;
  bool analyse_mode = false;
  bool show_wdl = false;
  int syzygy_probe_depth = 1;
  bool syzygy_50_move_rule = true;
  int syzygy_probe_limit = 7;
};
