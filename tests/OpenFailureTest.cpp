// Why a port did not open, over the real serial code: ports that are missing,
// held, refused or no serial port at all; the advice on it as data, and as
// the command line words it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "PortPeer.h"
#include "run/OpenFailureAdvice.h"
#include "link/OpenFailure.h"
#include "link/SerialPort.h"
#include "run/OpenFailureAdvice.h"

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

#include <cerrno>
#include <filesystem>

#include "AsUnprivileged.h"
#include "link/PosixPortRules.h"
#endif

namespace orv {
namespace {

const char* KindName(TOpenFailure::TKind kind) {
  static constexpr const char* kNames[] = {"PermissionDenied", "Busy", "NotFound", "NotASerialPort", "Other"};
  return kNames[static_cast<int>(kind)];
}

}  // namespace

// The kind by name in the messages of a failed check.
void PrintTo(TOpenFailure::TKind kind, std::ostream* out) { *out << KindName(kind); }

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
std::string InWords(const std::optional<TOpenFailure>& failure) {
  if (!failure) return "nothing";
  std::string words = KindName(failure->kind);
  if (failure->systemText.empty()) words += " without the system's text";
  if (!failure->group.empty()) words += ", group " + failure->group;
  return words;
}

// What an open of `path` and the port list find, in words (see AsUnprivileged).
std::string RefusalSeen(const std::string& path) {
  const TPortHandle port = OpenOnAnotherThread(path);
  CloseComPort(port);
  if (port != kInvalidPortHandle) return "opened";
  return "open: " + InWords(LastOpenFailure(path)) + "; list: " + InWords(PortAccessDenied(path));
}

// A device that only its group may use, and a user outside that group: the
// pseudo-terminal is ours, so it can be closed to us and left to its group
// (tty, normally). A file closed to everyone: no group to join would help.
// The port list finds the same as the open, without opening the port.
TEST(OpenFailure, DeviceClosedToTheUserIsPermissionDeniedWithTheGroupToJoin) {
  test::TPortPeer peer;
  const std::string& path = peer.PortPath();
  ASSERT_EQ(chmod(path.c_str(), S_IRGRP | S_IWGRP), 0);
  if (geteuid() == 0) {
    // Root's pseudo-terminal keeps root's group unless devpts is mounted with
    // gid=5; root may give it to tty as such a mount does.
    const group* tty = getgrnam("tty");
    if (tty == nullptr) GTEST_SKIP() << "no group tty to give root's pseudo-terminal to";
    ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), tty->gr_gid), 0);
  }
  struct stat device {};
  ASSERT_EQ(stat(path.c_str(), &device), 0);
  if (device.st_gid == 0 || test::UnprivilegedIsInGroup(device.st_gid))
    GTEST_SKIP() << "the pseudo-terminal's group is root's or the trying user's: no group to join can be shown";
  const group* owner = getgrgid(device.st_gid);
  ASSERT_NE(owner, nullptr);

  const test::TProbeRun run =
      test::AsUnprivileged(std::filesystem::path(path).parent_path(), [&] { return RefusalSeen(path); });
  if (!run.findings) GTEST_SKIP() << run.whyNot;
  const std::string denied = std::string("PermissionDenied, group ") + owner->gr_name;
  EXPECT_EQ(*run.findings, "open: " + denied + "; list: " + denied);
}

TEST(OpenFailure, PortTheUserMayOpenIsNotDenied) {
  test::TPortPeer peer;
  EXPECT_EQ(PortAccessDenied(peer.PortPath()), std::nullopt);
  EXPECT_EQ(PortAccessDenied("/dev/orv-no-such-port"), std::nullopt) << "missing is not denied";
}

TEST(OpenFailure, FileClosedToEveryoneIsPermissionDeniedWithNoGroup) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  const std::filesystem::path path = directory / ("orv-open-failure-" + std::to_string(getpid()));
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0);
  ASSERT_GE(fd, 0);
  close(fd);

  const test::TProbeRun run = test::AsUnprivileged(directory, [&] { return RefusalSeen(path.string()); });
  std::filesystem::remove(path);
  if (!run.findings) GTEST_SKIP() << run.whyNot;
  EXPECT_EQ(*run.findings, "open: PermissionDenied; list: PermissionDenied");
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

// The advice on the failure that each kind of system error gives: what helps,
// and what that step needs.
TEST(OpenFailureAdvice, HoldsTheReasonAndWhatHelps) {
  using TRemedy = TOpenFailureAdvice::TRemedy;
  struct TCase {
    long error;
    const char* group;  // the failure's group to join
    TKind kind;
    TRemedy remedy;
    const char* joinCommand;
  };
#ifdef _WIN32
  // No rights on COM ports: a refused open is another program's hold.
  const char* const port = "COM3";
  const TCase cases[] = {
      {ERROR_ACCESS_DENIED, "", TKind::Busy, TRemedy::CloseOtherProgram, ""},
      {ERROR_SHARING_VIOLATION, "", TKind::Busy, TRemedy::CloseOtherProgram, ""},
      {ERROR_FILE_NOT_FOUND, "", TKind::NotFound, TRemedy::CheckCableAndName, ""},
      {ERROR_INVALID_FUNCTION, "", TKind::NotASerialPort, TRemedy::None, ""},
      {ERROR_GEN_FAILURE, "", TKind::Other, TRemedy::None, ""},
  };
#else
  const char* const port = "/dev/ttyUSB0";
  const TCase cases[] = {
      {EACCES, "dialout", TKind::PermissionDenied, TRemedy::JoinGroup, "sudo usermod -aG dialout $USER"},
      {EACCES, "", TKind::PermissionDenied, TRemedy::None, ""},  // no group whose members may use it
      {EBUSY, "", TKind::Busy, TRemedy::CloseOtherProgram, ""},
      {ENOENT, "", TKind::NotFound, TRemedy::CheckCableAndName, ""},
      {ENOTTY, "", TKind::NotASerialPort, TRemedy::None, ""},
      {EINVAL, "", TKind::Other, TRemedy::None, ""},
  };
#endif
  for (const TCase& c : cases) {
    SCOPED_TRACE("error " + std::to_string(c.error));
    const TOpenFailure failure{OpenFailureKind(c.error), "the system's text", c.group};
    const TOpenFailureAdvice advice = AdviceOnOpenFailure(port, failure);
    EXPECT_EQ(advice.port, port);
    EXPECT_EQ(advice.kind, c.kind);
    EXPECT_EQ(advice.systemText, failure.systemText);
    EXPECT_EQ(advice.remedy, c.remedy);
    EXPECT_EQ(advice.group, c.group);
    EXPECT_EQ(advice.joinCommand, c.joinCommand);
  }
}

TEST(OpenFailureAdvice, SaysWhyAndWhatToDo) {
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
  for (const TCase& c : cases)
    EXPECT_EQ(OpenFailureText(AdviceOnOpenFailure("/dev/ttyUSB0", c.failure), TAdviceReader::CommandLine), c.advice);
}

TEST(OpenFailureAdvice, TheWindowPointsToItsPortBoxNotToAnOption) {
  const TOpenFailure missing{TKind::NotFound, "No such file or directory", ""};
  EXPECT_EQ(OpenFailureText(AdviceOnOpenFailure("/dev/ttyUSB0", missing), TAdviceReader::Window),
            "/dev/ttyUSB0: No such file or directory.\n"
            "Check the cable and the port name; the port box lists the adapters there are.");
}

}  // namespace
}  // namespace orv
