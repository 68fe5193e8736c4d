#include "uNotifyText.h"

#include <cstdio>

#include "catalogue/uFWVersions.h"
#include "catalogue/uVersion.h"
#include "engine/uCommNotify.h"
#include "platform/LocalTime.h"
#include "uPrintableText.h"

namespace orv {
namespace {

// Formats in two passes, one to measure and one to write, so no text is cut at a fixed size. The
// arguments go through C varargs: a std::string has to be passed as c_str().
template <class... TArgs>
std::string Format(const char* format, TArgs... args) {
  const int length = std::snprintf(nullptr, 0, format, args...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // The extra one is for the terminating NUL, which falls on the string's own terminator; without
  // it the last character would be lost.
  std::snprintf(text.data(), text.size() + 1, format, args...);
  return text;
}

// Names are looked up by the low 16 bits while the texts print the whole value: 65541 (0x10005) is
// shown as 65541 but named as 5.
std::uint16_t Low16(std::int32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// "<class> V<major>.<minor, two digits>" of an image header.
std::string ImageVersion(const TBl3FileHeader& header) {
  return ClassVersionText(header.orv_class, VersionText(header.orv_verH, header.orv_verL));
}

std::string ImageWithBootloader(const char* verb, const TBl3FileHeader& header) {
  return Format("%s %s BL%d.%d", verb, ImageVersion(header).c_str(), header.orv_bl, header.orv_bl_ver);
}

// The braces fill TNotifyReaction by position: report, status, box, status first, action. A field
// inserted in the struct would shift the flags here and below.
TNotifyReaction ReportOnly(std::string text) { return {std::move(text), true, false, false, false, TNotifyAction::None}; }

TNotifyReaction DescribeError(std::int32_t error, const std::string& portText) {
  auto everywhere = [](std::string text) {
    return TNotifyReaction{std::move(text), true, true, true, false, TNotifyAction::Failed};
  };
  switch (error) {
    case 10:
      return everywhere("Aborted because serial port " + QuotedText(portText) + " is not ready!");
    case 11: return everywhere("Aborted because error when reading/writing to serial port!");
    case 20: return everywhere("Process cancelled!");
    case 40: return everywhere("Aborted because no update is available for this logger!");
    case 42: return everywhere("Aborted because last line is wrong !");
    case 43: return {"Aborted because conversion error!", false, false, true, false, TNotifyAction::Failed};
    case 44: return {"Repeat because programming error!", true, true, false, false, TNotifyAction::RepeatAtOnce};
    case 45: return everywhere("Update was not successfull!");
    case 46: return everywhere("Aborted because the logger transmitted an invalid answer!");
    case 47: return everywhere("There is no update available or the logger has another update ID!");
    case 70: return everywhere("Only read update info!");
    default: return everywhere("Fatal Exception has occurred!");
  }
}

}  // namespace

TNotifyReaction DescribeNotification(std::int32_t code, std::int32_t value, const std::string& portText) {
  switch (code) {
    case ncComplete:
      return {"Update " + ImageVersion(GetImageHeader(gSelectedImage)) + " succesfully completed.", true, true, true, false,
              TNotifyAction::Complete};
    case ncProgress:
      return {Format("Progress %d%%", value), true, false, false, false, TNotifyAction::Progress};
    case ncFailed:
      return DescribeError(value, portText);
    // Carries no action, so this text by itself neither ends nor repeats the run; the repeat comes
    // with error 44.
    case ncEchoMismatch:
      return {Format("Aborted because programming error at line %d !", value), true, true, false, false,
              TNotifyAction::None};
    case ncLineUnreadable:
      return ReportOnly(Format("Aborted because conversion error at line  %d !", value));
    case ncRepeat:
      return {"Repeat update because communication error!", true, true, false, true, TNotifyAction::RepeatAfterPause};
    case ncDeviceClass:
      return ReportOnly(Format("Class %d [%s]", value, GetClassName(Low16(value)).c_str()));
    case ncFirmwareVersion:
      // High byte, then low byte, unpadded: 0x0105 gives "Version 1.5", where an image header
      // would give "V1.05".
      return ReportOnly(Format("Version %d.%d", (value >> 8) & 0xFF, value & 0xFF));
    case ncPlatform:
      return ReportOnly(Format("Platform %d [%s]", value, GetPlatformName(Low16(value)).c_str()));
    case ncPrint:
      return ReportOnly(Format("Print %d [%s]", value, GetPrintName(Low16(value)).c_str()));
    case ncInfoWord:
      return ReportOnly(Format("Info %d", value));
    case ncUpdateClass:
      return ReportOnly(Format("Update class %d [%s]", value, GetClassName(Low16(value)).c_str()));
    case ncUpdateBegins: {
      TNotifyReaction reaction = ReportOnly(ImageWithBootloader("Update", GetImageHeader(gSelectedImage)));
      reaction.toStatus = true;
      return reaction;
    }
    case ncCheckImage:
      // Here the value itself is the image number; the selected image plays no part.
      return ReportOnly(ImageWithBootloader("Check", GetImageHeader(value)));
    case ncUpdateId:
      // At least four digits: 0x1A gives "001A".
      return ReportOnly(Format("Update Info %.4X", static_cast<unsigned>(value)));
    case ncVectorBlock:
      if (value == 0) return ReportOnly("Vector table is saved.");
      if (value == 1) return ReportOnly("Vector table is programmed.");
      return {};
    default:
      return {};
  }
}

const char* UpdateQuestion(bool clearMemory, int fileMode) {
  if (clearMemory) return kClearQuestion;
  return fileMode == 0 ? kSaveQuestion : nullptr;
}

std::string StartText(const std::string& portText) {
  return "Start at serial port " + QuotedText(portText);
}

// Only the reason is made printable. Passing the whole text through PrintableText would turn its
// own CR LF into "\x0D\x0A".
std::string StartFailureText(const std::string& reason) {
  return "The update cannot be started: " + PrintableText(reason) +
         ".\r\nClose programs that are not needed and try again.";
}

std::string OnOneLine(const std::string& text) {
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Near the end compare takes only what is left, so a final CR does not match and is copied. A
    // lone CR or LF stays too.
    const bool lineBreak = text.compare(at, 2, "\r\n") == 0;
    line += lineBreak ? ' ' : text[at];
    // Steps over the LF, so "a\r\nb" becomes "a b" with one blank.
    if (lineBreak) ++at;
  }
  return line;
}

std::string FormatTimeStamp(const std::tm& localTime) {
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H-%M-%S", &localTime);
  return stamp;
}

std::string ReportLine(const std::string& timeStamp, const std::string& text) {
  return timeStamp + " -> " + text;
}

std::tm LocalTimeNow() { return LocalTimeOf(std::time(nullptr)); }

std::string TimeStampNow() { return FormatTimeStamp(LocalTimeNow()); }

std::string ReportLineNow(const std::string& text) { return ReportLine(TimeStampNow(), text); }

std::vector<std::int32_t> OverviewSources() {
  std::vector<std::int32_t> sources;
  // Source 0 is the loaded file. With three built-in images the list is 0, 3, 2, 1 when it is
  // selected, otherwise 3, 2, 1.
  if (gSelectedImage == 0) sources.push_back(0);
  for (std::int32_t source = GetImageCount(); source >= 1; --source) sources.push_back(source);
  return sources;
}

std::array<std::string, 6> OverviewRow(const TBl3FileHeader& header) {
  return {GetClassName(header.orv_class),
          VersionText(header.orv_verH, header.orv_verL),
          GetPlatformName(header.orv_platform),
          GetPrintName(header.orv_print),
          PrintableText(header.orv_date),
          Format("%d.%d", header.orv_bl, header.orv_bl_ver)};
}

}  // namespace orv
