// One UCI engine of a match as a child process: the handshake, a new game,
// and a search with a deadline, telling a move from a crash or a hang.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/lib/child_process.h"
#include "tools/match/match_settings.h"

namespace Match {

// Every line sent to and read from the engines, with the time and engine.
class UciLog {
 public:
  explicit UciLog(const std::string& path);
  bool open() const { return out_.is_open(); }
  void line(const std::string& engine, const char* direction, const std::string& text);

 private:
  std::mutex lock_;
  std::ofstream out_;
  std::int64_t start_ms_;
};

enum class Failure { None, Time, Hang, Crash, Illegal, StartFail };
const char* failure_name(Failure f);  // "time-loss", "hang", ...

struct SearchReply {
  Failure failure = Failure::None;
  std::string move;             // bestmove's text
  std::int64_t elapsed_ms = 0;  // from sending go to reading bestmove
  bool has_score = false;
  int score_cp = 0;  // mate scores as +-(100000 - plies)
  bool mate = false;
  int mate_moves = 0;
  int depth = 0;
  std::int64_t nps = 0;
};

class UciEngine {
 public:
  UciEngine(const EngineSetup& setup, const Settings& settings, UciLog* log);
  ~UciEngine() { stop_process(); }
  void rename(const std::string& name) { name_ = name; }

  // Starts the process and runs the handshake up to readyok, sending the
  // options (and UCI_Chess960 where asked); false with the reason.
  bool start(std::string& error);
  bool running();
  void stop_process();

  // ucinewgame and isready; false when the engine does not answer.
  bool new_game();
  // Sends the position and go; waits for bestmove until `limit_ms` after go
  // (no limit if negative), then "stop" and `stop_grace_ms` more. A move
  // read after the limit is still returned: the caller judges the time.
  SearchReply search(const std::string& position, const std::string& go, std::int64_t limit_ms);

  const std::string& name() const { return name_; }
  const std::string& id_name() const { return id_name_; }
  // The engine's last lines (standard output and error) for a report.
  std::string last_lines() const;
  const EngineSetup& setup() const { return setup_; }

 private:
  enum class Read { Line, Timeout, Closed };
  Read read_line(std::string& line, std::int64_t deadline_ms);
  bool send(const std::string& line);
  bool wait_for(const std::string& word, std::int64_t timeout_ms, std::string& error);
  void remember(const std::string& line);

  EngineSetup setup_;
  const Settings& settings_;
  UciLog* log_;
  std::unique_ptr<Tools::ChildProcess> process_;
  std::string pending_, pending_error_;
  std::deque<std::string> last_;
  std::vector<std::string> listed_options_;
  std::string name_, id_name_;
  bool closed_ = false;
  bool warned_ = false;  // unlisted options are named once, not at every restart
};

}  // namespace Match
