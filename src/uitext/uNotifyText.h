#pragma once
// What the user sees of a worker's notification: its text, where the text
// goes and what the front end does next. Shared by the desktop program and
// the command line, so both speak the same words.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace orv {

enum class TNotifyAction {
  None,
  Progress,          // progress bar := value; application title "%d%%"
  Complete,          // progress bar := 100, back to idle, then the texts
  Failed,            // back to idle and a beep, then the texts
  RepeatAfterPause,  // the texts, then a new run after a pause
  RepeatAtOnce,      // as Failed, then a new run at once
};

struct TNotifyReaction {
  std::string text;  // empty when the notification shows nothing
  bool toReport = false;
  bool toStatus = false;
  bool toBox = false;
  bool statusFirst = false;  // the status is set before the report line
  TNotifyAction action = TNotifyAction::None;
  bool operator==(const TNotifyReaction&) const = default;
};

// The reaction to notification `code` with `value`; `portText` is the port
// as the user gave it (named, made printable, when it cannot be opened). Reads the image
// headers for the codes that name an image. Unknown codes show nothing.
TNotifyReaction DescribeNotification(std::int32_t code, std::int32_t value, const std::string& portText);

// The text of the report line of a run's start, with the port made printable.
std::string StartText(const std::string& portText);

// What the user is told when no worker can be started for a run, `reason`
// (the system's) made printable; the lines break with CR LF, as a box's.
std::string StartFailureText(const std::string& reason);

// `text` on one line, for a status bar or a terminal line: each CR LF
// becomes a blank.
std::string OnOneLine(const std::string& text);

// The local time now.
std::tm LocalTimeNow();

// The local time as "hh-nn-ss".
std::string FormatTimeStamp(const std::tm& localTime);
std::string TimeStampNow();

// The report line: the time stamp (FormatTimeStamp), " -> ", then the text.
std::string ReportLine(const std::string& timeStamp, const std::string& text);
std::string ReportLineNow(const std::string& text);

// The questions asked before a run the user starts with the Update button.
inline constexpr const char* kClearQuestion = "This update clears all measurements!\r\nDo you really continue ?";
inline constexpr const char* kSaveQuestion = "Do you save your measurements ?\r\nDo you really continue without saving ?";

// The question of the Update button: the clear-memory warning when the memory
// is to be cleared ("mf:+"), else the save reminder in normal mode (fileMode
// 0); nullptr when nothing is to be asked. The File button asks nothing.
const char* UpdateQuestion(bool clearMemory, int fileMode);

struct TBl3FileHeader;

// The overview of the firmware images: its columns, the sources it lists (the
// loaded file first when it is selected, then the built-in images from the
// last to the first) and the texts of one row (the date made printable: it
// comes from the file).
inline constexpr std::array<const char*, 6> kOverviewColumns = {"Firmware", "Version", "Platform",
                                                                 "Print",    "Date",    "BL"};
std::vector<std::int32_t> OverviewSources();
std::array<std::string, 6> OverviewRow(const TBl3FileHeader& header);

}  // namespace orv
