// Tablebase reader: a fuzzed file is mapped as one table (all other tables
// intact, and kept mapped from one input to the next), then positions of its
// material are probed for WDL and DTZ. Damaged
// data may give wrong answers, but no read outside the mapping, no undefined
// behaviour, no hang, and answers within their ranges.
//
// Input byte 0: bits 0-3 pick the material, bit 4 the file kind (DTZ when
// set); the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/tables.h"
#include "evaluation/eval_caches.h"
#include "random_positions.h"
#include "shell/startup.h"
#include "tablebases/probe.h"

namespace {

namespace fs = std::filesystem;

// Single-value, symmetric, non-unique, pawn, both-colour-pawn and value-map tables.
const char* const Materials[16] = {"KBvK",  "KRvK",  "KQvK",  "KNNvK", "KNvKN", "KRvKR",
                                   "KQvKQ", "KBNvK", "KPvK",  "KBvKP", "KNvKP", "KRPvK",
                                   "KPPvK", "KPvKP", "KQvKR", "KBBvK"};

std::string dir;
std::vector<std::string> fens[16];
std::ostringstream discarded;

// Random legal placements of a material, alternately with each side to move.
std::vector<std::string> positions_of(const std::string& material) {
  std::string pieces;
  bool black = false;
  for (char c : material) {
    if (c == 'v')
      black = true;
    else
      pieces += black ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return random_positions(pieces, 12, 7);
}

void fail(const char* what, const std::string& fen, int value) {
  std::fprintf(stderr, "%s: %d at %s\n", what, value, fen.c_str());
  std::abort();
}

Tablebases::Registry tables;  // over `dir`, whose one fuzzed file changes each run

// The record of a material, found through the first of its positions.
TbTable& record_of(int material, bool dtz) {
  BoardStateList states;
  EvalOwner owner;
  Board b;
  b.set_from_fen(fens[material][0], false, states.root(), states.before_root(), &owner);
  const Tablebases::Entry e = tables.find(b.material_key());
  if (!e.wdl) std::abort();
  return dtz ? *e.dtz : *e.wdl;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_up();
  dir = (fs::temp_directory_path() / ("trelwick_tb_fuzz_" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  // Every real table beside the fuzzed one, so that probes reach intact tables too.
  for (const auto& entry : fs::directory_iterator(TRELWICK_SOURCE_DIR "/tests/data/syzygy"))
    fs::create_symlink(entry.path(), dir + "/" + entry.path().filename().string());
  for (int i = 0; i < 16; ++i) fens[i] = positions_of(Materials[i]);
  (void)tables.load(dir);
  std::atexit([] { fs::remove_all(dir); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int material = data[0] & 15;
  const std::string name = std::string(Materials[material]) + (data[0] & 16 ? ".rtbz" : ".rtbw");
  const std::string path = dir + "/" + name;
  fs::remove(path);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

  std::streambuf* saved = std::cout.rdbuf(discarded.rdbuf());
  TbTable& table = record_of(material, data[0] & 16);
  tables.forget_mapping(table);
  EvalCaches caches;
  EvalOwner owner;
  caches.attach(owner);
  for (const std::string& fen : fens[material]) {
    BoardStateList states;
    Board b;
    b.set_from_fen(fen, false, states.root(), states.before_root(), &owner);
    TbProbeStatus status;
    const int wdl = Tablebases::probe_wdl(tables, b, status);
    if (wdl < -2 || wdl > 2) fail("WDL out of range", fen, wdl);
    const int dtz = Tablebases::probe_dtz(tables, b, status);
    if (dtz < -(1 << 18) || dtz > (1 << 18)) fail("DTZ out of range", fen, dtz);
  }
  tables.forget_mapping(table);  // before the real file is back
  std::cout.rdbuf(saved);
  discarded.str("");

  fs::remove(path);
  fs::create_symlink(TRELWICK_SOURCE_DIR "/tests/data/syzygy/" + name, path);
  return 0;
}
