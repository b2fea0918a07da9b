/*
 * Drives one engine process over UCI. start launches it and settles its options; new_game and
 * search then use that process and need a start that succeeded. Output is gathered in pending_ and
 * handed out line by line by read_line, on which both wait_for and search rest; closed_ records
 * that no more will come. Lines in both directions are kept for the report, up to the set number,
 * and go to the log when there is one.
 */
#include "tools/match/uci_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base/clock.h"

namespace Match {

namespace {

// The word after `key` in an info line, or empty.
std::string word_after(const std::vector<std::string>& words, const std::string& key) {
  // Ends one word early, so a key that comes last has no value and gives an empty text.
  for (std::size_t i = 0; i + 1 < words.size(); ++i)
    if (words[i] == key) return words[i + 1];
  return "";
}

bool to_int(const std::string& text, std::int64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  // The number must reach the end of the text: "12" passes, "12x" does not. `out` is written in
  // both cases and counts only on true.
  return *end == '\0';
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

UciLog::UciLog(const std::string& path) : out_(path), start_ms_(now_ms()) {}

void UciLog::line(const std::string& engine, const char* direction, const std::string& text) {
  // Keeps lines whole when several threads share the log.
  std::lock_guard<std::mutex> guard(lock_);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%10.3f ", static_cast<double>(now_ms() - start_ms_) / 1000);
  out_ << stamp << engine << ' ' << direction << ' ' << text << '\n';
}

const char* failure_name(Failure f) {
  switch (f) {
    case Failure::Time:
      return "time-loss";
    case Failure::Hang:
      return "hang";
    case Failure::Crash:
      return "crash";
    case Failure::Illegal:
      return "illegal";
    case Failure::StartFail:
      return "start-fail";
    case Failure::None:
      break;
  }
  return "none";
}

UciEngine::UciEngine(const EngineSetup& setup, const Settings& settings, UciLog* log)
    : setup_(setup), settings_(settings), log_(log), name_(setup.name) {}

bool UciEngine::send(const std::string& line) {
  // Noted before the write, so that the report also shows a line that could not be delivered.
  remember("> " + line);
  if (log_) log_->line(name_.empty() ? setup_.command : name_, ">", line);
  return process_ && process_->write(line + "\n");
}

void UciEngine::remember(const std::string& line) {
  if (settings_.last_lines <= 0) return;
  last_.push_back(line);
  while (last_.size() > static_cast<std::size_t>(settings_.last_lines)) last_.pop_front();
}

std::string UciEngine::last_lines() const {
  std::string text;
  for (const std::string& l : last_) text += "    " + l + "\n";
  return text;
}

// A negative deadline waits without end. Lines already in pending_ are handed out before the
// deadline or closed_ is looked at, so a reply that has been read is not lost to a timeout.
UciEngine::Read UciEngine::read_line(std::string& line, std::int64_t deadline_ms) {
  const auto sink = [this](Tools::ChildProcess::Stream stream, std::string_view text) {
    if (stream == Tools::ChildProcess::Output) {
      // A read may bring part of a line or several at once; the loop below does the cutting.
      pending_.append(text);
      return;
    }
    // Standard error only goes to the report and the log, line by line.
    pending_error_.append(text);
    for (std::size_t end; (end = pending_error_.find('\n')) != std::string::npos;) {
      const std::string l = pending_error_.substr(0, end);
      pending_error_.erase(0, end + 1);
      remember("(stderr) " + l);
      if (log_) log_->line(name_, "!", l);
    }
  };
  while (true) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      remember(line);
      if (log_) log_->line(name_, "<", line);
      return Read::Line;
    }
    if (closed_) return Read::Closed;
    const std::int64_t left = deadline_ms < 0 ? 1000 : deadline_ms - now_ms();
    if (deadline_ms >= 0 && left <= 0) return Read::Timeout;
    if (!process_->read(static_cast<int>(std::min<std::int64_t>(left, 1000)), sink)) {
      closed_ = true;
      // The added newline lets the next turn hand out this rest as a line; only the call after
      // that reports Closed.
      if (!pending_.empty()) pending_ += '\n';  // a last line without its end
    }
  }
}

bool UciEngine::wait_for(const std::string& word, std::int64_t timeout_ms, std::string& error) {
  // Set once for the whole wait, so an engine that keeps writing other lines cannot prolong it.
  const std::int64_t deadline = now_ms() + timeout_ms;
  for (std::string line;;) {
    switch (read_line(line, deadline)) {
      case Read::Timeout:
        error = "no " + word + " within " + std::to_string(timeout_ms) + " ms";
        return false;
      case Read::Closed:
        error = "the engine ended before " + word;
        return false;
      case Read::Line:
        break;
    }
    std::istringstream in(line);
    std::string first;
    in >> first;
    if (first == word) return true;
    if (first == "id") {
      std::string what;
      in >> what;
      if (what == "name") {
        std::getline(in >> std::ws, id_name_);
      }
    } else if (first == "option") {
      // "option name NAME type ...": the name may hold spaces.
      const std::size_t at = line.find(" name ");
      const std::size_t type = line.find(" type ");
      // In "option name Skill Level type spin" the finds give 6 and 23, so the name starts at 12
      // and has 23 - 6 - 6 = 11 characters. The last test rules out an empty name.
      if (at != std::string::npos && type != std::string::npos && type > at + 6)
        listed_options_.push_back(lowered(line.substr(at + 6, type - at - 6)));
    }
  }
}

bool UciEngine::start(std::string& error) {
  // start also serves to start again: the old process goes first, and its leftover output is
  // cleared so that it cannot pass for the new one's.
  stop_process();
  process_ = std::make_unique<Tools::ChildProcess>();
  pending_.clear();
  pending_error_.clear();
  closed_ = false;
  listed_options_.clear();
  // A program named with a relative path is found from dir= when given:
  // the child changes folder before it runs the program.
  const Tools::ProcessLaunch p{setup_.command, setup_.args, {}, setup_.directory};
  if (!process_->start(p, error)) return false;
  if (!send("uci") || !wait_for("uciok", settings_.uci_timeout_ms, error)) {
    error = setup_.command + ": " + error;
    return false;
  }
  // The setup's name comes first, then the engine's own, then the command. Once set, it stays the
  // same through later starts.
  if (name_.empty()) name_ = id_name_.empty() ? setup_.command : id_name_;
  const auto listed = [this](const std::string& n) {
    return std::find(listed_options_.begin(), listed_options_.end(), lowered(n)) !=
           listed_options_.end();
  };
  if (settings_.chess960) {
    // Unlike the options below, a missing UCI_Chess960 is an error: the two sides would not agree
    // on how castling is written.
    if (!listed("UCI_Chess960")) {
      error = name_ + " does not list the option UCI_Chess960";
      return false;
    }
    send("setoption name UCI_Chess960 value true");
  }
  for (const auto& [n, v] : setup_.options) {
    // Later starts of the same engine do not repeat the warning.
    if (!listed(n) && !warned_)
      std::fprintf(stderr, "trelwick-match: %s does not list the option \"%s\"; sent anyway\n",
                   name_.c_str(), n.c_str());
    send("setoption name " + n + " value " + v);
  }
  warned_ = true;
  // The engine answers isready only after it has dealt with the lines before it, so readyok means
  // the options are in place.
  if (!send("isready") || !wait_for("readyok", settings_.uci_timeout_ms, error)) {
    error = name_ + ": " + error;
    return false;
  }
  return true;
}

bool UciEngine::running() {
  int status = 0;
  return process_ && !closed_ && !process_->ended(status);
}

void UciEngine::stop_process() {
  if (!process_) return;
  if (running()) {
    send("quit");
    process_->close_input();
    // A moment to leave by itself, then the process group goes.
    const std::int64_t deadline = now_ms() + 200;
    int status = 0;
    // Output is still read during the wait, since an engine stuck on a full pipe could not leave.
    // Slices of 20 ms let the loop notice the end early.
    while (!process_->ended(status) && now_ms() < deadline) {
      std::string line;
      if (read_line(line, std::min(deadline, now_ms() + 20)) == Read::Closed) break;
    }
  }
  process_.reset();
}

bool UciEngine::new_game() {
  std::string error;
  // Waiting for readyok keeps the clean-up for a new game out of the first move's time.
  return send("ucinewgame") && send("isready") &&
         wait_for("readyok", settings_.uci_timeout_ms, error);
}

SearchReply UciEngine::search(const std::string& position, const std::string& go,
                              std::int64_t limit_ms) {
  SearchReply reply;
  send(position);
  const std::int64_t start = now_ms();
  if (!send(go)) {
    reply.failure = Failure::Crash;
    return reply;
  }
  // With a limit there are two stages: "stop" at the limit, then stop_grace_ms more. At 500 ms and
  // a grace of 1000, a silent engine counts as hung after about 1500 ms. A negative limit has one
  // stage, the hang timeout, and no "stop".
  std::int64_t deadline = limit_ms < 0 ? start + settings_.hang_timeout_ms : start + limit_ms;
  bool stopped = false;
  for (std::string line;;) {
    const Read r = read_line(line, deadline);
    if (r == Read::Closed) {
      reply.failure = Failure::Crash;
      return reply;
    }
    if (r == Read::Timeout) {
      if (stopped || limit_ms < 0) {
        reply.failure = Failure::Hang;
        process_->kill();
        // Makes running() false at once, without waiting for the killed process to be collected.
        closed_ = true;
        return reply;
      }
      send("stop");
      stopped = true;
      deadline = now_ms() + settings_.stop_grace_ms;
      continue;
    }
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) continue;
    if (words[0] == "bestmove") {
      // A move that comes after "stop" is returned like any other, with no failure set here;
      // elapsed_ms tells the caller how long it took.
      reply.elapsed_ms = now_ms() - start;
      reply.move = words.size() > 1 ? words[1] : "";
      return reply;
    }
    // "info string" is free text: its words are not figures.
    if (words[0] != "info" || (words.size() > 1 && words[1] == "string")) continue;
    std::int64_t v = 0;
    if (to_int(word_after(words, "depth"), v)) reply.depth = static_cast<int>(v);
    if (to_int(word_after(words, "nps"), v)) reply.nps = v;
    // Depth and speed are taken from any line, the score only from the first variation or from
    // lines without multipv. Later lines overwrite earlier ones, so the last score before bestmove
    // stands.
    if (to_int(word_after(words, "multipv"), v) && v != 1) continue;
    const std::string score = word_after(words, "score");
    if (score == "cp" && to_int(word_after(words, "cp"), v)) {
      reply.has_score = true, reply.mate = false, reply.score_cp = static_cast<int>(v);
    } else if (score == "mate" && to_int(word_after(words, "mate"), v)) {
      reply.has_score = true, reply.mate = true, reply.mate_moves = static_cast<int>(v);
      // Puts mates on the centipawn scale, a nearer one further out: mate 3 gives 99997, mate -3
      // gives -99997, and mate 0, already mated, -100000.
      reply.score_cp = v > 0 ? 100000 - static_cast<int>(v) : -100000 - static_cast<int>(v);
    }
  }
}

}  // namespace Match
