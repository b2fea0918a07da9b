/*
 * Joins the parts of one engine and puts their replies through one gate. The constructor only
 * fills the option table; `start` then runs the option handlers, which call back into this object
 * to create the workers, size the table and load the rest. Replies meet in `reply`, which logs
 * each one before handing it to the sink. `reply_last` closes that gate for good, which is how a
 * failed `check_network` has the last word.
 */
#include "shell/engine.h"

#include "shell/console.h"

Engine::Engine(ReplySink sink, std::string program_directory)
    : sink_(sink ? std::move(sink) : ReplySink(write_reply)),
      reporter_([this](std::string_view text) { reply(text); }),
      network_(std::move(program_directory)),
      pool_(table_, tablebases_) {
  create_options(options_, this);
  tablebases_.on_damaged([this](const std::string& path, const std::string& problem) {
    reply("info string Tablebase file " + path + " " + problem + ", treated as missing");
  });
}

Engine::~Engine() {
  pool_.stop = true;
  (void)pool_.resize(0);
}

Status Engine::start() {
  // Only an empty pool fails the start, with the status that `resize_pool` kept when the "Threads"
  // handler ran.
  put_options_into_effect(options_);
  // Without one search thread nothing can be searched.
  if (!pool_.size()) return no_workers_;
  return Status::ok();
}

bool Engine::resize_pool(std::size_t n) {
  if (!Platform::HasThreads && n > 1) {
    reply("info string Threads " + std::to_string(n) +
          ": this build has no threads (the page is not cross-origin isolated), so it "
          "searches with one");
    n = 1;
  }
  const Status resized = pool_.resize(n);
  if (!pool_.size()) {
    no_workers_ = resized;  // for the start, which ends on it
    return false;
  }
  // A new number of workers starts from an empty table, as from new histories.
  table_.clear(static_cast<int>(pool_.size()));
  // The pool has workers here, either the n asked for or the earlier ones. On false,
  // `OptionEntry::assign` puts the previous "Threads" text back.
  if (resized) return true;
  reply("info string Could not start " + std::to_string(n) + " search threads (" +
        resized.message() + "); keeping " + std::to_string(pool_.size()));
  return false;
}

void Engine::reply(std::string_view text) {
  std::lock_guard<std::mutex> guard(reply_lock_);
  if (closed_) return;
  log_.output(text);
  sink_(text);
}

void Engine::reply_last(std::string_view text) {
  std::lock_guard<std::mutex> guard(reply_lock_);
  if (closed_) return;
  log_.output(text);
  sink_(text);
  // Set under the same lock that sent the line, so no other thread's reply can slip in after it.
  closed_ = true;
}

void Engine::clear_for_new_game() {
  pool_.wait_idle();
  pool_.available_nodes = 0;
  table_.clear(static_cast<int>(pool_.size()));
  pool_.reset_all();
  load_tablebases(std::string(tablebases_.paths()));  // a copy: loading replaces it
}

void Engine::load_tablebases(const std::string& paths) {
  if (const std::optional<int> found = tablebases_.load(paths))
    reply("info string Found " + std::to_string(*found) + " tablebases");
}

Status Engine::check_network() {
  const Status status = network_.check();
  if (!status) {
    // The workers are idle: a search or "eval" is about to start.
    for (const std::string& line : status.lines()) reply("info string ERROR: " + line);
    reply_last("info string ERROR: The engine will be terminated now.");
    return status;
  }
  reply(network_.enabled()
            ? "info string NNUE evaluation using " + network_.chosen_name() + " enabled"
            : std::string("info string classical evaluation enabled"));
  return status;
}
