#pragma once
// The campaign: its cases, their runs in processes of their own, and the
// figures drawn from them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CampaignCase.h"
#include "Prediction.h"

namespace orv::campaign {

// How much of each scenario a campaign runs.
struct TCampaignPlan {
  int shortPointStride = 1;   // every point of the short image, or every nth
  int builtInPoints = 104;    // spread over the built-in image
  int multiRuns = 1000;       // runs of 1 to 5 interruptions each
  int noiseRuns = 100;        // per rate, short image
  int noiseBuiltInRuns = 4;   // per rate, built-in image
  int flakyRuns = 100;        // per chance of a wrong write, short image
  int flakyBuiltInRuns = 20;  // per chance of a wrong write, built-in image
  int maxRepeats = 3;         // of every command
  std::uint64_t seed = 1;
};

TCampaignPlan FullPlan();
// A sample of every scenario, for every test run.
TCampaignPlan QuickPlan();

inline constexpr double kNoiseRates[] = {1e-5, 1e-4, 1e-3, 3e-3};
inline constexpr double kFlakyChances[] = {1e-3, 1e-2};

// What a clean update sends, by image and by the mode the logger starts in.
struct TReferences {
  std::map<std::pair<TImageKind, bool>, std::vector<sim::TReceivedMessage>> messages;

  const std::vector<sim::TReceivedMessage>& Of(TImageKind image, bool startInBl3) const {
    return messages.at({image, startInBl3});
  }
};

// Runs the clean updates in this process.
TReferences MeasureReferences();

// The cases of each scenario; `scenarios` names those wanted ("points",
// "multi", "noise", "flash"), all when empty.
std::vector<TCaseSpec> PlanCases(const TCampaignPlan& plan, const TReferences& references,
                                 const std::vector<std::string>& scenarios);

// Runs every case in a process of its own (`program --run-case TEXT`), `jobs`
// at a time, and returns their results in the order of `cases`. `progress`
// gets the number of cases done.
std::vector<TCaseResult> RunCases(const std::string& program, const std::vector<TCaseSpec>& cases, int jobs,
                                  const std::function<void(std::size_t)>& progress);

// Where the campaign ran, for its figures.
struct TCampaignRun {
  std::string date;
  std::string machine;  // "2 cores, x86_64"
  std::uint64_t seed = 1;
  int jobs = 1;
  double minutes = 0;
  std::string plan;     // "full" or "quick"
};

// The figures as Markdown: tables by scenario, the noise against its
// prediction, and every broken promise with the case that shows it.
std::string Figures(const TCampaignRun& run, const TCampaignPlan& plan, const TReferences& references,
                    const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results);

// The failing cases, each with the command that runs it again alone.
std::string Failures(const std::vector<TCaseSpec>& cases, const std::vector<TCaseResult>& results);

bool AllPromisesHeld(const std::vector<TCaseResult>& results);

// Puts `figures` between the campaign's marks in the Markdown file at `path`.
// Raises when the file cannot be read or written or has no marks.
void WriteFigures(const std::string& path, const std::string& figures);

}  // namespace orv::campaign
