/*
 * Builds the report log's lines and appends them: the current local time, the port and the text
 * are joined, made printable as one string and handed to AppendToFile, whose result goes back to
 * the caller unchanged.
 */
#include "ReportLog.h"

#include <ctime>

#include "platform/FileAppend.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {

std::string LogDateTime(const std::tm& local) {
  // With a four-digit year the stamp takes 19 characters and a final null, which 32 bytes hold.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return stamp;
}

std::string ReportLogLine(const std::string& port, const std::string& text) {
  // A line break in either would start a line that looks like another run's.
  return PrintableText(LogDateTime(LocalTimeNow()) + "  " + port + "  " + text);
}

std::string LostLogLinesText(int lost, const std::string& path, const std::string& reason) {
  return std::to_string(lost) + (lost == 1 ? " line" : " lines") + " of the report could not be written to the log " +
         QuotedText(path) + " (" + reason + ").";
}

std::string AppendToReportLog(const std::string& path, const std::string& port, const std::string& text) {
  return AppendToFile(path, ReportLogLine(port, text));
}

}  // namespace orv
