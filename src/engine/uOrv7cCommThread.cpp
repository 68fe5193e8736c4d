#include "uOrv7cCommThread.h"

#include "ImageLines.h"
#include "UpdateTiming.h"
#include "catalogue/uFWVersions.h"
#include "catalogue/uVersion.h"
#include "link/BootloaderProtocol.h"
#include "link/CommandFrame.h"
#include "link/HexRecord.h"
#include "uExceptions1V0.h"
#include "uOptions.h"

namespace orv {
namespace {

constexpr std::uint8_t kInfoAnswerLength = 6;

// Some loggers report their F5438 WD platform as 14.
constexpr std::uint16_t kPlatformReportedAs14 = 14;
constexpr std::uint16_t kPlatformF5438WD = 15;

constexpr std::uint16_t kBootloaderGeneration = 3;

constexpr std::uint32_t kPauseAfterBootloaderEntryMs = 1;

std::uint8_t AnswerByte(int index) { return gHexRecord[kRecData + index]; }

}  // namespace

// With an unknown platform no memory is read, and updateClass and updateId keep these defaults.
struct TOrv7cCommThread::TLoggerInfo {
  std::uint16_t platform = kUnknownCode;
  std::uint16_t print = kUnknownCode;
  std::uint16_t infoWord = 0;
  std::uint16_t updateClass = kUnknownCode;
  std::uint16_t updateId = kUnknownCode;
};

TOrv7cCommThread::TOrv7cCommThread(TNotifyTargetPtr hWindow, std::int32_t cmd, const std::string& sPort)
    : TCommThread(std::move(hWindow), cmd, sPort) {}

void TOrv7cCommThread::DoCommand() {
  Handshake();
  SelectImage(ReadLoggerInfo());
  // Tested after the selection, so an info-only run ends as ncFailed with code 70 when an image
  // matches, but with 47 when none does.
  if (gReadInfoOnly) throw EOrv(ecInfoOnly);
  ProgramSelectedImage();
  StartApplicationAndCheckClass();
}

std::uint16_t TOrv7cCommThread::Identify() {
  SendCommand(true, kCmdIdentify, 0, 0, 0, 0, 0, 0);
  const std::uint16_t deviceClass = MakeWord(FRxBuffer[2], FRxBuffer[3]);
  Post(ncDeviceClass, deviceClass);
  return deviceClass;
}

void TOrv7cCommThread::Handshake() {
  for (int pass = 1;; ++pass) {
    const std::uint16_t deviceClass = Identify();
    Post(ncFirmwareVersion, MakeWord(FRxBuffer[4], FRxBuffer[5]));
    if (deviceClass == kClassBootloaderBl3) return;
    if (gBootloaderOnly) throw EOrv(ecNoAnswer, "an application answers where the bootloader was");
    if (gCheckModel && deviceClass != kClassOrv7WD) throw EOrv(ecNotAccepted, "refused class");
    if (pass != 1) throw EOrv(ecNotAccepted, "still not in the bootloader");
    SendCommand(false, kCmdBootloaderEntry, 0x81, 0x00, kBootGuardFirst, kBootGuardSecond, 0x00, 0x00);
    Pause(kPauseAfterBootloaderEntryMs);
  }
}

void TOrv7cCommThread::EncodeCommandRecord(std::uint8_t code, std::uint16_t address) {
  gHexRecord[kRecLength] = 1;
  gHexRecord[kRecAddrHigh] = static_cast<std::uint8_t>(address >> 8);
  gHexRecord[kRecAddrLow] = static_cast<std::uint8_t>(address & 0xFF);
  gHexRecord[kRecType] = kRecordTypeCommand;
  gHexRecord[kRecData] = code;
  EncodeHexRecord();
}

// gHexLine holds the request and is then overwritten by the answer, so the request is encoded anew
// for each call. Passing false to SendLine turns silence into ecInvalidAnswer, reported as
// ncFailed, where ecNoAnswer would become ncRepeat.
void TOrv7cCommThread::BootloaderRequest(std::uint8_t code, std::uint16_t address, std::uint8_t answerLen) {
  EncodeCommandRecord(code, address);
  if (!SendLine(gHexLine, answerLen, false)) throw EOrv(ecInvalidAnswer, "no answer");
  GetAnswer(gHexLine);
  if (!DecodeHexRecord()) throw EOrv(ecInvalidAnswer, "answer does not decode");
}

TOrv7cCommThread::TLoggerInfo TOrv7cCommThread::ReadLoggerInfo() {
  TLoggerInfo logger;
  // The info answer is big-endian.
  BootloaderRequest(kBlInfoRequest, 0, kInfoAnswerLength);
  logger.platform = CheckPlatform(MakeWord(AnswerByte(0), AnswerByte(1)));
  // Mapped before the memory map and the image headers are consulted, so that both work with 15.
  if (logger.platform == kPlatformReportedAs14) logger.platform = kPlatformF5438WD;
  logger.print = CheckPrint(MakeWord(AnswerByte(2), AnswerByte(3)));
  logger.infoWord = MakeWord(AnswerByte(4), AnswerByte(5));

  // Update class and id sit at the start of the platform's region 0, low byte
  // first. An absent region 0 reads as address 0, so block 0.
  if (logger.platform != kUnknownCode) {
    TPlatformMemoryMap map;
    GetPlatformMemoryMap(logger.platform, map);
    // The request takes a block number, not a byte address: a region starting at 0x1800 would give
    // block 0x60.
    BootloaderRequest(kBlMemoryRead, static_cast<std::uint16_t>(map.regions[0].first / 64), kBlockLength);
    // Bytes 0x17, 0x66 in this order give class 0x6617.
    logger.updateClass = CheckClass(MakeWord(AnswerByte(1), AnswerByte(0)));
    logger.updateId = MakeWord(AnswerByte(3), AnswerByte(2));
  }

  Post(ncPlatform, logger.platform);
  Post(ncPrint, logger.print);
  Post(ncInfoWord, logger.infoWord);
  Post(ncUpdateClass, logger.updateClass);
  Post(ncUpdateId, logger.updateId);
  return logger;
}

void TOrv7cCommThread::SelectImage(const TLoggerInfo& logger) {
  // A loaded file is the only candidate when it was chosen; otherwise the
  // built-in images are, in rising order.
  const bool fileChosen = gSelectedImage == 0;
  const std::int32_t first = fileChosen ? 0 : 1;
  const std::int32_t last = fileChosen ? 0 : GetImageCount();
  // Reset only after fileChosen has been read from it; when nothing matches it stays -1.
  gSelectedImage = -1;
  for (std::int32_t source = first; source <= last; ++source) {
    Post(ncCheckImage, source);
    const TBl3FileHeader header = GetImageHeader(source);
    // The update id is the logger's alone: with its check on, a value other than 0xFFFE rules out
    // all candidates.
    const bool matches = (!gCheckClass || logger.updateClass == header.orv_class) &&
                         logger.platform == header.orv_platform && logger.print == header.orv_print &&
                         header.orv_bl == kBootloaderGeneration &&
                         (!gCheckUpdateId || logger.updateId == kFreeUpdateId);
    if (matches) {
      gSelectedImage = source;
      return;
    }
  }
  throw EOrv(ecNoImage);
}

// SendLine retries a missing or damaged echo; a well-formed echo with other content ends the run
// at once. The index is posted separately because ncFailed carries only the error code.
void TOrv7cCommThread::ProgramBlock(const std::string& line, std::int32_t reportedIndex) {
  SendLine(line, kBlockLength, true);
  std::string echo;
  GetAnswer(echo);
  if (echo != line) {
    Post(ncEchoMismatch, reportedIndex);
    throw EOrv(ecEchoMismatch, reportedIndex);
  }
}

void TOrv7cCommThread::ProgramSelectedImage() {
  // Every line is decoded before the programming start erases the logger's
  // application, so that a damaged image leaves the logger as it was.
  const TImageLines lines = ReadImageLines(gSelectedImage);
  const std::int32_t last = lines.last;
  if (!lines.endsWithEndRecord) throw EOrv(ecLastLine, last);
  if (lines.unreadable) {
    Post(ncLineUnreadable, *lines.unreadable);
    throw EOrv(ecLineUnreadable, *lines.unreadable);
  }
  Post(ncUpdateBegins, FCmd);

  EncodeCommandRecord(kBlProgrammingStart, 0);
  SendLine(gHexLine, kProgrammingStartAnswerLength, true);

  std::string vectorLine;
  // Stops before the end record, which is not sent. With last = 200, index 100 reports 100 x 99 /
  // 200 = 49 per cent.
  for (std::int32_t index = 0; index < last; ++index) {
    const TLineKind kind = lines.kinds[static_cast<std::size_t>(index)];
    if (kind == TLineKind::VectorBlock) {
      vectorLine = GetSelectedLine(index);
      Post(ncVectorBlock, 0);
      continue;
    }
    if (kind == TLineKind::Block) ProgramBlock(GetSelectedLine(index), index);
    SetProgress(index, last);
  }

  // Reached only when the other blocks have echoed correctly; an earlier failure leaves the vector
  // block unsent.
  if (!vectorLine.empty()) {
    Post(ncVectorBlock, 1);
    ProgramBlock(vectorLine, last);
  }
  // Posted before the restart, so it stands even if the class check then fails.
  Post(ncImageWritten, FCmd);
}

void TOrv7cCommThread::StartApplicationAndCheckClass() {
  Pause(kPauseBeforeApplicationStartMs);
  EncodeCommandRecord(kBlApplicationStart, 0);
  // Length 0 awaits no answer, so only the identify exchange after the boot pause shows what is
  // running.
  SendLine(gHexLine, 0, true);
  Pause(kPauseForApplicationBootMs);
  const std::uint16_t deviceClass = Identify();
  if (deviceClass != GetImageHeader(gSelectedImage).orv_class) throw EOrv(ecWrongClass, deviceClass);
}

}  // namespace orv
