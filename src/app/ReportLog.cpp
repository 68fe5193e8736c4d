#include <ctime>

#include "ReportLog.h"
#include "uNotifyText.h"

namespace orv {

std::string ReportLogLine(const std::string& port, const std::string& text) {
  const std::tm local = LocalTimeNow();
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(stamp) + "  " + port + "  " + text;
}

}  // namespace orv
