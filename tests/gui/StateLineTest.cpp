// The state line as the window draws it: what the logic says after a port
// that does not open, with the real worker and serial code; every logger
// state's advice whole within its five lines; a longer text that scrolls,
// with all of it in the tooltip. Also run at a scale of 1.5 (tests/CMakeLists.txt).
#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include <optional>

#include "GuiFixture.h"
#include "UpdaterWithoutPauses.h"
#include "VirtualLogger.h"
#include "link/SerialPort.h"
#include "run/LoggerState.h"
#include "ui/uStateLine.h"

namespace orv::test {
namespace {

class StateLine : public GuiTest {
 protected:
  TStateLine* Line() const { return Find<TStateLine>("StateLine"); }
};

struct TUnopenedCase {
  const char* name;
  bool held;  // by another open; else a port that does not exist
  const char* reason, *step;
};

void PrintTo(const TUnopenedCase& c, std::ostream* os) { *os << c.name; }

class PortThatDoesNotOpen : public StateLine, public ::testing::WithParamInterface<TUnopenedCase> {};

TEST_P(PortThatDoesNotOpen, SaysWhyAndWhatToDo) {
  const TUnopenedCase& c = GetParam();
  std::optional<sim::TVirtualLogger> logger;
  std::string port = (home / "ttyUSB9").string();
  TPortHandle holder = kInvalidPortHandle;
  if (c.held) {
    port = logger.emplace().PortPath();
    holder = OpenComPort(port, 9600);
    ASSERT_NE(holder, kInvalidPortHandle);
  }
  gCommThreadClass = &CreateCommThread<TUpdaterWithoutPauses>;
  Open(true);
  PortBox()->setEditText(QString::fromStdString(port));
  Button("btnProg")->click();
  ASSERT_TRUE(WaitFor([&] { return !frmMain->Logic().Running(); }));
  if (holder != kInvalidPortHandle) CloseComPort(holder);

  const QString text = Line()->toPlainText();
  EXPECT_EQ(text.toStdString(), frmMain->Logic().StateLine());
  EXPECT_TRUE(text.startsWith(QString::fromStdString(port) + ": ")) << text.toStdString();
  EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
  EXPECT_TRUE(text.contains(c.step)) << text.toStdString();
  EXPECT_TRUE(Line()->isVisible());
  EXPECT_TRUE(Line()->ShowsAll());
  EXPECT_EQ(Line()->toolTip(), "");
  // What a screen reader reads: the text under the line's name.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Line())->text(QAccessible::Value), text);
}

INSTANTIATE_TEST_SUITE_P(
    All, PortThatDoesNotOpen,
    ::testing::Values(TUnopenedCase{"Missing", false, "No such file or directory", "Check the cable and the port name"},
                      TUnopenedCase{"HeldByAnother", true, "another program holds the port",
                                    "Close that program, then try again."}),
    [](const auto& info) { return std::string(info.param.name); });

// The longest texts of the line, each with the count of a fault that keeps
// coming back, fit its five lines at the window's font.
TEST_F(StateLine, EveryLoggerStatesAdviceFitsWithTheRepeatCount) {
  Open(true);
  for (const TLoggerState state :
       {TLoggerState::NotChanged, TLoggerState::SentToBootloader, TLoggerState::FoundInBootloader,
        TLoggerState::InBootloader, TLoggerState::ProgrammedNotConfirmed, TLoggerState::Updated,
        TLoggerState::UpdatedOtherClass}) {
    const std::string text = LoggerStateAdvice(state) + "\nRepeat 123 since 12-34-56.";
    Line()->SetText(QString::fromStdString(text));
    EXPECT_TRUE(Line()->ShowsAll()) << text;
    EXPECT_EQ(Line()->toolTip(), "") << text;
    EXPECT_FALSE(Line()->verticalScrollBar()->isVisible()) << text;
  }
}

// A port name as long as udev makes them, why it did not open, the state of
// a logger that an earlier run left erased and the repeats: more than five
// lines.
TEST_F(StateLine, ALongerTextScrollsAndItsToolTipHoldsAll) {
  Open(true);
  const QString text = QString::fromStdString(
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: No such file or directory.\n"
      "Check the cable and the port name; the port box lists the adapters there are.\n" +
      LoggerStateAdvice(TLoggerState::InBootloader) + "\nRepeat 4 since 12-34-56.");
  Line()->SetText(text);
  EXPECT_FALSE(Line()->ShowsAll());
  EXPECT_EQ(Line()->toolTip(), text);
  EXPECT_TRUE(WaitFor([&] { return Line()->verticalScrollBar()->isVisible(); }));
  Line()->SetText(QStringLiteral("About 7 min 49 s left."));
  EXPECT_EQ(Line()->toolTip(), "");
}

}  // namespace
}  // namespace orv::test
