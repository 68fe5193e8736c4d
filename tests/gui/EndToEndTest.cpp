// One update from the main window against the virtual logger, over its
// pseudo-terminal with the real worker and serial code; only the worker's
// pauses are skipped.
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include "GuiFixture.h"
#include "UpdaterWithoutPauses.h"
#include "VirtualLogger.h"
#include "engine/uCommThread.h"
#include "ui/uProtocol.h"
#include "uitext/uNotifyText.h"

namespace orv::test {
namespace {

using EndToEnd = GuiTest;

TEST_F(EndToEnd, UpdateFromTheWindowCompletes) {
  sim::TVirtualLogger logger;
  // SetUp installed the recorder that starts nothing, so the real worker has to replace it before
  // the button is clicked.
  gCommThreadClass = &CreateCommThread<TUpdaterWithoutPauses>;
  Open(false);
  const QString port = QString::fromStdString(logger.PortPath());
  PortBox()->setEditText(port);

  Button("btnProg")->click();
  // The scripted dialog answers yes without waiting, so by the time click() returns the question
  // is recorded and the run has started.
  EXPECT_EQ(dialogs.questions, QStringList{kSaveQuestion});
  ASSERT_TRUE(frmMain->Logic().Running());
  // WaitFor keeps the event loop turning in this thread while the update runs, for at most two
  // minutes.
  ASSERT_TRUE(WaitFor([&] { return !frmMain->Logic().Running(); }, 120000));

  const QString done = "Update Orv7WD V1.52 succesfully completed.";
  EXPECT_EQ(dialogs.messages, QStringList{done});
  EXPECT_EQ(Status(), done);
  EXPECT_EQ(Progress()->value(), 100);
  EXPECT_EQ(frmMain->Logic().ApplicationTitle(), "Orv7WD Firmware Update v2017-10-25");

  // The report window stays hidden in normal mode but holds every line.
  EXPECT_FALSE(ReportWindow()->isVisible());
  // Anchored at the start only: three pairs of digits and the arrow must lead the line, and what
  // follows is free. "12-34-56 -> Info 0" matches, "Info 0" does not.
  const QRegularExpression stamped("^\\d\\d-\\d\\d-\\d\\d -> ");
  for (const QString& line : Find<TfrmProtocol>("frmProtocol")->Lines())
    EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
  QStringList steps;
  int progressLines = 0;
  // Progress lines are counted against a lower bound, while every other line must match exactly
  // and in order.
  for (const QString& text : Report()) {
    if (text.startsWith("Progress ")) {
      ++progressLines;
    } else {
      steps << text;
    }
  }
  EXPECT_GT(progressLines, 90);
  // The class line of the application comes twice, once at the start and again after programming,
  // and the last line is the same text as the message box.
  EXPECT_EQ(steps, QStringList({"Start at serial port \"" + port + "\"", "Class 26135 [Orv7WD]", "Version 1.52",
                                "Class 51202 [BL3]", "Version 3.0", "Platform 15 [F5438 WD]", "Print 19 [A10]",
                                "Info 0", "Update class 26135 [Orv7WD]", "Update Info FFFE",
                                "Check Orv7WD V1.52 BL3.0", "Update Orv7WD V1.52 BL3.0", "Vector table is saved.",
                                "Vector table is programmed.", "Class 26135 [Orv7WD]", done}));
  // This count comes from the logger itself, so it checks the outcome independently of what the
  // window reports.
  EXPECT_EQ(logger.Counters().applicationStarts, 1);
}

}  // namespace
}  // namespace orv::test
