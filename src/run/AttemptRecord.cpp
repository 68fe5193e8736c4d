/*
 * Gathers what the notifications of one attempt tell and turns it into a row of the record.
 * Observe and Answered keep the first class and version seen, End fixes the finishing time, and
 * Row joins these with the caller's account of how the attempt ended. The image's name and digest
 * are worked out only when Row is called.
 */
#include "AttemptRecord.h"

#include <array>
#include <cstdio>
#include <exception>
#include <random>
#include <vector>

#include "catalogue/uFWVersions.h"
#include "config/uComPorts.h"
#include "engine/uCommNotify.h"
#include "link/SerialPort.h"
#include "platform/HostName.h"
#include "platform/Sha256.h"

namespace orv {

std::string NewAttemptId() {
  std::random_device random;
  std::array<std::uint8_t, 16> bytes{};
  // Each 32-bit word fills four bytes, lowest byte first, so four words make the 16.
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = random();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  // Six random bits stay: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, a or b.
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the variant of RFC 4122
  std::string id;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    id += digits;
  }
  return id;
}

void TAttemptTracker::Observe(std::int32_t code, std::int32_t value, TNotifyAction action) {
  const auto word = static_cast<std::uint16_t>(value & 0xFFFF);
  if (code == ncDeviceClass && !FClassBefore) FClassBefore = word;
  if (code == ncFirmwareVersion && !FVersionBefore) FVersionBefore = word;
  if (code == ncCheckImage) FImage = value;
  // Set anew by each notification, so it stays true only when the last one asked for a repeat.
  // Repeats() takes that one off: two asked for, the second by the last notification, count as 1.
  FRepeatAskedLast = action == TNotifyAction::RepeatAtOnce || action == TNotifyAction::RepeatAfterPause;
  if (FRepeatAskedLast) ++FRepeatsAsked;
}

void TAttemptTracker::Answered(TLoggerAnswer answer) {
  // Fills only what is still unset, so a value that Observe has already kept stands.
  if (!FClassBefore) FClassBefore = answer.deviceClass;
  if (!FVersionBefore) FVersionBefore = answer.version;
}

void TAttemptTracker::End() { FEnded = Now(); }

std::chrono::milliseconds TAttemptTracker::Duration() const {
  // Measured on the steady clock, so setting the wall clock during an attempt does not distort it.
  return std::chrono::duration_cast<std::chrono::milliseconds>(Ended().steady - FStarted.steady);
}

TAttempt TAttemptTracker::Row(const TAttemptEnd& end) const {
  TAttempt attempt;
  attempt.attemptId = FAttemptId;
  attempt.started = FStarted.wall;
  attempt.ended = Ended().wall;
  attempt.duration = Duration();
  attempt.port = end.port;
  attempt.adapter = end.adapter;
  attempt.classBefore = FClassBefore;
  attempt.versionBefore = FVersionBefore;
  // The image compared last wins; without one it is source 0 for a given firmware file, else 1.
  const std::int32_t image = FImage.value_or(ImageToWrite(end.firmwareFile));
  attempt.image = ImageName(image, end.firmwareFile);
  attempt.imageSha256 = ImageSha256(image);
  attempt.exitStatus = end.exitStatus;
  attempt.state = end.state;
  attempt.repeats = Repeats();
  attempt.outcome = end.outcome;
  attempt.label = end.label;
  attempt.station = HostName();
  return attempt;
}

TAttemptTracker::TMoment TAttemptTracker::Now() { return {std::time(nullptr), std::chrono::steady_clock::now()}; }

std::int32_t ImageToWrite(const std::string& firmwareFile) { return firmwareFile.empty() ? 1 : 0; }

std::string ImageName(std::int32_t source, const std::string& filePath) {
  if (source == 0) return filePath;
  const auto row = OverviewRow(GetImageHeader(source));
  // Class, version, platform, print and bootloader; the date says nothing more.
  return "built-in " + row[0] + " V" + row[1] + " " + row[2] + " " + row[3] + " BL" + row[5];
}

std::string ImageSha256(std::int32_t source) {
  std::string lines;
  const std::int32_t last = GetImageLastLine(source);
  // The last index is included; a negative one leaves no lines, and the digest is that of empty
  // data.
  for (std::int32_t index = 0; index <= last; ++index) lines += GetImageLine(source, index) + '\n';
  try {
    return HexDigits(Sha256(lines));
  } catch (const std::exception&) {
    return {};  // the row goes without it rather than not at all
  }
}

std::string AdapterText(const std::string& port) {
  std::vector<TSerialPortInfo> adapters;
  ListComPorts(adapters);
  for (const TSerialPortInfo& adapter : adapters) {
    if (!SamePort(adapter.name, port)) continue;
    if (adapter.location.empty()) return adapter.description;
    // Location "1-2.3" without a description gives "USB path 1-2.3"; a description follows after a
    // comma.
    return "USB path " + adapter.location + (adapter.description.empty() ? "" : ", " + adapter.description);
  }
  return {};
}

}  // namespace orv
