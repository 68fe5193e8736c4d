#pragma once
#include <cstdint>
#include <string>

#include "link/BootloaderProtocol.h"
#include "uCommThread.h"

namespace orv {

// The model this tool updates.
inline constexpr std::uint16_t kClassOrv7WD = 0x6617;

// The updater worker: identifies the logger, commands an Orv7WD into its
// bootloader BL3, selects the matching image, programs every block with an
// echo check, the vector block last, starts the new application and checks
// that it answers with the image's class.
class TOrv7cCommThread : public TCommThread {
 public:
  TOrv7cCommThread(TNotifyTargetPtr hWindow, std::int32_t cmd, const std::string& sPort);

 protected:
  void DoCommand() override;

 private:
  struct TLoggerInfo;

  // Leaves the logger in BL3 or raises ecNotAccepted.
  void Handshake();
  // Identify exchange; returns the device class and posts it.
  std::uint16_t Identify();
  TLoggerInfo ReadLoggerInfo();
  void SelectImage(const TLoggerInfo& logger);
  void ProgramSelectedImage();
  void StartApplicationAndCheckClass();

  // Builds the one-byte command record `code` at `address` in gHexLine.
  void EncodeCommandRecord(std::uint8_t code, std::uint16_t address);
  // Sends a request that must be answered with `answerLen` data bytes and
  // leaves the decoded answer in gHexRecord; raises ecInvalidAnswer otherwise.
  void BootloaderRequest(std::uint8_t code, std::uint16_t address, std::uint8_t answerLen);
  // Sends a 64-byte block and raises ncEchoMismatch/ecEchoMismatch, reporting
  // `reportedIndex`, when the echo differs from it in any character.
  void ProgramBlock(const std::string& line, std::int32_t reportedIndex);
};

}  // namespace orv
