/*
 * Plans fault cases for a logger update, runs each in a process of its own and turns the results
 * into Markdown tables. MeasureReferences must come first, since the planner places its power cuts
 * by the messages of clean updates and the tables compute their predictions from them. PlanCases
 * then makes the list of cases, RunCases starts the given program once per case and parses what it
 * prints, and Figures, Failures and AllPromisesHeld judge the outcome. Cases and results are
 * parallel vectors, matched by position from planning to report, so neither may be sorted or
 * filtered alone. WriteFigures puts the finished text between two marks in an existing document.
 */
#include "Campaign.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/uCommNotify.h"

// Handed to posix_spawn so that each case's process gets this process's environment.
extern char** environ;

namespace orv::campaign {
namespace {

using TClock = std::chrono::steady_clock;
using sim::TPowerCutPhase;

// The order matters: PointCases steps through it by index and MultiCases draws an index into it,
// so reordering or adding a phase changes which cases a given plan and seed produce.
constexpr TPowerCutPhase kPhases[] = {TPowerCutPhase::BeforeMessage, TPowerCutPhase::InMessage,
                                      TPowerCutPhase::InAnswer, TPowerCutPhase::AfterMessage};

// The most interruptions of one run of the multi scenario.
constexpr int kMostCuts = 5;
// A cut of the multi scenario falls somewhere in the first message, or in
// the middle of a line: its character is drawn from one of these.
constexpr std::uint32_t kFrameCharacters = 8;
constexpr std::uint32_t kBlockCharacters = 139;
// How long power stays away in the multi scenario, in messages sent to the
// dead logger; one cut in four leaves it to the user to bring power back.
constexpr std::uint32_t kLongestAbsence = 8;

// Each scenario seeds its own generator from the plan's seed and a number of its own (2 for multi,
// 3 for noise, 4 for flash). More runs in one scenario, or leaving one out, therefore don't shift
// the draws of another.
std::mt19937_64 Random(std::uint64_t seed, std::uint64_t scenario) {
  std::seed_seq seq{seed, scenario};
  return std::mt19937_64(seq);
}

// Gives a value from 0 to below - 1, so `below` must be at least 1; zero would wrap round to the
// whole 64-bit range. The standard doesn't fix the distribution's algorithm, so another standard
// library may plan other cases from the same seed.
std::uint64_t Draw(std::mt19937_64& random, std::uint64_t below) {
  return std::uniform_int_distribution<std::uint64_t>(0, below - 1)(random);
}

// A cut at message `message` (from 1) of a clean update, in the middle of the
// message or of its answer for the phases that take a character.
sim::TPowerCut CutAt(std::uint32_t message, const sim::TReceivedMessage& received, TPowerCutPhase phase) {
  sim::TPowerCut cut{message, phase, 1, std::nullopt};
  // Characters count from 1, hence the lower limit: a text of 9 characters is cut at character 4,
  // one of a single character at 1 instead of 0.
  if (phase == TPowerCutPhase::InMessage) cut.character = std::max<std::uint32_t>(1, received.text.size() / 2);
  if (phase == TPowerCutPhase::InAnswer) cut.character = std::max<std::uint32_t>(1, received.answered / 2);
  return cut;
}

// Fills in what the scenarios have in common; the caller adds the cuts, the fault chance and the
// seed, and whatever it leaves alone keeps the default of TCaseSpec.
TCaseSpec Case(const char* scenario, TImageKind image, bool startInBl3, const TCampaignPlan& plan) {
  TCaseSpec spec;
  spec.scenario = scenario;
  spec.image = image;
  spec.startInBl3 = startInBl3;
  spec.maxRepeats = plan.maxRepeats;
  return spec;
}

// Power lost before, in and after every message of a clean update of the
// short image, and in the middle of every answer; points spread over the
// built-in image.
void PointCases(const TCampaignPlan& plan, const TReferences& references, std::vector<TCaseSpec>& cases) {
  // Counts the possible points through both start states without a reset, so the stride runs on
  // from one message, and one update, to the next. With a stride of 23, points 0, 23, 46 and so on
  // become cases; a stride of 1 takes each point. The stride must not be 0.
  std::size_t point = 0;
  for (const bool bl3 : {false, true}) {
    const auto& messages = references.Of(TImageKind::Short, bl3);
    for (std::uint32_t message = 1; message <= messages.size(); ++message) {
      const sim::TReceivedMessage& received = messages[message - 1];
      for (const TPowerCutPhase phase : kPhases) {
        // A message without an answer has no such point. It is passed over before the counter
        // moves, so it uses up no step of the stride.
        if (phase == TPowerCutPhase::InAnswer && received.answered == 0) continue;
        if (point++ % static_cast<std::size_t>(plan.shortPointStride) != 0) continue;
        TCaseSpec spec = Case("points", TImageKind::Short, bl3, plan);
        spec.cuts.push_back(CutAt(message, received, phase));
        cases.push_back(spec);
      }
    }
  }
  const int count = plan.builtInPoints;
  for (int k = 0; k < count; ++k) {
    // Even points start in the application, odd ones in BL3.
    const bool bl3 = k % 2 == 1;
    const auto& messages = references.Of(TImageKind::BuiltIn, bl3);
    // Spreads the points evenly from the first message to the last: with 5 points over 101
    // messages, k = 0 to 4 gives messages 1, 26, 51, 76 and 101. A single point takes message 1,
    // which also avoids dividing by zero. The update must have at least one message.
    const auto message =
        static_cast<std::uint32_t>(1 + (count > 1 ? k * (messages.size() - 1) / (count - 1) : 0));
    const sim::TReceivedMessage& received = messages[message - 1];
    // Halving k keeps the phase independent of the start state, which follows k's parity: points 0
    // and 1 cut before the message, 2 and 3 in it, and 8 and 9 begin the phases again. With k
    // alone, each phase would meet only one start state.
    TPowerCutPhase phase = kPhases[(k / 2) % std::size(kPhases)];
    // Here the phase is replaced rather than skipped, so that the number of cases stays equal to
    // builtInPoints.
    if (phase == TPowerCutPhase::InAnswer && received.answered == 0) phase = TPowerCutPhase::AfterMessage;
    TCaseSpec spec = Case("points", TImageKind::BuiltIn, bl3, plan);
    spec.cuts.push_back(CutAt(message, received, phase));
    cases.push_back(spec);
  }
}

// Runs with one to five power cuts at random moments, power coming back after
// a random number of messages or when the user brings it back.
void MultiCases(const TCampaignPlan& plan, const TReferences& references, std::vector<TCaseSpec>& cases) {
  // All draws below come from this one generator in a fixed order. Adding, removing or moving a
  // draw changes every later case of the same seed.
  std::mt19937_64 random = Random(plan.seed, 2);
  // Cuts fall within the shorter update, from BL3, so that most of them strike.
  const auto messages = references.Of(TImageKind::Short, true).size();
  for (int run = 0; run < plan.multiRuns; ++run) {
    TCaseSpec spec = Case("multi", TImageKind::Short, Draw(random, 2) == 1, plan);
    spec.seed = random();
    const auto cuts = 1 + Draw(random, kMostCuts);
    // The cuts are drawn independently and not sorted, so two may name the same message and a
    // later one in the list may name an earlier message.
    for (std::uint64_t i = 0; i < cuts; ++i) {
      sim::TPowerCut cut;
      cut.message = static_cast<std::uint32_t>(1 + Draw(random, messages));
      cut.phase = kPhases[Draw(random, std::size(kPhases))];
      // Half the cuts choose a character from 1 to 8 and half from 1 to 139. The character is
      // drawn whatever the phase, which keeps the number of draws the same for each phase.
      const std::uint32_t longest = Draw(random, 2) == 0 ? kFrameCharacters : kBlockCharacters;
      cut.character = static_cast<std::uint32_t>(1 + Draw(random, longest));
      // The added 1 makes the longest absence itself possible, so the value runs from 0 to 8.
      if (Draw(random, 4) != 0) cut.backAfter = static_cast<std::uint32_t>(Draw(random, kLongestAbsence + 1));
      spec.cuts.push_back(cut);
    }
    cases.push_back(spec);
  }
}

// A bad line at each rate, or a flaky flash at each chance of a wrong write:
// `runs` and `builtInRuns` commands of each image.
void FaultCases(const char* scenario, std::span<const double> chances, double TCaseSpec::*fault, int runs,
                int builtInRuns, std::uint64_t stream, const TCampaignPlan& plan, std::vector<TCaseSpec>& cases) {
  // The generator runs on across chances and images, so changing one run count also changes the
  // seeds of the groups after it.
  std::mt19937_64 random = Random(plan.seed, stream);
  for (const double chance : chances) {
    for (const auto& [image, count] :
         {std::pair{TImageKind::Short, runs}, std::pair{TImageKind::BuiltIn, builtInRuns}}) {
      for (int run = 0; run < count; ++run) {
        // Fault cases start in the application; the tables' headings say so and the prediction is
        // made for that start.
        TCaseSpec spec = Case(scenario, image, false, plan);
        // Writes the member the caller chose, TCaseSpec::rate for noise and TCaseSpec::flaky for
        // flash; the other fault keeps its default.
        spec.*fault = chance;
        spec.seed = random();
        cases.push_back(spec);
      }
    }
  }
}

}  // namespace

// The full plan is just the default member values of TCampaignPlan, so changing those defaults
// changes the full campaign.
TCampaignPlan FullPlan() { return {}; }

// Thins the campaign out by overriding the counts. A count of 0 makes the planning loop run no
// times, so noise and flash have no rows for the built-in image. Fields not set here, such as the
// seed and maxRepeats, stay as in the full plan.
TCampaignPlan QuickPlan() {
  TCampaignPlan plan;
  plan.shortPointStride = 23;
  plan.builtInPoints = 2;
  plan.multiRuns = 12;
  plan.noiseRuns = 4;
  plan.noiseBuiltInRuns = 0;
  plan.flakyRuns = 4;
  plan.flakyBuiltInRuns = 0;
  return plan;
}

// Records a clean update for each of the four pairs of image and start state. The planner and the
// fault tables look these up through TReferences::Of, so all four are needed.
TReferences MeasureReferences() {
  TReferences references;
  for (const TImageKind image : {TImageKind::Short, TImageKind::BuiltIn})
    for (const bool bl3 : {false, true}) references.messages[{image, bl3}] = CleanUpdateMessages(image, bl3);
  return references;
}

// An empty list of scenarios means all of them. The cases come out in the order below, whatever
// the order of the names asked for, and a name that matches none of the four adds nothing.
std::vector<TCaseSpec> PlanCases(const TCampaignPlan& plan, const TReferences& references,
                                 const std::vector<std::string>& scenarios) {
  const auto wanted = [&](const char* name) {
    return scenarios.empty() || std::find(scenarios.begin(), scenarios.end(), name) != scenarios.end();
  };
  std::vector<TCaseSpec> cases;
  if (wanted("points")) PointCases(plan, references, cases);
  if (wanted("multi")) MultiCases(plan, references, cases);
  if (wanted("noise"))
    FaultCases("noise", kNoiseRates, &TCaseSpec::rate, plan.noiseRuns, plan.noiseBuiltInRuns, 3, plan, cases);
  if (wanted("flash"))
    FaultCases("flash", kFlakyChances, &TCaseSpec::flaky, plan.flakyRuns, plan.flakyBuiltInRuns, 4, plan, cases);
  return cases;
}

namespace {

// One case's process, its output read through a pipe.
struct TChild {
  // Position of the case in `cases`, and of its result in `results`; children finish in any order,
  // so it has to travel with the process.
  std::size_t index = 0;
  pid_t pid = -1;
  // The reading end of the pipe, owned by this entry until Reap closes it.
  int output = -1;
  std::string text;
  TClock::time_point deadline;
  // Set once the deadline has passed. It stops a second SIGKILL and tells Reap to report a hang
  // instead of a crash.
  bool killed = false;
};

TChild Spawn(const std::string& program, const TCaseSpec& spec, std::size_t index) {
  int pipe[2];
  // Close-on-exec keeps a child from inheriting the pipe ends of other cases still running. A
  // stray copy of a writing end would hold back the end of file by which RunCases knows that a
  // case is over. The dup2 actions below leave stdout and stderr open, since the copies don't
  // carry the flag.
  if (pipe2(pipe, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
  const std::string text = CaseText(spec);
  // argv wants writable characters, so the arguments are held in strings of their own, which must
  // outlive the call to posix_spawn.
  std::string arg0 = program;
  std::string flag = "--run-case";
  std::string caseText = text;
  char* argv[] = {arg0.data(), flag.data(), caseText.data(), nullptr};
  TChild child;
  child.index = index;
  const int error = posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its writing end, or read would never report the end of the output.
  // It comes before the error check so that it happens on both paths.
  close(pipe[1]);
  if (error != 0) {
    close(pipe[0]);
    // posix_spawn returns its error code instead of setting errno, so the returned value is what
    // gets reported.
    throw std::system_error(error, std::generic_category(), "posix_spawn " + program);
  }
  child.output = pipe[0];
  // Only a backstop: a case ends a run that hangs by itself.
  child.deadline = TClock::now() + CaseLimit(spec) + std::chrono::minutes(1);
  return child;
}

// Called once the child's output has ended or can't be read. Closes the pipe, waits for the
// process so that no zombie remains, and adds to the parsed result what only the exit status
// tells.
TCaseResult Reap(TChild& child) {
  close(child.output);
  int status = 0;
  // A signal can interrupt the wait without the child having ended, so only EINTR repeats it.
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  TCaseResult result = ParseResult(child.text);
  // Must be tested before WIFSIGNALED: a process stopped by our own SIGKILL also ended by a signal
  // and would otherwise count as a crash. The text begins with "hang" because Totals counts hangs
  // by that prefix.
  if (child.killed) {
    result.broken.push_back("hang: the case's process was stopped at its time limit");
  } else if (WIFSIGNALED(status)) {
    result.crashed = true;
    result.output += "the case's process ended by signal " + std::to_string(WTERMSIG(status)) + "\n";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.crashed = true;
    result.output += "the case's process ended with status " + std::to_string(WEXITSTATUS(status)) + "\n";
  }
  return result;
}

}  // namespace

// Keeps up to `jobs` processes going in a single thread and refills free places as cases end.
// `jobs` must be at least 1, or nothing would start and the loop would not end. `progress`, if
// set, is called after each finished case with the number done so far.
std::vector<TCaseResult> RunCases(const std::string& program, const std::vector<TCaseSpec>& cases, int jobs,
                                  const std::function<void(std::size_t)>& progress) {
  std::vector<TCaseResult> results(cases.size());
  std::vector<TChild> running;
  std::size_t next = 0;
  std::size_t done = 0;
  while (done < cases.size()) {
    while (next < cases.size() && running.size() < static_cast<std::size_t>(jobs)) {
      running.push_back(Spawn(program, cases[next], next));
      ++next;
    }
    // Rebuilt on every round in the order of `running`, so that fds[i] belongs to running[i] in
    // the loop below.
    std::vector<pollfd> fds;
    for (const TChild& child : running) fds.push_back({child.output, POLLIN, 0});
    // The timeout of one second wakes the loop even when no child writes, so that a silent one is
    // still held to its deadline.
    if (poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll");
    // Goes backwards because a finished child is erased on the way: the entries that move down
    // have already been handled, and the lower ones still match their fds.
    for (std::size_t i = running.size(); i-- > 0;) {
      TChild& child = running[i];
      bool finished = false;
      // Any event counts, not just POLLIN: when a child closes the pipe with nothing left to read,
      // poll may report only a hang-up, and the read then returns 0.
      if (fds[i].revents != 0) {
        char buffer[4096];
        // One read per child and round. The descriptor is ready, so the read doesn't block, and
        // output beyond 4096 bytes is picked up on the next round.
        const ssize_t count = read(child.output, buffer, sizeof buffer);
        if (count > 0) child.text.append(buffer, static_cast<std::size_t>(count));
        finished = count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN);
      }
      // A killed child stays in the list until its pipe ends, so what it wrote before is still
      // collected.
      if (!finished && !child.killed && TClock::now() > child.deadline) {
        kill(child.pid, SIGKILL);
        child.killed = true;
      }
      if (!finished) continue;
      // `child` refers into `running`, so the result has to be taken before the erase.
      results[child.index] = Reap(child);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      ++done;
      if (progress) progress(done);
    }
  }
  return results;
}

namespace {

// WriteFigures looks for these exact texts, so they must match the marks in the document letter
// for letter.
constexpr const char* kBeginMark = "<!-- campaign figures begin -->";
constexpr const char* kEndMark = "<!-- campaign figures end -->";

// The kinds of broken promise, as the case's texts begin.
constexpr const char* kHang = "hang";
constexpr const char* kFalseSuccess = "false success";
constexpr const char* kVectorEarly = "vector block early";
constexpr const char* kNoRecovery = "no recovery";

// Compares the beginning only: "hang: the case's process was stopped" counts as kind "hang". A
// case with several texts of one kind still counts once.
bool Broke(const TCaseResult& result, const char* kind) {
  return std::any_of(result.broken.begin(), result.broken.end(),
                     [&](const std::string& text) { return text.rfind(kind, 0) == 0; });
}

// The one definition of a failing case, shared by the tables, the failure list and the final
// verdict. A crash counts too, even if no promise was reported broken.
bool Failing(const TCaseResult& result) { return result.crashed || !result.broken.empty(); }

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// 0.0001 as 1e-4.
std::string RateName(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0e", rate);
  std::string name = text;
  // "%.0e" writes 0.0001 as "1e-04"; the search finds "e-0" at 1 and the character at 3, the zero,
  // is removed. A name like "1e-10" has no such zero and stays. Only one digit is kept, so 0.0012
  // also reads "1e-3".
  if (const auto at = name.find("e-0"); at != std::string::npos) name.erase(at + 2, 1);
  return name;
}

// Small shares get three decimals so that they don't vanish: 0.0004 gives "0.040 %", where one
// decimal would show 0.0. An exact zero stays "0.0 %", and 0.5 gives "50.0 %".
std::string Percent(double share) { return Fixed(100 * share, share > 0 && share < 0.001 ? 3 : 1) + " %"; }

// These names are the keys of the tallies. FaultTable looks up "completed", "failed" and "gave up"
// with their codes, so a change of wording here must be made there too.
std::string EndName(const TLoopOutcome& outcome) {
  switch (outcome.end) {
    case TLoopEnd::Completed: return "completed";
    case TLoopEnd::Failed: return "failed " + std::to_string(outcome.code);
    case TLoopEnd::GaveUp: return "gave up " + std::to_string(outcome.code);
    case TLoopEnd::Hang: return "hang";
  }
  return "?";
}

// "completed 40, failed 46 3" ...
std::string EndsText(const std::map<std::string, int>& ends) {
  std::string text;
  // The map sorts by name, so the same ends come out in the same order in each row: 40 completed
  // and 3 failed with 46 give "completed: 40, failed 46: 3".
  for (const auto& [name, count] : ends) text += (text.empty() ? "" : ", ") + name + ": " + std::to_string(count);
  return text.empty() ? "-" : text;
}

// Holds sums over the cases of one table row; the averages are made only when the row is written,
// by dividing by `cases`.
struct TGroupTally {
  int cases = 0;
  int failing = 0;
  int recovered = 0;        // the command after the faults completed
  std::uint64_t planned = 0;
  std::uint64_t struck = 0;
  std::map<std::string, int> firstEnds;  // the first command against the logger with faults
  std::map<std::string, int> allEnds;    // every command against it
  double retries = 0;
  double repeats = 0;
  // Repeats made at once, which are also contained in `repeats`.
  int wrongEchoRepeats = 0;
  std::size_t wrongBytes = 0;

  void Add(const TCaseSpec& spec, const TCaseResult& result) {
    ++cases;
    failing += Failing(result) ? 1 : 0;
    recovered += result.clean && result.clean->end == TLoopEnd::Completed ? 1 : 0;
    planned += spec.cuts.size();
    struck += result.powerLosses;
    wrongBytes += result.wrongBytes;
    // A crashed case may have no command to show, so the crash gets an entry of its own.
    if (result.crashed) ++firstEnds["crash"];
    for (std::size_t i = 0; i < result.commands.size(); ++i) {
      const TLoopOutcome& command = result.commands[i];
      ++allEnds[EndName(command)];
      // Retries, repeats and the first end are taken from the first command alone, because the
      // prediction they are set against describes a single command.
      if (i > 0) continue;
      ++firstEnds[EndName(command)];
      retries += command.retries;
      repeats += command.repeatsAfterPause + command.repeatsAtOnce;
      wrongEchoRepeats += command.repeatsAtOnce;
    }
  }

  // Gives 0 for an end that did not occur, without adding it to the map.
  int FirstEnded(const std::string& name) const {
    const auto found = firstEnds.find(name);
    return found == firstEnds.end() ? 0 : found->second;
  }
};

// Sorts one scenario's cases into groups by `key`; the order of the keys is the order of the
// table's rows. A group comes into being with its first case, so `cases` is at least 1 in each and
// may be divided by. Callers must name TKey, as it can't be deduced from a lambda.
template <class TKey>
std::map<TKey, TGroupTally> Tally(const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results,
                                  const char* scenario, const std::function<TKey(const TCaseSpec&)>& key) {
  std::map<TKey, TGroupTally> groups;
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (cases[i].scenario == scenario) groups[key(cases[i])].Add(cases[i], results[i]);
  return groups;
}

std::string PointsTable(const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results) {
  const auto groups = Tally<std::pair<TImageKind, bool>>(
      cases, results, "points", [](const TCaseSpec& s) { return std::pair{s.image, s.startInBl3}; });
  // A scenario that was not run leaves no groups, and its section is then left out altogether. The
  // other tables do the same.
  if (groups.empty()) return {};
  std::string text =
      "### Power lost at every moment of an update\n\n"
      "One power cut per case, before, in the middle of, or after a message the logger receives, or in the middle "
      "of its answer; then power comes back and the user starts the update again.\n\n"
      "| Image | Logger starts in | Cases | Power losses | The interrupted command ended | Completed after power "
      "came back | Promises broken |\n|---|---|---|---|---|---|---|\n";
  for (const auto& [key, g] : groups) {
    text += std::string("| ") + ImageName(key.first) + " | " + (key.second ? "BL3" : "application") + " | " +
            std::to_string(g.cases) + " | " + std::to_string(g.struck) + " | " + EndsText(g.firstEnds) + " | " +
            std::to_string(g.recovered) + " | " + std::to_string(g.failing) + " |\n";
  }
  return text + "\n";
}

// Groups by the cuts planned, not those that struck, and shows the ends of all commands, since
// here the user may start the update several times.
std::string MultiTable(const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results) {
  const auto groups =
      Tally<std::size_t>(cases, results, "multi", [](const TCaseSpec& s) { return s.cuts.size(); });
  if (groups.empty()) return {};
  std::string text =
      "### Several power cuts in one run\n\n"
      "One to five cuts at random moments; power comes back after a random number of messages to the dead logger "
      "(none to eight), or, for one cut in four, when the user brings it back after the command gave up. The user "
      "starts the update again after every command that did not complete; then comes one more command, on a "
      "logger that keeps only its flash, on a clean line.\n\n"
      "| Cuts planned | Runs | Power losses | Commands against the interrupted logger ended | Completed at last | "
      "Promises broken |\n|---|---|---|---|---|---|\n";
  for (const auto& [cuts, g] : groups) {
    text += "| " + std::to_string(cuts) + " | " + std::to_string(g.cases) + " | " + std::to_string(g.struck) +
            " | " + EndsText(g.allEnds) + " | " + std::to_string(g.recovered) + " | " + std::to_string(g.failing) +
            " |\n";
  }
  return text + "\n";
}

std::string Measured(int count, int runs) { return runs == 0 ? "-" : Percent(static_cast<double>(count) / runs); }

// Measured against predicted, one row per image and chance of the fault.
// `chanceOf` picks the scenario's chance from a case, `faultsOf` makes it the
// prediction's faults.
std::string FaultTable(const char* scenario, const std::string& heading, const char* chanceColumn,
                       double (*chanceOf)(const TCaseSpec&), TFaultChances (*faultsOf)(double),
                       const TCampaignPlan& plan, const TReferences& references, const std::vector<TCaseSpec>& cases,
                       const std::vector<TCaseResult>& results) {
  // Using a double as key works because each chance is copied unchanged from the planned list, so
  // equal chances are exactly equal.
  const auto groups = Tally<std::pair<TImageKind, double>>(
      cases, results, scenario, [&](const TCaseSpec& s) { return std::pair{s.image, chanceOf(s)}; });
  if (groups.empty()) return {};
  std::string text = heading + "\n\n| Image | " + chanceColumn +
                     " | Runs | Completed | Retries per command | Repeats per command | Ended 40 | Ended 45 | "
                     "Ended 46 | Repeats ran out | Wrong echoes per command | Wrong bytes after completion | "
                     "Completed afterwards |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const auto& [key, g] : groups) {
    const auto& [image, chance] = key;
    // `plan` and `references` must be those the cases were planned with: the repeats allowed and
    // the message sizes both enter the prediction.
    const TPrediction p = Predict(ExchangesOf(references.Of(image, false), false),
                                  ExchangesOf(references.Of(image, true), true), false, faultsOf(chance),
                                  plan.maxRepeats);
    // A code the prediction doesn't list has no chance of occurring, so it counts as 0.
    const auto failedChance = [&](int code) {
      const auto found = p.failed.find(code);
      return found == p.failed.end() ? 0.0 : found->second;
    };
    // One cell, measured share first and predicted share in brackets, such as "25.0 % (23.4 %)".
    const auto ended = [&](int code) {
      return Measured(g.FirstEnded("failed " + std::to_string(code)), g.cases) + " (" + Percent(failedChance(code)) +
             ")";
    };
    // The two errors the tables' headings describe as repeated, added up because the prediction
    // has a single figure for running out of repeats.
    const int gaveUp = g.FirstEnded("gave up 30") + g.FirstEnded("gave up 44");
    text += std::string("| ") + ImageName(image) + " | " + RateName(chance) + " | " + std::to_string(g.cases) +
            " | " + Measured(g.FirstEnded("completed"), g.cases) + " (" + Percent(p.completed) + ") | " +
            Fixed(g.retries / g.cases, 2) + " (" + Fixed(p.retries, 2) + ") | " + Fixed(g.repeats / g.cases, 2) +
            " (" + Fixed(p.repeats, 2) + ") | " + ended(ecNotAccepted) + " | " + ended(ecWrongClass) + " | " +
            ended(ecInvalidAnswer) + " | " + Measured(gaveUp, g.cases) + " (" + Percent(p.gaveUp) + ") | " +
            Fixed(static_cast<double>(g.wrongEchoRepeats) / g.cases, 3) + " (" + Fixed(p.wrongEchoes, 3) + ") | " +
            std::to_string(g.wrongBytes) + " | " + std::to_string(g.recovered) + " of " + std::to_string(g.cases) +
            " |\n";
  }
  return text + "\n";
}

std::string NoiseTable(const TCampaignPlan& plan, const TReferences& references, const std::vector<TCaseSpec>& cases,
                       const std::vector<TCaseResult>& results) {
  const std::string heading =
      "### A bad line\n\n"
      "Each character, in each direction, is lost with the rate's chance and, if not lost, changed with it. One "
      "command of at most " +
      std::to_string(plan.maxRepeats) +
      " repeats, from a logger in its application; afterwards one more on a clean line. The prediction takes the "
      "sizes of the messages of a clean update and the rule of five attempts per exchange: an attempt goes through "
      "when every character of the message and of its answer does; a lost entry command ends the run with 40, a "
      "lost application start with 45; an exchange that fails five times ends it with 46 (info, memory read) or "
      "30, which is repeated. An answer line's checksum is checked over what follows its first character: an "
      "answer whose first character alone was changed is taken, and makes a block's echo differ (44, repeated at "
      "once) or the info or memory answer undecodable (46). Measured (predicted).";
  // The two lambdas must not capture anything, since FaultTable takes plain function pointers. The
  // rate is used twice, as the chance of loss and as that of a change.
  return FaultTable(
      "noise", heading, "Rate", [](const TCaseSpec& s) { return s.rate; },
      [](double rate) { return TFaultChances{rate, rate, 0}; }, plan, references, cases, results);
}

std::string FlashTable(const TCampaignPlan& plan, const TReferences& references, const std::vector<TCaseSpec>& cases,
                       const std::vector<TCaseResult>& results) {
  const std::string heading =
      "### A flash that writes wrong now and then\n\n"
      "Each block written goes wrong with the chance given: the flash, and the echo read back from it, differ "
      "from the block sent in one bit. One command of at most " +
      std::to_string(plan.maxRepeats) +
      " repeats, from a logger in its application; afterwards one more with a sound flash. Predicted: each run "
      "gets through when no block goes wrong, else it ends with 44 and is repeated at once. Measured (predicted).";
  return FaultTable(
      "flash", heading, "Wrong writes", [](const TCaseSpec& s) { return s.flaky; },
      [](double chance) { return TFaultChances{0, 0, chance}; }, plan, references, cases, results);
}

// Covers the results of all scenarios together. One case can count in several columns, for
// instance as a false success and as one without recovery.
std::string Totals(const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results) {
  int hangs = 0, crashes = 0, falseSuccesses = 0, early = 0, noRecovery = 0;
  std::uint64_t losses = 0;
  std::size_t commands = 0;
  std::size_t wrongBytes = 0;
  for (const TCaseResult& result : results) {
    hangs += Broke(result, kHang) ? 1 : 0;
    crashes += result.crashed ? 1 : 0;
    falseSuccesses += Broke(result, kFalseSuccess) ? 1 : 0;
    early += Broke(result, kVectorEarly) ? 1 : 0;
    noRecovery += Broke(result, kNoRecovery) ? 1 : 0;
    losses += result.powerLosses;
    // The command after the faults is held apart from `commands`, so it is added here when there
    // was one.
    commands += result.commands.size() + (result.clean ? 1 : 0);
    wrongBytes += result.wrongBytes;
  }
  return "### Every case\n\n| Cases | Commands | Power losses | Hangs | Crashes | False successes | Vector block "
         "early | No completion afterwards | Wrong bytes after a completion |\n"
         "|---|---|---|---|---|---|---|---|---|\n| " +
         std::to_string(cases.size()) + " | " + std::to_string(commands) + " | " + std::to_string(losses) + " | " +
         std::to_string(hangs) + " | " + std::to_string(crashes) + " | " + std::to_string(falseSuccesses) + " | " +
         std::to_string(early) + " | " + std::to_string(noRecovery) + " | " + std::to_string(wrongBytes) + " |\n\n";
}

}  // namespace

// Puts the report together; `run` only supplies the opening sentence. Each part ends with a
// newline, so parts can be left out freely and the closing mark in the document starts on its own
// line.
std::string Figures(const TCampaignRun& run, const TCampaignPlan& plan, const TReferences& references,
                    const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results) {
  std::string text = "Campaign (" + run.plan + ") of " + run.date + " on " + run.machine + ": seed " +
                     std::to_string(run.seed) + ", " + std::to_string(run.jobs) + " cases at a time, " +
                     Fixed(run.minutes, 1) + " minutes. The short image has " + std::to_string(kShortImageBlocks) +
                     " blocks, the built-in one " + std::to_string(ImageFlash(1).size()) + ".\n\n";
  text += Totals(cases, results);
  text += PointsTable(cases, results);
  text += MultiTable(cases, results);
  text += NoiseTable(plan, references, cases, results);
  text += FlashTable(plan, references, cases, results);
  const std::string failures = Failures(cases, results);
  if (!failures.empty()) text += "### Failing cases\n\n```\n" + failures + "```\n";
  return text;
}

namespace {

// Enough of a crashed case's output for a sanitizer's report.
constexpr std::size_t kCrashLines = 60;

// The last `count` lines of `text`, each indented.
std::string LastLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::istringstream input(text);
  for (std::string line; std::getline(input, line);) lines.push_back("    " + line + "\n");
  // The comparison prevents the unsigned subtraction from wrapping when there are fewer lines than
  // asked for. With 70 lines and a count of 60, the first 10 are dropped.
  const std::size_t from = lines.size() > count ? lines.size() - count : 0;
  std::string last;
  for (std::size_t i = from; i < lines.size(); ++i) last += lines[i];
  return last;
}

}  // namespace

// Lists the failing cases in planned order, each with the command to run it again. The result is
// empty when none failed, which Figures uses to leave the section out.
std::string Failures(const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results) {
  std::string text;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCaseResult& result = results[i];
    if (!Failing(result)) continue;
    text += "case: " + CaseText(cases[i]) + "\n";
    // The process's output is shown for crashes only; a broken promise is explained by its own
    // text.
    if (result.crashed) text += "  crashed; its process wrote:\n" + LastLines(result.output, kCrashLines);
    for (const std::string& broken : result.broken) text += "  " + broken + "\n";
    text += "  again: orv_campaign --case '" + CaseText(cases[i]) + "' --verbose\n";
  }
  return text;
}

// Also true when there are no results at all.
bool AllPromisesHeld(const std::vector<TCaseResult>& results) {
  return std::none_of(results.begin(), results.end(), Failing);
}

// Replaces the figures of an earlier run and leaves the rest of the document as it was. The file
// is read and checked in full before it is opened for writing, because opening it truncates it: a
// missing file or mark throws with the content untouched.
void WriteFigures(const std::string& path, const std::string& figures) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string text = content.str();
  const auto begin = text.find(kBeginMark);
  const auto end = text.find(kEndMark);
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    throw std::runtime_error(path + " has no marks for the campaign's figures");
  // Starts after the opening mark and stops before the closing one, so both survive and the next
  // run finds them again.
  const auto from = begin + std::string(kBeginMark).size();
  text.replace(from, end - from, "\n" + figures);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings out write errors that would otherwise stay in the buffer until the
  // destructor, which doesn't report them.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace orv::campaign
