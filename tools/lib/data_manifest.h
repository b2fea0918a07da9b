// The manifest of a data directory: one per seed, beside its chunk files. It
// holds the settings every chunk of that seed was played with (as the
// generator's own option names and values, with the content hash of each input
// file) and then one line per run: the generator's commit and the chunks it
// played. A run whose settings differ is refused, so that one seed's chunks
// never mix two kinds of game, and the settings and ranges are what a new
// machine needs to regenerate the data exactly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Training {

struct DataManifest {
  // In order; a key appears once.
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<std::string> runs;  // "generator C chunks A-B[,C-D...]" and the like

  const std::string* setting(const std::string& key) const;
  // Every chunk range named by a "chunks" word of the run lines, in order.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> chunk_ranges() const;
};

std::string manifest_path(const std::string& directory, std::uint64_t seed);

// "fnv1a64:<16 hex digits>" of the file's bytes, or "" if it cannot be read.
std::string file_content_hash(const std::string& path);

// False, with the reason, if the file is missing, unreadable or malformed.
bool read_manifest(const std::string& path, DataManifest& out, std::string& error);

// One line per setting of `recorded` whose value differs from or is missing
// in `wanted`, as "depth: recorded 6, this run 7". Empty when they agree. A
// key K with a "K-content" beside it is a file path, which may differ from
// machine to machine: the content hash decides instead.
std::vector<std::string> manifest_differences(const DataManifest& recorded,
                                              const DataManifest& wanted);

// Writes the settings as the directory's manifest unless one exists (several
// processes may race: exactly one writes it). False, with the reason, only if
// none could be written.
bool create_manifest(const std::string& path, const DataManifest& settings, std::string& error);

// Appends one run line with a single write, which concurrent runs on one file
// system do not interleave.
bool append_run(const std::string& path, const std::string& run, std::string& error);

// "0-3,7-7" for a sorted list of chunk numbers.
std::string chunk_ranges_text(const std::vector<std::uint64_t>& sorted_chunks);

}  // namespace Training
