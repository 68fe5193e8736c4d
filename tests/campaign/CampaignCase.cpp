/*
 * Plays one case and carries it between processes as text. A logger with the planned faults gets
 * commands until one completes or the budget is spent, then a second logger starts from the
 * surviving memory and gets one more. The flash is judged after each command and the write record
 * once per logger, unless a hang ends the case early. The image must be chosen before the first
 * command, since the flash contents to compare with come from that choice. A result travels as
 * marked lines, and one without its end line counts as a crash.
 */
#include "CampaignCase.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "Oracle.h"
#include "SimOptions.h"
#include "VirtualLogger.h"
#include "uitext/uNotifyText.h"

namespace orv::campaign {
namespace {

// Two characters long: ParseResult cuts exactly two from a marked line, so a longer or shorter
// mark needs a change there too.
constexpr const char* kResultMark = "@ ";

// Far beyond what a run of `blocks` blocks takes when every exchange needs
// all its attempts now and then: a run past it hangs.
std::chrono::milliseconds RunLimit(std::size_t blocks) {
  // The short image of 32 blocks gets 30000 + 250 * 32 = 38000 ms for one run.
  return std::chrono::milliseconds(30'000 + 250 * static_cast<std::int64_t>(blocks));
}

// The built-in size comes from decoding image source 1, so it counts distinct block addresses and
// not lines of the image.
std::size_t BlocksOf(TImageKind image) {
  return image == TImageKind::Short ? static_cast<std::size_t>(kShortImageBlocks) : ImageFlash(1).size();
}

// While power cuts are planned the user tries again after a command that did
// not complete, bringing power back first; a bad line or a flaky flash gets
// one command.
std::size_t CommandsOf(const TCaseSpec& spec) { return spec.cuts.empty() ? 1 : 2 * (spec.cuts.size() + 1); }

// %g keeps six significant digits: 1e-5 becomes "1e-05", which ParseCase reads back as the same
// rate, but a rate with more digits would come back rounded.
std::string RateText(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", rate);
  return text;
}

sim::TVirtualLoggerConfig LoggerOf(const TCaseSpec& spec) {
  sim::TVirtualLoggerConfig config;
  config.startInBl3 = spec.startInBl3;
  config.powerCuts = spec.cuts;
  // One rate feeds four chances, loss and corruption in both directions, so a case cannot make one
  // direction noisier than the other.
  config.dropProbability = config.corruptProbability = spec.rate;
  config.rxDropProbability = config.rxCorruptProbability = spec.rate;
  config.writeFailProbability = spec.flaky;
  config.seed = spec.seed;
  // RunCase needs the record afterwards, for the power losses and for the order of the flash
  // writes.
  config.keepRecord = true;
  return config;
}

sim::TVirtualLogger::TTrace TraceTo(bool verbose, const char* who) {
  if (!verbose) return {};
  // The lambda keeps the bare pointer, so `who` must outlive the logger; the callers pass string
  // literals.
  return [who](const std::string& text) { std::cerr << who << ": " << text << '\n'; };
}

// The code is shown only for the two ends that carry one here, as in "failed 7 after 2 run(s)".
std::string OutcomeText(const TLoopOutcome& outcome) {
  std::string text = LoopEndName(outcome.end);
  if (outcome.end == TLoopEnd::Failed || outcome.end == TLoopEnd::GaveUp) text += " " + std::to_string(outcome.code);
  return text + " after " + std::to_string(outcome.runs) + " run(s)";
}

// Checks what a command left in the logger's flash; notes a broken promise.
void CheckCommand(const TLoopOutcome& outcome, const sim::TFlash& flash, const sim::TFlash& image,
                  const std::string& which, TCaseResult& result) {
  // A hang is a broken promise by itself, and the flash is not compared after it.
  if (outcome.end == TLoopEnd::Hang) {
    result.broken.push_back("hang: " + which + " gave no outcome within its time limit");
    return;
  }
  // Only a command that reports completion promises a correct flash; after any other end, a
  // half-written image is allowed.
  if (outcome.end != TLoopEnd::Completed) return;
  const std::size_t wrong = WrongBytes(flash, image);
  // Adds up over the case: the completed command against the faults and the one after them can
  // both contribute.
  result.wrongBytes += wrong;
  if (wrong != 0)
    result.broken.push_back("false success: " + which + " completed with " + std::to_string(wrong) +
                            " wrong bytes in the flash");
}

void CheckOrder(const sim::TLoggerRecord& record, const sim::TFlash& image, const std::string& which,
                TCaseResult& result) {
  // Judges the whole record of one logger, so the order is checked even when no command completed.
  if (const auto early = VectorBlockTooEarly(record.flash, image))
    result.broken.push_back("vector block early (" + which + "): " + *early);
}

std::string OutcomeLine(const char* what, const TLoopOutcome& o) {
  char line[160];
  // ParseOutcome reads the fields in this same order, so both change together. Seconds are rounded
  // to three decimals, so a parsed outcome may differ slightly from the one measured.
  std::snprintf(line, sizeof line, "%s%s %s %d %d %d %d %d %.3f\n", kResultMark, what, LoopEndName(o.end), o.code,
                o.runs, o.repeatsAfterPause, o.repeatsAtOnce, o.retries, o.seconds);
  return line;
}

std::optional<TLoopOutcome> ParseOutcome(std::istringstream& fields) {
  // These names must match what LoopEndName writes; an outcome with an unknown name is refused.
  static const std::map<std::string, TLoopEnd> kEnds = {{"completed", TLoopEnd::Completed},
                                                        {"failed", TLoopEnd::Failed},
                                                        {"gave-up", TLoopEnd::GaveUp},
                                                        {"hang", TLoopEnd::Hang}};
  std::string end;
  TLoopOutcome o;
  // Extraction stops at the first field that is missing or malformed, so a line cut short by a
  // dying process gives no outcome.
  if (!(fields >> end >> o.code >> o.runs >> o.repeatsAfterPause >> o.repeatsAtOnce >> o.retries >> o.seconds))
    return std::nullopt;
  const auto known = kEnds.find(end);
  if (known == kEnds.end()) return std::nullopt;
  o.end = known->second;
  return o;
}

}  // namespace

// ParseCase splits at white space, so no value may hold a blank, the scenario name included. Cuts
// are joined by commas, and an empty list is written as "none".
std::string CaseText(const TCaseSpec& spec) {
  std::string cuts;
  for (const sim::TPowerCut& cut : spec.cuts) cuts += (cuts.empty() ? "" : ",") + sim::PowerCutText(cut);
  return "scenario=" + spec.scenario + " image=" + ImageName(spec.image) + " start=" +
         (spec.startInBl3 ? "bl3" : "app") + " cuts=" + (cuts.empty() ? "none" : cuts) +
         " rate=" + RateText(spec.rate) + " flaky=" + RateText(spec.flaky) + " seed=" + std::to_string(spec.seed) +
         " repeats=" + std::to_string(spec.maxRepeats);
}

// Keys may come in any order, and a missing one keeps the default of TCaseSpec, so an empty text
// gives the default case. Unknown keys, unknown image or start names and numbers that cannot be
// read give nothing.
std::optional<TCaseSpec> ParseCase(const std::string& text) {
  TCaseSpec spec;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    const auto equals = word.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    try {
      if (key == "scenario") {
        spec.scenario = value;
      } else if (key == "image" && (value == "short" || value == "builtin")) {
        spec.image = value == "short" ? TImageKind::Short : TImageKind::BuiltIn;
      } else if (key == "start" && (value == "app" || value == "bl3")) {
        spec.startInBl3 = value == "bl3";
      } else if (key == "cuts") {
        // A second cuts key replaces the first list instead of adding to it.
        spec.cuts.clear();
        std::istringstream list(value == "none" ? "" : value);
        for (std::string one; std::getline(list, one, ',');) {
          const auto cut = sim::ParsePowerCut(one);
          if (!cut) return std::nullopt;
          spec.cuts.push_back(*cut);
        }
      } else if (key == "rate") {
        spec.rate = std::stod(value);
      } else if (key == "flaky") {
        spec.flaky = std::stod(value);
      } else if (key == "seed") {
        spec.seed = std::stoull(value);
      } else if (key == "repeats") {
        spec.maxRepeats = std::stoi(value);
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      // std::stod, std::stoull and std::stoi throw on text that is no number or out of range; for
      // the caller that is just a case that cannot be read.
      return std::nullopt;
    }
  }
  // Written so that NaN, which std::stod accepts, fails both comparisons and is refused.
  const auto chance = [](double p) { return p >= 0 && p <= 1; };
  if (!chance(spec.rate) || !chance(spec.flaky) || spec.maxRepeats < 0) return std::nullopt;
  return spec;
}

std::chrono::milliseconds CaseLimit(const TCaseSpec& spec) {
  // Two cuts allow 2 * (2 + 1) = 6 commands, plus the one after the faults; with 3 repeats each
  // counts as 4 runs, so 28 runs of 38 s on the short image, or 1064 s.
  const auto runs = static_cast<std::int64_t>((CommandsOf(spec) + 1) * static_cast<std::size_t>(spec.maxRepeats + 1));
  return RunLimit(BlocksOf(spec.image)) * runs;
}

TCaseResult RunCase(const TCaseSpec& spec, bool verbose) {
  const std::int32_t selected = UseImage(spec.image);
  // The built-in image is selected as -1 but decoded as source 1, hence the mapping.
  const sim::TFlash image = ImageFlash(selected == 0 ? 0 : 1);
  TLoopSettings settings;
  settings.selectedImage = selected;
  settings.maxRepeats = spec.maxRepeats;
  settings.runLimit = RunLimit(image.size());
  if (verbose) settings.report = [](const std::string& text) { std::cerr << ReportLineNow(text) << '\n'; };

  TCaseResult result;
  // Declared outside the block so that it outlives the first logger, which is gone before the
  // second one starts.
  sim::TNonVolatile memory;
  {
    sim::TVirtualLogger logger(LoggerOf(spec), TraceTo(verbose, "logger"));
    // Ends on a completed command, on a hang, or when the budget is spent; without cuts that
    // budget is a single command.
    while (result.commands.size() < CommandsOf(spec)) {
      const TLoopOutcome outcome = RunCommand(logger.PortPath(), settings);
      result.commands.push_back(outcome);
      const std::string which = "command " + std::to_string(result.commands.size());
      // Comes before PowerBack, so the flash is judged as the command left it.
      CheckCommand(outcome, logger.Flash(), image, which, result);
      // Leaves at once: the power losses stay 0, and neither the order check nor the command after
      // the faults takes place.
      if (outcome.end == TLoopEnd::Hang) return result;
      if (outcome.end == TLoopEnd::Completed) break;
      // The next command, and the memory taken below, need the logger back on if a cut struck
      // during this one.
      if (!logger.Powered()) logger.PowerBack();
    }
    const sim::TLoggerRecord record = logger.Record();
    result.powerLosses = record.powerLosses;
    CheckOrder(record, image, "logger with faults", result);
    memory = logger.NonVolatile();
  }

  // Power back on a logger that keeps only what survives, on a clean line,
  // with a sound flash.
  sim::TVirtualLoggerConfig clean;
  clean.powerUpMemory = memory;
  clean.keepRecord = true;
  sim::TVirtualLogger logger(clean, TraceTo(verbose, "logger after"));
  result.clean = RunCommand(logger.PortPath(), settings);
  CheckCommand(*result.clean, logger.Flash(), image, "the command after the faults", result);
  // CheckCommand has already noted the hang; going on would report it a second time as a failed
  // recovery.
  if (result.clean->end == TLoopEnd::Hang) return result;
  if (result.clean->end != TLoopEnd::Completed)
    result.broken.push_back("no recovery: the command after the faults ended " + OutcomeText(*result.clean));
  CheckOrder(logger.Record(), image, "logger after the faults", result);
  return result;
}

// The end line must stay last, as it tells the reader that nothing was cut off. Each broken
// promise must fit on one line, or its remainder would be read as plain output.
std::string ResultLines(const TCaseResult& result) {
  std::string lines;
  for (const TLoopOutcome& command : result.commands) lines += OutcomeLine("command", command);
  if (result.clean) lines += OutcomeLine("clean", *result.clean);
  lines += kResultMark + std::string("losses ") + std::to_string(result.powerLosses) + "\n";
  lines += kResultMark + std::string("wrong ") + std::to_string(result.wrongBytes) + "\n";
  for (const std::string& broken : result.broken) lines += kResultMark + std::string("broken ") + broken + "\n";
  return lines + kResultMark + "end\n";
}

TCaseResult ParseResult(const std::string& output) {
  TCaseResult result;
  // Assumed until the end line proves otherwise, so empty output counts as a crash too.
  result.crashed = true;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kResultMark, 0) != 0) {
      // Unmarked lines are whatever else the process wrote, kept to help explain a failure.
      result.output += line + "\n";
      continue;
    }
    std::istringstream fields(line.substr(2));
    std::string what;
    fields >> what;
    if (what == "command" || what == "clean") {
      const auto outcome = ParseOutcome(fields);
      // Stops with `crashed` still set and keeps what was read before the damaged line.
      if (!outcome) break;
      if (what == "command") result.commands.push_back(*outcome);
      else result.clean = outcome;
    } else if (what == "losses") {
      fields >> result.powerLosses;
    } else if (what == "wrong") {
      fields >> result.wrongBytes;
    } else if (what == "broken") {
      std::string text;
      // Skips the blank after the keyword, then takes the rest of the line, since the text itself
      // holds blanks.
      std::getline(fields >> std::ws, text);
      result.broken.push_back(text);
    } else if (what == "end") {
      result.crashed = false;
    }
  }
  return result;
}

std::vector<sim::TReceivedMessage> CleanUpdateMessages(TImageKind image, bool startInBl3) {
  TLoopSettings settings;
  settings.selectedImage = UseImage(image);
  sim::TVirtualLoggerConfig config;
  config.startInBl3 = startInBl3;
  config.keepRecord = true;
  sim::TVirtualLogger logger(config);
  const TLoopOutcome outcome = RunCommand(logger.PortPath(), settings);
  // One run is required as well as completion: a repeated run would leave its messages in the
  // record too and spoil the reference.
  if (outcome.end != TLoopEnd::Completed || outcome.runs != 1)
    throw std::runtime_error(std::string("a clean update of the ") + ImageName(image) + " image did not complete");
  return logger.Record().messages;
}

}  // namespace orv::campaign
