// The child-process unit against a real child (tests/support/ChildEcho.cpp),
// built for the same system and found beside this program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildExitStatus.h"
#include "platform/ChildProcess.h"
#include "platform/LineSplitter.h"
#include "platform/WindowsArgument.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/WinText.h"
#endif

namespace orv {
namespace {

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of("/\\") + 1); }

std::string EchoProgram() {
#ifdef _WIN32
  return Folder(OwnProgramPath()) + "orv_child_echo.exe";
#else
  return Folder(OwnProgramPath()) + "orv_child_echo";
#endif
}

using TReadLine = bool (TChildProcess::*)(std::string&);
constexpr TReadLine kOutput = &TChildProcess::ReadOutputLine;
constexpr TReadLine kError = &TChildProcess::ReadErrorLine;

// The lines of one of the child's streams until it ends, or its first `most`.
std::vector<std::string> LinesOf(TChildProcess& child, TReadLine read, std::size_t most = SIZE_MAX) {
  std::vector<std::string> lines;
  for (std::string line; lines.size() < most && (child.*read)(line);) lines.push_back(line);
  return lines;
}

TEST(ChildProcess, OwnProgramPathNamesThisProgram) {
  const std::string path = OwnProgramPath();
  EXPECT_EQ(path.substr(Folder(path).size()).rfind("child_process_test", 0), 0u) << path;
}

// The test program itself, asked for the name of one of its tests.
TEST(ChildProcess, ThisProgramStartsAnotherCopyOfItself) {
  TChildProcess child(TThisProgram{}, {"--gtest_list_tests", "--gtest_filter=ChildProcess.ThisProgram*"});
  const std::vector<std::string> lines = LinesOf(child, kOutput);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  ThisProgramStartsAnotherCopyOfItself"), lines.end())
      << testing::PrintToString(lines);
  EXPECT_EQ(child.Wait(), 0);
}

// Port names and file paths from the user reach the child exactly; the child
// ends each line with "\r\n" but the last, which has no line end at all.
TEST(ChildProcess, ArgumentsArriveIntact) {
  const std::vector<std::string> arguments = {
      "COM3", "with space", "", "quote\"inside", "\"", "\"\"", "back\\slash", "trailing\\", "two\\\\",
      "\\\"", "a\\\\\"b c", "tab\tinside", "ends with ", " starts with", "Z\xC3\xA4hler",
      "C:\\Program Files\\Orv\\", "/dev/ttyUSB0", "last"};
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  TChildProcess child(EchoProgram(), args);
  EXPECT_EQ(LinesOf(child, kOutput), arguments);
  EXPECT_EQ(child.Wait(), 0);
}

TEST(ChildProcess, LinesGoBothWays) {
  TChildProcess child(EchoProgram(), {"echo"});
  // The long line spans many reads and fills the pipe in each direction.
  for (const std::string& sent : {std::string("cancel"), std::string(), std::string("  {\"port\": \"COM3\"}  "),
                                  std::string(200000, 'x'), std::string("end")}) {
    ASSERT_TRUE(child.WriteInputLine(sent));
    std::string received;
    ASSERT_TRUE(child.ReadOutputLine(received));
    EXPECT_EQ(received, sent);
  }
}

TEST(ChildProcess, ExitStatusComesBack) {
  for (const int status : {0, 1, 3, 42, 130, 255}) {
    SCOPED_TRACE(status);
    TChildProcess child(EchoProgram(), {"exit", std::to_string(status)});
    EXPECT_EQ(child.Wait(), status);
    EXPECT_EQ(child.Wait(), status);
  }
}

// A crashed port process gives the same status on both systems: 128 + the
// POSIX signal of its kind of crash, never a negative NTSTATUS.
struct TWindowsExit {
  std::uint32_t code;
  int status;
};

void PrintTo(const TWindowsExit& c, std::ostream* os) {
  char code[11];
  std::snprintf(code, sizeof code, "0x%08X", c.code);
  *os << code << " -> " << c.status;
}

class WindowsExitCode : public ::testing::TestWithParam<TWindowsExit> {};

TEST_P(WindowsExitCode, BecomesTheStatusThatPosixGivesForTheSameEnd) {
  EXPECT_EQ(ExitStatusOfWindowsExitCode(GetParam().code), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Codes, WindowsExitCode,
                         ::testing::Values(TWindowsExit{0, 0}, TWindowsExit{44, 44},
                                           TWindowsExit{kKilledChildStatus, kKilledChildStatus},
                                           TWindowsExit{0xC0000005U, 128 + 11},   // access violation: SIGSEGV
                                           TWindowsExit{0xC00000FDU, 128 + 11},   // stack overflow
                                           TWindowsExit{0xC000001DU, 128 + 4},    // illegal instruction: SIGILL
                                           TWindowsExit{0xC0000094U, 128 + 8},    // divide by zero: SIGFPE
                                           TWindowsExit{0xC000013AU, 128 + 2},    // Ctrl-C: SIGINT
                                           TWindowsExit{0xC0000409U, 128 + 6},    // fail-fast: SIGABRT
                                           TWindowsExit{0xE06D7363U, 128 + 6}));  // a C++ exception

// Readers blocked on both streams in threads of their own while another
// thread kills the child.
TEST(ChildProcess, KillEndsTheChildAndItsStreams) {
  TChildProcess child(EchoProgram(), {"hang"});
  std::string line;
  ASSERT_TRUE(child.ReadOutputLine(line));
  EXPECT_EQ(line, "ready");
  auto output = std::async(std::launch::async, [&] { return LinesOf(child, kOutput); });
  auto error = std::async(std::launch::async, [&] { return LinesOf(child, kError); });
  child.Kill();
  EXPECT_EQ(child.Wait(), kKilledChildStatus);
  EXPECT_TRUE(output.get().empty());
  EXPECT_TRUE(error.get().empty());
  EXPECT_FALSE(child.ReadOutputLine(line)) << "an ended stream stays ended";
  child.Kill();
  EXPECT_EQ(child.Wait(), kKilledChildStatus);
  EXPECT_FALSE(child.WriteInputLine("cancel"));
}

// Far more than a pipe holds on each stream, read by two threads while a third
// writes: nothing is lost, mixed up or stuck.
TEST(ChildProcess, OutputAndErrorStayApart) {
  constexpr std::size_t kLines = 5000;
  TChildProcess child(EchoProgram(), {"echo-both"});
  auto output = std::async(std::launch::async, [&] { return LinesOf(child, kOutput, kLines); });
  auto error = std::async(std::launch::async, [&] { return LinesOf(child, kError, kLines); });
  std::vector<std::string> sent;
  std::vector<std::string> expectedErrors;
  for (std::size_t i = 0; i < kLines; ++i) {
    sent.push_back("{\"event\": \"progress\", \"block\": " + std::to_string(i) + "}");
    expectedErrors.push_back("err:" + sent.back());
    ASSERT_TRUE(child.WriteInputLine(sent.back()));
  }
  EXPECT_EQ(output.get(), sent);
  EXPECT_EQ(error.get(), expectedErrors);
}

// Children started at once from several threads: each that ends by itself
// has its output end, although the others started with it still run. None
// holds another one's pipes.
TEST(ChildProcess, ChildrenStartedAtOnceDoNotHoldEachOthersPipes) {
  constexpr std::size_t kStarters = 4;
  struct TStarted {
    std::unique_ptr<TChildProcess> ending;   // writes its number and ends
    std::unique_ptr<TChildProcess> running;  // echoes until it is killed
  };
  std::vector<std::future<TStarted>> starts;
  for (std::size_t i = 0; i < kStarters; ++i)
    starts.push_back(std::async(std::launch::async, [i] {
      const std::vector<std::string> writeNumber = {"args", std::to_string(i)};
      TStarted started;
      started.ending = std::make_unique<TChildProcess>(EchoProgram(), writeNumber);
      started.running = std::make_unique<TChildProcess>(EchoProgram(), std::vector<std::string>{"echo"});
      return started;
    }));
  std::vector<TStarted> children;
  for (auto& start : starts) children.push_back(start.get());

  auto outputs = std::async(std::launch::async, [&] {
    std::vector<std::vector<std::string>> lines;
    for (TStarted& started : children) lines.push_back(LinesOf(*started.ending, kOutput));
    return lines;
  });
  // Only a guard against hanging when the pipes leak: a leaked pipe never ends.
  const bool ended = outputs.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended)
    for (TStarted& started : children) started.running->Kill();
  EXPECT_TRUE(ended) << "an ended child's output stayed open while the others ran";
  const std::vector<std::vector<std::string>> lines = outputs.get();
  for (std::size_t i = 0; i < kStarters; ++i) {
    EXPECT_EQ(lines[i], std::vector<std::string>{std::to_string(i)});
    EXPECT_EQ(children[i].ending->Wait(), 0);
    ASSERT_TRUE(children[i].running->WriteInputLine("still here"));
    std::string line;
    ASSERT_TRUE(children[i].running->ReadOutputLine(line));
    EXPECT_EQ(line, "still here");
  }
}

// The write fails instead of ending this process with SIGPIPE.
TEST(ChildProcess, WritingToAnEndedChildFails) {
  TChildProcess child(EchoProgram(), {"exit", "0"});
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(child.WriteInputLine("cancel"));
  EXPECT_FALSE(child.WriteInputLine(std::string(100000, 'x')));
}

TEST(ChildProcess, AProgramThatCannotStartThrowsWithTheReason) {
  const std::string missing = Folder(OwnProgramPath()) + "no-such-program";
  try {
    TChildProcess child(missing, {});
    FAIL() << "started " << missing;
  } catch (const std::runtime_error& failure) {
    const std::string what = failure.what();
    EXPECT_NE(what.find(missing), std::string::npos) << what;
    EXPECT_GT(what.size(), missing.size() + 20) << what;
  }
}

// Pieces of any size, lines that span them, "\r\n" and "\n", an empty line,
// and a last line without a line end.
TEST(LineSplitter, TakesLinesAcrossPiecesAndEndsAfterTheLastOne) {
  std::vector<std::string> pieces = {"first\r", "\n\nsec", "ond\r\nthird\nla", "st"};
  std::size_t next = 0;
  const auto readSome = [&](char* buffer, std::size_t size) -> std::size_t {
    if (next == pieces.size()) return 0;
    const std::string piece = pieces[next++];
    EXPECT_LE(piece.size(), size);
    piece.copy(buffer, piece.size());
    return piece.size();
  };
  TLineSplitter splitter;
  std::vector<std::string> lines;
  for (std::string line; splitter.NextLine(line, readSome);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "", "second", "third", "last"}));
  std::string line;
  EXPECT_FALSE(splitter.NextLine(line, readSome));
}

// Each case also goes through CommandLineToArgvW on Windows, which must give
// the argument back unchanged.
TEST(QuoteWindowsArgument, CommandLineToArgvWGivesTheArgumentBack) {
  struct TQuoteCase {
    std::string argument;
    std::string quoted;
  };
  const TQuoteCase cases[] = {
      {"COM3", "COM3"},
      {"C:\\path\\file.hex", "C:\\path\\file.hex"},
      {"", "\"\""},
      {"with space", "\"with space\""},
      {"tab\tinside", "\"tab\tinside\""},
      {"quote\"inside", "\"quote\\\"inside\""},
      {"\"", "\"\\\"\""},
      {"back\\\"quote", "\"back\\\\\\\"quote\""},
      {"trailing\\", "trailing\\"},
      {"with space\\", "\"with space\\\\\""},
      {"C:\\Program Files\\Orv\\", "\"C:\\Program Files\\Orv\\\\\""},
      {"a\\\\b c", "\"a\\\\b c\""},
      {"Z\xC3\xA4hler mit Umlaut", "\"Z\xC3\xA4hler mit Umlaut\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted);
#ifdef _WIN32
    const std::string commandLine = "program.exe " + QuoteWindowsArgument(c.argument) + " next";
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(WideFromUtf8(commandLine).c_str(), &count);
    ASSERT_NE(argv, nullptr);
    ASSERT_EQ(count, 3);
    const std::string back = Utf8FromWide(argv[1]);
    EXPECT_EQ(back, c.argument);
    EXPECT_EQ(std::wstring(argv[2]), L"next");
    LocalFree(argv);
#endif
  }
}

}  // namespace
}  // namespace orv
