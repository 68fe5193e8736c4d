// A few runs of the real orv7-update program against the virtual logger.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "FlashCheck.h"
#include "ProgramRun.h"
#include "VirtualLogger.h"
#include "catalogue/uFWVersions.h"
#include "run/AttemptRecord.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using sim::TVirtualLogger;
using sim::TVirtualLoggerConfig;
using test::CommandLine;
using test::JsonEvents;
using test::HasEnded;
using test::Lines;
using test::ReportText;
using test::TRunResult;
using test::WaitFor;

// The whole path of a good update, from the first report line to the written flash. The lines are
// checked from both ends, so the number of progress lines between them does not matter here.
TEST_F(CommandLine, CompleteUpdateReportsLikeTheReportWindow) {
  TVirtualLogger logger;
  const TRunResult run = Run({"--yes", logger.PortPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = Lines(run.out);
  // The checks below count back from the last line, as far as size() - 4. Without this bound a
  // short report would make them read outside the vector.
  ASSERT_GT(lines.size(), 15U);
  EXPECT_EQ(ReportText(lines.front()), "Start at serial port \"" + logger.PortPath() + "\"");
  EXPECT_EQ(ReportText(lines[1]), "Class 26135 [Orv7WD]");
  EXPECT_EQ(ReportText(lines[2]), "Version 1.52");
  EXPECT_EQ(ReportText(lines.back()), "Update Orv7WD V1.52 succesfully completed.");
  EXPECT_EQ(ReportText(lines[lines.size() - 2]), "Class 26135 [Orv7WD]");
  EXPECT_EQ(ReportText(lines[lines.size() - 3]), "Vector table is programmed.");
  EXPECT_EQ(ReportText(lines[lines.size() - 4]), "Progress 98%");
  // Characters 2 and 5 of every line must be the dashes of its time stamp, as in "12-34-56".
  for (const auto& line : lines) EXPECT_EQ(line.substr(2, 1) + line.substr(5, 1), "--") << line;
  EXPECT_NE(run.err.find("succesfully completed."), std::string::npos) << "the message box text";
  EXPECT_FALSE(logger.Flash().empty());
}

TEST_F(CommandLine, AnImagePinnedByItsSha256InAnyCaseIsWritten) {
  TVirtualLogger logger;
  std::string pinned = ImageSha256(1);
  ASSERT_EQ(pinned.size(), 64U);
  std::transform(pinned.begin(), pinned.end(), pinned.begin(), [](unsigned char c) { return std::toupper(c); });
  const TRunResult run = Run({"--yes", "--expect-sha256", pinned, logger.PortPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(logger.Flash().empty());
}

TEST_F(CommandLine, ServiceModeReadsInfoOnly) {
  EnableServiceMode();
  TVirtualLogger logger;
  const TRunResult run = Run({"--info-only", logger.PortPath()});
  EXPECT_EQ(run.status, 70) << run.err;
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Only read update info!");
  // The logger answers, but programming is not started. The status 70 therefore stands for a run
  // that ended on purpose, after reading.
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
}

// A request that must be refused, used by both refusal suites below: one with a logger attached,
// and one that looks at the JSON output.
struct TRefusal {
  const char* name;
  // Whether the settings file that turns service mode on is written before the program starts.
  bool serviceMode;
  std::vector<std::string> args;
  // In these tables 2 stands for arguments that cannot be used, and 3 for a question that nobody
  // can answer because the run has no terminal.
  int status;
  const char* errorText;
};

// The test framework finds this function by the type of its argument. Without it a failing case
// would be printed as the raw bytes of the struct, which hold pointers and say nothing to a
// reader.
void PrintTo(const TRefusal& r, std::ostream* os) { *os << r.name; }

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one that CommandLine already has.
class CommandLineRefuses : public CommandLine, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(CommandLineRefuses, WithoutSendingAnything) {
  if (GetParam().serviceMode) EnableServiceMode();
  TVirtualLogger logger;
  std::vector<std::string> args = GetParam().args;
  // The real port goes last in every case, so a request that slipped through would reach a logger
  // and be counted. The case PortWithListPorts relies on it: this is the port that conflicts with
  // its "--list-ports".
  args.push_back(logger.PortPath());
  const TRunResult run = Run(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_NE(run.err.find(GetParam().errorText), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // Comparing with a fresh TLoggerCounters checks all counters at once: one message that the
  // logger counted is enough to fail.
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CommandLineRefuses,
    ::testing::Values(TRefusal{"ServiceOptionInNormalMode", false, {"--yes", "cc:-"}, 2, "cc:- needs service mode"},
                      TRefusal{"UpperCaseServiceOptionInNormalMode", false, {"--yes", "CC:-"}, 2,
                               "CC:- needs service mode"},
                      TRefusal{"UpperCaseClearOption", true, {"MF:+"}, 3, "This update clears all measurements!"},
                      TRefusal{"InfoOnlyInNormalMode", false, {"--info-only"}, 2, "--info-only needs service mode"},
                      TRefusal{"FileWithoutFileSupport", true, {"--file", "/etc/hostname"}, 2, "f:+"},
                      TRefusal{"UnreadableFirmwareFile", true, {"f:+", "--file", "/nonexistent/fw.txt"}, 2,
                               "/nonexistent/fw.txt"},
                      TRefusal{"QuestionWithoutTerminal", false, {}, 3, "Do you save your measurements ?"},
                      TRefusal{"ClearQuestionWithoutTerminal", true, {"mf:+"}, 3, "This update clears all measurements!"},
                      TRefusal{"UnknownOption", false, {"--frobnicate"}, 2, "unknown option --frobnicate"},
                      TRefusal{"EmptyPortName", false, {"--yes", ""}, 2, "a port name cannot be empty"},
                      TRefusal{"PortWithListPorts", false, {"--list-ports"}, 2,
                               "and --list-ports cannot be used together"},
                      TRefusal{"LogGivenTwice", false, {"--log", "a.log", "--log", "b.log"}, 2,
                               "--log given twice"},
                      // Before the question: no answer is asked for an image that may not be written.
                      TRefusal{"BuiltInImageOfAnotherSha256", false, {"--expect-sha256", std::string(64, '0')}, 2,
                               "has the SHA-256 "},
                      TRefusal{"FileOfAnotherSha256", true,
                               {"f:+", "--file", ORV_FIRMWARE_DIR "/Orv7WD_V1_52_PF15_PR19_BL3_0.txt",
                                "--expect-sha256", std::string(64, 'F')},
                               2, ", not ffffffff"},
                      TRefusal{"Sha256ThatIsNone", false, {"--yes", "--expect-sha256", "8679d550"}, 2,
                               "--expect-sha256 needs 64 hexadecimal digits"},
                      // libpq quotes the part that it cannot read, without the password.
                      TRefusal{"DatabaseUriThatCannotBeRead", false,
                               {"--yes", "--record", "postgresql://station:s3%zzcret@db.plant/quality"}, 2,
                               "--record cannot take this database URI: invalid percent-encoded token: \"***\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Another name of the logger's port: a symbolic link in `folder`, or a path
// through "..".
struct TOtherName {
  const char* name;
  // A function, because the logger's port path is known only once the logger of the test runs.
  std::function<std::string(const std::string& port, const fs::path& folder)> make;
};

void PrintTo(const TOtherName& c, std::ostream* os) { *os << c.name; }

class CommandLineSamePort : public CommandLine, public ::testing::WithParamInterface<TOtherName> {};

// Two names for one port would have two processes talk to the same logger. The refusal must come
// before anything is sent, and must quote both names as given, in their order.
TEST_P(CommandLineSamePort, UnderTwoNamesIsRefusedNamingBoth) {
  TVirtualLogger logger;
  const std::string other = GetParam().make(logger.PortPath(), home);
  const TRunResult run = Run({"--yes", logger.PortPath(), other});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("\"" + logger.PortPath() + "\" and \"" + other + "\" are the same port"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, CommandLineSamePort,
    ::testing::Values(TOtherName{"SymbolicLink",
                                 [](const std::string& port, const fs::path& folder) {
                                   // The link lies in the test's own folder. TearDown removes it
                                   // there without following it to the port.
                                   fs::create_symlink(port, folder / "logger");
                                   return (folder / "logger").string();
                                 }},
                      TOtherName{"PathThroughTheParent",
                                 [](const std::string& port, const fs::path&) {
                                   // For a port "/dev/pts/5" this gives "/dev/pts/../pts/5":
                                   // different as text, but the same device once the path is
                                   // resolved. Comparing the names as strings would miss it.
                                   const fs::path path(port);
                                   return (path.parent_path() / ".." / path.parent_path().filename() / path.filename())
                                       .string();
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal after the arguments were read ends with the JSON object that a
// run ends with.
class CommandLineRefusesInJson : public CommandLine, public ::testing::WithParamInterface<TRefusal> {};

TEST_P(CommandLineRefusesInJson, WithTheOutcomeObject) {
  if (GetParam().serviceMode) EnableServiceMode();
  std::vector<std::string> args = GetParam().args;
  args.push_back("--json");
  const TRunResult run = Run(args);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_NE(run.err.find(GetParam().errorText), std::string::npos) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 1U) << run.out;
  const nlohmann::json outcome = nlohmann::json::parse(lines.front(), nullptr, false);
  ASSERT_TRUE(outcome.is_object()) << lines.front();
  EXPECT_EQ(outcome.size(), 5U) << outcome;
  EXPECT_EQ(outcome.value("exit_status", -1), GetParam().status);
  EXPECT_EQ(outcome.value("logger_state", ""), "not-changed");
  EXPECT_NE(outcome.value("outcome", "").find(GetParam().errorText), std::string::npos) << outcome;
  EXPECT_EQ(outcome.value("error", ""), outcome.value("outcome", "")) << outcome;
  EXPECT_EQ(outcome.value("time", "").size(), 8U) << outcome;
}

// UnreadableFileVersion names no port at all: requests that only read a file must end with the
// object as well. UnwritableLog shows that the log is opened before the run starts.
INSTANTIATE_TEST_SUITE_P(
    Requests, CommandLineRefusesInJson,
    ::testing::Values(TRefusal{"UnreadableFirmwareFile", true, {"f:+", "--file", "/nonexistent/fw.txt", "ttyORV9"}, 2,
                               "the firmware file \"/nonexistent/fw.txt\" cannot be used"},
                      TRefusal{"ServiceOptionInNormalMode", false, {"--yes", "cf:-", "ttyORV9"}, 2,
                               "cf:- needs service mode"},
                      TRefusal{"UnwritableLog", false, {"--yes", "--log", "/nonexistent/report.log", "ttyORV9"}, 2,
                               "cannot write to the log \"/nonexistent/report.log\""},
                      TRefusal{"UnreadableFileVersion", true, {"f:+", "--file-version", "/nonexistent/fw.txt"}, 2,
                               "the firmware file \"/nonexistent/fw.txt\" cannot be used"}),
    [](const auto& info) { return std::string(info.param.name); });

// A bound of 1 allows one repeat, hence two tries. Each try writes its start line and then the
// repeat line.
TEST_F(CommandLine, SilentLoggerIsRepeatedUntilTheBoundThenEndsWithThirty) {
  TVirtualLoggerConfig config;
  config.silentFromStart = true;
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", "--max-repeats", "1", logger.PortPath()});
  EXPECT_EQ(run.status, 30);
  std::vector<std::string> texts;
  for (const auto& line : Lines(run.out)) texts.push_back(ReportText(line));
  const std::string start = "Start at serial port \"" + logger.PortPath() + "\"";
  const std::string repeat = "Repeat update because communication error!";
  // The whole list is compared. The second repeat line is written although no try follows it;
  // standard error then explains that none is left.
  EXPECT_EQ(texts, (std::vector<std::string>{start, repeat, start, repeat}));
  EXPECT_NE(run.err.find("No repeat left (--max-repeats 1)"), std::string::npos) << run.err;
}

bool IsTimeStamp(const nlohmann::json& time) {
  // The order of the tests matters: get<std::string>() throws on a value that is not a string, and
  // the characters at 2 and 5 exist only once the size is known.
  return time.is_string() && time.get<std::string>().size() == 8 && time.get<std::string>()[2] == '-' &&
         time.get<std::string>()[5] == '-';
}

// The loop sorts the objects into report lines without a code, progress events, which are checked
// on the spot, and all other events, whose exact order is compared afterwards. The closing object
// is looked at last.
TEST_F(CommandLine, JsonWritesOneObjectPerLineWithTheNotificationsCodesValuesAndTexts) {
  TVirtualLogger logger;
  const TRunResult run = Run({"--yes", "--json", logger.PortPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  struct TEvent {
    long long code;
    long long value;
    std::string text;
    // EXPECT_EQ on the two vectors below needs this comparison of their elements.
    bool operator==(const TEvent&) const = default;
  };
  std::vector<TEvent> events;
  std::vector<std::string> reportOnly;  // objects without a code: lines of the report
  std::vector<long long> remaining;     // of the progress events
  const std::vector<nlohmann::json> objects = JsonEvents(run.out);
  ASSERT_FALSE(objects.empty());
  for (const nlohmann::json& object : objects) {
    ASSERT_TRUE(IsTimeStamp(object["time"])) << object;
    // The closing object has no "text", and at("text") below would throw for it.
    if (object.contains("exit_status")) continue;
    const std::string text = object.at("text");
    if (!object.contains("code")) {
      // The time and the text are all that a plain report line carries.
      EXPECT_EQ(object.size(), 2U) << object;
      reportOnly.push_back(text);
      continue;
    }
    const long long code = object.at("code");
    const long long value = object.at("value");
    // Taken from any object that has the field, and before the progress events are skipped.
    // Otherwise the list would hold just the last value.
    if (object.contains("remaining_ms")) remaining.push_back(object.at("remaining_ms"));
    // Progress events stay out of the list of events, so that the list below shows the other steps
    // without 98 entries between them.
    if (code == 1) {
      EXPECT_EQ(text, "Progress " + std::to_string(value) + "%");
      continue;
    }
    if (code == 26) {
      // The estimate must exceed 7 * 60 * 1000 = 420000 ms. It comes with the event that starts
      // the programming.
      EXPECT_GT(object.at("estimate_ms").get<long long>(), 7 * 60 * 1000) << object;
    }
    events.push_back({code, value, text});
  }
  EXPECT_EQ(reportOnly, std::vector<std::string>{"Start at serial port \"" + logger.PortPath() + "\""});
  // A version travels as one number, the high part times 256 plus the low part: 308 = 1 * 256 + 52
  // is shown as 1.52, and 768 = 3 * 256 + 0 as 3.0. The update info is shown in hexadecimal: 65534
  // is FFFE.
  EXPECT_EQ(events, (std::vector<TEvent>{{20, 26135, "Class 26135 [Orv7WD]"},
                                          {21, 308, "Version 1.52"},
                                          {20, 51202, "Class 51202 [BL3]"},
                                          {21, 768, "Version 3.0"},
                                          {22, 15, "Platform 15 [F5438 WD]"},
                                          {23, 19, "Print 19 [A10]"},
                                          {24, 0, "Info 0"},
                                          {25, 26135, "Update class 26135 [Orv7WD]"},
                                          {28, 65534, "Update Info FFFE"},
                                          {27, 1, "Check Orv7WD V1.52 BL3.0"},
                                          {26, 0, "Update Orv7WD V1.52 BL3.0"},
                                          {40, 0, "Vector table is saved."},
                                          {40, 1, "Vector table is programmed."},
                                          {41, 0, ""},  // ours: every block written, nothing shown
                                          {20, 26135, "Class 26135 [Orv7WD]"},
                                          {0, 0, "Update Orv7WD V1.52 succesfully completed."}}));
  // The remaining time falls with every step, from the line rate: 98
  // progress events, then the one after the last block.
  EXPECT_EQ(remaining.size(), 99U);
  // Sorted when read backwards means that the time does not rise from one event to the next. Equal
  // neighbours pass.
  EXPECT_TRUE(std::is_sorted(remaining.rbegin(), remaining.rend()));
  // The last object: how the program ended and the logger's state.
  EXPECT_EQ(objects.back().at("exit_status"), 0);
  EXPECT_EQ(objects.back().at("logger_state"), "updated");
  EXPECT_EQ(objects.back().at("outcome"), "Update Orv7WD V1.52 succesfully completed.");
}

// Whatever the outcome, --json writes objects: the last holds the exit
// status; a usage error and a refusal name their message under "error".
TEST_F(CommandLine, JsonGivesAnObjectForEveryOutcome) {
  struct TCase {
    std::vector<std::string> args;
    int status;
    const char* key;  // a key that the last object holds
  };
  for (const TCase& c : {TCase{{"--json", "--bogus"}, 2, "error"},
                         TCase{{"--json", "--max-repeats", "x", "COM3"}, 2, "error"},
                         TCase{{"--json", "--watch"}, 2, "error"},
                         TCase{{"--json", "--file", "a.txt", "COM3"}, 2, "error"},
                         TCase{{"--json", "/dev/null"}, 3, "outcome"},
                         TCase{{"--json", "--list-ports"}, 0, "adapters"},
                         TCase{{"--json", "--images"}, 0, "images"},
                         TCase{{"--json", "--version"}, 0, "version"},
                         TCase{{"--json", "--help"}, 0, "help"}}) {
    const TRunResult run = Run(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << name << run.err;
    const std::vector<nlohmann::json> objects = JsonEvents(run.out);
    ASSERT_FALSE(objects.empty()) << name;
    EXPECT_EQ(objects.back().value("exit_status", -1), c.status) << name;
    EXPECT_TRUE(objects.back().contains(c.key)) << name << objects.back();
  }
}

// The listings as objects: each image with its hash as the record writes it.
TEST_F(CommandLine, ImagesAsJsonNameEachImageWithItsHash) {
  const TRunResult run = Run({"--images", "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::json> objects = JsonEvents(run.out);
  ASSERT_EQ(objects.size(), 2U) << run.out;
  const nlohmann::json& image = objects.front();
  EXPECT_EQ(image.value("class", 0), 26135);
  EXPECT_EQ(image.value("firmware", ""), "Orv7WD");
  EXPECT_EQ(image.value("version", ""), "1.52");
  EXPECT_EQ(image.value("platform", ""), "F5438 WD");
  EXPECT_EQ(image.value("print", ""), "A10");
  EXPECT_EQ(image.value("update_id", 0), 0xFFFE);
  EXPECT_EQ(image.value("sha256", ""), "8679d550918d3b40daea5a890aa4f2fbaa1eefef27ff46c4a086a4595cf49fac");
  EXPECT_EQ(objects.back().value("images", 0), 1);
}

TEST_F(CommandLine, JsonStaysValidForTextsThatAreNotUtf8) {
  const std::string port = "/dev/orv-\xff\xfe-port";
  const TRunResult run = Run({"--yes", "--json", port});
  EXPECT_EQ(run.status, 10);
  // The bytes that are no UTF-8 are shown escaped, as everywhere else.
  std::size_t texts = 0;
  for (const nlohmann::json& object : JsonEvents(run.out))
    if (object.contains("text") && object["text"].get<std::string>().find("/dev/orv-\\xFF\\xFE-port") != std::string::npos)
      ++texts;
  EXPECT_GT(texts, 0U) << run.out;
}

// The report texts of a run's standard output.
std::vector<std::string> ReportTexts(const std::string& out) {
  std::vector<std::string> texts;
  for (const auto& line : Lines(out)) texts.push_back(ReportText(line));
  return texts;
}

long long Occurrences(const std::vector<std::string>& texts, const std::string& text) {
  // Whole texts are compared, not parts of them. The result is signed, like that of std::count,
  // and can be compared with plain numbers.
  return std::count(texts.begin(), texts.end(), text);
}

// The fault is in the logger's flash and stays there on every try. Two repeats make three tries,
// so the start, the abort and the repeat line each appear three times.
TEST_F(CommandLine, WrongEchoIsRepeatedAtOnceUntilTheBoundThenEndsWithFortyFour) {
  TVirtualLoggerConfig config;
  config.badFlashBlock = 0x0202;  // line 2 of the built-in image
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", "--max-repeats", "2", logger.PortPath()});
  EXPECT_EQ(run.status, 44) << run.err;
  const std::vector<std::string> texts = ReportTexts(run.out);
  const std::string repeat = "Repeat because programming error!";
  EXPECT_EQ(Occurrences(texts, "Start at serial port \"" + logger.PortPath() + "\""), 3);
  EXPECT_EQ(Occurrences(texts, "Aborted because programming error at line 2 !"), 3);
  EXPECT_EQ(Occurrences(texts, repeat), 3);
  ASSERT_FALSE(texts.empty());
  // The last try also ends with the repeat line although the bound is reached. The exit status,
  // not this text, tells that the program gave up.
  EXPECT_EQ(texts.back(), repeat);
  EXPECT_EQ(logger.Counters().programmingStarts, 3);
  // At once: the communication failure's pause is not waited.
  EXPECT_EQ(Occurrences(texts, "Repeat update because communication error!"), 0);
}

struct TInvalidAnswer {
  const char* name;
  // Changes the settings of the virtual logger before it is built from them.
  std::function<void(TVirtualLoggerConfig&)> logger;
};

void PrintTo(const TInvalidAnswer& c, std::ostream* os) { *os << c.name; }

class CommandLineInvalidAnswer : public CommandLine, public ::testing::WithParamInterface<TInvalidAnswer> {};

// No bound on repeats is passed, so a repeat would show up as a second start line. An invalid
// answer is thus treated differently from silence at the start or a wrong echo, which are
// repeated.
TEST_P(CommandLineInvalidAnswer, EndsWithFortySixWithoutARepeat) {
  TVirtualLoggerConfig config;
  GetParam().logger(config);
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", logger.PortPath()});
  EXPECT_EQ(run.status, 46) << run.err;
  const std::vector<std::string> texts = ReportTexts(run.out);
  EXPECT_EQ(Occurrences(texts, "Start at serial port \"" + logger.PortPath() + "\""), 1);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Aborted because the logger transmitted an invalid answer!");
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
  // Nothing written, but not "not changed": the run sent it to its bootloader.
  EXPECT_NE(run.err.find("Logger state: in its bootloader, firmware unchanged."), std::string::npos) << run.err;
}

// The run wrote nothing, yet the logger is not running its application. The state must tell the
// user that something is left to do, which "not changed" would hide.
TEST_F(CommandLine, LoggerFoundInItsBootloaderIsNotCalledUnchanged) {
  TVirtualLoggerConfig config;
  config.startInBl3 = true;
  config.updateId = 0x0001;  // no image matches: the run ends before the programming start
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", "--json", logger.PortPath()});
  EXPECT_EQ(run.status, 47) << run.err;
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
  const std::vector<nlohmann::json> objects = JsonEvents(run.out);
  ASSERT_FALSE(objects.empty());
  // Differs from the state in the test above, where the run itself sent the logger to its
  // bootloader.
  EXPECT_EQ(objects.back().at("logger_state"), "found-in-bootloader");
  EXPECT_NE(run.err.find("run the update again"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Bootloaders, CommandLineInvalidAnswer,
    ::testing::Values(TInvalidAnswer{"InfoAnswerWithoutItsColon",
                                     [](auto& c) {
                                       c.changedAnswerTo = sim::TMessageAt{sim::TMessageKind::InfoRequest, 1};
                                       c.changedCharacter = 0;
                                     }},
                      TInvalidAnswer{"SilentAtTheMemoryRead",
                                     [](auto& c) {
                                       // Silence at this point ends with 46 and without a repeat,
                                       // whereas a logger that is silent from the start gives 30
                                       // after the repeats.
                                       c.silentFromMessage = sim::TMessageAt{sim::TMessageKind::MemoryRead, 1};
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether `signal` still waits for process `pid` to take it.
bool SignalPending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
  return false;
}

TEST_F(CommandLine, SecondInterruptEndsTheProgramAtOnce) {
  TVirtualLogger logger;
  bool started = false;
  const TRunResult run = RunWithPauses({"--yes", logger.PortPath()}, [&](pid_t pid) {
    // The worker now waits 4 s for the new application: the first interrupt
    // cancels only at the next transfer, so the program is still there for
    // the second.
    started = WaitFor([&] { return logger.Counters().applicationStarts == 1; });
    // Two interrupts that come before the program takes the first are one.
    kill(pid, SIGINT);
    ASSERT_TRUE(WaitFor([&] { return !SignalPending(pid, SIGINT); }));
    kill(pid, SIGINT);
  });
  ASSERT_TRUE(started);
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(logger.Counters().identifyFrames, 2) << "the final identify was sent";
  EXPECT_EQ(Occurrences(ReportTexts(run.out), "Process cancelled!"), 0);
}

TEST_F(CommandLine, InterruptCancelsTheRun) {
  TVirtualLoggerConfig config;
  config.answerDelay = std::chrono::milliseconds(20);
  TVirtualLogger logger(config);
  const TRunResult run = Run({"--yes", logger.PortPath()}, [&](pid_t pid) {
    ASSERT_TRUE(WaitFor([&] { return logger.Counters().dataBlocks >= 10; }));
    kill(pid, SIGINT);
  });
  EXPECT_EQ(run.status, 20);
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Process cancelled!");
  EXPECT_LT(logger.Counters().dataBlocks, 1000);
}

TEST_F(CommandLine, FirmwareFileWithBadHeaderIsRefusedNamingTheText) {
  EnableServiceMode();
  const fs::path file = home / "bad.txt";
  // The value starts as a valid number. A reader that stopped at the first letter would accept
  // 26135, so the "x" checks that the whole text is read. The temporary stream closes at the end
  // of this statement, before the program opens the file.
  std::ofstream(file) << "bootloader=3\nbootloader version=0\nclass=26135x\n";
  TVirtualLogger logger;
  const TRunResult run = Run({"f:+", "--file", file.string(), logger.PortPath()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(file.string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("26135x"), std::string::npos) << run.err;
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

// The built-in image as a firmware file, with a wrong checksum in the record
// at `damagedLine`.
void WriteImageWithDamagedRecord(const fs::path& file, std::int32_t damagedLine) {
  // The header names the same class, version and platform that the logger reports in the JSON
  // test, so the file is accepted as a match and the damaged record is what stops the run.
  std::ofstream out(file);
  out << "bootloader=3\r\nbootloader version=0\r\nclass=26135\r\nversionH=1\r\nversionL=52\r\nplatform=15\r\n"
         "print=19\r\ndate=25.10.2017 16:43:58\r\n";
  for (std::int32_t index = 0; index <= GetImageLastLine(1); ++index) {
    std::string line = GetImageLine(1, index);
    // Replaces the last digit by one that surely differs: "0" becomes "1", anything else becomes
    // "0". The record keeps its length and its hexadecimal form, so nothing but the checksum is
    // wrong.
    if (index == damagedLine) line.back() = line.back() == '0' ? '1' : '0';
    out << line << "\r\n";
  }
}

TEST_F(CommandLine, DamagedRecordNearTheEndOfAFileWritesNothing) {
  EnableServiceMode();
  const fs::path file = home / "damaged.txt";
  WriteImageWithDamagedRecord(file, 1500);
  TVirtualLogger logger;
  const TRunResult run = Run({"f:+", "--file", file.string(), logger.PortPath()});
  EXPECT_EQ(run.status, 43) << run.err;
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Aborted because conversion error at line  1500 !");
  // All records are checked before programming starts. If they were checked while sending, the
  // 1500 good ones before the damaged record would already have replaced the old firmware.
  EXPECT_EQ(logger.Counters().programmingStarts, 0);
  EXPECT_TRUE(logger.Flash().empty());

  // The file's version says so before anyone tries.
  const TRunResult version = Run({"f:+", "--file-version", file.string()});
  // Showing the version succeeds even for a damaged file. The damage is told on standard error,
  // with the status that an update would end with.
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_NE(version.err.find("line 1500"), std::string::npos) << version.err;
  EXPECT_NE(version.err.find("error 43"), std::string::npos) << version.err;
}

// Terminal controls in a firmware file's date or in its name reach standard
// output and error only escaped: no screen cleared, no title set, no line
// overwritten.
TEST_F(CommandLine, FirmwareFileTextIsShownOnlyAsText) {
  EnableServiceMode();
  const fs::path file = home / "fw.txt";
  std::ofstream(file, std::ios::binary) << "bootloader=3\nbootloader version=0\nclass=26135\nversionH=1\nversionL=52\n"
                                           "platform=15\nprint=19\ndate=\x1B[2J25.10.2017\r16:43:58\x1B]0;x\x07\n";
  const TRunResult shown = Run({"f:+", "--file-version", file.string()});
  EXPECT_EQ(shown.status, 0) << shown.err;
  // Standard output and error are searched together for the three control characters. The line
  // feed is left out because the output itself consists of lines.
  EXPECT_EQ((shown.out + shown.err).find_first_of("\x1B\r\x07"), std::string::npos) << shown.out;
  // A control character becomes a backslash, "x" and two hexadecimal digits, while the printable
  // rest of the sequence, such as "[2J", stays as it is. The 3.0 behind the date comes from
  // "bootloader=3" and "bootloader version=0".
  EXPECT_NE(shown.out.find("  \\x1B[2J25.10.2017\\x0D16:43:58\\x1B]0;x\\x07  3.0"), std::string::npos) << shown.out;

  // Now the file's name holds the controls. The header below is unusable on purpose, so that the
  // program has to quote the name in its error.
  const fs::path named = home / "fw\x1B[2J\r\n.txt";
  std::ofstream(named) << "bootloader=3\nbootloader version=x\n";
  const TRunResult refused = Run({"f:+", "--file-version", named.string()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.find_first_of("\x1B\r"), std::string::npos) << refused.err;
  // An unescaped line feed in the name would split the message into two lines.
  EXPECT_EQ(Lines(refused.err).size(), 1U) << refused.err;
  EXPECT_NE(refused.err.find("fw\\x1B[2J\\x0D\\x0A.txt"), std::string::npos) << refused.err;
}

// A port name with a terminal control, a line break, a right-to-left override
// and a line separator: the report, the advice on standard error and the log
// each keep it on its line, escaped.
TEST_F(CommandLine, PortNameIsShownOnlyAsText) {
  const fs::path log = home / "report.log";
  const std::string port = "/dev/orv-\x1B[2J\n2024-05-01 12:00:00  /dev/ttyUSB0  forged\xE2\x80\xAE" "1\xE2\x80\xA8";
  const std::string shownPort = "/dev/orv-\\x1B[2J\\x0A2024-05-01 12:00:00  /dev/ttyUSB0  forged\\u202E1\\u2028";
  const TRunResult run = Run({"--yes", "--log", log.string(), port});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(ReportTexts(run.out), (std::vector<std::string>{"Start at serial port \"" + shownPort + "\"",
                                                            "Aborted because serial port \"" + shownPort +
                                                                "\" is not ready!"}));
  EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(shownPort + ": No such file or directory"), std::string::npos) << run.err;
  std::ifstream in(log);
  std::vector<std::string> texts;  // after the date, time and port
  for (std::string line; std::getline(in, line);) {
    ASSERT_EQ(line.find("  " + shownPort + "  "), 19U) << line;
    texts.push_back(line.substr(19 + shownPort.size() + 4));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Start at serial port \"" + shownPort + "\"",
                                             "Aborted because serial port \"" + shownPort + "\" is not ready!",
                                             "Result: exit status 10, logger not changed"}));
}

TEST_F(CommandLine, PortThatCannotBeOpenedEndsWithTen) {
  const TRunResult run = Run({"--yes", "/dev/orv-no-such-port"});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(ReportText(Lines(run.out).back()), "Aborted because serial port \"/dev/orv-no-such-port\" is not ready!");
  // Standard error says why and what to do, then the logger's state.
  const std::size_t why = run.err.find("/dev/orv-no-such-port: No such file or directory");
  const std::size_t state = run.err.find("Logger state: not changed.");
  EXPECT_NE(why, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--list-ports"), std::string::npos) << run.err;
  EXPECT_LT(why, state) << run.err;
}

// The summary row of `port`: the words after the port.
std::string SummaryRow(const std::string& out, const std::string& port) {
  // The two spaces after the port keep "/dev/pts/1" from matching the row of "/dev/pts/10". Report
  // lines do not match either, because they begin with the port in brackets.
  for (const std::string& line : Lines(out))
    if (line.rfind(port + "  ", 0) == 0) return line.substr(port.size());
  // No row gives an empty string, which RowSays below turns into a failure.
  return {};
}

// Whether `row` holds the exit status and the logger's state in its columns.
::testing::AssertionResult RowSays(const std::string& row, int status, const std::string& state) {
  std::istringstream words(row);
  // Reading from an empty row leaves this value as it is, and no run ends with -1.
  int rowStatus = -1;
  words >> rowStatus;
  // The spaces on both sides make the state match as a whole column: "in its bootloader" is not
  // found in a row that says "in its bootloader, application erased".
  if (rowStatus == status && row.find("  " + state + "  ") != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row: \"" << row << "\"";
}

// Several ports: the prefixes, the table and the closing line show the port
// escaped as well.
TEST_F(CommandLine, PortNameIsShownOnlyAsTextWithSeveralPorts) {
  const std::string shownPort = "/dev/orv-\\x1B[2J\\x0AX\\u202E";
  const TRunResult run = Run({"--yes", "/dev/orv-\x1B[2J\nX\xE2\x80\xAE", "/dev/orv-no-such-port"});
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ((run.out + run.err).find('\x1B'), std::string::npos) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind("[" + shownPort + "] ", 0) == 0;
  })) << run.out;
  EXPECT_TRUE(RowSays(SummaryRow(run.out, shownPort), 10, "not changed"));
  EXPECT_NE(run.out.find("Exit status 10: that of " + shownPort + ", the first port"), std::string::npos) << run.out;
}

TEST_F(CommandLine, SeveralLoggersAtOnceEachRunIsolatedWithItsOwnRowAndState) {
  TVirtualLogger healthy;
  TVirtualLoggerConfig wrongEchoConfig;
  wrongEchoConfig.wrongEchoAtBlock = 5;
  TVirtualLogger wrongEcho(wrongEchoConfig);
  TVirtualLoggerConfig silentConfig;
  silentConfig.silentFromStart = true;
  TVirtualLogger silent(silentConfig);
  TVirtualLoggerConfig powerLossConfig;
  powerLossConfig.silentFromBlock = 300;  // power lost in the middle of programming
  TVirtualLogger powerLoss(powerLossConfig);
  const fs::path log = home / "bench.log";

  const TRunResult run = Run({"--yes", "--max-repeats", "1", "--log", log.string(), healthy.PortPath(),
                              wrongEcho.PortPath(), silent.PortPath(), powerLoss.PortPath()});

  // The silent logger is the first in the order given that failed.
  EXPECT_EQ(run.status, 30) << run.err;
  EXPECT_TRUE(test::FlashHoldsImage(healthy.Flash(), 1));
  EXPECT_TRUE(test::FlashHoldsImage(wrongEcho.Flash(), 1));
  EXPECT_TRUE(RowSays(SummaryRow(run.out, healthy.PortPath()), 0, "updated"));
  EXPECT_TRUE(RowSays(SummaryRow(run.out, wrongEcho.PortPath()), 0, "updated"));
  EXPECT_TRUE(RowSays(SummaryRow(run.out, silent.PortPath()), 30, "not changed"));
  EXPECT_TRUE(RowSays(SummaryRow(run.out, powerLoss.PortPath()), 30, "in its bootloader, application erased"));
  EXPECT_NE(run.out.find("2 of 4 loggers updated. Exit status 30: that of " + silent.PortPath()), std::string::npos)
      << run.out;
  // Without a terminal, every report line starts with its port. The repeats
  // are judged by what the program said, not by the logger's counters: once
  // the program has let a port go, any process may open it.
  const std::string prefix = "[" + wrongEcho.PortPath() + "] ";
  const auto said = [&](const std::string& text) {
    const std::vector<std::string> lines = Lines(run.out);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(prefix, 0) == 0 && ReportText(line.substr(prefix.size())) == text;
    });
  };
  EXPECT_EQ(said("Aborted because programming error at line 5 !"), 1) << run.out;
  EXPECT_EQ(said("Update Orv7WD V1.52 BL3.0"), 2) << "one repeat\n" << run.out;
  // Each process appended its report and its result to the one log.
  std::ifstream in(log);
  int results = 0;
  for (std::string line; std::getline(in, line);) results += line.find("  Result: exit status ") != std::string::npos;
  EXPECT_EQ(results, 4);
}

// After "--" a name that begins with "-" is a port, also in the process that
// runs it when there are several.
TEST_F(CommandLine, PortsAfterTwoDashesMayBeginWithADash) {
  const TRunResult run = Run({"--yes", "--max-repeats", "0", "--", "-orv-x", "--orv-y"});
  // 10 means that the names were tried as ports. A process that took its "-orv-x" for an option
  // would have ended with 2.
  EXPECT_EQ(run.status, 10) << run.err;
  EXPECT_TRUE(RowSays(SummaryRow(run.out, "-orv-x"), 10, "not changed"));
  EXPECT_TRUE(RowSays(SummaryRow(run.out, "--orv-y"), 10, "not changed"));
}

TEST_F(CommandLine, InterruptCancelsTheRunOnEveryPort) {
  TVirtualLoggerConfig config;
  config.answerDelay = std::chrono::milliseconds(20);
  TVirtualLogger first(config);
  TVirtualLogger second(config);
  const TRunResult run = Run({"--yes", first.PortPath(), second.PortPath()}, [&](pid_t pid) {
    // A failed ASSERT leaves just this callback, so no signal is sent and the updates run to their
    // end. The status check below then fails too.
    ASSERT_TRUE(WaitFor([&] { return first.Counters().dataBlocks >= 10 && second.Counters().dataBlocks >= 10; }));
    // The signal goes to the main process alone. It has to pass the cancel on to the processes of
    // both ports.
    kill(pid, SIGINT);
  });
  EXPECT_EQ(run.status, 20) << run.err;
  for (const TVirtualLogger* logger : {&first, &second}) {
    // Cancelling in the middle of the programming leaves the logger without an application, and
    // both rows must say so.
    EXPECT_TRUE(RowSays(SummaryRow(run.out, logger->PortPath()), 20, "in its bootloader, application erased"));
    EXPECT_LT(logger->Counters().dataBlocks, 1000);
  }
}

// Two runs one after the other write to the same file. The second must add its lines behind those
// of the first and not replace them.
TEST_F(CommandLine, LogHoldsEveryInvocationWhole) {
  const fs::path log = home / "report.log";
  TVirtualLogger healthy;
  TVirtualLoggerConfig silentConfig;
  silentConfig.silentFromStart = true;
  TVirtualLogger silent(silentConfig);
  EXPECT_EQ(Run({"--yes", "--log", log.string(), healthy.PortPath()}).status, 0);
  EXPECT_EQ(Run({"--yes", "--max-repeats", "0", "--log", log.string(), silent.PortPath()}).status, 30);
  std::vector<std::string> texts;  // after the date, time and port
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // The columns are separated by two spaces. The single space between the date and the time does
    // not match, so the first hit is the gap before the port and the second the gap before the
    // text.
    const std::size_t portAt = line.find("  ");
    ASSERT_NE(portAt, std::string::npos) << line;
    const std::size_t textAt = line.find("  ", portAt + 2);
    ASSERT_NE(textAt, std::string::npos) << line;
    // The progress lines are left out, because their number would hide the few lines that are
    // compared below.
    if (line.find("Progress ") == std::string::npos) texts.push_back(line.substr(textAt + 2));
  }
  ASSERT_GE(texts.size(), 4U);
  EXPECT_EQ(texts.front(), "Start at serial port \"" + healthy.PortPath() + "\"");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Result: exit status 0, logger updated"), texts.end());
  // With no repeat allowed the silent logger gives exactly three lines: start, repeat and result.
  // They must be the last three of the file.
  EXPECT_EQ(texts[texts.size() - 3], "Start at serial port \"" + silent.PortPath() + "\"");
  EXPECT_EQ(texts[texts.size() - 2], "Repeat update because communication error!");
  EXPECT_EQ(texts.back(), "Result: exit status 30, logger not changed");
}

// The process ids of `parent`'s children.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  // Linux lists the children by the thread that started them, so all threads of the process have
  // to be visited. Reading the main thread's list alone could miss some.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t child = 0; list >> child;) children.push_back(child);
  }
  return children;
}

// A console that goes away during the update: the reader of a pipe that
// quits early (`| head -2`), or a terminal that closes (SIGHUP to every
// process of the run). The run goes on to its end, and the log has it.
struct TLostConsole {
  const char* name;
  // With 1 the program updates the port itself. With more it starts a process for each port, and
  // every one of them has to outlive the console.
  std::size_t loggers;
  bool hangUp;  // else the output pipes close
};

void PrintTo(const TLostConsole& c, std::ostream* os) { *os << c.name; }

class CommandLineLosesItsConsole : public CommandLine, public ::testing::WithParamInterface<TLostConsole> {};

TEST_P(CommandLineLosesItsConsole, TheUpdateGoesOnToItsEnd) {
  const fs::path log = home / "report.log";
  std::vector<std::unique_ptr<TVirtualLogger>> loggers;
  std::vector<std::string> args{"--yes", "--log", log.string()};
  for (std::size_t i = 0; i < GetParam().loggers; ++i) {
    loggers.push_back(std::make_unique<TVirtualLogger>());
    args.push_back(loggers.back()->PortPath());
  }
  const std::size_t portProcesses = GetParam().loggers > 1 ? GetParam().loggers : 0;
  int status = -1;
  if (GetParam().hangUp) {
    status = Run(args, [&](pid_t pid) {
      ASSERT_TRUE(WaitFor([&] {
        return loggers.front()->Counters().dataBlocks >= 10 && ChildrenOf(pid).size() == portProcesses;
      }));
      for (const pid_t child : ChildrenOf(pid)) kill(child, SIGHUP);
      kill(pid, SIGHUP);
    }).status;
  } else {
    std::vector<std::string> argv{ORV_CLI_PROGRAM_WITHOUT_PAUSES};
    argv.insert(argv.end(), args.begin(), args.end());
    status = test::RunProgramIntoClosedPipes(argv, Environment(), 2).status;
  }
  EXPECT_EQ(status, 0);
  for (const auto& logger : loggers) EXPECT_TRUE(test::FlashHoldsImage(logger->Flash(), 1));
  std::ifstream in(log);
  std::size_t results = 0;
  for (std::string line; std::getline(in, line);)
    if (line.ends_with("Result: exit status 0, logger updated")) ++results;
  EXPECT_EQ(results, GetParam().loggers);
}

INSTANTIATE_TEST_SUITE_P(Consoles, CommandLineLosesItsConsole,
                         ::testing::Values(TLostConsole{"OutputReaderQuits", 1, false},
                                           TLostConsole{"OutputReaderQuitsOnSeveralPorts", 2, false},
                                           TLostConsole{"TerminalCloses", 1, true},
                                           TLostConsole{"TerminalClosesOnSeveralPorts", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLine, LostApplicationStartSaysTheNewFirmwareIsWritten) {
  TVirtualLoggerConfig config;
  // The logger falls silent after all blocks are written, when it is told to start the new
  // application.
  config.silentFromMessage = sim::TMessageAt{sim::TMessageKind::ApplicationStart, 1};
  TVirtualLogger logger(config);
  // Without a repeat the state after this one try stays visible. A repeat would begin a new try
  // and could change it.
  const TRunResult run = Run({"--yes", "--max-repeats", "0", logger.PortPath()});
  EXPECT_EQ(run.status, 30);
  // The flash is complete although the status is 30. That is why the message says "not confirmed"
  // and not that the update failed to write.
  EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
  EXPECT_NE(run.err.find("Logger state: programmed, not confirmed. The new firmware is written"), std::string::npos)
      << run.err;
}

TEST_F(CommandLine, CrashOnOnePortLeavesTheOthersRunning) {
  // Slow enough that the healthy logger's update is under way when the other
  // process crashes.
  TVirtualLoggerConfig slow;
  slow.answerDelay = std::chrono::milliseconds(1);
  TVirtualLogger crashing(slow);
  TVirtualLogger healthy(slow);
  const fs::path log = home / "report.log";
  int healthyBlocksAtCrash = 0;
  // The crashing process has written its programming start to the log only
  // after its event went to the runner: the runner then knows the logger erased.
  const auto programmingStartLogged = [&] {
    // The log is opened again at every call. A stream that has reached the end of the file would
    // not show lines added later without being reset.
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.find(crashing.PortPath()) != std::string::npos && line.ends_with("Update Orv7WD V1.52 BL3.0")) return true;
    return false;
  };
  const TRunResult run = Run({"--yes", "--log", log.string(), crashing.PortPath(), healthy.PortPath()}, [&](pid_t pid) {
    ASSERT_TRUE(WaitFor([&] {
      return crashing.Counters().dataBlocks >= 10 && ChildrenOf(pid).size() == 2 && programmingStartLogged();
    }));
    // Taken just before the kill, so that the comparison after the run shows blocks that arrived
    // later.
    healthyBlocksAtCrash = healthy.Counters().dataBlocks;
    // The process whose last argument is the first logger's port.
    for (const pid_t child : ChildrenOf(pid)) {
      // The system gives the arguments with a zero byte after each, so the loop reads up to zero
      // bytes and the last argument remains. PortProcessArguments puts the port there, which tells
      // the two processes apart.
      std::ifstream commandLine("/proc/" + std::to_string(child) + "/cmdline");
      std::string argument, last;
      while (std::getline(commandLine, argument, '\0')) last = argument;
      // SIGKILL cannot be caught, so the process has no chance to write a result or an outcome
      // object.
      if (last == crashing.PortPath()) kill(child, SIGKILL);
    }
  });
  // 128 + 9 = 137, from the port that was given first. The healthy port's 0 does not cover it.
  EXPECT_EQ(run.status, 128 + SIGKILL) << run.out << run.err;
  EXPECT_LT(healthyBlocksAtCrash, healthy.Counters().dataBlocks) << "the healthy update went on";
  EXPECT_TRUE(test::FlashHoldsImage(healthy.Flash(), 1));
  EXPECT_TRUE(RowSays(SummaryRow(run.out, healthy.PortPath()), 0, "updated"));
  const std::string crashed = SummaryRow(run.out, crashing.PortPath());
  // The killed process could not report this state. The main process derives it from the events
  // that it had received before.
  EXPECT_TRUE(RowSays(crashed, 128 + SIGKILL, "in its bootloader, application erased"));
  EXPECT_NE(crashed.find("ended without a result"), std::string::npos) << crashed;
  // The killed process wrote no result to the log; the runner did.
  std::ifstream in(log);
  std::vector<std::string> results;
  for (std::string line; std::getline(in, line);)
    if (line.find("Result: ") != std::string::npos) results.push_back(line);
  // One result for each port and not more: the main process fills in the missing one and does not
  // repeat that of the healthy port.
  ASSERT_EQ(results.size(), 2U);
  // The two results may stand in either order, depending on which process ended first, so the line
  // is found by its port.
  const auto crashedResult = std::find_if(results.begin(), results.end(), [&](const std::string& line) {
    return line.find(crashing.PortPath()) != std::string::npos;
  });
  ASSERT_NE(crashedResult, results.end());
  EXPECT_TRUE(crashedResult->ends_with("Result: exit status " + std::to_string(128 + SIGKILL) +
                                       ", logger in its bootloader, application erased"))
      << *crashedResult;
}

TEST_F(CommandLine, LogThatFailsIsSaidAtOnceAndAtTheEndWhileTheUpdateGoesOn) {
  TVirtualLogger logger;
  // "/dev/full" can be opened, but every write to it fails for lack of space. The log therefore
  // fails after the run has begun, when stopping would do more harm than a missing log; a log that
  // cannot be opened is refused before.
  const TRunResult run = Run({"--yes", "--log", "/dev/full", logger.PortPath()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(test::FlashHoldsImage(logger.Flash(), 1));
  const std::size_t atOnce =
      run.err.find("cannot write to the log \"/dev/full\": No space left on device; the update goes on.");
  const std::size_t atTheEnd = run.err.find("of the report could not be written to the log \"/dev/full\"");
  EXPECT_NE(atOnce, std::string::npos) << run.err;
  EXPECT_NE(atTheEnd, std::string::npos) << run.err;
  // The first message comes when the write fails, and the second closes the run, where it is not
  // lost among the report lines.
  EXPECT_LT(atOnce, atTheEnd);
}

TEST_F(CommandLine, LogThatIsAFifoWithoutAReaderIsRefusedAtOnce) {
  const fs::path fifo = home / "log.fifo";
  // Opening a FIFO for writing normally waits until somebody opens it for reading. A program that
  // opened the log in this way would hang here before it said a word.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TVirtualLogger logger;
  const TRunResult run = Run({"--yes", "--log", fifo.string(), logger.PortPath()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("it is a FIFO that nobody reads"), std::string::npos) << run.err;
  // The refusal comes before the first message to the logger, as with other logs that cannot be
  // opened.
  EXPECT_EQ(logger.Counters(), sim::TLoggerCounters{});
}

// A firmware file that no update can write, given to a bench or to several
// ports: every logger sent to its bootloader with it would be left there, so
// the file is refused before any logger is sent anything.
struct TUnwritableFile {
  const char* name;
  std::vector<std::string> args;  // besides the file and the ports
  std::int32_t damagedLine;       // of the built-in image's lines
  const char* fault;
};

void PrintTo(const TUnwritableFile& c, std::ostream* os) { *os << c.name; }

class CommandLineUnwritableFile : public CommandLine, public ::testing::WithParamInterface<TUnwritableFile> {};

TEST_P(CommandLineUnwritableFile, IsRefusedBeforeAnyLoggerIsSentAnything) {
  EnableServiceMode();
  const fs::path file = home / "damaged.txt";
  WriteImageWithDamagedRecord(file, GetParam().damagedLine);
  TVirtualLogger first;
  TVirtualLogger second;
  std::vector<std::string> args{"f:+", "--yes", "--file", file.string()};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.insert(args.end(), {first.PortPath(), second.PortPath()});
  const TRunResult run = Run(args, [&](pid_t pid) {
    // A bench that took the file would go on watching: ended once a logger hears of it.
    WaitFor([&] {
      return HasEnded(pid) || first.Counters() != sim::TLoggerCounters{} ||
             second.Counters() != sim::TLoggerCounters{};
    });
    if (HasEnded(pid)) return;
    for (const pid_t child : ChildrenOf(pid)) kill(child, SIGKILL);
    kill(pid, SIGKILL);
  });
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("the firmware file \"" + file.string() + "\" " + GetParam().fault), std::string::npos)
      << run.err;
  EXPECT_EQ(first.Counters(), sim::TLoggerCounters{});
  EXPECT_EQ(second.Counters(), sim::TLoggerCounters{});
  const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  if (!json) {
    EXPECT_EQ(run.out, "");
    return;
  }
  const std::vector<nlohmann::json> events = JsonEvents(run.out);
  ASSERT_EQ(events.size(), 1U) << run.out;
  EXPECT_EQ(events.front().value("exit_status", -1), 2);
  EXPECT_EQ(events.front().value("logger_state", ""), "not-changed");
  EXPECT_NE(events.front().value("outcome", "").find(GetParam().fault), std::string::npos) << events.front();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineUnwritableFile,
    ::testing::Values(TUnwritableFile{"BenchWithAnUndecodableRecord", {"--watch"}, 1500,
                                      "has a record that does not decode at line 1500"},
                      TUnwritableFile{"BenchInJson", {"--watch", "--json"}, 1500,
                                      "has a record that does not decode at line 1500"},
                      TUnwritableFile{"SeveralPortsWithAnUndecodableRecord", {}, 1500,
                                      "has a record that does not decode at line 1500"},
                      TUnwritableFile{"SeveralPortsWithoutTheEndRecord", {}, 1603,  // the end record's line
                                      "does not end with the end record :00000001FF"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
