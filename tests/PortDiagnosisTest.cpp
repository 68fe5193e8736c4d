// What --diagnose finds on a port, over plain records of what the system
// shows: each finding's weight and the words that tell what to do.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "config/uPortInspection.h"
#include "run/PortDiagnosis.h"

namespace orv {
namespace {

using TWeight = TFinding::TWeight;
using TKind = TOpenFailure::TKind;

// A pseudo-terminal that nothing is in the way of, looked at on Linux.
TPortInspection Pty() {
  TPortInspection inspection;
  inspection.port = "/dev/pts/153";
  // Nothing else is set: no refusal, no holders and no USB adapter, which gives the three findings
  // kThere, kMayOpen and kNoHolder.
  inspection.there = true;
  return inspection;
}

// A COM port, which Windows opens to see.
TPortInspection Com(const char* port) {
  TPortInspection inspection;
  inspection.port = port;
  // Says that the port was examined by opening it, not that the open succeeded: the refused
  // Windows cases start from this record and add a refusal. A single finding on the open is then
  // expected, and none on the device file or on holders.
  inspection.opened = true;
  return inspection;
}

// Maker, product, serial number, vendor and product ID, then the IDs as udev's PRODUCT variable
// writes them, without leading zeros: 0403 becomes 403. The package's rule is written with the
// four-digit IDs, brltty's with the second form, so the two must agree.
const TUsbIds kFtdi{{"FTDI", "FT232R USB UART", "A50285BI", "0403", "6001"}, "403/6001/600"};
const TUsbIds kCh340{{"QinHeng Electronics", "USB Serial", "", "1a86", "7523"}, "1a86/7523/264"};
// No rule in these tests names this one, so it shows what is advised when the package's rule is
// there but does not cover the adapter.
const TUsbIds kArduino{{"Arduino (www.arduino.cc)", "Uno", "7543", "2341", "0043"}, "2341/43/1"};

// Names vendor 0403 with product 6001 or 6015, the bar meaning either, so it covers kFtdi but
// neither kCh340 nor kArduino.
const TUdevRulesFile kOwnRule{"/usr/lib/udev/rules.d/60-orv7-update-serial.rules",
                              R"(ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001|6015", ENV{ID_MM_DEVICE_IGNORE}="1")"
                              "\n"};
const std::string kBrlttyCh340 = "# Baum [NLS eReader Zoomax (20 cells)]\n"
                                 R"(ENV{PRODUCT}=="1a86/7523/*", ENV{BRLTTY_BRAILLE_DRIVER}="bm", GOTO="brltty_usb_run")"
                                 "\n";

// An FTDI adapter on a machine where ModemManager runs and leaves it alone.
TPortInspection Adapter(const TUsbIds& ids, const std::string& driver) {
  TPortInspection inspection = Pty();
  inspection.port = "/dev/ttyUSB0";
  inspection.modemManagerRuns = true;
  // Filled by position, so the order of the fields matters: the empty optional is the latency
  // timer, the empty string its file, and the final true says that ModemManager ignores the
  // adapter. Without a timer value the finding names the driver alone, as in "Driver ch341."
  inspection.usb = TUsbAdapterInspection{"ttyUSB0", ids, driver, std::nullopt, "", true};
  return inspection;
}

TPortInspection Ftdi() { return Adapter(kFtdi, "ftdi_sio"); }

// Takes the record by value, so a case changes its own copy and can be written as one expression
// inside the table.
TPortInspection With(TPortInspection inspection, const std::function<void(TPortInspection&)>& change) {
  change(inspection);
  return inspection;
}

// ModemManager probes the adapter while the package's rule is there.
void OwnRuleNotApplied(TPortInspection& i) {
  // Needs a record with usb set, such as one from Adapter or Ftdi; Pty leaves it empty.
  i.usb->modemManagerIgnores = false;
  // With the rule present, the advice turns on whether it names the adapter: for kFtdi udev has
  // yet to apply it, for kArduino a line has to be added.
  i.ownRule = kOwnRule;
}

// An empty group means that there is no group to join, and the advice on a denied port then ends
// with the system's text.
TOpenFailure Failure(TKind kind, const char* systemText, const char* group = "") { return {kind, systemText, group}; }

// A port whose device file is not there, or is no terminal, or cannot be
// reached: what its open would meet.
TPortInspection NotThere(const TOpenFailure& failure) {
  // Does not start from Pty, as the flag for a port that is there must stay unset: the refusal is
  // then the one finding expected, with nothing on holders.
  TPortInspection inspection;
  inspection.port = "/dev/pts/153";
  inspection.refusal = failure;
  return inspection;
}

// A finding as the case expects it: its weight, and a piece of its text or
// of one of its steps.
struct TExpected {
  TWeight weight;
  // Enough to recognise the finding. It may run across a line break from the text into the steps,
  // because the test joins them with line breaks before it searches.
  std::string says;
};

struct TCase {
  const char* name;
  TPortInspection inspection;
  // Must be complete: a finding too many or too few fails the case, even a Fine one.
  std::vector<TExpected> findings;  // in their order, each finding there is
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

class PortDiagnosis : public ::testing::TestWithParam<TCase> {};

TEST_P(PortDiagnosis, FindsWhatStandsInTheWayAndWhatToDo) {
  const TDiagnosis diagnosis = DiagnosePort(GetParam().inspection);
  const std::vector<TExpected>& expected = GetParam().findings;
  // Ends the test here on a mismatch, since the loop below indexes both lists with one counter.
  ASSERT_EQ(diagnosis.findings.size(), expected.size()) << DiagnosisText(diagnosis);
  // The expected verdict is derived from the rows themselves: one Obstacle is enough, while Fine
  // and Note leave it false, as with the 16 ms latency timer.
  bool obstacle = false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TFinding& finding = diagnosis.findings[i];
    std::string words = finding.text;
    for (const std::string& step : finding.steps) words += "\n" + step;
    EXPECT_EQ(finding.weight, expected[i].weight) << words;
    EXPECT_NE(words.find(expected[i].says), std::string::npos) << words;
    obstacle = obstacle || expected[i].weight == TWeight::Obstacle;
  }
  EXPECT_EQ(StandsInTheWay(diagnosis), obstacle);
}

const TExpected kThere{TWeight::Fine, "The port is there."};
const TExpected kMayOpen{TWeight::Fine, "You may read and write it."};
// Expected only when no process stayed unseen; with processesNotSeen at 12 the finding counts the
// unseen ones instead.
const TExpected kNoHolder{TWeight::Fine, "No other process has the port open."};
const TExpected kModemManagerAway{TWeight::Fine, "ModemManager leaves the adapter alone (ID_MM_DEVICE_IGNORE=1)."};

// The findings come in a fixed order: port there, access, holders, driver, ModemManager, brltty. A
// refusal does not end the look at a port that is there, so kNoHolder still follows it, and each
// holder gets a finding of its own. The remedy for brltty depends on where its rule lies: one in
// /usr/lib is masked by a link to /dev/null under the same name in /etc/udev/rules.d, which udev
// prefers, while one already in /etc is commented out in place.
INSTANTIATE_TEST_SUITE_P(
    Ports, PortDiagnosis,
    ::testing::Values(
        TCase{"NothingInTheWayOfAPseudoTerminal", Pty(), {kThere, kMayOpen, kNoHolder}},
        TCase{"PortThatIsNotThere", NotThere(Failure(TKind::NotFound, "No such file or directory")),
              {{TWeight::Obstacle, "'orv7-update --list-ports' lists the adapters"}}},
        TCase{"NoSerialPort", NotThere(Failure(TKind::NotASerialPort, "Inappropriate ioctl for device")),
              {{TWeight::Obstacle, "it is no serial port"}}},
        TCase{"FolderClosedToTheUser", NotThere(Failure(TKind::PermissionDenied, "Permission denied")),
              {{TWeight::Obstacle, "/dev/pts/153: Permission denied."}}},
        TCase{"ClosedToTheUserOfDebian",
              With(Pty(), [](auto& i) { i.refusal = Failure(TKind::PermissionDenied, "Permission denied", "dialout"); }),
              {kThere, {TWeight::Obstacle, "'sudo usermod -aG dialout $USER', then log out and in again"}, kNoHolder}},
        TCase{"ClosedToTheUserOfArch",
              With(Pty(), [](auto& i) { i.refusal = Failure(TKind::PermissionDenied, "Permission denied", "uucp"); }),
              {kThere, {TWeight::Obstacle, "only members of the group uucp may use it"}, kNoHolder}},
        TCase{"ClosedWithNoGroupToJoin",
              With(Pty(), [](auto& i) { i.refusal = Failure(TKind::PermissionDenied, "Permission denied"); }),
              {kThere, {TWeight::Obstacle, "/dev/pts/153: Permission denied."}, kNoHolder}},
        TCase{"HeldByTwoProcesses",
              With(Pty(), [](auto& i) { i.holders = {{4242, "minicom"}, {4343, "screen"}}; }),
              {kThere, kMayOpen, {TWeight::Obstacle, "Process 4242 (minicom) has the port open.\nClose that program "
                                                     "('kill 4242' ends it)"},
               {TWeight::Obstacle, "Process 4343 (screen)"}}},
        TCase{"HeldByAProcessWithAnEscapeInItsName",
              With(Pty(), [](auto& i) { i.holders = {{7, "\x1b]2;x\a"}}; }),
              {kThere, kMayOpen, {TWeight::Obstacle, "Process 7 (\\x1B]2;x\\x07)"}}},
        TCase{"ProcessesOfOtherUsersUnseen", With(Pty(), [](auto& i) { i.processesNotSeen = 12; }),
              {kThere, kMayOpen, {TWeight::Fine, "None of your processes has it open; 12 of other users stay unseen."}}},
        TCase{"FtdiAtTheLeastLatency", With(Ftdi(), [](auto& i) { i.usb->latencyTimerMs = 1; }),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ftdi_sio, latency timer 1 ms."}, kModemManagerAway}},
        TCase{"FtdiAtTheDefaultLatency",
              With(Ftdi(),
                   [](auto& i) {
                     // At 16 ms the timer delays answers but does not keep the port from being
                     // used, so the finding is a Note and not an Obstacle; 1 ms is Fine.
                     i.usb->latencyTimerMs = 16;
                     // Goes into the command that the step prints, so the advice writes to this
                     // adapter's own timer.
                     i.usb->latencyTimerFile = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
                   }),
              {kThere, kMayOpen, kNoHolder,
               {TWeight::Note, "latency timer 16 ms: each answer waits up to 16 ms.\n"
                               "Lower it to 1 ms until the adapter is plugged in again:\n"
                               "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"},
               kModemManagerAway}},
        TCase{"Ch340WithoutModemManager",
              With(Adapter(kCh340, "ch341"), [](auto& i) { i.modemManagerRuns = false; }),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ch341."},
               {TWeight::Fine, "ModemManager does not run."}}},
        TCase{"ModemManagerWithoutThePackagesRule",
              With(Ftdi(), [](auto& i) { i.usb->modemManagerIgnores = false; }),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ftdi_sio."},
               {TWeight::Obstacle,
                "ModemManager may take the port to probe the adapter for a modem.\n"
                "The package of orv7-update keeps it off common adapters; or run:\n"
                R"(echo 'ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ENV{ID_MM_DEVICE_IGNORE}="1"')"
                " | sudo tee -a /etc/udev/rules.d/60-orv7-update-local.rules\n"
                "Then: sudo udevadm control --reload, and plug the adapter in again."}}},
        TCase{"ModemManagerBeforeThePackagesRuleApplies",
              With(Ftdi(),
                   OwnRuleNotApplied),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ftdi_sio."},
               {TWeight::Obstacle, "60-orv7-update-serial.rules names it; udev has not applied it yet.\n"
                                   "Then: sudo udevadm control --reload"}}},
        TCase{"ModemManagerOnAnAdapterThatThePackagesRuleDoesNotName",
              With(Adapter(kArduino, "cdc_acm"),
                   OwnRuleNotApplied),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver cdc_acm."},
               {TWeight::Obstacle, "60-orv7-update-serial.rules does not name USB 2341:0043; add it:\n"
                                   R"(echo 'ATTRS{idVendor}=="2341", ATTRS{idProduct}=="0043")"}}},
        TCase{"BrlttyTakesTheCh340",
              With(Adapter(kCh340, "ch341"),
                   [](auto& i) { i.brlttyRules = {{"/usr/lib/udev/rules.d/85-brltty.rules", kBrlttyCh340}}; }),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ch341."}, kModemManagerAway,
               {TWeight::Obstacle, "brltty takes this adapter (USB 1a86:7523) for a braille display.\n"
                                   "It then removes the serial port, by this rule:\n"
                                   "line 2 of /usr/lib/udev/rules.d/85-brltty.rules\n"
                                   "Without a braille display, remove brltty (Debian, Ubuntu):\n"
                                   "sudo apt remove brltty\nWith one, mask that rule:\n"
                                   "sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules\n"
                                   "Then: sudo udevadm control --reload"}}},
        TCase{"BrlttyRuleOfTheAdministrator",
              With(Adapter(kCh340, "ch341"),
                   [](auto& i) { i.brlttyRules = {{"/etc/udev/rules.d/90-brltty-device.rules", kBrlttyCh340}}; }),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ch341."}, kModemManagerAway,
               {TWeight::Obstacle, "line 2 of /etc/udev/rules.d/90-brltty-device.rules\n"
                                   "Without a braille display, remove brltty (Debian, Ubuntu):\n"
                                   "sudo apt remove brltty\nWith one, put a # before that line.\nThen"}}},
        TCase{"BrlttyLeavesTheFtdiAlone",
              With(Ftdi(), [](auto& i) { i.brlttyRules = {{"/usr/lib/udev/rules.d/85-brltty.rules", kBrlttyCh340}}; }),
              {kThere, kMayOpen, kNoHolder, {TWeight::Fine, "Driver ftdi_sio."}, kModemManagerAway,
               {TWeight::Fine, "brltty's rules leave the adapter alone."}}},
        TCase{"OpensOnWindows", Com("COM3"),
              {{TWeight::Fine, "It opens: no other program holds it."}}},
        TCase{"AccessDeniedOnWindows",
              With(Com("COM3"), [](auto& i) { i.refusal = Failure(TKind::Busy, "Access is denied"); }),
              {{TWeight::Obstacle, "COM3: Access is denied: another program holds the port.\nClose that program, then "
                                   "try again.\nElse its driver may hold it: unplug the adapter and plug it in again."}}},
        TCase{"FileNotFoundOnWindows",
              With(Com("COM7"),
                   [](auto& i) { i.refusal = Failure(TKind::NotFound, "The system cannot find the file specified"); }),
              {{TWeight::Obstacle, "COM7: The system cannot find the file specified.\nCheck the cable and the port "
                                   "name; 'orv7-update --list-ports'"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortDiagnosisText, NamesThePortAndItsAdapterThenEachFindingAndWhatToDo) {
  // One record with an obstacle, a note and plain findings, so that all three labels appear in one
  // text.
  TDiagnosis diagnosis = DiagnosePort(With(Ftdi(), [](auto& i) {
    i.holders = {{4242, "minicom"}};
    i.usb->latencyTimerMs = 16;
    i.usb->latencyTimerFile = "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
  }));
  // The labels are padded to one width, so texts and steps start in the same column, 11 characters
  // in. The last line counts obstacles only: the note on the latency timer is not part of the "1
  // problem".
  EXPECT_EQ(DiagnosisText(diagnosis),
            "/dev/ttyUSB0  FTDI FT232R USB UART, serial A50285BI, USB 0403:6001\n"
            "  ok       The port is there.\n"
            "  ok       You may read and write it.\n"
            "  problem  Process 4242 (minicom) has the port open.\n"
            "           Close that program ('kill 4242' ends it), then try again.\n"
            "  note     Driver ftdi_sio, latency timer 16 ms: each answer waits up to 16 ms.\n"
            "           Lower it to 1 ms until the adapter is plugged in again:\n"
            "           echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer\n"
            "           A udev rule keeps it at 1 ms for every FTDI adapter:\n"
            "           echo 'ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
            "ATTR{latency_timer}=\"1\"' | sudo tee -a /etc/udev/rules.d/60-orv7-update-local.rules\n"
            "  ok       ModemManager leaves the adapter alone (ID_MM_DEVICE_IGNORE=1).\n"
            "1 problem stands in the way on /dev/ttyUSB0.\n");
  // Index 2 is the holder, after the port and the access. Without it no obstacle is left, and the
  // closing line has to follow from the findings that remain.
  diagnosis.findings.erase(diagnosis.findings.begin() + 2);
  EXPECT_TRUE(DiagnosisText(diagnosis).ends_with("\nNothing stands in the way on /dev/ttyUSB0.\n"));
  // Two holders make two obstacles, which checks the plural of noun and verb.
  diagnosis = DiagnosePort(With(Pty(), [](auto& i) { i.holders = {{1, "a"}, {2, "b"}}; }));
  EXPECT_TRUE(DiagnosisText(diagnosis).ends_with("\n2 problems stand in the way on /dev/pts/153.\n"));
}

TEST(PortDiagnosisText, ShowsAPortNameOnlyAsText) {
  // Pty has no adapter, so the first line is the port name alone and the test can expect the line
  // break right after it.
  const TDiagnosis diagnosis = DiagnosePort(With(Pty(), [](auto& i) { i.port = "/dev/x\x1b[2J\ny"; }));
  const std::string text = DiagnosisText(diagnosis);
  EXPECT_TRUE(text.starts_with("/dev/x\\x1B[2J\\x0Ay\n")) << text;
  // Covers the findings and the closing line too, not just the heading checked above.
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

TEST(PortDiagnosis, WithoutAdapterSaysSoAndNamesTheDevicesThatBrlttyTakes) {
  // No devices and no rules at all: the findings stand without a heading or a closing count, as
  // there is no port to name.
  const TDiagnosis none = DiagnoseWithoutAdapter({});
  EXPECT_EQ(DiagnosisText(none),
            "  problem  No USB serial adapter found.\n"
            "           Check that the adapter is plugged in and its cable whole; try again.\n"
            "           A port of another kind: orv7-update --diagnose PORT.\n");
  EXPECT_TRUE(StandsInTheWay(none));

  // Both devices are offered together with brltty's rule, which matches the CH340 alone; the FTDI
  // adapter adds no finding.
  const TDiagnosis taken =
      DiagnoseWithoutAdapter({{kFtdi, kCh340}, {{"/usr/lib/udev/rules.d/85-brltty.rules", kBrlttyCh340}}});
  ASSERT_EQ(taken.findings.size(), 2u) << DiagnosisText(taken);
  EXPECT_EQ(taken.findings[1].weight, TWeight::Obstacle);
  EXPECT_EQ(taken.findings[1].text,
            "brltty takes USB 1a86:7523 (QinHeng Electronics USB Serial) for a braille display.");
}

}  // namespace
}  // namespace orv
