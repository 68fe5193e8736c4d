// The udev rules files as udev reads them: patterns, the rules that name a
// USB device by its ids, and the files that override others.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/uUdevRules.h"

namespace orv {
namespace {

struct TPatternCase {
  const char* pattern;
  const char* value;
  bool matches;
};

void PrintTo(const TPatternCase& c, std::ostream* os) { *os << '"' << c.pattern << "\" against \"" << c.value << '"'; }

class UdevPattern : public ::testing::TestWithParam<TPatternCase> {};

TEST_P(UdevPattern, MatchesAsUdevDoes) {
  EXPECT_EQ(UdevPatternMatches(GetParam().pattern, GetParam().value), GetParam().matches);
}

// A pattern must cover the whole value and minds case. A bar separates alternatives that are each
// tried whole: "601" matches none of 6001, 6010 and 6011. A star may take nothing, while "?" needs
// exactly one character. In a*b*c the last star still has to reach a final c, and a bracket that
// never closes stands for itself.
INSTANTIATE_TEST_SUITE_P(Patterns, UdevPattern,
                         ::testing::Values(TPatternCase{"1a86", "1a86", true}, TPatternCase{"1a86", "1A86", false},
                                           TPatternCase{"7523", "75231", false},
                                           TPatternCase{"6001|6010|6011", "6010", true},
                                           TPatternCase{"6001|6010|6011", "601", false},
                                           TPatternCase{"1a86/7523/*", "1a86/7523/264", true},
                                           TPatternCase{"1a86/7523/*", "1a86/5523/264", false},
                                           TPatternCase{"*/7523/*", "1a86/7523/264", true},
                                           TPatternCase{"ea6?", "ea60", true}, TPatternCase{"ea6?", "ea6", false},
                                           TPatternCase{"60[0-1][0-9]", "6015", true},
                                           TPatternCase{"60[!0-1]1", "6011", false},
                                           TPatternCase{"60[^2]1", "6011", true}, TPatternCase{"*", "", true},
                                           TPatternCase{"", "", true}, TPatternCase{"[", "[", true},
                                           TPatternCase{"a*b*c", "axxbyyc", true},
                                           TPatternCase{"a*b*c", "axxbyy", false}));

// A CH340, the adapter that brltty takes for a Baum braille display.
const TUsbIds kCh340{{"QinHeng Electronics", "USB Serial", "", "1a86", "7523"}, "1a86/7523/264"};

struct TRulesCase {
  const char* name;
  // Text of one rules file; the lines expected for it count from 1, and an empty list means that
  // no rule singles out the device.
  std::string text;
  std::vector<std::size_t> lines;  // that name the CH340
};

void PrintTo(const TRulesCase& c, std::ostream* os) { *os << c.name; }

class UdevRules : public ::testing::TestWithParam<TRulesCase> {};

TEST_P(UdevRules, NameTheDeviceOnTheLinesOfTheRulesThatPickItOut) {
  EXPECT_EQ(RulesNamingDevice(GetParam().text, kCh340), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UdevRules,
    ::testing::Values(
        TRulesCase{"BrlttyByProduct",
                   "# Device: 1A86:7523\n# Baum [NLS eReader Zoomax (20 cells)]\n"
                   R"(ENV{PRODUCT}=="1a86/7523/*", ENV{BRLTTY_BRAILLE_DRIVER}="bm", GOTO="brltty_usb_run")"
                   "\n",
                   {3}},
        TRulesCase{"BrlttyByAttributes",
                   R"(SUBSYSTEM=="usb", ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="7523", RUN+="/bin/true")", {1}},
        TRulesCase{"CommentedOut", R"(  # ENV{PRODUCT}=="1a86/7523/*", ENV{BRLTTY_BRAILLE_DRIVER}="bm")", {}},
        TRulesCase{"AnotherProduct", R"(ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="5523|55d4", GOTO="x")", {}},
        TRulesCase{"TheWholeVendor", R"(ATTRS{idVendor}=="1a86", ENV{ID_MM_DEVICE_IGNORE}="1")", {1}},
        TRulesCase{"UdevIdsOfTheModel", R"(ENV{ID_VENDOR_ID}=="1a86", ENV{ID_MODEL_ID}=="7523", GROUP="plugdev")",
                   {1}},
        TRulesCase{"AllButThisProduct", R"(ATTRS{idVendor}=="1a86", ATTRS{idProduct}!="7523", GOTO="x")", {}},
        TRulesCase{"OnlyAnExclusion", R"(ATTRS{idProduct}!="6001", GOTO="x")", {}},
        TRulesCase{"NoIds", R"(ACTION!="add", GOTO="brltty_usb_end")", {}},
        TRulesCase{"AnAssignmentIsNoMatch", R"(ENV{PRODUCT}="1a86/7523/264")", {}},
        TRulesCase{"GoesOnOnTheNextLine",
                   "ACTION==\"remove\", GOTO=\"end\"\n\nATTRS{idVendor}==\"1a86\", \\\n  ATTRS{idProduct}==\"7523\", "
                   "ENV{X}=\"1\"\n",
                   {3}},
        TRulesCase{"WindowsLineEnds",
                   "# a comment\r\nATTRS{idVendor}==\"1a86\", ATTRS{idProduct}==\"7523\", ENV{X}=\"1\"\r\n", {2}},
        TRulesCase{"EveryRuleThatNamesIt",
                   "ATTRS{idVendor}==\"1a86\", ENV{A}=\"1\"\nATTRS{idVendor}==\"0403\", ENV{A}=\"1\"\n"
                   "ENV{PRODUCT}==\"1a86/*\", ENV{B}=\"1\"",
                   {1, 3}},
        TRulesCase{"ARuleWithAKeyThatDoesNotReadIsIgnored", R"(ATTRS{idVendor}=="1a86", ATTRS{idProduct}==7523)",
                   {}},
        TRulesCase{"UnclosedQuote", R"(ATTRS{idVendor}=="1a86)", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the whole file into memory. A path that does not open yields an empty string rather than
// an error, so the caller has to check for that.
std::string FileText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The rule that the package installs keeps ModemManager off the adapters
// that the README names, and off no other.
TEST(UdevRules, PackageRuleNamesTheCommonAdapters) {
  const std::string rule = FileText(ORV_UDEV_RULE);
  // The two checks at the end expect no match and would hold for an empty text too, so the test
  // stops here if nothing was read, and prints the path.
  ASSERT_FALSE(rule.empty()) << ORV_UDEV_RULE;
  for (const auto& [vendor, product] : std::vector<std::pair<const char*, const char*>>{
           {"0403", "6001"}, {"0403", "6015"}, {"10c4", "ea60"}, {"1a86", "7523"}, {"1a86", "55d4"}, {"067b", "2303"}})
    EXPECT_EQ(RulesNamingDevice(rule, {{"", "", "", vendor, product}, ""}).size(), 1u) << vendor << ":" << product;
  EXPECT_TRUE(RulesNamingDevice(rule, {{"", "", "", "2341", "0043"}, "2341/43/1"}).empty());
  // Shares its vendor with two adapters above, so a rule that matched on 0403 alone would fail
  // here.
  EXPECT_TRUE(RulesNamingDevice(rule, {{"", "", "", "0403", "6002"}, ""}).empty());
}

TEST(UdevRules, FileOfAFolderThatOverridesHidesTheOthersOfItsName) {
  // The first file of each name wins: 85-brltty.rules from /etc hides the copies in /usr/lib and
  // /lib, and 60-orv7-update-serial.rules from /run hides the one in /usr/lib. README drops out
  // because it does not end in .rules, and the result keeps the order of the input.
  EXPECT_EQ(RulesFilesInEffect({"/etc/udev/rules.d/85-brltty.rules", "/etc/udev/rules.d/README",
                                "/run/udev/rules.d/60-orv7-update-serial.rules", "/usr/lib/udev/rules.d/85-brltty.rules",
                                "/usr/lib/udev/rules.d/60-orv7-update-serial.rules",
                                "/usr/lib/udev/rules.d/90-brltty-device.rules", "/lib/udev/rules.d/85-brltty.rules"}),
            (std::vector<std::string>{"/etc/udev/rules.d/85-brltty.rules",
                                      "/run/udev/rules.d/60-orv7-update-serial.rules",
                                      "/usr/lib/udev/rules.d/90-brltty-device.rules"}));
}

}  // namespace
}  // namespace orv
