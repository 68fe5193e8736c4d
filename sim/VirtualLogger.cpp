#include "VirtualLogger.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "AnswerFaults.h"
#include "LineClock.h"
#include "MessageFramer.h"

namespace orv::sim {
namespace {

using Clock = std::chrono::steady_clock;

// A message that stays unfinished this long after its last byte is dropped,
// so that the next one is read from its first byte.
constexpr auto kResyncSilence = std::chrono::milliseconds(50);

// While no one has the port side open the master reports a hang-up at once
// and keeps doing so; the logger looks again after this pause.
constexpr auto kHangUpPause = std::chrono::milliseconds(5);

// Waits until `fd` reports one of `events`, the stop event is signalled, or
// `deadline` passes (none: no limit). Returns the port's poll events, 0 when
// the deadline passed, or nothing when the logger is to stop.
std::optional<short> Wait(int stopEvent, int fd, short events, std::optional<Clock::time_point> deadline) {
  for (;;) {
    pollfd fds[2] = {{stopEvent, POLLIN, 0}, {fd, events, 0}};  // fd -1 is not watched
    timespec limit{};
    if (deadline) {
      const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    const int ready = ppoll(fds, 2, deadline ? &limit : nullptr, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[0].revents != 0) return std::nullopt;
    return fds[1].revents;
  }
}

// Lines as text, frames and anything unprintable as hex bytes.
std::string Printable(std::string_view bytes) {
  const bool text = !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > ' ' && c < 0x7F; });
  if (text) return std::string(bytes);
  std::string hex;
  for (char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned char>(c));
    hex += pair;
  }
  if (!hex.empty()) hex.pop_back();
  return hex;
}

const char* ModeName(TLoggerMode mode) { return mode == TLoggerMode::Bl3 ? "BL3" : "application"; }

// The line's faults on the way in: loss and change as on the answers, from a
// random stream of their own, so that switching them on leaves the faults on
// the answers as they were for the same seed.
TVirtualLoggerConfig IncomingLine(const TVirtualLoggerConfig& config) {
  TVirtualLoggerConfig line;
  line.dropProbability = config.rxDropProbability;
  line.corruptProbability = config.rxCorruptProbability;
  line.seed = config.seed ^ 0x9E3779B97F4A7C15ULL;
  return line;
}

}  // namespace

TVirtualLogger::TVirtualLogger(const TVirtualLoggerConfig& config, TTrace trace)
    : FConfig(config), FTrace(std::move(trace)), FCore(std::in_place, config), FOn(!config.startTakenOff) {
  termios raw{};
  cfmakeraw(&raw);
  int slave = -1;
  if (openpty(&FMaster, &slave, nullptr, &raw, nullptr) != 0)
    throw std::system_error(errno, std::generic_category(), "openpty");
  // Only the updater keeps the port side open; the logger serves the master.
  close(slave);
  char name[PATH_MAX];
  const int nameError = ptsname_r(FMaster, name, sizeof name);
  FStopEvent = eventfd(0, EFD_CLOEXEC);
  const int flags = fcntl(FMaster, F_GETFL);
  if (nameError != 0 || FStopEvent < 0 || flags < 0 || fcntl(FMaster, F_SETFL, flags | O_NONBLOCK) != 0 ||
      fcntl(FMaster, F_SETFD, FD_CLOEXEC) != 0) {
    const int error = nameError != 0 ? nameError : errno;
    if (FStopEvent >= 0) close(FStopEvent);
    close(FMaster);
    throw std::system_error(error, std::generic_category(), "pseudo-terminal set-up");
  }
  FPortPath = name;
  FThread = std::thread(&TVirtualLogger::Serve, this);
}

TVirtualLogger::~TVirtualLogger() {
  const std::uint64_t stop = 1;
  [[maybe_unused]] const ssize_t written = write(FStopEvent, &stop, sizeof stop);
  FThread.join();
  close(FStopEvent);
  close(FMaster);
}

void TVirtualLogger::TakeOff() {
  std::lock_guard lock(FMutex);
  if (!FOn) return;
  FOn = false;
  ++FPlacement;
}

void TVirtualLogger::PutOn() {
  std::lock_guard lock(FMutex);
  if (FOn) return;
  FCore.emplace(FConfig);
  FOn = true;
  ++FPlacement;
}

bool TVirtualLogger::On() const {
  std::lock_guard lock(FMutex);
  return FOn;
}

bool TVirtualLogger::StillThere(std::uint32_t placement) const {
  std::lock_guard lock(FMutex);
  return FPlacement == placement;
}

TLoggerMode TVirtualLogger::Mode() const {
  std::lock_guard lock(FMutex);
  return FCore->Mode();
}

TLoggerCounters TVirtualLogger::Counters() const {
  std::lock_guard lock(FMutex);
  return FCore->Counters();
}

TFlash TVirtualLogger::Flash() const {
  std::lock_guard lock(FMutex);
  return FCore->Flash();
}

bool TVirtualLogger::Powered() const {
  std::lock_guard lock(FMutex);
  return FCore->Powered();
}

void TVirtualLogger::PowerBack() {
  std::lock_guard lock(FMutex);
  FCore->PowerBack();
}

TNonVolatile TVirtualLogger::NonVolatile() const {
  std::lock_guard lock(FMutex);
  return FCore->NonVolatile();
}

TLoggerRecord TVirtualLogger::Record() const {
  std::lock_guard lock(FMutex);
  return FCore->Record();
}

void TVirtualLogger::Serve() {
  TMessageFramer framer;
  TAnswerFaults faults(FConfig);
  TAnswerFaults incoming(IncomingLine(FConfig));
  TLineClock rxClock(FConfig.baud);
  TLineClock txClock(FConfig.baud);
  Clock::time_point lastArrival{};  // when the last byte received had passed the line
  bool heard = false;               // something was received since the port side last closed
  for (;;) {
    std::optional<Clock::time_point> resync;
    if (framer.HasPartial()) resync = lastArrival + kResyncSilence;
    const std::optional<short> events = Wait(FStopEvent, FMaster, POLLIN, resync);
    if (!events) return;
    if (*events == 0) {
      Trace("silence: unfinished message dropped");
      framer.DropPartial();
      continue;
    }
    if (*events & POLLIN) {
      std::uint8_t buffer[256];
      const ssize_t count = read(FMaster, buffer, sizeof buffer);
      if (count > 0) {
        heard = true;
        const Clock::time_point readAt = Clock::now();
        const std::string bytes =
            incoming.Apply(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count)));
        for (const char byte : bytes) {
          lastArrival = rxClock.Pass(readAt);
          if (!Receive(static_cast<std::uint8_t>(byte), framer, faults, txClock, lastArrival)) return;
        }
        continue;
      }
      if (count < 0 && errno == EAGAIN) continue;
    }
    // No one has the port side open (the updater closes it after every run):
    // what was under way is lost, the logger itself stays as it is.
    if (heard) Trace("port side closed");
    heard = false;
    framer.DropPartial();
    if (!SleepUntil(Clock::now() + kHangUpPause)) return;
  }
}

bool TVirtualLogger::Receive(std::uint8_t byte, TMessageFramer& framer, TAnswerFaults& faults, TLineClock& txClock,
                             Clock::time_point arrival) {
  std::optional<std::uint32_t> cutAfter;
  std::uint32_t life = 0;
  TLoggerMode mode{};
  bool on = false;
  std::uint32_t placement = 0;
  {
    std::lock_guard lock(FMutex);
    cutAfter = FCore->CutInComingMessage();
    life = FCore->Life();
    mode = FCore->Mode();
    on = FOn;
    placement = FPlacement;
  }
  if (placement != FServedPlacement) {
    // Taken off or put on: what the line held is lost, and a new logger
    // starts its own life.
    Trace(on ? "a logger is put on" : "the logger is taken off");
    FServedPlacement = placement;
    FLife = life;
    framer.DropPartial();
    FComingIn = 0;
  }
  // No logger on the adapter hears the byte.
  if (!on) return true;
  if (life != FLife) {
    // Power came back: the receiver starts afresh, whatever the line held.
    Trace(std::string("power back, in ") + ModeName(mode));
    FLife = life;
    framer.DropPartial();
    FComingIn = 0;
  }
  std::vector<std::string> messages;
  framer.Push(byte, messages);
  FComingIn = framer.HasPartial() ? FComingIn + 1 : 0;
  if (cutAfter && FComingIn == *cutAfter) {
    {
      std::lock_guard lock(FMutex);
      FCore->PowerOff();
    }
    Trace("power lost in the middle of a message");
    framer.DropPartial();
    FComingIn = 0;
  }
  for (const std::string& message : messages)
    if (!SleepUntil(arrival) || !Answer(message, faults, txClock)) return false;
  return true;
}

bool TVirtualLogger::Answer(const std::string& message, TAnswerFaults& faults, TLineClock& txClock) {
  std::string answer;
  TLoggerMode before{};
  TLoggerMode after{};
  bool poweredBefore = false;
  bool poweredAfter = false;
  std::uint32_t lifeBefore = 0;
  std::uint32_t lifeAfter = 0;
  std::optional<std::size_t> cut;
  std::uint32_t placement = 0;
  {
    std::lock_guard lock(FMutex);
    before = FCore->Mode();
    poweredBefore = FCore->Powered();
    lifeBefore = FCore->Life();
    answer = FCore->Handle(message);
    after = FCore->Mode();
    poweredAfter = FCore->Powered();
    lifeAfter = FCore->Life();
    cut = FCore->AnswerCut();
    placement = FPlacement;
  }
  Trace("<- " + Printable(message) + (poweredBefore ? "" : " (no power)"));
  if (!answer.empty()) {
    if (!SleepUntil(Clock::now() + FConfig.answerDelay)) return false;
    std::string wire = faults.Apply(answer);
    // Power lost in the middle of the answer: the rest never goes out.
    if (cut) wire.resize(std::min(*cut, wire.size()));
    {
      std::lock_guard lock(FMutex);
      FCore->Answered(wire.size());
    }
    Trace("-> " + Printable(wire));
    if (!Transmit(wire, txClock, placement)) return false;
  }
  if (poweredBefore && (!poweredAfter || lifeAfter != lifeBefore)) Trace("power lost");
  // A mode that came with power is told when the next byte comes in.
  if (lifeAfter == lifeBefore && after != before) Trace(std::string("now in ") + ModeName(after));
  return true;
}

// Each character goes out when the one before it has passed the line; all
// whose time has come go out in one write. A logger taken off in the middle
// of its answer sends no more of it.
bool TVirtualLogger::Transmit(const std::string& bytes, TLineClock& txClock, std::uint32_t placement) {
  const Clock::time_point ready = Clock::now();
  std::vector<Clock::time_point> due(bytes.size());
  for (auto& time : due) time = txClock.Pass(ready);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!SleepUntil(due[sent])) return false;
    if (!StillThere(placement)) return true;
    const Clock::time_point now = Clock::now();
    std::size_t end = sent + 1;
    while (end < bytes.size() && due[end] <= now) ++end;
    const ssize_t written = write(FMaster, bytes.data() + sent, end - sent);
    if (written > 0) {
      sent += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      const std::optional<short> events = Wait(FStopEvent, FMaster, POLLOUT, std::nullopt);
      if (!events) return false;
      if (*events & POLLOUT) continue;
    }
    return true;  // the port side went away: the rest is lost, as on a pulled cable
  }
  return true;
}

bool TVirtualLogger::SleepUntil(Clock::time_point deadline) const {
  return Wait(FStopEvent, -1, 0, deadline).has_value();
}

void TVirtualLogger::Trace(const std::string& text) const {
  if (FTrace) FTrace(text);
}

}  // namespace orv::sim
