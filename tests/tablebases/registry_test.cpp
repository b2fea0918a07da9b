// Finding tablebase files and registering them by material.
#include "tablebases/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "shell/engine.h"
#include "test_support.h"

namespace {

std::string syzygy_dir() { return small_syzygy_dir(); }

// What the engine replies to loading the tables.
std::string init_and_capture(const std::string& paths) {
  CaptureOutput capture;
  test_engine().load_tablebases(paths);
  return capture.take();
}

TEST(TablebaseRegistry, FindsTheTestFiles) {
  int wdl_files = 0, largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(syzygy_dir()))
    if (entry.path().extension() == ".rtbw") {
      ++wdl_files;
      const std::string name = entry.path().stem().string();
      largest = std::max(largest, static_cast<int>(name.size()) - 1);  // letters less the 'v'
    }
  EXPECT_EQ(init_and_capture(syzygy_dir()),
            "info string Found " + std::to_string(wdl_files) + " tablebases\n");
  EXPECT_EQ(test_tables().table_count(), wdl_files);
  EXPECT_EQ(test_tables().max_pieces(), largest);

  // Both colour arrangements find the same records.
  const Tablebases::Entry a =
      test_tables().find(TestBoard("8/8/8/8/8/8/8/KR2k3 w - - 0 1").board.material_key());
  const Tablebases::Entry b =
      test_tables().find(TestBoard("8/8/8/8/8/8/8/K2kr3 w - - 0 1").board.material_key());
  ASSERT_NE(a.wdl, nullptr);
  EXPECT_EQ(a.wdl, b.wdl);
  EXPECT_EQ(a.wdl->file_name, "KRvK");
  EXPECT_NE(a.dtz, nullptr);
  // KRvKR: both keys are one.
  const Tablebases::Entry rr =
      test_tables().find(TestBoard("r7/8/8/8/8/8/8/KR2k3 w - - 0 1").board.material_key());
  ASSERT_NE(rr.wdl, nullptr);
  EXPECT_EQ(rr.wdl->key, rr.wdl->key2);
  // Absent material.
  EXPECT_EQ(test_tables().find(TestBoard(StartFen).board.material_key()).wdl, nullptr);
}

TEST(TablebaseRegistry, RecordFields) {
  const std::string five = five_piece_syzygy_dir("KRPvKR.rtbw");
  if (five.empty()) GTEST_SKIP() << five_piece_missing("KRPvKR.rtbw");
  init_and_capture(five);
  const Tablebases::Entry e =
      test_tables().find(TestBoard("8/8/8/8/8/8/4P3/KR2k2r w - - 0 1").board.material_key());
  ASSERT_NE(e.wdl, nullptr);
  EXPECT_EQ(e.wdl->piece_count, 5);
  EXPECT_TRUE(e.wdl->has_pawns);
  EXPECT_TRUE(e.wdl->has_unique_pieces);
  EXPECT_EQ(e.wdl->pawn_count[0], 1);
  EXPECT_EQ(e.wdl->pawn_count[1], 0);
}

TEST(TablebaseRegistry, PathsAndEmptySettings) {
  EXPECT_EQ(init_and_capture("<empty>"), "");
  EXPECT_EQ(test_tables().max_pieces(), 0);
  EXPECT_EQ(init_and_capture(""), "");
  // A missing directory first: the second one is used.
  init_and_capture("/nonexistent:" + syzygy_dir());
  EXPECT_EQ(test_tables().find_in_paths("KQvK.rtbw"), syzygy_dir() + "/KQvK.rtbw");
  // The same files through two paths count once.
  const int once = test_tables().table_count();
  init_and_capture(syzygy_dir() + ":" + syzygy_dir());
  EXPECT_EQ(test_tables().table_count(), once);
  (void)test_tables().load("<empty>");
}

// Every signature of three to seven pieces as a file name (only its existence
// counts when registering): about 1500 tables and 3000 keys, which the
// registry holds by growing with them. Each is found by its material.
TEST(TablebaseRegistry, HoldsEverySignatureOfSevenPieces) {
  namespace fs = std::filesystem;
  const std::string dir = ::testing::TempDir() + "/trelwick_all_" + std::to_string(getpid());
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Each side: a king and up to five more pieces, in the order of the letters.
  std::vector<std::string> sides;
  const std::string letters = "QRBNP";
  std::function<void(std::string, std::size_t)> grow = [&](std::string side, std::size_t from) {
    sides.push_back(side);
    if (side.size() == 6) return;
    for (std::size_t i = from; i < letters.size(); ++i) grow(side + letters[i], i);
  };
  grow("K", 0);
  std::vector<std::string> names;
  for (const std::string& a : sides)
    for (const std::string& b : sides)
      if (a.size() + b.size() >= 3 && a.size() + b.size() <= 7) {
        names.push_back(a + "v" + b);
        std::ofstream(dir + "/" + names.back() + ".rtbw");
      }
  CaptureOutput quiet;
  (void)test_tables().load(dir);
  // Both orders exist as files; each signature registers once, the stronger side first.
  EXPECT_GT(test_tables().table_count(), 1400);
  EXPECT_LT(test_tables().table_count(), static_cast<int>(names.size()));
  EXPECT_EQ(test_tables().max_pieces(), 7);
  for (const std::string& name : names) {
    const Tablebases::Entry e =
        test_tables().find(TestBoard(signature_fen(name)).board.material_key());
    ASSERT_NE(e.wdl, nullptr) << name;
    ASSERT_NE(e.dtz, nullptr) << name;
  }
  (void)test_tables().load("<empty>");
  fs::remove_all(dir);
}

}  // namespace

namespace {

TEST(TablebaseFiles, MappedOnFirstUseOnce) {
  (void)test_tables().load(syzygy_dir());
  const Tablebases::Entry e =
      test_tables().find(TestBoard("8/8/8/8/8/8/8/KQ2k3 w - - 0 1").board.material_key());
  ASSERT_NE(e.wdl, nullptr);
  EXPECT_FALSE(e.wdl->ready);
  const std::uint8_t* data = test_tables().map_table(*e.wdl, Tablebases::FileKind::Wdl);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(e.wdl->ready);
  EXPECT_EQ(e.wdl->mapping_length % 64, 16u);
  EXPECT_EQ(test_tables().map_table(*e.wdl, Tablebases::FileKind::Wdl), data);
  EXPECT_NE(test_tables().map_table(*e.dtz, Tablebases::FileKind::Dtz), nullptr);
  (void)test_tables().load("<empty>");
}

// The checks of damaged files must pass every real one: the committed tables,
// and the 5-piece ones where they are at hand.
TEST(TablebaseFiles, EveryRealFilePassesTheChecks) {
  std::vector<std::string> dirs = {syzygy_dir()};
  if (const std::string five = five_piece_syzygy_dir("KRPvKR.rtbw"); !five.empty())
    dirs.push_back(five);
  CaptureOutput capture;
  (void)test_tables().load(dirs.size() > 1 ? dirs[0] + ":" + dirs[1] : dirs[0]);
  int mapped = 0;
  for (const std::string& dir : dirs)
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().stem().string();
      const bool wdl = entry.path().extension() == ".rtbw";
      // Any placement of the material finds the record.
      const TestBoard b(signature_fen(name));
      const Tablebases::Entry e = test_tables().find(b.board.material_key());
      ASSERT_NE(e.wdl, nullptr) << name;
      TbTable& table = wdl ? *e.wdl : *e.dtz;
      EXPECT_NE(test_tables().map_table(
                    table, wdl ? Tablebases::FileKind::Wdl : Tablebases::FileKind::Dtz),
                nullptr)
          << entry.path();
      ++mapped;
    }
  EXPECT_GT(mapped, 50);
  EXPECT_EQ(capture.take().find("treated as missing"), std::string::npos);
  (void)test_tables().load("<empty>");
}

// Wrong magic and wrong size both make the table act as missing, with one
// line naming the file; neither ends the program.
TEST(TablebaseFiles, WrongMagicOrSizeActsAsMissing) {
  const std::string dir = ::testing::TempDir() + "/trelwick_tb_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/KQvK.rtbw", std::ios::binary) << std::string(1000016, '\x01');
  std::ofstream(dir + "/KRvK.rtbw", std::ios::binary) << std::string(1000000, '\x01');
  std::ofstream(dir + "/KBvK.rtbw", std::ios::binary);  // empty
  CaptureOutput capture;
  (void)test_tables().load(dir);
  capture.take();
  struct Case {
    const char* fen;
    const char* line;
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/KQ2k3 w - - 0 1", "/KQvK.rtbw has a wrong magic, treated as missing\n"},
      {"8/8/8/8/8/8/8/KR2k3 w - - 0 1", "/KRvK.rtbw has a wrong size, treated as missing\n"},
      {"8/8/8/8/8/8/8/KB2k3 w - - 0 1", "/KBvK.rtbw has a wrong size, treated as missing\n"},
  };
  for (const Case& c : cases) {
    const Tablebases::Entry e = test_tables().find(TestBoard(c.fen).board.material_key());
    ASSERT_NE(e.wdl, nullptr) << c.fen;
    EXPECT_EQ(test_tables().map_table(*e.wdl, Tablebases::FileKind::Wdl), nullptr);
    EXPECT_TRUE(e.wdl->ready);
    EXPECT_EQ(test_tables().map_table(*e.wdl, Tablebases::FileKind::Wdl), nullptr);
    EXPECT_EQ(capture.take(), "info string Tablebase file " + dir + c.line);         // once
    EXPECT_EQ(test_tables().map_table(*e.dtz, Tablebases::FileKind::Dtz), nullptr);  // no DTZ file
    EXPECT_EQ(capture.take(), "");  // missing files are not mentioned
  }
  (void)test_tables().load("<empty>");
  std::filesystem::remove_all(dir);
}

}  // namespace
