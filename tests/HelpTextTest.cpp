// The --help of both updaters: the usage line names the option words, each of
// them is explained on a line of its own, and every line fits a terminal of
// 80 columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "config/uStartOptions.h"
#include "window/GuiUsage.h"

namespace orv {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The words of the synopsis, without its brackets: cc:- ... f:+.
std::vector<std::string> OptionWords() {
  std::string synopsis = kStartOptionsSynopsis;
  std::replace_if(synopsis.begin(), synopsis.end(), [](char c) { return c == '[' || c == ']'; }, ' ');
  std::vector<std::string> words;
  std::istringstream stream(synopsis);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

struct THelpCase {
  std::string program;
  std::string help;
};

void PrintTo(const THelpCase& c, std::ostream* os) { *os << c.program; }

class HelpText : public testing::TestWithParam<THelpCase> {};

TEST_P(HelpText, NamesTheOptionWordsOnItsUsageLine) {
  const std::string usage = Lines(GetParam().help).front();
  EXPECT_TRUE(usage.starts_with("Usage: " + GetParam().program + " ")) << usage;
  EXPECT_TRUE(usage.ends_with(kStartOptionsSynopsis)) << usage;
}

TEST_P(HelpText, ExplainsEveryOptionWordOnALineOfItsOwn) {
  const std::vector<std::string> lines = Lines(GetParam().help);
  const std::vector<std::string> words = OptionWords();
  ASSERT_EQ(words.size(), 7u);
  for (const std::string& word : words) {
    const std::string start = "  " + word + " ";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    ASSERT_NE(line, lines.end()) << word << " has no line of its own";
    // The words line up, each explanation in the same column.
    EXPECT_EQ(line->find_first_not_of(' ', start.size()), 8u) << *line;
    EXPECT_GT(line->size(), 40u) << *line;
  }
}

TEST_P(HelpText, FitsEightyColumns) {
  for (const std::string& line : Lines(GetParam().help)) EXPECT_LT(line.size(), 80u) << line;
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpText,
                         testing::Values(THelpCase{"orv7-update", CliUsage()},
                                         THelpCase{"orv7-update-gui",
                                                   InformationAnswer({"orv7-update-gui", "--help"}, "").value()}),
                         [](const auto& info) {
                           std::string name = info.param.program;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace orv
