/*
 * Runs a match as a Slurm job array that shares one folder. run_slurm_match describes the match in
 * match.info, submits a script that starts this program once per task, and polls the tasks' game
 * files until they finish or leave the queue. In a task, array_task_pairs works out its share of
 * the pairs from match.info; combine_folder makes the tally from such a folder without submitting
 * anything. In both tallies the first record that settles the SPRT is the last one counted.
 */
#include "tools/match/slurm_array.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "base/clock.h"
#include "tools/lib/child_process.h"
#include "tools/match/match_results.h"

namespace fs = std::filesystem;

namespace Match {

namespace {

// The folder's description of its match, written before the array starts.
struct FolderInfo {
  // Stays 0 if match.info has no such line, which read_info then refuses.
  int tasks = 0;
  std::int64_t games = 0;
  std::vector<std::string> names;
  std::optional<Tools::SprtBounds> sprt;
};

// Writes the keys read_info looks for, one to a line, so the two must change together.
bool write_info(const std::string& dir, const Settings& s) {
  std::ofstream out(dir + "/match.info");
  out << "tasks " << s.slurm_tasks << "\ngames " << s.games << "\n";
  if (s.sprt)
    out << "sprt " << s.sprt->elo0 << ' ' << s.sprt->elo1 << ' ' << s.sprt->alpha << ' '
        << s.sprt->beta << "\n";
  for (const EngineSetup& e : s.engines) out << "name " << e.name << "\n";
  return static_cast<bool>(out);
}

bool read_info(const std::string& dir, FolderInfo& info, std::string& error) {
  std::ifstream in(dir + "/match.info");
  if (!in) {
    error = "no match.info in " + dir + ": not the folder of a Slurm match";
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "tasks") words >> info.tasks;
    if (key == "games") words >> info.games;
    if (key == "sprt") {
      Tools::SprtBounds b;
      words >> b.elo0 >> b.elo1 >> b.alpha >> b.beta;
      info.sprt = b;
    }
    // Skips "name " and keeps the rest of the line, since an engine's name may hold spaces.
    if (key == "name") info.names.push_back(line.substr(5));
  }
  // A count of 0 would also keep the loop in array_task_pairs from ever moving on, as it steps by
  // this number.
  if (info.tasks <= 0 || info.names.size() < 2) {
    error = dir + "/match.info is incomplete";
    return false;
  }
  return true;
}

// Single quotes for sh.
std::string shell_quoted(const std::string& word) {
  // Between single quotes sh takes everything literally except the quote itself. That one closes
  // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a Slurm command; its standard output, or nothing with ok false.
std::string run(const std::vector<std::string>& words, bool& ok) {
  Tools::ChildProcess child;
  std::string error, out, err;
  ok = false;
  if (!child.start({words[0], {words.begin() + 1, words.end()}}, error)) return "";
  child.close_input();
  // The command has a minute. After that the child is killed, but the loop goes on until read
  // reports the end, so output already written is still collected.
  const std::int64_t deadline = now_ms() + 60000;
  while (child.read(200, [&](Tools::ChildProcess::Stream s, std::string_view t) {
    (s == Tools::ChildProcess::Output ? out : err).append(t);
  }))
    if (now_ms() > deadline) child.kill();
  ok = child.wait() == 0;
  if (!ok && !err.empty()) std::cerr << words[0] << ": " << err;
  return out;
}

// Reads the lines the tasks added to their files since the last call.
class TaskFiles {
 public:
  TaskFiles(std::string dir, int tasks) : dir_(std::move(dir)), offsets_(tasks, 0) {}
  template <typename F>
  void read_new(F&& each) {
    for (std::size_t t = 0; t < offsets_.size(); ++t) {
      std::ifstream in(dir_ + "/task-" + std::to_string(t) + ".games", std::ios::binary);
      if (!in) continue;
      in.seekg(static_cast<std::streamoff>(offsets_[t]));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Only whole lines: a task may be writing one.
      const std::size_t end = text.rfind('\n');
      if (end == std::string::npos) continue;
      // With "one\ntwo\nthr" the last newline is at 7, so 8 bytes are taken and "thr" is read
      // again at the next call.
      offsets_[t] += end + 1;
      std::istringstream lines(text.substr(0, end + 1));
      for (std::string line; std::getline(lines, line);) {
        GameRecord r;
        // A line that does not parse is passed over for good, as the offset is already beyond it.
        if (GameRecord::from_line(line, r)) each(r);
      }
    }
  }
  int done() const {
    int n = 0;
    for (std::size_t t = 0; t < offsets_.size(); ++t)
      n += fs::exists(dir_ + "/task-" + std::to_string(t) + ".done");
    return n;
  }

 private:
  std::string dir_;
  // Per task, the bytes already handed on: 0 or a place just after a newline.
  std::vector<std::size_t> offsets_;
};

void write_outputs(const Settings& s, const std::string& dir, int tasks,
                   const MatchResults& results, const std::vector<GameRecord>& games) {
  if (!s.pgn.empty()) {
    std::ofstream out(s.pgn);
    for (int t = 0; t < tasks; ++t) {
      std::ifstream in(dir + "/task-" + std::to_string(t) + ".pgn");
      out << in.rdbuf();
    }
  }
  if (!s.json.empty()) std::ofstream(s.json) << results.json(s.sprt, games);
}

}  // namespace

bool array_task_pairs(const MatchPlan& plan, std::vector<std::int64_t>& pairs, int& task,
                      std::string& error) {
  FolderInfo info;
  if (!read_info(plan.settings.array_task_dir, info, error)) return false;
  const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
  if (!id || !*id) {
    error = "--array-task runs only as a task of a Slurm job array";
    return false;
  }
  task = std::atoi(id);
  // The range comes from match.info rather than from Slurm, so the shares stay the same when only
  // some of the tasks are submitted again.
  if (task < 0 || task >= info.tasks) {
    error = "array task " + std::string(id) + " is not one of the " + std::to_string(info.tasks);
    return false;
  }
  // In a match of 10 pairs, task 1 of 4 plays pairs 1, 5 and 9. Each pair falls to exactly one
  // task; a task numbered beyond the last pair gets none and still succeeds.
  for (std::int64_t p = task; p < plan.pairs(); p += info.tasks) pairs.push_back(p);
  return true;
}

int run_slurm_match(const Settings& s, int argc, char** argv, const std::atomic<bool>& stop) {
  std::string dir = s.slurm_dir;
  if (dir.empty()) dir = "trelwick-match-" + std::to_string(std::time(nullptr));
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The path goes into the script and to sbatch, so it must not depend on the current folder.
  dir = fs::absolute(dir).lexically_normal().string();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  // A used folder would bring its old games into this tally, and its old .done files would pass
  // for finished tasks.
  if (fs::exists(dir + "/match.info")) {
    std::cerr << "trelwick-match: " << dir << " already holds a match; give another --slurm-dir\n";
    return 1;
  }
  if (!write_info(dir, s)) {
    std::cerr << "trelwick-match: cannot write in " << dir << "\n";
    return 1;
  }
  // The tasks run this program with the same match, the seed fixed, in the
  // folder the match was started from.
  const std::string program = fs::read_symlink("/proc/self/exe", ec).string();
  // exec puts the program in the shell's place, so no shell stays between Slurm and the match.
  std::string command =
      "cd " + shell_quoted(fs::current_path().string()) + " && exec " + shell_quoted(program);
  for (const std::string& w : task_arguments(argc, argv)) command += " " + shell_quoted(w);
  // With seeds of their own the tasks could shuffle the openings differently, and their pairs
  // would no longer belong to one match.
  command += " --seed " + std::to_string(s.seed) + " --array-task " + shell_quoted(dir);
  {
    // The block closes the script, and so writes it out, before sbatch reads it.
    std::ofstream script(dir + "/task.sh");
    script << "#!/bin/sh\n" << command << "\n";
  }
  std::vector<std::string> sbatch = {"sbatch",
                                     "--parsable",
                                     "--array=0-" + std::to_string(s.slurm_tasks - 1),
                                     "--cpus-per-task=" + std::to_string(s.concurrency),
                                     "--job-name=trelwick-match",
                                     "--output=" + dir + "/task-%a.out"};
  // Split at blanks with no regard to quotes. These words must come before the script, because
  // sbatch passes whatever follows it to the script.
  std::istringstream extra(s.sbatch_args);
  for (std::string w; extra >> w;) sbatch.push_back(w);
  sbatch.push_back(dir + "/task.sh");
  bool ok = false;
  std::string job = run(sbatch, ok);
  // --parsable may add the cluster after a semicolon: "123;west" gives "123".
  job = job.substr(0, job.find_first_of(";\n"));
  if (!ok || job.empty()) {
    std::cerr << "trelwick-match: sbatch refused the array\n";
    return 1;
  }
  std::printf("Slurm job %s: %d tasks, results in %s\n", job.c_str(), s.slurm_tasks, dir.c_str());
  std::fflush(stdout);

  std::vector<std::string> names;
  for (const EngineSetup& e : s.engines) names.push_back(e.name);
  MatchResults results(names, s.games);
  std::vector<GameRecord> games;
  TaskFiles files(dir, s.slurm_tasks);
  bool decided = false, cancelled = false;
  // Counts one record. Those that results refuses, or that come after the verdict, are dropped
  // whole, which keeps the tally, `games` and the printed lines in step even when many arrive in
  // one poll.
  const auto take = [&](const GameRecord& r) {
    if (decided || !results.add(r)) return;
    games.push_back(r);
    if (!s.quiet) std::printf("%s\n", results.game_line(r, s.sprt).c_str());
    if (s.report_every && results.games() % s.report_every == 0) results.summary(std::cout, s.sprt);
    std::fflush(stdout);
    if (s.sprt && results.sprt_verdict(*s.sprt) != 0) decided = true;
  };
  // Ends when each task has its .done file, or when the queue was empty twice running. A failed
  // squeue sets the count back to 0, so a passing fault does not end the watch.
  for (int empty_polls = 0; empty_polls < 2;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    files.read_new(take);
    // `cancelled` keeps scancel from running at each poll. The loop goes on afterwards, so after a
    // stop the games still being written are counted.
    if ((decided || stop.load()) && !cancelled) {
      run({"scancel", job}, ok);
      cancelled = true;
    }
    if (files.done() == s.slurm_tasks) break;
    const std::string queued = run({"squeue", "-h", "-j", job, "-o", "%i"}, ok);
    empty_polls = ok && queued.find_first_not_of(" \n") == std::string::npos ? empty_polls + 1 : 0;
  }
  // Takes in lines written after the last poll's read.
  files.read_new(take);
  const int done = files.done();
  std::printf("\nFinished %lld games in %d tasks\n", static_cast<long long>(results.games()),
              s.slurm_tasks);
  results.summary(std::cout, s.sprt);
  write_outputs(s, dir, s.slurm_tasks, results, games);
  // After a cancel, unfinished tasks are expected and do not make the run fail.
  if (!cancelled && done < s.slurm_tasks) {
    std::fprintf(stderr,
                 "trelwick-match: %d of %d tasks did not finish (their output: %s/task-*.out)\n",
                 s.slurm_tasks - done, s.slurm_tasks, dir.c_str());
    return 1;
  }
  return 0;
}

int combine_folder(const Settings& s) {
  FolderInfo info;
  std::string error;
  if (!read_info(s.combine, info, error)) {
    std::cerr << "trelwick-match: " << error << "\n";
    return 1;
  }
  MatchResults results(info.names, info.games);
  std::vector<GameRecord> games;
  TaskFiles files(s.combine, info.tasks);
  // Bounds given on this command line replace those the match was started with.
  const std::optional<Tools::SprtBounds> sprt = s.sprt ? s.sprt : info.sprt;
  bool decided = false;
  files.read_new([&](const GameRecord& r) {
    if (decided || !results.add(r)) return;
    games.push_back(r);
    if (sprt && results.sprt_verdict(*sprt) != 0) decided = true;
  });
  std::printf("%lld games of %d tasks (%d finished) in %s\n",
              static_cast<long long>(results.games()), info.tasks, files.done(), s.combine.c_str());
  results.summary(std::cout, sprt);
  Settings out = s;
  out.sprt = sprt;
  write_outputs(out, s.combine, info.tasks, results, games);
  return 0;
}

}  // namespace Match
