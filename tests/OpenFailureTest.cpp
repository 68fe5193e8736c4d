// Why a port did not open, over the real serial code: ports that are missing,
// held, refused or no serial port at all, and the advice that the user reads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "OpenFailure.h"
#include "PortPeer.h"
#include "SerialPort.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "PosixPortRules.h"
#endif

namespace orv {

// The kind by name in the messages of a failed check.
void PrintTo(TOpenFailure::TKind kind, std::ostream* out) {
  static constexpr const char* kNames[] = {"PermissionDenied", "Busy", "NotFound", "NotASerialPort", "Other"};
  *out << kNames[static_cast<int>(kind)];
}

namespace {

using TKind = TOpenFailure::TKind;

#ifdef _WIN32
const char* const kNoSuchPort = "COM97";  // mapped to nothing in the test prefix
#else
const char* const kNoSuchPort = "/dev/orv-no-such-port";
#endif

// Opens on a thread of its own, as the worker does; the test asks on its own.
TPortHandle OpenOnAnotherThread(const std::string& name, std::int32_t baudRate = 9600) {
  TPortHandle port = kInvalidPortHandle;
  std::thread([&] { port = OpenComPort(name, baudRate); }).join();
  return port;
}

// The failure of an open that must fail.
TOpenFailure FailureOfOpen(const std::string& name, std::int32_t baudRate = 9600) {
  const TPortHandle port = OpenOnAnotherThread(name, baudRate);
  EXPECT_EQ(port, kInvalidPortHandle) << name;
  CloseComPort(port);
  const std::optional<TOpenFailure> failure = LastOpenFailure(name);
  if (!failure) {
    ADD_FAILURE() << "no failure recorded for " << name;
    return {};
  }
  EXPECT_FALSE(failure->systemText.empty());
  return *failure;
}

TEST(OpenFailure, PortThatDoesNotExistIsNotFound) {
  EXPECT_EQ(FailureOfOpen(kNoSuchPort).kind, TKind::NotFound);
#ifndef _WIN32
  EXPECT_EQ(FailureOfOpen("orv-no-such-port").kind, TKind::NotFound);
#endif
}

TEST(OpenFailure, FileThatOpensButIsNoTerminalIsNoSerialPort) {
  const TOpenFailure failure = FailureOfOpen(test::kNotASerialPort);
  EXPECT_EQ(failure.kind, TKind::NotASerialPort) << failure.systemText;
}

// A pseudo-terminal has no modem lines: the errors of the skipped steps must
// not stand in for the speed's refusal.
TEST(OpenFailure, RefusedSpeedIsNeitherMissingNorNoSerialPort) {
  if (const char* why = test::LineCannotShow(test::TLineLimit::SpeedRefused)) GTEST_SKIP() << why;
  test::TPortPeer peer;
  EXPECT_EQ(FailureOfOpen(peer.PortPath(), 12345).kind, TKind::Other);
}

TEST(OpenFailure, PortHeldByAnotherOpenIsBusyAndAnOpenThatSucceedsClearsIt) {
  if (const char* why = test::LineCannotShow(test::TLineLimit::ExclusiveOpen)) GTEST_SKIP() << why;
  test::TPortPeer peer;
  const TPortHandle holder = OpenComPort(peer.PortPath(), 9600);
  ASSERT_NE(holder, kInvalidPortHandle);
  EXPECT_EQ(FailureOfOpen(peer.PortPath()).kind, TKind::Busy);
  CloseComPort(holder);

  const TPortHandle port = OpenOnAnotherThread(peer.PortPath());
  EXPECT_NE(port, kInvalidPortHandle);
  EXPECT_EQ(LastOpenFailure(peer.PortPath()), std::nullopt);
  CloseComPort(port);
}

#ifndef _WIN32
bool ProcessIsInGroup(gid_t gid) {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return getegid() == gid || std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// A device that only its group may use, and a user outside that group: the
// pseudo-terminal is ours, so it can be closed to us and left to its group
// (tty, normally). A file closed to everyone: no group to join would help.
TEST(OpenFailure, DeviceClosedToTheUserIsPermissionDeniedWithTheGroupToJoin) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  test::TPortPeer peer;
  ASSERT_EQ(chmod(peer.PortPath().c_str(), S_IRGRP | S_IWGRP), 0);
  struct stat device {};
  ASSERT_EQ(stat(peer.PortPath().c_str(), &device), 0);
  if (device.st_gid == 0 || ProcessIsInGroup(device.st_gid))
    GTEST_SKIP() << "the pseudo-terminal's group is root's or ours: no group to join can be shown";
  const group* owner = getgrgid(device.st_gid);
  ASSERT_NE(owner, nullptr);

  const TOpenFailure failure = FailureOfOpen(peer.PortPath());
  EXPECT_EQ(failure.kind, TKind::PermissionDenied);
  EXPECT_EQ(failure.group, owner->gr_name);
  // The port list finds the same without opening the port.
  const auto denied = PortAccessDenied(peer.PortPath());
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->kind, TKind::PermissionDenied);
  EXPECT_EQ(denied->group, owner->gr_name);
}

TEST(OpenFailure, PortTheUserMayOpenIsNotDenied) {
  test::TPortPeer peer;
  EXPECT_EQ(PortAccessDenied(peer.PortPath()), std::nullopt);
  EXPECT_EQ(PortAccessDenied("/dev/orv-no-such-port"), std::nullopt) << "missing is not denied";
}

TEST(OpenFailure, FileClosedToEveryoneIsPermissionDeniedWithNoGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not apply to root";
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orv-open-failure-" + std::to_string(getpid()));
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0);
  ASSERT_GE(fd, 0);
  close(fd);

  const TOpenFailure failure = FailureOfOpen(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(failure.kind, TKind::PermissionDenied);
  EXPECT_EQ(failure.group, "");
}

TEST(OpenFailure, GroupToJoinOnlyWhereJoiningGivesAccess) {
  constexpr gid_t kDialout = 20;
  struct TCase {
    gid_t owner;
    mode_t mode;
    bool alreadyInGroup;
    bool gives;
  };
  const TCase cases[] = {
      {kDialout, 0660, false, true},  {kDialout, 0060, false, true},   // what a USB serial adapter shows
      {kDialout, 0660, true, false},                                      // joined: the refusal is another's
      {kDialout, 0640, false, false}, {kDialout, 0620, false, false},  // the group may not both read and write
      {0, 0660, false, false},                                            // root's group
  };
  for (const TCase& c : cases)
    EXPECT_EQ(JoiningGroupGivesAccess(c.owner, c.mode, c.alreadyInGroup), c.gives)
        << "gid " << c.owner << " mode " << std::oct << c.mode << " in group " << c.alreadyInGroup;
}
#endif

TEST(OpenFailure, KindOfEachSystemError) {
  struct TCase {
    long error;
    TKind kind;
  };
#ifdef _WIN32
  const TCase cases[] = {
      {ERROR_ACCESS_DENIED, TKind::Busy},  // COM ports open for one program only
      {ERROR_SHARING_VIOLATION, TKind::Busy},
      {ERROR_FILE_NOT_FOUND, TKind::NotFound},
      {ERROR_PATH_NOT_FOUND, TKind::NotFound},
      {ERROR_INVALID_FUNCTION, TKind::NotASerialPort},
      {ERROR_INVALID_HANDLE, TKind::NotASerialPort},
      {ERROR_INVALID_PARAMETER, TKind::Other},
      {ERROR_GEN_FAILURE, TKind::Other},
  };
#else
  const TCase cases[] = {
      {EACCES, TKind::PermissionDenied}, {EPERM, TKind::PermissionDenied}, {EBUSY, TKind::Busy},
      {EWOULDBLOCK, TKind::Busy},        {ENOENT, TKind::NotFound},        {ENODEV, TKind::NotFound},
      {ENXIO, TKind::NotFound},          {ENOTTY, TKind::NotASerialPort},  {EINVAL, TKind::Other},
      {EIO, TKind::Other},
  };
#endif
  for (const TCase& c : cases) EXPECT_EQ(OpenFailureKind(c.error), c.kind) << "error " << c.error;
}

TEST(OpenFailure, AdviceSaysWhyAndWhatToDo) {
  struct TCase {
    TOpenFailure failure;
    const char* advice;
  };
  const TCase cases[] = {
      {{TKind::PermissionDenied, "Permission denied", "dialout"},
       "/dev/ttyUSB0: Permission denied: only members of the group dialout may use it.\n"
       "Join the group with 'sudo usermod -aG dialout $USER', then log out and in again."},
      {{TKind::PermissionDenied, "Permission denied", ""}, "/dev/ttyUSB0: Permission denied."},
      {{TKind::Busy, "Device or resource busy", ""},
       "/dev/ttyUSB0: Device or resource busy: another program holds the port.\nClose that program, then try again."},
      {{TKind::NotFound, "No such file or directory", ""},
       "/dev/ttyUSB0: No such file or directory.\n"
       "Check the cable and the port name; 'orv7-update --list-ports' lists the adapters."},
      {{TKind::NotASerialPort, "Inappropriate ioctl for device", ""},
       "/dev/ttyUSB0: Inappropriate ioctl for device: it is no serial port."},
      {{TKind::Other, "Invalid argument", ""}, "/dev/ttyUSB0: Invalid argument."},
  };
  for (const TCase& c : cases) EXPECT_EQ(OpenFailureAdvice("/dev/ttyUSB0", c.failure), c.advice);
}

}  // namespace
}  // namespace orv
