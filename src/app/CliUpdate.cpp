/*
 * Runs updates on one port from a terminal and turns their outcome into an exit status.
 * RunCliUpdate starts a run with a queue, takes code and value pairs from that queue, has
 * DescribeNotification turn each into a reaction, and shows it through TCliWindow before it goes
 * on, repeats the run or returns. An interrupt reaches the run through gCancel, which startRun
 * clears, and gInterrupted carries it over to the repeats. PrintOverview stands apart from this
 * and prints the image table.
 */
#include "CliUpdate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <thread>

#include "NotifyQueue.h"
#include "uCommThread.h"
#include "uFWVersions.h"
#include "uNotifyText.h"
#include "uOptions.h"
#include "uVersion.h"

namespace orv {

std::atomic<bool> gInterrupted{false};

bool RequestInterrupt() {
  // The exchange tests and sets in one step, so of two interrupts close together just one gets
  // false.
  const bool before = gInterrupted.exchange(true);
  // Set after gInterrupted, because startRun clears gCancel and then reads gInterrupted. If that
  // clearing wipes out this request, gInterrupted is already true and startRun sets gCancel again.
  gCancel = true;
  return before;
}

int ExitStatusForError(int error) {
  switch (error) {
    case ecPortNotReady:
    case ecSerialFailure:
    case ecCancelled:
    case ecNotAccepted:
    case ecLastLine:
    case ecLineUnreadable:
    case ecWrongClass:
    case ecInvalidAnswer:
    case ecNoImage:
    case ecInfoOnly:
      return error;
    // Also covers ecEchoMismatch and ecNoAnswer, which RunCliUpdate returns by itself when no
    // repeat is left.
    default:
      return kExitFatal;
  }
}

namespace {

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char ch : text) {
    switch (ch) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
          json += escaped;
        } else {
          json += ch;
        }
    }
  }
  return json + "\"";
}

// The desktop program's window, as far as a terminal has one: report, message
// texts, progress bar.
class TCliWindow {
 public:
  TCliWindow(TCliConsole& console, bool json) : FConsole(console), FJson(json) {}
  ~TCliWindow() { ClearBar(); }

  // The bar has to go first and come back last, as report and bar may share one terminal. The
  // flush puts the report line out before the bar is drawn on the other stream.
  void Report(const std::string& text) {
    ClearBar();
    if (FJson) {
      FConsole.out << "{\"time\":" << JsonString(TimeStampNow()) << ",\"text\":" << JsonString(text) << "}\n";
    } else {
      FConsole.out << ReportLineNow(text) << '\n';
    }
    FConsole.out.flush();
    DrawBar();
  }

  // JSON output gets a line for every notification; plain output gets one only where the reaction
  // asks for it.
  void Show(std::int32_t code, std::int32_t value, const TNotifyReaction& reaction) {
    ClearBar();
    if (FJson) {
      FConsole.out << "{\"time\":" << JsonString(TimeStampNow()) << ",\"code\":" << code << ",\"value\":" << value
                   << ",\"text\":" << JsonString(reaction.text) << "}\n";
    } else if (reaction.toReport) {
      FConsole.out << ReportLineNow(reaction.text) << '\n';
    }
    FConsole.out.flush();
    if (reaction.action == TNotifyAction::Progress) FPercent = value;
    if (reaction.action == TNotifyAction::Complete) FPercent = 100;
    if (reaction.toBox) FConsole.err << WithPlainLineBreaks(reaction.text) << std::endl;
    // A negative percentage keeps DrawBar from drawing, so no bar is left once the run has ended.
    // Before a repeat the percentage stays, and the bar keeps its last value until the next
    // progress.
    if (reaction.action == TNotifyAction::Complete || reaction.action == TNotifyAction::Failed) FPercent = -1;
    DrawBar();
  }

 private:
  void DrawBar() {
    if (!FConsole.errIsTerminal || FPercent < 0) return;
    constexpr int kWidth = 40;
    // Rounds down: 99 percent fills 39 of the 40 places, and only 100 fills them all. The
    // percentage must lie within 0 to 100, or one of the two string lengths below would be
    // negative.
    const int filled = FPercent * kWidth / 100;
    std::ostringstream bar;
    bar << '[' << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(kWidth - filled), '.') << "] " << std::setw(3) << FPercent << '%';
    FBarWidth = bar.str().size();
    FConsole.err << '\r' << bar.str() << std::flush;
  }

  // Spaces over the bar rather than an erase-line sequence: the Windows
  // console prints escape sequences as text. Two more cover the "^C" that a
  // terminal echoes after the bar.
  void ClearBar() {
    if (FBarWidth == 0) return;
    FConsole.err << '\r' << std::string(FBarWidth + 2, ' ') << '\r' << std::flush;
    FBarWidth = 0;
  }

  TCliConsole& FConsole;
  bool FJson;
  int FPercent = -1;
  std::size_t FBarWidth = 0;  // 0: no bar on the line
};

}  // namespace

std::string WithPlainLineBreaks(std::string text) {
  // After the CR is erased, its LF stands at the same position, so the search goes on from there.
  // A CR without an LF stays.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

int RunCliUpdate(const TCliOptions& options, const std::string& port, TCliConsole& console) {
  auto queue = std::make_shared<TNotifyQueue>();
  TCliWindow window(console, options.json);
  int repeats = 0;
  // The report has just said "Repeat ..."; when no repeat is left, say so.
  auto repeatAllowed = [&] {
    // An unset maxRepeats means no limit. With 2, the first run and two repeats are allowed; with
    // 0, the first failure that asks for a repeat ends the update.
    if (!options.maxRepeats || repeats < *options.maxRepeats) return true;
    console.err << "No repeat left (--max-repeats " << *options.maxRepeats << "): the update is not complete.\n";
    return false;
  };

  auto startRun = [&] {
    const std::string text = StartText(port);
    window.Report(text);
    gReadInfoOnly = options.infoOnly;
    gCancel = false;
    gCommThreadClass(queue, 0, port);
    // A Ctrl-C before this run began still cancels it.
    if (gInterrupted) gCancel = true;
  };

  startRun();
  for (;;) {
    const auto [code, value] = queue->Take();
    const TNotifyReaction reaction = DescribeNotification(code, value, port);
    window.Show(code, value, reaction);
    switch (reaction.action) {
      case TNotifyAction::Complete:
        return kExitCompleted;
      case TNotifyAction::Failed:
        return ExitStatusForError(value);
      case TNotifyAction::RepeatAtOnce:
        if (!repeatAllowed()) return ecEchoMismatch;
        ++repeats;
        startRun();
        break;
      case TNotifyAction::RepeatAfterPause:
        if (!repeatAllowed()) return ecNoAnswer;
        ++repeats;
        // An interrupt during this pause takes effect in startRun, which finds gInterrupted set
        // and cancels the new run.
        std::this_thread::sleep_for(std::chrono::milliseconds(kRepeatPauseMs));
        startRun();
        break;
      case TNotifyAction::Progress:
      case TNotifyAction::None:
        break;
    }
  }
}

void PrintOverview(std::ostream& out) {
  std::vector<std::array<std::string, 6>> rows;
  rows.push_back({});
  std::copy(kOverviewColumns.begin(), kOverviewColumns.end(), rows.back().begin());
  for (const std::int32_t source : OverviewSources()) rows.push_back(OverviewRow(GetImageHeader(source)));
  std::array<std::size_t, 6> widths{};
  // Widths must be known before the first line is written, hence two passes over the rows.
  for (const auto& row : rows)
    for (std::size_t column = 0; column < row.size(); ++column)
      widths[column] = std::max(widths[column], row[column].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      line += row[column];
      // Pads to the widest cell plus two: with a width of 10, a cell of 4 characters gets 8
      // spaces. The last column gets none, so lines have no padding at their end.
      if (column + 1 < row.size()) line += std::string(widths[column] - row[column].size() + 2, ' ');
    }
    out << line << '\n';
  }
}

}  // namespace orv
