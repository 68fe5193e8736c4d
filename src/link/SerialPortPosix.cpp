// POSIX backend of the serial port: termios, poll against a deadline, and an
// exclusive open that also holds against root.
#include "Deadline.h"
#include "OpenFailureRecord.h"
#include "PosixPortRules.h"
#include "SerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace orv {
namespace {

int Fd(TPortHandle port) { return static_cast<int>(port); }

constexpr std::chrono::milliseconds kReadTimeoutConstant{200};
constexpr std::chrono::milliseconds kPerByteTimeout{1};

// A device that keeps reporting itself ready without a byte to read would
// have poll return at once, again and again: a read waits this long between
// such reports instead of spinning the processor.
constexpr int kEmptyReadPauseMs = 1;

// The path with symbolic links and "." and ".." resolved as far as it exists.
std::filesystem::path ResolvedPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path).lexically_normal() : resolved;
}

struct TSpeed {
  std::int32_t baud;
  speed_t code;
};
constexpr TSpeed kSpeeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedFor(std::int32_t baudRate, speed_t& speed) {
  for (const auto& row : kSpeeds) {
    if (row.baud == baudRate) {
      speed = row.code;
      return true;
    }
  }
  return false;
}

// The speed the line is set to, in baud; 0 when it cannot be told.
std::int32_t LineBaud(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return 0;
  const speed_t code = cfgetispeed(&tio);
  for (const auto& row : kSpeeds)
    if (row.code == code) return row.baud;
  return 0;
}

// Raw 8N1 at the given speed; no flow control, no parity check, no character
// handling of any kind, modem status lines ignored (CLOCAL).
// On failure errno tells why; a speed that termios has no code for is EINVAL,
// as the driver's own refusal of a speed would be.
bool ConfigureLine(int fd, std::int32_t baudRate) {
  speed_t speed{};
  if (!SpeedFor(baudRate, speed)) {
    errno = EINVAL;
    return false;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNBRK | BRKINT | PARMRK);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// A pseudo-terminal has no modem lines and answers the modem-control ioctls
// with ENOTTY or EINVAL; there the step is skipped rather than failed.
bool ChangeModemLines(int fd, unsigned long request, int lines) {
  if (ioctl(fd, request, &lines) == 0) return true;
  return errno == ENOTTY || errno == EINVAL;
}

#ifdef __linux__
// The open ports whose low-latency flag this process switched on.
std::mutex gLowLatencyMutex;
std::set<int> gLowLatencySwitchedOn;
#endif

// USB serial adapters hold received bytes for their latency timer (commonly
// 16 ms) before passing them on; every echoed block would wait for it. Best
// effort: drivers without the setting, and pseudo-terminals, are left as they are.
void RequestLowLatency(int fd) {
#ifdef __linux__
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  const std::optional<int> flags = LowLatencyFlagsAtOpen(serial.flags, ASYNC_LOW_LATENCY);
  if (!flags) return;
  serial.flags = *flags;
  if (ioctl(fd, TIOCSSERIAL, &serial) != 0) return;
  std::lock_guard lock(gLowLatencyMutex);
  gLowLatencySwitchedOn.insert(fd);
#else
  (void)fd;
#endif
}

// The setting outlives the port's open in the driver: it is put back as this
// open found it, so that other programs meet the adapter as it was.
void RestoreLowLatency(int fd) {
#ifdef __linux__
  bool switchedOn = false;
  {
    std::lock_guard lock(gLowLatencyMutex);
    switchedOn = gLowLatencySwitchedOn.erase(fd) > 0;
  }
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  const std::optional<int> flags = LowLatencyFlagsAtClose(serial.flags, ASYNC_LOW_LATENCY, switchedOn);
  if (!flags) return;
  serial.flags = *flags;
  (void)ioctl(fd, TIOCSSERIAL, &serial);
#else
  (void)fd;
#endif
}

void Release(int fd) {
  RestoreLowLatency(fd);
  (void)ioctl(fd, TIOCNXCL);
  close(fd);
}

TPortHandle Failed(const std::string& portName, int error) {
  RecordOpenFailure(portName, error);
  return kInvalidPortHandle;
}

std::string ErrorText(int error) {
  char buffer[256] = {};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
  return strerror_r(error, buffer, sizeof buffer);  // GNU: the text may not be in the buffer
#else
  if (strerror_r(error, buffer, sizeof buffer) != 0) return "error " + std::to_string(error);
  return buffer;
#endif
}

bool ProcessIsInGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int filled = getgroups(count, groups.data());
  return filled > 0 && std::find(groups.begin(), groups.begin() + filled, gid) != groups.begin() + filled;
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(1024);
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int error = getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < 1024 * 1024) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    return error == 0 && found != nullptr ? found->gr_name : "";
  }
}

// The group that owns the device, when joining it is what gives access.
std::string GroupToJoin(const std::string& path) {
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return "";
  if (!JoiningGroupGivesAccess(device.st_gid, device.st_mode, ProcessIsInGroup(device.st_gid))) return "";
  return GroupName(device.st_gid);
}

}  // namespace

TOpenFailure::TKind OpenFailureKind(long systemError) {
  using TKind = TOpenFailure::TKind;
  const int error = static_cast<int>(systemError);
  if (error == EACCES || error == EPERM) return TKind::PermissionDenied;
  // EBUSY: another open holds TIOCEXCL; EWOULDBLOCK: another holds the lock.
  if (error == EBUSY || error == EWOULDBLOCK || error == EAGAIN) return TKind::Busy;
  if (error == ENOENT || error == ENODEV || error == ENXIO) return TKind::NotFound;
  if (error == ENOTTY) return TKind::NotASerialPort;
  return TKind::Other;
}

TOpenFailure DescribeOpenFailure(const std::string& portName, long systemError) {
  TOpenFailure failure;
  failure.kind = OpenFailureKind(systemError);
  failure.systemText = ErrorText(static_cast<int>(systemError));
  if (failure.kind == TOpenFailure::TKind::PermissionDenied) failure.group = GroupToJoin(DevicePath(portName));
  return failure;
}

std::optional<TOpenFailure> PortAccessDenied(const std::string& portName) {
  if (access(DevicePath(portName).c_str(), R_OK | W_OK) == 0 || errno != EACCES) return std::nullopt;
  return DescribeOpenFailure(portName, EACCES);
}

TPortHandle OpenComPort(const std::string& portName, std::int32_t baudRate) {
  const std::string path = DevicePath(portName);
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failed(portName, errno);
  // TIOCEXCL keeps other opens off the tty but root ignores it; the lock holds
  // against every program that locks the port as we do.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    close(fd);
    return Failed(portName, error);
  }
  const bool configured = ChangeModemLines(fd, TIOCMBIC, TIOCM_DTR | TIOCM_RTS) &&
                          ConfigureLine(fd, baudRate) &&
                          ChangeModemLines(fd, TIOCMBIS, TIOCM_DTR);
  if (!configured) {
    const int error = errno;
    Release(fd);
    return Failed(portName, error);
  }
  RequestLowLatency(fd);
  ForgetOpenFailure(portName);
  return static_cast<TPortHandle>(fd);
}

void CloseComPort(TPortHandle port) {
  if (port != kInvalidPortHandle) Release(Fd(port));
}

// std::filesystem::equivalent refuses character devices; their device and
// inode numbers tell the same.
bool SamePort(const std::string& first, const std::string& second) {
  const std::string firstPath = DevicePath(first);
  const std::string secondPath = DevicePath(second);
  struct stat firstFile {};
  struct stat secondFile {};
  if (stat(firstPath.c_str(), &firstFile) == 0 && stat(secondPath.c_str(), &secondFile) == 0)
    return firstFile.st_dev == secondFile.st_dev && firstFile.st_ino == secondFile.st_ino;
  return ResolvedPath(firstPath) == ResolvedPath(secondPath);
}

std::string PortBehind(const std::string& portName) {
  std::error_code error;
  const std::filesystem::path behind = std::filesystem::canonical(DevicePath(portName), error);
  return error ? std::string() : behind.string();
}

bool ComClearError(TPortHandle port) {
  // POSIX keeps no sticky error state on a tty; what is left to check is that
  // the port is still there.
  termios tio{};
  return tcgetattr(Fd(port), &tio) == 0;
}

// Only received bytes are thrown away. Bytes still waiting to go out are the
// tail of our own previous message: the identify follows the bootloader-entry
// command after 1 ms, less than the 8 ms that frame needs on the line at 9600
// baud, and discarding them would send the logger a truncated command.
bool ComPurge(TPortHandle port) { return tcflush(Fd(port), TCIFLUSH) == 0; }

bool ComWrite(TPortHandle port, const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  written = 0;
  const TDeadline deadline(kPerByteTimeout * count);
  while (written < count && !deadline.Passed()) {
    const ssize_t n = write(Fd(port), data + written, count - written);
    if (n > 0) {
      written += static_cast<std::uint32_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd pfd{Fd(port), POLLOUT, 0};
    const int ready = poll(&pfd, 1, deadline.RemainingMs());
    if (ready < 0 && errno != EINTR) return false;
    if (ready == 0) break;  // write time-out: a short count
  }
  return true;
}

bool ComRead(TPortHandle port, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& received) {
  received = 0;
  const TDeadline deadline(kPerByteTimeout * count + kReadTimeoutConstant);
  std::int32_t baud = 0;  // read once the first characters are in
  std::optional<std::chrono::steady_clock::time_point> previousRead;
  bool keepsLineRate = false;  // unknown until a pause has shown it
  while (received < count) {
    pollfd pfd{Fd(port), POLLIN, 0};
    const int ready = poll(&pfd, 1, deadline.RemainingMs());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (ready == 0) break;  // read time-out: a short count, not a failure
    const ssize_t n = read(Fd(port), buffer + received, count - received);
    if (n > 0) {
      received += static_cast<std::uint32_t>(n);
      if (baud == 0) baud = LineBaud(Fd(port));
      const auto now = std::chrono::steady_clock::now();
      if (previousRead) {
        keepsLineRate = KeepsLineRate(static_cast<std::uint32_t>(n),
                                      std::chrono::duration_cast<std::chrono::microseconds>(now - *previousRead), baud);
      }
      previousRead = now;
      const auto pause = std::min(GatherPause(count - received, baud, keepsLineRate), deadline.Remaining());
      if (pause > std::chrono::microseconds::zero()) std::this_thread::sleep_for(pause);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    // Ready, yet no byte: a tty without VMIN reads 0 when there is none.
    switch (AfterEmptyRead(pfd.revents, deadline.Passed())) {
      case TAfterEmptyRead::Fail:
        return false;
      case TAfterEmptyRead::TimedOut:
        return true;
      case TAfterEmptyRead::WaitAgain:
        (void)poll(nullptr, 0, kEmptyReadPauseMs);
        break;
    }
  }
  return true;
}

}  // namespace orv
