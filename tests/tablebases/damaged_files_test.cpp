// Damaged copies of real tablebase files, made at test time: probing them may
// give wrong answers but never reads outside the mapping (ASan and UBSan
// builds check that), and the engine keeps answering and plays legal moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

#include "random_positions.h"
#include "tablebases/probe.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A directory with every shared table (as links) where some are replaced by
// damaged copies.
class DamagedTables {
 public:
  DamagedTables() {
    static int counter = 0;
    dir_ = ::testing::TempDir() + "/trelwick_damaged_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The committed tables, and the 5-piece ones where they are at hand.
    std::vector<std::string> sources = {small_syzygy_dir()};
    if (const std::string five = five_piece_syzygy_dir("KNNvKP.rtbz"); !five.empty())
      sources.push_back(five);
    for (const std::string& source : sources)
      for (const auto& entry : fs::directory_iterator(source))
        if (!fs::exists(dir_ + "/" + entry.path().filename().string()))
          fs::create_symlink(entry.path(), dir_ + "/" + entry.path().filename().string());
    CaptureOutput quiet;
    (void)test_tables().load(dir_);
  }
  ~DamagedTables() {
    (void)test_tables().load("<empty>");
    fs::remove_all(dir_);
  }

  // Replaces a file by `change` applied to a copy of the real one (read once).
  void damage(const std::string& name, const std::function<void(std::string&)>& change) {
    std::string& original = originals_[name];
    if (original.empty()) original = read_bytes(dir_ + "/" + name);  // through the link
    std::string bytes = original;
    change(bytes);
    fs::remove(dir_ + "/" + name);
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    // The next probe maps the new file.
    const std::string signature = name.substr(0, name.find('.'));
    const Tablebases::Entry e =
        test_tables().find(TestBoard(signature_fen(signature)).board.material_key());
    ASSERT_NE(e.wdl, nullptr) << name;
    test_tables().forget_mapping(name.find(".rtbz") != std::string::npos ? *e.dtz : *e.wdl);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::map<std::string, std::string> originals_;
};

// File offsets of the first pairs data of a real table: sparse index, block
// lengths and blocks, and the sparse index size in bytes.
struct Regions {
  std::size_t sparse_index, sparse_bytes, block_lengths, blocks;
};
Regions regions_of(const std::string& fen, bool dtz) {
  CaptureOutput quiet;
  (void)test_tables().load(small_syzygy_dir());
  const TestBoard b(fen);
  const Tablebases::Entry e = test_tables().find(b.board.material_key());
  TbTable& t = dtz ? *e.dtz : *e.wdl;
  EXPECT_NE(test_tables().map_table(t, dtz ? Tablebases::FileKind::Dtz : Tablebases::FileKind::Wdl),
            nullptr);
  const std::uint8_t* start = t.base - 4;
  const TbPairsData& d = t.pairs[0][0];
  const Regions r{static_cast<std::size_t>(d.sparse_index - start),
                  static_cast<std::size_t>(6 * d.sparse_index_count),
                  static_cast<std::size_t>(d.block_lengths - start),
                  static_cast<std::size_t>(d.data - start)};
  (void)test_tables().load("<empty>");
  return r;
}

// Probes every position in process; the values must stay within their ranges,
// and each damaged file is named at most once.
void probe_all(const std::vector<std::string>& fens, const std::string& context) {
  CaptureOutput capture;
  for (const std::string& fen : fens) {
    TestBoard b(fen);
    TbProbeStatus status;
    const int wdl = Tablebases::probe_wdl(test_tables(), b.board, status);
    EXPECT_TRUE(wdl >= -2 && wdl <= 2) << context << " " << fen;
    Tablebases::probe_dtz(test_tables(), b.board, status);
    TestBoard again(fen);
    Tablebases::probe_wdl(test_tables(), again.board, status);
  }
  const std::string out = capture.take();
  std::istringstream lines(out);
  std::map<std::string, int> named;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("info string Tablebase file ", 0) == 0) {
      EXPECT_EQ(++named[line], 1) << context;
    }
}

// The best move the engine's output names is legal in the position.
void expect_legal_best_move(const Session& r, const std::string& fen) {
  const std::size_t at = r.out.find("\nbestmove ");
  ASSERT_NE(at, std::string::npos) << r.out;
  std::istringstream words(r.out.substr(at + 10));
  std::string move;
  words >> move;
  TestBoard b(fen);
  EXPECT_NE(parse_move(b.board, move), MoveNone) << move << "\n" << r.out;
}

// The engine as a program with the damaged tables. A search to the given
// depth runs to its end ("bench" on the command line runs once and waits; its
// position list may set options) and plays a legal move; and as a GUI talks
// to it, the search of the position answers with a legal move, isready is
// answered and the engine ends normally.
void expect_engine_plays(const std::string& dir, const std::string& fen, int depth) {
  const std::string list = dir + "/positions.epd";
  std::ofstream(list) << "setoption name SyzygyPath value " << dir << "\n" << fen << "\n";
  const Session searched = converse({}, {"bench", "16", "1", std::to_string(depth), list, "depth"});
  EXPECT_FALSE(searched.hung) << searched.out;
  EXPECT_EQ(searched.status, 0) << searched.out;
  expect_legal_best_move(searched, fen);

  const Session session = converse({"setoption name SyzygyPath value " + dir, "position fen " + fen,
                                    "go depth " + std::to_string(depth), "isready"});
  EXPECT_FALSE(session.hung) << session.out;
  EXPECT_EQ(session.status, 0) << session.out;
  expect_legal_best_move(session, fen);
  EXPECT_NE(session.out.find("\nreadyok\n"), std::string::npos) << session.out;
}

// Positions with the material of a table, some with each side to move.
std::vector<std::string> positions(const std::string& white, const std::string& black, int n) {
  return random_positions(white + black, n, 11);
}

// A bit flip in the block numbers of the sparse indexes of KNvKN.rtbw and
// KQvKN.rtbw, reached through the root ranking of a KNvKP position whose pawn
// promotes: block numbers out of range used to be read through.
TEST(DamagedTables, SparseIndexBlockNumbers) {
  const Regions knkn = regions_of("8/8/8/8/8/8/8/KN1kn3 w - - 0 1", false);
  const Regions kqkn = regions_of("8/8/8/8/8/8/8/KQ1kn3 w - - 0 1", false);
  struct Case {
    const char* label;
    std::size_t byte;  // within each 6-byte entry
    char bits;
  };
  const Case cases[] = {
      {"block top bit", 3, '\x80'}, {"block low bit", 0, '\x01'}, {"offset top bit", 5, '\x80'}};
  for (const Case& c : cases) {
    DamagedTables tables;
    for (const auto& [name, r] : {std::pair{"KNvKN.rtbw", knkn}, std::pair{"KQvKN.rtbw", kqkn}})
      tables.damage(name, [&](std::string& bytes) {
        for (std::size_t at = r.sparse_index; at < r.sparse_index + r.sparse_bytes; at += 6)
          bytes[at + c.byte] ^= c.bits;
      });
    probe_all(positions("KN", "kn", 40), c.label);
    probe_all(positions("KQ", "kn", 40), c.label);
    expect_engine_plays(tables.dir(), "6k1/8/8/1K6/8/N7/3p4/8 w - - 0 1", 10);
  }
}

// Every one of the first 110 bytes of KPvKP.rtbw flipped in turn: decoded
// symbols used to index past the code tables.
TEST(DamagedTables, KPvKPHeaderBytes) {
  const std::vector<std::string> fens = positions("KP", "kp", 24);
  DamagedTables tables;
  for (std::size_t at = 0; at < 110; ++at) {
    tables.damage("KPvKP.rtbw", [&](std::string& bytes) { bytes[at] ^= '\xFF'; });
    probe_all(fens, "byte " + std::to_string(at));
    if (at % 37 == 5) expect_engine_plays(tables.dir(), "8/8/3k4/3p4/8/3P4/3K4/8 w - - 0 1", 10);
  }
}

// KBBvK.rtbw with every byte after the magic 0xFF, reached by a capture at the
// root: decoded values used to index the WDL and DTZ arrays out of bounds.
TEST(DamagedTables, KBBvKAllOnes) {
  DamagedTables tables;
  tables.damage("KBBvK.rtbw",
                [](std::string& bytes) { std::fill(bytes.begin() + 4, bytes.end(), '\xFF'); });
  probe_all(positions("KBB", "k", 24), "all ones");
  probe_all(positions("KBB", "kb", 24), "all ones, one capture away");
  expect_engine_plays(tables.dir(), "8/8/8/4k3/8/3b4/8/2B1KB2 w - - 0 1", 10);
}

// The bytes of KNNvKP.rtbz's first pairs header (after the table flags and
// four files' orders and pieces) flipped in turn: the block and span shifts
// used to be computed before they were checked.
TEST(DamagedTables, KNNvKPDtzHeaderBytes) {
  if (five_piece_syzygy_dir("KNNvKP.rtbz").empty())
    GTEST_SKIP() << five_piece_missing("KNNvKP.rtbz");
  const std::vector<std::string> fens = positions("KNN", "kp", 12);
  DamagedTables tables;
  for (std::size_t at = 28; at < 44; ++at) {
    tables.damage("KNNvKP.rtbz", [&](std::string& bytes) { bytes[at] ^= '\xFF'; });
    probe_all(fens, "byte " + std::to_string(at));
    if (at % 23 == 10) expect_engine_plays(tables.dir(), "8/8/8/4k3/8/8/3p4/1NN1K3 w - - 0 1", 10);
  }
}

// Empty files and files of a size that is not 16 modulo 64, reached during a
// search, used to end the program with status 1 and no best move.
TEST(DamagedTables, WrongSizeDuringASearch) {
  for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{271}}) {
    DamagedTables tables;
    tables.damage("KQvK.rtbw", [&](std::string& bytes) { bytes.resize(size); });
    tables.damage("KRvK.rtbz", [&](std::string& bytes) { bytes.resize(size); });
    probe_all(positions("KQ", "kr", 24), "size " + std::to_string(size));
    expect_engine_plays(tables.dir(), "8/8/8/4k3/8/8/3r4/3QK3 w - - 0 1", 10);
    expect_engine_plays(tables.dir(), "8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 8);
  }
}

// Damage anywhere: truncations that keep a valid size, and bit flips spread
// over the header, sparse index, block lengths and blocks of tables with
// pawns, symmetric and single-valued tables, and value maps.
TEST(DamagedTables, FlipsAndTruncationsAnywhere) {
  struct Table {
    const char* name;
    const char* white;
    const char* black;
    const char* fen;  // of the material, for the regions
    bool dtz;
  };
  const Table tables_to_damage[] = {
      {"KPvKP.rtbw", "KP", "kp", "8/8/1k6/8/8/2P5/p7/1K6 w - - 0 1", false},
      {"KPvKP.rtbz", "KP", "kp", "8/8/1k6/8/8/2P5/p7/1K6 w - - 0 1", true},
      {"KRvKR.rtbz", "KR", "kr", "8/8/1k6/8/8/8/r7/1K1R4 w - - 0 1", true},
      {"KPvK.rtbz", "KP", "k", "8/8/1k6/8/8/2P5/8/1K6 w - - 0 1", true},
      {"KQvKN.rtbz", "KQ", "kn", "8/8/1k6/8/8/8/n7/1K1Q4 w - - 0 1", true},
      {"KQvKR.rtbw", "KQ", "kr", "8/8/1k6/8/8/8/r7/1K1Q4 w - - 0 1", false},
  };
  std::mt19937 rng(3);
  for (const Table& t : tables_to_damage) {
    const Regions r = regions_of(t.fen, t.dtz);
    const std::size_t size = fs::file_size(small_syzygy_dir() + "/" + t.name);
    const std::vector<std::string> fens = positions(t.white, t.black, 16);
    std::vector<std::size_t> spots;
    for (std::size_t at = 4; at < std::min<std::size_t>(r.sparse_index, 96); ++at)
      spots.push_back(at);
    for (std::size_t begin : {r.sparse_index, r.block_lengths, r.blocks})
      for (int i = 0; i < 24; ++i)
        spots.push_back(begin + rng() % std::min<std::size_t>(size - begin, 4096));
    DamagedTables tables;
    for (std::size_t at : spots) {
      const char bit = static_cast<char>(1 << (rng() % 8));
      tables.damage(t.name, [&](std::string& bytes) { bytes[at] ^= bit; });
      probe_all(fens, std::string(t.name) + " byte " + std::to_string(at));
    }
    for (std::size_t cut : {std::size_t{80}, size / 2 / 64 * 64 + 16, size - 64}) {
      if (cut >= size) continue;
      tables.damage(t.name, [&](std::string& bytes) { bytes.resize(cut); });
      probe_all(fens, std::string(t.name) + " cut " + std::to_string(cut));
    }
  }
}

}  // namespace
