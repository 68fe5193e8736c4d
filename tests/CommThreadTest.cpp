/*
 * Drives TCommThread through a probe subclass in two ways: link tests call the sending methods
 * directly on a worker that is never started, and worker tests start real threads and compare the
 * notifications they post. A scripted peer on the other end of the port supplies answers and
 * records what was sent. Pauses normally go to a shared log instead of being waited for, so
 * retries can be counted without delay. gCancel is global, so a test that sets it has to clear it
 * again. Started workers delete themselves, which is why tests keep hold of the target, log and
 * peer but not of the worker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

#include "PortPeer.h"
#include "RecordingTarget.h"
#include "WaitFor.h"
#include "engine/uCommThread.h"
#include "engine/uExceptions1V0.h"
#include "link/Crc8.h"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::TBytes;
using test::TNotification;
using test::TPeerStep;
using test::TPortPeer;
using test::TRecordingTarget;
using TPosts = std::vector<TNotification>;

// Pauses a worker asked for; shared with the test because a started worker
// deletes itself.
struct TPauseLog {
  std::mutex mutex;
  std::vector<std::uint32_t> pauses;
  std::vector<std::uint32_t> Get() {
    // The worker's thread may be appending at this moment, so the list is copied under the lock
    // and the caller gets a snapshot.
    std::lock_guard lock(mutex);
    return pauses;
  }
};

// A worker whose DoCommand runs the test's function and whose pauses are
// recorded instead of waited for (unless no log is given).
class TProbeWorker : public TCommThread {
 public:
  using TWork = std::function<void(TProbeWorker&)>;

  // The default log is created anew at each call, so workers share one only when a test passes it.
  // A null log selects real pauses.
  TProbeWorker(TNotifyTargetPtr target, std::int32_t cmd, const std::string& port, TWork work = {},
               std::shared_ptr<TPauseLog> log = std::make_shared<TPauseLog>())
      : TCommThread(std::move(target), cmd, port), FWork(std::move(work)), FLog(std::move(log)) {}
  // A worker that was never started has no run that would close its port, so the destructor has
  // to.
  ~TProbeWorker() override { CloseComPort(FhPort); }

  // For link tests on a worker that is not started.
  bool OpenPort() {
    FhPort = OpenComPort(FsPort, 9600);
    return FhPort != kInvalidPortHandle;
  }
  std::vector<std::uint32_t> Pauses() { return FLog->Get(); }
  void Wait(std::uint32_t ms) { Pause(ms); }
  // Reads eight bytes without checking the buffer's size, so call it only after a SendCommand that
  // received an answer.
  TBytes LastFrameAnswer() const { return TBytes(FRxBuffer.begin(), FRxBuffer.begin() + 8); }
  std::string Answer() const {
    std::string answer;
    GetAnswer(answer);
    return answer;
  }

  using TCommThread::SendCommand;
  using TCommThread::SendLine;
  using TCommThread::SetProgress;
  using TCommThread::ResetProgress;

 protected:
  void DoCommand() override {
    // Calling an empty std::function throws, so a worker given no work has to skip the call; its
    // command then simply completes.
    if (FWork) FWork(*this);
  }
  void Pause(std::uint32_t ms) override {
    // Without a log the base class does the waiting, which the test of an interrupted pause
    // depends on.
    if (!FLog) return TCommThread::Pause(ms);
    std::lock_guard lock(FLog->mutex);
    FLog->pauses.push_back(ms);
  }

 private:
  TWork FWork;
  std::shared_ptr<TPauseLog> FLog;
};

TBytes ValidAnswerFrame() {
  TBytes frame = {0x81, 0x00, 0x66, 0x17, 0x01, 0x34, 0x00, 0x00};
  // The eighth byte is the CRC of the seven before it. It is computed here so that the frame stays
  // valid if its contents are edited.
  frame[7] = Crc8(frame.data(), 7);
  return frame;
}

// The bytes SendCommand(true, 1, 0, ...) must put on the line: command 1 goes out as 0x81, and the
// CRC comes last.
const TBytes kIdentifyFrame = {0x81, 0, 0, 0, 0, 0, 0, 0xAA};

TBytes Repeat(const TBytes& bytes, int times) {
  TBytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), bytes.begin(), bytes.end());
  return all;
}

// A worker that is not started, its port open on a pseudo-terminal.
class LinkOnPty : public ::testing::Test {
 protected:
  void Open(std::vector<TPeerStep> script) {
    peer.Play(std::move(script));
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only Open, not the
    // calling test. The script is handed over first so that the peer is ready before anything is
    // sent.
    ASSERT_TRUE(link.OpenPort());
  }
  // Runs even after a failed assertion, so a cancel set by one test cannot stop the sends of the
  // next.
  void TearDown() override { gCancel = false; }

  // Runs `call` and returns the error code it raised, or -1 when none.
  static std::int32_t ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const EOrv& e) {
      // Only EOrv is turned into a code. Any other exception passes through and fails the test, so
      // it cannot be mistaken for an expected error.
      return e.iException;
    }
    return -1;
  }

  // Declared before link because link's initializer asks it for the port path. Members are
  // destroyed in reverse order, so link closes its port while the peer still exists.
  TPortPeer peer;
  std::shared_ptr<TRecordingTarget> target = std::make_shared<TRecordingTarget>();
  TProbeWorker link{target, 0, peer.PortPath()};
};

TEST_F(LinkOnPty, IdentifySendsItsExactBytesAndKeepsTheAnswer) {
  // A script step holds the number of bytes to wait for and the answer to send then: here one
  // valid frame after the eight bytes of the request.
  Open({{8, ValidAnswerFrame()}});
  EXPECT_TRUE(link.SendCommand(true, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(peer.WaitForReceived(8), kIdentifyFrame);
  EXPECT_EQ(link.LastFrameAnswer(), ValidAnswerFrame());
  EXPECT_TRUE(link.Pauses().empty());
}

// With false as first argument the command and its parameters are ignored. The call also succeeds
// with a silent peer, so a blank frame expects no answer.
TEST_F(LinkOnPty, BlankFrameIsEightZeroBytesWhateverTheParameters) {
  Open({});
  EXPECT_TRUE(link.SendCommand(false, 255, 1, 2, 3, 4, 5, 6));
  EXPECT_EQ(peer.WaitForReceived(8), TBytes(8, 0));
}

struct TBadAnswer {
  const char* name;
  TBytes answer;
};

void PrintTo(const TBadAnswer& c, std::ostream* os) { *os << c.name; }

// The parameter comes through WithParamInterface because LinkOnPty already derives from Test;
// TestWithParam would bring in a second Test base.
class FrameRetry : public LinkOnPty, public ::testing::WithParamInterface<TBadAnswer> {};

TEST_P(FrameRetry, BadAnswerIsRetriedWithTheSameFrameAfterAPause) {
  // The bad answer uses up the first attempt and the valid one meets the second, hence 16 bytes
  // sent and a single pause of 100.
  Open({{8, GetParam().answer}, {8, ValidAnswerFrame()}});
  EXPECT_TRUE(link.SendCommand(true, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(peer.WaitForReceived(16), Repeat(kIdentifyFrame, 2));
  EXPECT_EQ(link.Pauses(), std::vector<std::uint32_t>{100});
}

TBytes WithoutLastByte() {
  TBytes frame = ValidAnswerFrame();
  frame.pop_back();
  return frame;
}

TBytes WithWrongCrc() {
  TBytes frame = ValidAnswerFrame();
  // Flipping one bit of a correct CRC is certain to give a wrong one, while the length stays
  // right, so only the CRC check can reject the frame.
  frame[7] ^= 0x01;
  return frame;
}

INSTANTIATE_TEST_SUITE_P(Answers, FrameRetry,
                         ::testing::Values(TBadAnswer{"SevenBytes", WithoutLastByte()},
                                           TBadAnswer{"WrongCrc", WithWrongCrc()}),
                         [](const auto& info) { return info.param.name; });

// Five attempts of 8 bytes give the 40 expected. Pauses lie only between attempts, so there are
// four, with none after the last failure.
TEST_F(LinkOnPty, SilentDeviceGivesNoAnswerAfterFiveAttemptsAndFourPauses) {
  Open({});
  EXPECT_EQ(ErrorOf([&] { link.SendCommand(true, 1, 0, 0, 0, 0, 0, 0); }), ecNoAnswer);
  EXPECT_EQ(peer.WaitForReceived(40), Repeat(kIdentifyFrame, 5));
  EXPECT_EQ(link.Pauses(), std::vector<std::uint32_t>(4, 100));
}

TEST_F(LinkOnPty, CancelBeforeTheFirstAttemptSendsNothing) {
  Open({});
  gCancel = true;
  EXPECT_EQ(ErrorOf([&] { link.SendCommand(true, 1, 0, 0, 0, 0, 0, 0); }), ecCancelled);
  // The last argument asks for a false return instead of an exception when no answer comes, but a
  // cancel is raised all the same.
  EXPECT_EQ(ErrorOf([&] { link.SendLine(":0100000520DA", 6, false); }), ecCancelled);
  // The line keeps its order: once a later line has arrived, anything the
  // cancelled calls sent would have arrived before it.
  gCancel = false;
  EXPECT_TRUE(link.SendLine(":0100000533C7", 0, true));
  EXPECT_EQ(peer.WaitForReceived(13), Bytes(":0100000533C7"));
}

TEST_F(LinkOnPty, FailingPortEndsTheCommandAtOnceWithoutRetry) {
  // Not every test line can imitate an unplugged adapter; where it cannot, the test is skipped
  // with the reason given.
  if (const char* why = test::LineCannotShow(test::TLineLimit::Unplug)) GTEST_SKIP() << why;
  Open({});
  peer.Hangup();
  EXPECT_EQ(ErrorOf([&] { link.SendCommand(true, 1, 0, 0, 0, 0, 0, 0); }), ecSerialFailure);
  EXPECT_EQ(ErrorOf([&] { link.SendLine(":0100000520DA", 6, true); }), ecSerialFailure);
  // An empty log shows that neither call tried again: a port failure is final, unlike a missing or
  // damaged answer.
  EXPECT_TRUE(link.Pauses().empty());
}

struct TLineAnswer {
  const char* name;
  std::string answer;
  bool accepted;
};

void PrintTo(const TLineAnswer& c, std::ostream* os) { *os << c.name; }

class LineAnswer : public LinkOnPty, public ::testing::WithParamInterface<TLineAnswer> {};

// The second argument of SendLine is the number of data bytes in the answer. A line has 11
// characters plus two for each data byte, so 1 asks for 13. The bytes must add up to zero modulo
// 256: in the valid row 01 + 31 + CE = 100 hex, while CF gives 101 and is refused.
TEST_P(LineAnswer, AcceptedOnLengthAndChecksumAlone) {
  const std::string request = ":0100000531C9";
  Open({{request.size(), Bytes(GetParam().answer)}});
  EXPECT_EQ(link.SendLine(request, 1, false), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_EQ(link.Answer(), GetParam().answer);
    EXPECT_TRUE(link.Pauses().empty());
  } else {
    // The script has only one step, so after the refused answer the other four attempts meet
    // silence. SendLine then returns false, as its last argument asks, after four pauses.
    EXPECT_EQ(link.Pauses(), std::vector<std::uint32_t>(4, 100));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, LineAnswer,
                         ::testing::Values(TLineAnswer{"Valid", ":0100000031CE", true},
                                           TLineAnswer{"AnyFirstCharacter", "#0100000031CE", true},
                                           TLineAnswer{"WrongChecksum", ":0100000031CF", false},
                                           TLineAnswer{"OneCharacterShort", ":0100000031C", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LinkOnPty, ShortAnswerLineIsSentAgainAfterAPause) {
  const std::string request = ":0100000520DA";
  const std::string answer = ":06000000000F00130000D8";  // platform 15, print 19, info 0
  ASSERT_EQ(answer.size(), 23U);
  // Six data bytes make 11 + 12 = 23 characters. The first answer stops at 22, so it is refused
  // for its length and the whole request goes out again.
  Open({{request.size(), Bytes(answer.substr(0, 22))}, {request.size(), Bytes(answer)}});
  EXPECT_TRUE(link.SendLine(request, 6, true));
  EXPECT_EQ(link.Answer(), answer);
  EXPECT_EQ(peer.WaitForReceived(2 * request.size()), Bytes(request + request));
  EXPECT_EQ(link.Pauses(), std::vector<std::uint32_t>{100});
}

TEST_F(LinkOnPty, SilentDeviceMakesSendLineFailOrRaiseAsAsked) {
  Open({});
  const std::string request = ":0100000520DA";
  EXPECT_FALSE(link.SendLine(request, 6, false));
  EXPECT_EQ(link.Pauses(), std::vector<std::uint32_t>(4, 100));
  // Waits for all five copies of the 13-character request, 65 bytes in total, before the second
  // call adds its own.
  EXPECT_EQ(peer.WaitForReceived(5 * request.size()).size(), 5 * request.size());
  EXPECT_EQ(ErrorOf([&] { link.SendLine(request, 6, true); }), ecNoAnswer);
}

// An expected length of 0 means that no answer is awaited. The call succeeds at once with a silent
// peer and leaves the stored answer empty.
TEST_F(LinkOnPty, LineWithoutAnswerReadsNothing) {
  Open({});
  EXPECT_TRUE(link.SendLine(":0100000533C7", 0, true));
  EXPECT_EQ(link.Answer(), "");
  EXPECT_EQ(peer.WaitForReceived(13), Bytes(":0100000533C7"));
  EXPECT_TRUE(link.Pauses().empty());
}

TEST(SetProgress, PostsOnlyChangedPercentagesWithinZeroToNinetyNine) {
  auto target = std::make_shared<TRecordingTarget>();
  TProbeWorker worker(target, 0, "");
  // Sets the last reported value to 0, which is why the first call, 0 of 1603, posts nothing.
  worker.ResetProgress();
  struct TCall {
    std::int32_t done, total;
  };
  for (const TCall call : {TCall{0, 1603}, TCall{0, 0}, TCall{1, 2}, TCall{1, 2}, TCall{5, 0}, TCall{-5, 10},
                           TCall{200, 100}, TCall{1602, 1603}, TCall{1603, 1603}, TCall{0x7FFFFFFF, 1}})
    worker.SetProgress(call.done, call.total);
  // The values fit done * 99 / total, rounded down and kept within 0 to 99: 1 of 2 gives 49 and
  // 1602 of 1603 gives 98. A total of 0 gives 0, as does a negative count. The repeated 1 of 2 is
  // not posted again, and neither is the huge last count, whose product would not fit in 32 bits,
  // because 99 was already reported.
  EXPECT_EQ(target->Posted(), (TPosts{{ncProgress, 49}, {ncProgress, 0}, {ncProgress, 99}, {ncProgress, 98},
                                      {ncProgress, 99}}));
}

// Waits until every started worker's thread has ended; false when one is
// still running after a generous while.
bool WorkersEnded() { return test::WaitFor([] { return !TCommThread::AnyWorkerRunning(); }); }

// Starts a worker on `port` and waits for its outcome.
TPosts RunWorker(const std::string& port, std::int32_t cmd, TProbeWorker::TWork work,
                 std::shared_ptr<TPauseLog> log = std::make_shared<TPauseLog>()) {
  auto target = std::make_shared<TRecordingTarget>();
  (new TProbeWorker(target, cmd, port, std::move(work), std::move(log)))->Start();
  auto posted = target->WaitForOutcome();
  // The outcome is posted before the thread ends. Only once the thread is gone can the comparison
  // below prove that nothing came later.
  EXPECT_TRUE(WorkersEnded());
  // Nothing may follow the outcome.
  EXPECT_EQ(target->Posted(), posted);
  return posted;
}

// A worker counts as running until its thread has ended, the worker deleted.
TEST(Worker, RunsUntilItsThreadHasEnded) {
  // AnyWorkerRunning covers the whole process, so a worker left from an earlier test would make
  // the checks below meaningless.
  ASSERT_TRUE(WorkersEnded());
  TPortPeer peer;
  peer.Play({});
  auto target = std::make_shared<TRecordingTarget>();
  std::promise<void> finish;
  // A std::function must be copyable and a plain future is not, so the lambda captures a
  // shared_future. It holds the worker inside its command until the promise is set, which keeps
  // the check for a running worker free of a race.
  std::shared_future<void> finished = finish.get_future().share();
  (new TProbeWorker(target, 0, peer.PortPath(), [finished](TProbeWorker&) { finished.wait(); }))->Start();
  EXPECT_TRUE(TCommThread::AnyWorkerRunning());
  finish.set_value();
  EXPECT_EQ(target->WaitForOutcome(), (TPosts{{ncComplete, 0}}));
  EXPECT_TRUE(WorkersEnded());
}

TEST(Worker, PortThatCannotBeOpenedPostsOnlyErrorTen) {
  EXPECT_EQ(RunWorker("/dev/orv-no-such-port", 7, {}), (TPosts{{ncFailed, ecPortNotReady}}));
}

TEST(Worker, WakesTheLoggerWithTwoBlankFramesThenRunsItsCommand) {
  TPortPeer peer;
  peer.Play({});
  auto log = std::make_shared<TPauseLog>();
  const TPosts posted = RunWorker(peer.PortPath(), 7, [](TProbeWorker& w) { w.SetProgress(1, 2); }, log);
  // The completion carries the command number 7 given at the start, not an error code.
  EXPECT_EQ(posted, (TPosts{{ncProgress, 49}, {ncComplete, 7}}));
  EXPECT_EQ(peer.WaitForReceived(16), TBytes(16, 0));
  // One pause follows each of the two wake-up frames, and the command itself asks for none.
  EXPECT_EQ(log->Get(), (std::vector<std::uint32_t>{100, 100}));
}

struct TOutcomeCase {
  const char* name;
  std::function<void()> fail;
  TNotification outcome;
};

void PrintTo(const TOutcomeCase& c, std::ostream* os) { *os << c.name; }

class WorkerOutcome : public ::testing::TestWithParam<TOutcomeCase> {};

TEST_P(WorkerOutcome, FailureBecomesOneOutcomeAfterThePortIsClosed) {
  TPortPeer peer;
  peer.Play({});
  // Capturing by reference works because RunWorker waits for the worker's end before it returns.
  const TPosts posted = RunWorker(peer.PortPath(), 7, [&](TProbeWorker&) { GetParam().fail(); });
  EXPECT_EQ(posted, TPosts{GetParam().outcome});
  // The port was closed before the outcome: it opens again at once.
  const TPortHandle port = OpenComPort(peer.PortPath(), 9600);
  EXPECT_NE(port, kInvalidPortHandle);
  CloseComPort(port);
}

// The rows differ in what the value means: a repeat carries the command number 7, a failure
// carries the error code, and an exception of another type is reported as 0. The detail text of an
// EOrv is not part of the notification.
INSTANTIATE_TEST_SUITE_P(
    Failures, WorkerOutcome,
    ::testing::Values(TOutcomeCase{"NoAnswerAsksForARepeat", [] { throw EOrv(ecNoAnswer); }, {ncRepeat, 7}},
                      TOutcomeCase{"ErrorCode", [] { throw EOrv(ecNoImage, "detail"); }, {ncFailed, ecNoImage}},
                      TOutcomeCase{"OtherException", [] { throw std::runtime_error("boom"); }, {ncFailed, 0}}),
    [](const auto& info) { return info.param.name; });

// A notification target that fails: it notes every notification it is
// given, then throws for those that `fails` picks.
class TFailingTarget : public TNotifyTarget {
 public:
  explicit TFailingTarget(std::function<bool(std::int32_t code)> fails) : FFails(std::move(fails)) {}

  void Post(std::int32_t code, std::int32_t value) override {
    {
      // Noted before the throw, so Given also lists the notifications that were refused.
      std::lock_guard lock(FMutex);
      FGiven.emplace_back(code, value);
    }
    if (FFails(code)) throw std::runtime_error("notification target gone");
  }

  TPosts Given() {
    std::lock_guard lock(FMutex);
    return FGiven;
  }

 private:
  const std::function<bool(std::int32_t)> FFails;
  std::mutex FMutex;
  TPosts FGiven;
};

struct TFailingTargetCase {
  const char* name;
  std::function<bool(std::int32_t code)> fails;
};

void PrintTo(const TFailingTargetCase& c, std::ostream* os) { *os << c.name; }

class WorkerWithFailingTarget : public ::testing::TestWithParam<TFailingTargetCase> {};

// The run goes on as if every notification had arrived, and the worker ends
// cleanly, its port released; the test program itself lives on to check.
TEST_P(WorkerWithFailingTarget, RunsToItsEndAndReleasesThePort) {
  TPortPeer peer;
  peer.Play({});
  auto target = std::make_shared<TFailingTarget>(GetParam().fails);
  (new TProbeWorker(target, 7, peer.PortPath(), [](TProbeWorker& w) { w.SetProgress(1, 2); }))->Start();
  // Waits for the thread's end and not for an outcome, since delivering the outcome may be the
  // very thing that fails. Afterwards the target's list is final.
  ASSERT_TRUE(WorkersEnded());
  // A throw at progress must not keep the completion from being posted, and a throw at the
  // completion must not bring a further ncFailed. All three rows therefore expect the same two
  // entries.
  EXPECT_EQ(target->Given(), (TPosts{{ncProgress, 49}, {ncComplete, 7}}));
  EXPECT_EQ(peer.WaitForReceived(16), TBytes(16, 0));
  const TPortHandle port = OpenComPort(peer.PortPath(), 9600);
  EXPECT_NE(port, kInvalidPortHandle);
  CloseComPort(port);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WorkerWithFailingTarget,
    ::testing::Values(TFailingTargetCase{"FailsEveryTime", [](std::int32_t) { return true; }},
                      TFailingTargetCase{"FailsAtTheOutcome", [](std::int32_t code) { return code == ncComplete; }},
                      TFailingTargetCase{"FailsAtProgress", [](std::int32_t code) { return code == ncProgress; }}),
    [](const auto& info) { return info.param.name; });

TEST(Worker, CancelDuringARunEndsItAtTheNextAttempt) {
  TPortPeer peer;
  peer.Play({});
  auto target = std::make_shared<TRecordingTarget>();
  gCancel = false;
  (new TProbeWorker(target, 0, peer.PortPath(), [](TProbeWorker& w) {
    // The loop has no exit of its own, so only an exception from SendCommand can end this worker.
    for (;;) w.SendCommand(true, 1, 0, 0, 0, 0, 0, 0);
  }))->Start();
  // Two wake-up frames and one identify frame are 3 * 8 = 24 bytes. Cancelling after them makes
  // sure that the run is stopped in the middle of its command and not before it.
  peer.WaitForReceived(24);  // wake-up frames and the first identify
  gCancel = true;
  EXPECT_EQ(target->WaitForOutcome(), (TPosts{{ncFailed, ecCancelled}}));
  EXPECT_TRUE(WorkersEnded());
  gCancel = false;
}

TEST(Worker, EndAllWorkersCutsAPauseShortAndWaitsForTheWorker) {
  TPortPeer peer;
  peer.Play({});
  auto target = std::make_shared<TRecordingTarget>();
  gCancel = false;
  // Real pauses: a minute stands for the long wait after the application start.
  (new TProbeWorker(
       target, 0, peer.PortPath(),
       [](TProbeWorker& w) {
         w.Wait(60000);
         // With a silent peer and no cancel this would run out of attempts and end in a request
         // for a repeat, so ecCancelled below shows that the run was ended on demand.
         w.SendCommand(true, 1, 0, 0, 0, 0, 0, 0);
       },
       nullptr))
      ->Start();
  // Once the 16 wake-up bytes are here the thread is running with its port open, so EndAllWorkers
  // meets a worker that is under way.
  peer.WaitForReceived(16);
  const auto start = std::chrono::steady_clock::now();
  TCommThread::EndAllWorkers();
  // Ten seconds leave room for a slow machine, yet stay far below the 60 that an uninterrupted
  // pause would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the pause was not cut short";
  EXPECT_FALSE(TCommThread::AnyWorkerRunning());
  // Posted can be read without waiting, because EndAllWorkers returns only after the worker has
  // ended and so after its outcome.
  EXPECT_EQ(target->Posted(), (TPosts{{ncFailed, ecCancelled}}));
  gCancel = false;
}

}  // namespace
}  // namespace orv
