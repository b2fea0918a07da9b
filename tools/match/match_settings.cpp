/*
 * Turns the command line into Settings, and prints the help text or ends the program with code 2
 * on bad input. parse_command_line first reads the words in one pass, keeping the keys of --engine
 * and --each unapplied, then builds each engine from the common limits, the --each keys and its
 * own keys, in that order. The small readers at the top check a whole text and its range, so the
 * values stored have passed their limits. Two further functions filter the same arguments: one for
 * the tasks of a Slurm array, one for telling whether two command lines describe the same match.
 */
#include "tools/match/match_settings.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include "shell/engine_info.h"

namespace Match {

namespace {

// The text is kept apart from the parser, so a changed default must be changed in both places,
// such as the 20 and 100000 games filled in at the end of parse_command_line. --array-task is
// parsed but not listed here.
constexpr const char* Usage =
    R"(Usage: trelwick-match --engine cmd=PROG [KEY=VALUE...] --engine cmd=PROG [KEY=VALUE...] [options]

Plays UCI engines against each other: game pairs on the same opening with
colours swapped. With more than two engines, the first plays a gauntlet
against each of the others. Prints a line per game and a summary with
W/D/L, Elo with 95 % error bars (trinomial and pentanomial), LOS, forfeits.

Engines
  --engine KEY=VALUE...   one engine (give two or more). Keys:
      cmd=PROG            program to run (relative to dir= if given, else to
                          the current folder; a bare name is looked up in PATH)
      arg=ARG             one command-line argument (repeatable)
      args="A B"          several arguments, split on spaces
      dir=DIR             working folder of the engine
      name=NAME           name in reports and PGN (default: the engine's id name)
      option.NAME=VALUE   UCI option, e.g. option.Hash=16 option."Use NNUE"=false
      tc=, nodes=, depth=, movetime=   search limits for this engine only
  --each KEY=VALUE...     keys applied to every engine (an engine's own win)

Search limits (for every engine; nodes or depth may be combined with a clock)
  --tc TC                 time control in seconds: 10+0.1 (base+increment),
                          40/60 (60 s per 40 moves), 40/60+0.5, 1:30+1
  --nodes N               go nodes N
  --depth N               go depth N
  --movetime T            go movetime, T in seconds (0.5) or ms (500ms)
  --time-margin MS        overstep of the clock (or movetime) forgiven per move
                          before a time forfeit, in ms [50]
  --hang-timeout SECONDS  without a clock: longest wait for a bestmove before
                          the engine counts as hung [60]
  --stop-grace MS         after a time-out, how long to wait (ms) for bestmove
                          after "stop" before the engine is killed as hung [1000]
  --uci-timeout SECONDS   wait for uciok / readyok [10]

Games and openings
  --games N               games per pairing (rounded up to even) [20;
                          with --sprt: 100000, the SPRT usually stops first]
  --concurrency N         games played at the same time [1]
  --openings FILE         EPD/FEN lines (one position per line, # comments) or
                          a .pgn file (its moves are played as book moves).
                          Each opening is played twice, colours swapped.
                          Default: the standard start position
  --format epd|pgn        format of --openings [by file extension]
  --order sequential|random   order of openings [sequential]
  --seed N                seed for --order random and Chess960 [time-based;
                          printed so a run can be repeated]
  --opening-start N       begin with opening number N (1-based) [1]
  --chess960              Chess960: sends UCI_Chess960=true (engines must list
                          it), castling as king-takes-rook (e1h1). Without
                          --openings, start positions are drawn from all 960
  --castling-fen shredder|xfen   castling field of FENs sent in Chess960 [shredder]
  --restart               fresh engine processes for every game (default: keep
                          them and send ucinewgame; a crashed one is restarted)

Adjudication (scores as reported by the engines, centipawns; off unless given)
  --draw movenumber=K movecount=M score=D
                          draw when both engines report |score| <= D for M
                          consecutive moves each, after K full moves [40 8 10]
  --resign movecount=M score=R [twosided=true|false]
                          win when the loser reports <= -R and (twosided,
                          default) the winner >= +R for M consecutive moves
                          each [3 600 true]
  --max-moves N           draw after N full moves
  --syzygy DIR[:DIR...]   Syzygy tablebases: a position they hold (without
                          castling rights) ends with their result

SPRT (two engines; the first is the one tested)
  --sprt elo0=E0 elo1=E1 [alpha=0.05] [beta=0.05]
                          pentanomial GSPRT on logistic Elo; stops when the
                          log-likelihood ratio leaves (ln(b/(1-a)), ln((1-b)/a))

Output
  --pgn FILE              write games as PGN (overwritten at start, unless
                          a match is resumed)
  --resume FILE           keep each finished game in FILE; when FILE holds
                          games of the same match (cut off earlier), count
                          them and play only the pairs missing. --games,
                          --concurrency, the outputs may change; the seed
                          is the file's
  --no-pgn-comments       no {score/depth time} comments after moves
  --json FILE             write the summary and game list as JSON at the end
  --log FILE              log every UCI line sent and received
  --event NAME            PGN Event tag [match]
  --report-every N        print the full statistics every N games [0 = only at end]
  --last-lines N          engine lines shown when an engine fails [10]
  --quiet                 no line per game, summary only
  --help, --version

Slurm (on an existing cluster)
  --slurm TASKS           submit the match as a job array of TASKS tasks, each
                          playing every TASKS-th pair, --concurrency games at
                          a time; follow them and combine their results (an
                          SPRT cancels the array at a bound)
  --slurm-dir DIR         folder every node sees, for the tasks' results
                          [trelwick-match-<time> in the current folder]
  --sbatch "ARGS"         more sbatch arguments, e.g. "--partition=long --time=600"
  --combine DIR           the combined result of the tasks of a Slurm run in DIR

Failures: an engine that crashes, hangs, oversteps its time or plays an
illegal move (or wrongly written castling) loses that game; the report shows
its last lines and the match goes on with a restarted engine.
Exit code: 0 done, 1 error, 2 bad usage, 130 interrupted (Ctrl-C: finished
games are summarized and written).
)";

// Being noreturn, it lets callers go on as if their check had passed, and lets read_bool end
// without a return. std::exit does not unwind the stack, so destructors of the callers' local
// objects do not run.
[[noreturn]] void fail(const std::string& why) {
  std::cerr << "trelwick-match: " << why << "\n(trelwick-match --help lists the options)\n";
  std::exit(2);
}

// The whole text must be the number: "12x" stops before the end and is refused, and so are an
// empty text, a leading space or plus sign, and a value too large for 64 bits.
bool read_integer(const std::string& text, std::int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Both bounds are included. Since a value out of range ends the program, callers may cast the
// result to int as long as their `max` fits one.
std::int64_t integer(const std::string& what, const std::string& text, std::int64_t min,
                     std::int64_t max) {
  std::int64_t v = 0;
  if (!read_integer(text, v) || v < min || v > max)
    fail(what + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
         ", not \"" + text + "\"");
  return v;
}

// strtod stops at the first character it can't use, so *end must be the final null. An empty text
// would pass that test and needs its own; isfinite turns away "inf", "nan" and numbers that
// overflow.
bool read_real(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(out);
}

double real(const std::string& what, const std::string& text) {
  double v = 0;
  if (!read_real(text, v)) fail(what + " wants a number, not \"" + text + "\"");
  return v;
}

// Rounds to the nearest millisecond, so "0.1" gives 100 and "0.0004" gives 0. Zero is let through
// because an increment may be 0; parse_tc and parse_movetime test for it where a time must be
// positive.
std::int64_t seconds_to_ms(const std::string& what, const std::string& text) {
  double s = 0;
  if (!read_real(text, s) || s < 0 || s > 1e7) fail("bad time \"" + text + "\" in " + what);
  return std::llround(s * 1000);
}

// "10+0.1", "40/60", "40/60+0.5", "1:30+1".
void parse_tc(const std::string& text, SearchLimits& limits) {
  std::string rest = text;
  // Cleared because `limits` may already hold an earlier time control: after 40/60 from --each, an
  // engine's own tc=10 must not keep the 40 moves.
  limits.moves_per_period = 0;
  // The parts are cut off from the left, moves first: "40/60+0.5" gives 40 moves and leaves
  // "60+0.5", which becomes 60000 ms and an increment of 500 ms.
  if (const std::size_t slash = rest.find('/'); slash != std::string::npos) {
    limits.moves_per_period =
        static_cast<int>(integer("the moves of a time control", rest.substr(0, slash), 1, 1000));
    rest = rest.substr(slash + 1);
  }
  // The "0" makes a control without a plus sign overwrite an increment set earlier.
  std::string base = rest, increment = "0";
  if (const std::size_t plus = rest.find('+'); plus != std::string::npos) {
    base = rest.substr(0, plus);
    increment = rest.substr(plus + 1);
  }
  // For "1:30+1" the base is "1:30": 60000 ms from the minutes plus 30000 ms from the rest, 90000
  // in all. Only the first colon is split off, so hours as in "1:00:00" leave "00:00", which is
  // refused as a number.
  std::int64_t minutes_ms = 0;
  if (const std::size_t colon = base.find(':'); colon != std::string::npos) {
    minutes_ms = integer("the minutes of a time control", base.substr(0, colon), 0, 100000) * 60000;
    base = base.substr(colon + 1);
  }
  limits.clock = true;
  limits.base_ms = minutes_ms + seconds_to_ms("--tc " + text, base);
  limits.increment_ms = seconds_to_ms("--tc " + text, increment);
  // An increment alone is not enough: "0+1" is refused.
  if (limits.base_ms <= 0) fail("the time control \"" + text + "\" gives no time");
}

// The suffix decides the unit: "500ms" and "0.5" both give 500. With "ms" the number must be
// whole; a bare "ms" is too short for that branch and fails as a number of seconds.
std::int64_t parse_movetime(const std::string& text) {
  if (text.size() > 2 && text.ends_with("ms"))
    return integer("--movetime", text.substr(0, text.size() - 2), 1, std::int64_t{1} << 40);
  const std::int64_t ms = seconds_to_ms("--movetime", text);
  if (ms <= 0) fail("--movetime wants a time above 0");
  return ms;
}

// Keys of --engine and --each, applied in order (so later keys win).
using Keys = std::vector<std::pair<std::string, std::string>>;

// Called twice per engine, first with the --each keys and then with its own, so it must overwrite
// what is already set. `each` changes nothing but the wording of the error.
void apply_keys(const Keys& keys, EngineSetup& e, bool each) {
  for (const auto& [key, value] : keys) {
    if (key == "cmd") {
      e.command = value;
    } else if (key == "arg") {
      // Arguments add up instead of replacing each other, so those from --each come before the
      // engine's own on its command line.
      e.args.push_back(value);
    } else if (key == "args") {
      // Splits on white space and knows no quotes; an argument that contains a space has to come
      // through arg=.
      std::istringstream words(value);
      for (std::string w; words >> w;) e.args.push_back(w);
    } else if (key == "dir") {
      e.directory = value;
    } else if (key == "name") {
      e.name = value;
    } else if (key.rfind("option.", 0) == 0 && key.size() > 7) {
      // A repeated option takes the new value but keeps its place in the list: option.Hash=16 from
      // --each, then the engine's option.Hash=64, leaves one entry with 64. Names are compared
      // exactly, so "hash" would be a second entry.
      const std::string name = key.substr(7);
      bool replaced = false;
      for (auto& [n, v] : e.options)
        if (n == name) v = value, replaced = true;
      if (!replaced) e.options.emplace_back(name, value);
    } else if (key == "tc") {
      // Replaces the clock fields and leaves nodes, depth and movetime as they were, so a common
      // --nodes still holds beside an engine's own tc=.
      parse_tc(value, e.limits);
    } else if (key == "nodes") {
      e.limits.nodes = integer("nodes=", value, 1, std::int64_t{1} << 50);
    } else if (key == "depth") {
      e.limits.depth = static_cast<int>(integer("depth=", value, 1, 1000));
    } else if (key == "movetime") {
      e.limits.movetime_ms = parse_movetime(value);
    } else {
      fail("unknown engine key \"" + key + "\"" + (each ? " in --each" : ""));
    }
  }
}

// KEY=VALUE words after an option, up to the next option.
Keys take_keys(int argc, char** argv, int& i, const std::string& option) {
  // Leaves `i` on the last word taken, and the ++i of the caller's loop then moves to the next
  // option. A word that starts with "--" ends the list, so a key can't start that way.
  Keys keys;
  while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
    const std::string word = argv[++i];
    // Splits at the first equals sign, so the value may hold more of them: "option.X=a=b" sets X
    // to "a=b". An empty value is accepted, an empty key is not.
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0)
      fail(option + " wants KEY=VALUE words, not \"" + word + "\"");
    keys.emplace_back(word.substr(0, eq), word.substr(eq + 1));
  }
  if (keys.empty()) fail(option + " wants KEY=VALUE words");
  return keys;
}

bool read_bool(const std::string& text, const std::string& what) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  fail(what + " wants true or false, not \"" + text + "\"");
}

}  // namespace

// Writes the limits that are set, separated by spaces, with times in seconds: a base of 90000 ms,
// an increment of 1000 ms and 5000 nodes give "tc=90+1 nodes=5000". A clock entered as 1:30+1
// therefore comes back without its minutes.
std::string SearchLimits::text() const {
  std::ostringstream out;
  const auto seconds = [](std::int64_t ms) {
    std::ostringstream s;
    s << ms / 1000.0;
    return s.str();
  };
  if (clock) {
    out << "tc=";
    if (moves_per_period) out << moves_per_period << "/";
    out << seconds(base_ms);
    if (increment_ms) out << "+" << seconds(increment_ms);
  }
  // tellp() is 0 while nothing has been written, so the separating space appears only after an
  // earlier limit.
  if (nodes) out << (out.tellp() ? " " : "") << "nodes=" << nodes;
  if (depth) out << (out.tellp() ? " " : "") << "depth=" << depth;
  if (movetime_ms) out << (out.tellp() ? " " : "") << "movetime=" << seconds(movetime_ms);
  return out.str();
}

// Options may come in any order, and for one with a single value the last use wins. Bad input does
// not return to the caller, it exits through fail.
Settings parse_command_line(int argc, char** argv) {
  Settings s;
  // Held back until the loop is over, because an --each or --tc that follows an --engine must
  // still reach that engine.
  std::vector<Keys> engine_keys;
  Keys each;
  SearchLimits common;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Moves `i` on, so it must be called once per option. Unlike take_keys it accepts a word that
    // starts with "--", which --sbatch needs for a value like "--partition=long".
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(option + " wants a value");
      return argv[++i];
    };
    if (option == "--help" || option == "-h") {
      std::cout << Usage;
      std::exit(0);
    } else if (option == "--version") {
      std::cout << "trelwick-match of " << identity_text(false) << "\n";
      std::exit(0);
    } else if (option == "--engine") {
      engine_keys.push_back(take_keys(argc, argv, i, option));
    } else if (option == "--each") {
      const Keys keys = take_keys(argc, argv, i, option);
      // Several --each lists are joined in order, so for keys that replace a value the later one
      // wins.
      each.insert(each.end(), keys.begin(), keys.end());
    } else if (option == "--tc") {
      parse_tc(value(), common);
    } else if (option == "--nodes") {
      common.nodes = integer(option, value(), 1, std::int64_t{1} << 50);
    } else if (option == "--depth") {
      common.depth = static_cast<int>(integer(option, value(), 1, 1000));
    } else if (option == "--movetime") {
      common.movetime_ms = parse_movetime(value());
    } else if (option == "--time-margin") {
      s.time_margin_ms = integer(option, value(), 0, 3600000);
    } else if (option == "--hang-timeout") {
      s.hang_timeout_ms = seconds_to_ms(option, value());
    } else if (option == "--stop-grace") {
      s.stop_grace_ms = integer(option, value(), 0, 3600000);
    } else if (option == "--uci-timeout") {
      s.uci_timeout_ms = seconds_to_ms(option, value());
    } else if (option == "--games") {
      s.games = static_cast<int>(integer(option, value(), 1, 100000000));
    } else if (option == "--concurrency") {
      s.concurrency = static_cast<int>(integer(option, value(), 1, 1024));
    } else if (option == "--openings") {
      s.openings = value();
    } else if (option == "--format") {
      s.format = value();
      if (s.format != "epd" && s.format != "pgn") fail("--format wants epd or pgn");
    } else if (option == "--order") {
      const std::string order = value();
      if (order != "sequential" && order != "random") fail("--order wants sequential or random");
      s.random_order = order == "random";
    } else if (option == "--seed") {
      const std::string text = value();
      // Read here and not through integer(), whose signed result would cut off the upper half of
      // the 64-bit seeds.
      std::uint64_t seed = 0;
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
      if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        fail("--seed wants a whole number, not \"" + text + "\"");
      s.seed = seed;
      // A separate flag, since 0 is a seed like any other and can't stand for "not given".
      s.seed_given = true;
    } else if (option == "--opening-start") {
      s.opening_start = static_cast<int>(integer(option, value(), 1, 100000000));
    } else if (option == "--chess960") {
      s.chess960 = true;
    } else if (option == "--castling-fen") {
      const std::string kind = value();
      if (kind != "shredder" && kind != "xfen") fail("--castling-fen wants shredder or xfen");
      s.xfen = kind == "xfen";
    } else if (option == "--restart") {
      s.restart = true;
    } else if (option == "--draw") {
      // Naming the option turns the rule on; keys left out keep the values Settings starts with.
      // take_keys still wants at least one key.
      s.adjudication.draw = true;
      for (const auto& [k, v] : take_keys(argc, argv, i, option)) {
        if (k == "movenumber")
          s.adjudication.draw_move_number = static_cast<int>(integer("movenumber=", v, 0, 10000));
        else if (k == "movecount")
          s.adjudication.draw_move_count = static_cast<int>(integer("movecount=", v, 1, 10000));
        else if (k == "score")
          s.adjudication.draw_score = static_cast<int>(integer("score=", v, 0, 100000));
        else
          fail("unknown --draw key \"" + k + "\"");
      }
    } else if (option == "--resign") {
      s.adjudication.resign = true;
      for (const auto& [k, v] : take_keys(argc, argv, i, option)) {
        if (k == "movecount")
          s.adjudication.resign_move_count = static_cast<int>(integer("movecount=", v, 1, 10000));
        else if (k == "score")
          s.adjudication.resign_score = static_cast<int>(integer("score=", v, 1, 100000));
        else if (k == "twosided")
          s.adjudication.resign_two_sided = read_bool(v, "twosided=");
        else
          fail("unknown --resign key \"" + k + "\"");
      }
    } else if (option == "--max-moves") {
      s.adjudication.max_moves = static_cast<int>(integer(option, value(), 1, 100000));
    } else if (option == "--syzygy") {
      s.adjudication.syzygy = value();
    } else if (option == "--sprt") {
      Tools::SprtBounds b;
      // The flags record that both bounds were given; a test for 0 would not do, since elo0=0 is a
      // normal choice.
      bool elo0 = false, elo1 = false;
      for (const auto& [k, v] : take_keys(argc, argv, i, option)) {
        if (k == "elo0")
          b.elo0 = real("elo0=", v), elo0 = true;
        else if (k == "elo1")
          b.elo1 = real("elo1=", v), elo1 = true;
        else if (k == "alpha")
          b.alpha = real("alpha=", v);
        else if (k == "beta")
          b.beta = real("beta=", v);
        else
          fail("unknown --sprt key \"" + k + "\"");
      }
      if (!elo0 || !elo1) fail("--sprt wants elo0= and elo1=");
      if (b.elo1 <= b.elo0) fail("--sprt wants elo1 above elo0");
      // Below 0.5 the lower limit ln(beta/(1-alpha)) is negative and the upper ln((1-beta)/alpha)
      // positive, so a ratio of 0 lies between them. With 0.05 for both they are about -2.94 and
      // 2.94. Written as a negated "and", the test would refuse a NaN too.
      if (!(b.alpha > 0 && b.alpha < 0.5 && b.beta > 0 && b.beta < 0.5))
        fail("--sprt wants alpha and beta between 0 and 0.5");
      s.sprt = b;
    } else if (option == "--pgn") {
      s.pgn = value();
    } else if (option == "--no-pgn-comments") {
      s.pgn_comments = false;
    } else if (option == "--json") {
      s.json = value();
    } else if (option == "--log") {
      s.log = value();
    } else if (option == "--event") {
      s.event = value();
    } else if (option == "--report-every") {
      s.report_every = static_cast<int>(integer(option, value(), 0, 100000000));
    } else if (option == "--last-lines") {
      s.last_lines = static_cast<int>(integer(option, value(), 0, 10000));
    } else if (option == "--resume") {
      s.resume = value();
    } else if (option == "--quiet") {
      s.quiet = true;
    } else if (option == "--slurm") {
      s.slurm_tasks = static_cast<int>(integer(option, value(), 1, 100000));
    } else if (option == "--slurm-dir") {
      s.slurm_dir = value();
    } else if (option == "--sbatch") {
      s.sbatch_args = value();
    } else if (option == "--combine") {
      s.combine = value();
    } else if (option == "--array-task") {
      s.array_task_dir = value();
    } else {
      fail("unknown option \"" + option + "\"");
    }
  }
  // Combining needs no engines, so the checks and defaults below are skipped: s.engines stays
  // empty even if --engine was given, and callers must look at s.combine before they use the rest.
  if (!s.combine.empty()) return s;

  for (const Keys& keys : engine_keys) {
    EngineSetup e;
    // The order sets the precedence: with --nodes 1000, --each nodes=500 and the engine's own
    // nodes=200, the engine ends with 200. Limits of different kinds add up instead.
    e.limits = common;
    apply_keys(each, e, true);
    apply_keys(keys, e, false);
    if (e.command.empty()) fail("an --engine has no cmd=");
    if (!e.limits.any())
      fail("engine " + e.command + " has no limit: give --tc, --nodes, --depth or --movetime");
    s.engines.push_back(std::move(e));
  }
  if (s.engines.size() < 2) fail("give two or more --engine");
  if (s.sprt && s.engines.size() != 2) fail("--sprt needs exactly two engines");
  // 0 means that --games was not given, since the option itself takes nothing below 1.
  if (s.games == 0) s.games = s.sprt ? 100000 : 20;
  // Games are played in pairs with colours swapped, so an odd number goes up by one, 5 to 6. The
  // largest accepted value is even, so this can't exceed it.
  s.games += s.games % 2;
  // An explicit --format wins. The ending is compared exactly, so "book.PGN" is read as epd unless
  // --format says otherwise.
  if (s.format.empty() && !s.openings.empty())
    s.format = s.openings.size() > 4 && s.openings.ends_with(".pgn") ? "pgn" : "epd";
  // Drawn from the clock and kept below 1000000000, so it has at most nine digits and --seed can
  // take it back unchanged.
  if (!s.seed_given)
    s.seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) %
        1000000000;
  if (!s.slurm_dir.empty() && !s.slurm_tasks) fail("--slurm-dir needs --slurm");
  // Refused for the submitting command and for the tasks themselves, both of which set one of
  // these two fields.
  if (!s.resume.empty() && (s.slurm_tasks || !s.array_task_dir.empty()))
    fail("--resume is for a match on this machine; a Slurm match keeps its games in --slurm-dir");
  return s;
}

// Gives the words a task of the array is to be run with, without the program's name. Submission
// options must go, or a task would submit again; output files must go, or the tasks would write to
// the same ones. "--slurm 8 --nodes 1000" becomes "--nodes 1000". Each option in the test has one
// value, which is skipped with it; a flag without a value would need its own case.
std::vector<std::string> task_arguments(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--slurm" || word == "--slurm-dir" || word == "--sbatch" || word == "--pgn" ||
        word == "--json" || word == "--log") {
      ++i;  // the tasks write their own files in the shared folder
      continue;
    }
    words.push_back(word);
  }
  return words;
}

// Gives the words that make a match what it is, leaving out those that may differ when it is
// resumed: "--games 200" and "--games 400" yield the same list. The order of the words is kept, so
// the same options in another order give another list. A new option counts as part of the identity
// until it is added here.
std::vector<std::string> match_identity(int argc, char** argv) {
  static const char* const Free[] = {"--resume", "--pgn",          "--json",       "--log",
                                     "--event",  "--report-every", "--last-lines", "--concurrency",
                                     "--games",  "--seed"};
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // These two take no value. In the Free list they would make the loop swallow the word after
    // them, which may be an option that matters.
    if (word == "--quiet" || word == "--no-pgn-comments") continue;
    bool free = false;
    for (const char* option : Free) free = free || word == option;
    if (free) {
      ++i;  // and its value
      continue;
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace Match
