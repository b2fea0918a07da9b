// Small helpers shared by the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/notation.h"
#include "evaluation/eval_caches.h"
#include "evaluation/network/network.h"
#include "shell/console.h"

// Passes the bitbase construction took at start-up of the tests.
extern int kpk_passes;

class Engine;
namespace Tablebases {
class Registry;
}

// The engine the tests share, made once before any test runs, as the
// program makes its one: the defaults, but the network off (tests that want
// it turn it on). Tests that need engines of their own make them.
Engine& test_engine();
// Its tablebases and the network it uses (null: off).
Tablebases::Registry& test_tables();
const Eval::NNUE::Network* test_network();

// A board with its own state list, owner and evaluation caches.
struct TestBoard {
  explicit TestBoard(const std::string& fen, bool chess960 = false) {
    caches().attach(owner);
    board.set_from_fen(fen, chess960, states->root(), states->before_root(), &owner);
  }
  // Plays moves given as protocol text; fails the test on an illegal one.
  TestBoard& play(std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      Move m = parse_move(board, text);
      if (m == MoveNone) throw std::runtime_error(std::string("illegal move ") + text);
      board.play_move(m, *states->push());
    }
    return *this;
  }

  // One set of caches shared by all test boards, as one worker would.
  static EvalCaches& caches() {
    static EvalCaches shared;
    return shared;
  }

  std::unique_ptr<BoardStateList> states = std::make_unique<BoardStateList>();
  EvalOwner owner;
  Board board;
};

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* KiwipeteFen =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A file of the small data committed under tests/data.
std::string test_data_path(const std::string& relative);
// The 3- and 4-piece Syzygy tables committed with the tests.
std::string small_syzygy_dir();
// The directory of the 5-piece tables, which are too large to commit: the one
// named by TRELWICK_SYZYGY_5, else ../shared/data/syzygy. Empty when it does
// not hold `file`; five_piece_missing then says what a skip lacks.
std::string five_piece_syzygy_dir(const std::string& file);
std::string five_piece_missing(const std::string& file);

// The engine as a child process in a timed conversation: what it wrote
// (standard output and error in the order they came, and standard error
// alone), its exit status (-1 when it died of a signal) and whether it had
// to be killed at the deadline.
struct Session {
  std::string out;
  std::string err;
  int status = -1;
  int signal = 0;  // the signal that ended it, if one did
  bool hung = false;
};

// The engine the conversations run: this build's, or the one named by
// TRELWICK_TEST_ENGINE (such as the WebAssembly build's command-line wrapper).
std::string engine_program();

// What to run and what to send. The script's lines are sent one by one,
// except:
//   "wait N"      pauses N ms;
//   "await TEXT"  pauses until TEXT appears in the output after what the last
//                 await matched (so two "await bestmove" wait for two moves);
//   "partial TEXT" sends TEXT without a line feed.
// After the last line standard input is closed, which acts as "quit".
struct Conversation {
  std::vector<std::string> script;
  std::vector<std::string> args = {};  // command-line words after the program
  std::vector<std::string> env = {};   // NAME=VALUE, added to the tests' environment
  // The program, looked up in the PATH of `env` (else the tests') when it
  // has no '/'; the engine sees it as given, as from a shell.
  std::string program = engine_program();
  std::string directory = {};  // the working directory; empty: the tests'
  std::int64_t deadline_ms = 60000;
  bool close_output = false;  // standard output is closed from the start (a GUI gone)
};
Session converse(const Conversation& conversation);
Session converse(const std::vector<std::string>& script, const std::vector<std::string>& args = {},
                 std::int64_t deadline_ms = 60000);

// A position of a tablebase signature such as "KRPvKR": White's pieces on
// the second rank, Black's on the seventh.
std::string signature_fen(const std::string& signature);

// Seeded random games from each start (FEN, Chess960), `games` of at most
// `plies` plies each, with captures, promotions, castling and null moves
// favoured. After about one ply in three `visit` gets the board and the
// evaluation state of its game (so that accumulator walks of several plies
// happen between visits); it returns false to end the walk. Returns the
// number of visits.
int walk_random_games(const std::vector<std::pair<const char*, bool>>& starts, int games, int plies,
                      unsigned seed, const std::function<bool(const Board&, EvalOwner&)>& visit);

// A network read from the bytes of a file; null when they fail the checks.
std::unique_ptr<const Eval::NNUE::Network> network_from_bytes(const std::string& bytes);

// The evaluation uses the given network while this lives; then the network
// is off again and "EvalFile" the default, as the tests start.
struct NetworkInUse {
  explicit NetworkInUse(std::unique_ptr<const Eval::NNUE::Network> network);
  ~NetworkInUse();
};

// Collects what is written to standard output while it lives.
class CaptureOutput {
 public:
  CaptureOutput() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CaptureOutput() { std::cout.rdbuf(saved_); }
  // Replies are written under the console lock, possibly by a searching worker.
  std::string take() {
    std::lock_guard<std::mutex> guard(console_lock);
    std::string s = buffer_.str();
    buffer_.str("");
    return s;
  }

 private:
  std::ostringstream buffer_;
  std::streambuf* saved_;
};
