#pragma once
// Decisions of the POSIX serial backend (SerialPortPosix.cpp), kept apart from
// its system calls so that they are tested without an adapter at hand.
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace orv {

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
constexpr std::chrono::microseconds GatherPause(std::uint32_t missing, std::int32_t baud) {
  constexpr std::uint32_t kTakenAsTheyCome = 2;
  if (baud <= 0 || missing <= kTakenAsTheyCome) return std::chrono::microseconds::zero();
  return std::chrono::microseconds(static_cast<std::int64_t>(missing - kTakenAsTheyCome) * 10 * 1'000'000 / baud);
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
