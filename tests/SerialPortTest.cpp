#include <gtest/gtest.h>

#include <chrono>

#include "PortPeer.h"
#include "WaitFor.h"
#include "link/SerialPort.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "link/PosixPortRules.h"
#endif

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::TBytes;
using test::TPortPeer;
using Clock = std::chrono::steady_clock;

// An open port on a pseudo-terminal whose other side the test plays.
class SerialPortOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    peer.Play({});
    port = OpenComPort(peer.PortPath(), 9600);
    ASSERT_NE(port, kInvalidPortHandle);
  }
  void TearDown() override { CloseComPort(port); }

  // Reads `count` bytes and returns what arrived and how long it took.
  std::pair<TBytes, std::chrono::milliseconds> TimedRead(std::uint32_t count) {
    TBytes buffer(count);
    std::uint32_t received = 0;
    const auto start = Clock::now();
    EXPECT_TRUE(ComRead(port, buffer.data(), count, received));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    buffer.resize(received);
    return {buffer, took};
  }

  TPortPeer peer;
  TPortHandle port = kInvalidPortHandle;
};

TEST(OpenComPort, PortThatDoesNotExistGivesTheInvalidHandle) {
  EXPECT_EQ(OpenComPort("/dev/orv-no-such-port", 9600), kInvalidPortHandle);
  EXPECT_EQ(OpenComPort("orv-no-such-port", 9600), kInvalidPortHandle);
  EXPECT_EQ(OpenComPort("", 9600), kInvalidPortHandle);
}

struct TPortNames {
  const char* first;
  const char* second;
  bool same;
};

// Two names of one port, and names of two ports, as each backend reads them.
TEST(SamePort, NamesThatReachOnePortAreTheSame) {
#ifdef _WIN32
  const TPortNames cases[] = {
      {"COM3", "COM3", true},  {"COM3", "com3", true},   {"\\\\.\\COM3", "COM3", true},
      {"\\\\.\\com3", "Com3", true}, {"COM3", "COM4", false}, {"COM1", "COM10", false},
  };
#else
  const TPortNames cases[] = {
      // Devices that exist: the same file, whatever the name.
      {"/dev/null", "null", true},
      {"/dev/null", "/dev/../dev/./null", true},
      {"/dev/null", "/dev/zero", false},
      // Names that reach no file (an adapter not plugged in): the same path.
      {"ttyORV9", "/dev/ttyORV9", true},
      {"/dev/../dev/ttyORV9", "/dev/ttyORV9", true},
      {"ttyORV8", "ttyORV9", false},
      {"/dev/null", "/dev/null/ttyORV9", false},
  };
#endif
  for (const auto& c : cases) {
    EXPECT_EQ(SamePort(c.first, c.second), c.same) << c.first << " and " << c.second;
    EXPECT_EQ(SamePort(c.second, c.first), c.same) << c.second << " and " << c.first;
  }
}

#ifndef _WIN32
TEST(SamePort, SymbolicLinkIsTheDeviceItPointsTo) {
  TPortPeer peer;
  const std::filesystem::path link =
      std::filesystem::temp_directory_path() / ("orv-port-link-" + std::to_string(getpid()));
  std::filesystem::create_symlink(peer.PortPath(), link);
  EXPECT_TRUE(SamePort(link.string(), peer.PortPath()));
  EXPECT_FALSE(SamePort(link.string(), "/dev/null"));
  EXPECT_EQ(PortBehind(link.string()), std::filesystem::canonical(peer.PortPath()).string());
  std::filesystem::remove(link);
  EXPECT_EQ(PortBehind(link.string()), "");
  EXPECT_EQ(PortBehind("null"), "/dev/null");
}
#endif

TEST(OpenComPort, FileThatIsNoTerminalGivesTheInvalidHandle) {
  EXPECT_EQ(OpenComPort(test::kNotASerialPort, 9600), kInvalidPortHandle);
}

TEST(OpenComPort, UnsupportedSpeedGivesTheInvalidHandleAndLeavesNothingOpen) {
  if (const char* why = test::LineCannotShow(test::TLineLimit::SpeedRefused)) GTEST_SKIP() << why;
  TPortPeer peer;
  EXPECT_EQ(OpenComPort(peer.PortPath(), 12345), kInvalidPortHandle);
  // The failed open released the port: the next attempt gets it.
  const TPortHandle port = OpenComPort(peer.PortPath(), 9600);
  EXPECT_NE(port, kInvalidPortHandle);
  CloseComPort(port);
}

TEST(OpenComPort, PortHeldByAnotherOpenIsRefusedUntilClosed) {
  if (const char* why = test::LineCannotShow(test::TLineLimit::ExclusiveOpen)) GTEST_SKIP() << why;
  TPortPeer peer;
  const TPortHandle first = OpenComPort(peer.PortPath(), 9600);
  ASSERT_NE(first, kInvalidPortHandle);
  EXPECT_EQ(OpenComPort(peer.PortPath(), 9600), kInvalidPortHandle);
  CloseComPort(first);
  const TPortHandle second = OpenComPort(peer.PortPath(), 9600);
  EXPECT_NE(second, kInvalidPortHandle);
  CloseComPort(second);
}

TEST_F(SerialPortOnPty, WriteDeliversEveryByteUnchanged) {
  // Raw line: no character is translated or swallowed (CR, LF, XON, XOFF, zero).
  const TBytes sent = {0x00, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0xFF, ':'};
  std::uint32_t written = 0;
  ASSERT_TRUE(ComWrite(port, sent.data(), static_cast<std::uint32_t>(sent.size()), written));
  EXPECT_EQ(written, sent.size());
  EXPECT_EQ(peer.WaitForReceived(sent.size()), sent);
}

// Windows counts a read's time-outs on its own timer, which the steady clock
// can see run out a millisecond early (Wine: 338 ms of 339); elsewhere the
// backend waits on the steady clock itself, the whole time-out at least.
#ifdef _WIN32
constexpr std::chrono::milliseconds kTimeoutSlack{2};
#else
constexpr std::chrono::milliseconds kTimeoutSlack{0};
#endif

TEST_F(SerialPortOnPty, ReadFromSilentDeviceReturnsNothingAfterItsTimeout) {
  const auto [data, took] = TimedRead(8);
  EXPECT_TRUE(data.empty());
  EXPECT_GE(took, 208ms - kTimeoutSlack);
  EXPECT_LT(took, 600ms);
}

TEST_F(SerialPortOnPty, ShortAnswerReturnsWhatArrivedAfterTheTotalTimeout) {
  peer.Send(TBytes(100, 'A'));
  const auto [data, took] = TimedRead(139);
  EXPECT_EQ(data.size(), 100U);
  EXPECT_GE(took, 339ms - kTimeoutSlack);
  EXPECT_LT(took, 800ms);
}

TEST_F(SerialPortOnPty, ReadReturnsAsSoonAsTheFullCountHasArrived) {
  peer.Send(Bytes("12345678"));
  const auto [data, took] = TimedRead(8);
  EXPECT_EQ(data, Bytes("12345678"));
  EXPECT_LT(took, 150ms);
}

TEST(SerialPortTrickle, GapsBetweenCharactersDoNotEndARead) {
  TPortPeer peer;
  // The device answers one character every 8 ms: 64 ms for 8, well within the
  // 208 ms a read of 8 may take, each gap far longer than a character's time.
  peer.Play({{0, Bytes("ABCDEFGH"), 0ms, 8ms}});
  const TPortHandle port = OpenComPort(peer.PortPath(), 9600);
  ASSERT_NE(port, kInvalidPortHandle);
  TBytes buffer(8);
  std::uint32_t received = 0;
  ASSERT_TRUE(ComRead(port, buffer.data(), 8, received));
  EXPECT_EQ(received, 8U);
  EXPECT_EQ(buffer, Bytes("ABCDEFGH"));
  CloseComPort(port);
}

// How many received bytes wait in the port to be read.
std::uint32_t BytesWaiting(TPortHandle port) {
#ifdef _WIN32
  DWORD errors = 0;
  COMSTAT status{};
  return ClearCommError(reinterpret_cast<HANDLE>(port), &errors, &status) ? status.cbInQue : 0;
#else
  int count = 0;
  return ioctl(static_cast<int>(port), FIONREAD, &count) == 0 ? static_cast<std::uint32_t>(count) : 0;
#endif
}

TEST_F(SerialPortOnPty, PurgeDiscardsReceivedBytesNotYetRead) {
  peer.Send(Bytes("stale"));
  ASSERT_TRUE(test::WaitFor([&] { return BytesWaiting(port) == 5; }));
  ASSERT_TRUE(ComPurge(port));
  const auto [data, took] = TimedRead(5);
  EXPECT_TRUE(data.empty());
}

TEST_F(SerialPortOnPty, UnpluggedDeviceMakesReadAndWriteFail) {
  if (const char* why = test::LineCannotShow(test::TLineLimit::Unplug)) GTEST_SKIP() << why;
  peer.Hangup();
  std::uint8_t buffer[8];
  std::uint32_t count = 0;
  EXPECT_FALSE(ComRead(port, buffer, 8, count));
  EXPECT_FALSE(ComWrite(port, buffer, 8, count));
}

#ifndef _WIN32
// Descriptors that poll reports ready while read delivers nothing. Neither may
// keep a read going past its time: a hang-up fails it, an empty device ends it
// as a time-out with nothing read.
struct TEmptyDevice {
  const char* name;
  bool hungUp;
};

void PrintTo(const TEmptyDevice& c, std::ostream* os) { *os << c.name; }

class ReadFromEmptyDevice : public ::testing::TestWithParam<TEmptyDevice> {};

TEST_P(ReadFromEmptyDevice, EndsByItsTimeAtTheLatest) {
  int fd = -1;
  int pipeEnds[2] = {-1, -1};
  if (GetParam().hungUp) {
    // A pipe whose writer is gone: POLLHUP, and read() gives 0.
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[1]);
    fd = pipeEnds[0];
  } else {
    // Always ready, never a byte: what a tty without VMIN shows when the
    // byte poll reported has gone.
    fd = open("/dev/null", O_RDONLY | O_NONBLOCK);
  }
  ASSERT_GE(fd, 0);
  std::uint8_t buffer[8];
  std::uint32_t received = 99;
  EXPECT_EQ(ComRead(static_cast<TPortHandle>(fd), buffer, sizeof buffer, received), !GetParam().hungUp);
  EXPECT_EQ(received, 0U);
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(Devices, ReadFromEmptyDevice,
                         ::testing::Values(TEmptyDevice{"HungUp", true}, TEmptyDevice{"AlwaysReadyNeverAByte", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TEmptyReadCase {
  short revents;
  bool deadlinePassed;
  TAfterEmptyRead next;
};

TEST(PosixPortRules, ReadyWithoutDataWaitsOnOnlyWhileThereIsTime) {
  const TEmptyReadCase cases[] = {
      {POLLIN, false, TAfterEmptyRead::WaitAgain},
      {POLLIN, true, TAfterEmptyRead::TimedOut},
      {0, true, TAfterEmptyRead::TimedOut},
      {POLLHUP, false, TAfterEmptyRead::Fail},
      {POLLIN | POLLHUP, false, TAfterEmptyRead::Fail},
      {POLLERR, true, TAfterEmptyRead::Fail},
      {POLLNVAL, false, TAfterEmptyRead::Fail},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AfterEmptyRead(c.revents, c.deadlinePassed), c.next) << "revents " << c.revents << " deadline passed "
                                                                    << c.deadlinePassed;
}

TEST(PosixPortRules, PartOfAnAnswerWaitsForTheLineTimeOfAllButTheLastTwoCharacters) {
  using std::chrono::microseconds;
  struct TCase {
    std::uint32_t missing;
    std::int32_t baud;
    bool keepsLineRate;
    microseconds pause;
  };
  const TCase cases[] = {
      {139, 9600, true, microseconds(137 * 10 * 1'000'000 / 9600)},  // an echo after its first character
      {139, 9600, false, microseconds(4 * 10 * 1'000'000 / 9600)},   // until the peer has shown its rate
      {5, 9600, false, microseconds(3 * 10 * 1'000'000 / 9600)},
      {3, 9600, true, microseconds(1041)},
      {2, 9600, true, microseconds(0)},
      {1, 9600, false, microseconds(0)},
      {139, 115200, true, microseconds(137 * 10 * 1'000'000 / 115200)},
      {139, 0, true, microseconds(0)},  // speed unknown
  };
  for (const auto& c : cases)
    EXPECT_EQ(GatherPause(c.missing, c.baud, c.keepsLineRate), c.pause)
        << c.missing << " missing at " << c.baud << " baud, line rate kept " << c.keepsLineRate;
}

TEST(PosixPortRules, APeerKeepsTheLineRateWhenNoMoreCameBetweenTwoReadsThanTheLineCarries) {
  using std::chrono::microseconds;
  struct TCase {
    std::uint32_t came;
    microseconds since;
    std::int32_t baud;
    bool keeps;
  };
  const TCase cases[] = {
      {4, microseconds(4167), 9600, true},  // 4 characters' time at 9600 baud
      {6, microseconds(4167), 9600, true},  // two more: characters on their way at the earlier read
      {7, microseconds(4167), 9600, false},
      {137, microseconds(4167), 9600, false},  // the whole echo: a virtual logger paced at 230400 baud
      {137, microseconds(12000), 115200, true},
      {1, microseconds(4167), 0, false},  // speed unknown
  };
  for (const auto& c : cases)
    EXPECT_EQ(KeepsLineRate(c.came, c.since, c.baud), c.keeps)
        << c.came << " came in " << c.since.count() << " us at " << c.baud << " baud";
}

// A pseudo-terminal has no serial driver settings, so the low-latency flag is
// shown on its own. Bit 0x2000 stands for the flag, 0x0040 for another setting.
TEST(PosixPortRules, LowLatencyIsPutBackAsTheOpenFoundIt) {
  constexpr int kLowLatency = 0x2000;
  constexpr int kOther = 0x0040;
  struct TCase {
    int flagsAtOpen;
    std::optional<int> setAtOpen;
    int flagsAtClose;
    std::optional<int> setAtClose;
  };
  const TCase cases[] = {
      // Off at open: on for the update, off again at close; other settings untouched.
      {kOther, kOther | kLowLatency, kOther | kLowLatency, kOther},
      // On already: left alone at open and at close.
      {kOther | kLowLatency, std::nullopt, kOther | kLowLatency, std::nullopt},
      // Switched on, but someone switched it off meanwhile: nothing to put back.
      {0, kLowLatency, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<int> atOpen = LowLatencyFlagsAtOpen(c.flagsAtOpen, kLowLatency);
    EXPECT_EQ(atOpen, c.setAtOpen) << "flags at open " << c.flagsAtOpen;
    EXPECT_EQ(LowLatencyFlagsAtClose(c.flagsAtClose, kLowLatency, atOpen.has_value()), c.setAtClose)
        << "flags at open " << c.flagsAtOpen;
  }
}
#endif

}  // namespace
}  // namespace orv
