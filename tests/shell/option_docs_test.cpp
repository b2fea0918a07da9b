// The README's options table and the manual page describe exactly the options
// the engine lists for "uci", in its order, with its types, defaults and ranges,
// and say the same of each: the manual page's text of an option is the
// README row's, with the markup of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct ListedOption {
  std::string name, kind, default_text, min, max;
  std::vector<std::string> choices;
};

std::string engine_uci_listing() { return converse({}, {"uci"}).out; }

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

// Words separated by single spaces.
std::string collapsed(const std::string& text) {
  std::istringstream words(text);
  std::string word, out;
  while (words >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// A README cell as read: code spans and quoted names lose their marks.
std::string readme_plain(const std::string& cell) {
  std::string out;
  for (char c : cell)
    if (c != '"') out += c;
  return collapsed(out);
}

// roff text lines as read: font changes, "\&" and "\-" resolved.
std::string manual_plain(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] != '\\' || i + 1 >= line.size()) {
        plain += line[i];
      } else if (line[i + 1] == 'f' && i + 2 < line.size()) {
        i += 2;  // \fB, \fR, \fI, \fP
      } else if (line[i + 1] == '&') {
        ++i;
      } else {
        plain += line[++i];  // \- and the like: the character itself
      }
    }
    out += plain + " ";
  }
  return collapsed(out);
}

struct ManualEntry {
  std::string name, summary;
  std::vector<std::string> text;  // the lines after the summary
};

// Manual page: ".B Name" under ".TP", then "kind, default D, range MIN to MAX.",
// then the text up to the next ".TP" or section.
std::vector<ManualEntry> manual_entries() {
  std::vector<ManualEntry> entries;
  std::istringstream lines(read_source_file("docs/trelwick.6"));
  bool in_section = false;
  std::string previous, line;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH ", 0) == 0) in_section = line == ".SH OPTIONS";
    if (in_section && previous == ".TP" && line.rfind(".B ", 0) == 0) {
      entries.push_back({line.substr(3), "", {}});
      std::getline(lines, entries.back().summary);
    } else if (in_section && !entries.empty() && line != ".TP") {
      entries.back().text.push_back(line);
    }
    if (line == ".TP" && !entries.empty() && in_section) entries.back().text.push_back("\n");
    previous = line;
  }
  for (ManualEntry& e : entries) {
    // Only the text up to the next entry's ".TP".
    const auto end = std::find(e.text.begin(), e.text.end(), "\n");
    e.text.erase(end, e.text.end());
  }
  return entries;
}

// Each entry's name and summary line, with roff's minus signs (\-) plain.
std::vector<std::pair<std::string, std::string>> manual_option_entries() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const ManualEntry& e : manual_entries()) {
    std::string plain;
    for (std::size_t i = 0; i < e.summary.size(); ++i)
      if (!(e.summary[i] == '\\' && i + 1 < e.summary.size() && e.summary[i + 1] == '-'))
        plain += e.summary[i];
    entries.emplace_back(e.name, plain);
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

// One text for both: a change of behaviour written in one and not the other
// fails here.
TEST(OptionDocs, ReadmeRowsSayWhatTheManualPageSays) {
  const auto rows = readme_option_rows();
  const std::vector<ManualEntry> entries = manual_entries();
  ASSERT_EQ(rows.size(), entries.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], entries[i].name);
    EXPECT_EQ(readme_plain(rows[i][4]), manual_plain(entries[i].text));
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
