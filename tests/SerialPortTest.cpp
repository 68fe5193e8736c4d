#include <gtest/gtest.h>

#include <chrono>

#include "PortPeer.h"
#include "SerialPort.h"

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

TEST_F(SerialPortOnPty, ReadFromSilentDeviceReturnsNothingAfterItsTimeout) {
  const auto [data, took] = TimedRead(8);
  EXPECT_TRUE(data.empty());
  EXPECT_GE(took, 208ms);
  EXPECT_LT(took, 600ms);
}

TEST_F(SerialPortOnPty, ShortAnswerReturnsWhatArrivedAfterTheTotalTimeout) {
  peer.Send(TBytes(100, 'A'));
  const auto [data, took] = TimedRead(139);
  EXPECT_EQ(data.size(), 100U);
  EXPECT_GE(took, 339ms);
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

TEST_F(SerialPortOnPty, PurgeDiscardsReceivedBytesNotYetRead) {
  peer.Send(Bytes("stale"));
  std::this_thread::sleep_for(50ms);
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

}  // namespace
}  // namespace orv
