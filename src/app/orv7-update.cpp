// orv7-update: the firmware update of an Orv7WD logger from the command line.
#include "cli/CliPacing.h"
#include "cli/CliProgram.h"
#include "cli/CliUpdate.h"
#include "engine/uCommThread.h"
#include "multiport/SeveralPorts.h"
#include "station/Bench.h"
#include "station/RecordSinks.h"

int main(int argc, char** argv) {
  using namespace orv;
  const TCliPacing pacing = CliPacing();
  const TCliRequest request = PrepareCliRun(argc, argv, pacing, OpenRecords);
  if (request.exitStatus) return *request.exitStatus;
  TCliConsole console = RunConsole(request.SeveralLoggers());
  TAttemptSink* const record = request.record.get();
  if (request.options.watch) return RunBench(request.options, request.ports, console, pacing.pollInterval, record);
  if (request.ports.size() > 1) return RunOnSeveralPorts(request.options, request.ports, console, record);
  const int status = RunCliUpdate(request.options, request.ports.front(), console, pacing.repeatPause, record);
  TCommThread::EndAllWorkers();
  return status;
}
