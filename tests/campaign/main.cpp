// orv_campaign: power cuts at every moment of an update, several in one run,
// and a bad line at several rates, each case against its own virtual logger
// in a process of its own; the oracle is the logger's flash and its record.
#include <sched.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "Campaign.h"
#include "CampaignCase.h"
#include "UpdateLoop.h"

namespace {

using namespace orv::campaign;

// Also the status when main catches an exception, so 1 does not by itself prove a broken promise.
constexpr int kExitBroken = 1;
constexpr int kExitUsage = 2;

// The cases mostly wait for the updater's time-outs, so several share a
// processor. All 52 quick cases at once under ThreadSanitizer on two cores
// once starved a case's clean command into a serial failure; eight a processor
// (16 there, which ran clean) stays well below that, and a large machine gets
// no more than 32 processes.
constexpr int kJobsPerCpu = 8;
constexpr int kMaxDefaultJobs = 32;

constexpr const char* kUsage =
    "Usage: orv_campaign [--quick] [--seed N] [--jobs N] [--scenario NAME]... [--write-doc FILE]\n"
    "       orv_campaign [--quick] [--seed N] [--scenario NAME]... --list\n"
    "       orv_campaign --case 'CASE' [--verbose]\n"
    "       (a result line: @ command|clean END CODE RUNS REPEATS-AFTER-PAUSE\n"
    "        REPEATS-AT-ONCE RETRIES SECONDS)\n"
    "Runs the updater's engine against virtual loggers that lose power at every\n"
    "moment of an update (scenario points), several times in one run (multi), sit\n"
    "on a bad line (noise) or have a flash that writes wrong now and then (flash),\n"
    "and checks the loggers' flash and records. Prints the figures as Markdown;\n"
    "--write-doc puts them into FILE between its marks.\n"
    "\n"
    "  --quick          a sample of every scenario (the test suite's)\n"
    "  --seed N         seed of the random cases (1)\n"
    "  --jobs N         cases at a time, each in a process of its own (8 x the\n"
    "                   usable processors, at most 32: the cases mostly wait\n"
    "                   for the updater's time-outs)\n"
    "  --scenario NAME  points, multi, noise or flash; given again, several (all)\n"
    "  --write-doc FILE write the figures into FILE\n"
    "  --list           print the cases, one a line, instead of running them\n"
    "  --help           show this text\n"
    "  --case 'CASE'    run one case here, as a failure prints it\n"
    "  --verbose        with --case: the updater's report and the logger's\n"
    "                   conversation on standard error\n"
    "\nExit status: 0 when every promise held, 1 when one broke, 2 for a bad\n"
    "command line.\n";

// The processors this process may run on, which taskset and cgroup cpusets
// narrow and std::thread::hardware_concurrency() does not see.
int UsableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::max(1, CPU_COUNT(&cpus));
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

struct TOptions {
  bool quick = false;
  std::uint64_t seed = 1;
  int jobs = std::min(kJobsPerCpu * UsableCpus(), kMaxDefaultJobs);
  std::vector<std::string> scenarios;
  std::string doc;
  std::string singleCase;
  std::string childCase;
  bool verbose = false;
  bool list = false;
  bool help = false;
};

// Fills `options` from left to right and returns false at the first argument it cannot use; what
// was set before that stays set, so the caller must not go on with it. A later --seed, --jobs,
// --write-doc or --case replaces an earlier one, while --scenario adds to the list.
bool Parse(int argc, char** argv, TOptions& options) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that needs a value but comes last matches none of the branches with hasValue and
    // ends in the final else, which refuses it. This also keeps each ++i below inside the list.
    const bool hasValue = i + 1 < args.size();
    try {
      if (arg == "--quick") {
        options.quick = true;
      } else if (arg == "--help") {
        options.help = true;
      } else if (arg == "--list") {
        options.list = true;
      } else if (arg == "--verbose") {
        options.verbose = true;
      } else if (arg == "--seed" && hasValue) {
        options.seed = std::stoull(args[++i]);
      } else if (arg == "--jobs" && hasValue) {
        options.jobs = std::stoi(args[++i]);
        // Checked here because stoi accepts 0 and negative numbers.
        if (options.jobs < 1) return false;
      } else if (arg == "--scenario" && hasValue) {
        options.scenarios.push_back(args[++i]);
        const std::string& name = options.scenarios.back();
        if (name != "points" && name != "multi" && name != "noise" && name != "flash") return false;
      } else if (arg == "--write-doc" && hasValue) {
        options.doc = args[++i];
      } else if (arg == "--case" && hasValue) {
        options.singleCase = args[++i];
      } else if (arg == "--run-case" && hasValue) {
        // Not in kUsage: this is the form for a case that belongs to a campaign, and main hands it
        // to RunOne with forCampaign set.
        options.childCase = args[++i];
      } else {
        return false;
      }
    } catch (const std::exception&) {
      // stoull and stoi throw for text that is no number and for one out of range; both count as a
      // bad command line.
      return false;
    }
  }
  return true;
}

// A case in this process: for the campaign (result lines on standard output)
// or for a person (the result and its report).
int RunOne(const std::string& text, bool forCampaign, bool verbose) {
  // The text is parsed before anything is started, so a bad case ends with status 2 and leaves
  // standard output empty.
  const auto spec = ParseCase(text);
  if (!spec) {
    std::cerr << "orv_campaign: not a case: " << text << "\n";
    return kExitUsage;
  }
  UseCampaignWorker();
  const TCaseResult result = RunCase(*spec, verbose);
  std::cout << ResultLines(result);
  // A campaign reads standard output by its result lines, so the verdict in words is added only
  // for a person.
  if (!forCampaign) std::cout << (result.broken.empty() ? "every promise held\n" : Failures({*spec}, {result}));
  // Needed before _Exit below, which does not flush the streams; without it the result of a hang
  // could be lost.
  std::cout << std::flush;
  // A worker that hangs is still running: the process ends without it.
  const bool hang = std::any_of(result.broken.begin(), result.broken.end(),
                                [](const std::string& b) { return b.rfind("hang", 0) == 0; });
  // _Exit skips the destructors of static objects and the exit handlers, which would otherwise run
  // while the worker still uses the process. The hang is known by the start of a broken promise's
  // text, as in "hang: x".
  if (hang) std::_Exit(forCampaign ? 0 : kExitBroken);
  // For a campaign a broken promise still exits with 0, because the runner takes any other status
  // for a crash, even after a whole result. The result lines carry the broken promises instead.
  return forCampaign || result.broken.empty() ? 0 : kExitBroken;
}

TCampaignRun DescribeRun(const TOptions& options, double minutes) {
  TCampaignRun run;
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  run.date = date;
  utsname names{};
  uname(&names);
  run.machine = std::to_string(UsableCpus()) + " cores, " + names.machine;
  run.seed = options.seed;
  run.jobs = options.jobs;
  run.minutes = minutes;
  run.plan = options.quick ? "quick" : "full";
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!Parse(argc, argv, options)) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  try {
    // The single-case forms return before a plan is made or references are measured. If both are
    // given, the campaign's form wins.
    if (!options.childCase.empty()) return RunOne(options.childCase, true, false);
    if (!options.singleCase.empty()) return RunOne(options.singleCase, false, options.verbose);

    const auto start = std::chrono::steady_clock::now();
    TCampaignPlan plan = options.quick ? QuickPlan() : FullPlan();
    // Set before PlanCases, which gets the seed only through the plan.
    plan.seed = options.seed;
    // The worker class belongs to the process, so this one needs it as well as the processes of
    // the cases, which set it in RunOne.
    UseCampaignWorker();
    // Measured for --list too, since PlanCases needs the references to lay out the cases.
    const TReferences references = MeasureReferences();
    const std::vector<TCaseSpec> cases = PlanCases(plan, references, options.scenarios);
    if (options.list) {
      for (const TCaseSpec& spec : cases) std::cout << CaseText(spec) << '\n';
      return 0;
    }
    // Progress goes to standard error, so that standard output holds the figures alone and can be
    // redirected.
    std::cerr << "orv_campaign: " << cases.size() << " cases, seed " << options.seed << ", " << options.jobs
              << " at a time\n";
    auto lastReport = std::chrono::steady_clock::now();
    const std::vector<TCaseResult> results =
        RunCases("/proc/self/exe", cases, options.jobs, [&](std::size_t done) {
          const auto now = std::chrono::steady_clock::now();
          // At most one line in ten seconds, except that the last case is always reported: of 500
          // cases, the call with 500 gets through however recent the line before it.
          if (done != cases.size() && now - lastReport < std::chrono::seconds(10)) return;
          lastReport = now;
          std::cerr << "orv_campaign: " << done << " of " << cases.size() << " cases done\n";
        });
    // A ratio of 60 seconds makes the unit minutes with a fraction: 90 seconds give 1.5.
    const double minutes =
        std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - start).count();
    const std::string figures = Figures(DescribeRun(options, minutes), plan, references, cases, results);
    std::cout << figures;
    // Written after the figures are printed, so they are still shown if the file cannot be
    // written.
    if (!options.doc.empty()) WriteFigures(options.doc, figures);
    return AllPromisesHeld(results) ? 0 : kExitBroken;
  } catch (const std::exception& e) {
    std::cerr << "orv_campaign: " << e.what() << "\n";
    return kExitBroken;
  }
}
