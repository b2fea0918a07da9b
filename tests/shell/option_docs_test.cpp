// The README's options table and the manual page describe exactly the options
// the engine lists for "uci", in its order, with its types, defaults and ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ListedOption {
  std::string name, kind, default_text, min, max;
  std::vector<std::string> choices;
};

std::string engine_uci_listing() {
  std::string out;
  if (FILE* pipe =
          popen((std::string("'") + TRELWICK_ENGINE_PATH + "' uci </dev/null").c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// "option name <name> type <kind> [default <text>] [min <n> max <n>] [var <choice>]..."
std::vector<ListedOption> listed_options() {
  std::vector<ListedOption> options;
  std::istringstream lines(engine_uci_listing());
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "option name ";
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t type_at = line.find(" type ");
    ListedOption o;
    o.name = line.substr(prefix.size(), type_at - prefix.size());
    std::istringstream rest(line.substr(type_at + 6));
    rest >> o.kind;
    std::string word;
    if (o.kind == "string") {
      // The default is the rest of the line, possibly empty.
      const std::size_t at = line.find(" default ", type_at);
      o.default_text = at == std::string::npos ? "" : line.substr(at + 9);
    } else {
      while (rest >> word) {
        if (word == "default") rest >> o.default_text;
        if (word == "min") rest >> o.min;
        if (word == "max") rest >> o.max;
        if (word == "var" && rest >> word) o.choices.push_back(word);
      }
    }
    options.push_back(o);
  }
  return options;
}

std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(TRELWICK_SOURCE_DIR) + "/" + relative);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : separator) + w;
  return text;
}

std::string trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row "| a | b |", backticks dropped.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> result;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '|') {
      result.push_back(trimmed(cell));
      cell.clear();
    } else if (row[i] != '`') {
      cell += row[i];
    }
  }
  return result;
}

// README: "| `Name` | kind | `default` | min to max (or the choices) | what it does |".
std::vector<std::vector<std::string>> readme_option_rows() {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(read_source_file("README.md"));
  bool in_section = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Options";
    if (in_section && line.rfind("| `", 0) == 0) rows.push_back(cells(line));
  }
  return rows;
}

// Manual page: ".B Name" under ".TP", then "kind, default D, range MIN to MAX."
std::vector<std::pair<std::string, std::string>> manual_option_entries() {
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream lines(read_source_file("docs/trelwick.6"));
  bool in_section = false;
  std::string previous, line;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH ", 0) == 0) in_section = line == ".SH OPTIONS";
    if (in_section && previous == ".TP" && line.rfind(".B ", 0) == 0) {
      std::string summary, plain;
      std::getline(lines, summary);
      // roff writes a minus sign as \-.
      for (std::size_t i = 0; i < summary.size(); ++i)
        if (!(summary[i] == '\\' && i + 1 < summary.size() && summary[i + 1] == '-'))
          plain += summary[i];
      entries.emplace_back(line.substr(3), plain);
      line.clear();
    }
    previous = line;
  }
  return entries;
}

std::string manual_summary(const ListedOption& o) {
  if (o.kind == "button") return "button.";
  std::string text = o.kind + ", default " + (o.default_text.empty() ? "empty" : o.default_text);
  if (o.kind == "spin") text += ", range " + o.min + " to " + o.max;
  if (o.kind == "combo") text += ", one of " + joined(o.choices, ", ");
  return text + ".";
}

TEST(OptionDocs, EngineListsTheOptions) {
  const std::vector<ListedOption> options = listed_options();
  ASSERT_EQ(options.size(), 23u);
  EXPECT_EQ(options[1].name, "Contempt");
  EXPECT_EQ(options[1].min, "-100");
  EXPECT_EQ(options[2].choices, (std::vector<std::string>{"Off", "White", "Black", "Both"}));
}

TEST(OptionDocs, ReadmeTableMatchesTheUciListing) {
  const std::vector<ListedOption> options = listed_options();
  const auto rows = readme_option_rows();
  ASSERT_EQ(rows.size(), options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    const ListedOption& o = options[i];
    SCOPED_TRACE(o.name);
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], o.name);
    EXPECT_EQ(rows[i][1], o.kind);
    EXPECT_EQ(rows[i][2],
              o.kind == "string" && o.default_text.empty() ? "(empty)" : o.default_text);
    const std::string range = o.kind == "spin"    ? o.min + " to " + o.max
                              : o.kind == "combo" ? joined(o.choices, ", ")
                                                  : "";
    EXPECT_EQ(rows[i][3], range);
    EXPECT_GT(rows[i][4].size(), 20u) << "no description";
  }
}

TEST(OptionDocs, ManualPageMatchesTheUciListing) {
  const std::vector<ListedOption> options = listed_options();
  const auto entries = manual_option_entries();
  ASSERT_EQ(entries.size(), options.size());
  for (std::size_t i = 0; i < options.size(); ++i) {
    SCOPED_TRACE(options[i].name);
    EXPECT_EQ(entries[i].first, options[i].name);
    EXPECT_EQ(entries[i].second, manual_summary(options[i]));
  }
}

}  // namespace
