/*
 * Sends one identify frame per question over a handle that stays open between questions, even
 * after silence. A failed port call closes it, so the next Ask opens the port anew.
 */
#include "LoggerProbe.h"

#include "engine/UpdateTiming.h"
#include "link/CommandFrame.h"
#include "link/HexRecord.h"
#include "link/OpenFailure.h"

namespace orv {

TProbeAnswer TLoggerProbe::Ask() {
  if (FHandle == kInvalidPortHandle) {
    FHandle = OpenComPort(FPort, kLineBaudRate);
    if (FHandle == kInvalidPortHandle) {
      const auto failure = LastOpenFailure(FPort);
      // A missing failure record counts as no adapter, so `failure` is set where its text is read
      // below.
      if (!failure || failure->kind == TOpenFailure::TKind::NotFound)
        return {TProbeAnswer::TKind::NoAdapter, {}, {}};
      return {TProbeAnswer::TKind::CannotOpen, {}, failure->systemText};
    }
  }
  const TCommandFrame identify = MakeCommandFrame(kCmdIdentify, {});
  TCommandFrame answer{};
  std::uint32_t written = 0;
  std::uint32_t received = 0;
  // A port that fails now has lost its device: an unplugged adapter.
  if (!ComClearError(FHandle) || !ComPurge(FHandle) || !ComWrite(FHandle, identify.data(), kFrameSize, written) ||
      !ComRead(FHandle, answer.data(), kFrameSize, received)) {
    Close();
    return {TProbeAnswer::TKind::NoAdapter, {}, {}};
  }
  // Accepted as the update accepts an answer frame: whole, with its CRC.
  if (written < kFrameSize || received < kFrameSize || Crc8(answer.data(), kFrameSize - 1) != answer[kFrameSize - 1])
    return {TProbeAnswer::TKind::Silent, {}, {}};
  // Bytes 2 and 3 give the class, 4 and 5 the version.
  return {TProbeAnswer::TKind::Answered, {MakeWord(answer[2], answer[3]), MakeWord(answer[4], answer[5])}, {}};
}

void TLoggerProbe::Close() {
  if (FHandle == kInvalidPortHandle) return;
  CloseComPort(FHandle);
  // Marks the port closed, so that a repeated Close, such as the destructor's, does nothing and
  // Ask can reopen it.
  FHandle = kInvalidPortHandle;
}

}  // namespace orv
