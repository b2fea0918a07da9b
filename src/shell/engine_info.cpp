/*
 * Builds the texts that describe the program and works out the directories it runs from. The build
 * report mixes facts fixed at compile time, taken from predefined macros, with choices made at run
 * time, asked of the evaluation code. The paths start from the executable's real location and fall
 * back on argv[0] and the working directory.
 */
#include "shell/engine_info.h"

#include <string>

#include "base/platform.h"
#include "evaluation/classical.h"
#include "evaluation/network/kernels.h"
#include "version.h"

// The text starts with the bare name in both forms; the "uci" form holds a line feed and so makes
// two lines.
std::string identity_text(bool for_uci) {
  // A release's number, or between releases the date of the commit (ddmmyy).
  return std::string("Trelwick ") + TRELWICK_VERSION + (for_uci ? "\nid author " : " by ") +
         "the Trelwick developers";
}

std::string usage_text() {
  return "Usage: trelwick [COMMAND [ARGUMENT...]]\n"
         "Without a command, reads UCI commands from standard input until \"quit\" or the\n"
         "end of input. With one (for example \"bench\" or \"go perft 5\"), runs it once,\n"
         "waits for what it started and exits: 0 if it succeeded, 1 if it failed.\n"
         "\n"
         "  -h, --help     print this text and exit\n"
         "  --version      print the name and version and exit\n";
}

std::string build_report() {
  // Clang defines __GNUC__ as well, so it has to be tested first or it would be reported as g++.
  std::string compiler;
#if defined(__clang__)
  compiler = "clang++ " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) +
             "." + std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  compiler = "g++ (GNUC) " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
             std::to_string(__GNUC_PATCHLEVEL__);
#else
  compiler = "unknown compiler";
#endif
  std::string report = "\nCompiled by " + compiler + " on " + std::string(Platform::SystemName);
  // The macros below tell which instruction sets the compiler could use for this code, not what
  // the processor running it offers.
  report += "\nCompilation settings include: ";
  report += sizeof(void*) == 8 ? " 64bit" : " 32bit";
#if defined(__AVX512F__)
  report += " AVX512";
#endif
#if defined(__AVX2__)
  report += " AVX2";
#endif
#if defined(__BMI2__)
  report += " BMI2";
#endif
#if defined(__POPCNT__)
  report += " POPCNT";
#endif
#if defined(__SSE4_1__)
  report += " SSE41";
#endif
#if defined(__SSSE3__)
  report += " SSSE3";
#endif
#if defined(__SSE2__)
  report += " SSE2";
#endif
#if defined(__ARM_FEATURE_DOTPROD)
  report += " DOTPROD";
#endif
#if defined(__ARM_NEON)
  report += " NEON";
#endif
  // The network's wider kernels are built in beside the reference ones and
  // chosen when the program starts, from what the processor reports.
  report += "\nNetwork kernels built in:";
  for (Eval::NNUE::KernelPath path : Eval::NNUE::built_kernel_paths())
    report += std::string(" ") + Eval::NNUE::kernel_path_name(path);
  report += "\nNetwork kernels chosen at run time: ";
  report += Eval::NNUE::kernel_path_name(Eval::NNUE::active_kernel_path());
#if defined(__x86_64__)
  report += "\nClassical evaluation bit count chosen at run time: ";
  report += Eval::hardware_popcount ? "POPCNT" : "table";
#else
  report += "\nClassical evaluation bit count: the processor's instruction";
#endif
  report += "\n__VERSION__ macro expands to: ";
  report += __VERSION__;
  report += "\n";
  return report;
}

ProgramPaths ProgramPaths::of(const char* argv0) {
  ProgramPaths paths;
  std::string& program_path = paths.program_path;
  std::string& working_directory = paths.working_directory;
  std::string& program_directory = paths.program_directory;
  program_path = argv0 ? argv0 : "";
  working_directory = Platform::working_directory();
  // The real file, not argv[0]: an engine started through PATH or a symbolic
  // link still finds the files installed beside it.
  std::string program = Platform::executable_path();
  if (program.empty()) program = program_path;
  // Both kinds of separator count. The one found is kept, so a file name can be appended directly;
  // with none, the program lies in the working directory.
  const std::size_t cut = program.find_last_of("\\/");
  program_directory = cut == std::string::npos ? "./" : program.substr(0, cut + 1);
  // Dropping the dot keeps the slash that joins the two parts: in "/games", "./bin/" becomes
  // "/games/bin/" and a bare "./" becomes "/games/".
  if (program_directory.rfind("./", 0) == 0)
    program_directory = working_directory + program_directory.substr(1);
  return paths;
}
