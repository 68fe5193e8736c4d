// The bench's decisions, apart from ports and processes: what a slot does
// after each question to its port, and which adapters are new.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/SlotRules.h"

namespace orv {
namespace {

using TKind = TProbeAnswer::TKind;

// Checks the bench's rules as plain functions, with no port opened. The first half feeds
// NextSlotStep a slot's state, its count of silences and the answer to one question, and compares
// the whole step that comes back: new state, new count and action. The second half checks how
// listed adapters are matched with the names and USB places that slots were given.
struct TStepCase {
  const char* name;
  TSlotState state;
  int silences;
  TKind answer;
  bool takingLoggers;
  bool leaveAlone;
  TSlotStep expected;
  bool anotherLogger = false;
};

void PrintTo(const TStepCase& c, std::ostream* os) { *os << c.name; }

class SlotStep : public ::testing::TestWithParam<TStepCase> {};

// Only the answer's kind is set, so these cases cover steps that do not depend on what else an
// answer holds.
TEST_P(SlotStep, FollowsWhatTheQuestionBrought) {
  const TStepCase& c = GetParam();
  TProbeAnswer answer;
  answer.kind = c.answer;
  EXPECT_EQ(NextSlotStep(c.state, c.silences, answer, c.takingLoggers, c.leaveAlone, c.anotherLogger), c.expected);
}

constexpr auto kWaiting = TSlotState::Waiting;
constexpr auto kPassed = TSlotState::Passed;

// A slot that is done with its logger goes back to Waiting only after two silences in a row: the
// first raises the count from 0 to 1, the second frees the slot, and an answer between them sets
// the count to 0. Otherwise one lost answer would make the logger left on look like a new one and
// update it again. An unplugged adapter ends the state at once, while a port that cannot be opened
// leaves Passed as it is. The cases that end in true report another logger, which is handled
// without any silence before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotStep,
    ::testing::Values(
        TStepCase{"LoggerPutOn", kWaiting, 0, TKind::Answered, true, false,
                  {TSlotState::Updating, 0, TSlotAction::Update}},
        TStepCase{"LoggerThatRunsTheImage", kWaiting, 0, TKind::Answered, true, true,
                  {TSlotState::Skipped, 0, TSlotAction::Skip}},
        TStepCase{"LoggerPutOnAfterTheFirstInterrupt", kWaiting, 0, TKind::Answered, false, false,
                  {kWaiting, 0, TSlotAction::Ask}},
        TStepCase{"NoLoggerYet", kWaiting, 0, TKind::Silent, true, false, {kWaiting, 0, TSlotAction::Ask}},
        TStepCase{"AdapterPluggedIn", TSlotState::NoAdapter, 0, TKind::Silent, true, false,
                  {kWaiting, 0, TSlotAction::Ask}},
        TStepCase{"AdapterPluggedInWithALogger", TSlotState::NoAdapter, 0, TKind::Answered, true, false,
                  {TSlotState::Updating, 0, TSlotAction::Update}},
        TStepCase{"AdapterUnplugged", kWaiting, 0, TKind::NoAdapter, true, false,
                  {TSlotState::NoAdapter, 0, TSlotAction::Ask}},
        TStepCase{"PortHeldByAnotherProgram", kWaiting, 0, TKind::CannotOpen, true, false,
                  {TSlotState::CannotOpen, 0, TSlotAction::Ask}},
        TStepCase{"UpdatedLoggerLeftOn", kPassed, 1, TKind::Answered, true, false, {kPassed, 0, TSlotAction::Ask}},
        TStepCase{"UpdatedLoggerLostOneAnswer", kPassed, 0, TKind::Silent, true, false, {kPassed, 1, TSlotAction::Ask}},
        TStepCase{"UpdatedLoggerTakenOff", kPassed, 1, TKind::Silent, true, false, {kWaiting, 0, TSlotAction::Ask}},
        TStepCase{"FailedLoggerLeftOn", TSlotState::Failed, 0, TKind::Answered, true, false,
                  {TSlotState::Failed, 0, TSlotAction::Ask}},
        TStepCase{"FailedLoggerTakenOff", TSlotState::Failed, 1, TKind::Silent, true, false,
                  {kWaiting, 0, TSlotAction::Ask}},
        TStepCase{"LoggerLeftAloneStaysOn", TSlotState::Skipped, 0, TKind::Answered, true, true,
                  {TSlotState::Skipped, 0, TSlotAction::Ask}},
        TStepCase{"UpdatedLoggersAdapterUnplugged", kPassed, 0, TKind::NoAdapter, true, false,
                  {TSlotState::NoAdapter, 0, TSlotAction::Ask}},
        TStepCase{"UpdatedLoggersPortHeld", kPassed, 1, TKind::CannotOpen, true, false,
                  {kPassed, 0, TSlotAction::Ask}},
        // Taken off and another put on between two questions.
        TStepCase{"UpdatedLoggerSwappedQuickly", kPassed, 0, TKind::Answered, true, false,
                  {TSlotState::Updating, 0, TSlotAction::Update}, true},
        TStepCase{"FailedLoggerSwappedQuickly", TSlotState::Failed, 1, TKind::Answered, true, false,
                  {TSlotState::Updating, 0, TSlotAction::Update}, true},
        TStepCase{"LoggerLeftAloneSwappedForOneThatRunsTheImage", TSlotState::Skipped, 0, TKind::Answered, true,
                  true, {TSlotState::Skipped, 0, TSlotAction::Skip}, true},
        TStepCase{"LoggerSwappedAfterTheFirstInterrupt", kPassed, 0, TKind::Answered, false, false,
                  {kWaiting, 0, TSlotAction::Ask}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A listed adapter and the name under which a slot may serve it.
#ifdef _WIN32
const TSerialPortInfo kFirst{"COM3", ""};
// The same port as COM3, written with the Windows device prefix and in small letters. A comparison
// of the plain texts would take it for another adapter.
const char* const kFirstAsGiven = "\\\\.\\com3";
const TSerialPortInfo kSecond{"COM4", ""};
const TSerialPortInfo kThird{"COM5", ""};
#else
const TSerialPortInfo kFirst{"/dev/ttyUSB0", "FTDI"};
// The same device as /dev/ttyUSB0, given without its folder.
const char* const kFirstAsGiven = "ttyUSB0";
const TSerialPortInfo kSecond{"/dev/ttyUSB1", "FTDI"};
const TSerialPortInfo kThird{"/dev/ttyACM0", ""};
#endif

TEST(BenchAdapters, NewAreThoseNoSlotServesUnderAnyName) {
  // The second adapter is listed twice, so that the results also show that a new adapter is named
  // only once.
  const std::vector<TSerialPortInfo> listed{kFirst, kSecond, kThird, kSecond};
  // The first adapter is served under its other spelling and the third under its listed name,
  // which leaves the second.
  EXPECT_EQ(NewAdapters({kFirstAsGiven, kThird.name}, listed), std::vector<std::string>{kSecond.name});
  // With no slot yet, all three are new, in the order of the list.
  EXPECT_EQ(NewAdapters({}, listed), (std::vector<std::string>{kFirst.name, kSecond.name, kThird.name}));
}

// A slot's place "usb:LOCATION" finds the adapter listed there, whatever its
// name; a place that is a path is no USB location.
TEST(BenchAdapters, AtAUsbLocationIsTheOneListedThere) {
  // The third field is the USB location. The last adapter has none, which matters for the empty
  // question below.
  const std::vector<TSerialPortInfo> listed{{"/dev/ttyUSB3", "FTDI", "1-2.4"},
                                            {"COM9", "", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)"},
                                            {"/dev/ttyACM0", "", ""}};
  // The prefix counts in capitals too, and only what follows it is returned.
  EXPECT_EQ(UsbLocationOfPlace("USB:1-2.4"), "1-2.4");
  // This path contains "usb-" further on but does not begin with the prefix, so it yields no
  // location.
  EXPECT_EQ(UsbLocationOfPlace("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.4:1.0-port0"), std::nullopt);
  EXPECT_EQ(PortAtUsbLocation("1-2.4", listed), "/dev/ttyUSB3");
  // Locations are compared without regard to case: the list holds this one in capitals.
  EXPECT_EQ(PortAtUsbLocation("pciroot(0)#pci(1400)#usbroot(0)#usb(2)", listed), "COM9");
  // The location must match as a whole. 1-2 is only the beginning of 1-2.4, which is a different
  // place.
  EXPECT_EQ(PortAtUsbLocation("1-2", listed), "");
  // An empty location finds nothing, even though an adapter with an empty location is listed.
  EXPECT_EQ(PortAtUsbLocation("", listed), "");
}

}  // namespace
}  // namespace orv
