#pragma once
// Decisions of the POSIX serial backend (SerialPortPosix.cpp), kept apart from
// its system calls so that they are tested without an adapter at hand.
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orv {

// The device file of a port name: a name without "/" is taken below /dev/.
inline std::string DevicePath(const std::string& portName) {
  return portName.find('/') == std::string::npos ? "/dev/" + portName : portName;
}

// What a read does when poll reported the port ready (`revents`) but read()
// delivered no byte (0, or EAGAIN or EINTR).
enum class TAfterEmptyRead {
  Fail,       // a hang-up or an error: the device went away (unplugged adapter)
  TimedOut,   // the read's time is up: it ends with a short count
  WaitAgain,  // nothing there after all: wait on, until the read's time is up
};

constexpr TAfterEmptyRead AfterEmptyRead(short revents, bool deadlinePassed) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) return TAfterEmptyRead::Fail;
  return deadlinePassed ? TAfterEmptyRead::TimedOut : TAfterEmptyRead::WaitAgain;
}

// A read that has part of its characters pauses, before it looks again, for
// the line time of all but the last two still missing (10 bits a character at
// `baud`): at the line rate they come one by one, and taking each as it
// arrives costs a wake-up a character. The last ones are taken as they come,
// so that a device at the line rate is not waited for longer. Nothing when
// the speed is unknown.
//
// A peer can be faster than the port's speed where nothing paces the line (a
// virtual logger on a pseudo-terminal); a long pause would then wait for
// characters that are already there. So until the characters that came between
// two reads have shown that the peer keeps to the line rate (`keepsLineRate`),
// a pause lasts at most the line time of kProbeCharacters.
inline constexpr std::uint32_t kProbeCharacters = 4;

constexpr std::chrono::microseconds GatherPause(std::uint32_t missing, std::int32_t baud, bool keepsLineRate) {
  constexpr std::uint32_t kTakenAsTheyCome = 2;
  if (baud <= 0 || missing <= kTakenAsTheyCome) return std::chrono::microseconds::zero();
  const std::uint32_t characters = keepsLineRate ? missing - kTakenAsTheyCome
                                                 : std::min(missing - kTakenAsTheyCome, kProbeCharacters);
  return std::chrono::microseconds(static_cast<std::int64_t>(characters) * 10 * 1'000'000 / baud);
}

// Whether the `came` characters of a read are no more than the line carries at
// `baud` in the time `since` the read before, give or take two.
constexpr bool KeepsLineRate(std::uint32_t came, std::chrono::microseconds since, std::int32_t baud) {
  constexpr std::int64_t kSlack = 2;
  return baud > 0 && came <= since.count() * baud / (10 * 1'000'000) + kSlack;
}

// The adapter's low-latency flag (`lowLatency` among the serial driver's
// `flags`) belongs to the adapter, not to one program: an open switches it on
// for the update, and the close switches it off again only if that open was
// what switched it on.

// The flags to set at open, or nothing when the flag is on already.
constexpr std::optional<int> LowLatencyFlagsAtOpen(int flags, int lowLatency) {
  if (flags & lowLatency) return std::nullopt;
  return flags | lowLatency;
}

// The flags to set at close, or nothing when they are to stay as they are.
constexpr std::optional<int> LowLatencyFlagsAtClose(int flags, int lowLatency, bool switchedOnAtOpen) {
  if (!switchedOnAtOpen || !(flags & lowLatency)) return std::nullopt;
  return flags & ~lowLatency;
}

// A device refused us: whether joining the group that owns it would give
// access. The group must be allowed to read and write it, must not be root's
// (no one should join that for a serial port), and the user must not be in it
// yet (a user just added to it is in it from the next login on).
constexpr bool JoiningGroupGivesAccess(gid_t owner, mode_t mode, bool alreadyInGroup) {
  constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
  return owner != 0 && (mode & kGroupReadWrite) == kGroupReadWrite && !alreadyInGroup;
}

}  // namespace orv
