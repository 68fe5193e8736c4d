// The main window from the keyboard: the Tab order, Enter and Space on the
// focused button, Enter in the port box, the Alt shortcuts of the captions,
// Esc that does nothing, F6 to the report window and back, and Enter in the
// close question.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "GuiFixture.h"
#include "engine/uCommThread.h"
#include "uitext/uNotifyText.h"

namespace orv::test {
namespace {

class Keyboard : public GuiTest {
 protected:
  // The main window active, with the focus on `name`.
  void FocusOn(const char* name) {
    frmMain->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frmMain.get(); }));
    Find<QWidget>(name)->setFocus();
    ASSERT_EQ(Focused(), name);
  }
  QString Focused() const { return frmMain->focusWidget() ? frmMain->focusWidget()->objectName() : QString(); }
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
};

TEST_F(Keyboard, TabGoesAsTheControlsLie) {
  Open(true, {"f:+"});
  FocusOn("cbxPort");
  QStringList order{Focused()};
  for (int i = 0; i < 5; ++i) {
    Press(Qt::Key_Tab);
    order << Focused();
  }
  // Cancel, in the place of Close, is hidden; the state line is passed by.
  EXPECT_EQ(order, QStringList({"cbxPort", "btnProg", "btnFile", "btnClose", "chkReadInfoOnly", "cbxPort"}));
}

class EnterOrSpace : public Keyboard, public ::testing::WithParamInterface<Qt::Key> {};

// Update starts a run with the key; the focus goes to Cancel, which the same
// key then presses.
TEST_P(EnterOrSpace, PressesTheFocusedButton) {
  Open(true);
  FocusOn("btnProg");
  Press(GetParam());
  ASSERT_EQ(gStartedRuns.size(), 1u);
  ASSERT_EQ(Focused(), "btnCancel");
  Press(GetParam());
  EXPECT_TRUE(gCancel);
}

INSTANTIATE_TEST_SUITE_P(All, EnterOrSpace, ::testing::Values(Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space),
                         [](const auto& info) {
                           return std::string(info.param == Qt::Key_Space ? "Space"
                                              : info.param == Qt::Key_Enter ? "KeypadEnter"
                                                                            : "Return");
                         });

TEST_F(Keyboard, EnterInThePortBoxPressesUpdate) {
  Open(false);
  FocusOn("cbxPort");
  Press(Qt::Key_Return);
  EXPECT_EQ(dialogs.questions, QStringList{kSaveQuestion});
  EXPECT_EQ(gStartedRuns.size(), 1u);
}

enum class TOutcome { RunStarted, FileDialogOpened, BoxTicked, FocusInPortBox, WindowClosed, RunCancelled };

struct TShortcutCase {
  const char* name;
  Qt::Key key;
  bool running;
  TOutcome outcome;
};

void PrintTo(const TShortcutCase& c, std::ostream* os) { *os << c.name; }

class AltShortcut : public Keyboard, public ::testing::WithParamInterface<TShortcutCase> {
 protected:
  bool Reached(TOutcome outcome) const {
    switch (outcome) {
      case TOutcome::RunStarted: return gStartedRuns.size() == 1;
      case TOutcome::FileDialogOpened: return dialogs.startPaths.size() == 1;
      case TOutcome::BoxTicked: return Find<QCheckBox>("chkReadInfoOnly")->isChecked();
      case TOutcome::FocusInPortBox: return Focused() == "cbxPort";
      case TOutcome::WindowClosed: return !frmMain->isVisible();
      case TOutcome::RunCancelled: return gCancel;
    }
    return false;
  }
};

// A button's shortcut clicks it as a click by the mouse would, a moment later.
TEST_P(AltShortcut, DoesWhatItsCaptionSays) {
  const TShortcutCase& c = GetParam();
  Open(true, {"f:+"});
  if (c.running) Button("btnProg")->click();
  FocusOn(c.running ? "btnCancel" : "btnClose");
  Press(c.key, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return Reached(c.outcome); }));
}

INSTANTIATE_TEST_SUITE_P(All, AltShortcut,
                         ::testing::Values(TShortcutCase{"AltU", Qt::Key_U, false, TOutcome::RunStarted},
                                           TShortcutCase{"AltF", Qt::Key_F, false, TOutcome::FileDialogOpened},
                                           TShortcutCase{"AltR", Qt::Key_R, false, TOutcome::BoxTicked},
                                           TShortcutCase{"AltP", Qt::Key_P, false, TOutcome::FocusInPortBox},
                                           TShortcutCase{"AltCCloses", Qt::Key_C, false, TOutcome::WindowClosed},
                                           TShortcutCase{"AltCCancels", Qt::Key_C, true, TOutcome::RunCancelled}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Keyboard, EscapeDoesNothingDuringARun) {
  Open(true);
  Button("btnProg")->click();
  FocusOn("btnCancel");
  Press(Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(frmMain->Logic().Running());
  EXPECT_FALSE(gCancel);
  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_TRUE(frmMain->isVisible());
}

// The close question's default is No: Enter keeps the update running, and
// the logger out of an erased state.
TEST_F(Keyboard, EnterInTheCloseQuestionKeepsTheUpdateRunning) {
  dialogs.realQuestions = true;
  Open(true);
  Button("btnProg")->click();
  QString question;
  WhenUp<QMessageBox>([&](QMessageBox& box) {
    question = box.text();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_FALSE(frmMain->close());
  EXPECT_EQ(question, "The update is not finished!\nDo you really close the program ?");
  EXPECT_TRUE(frmMain->Logic().Running());
  EXPECT_FALSE(gCancel);
}

// In service mode F6 goes to the report's lines and back to where the focus
// was; in normal mode, without the report, it does nothing.
TEST_F(Keyboard, F6GoesToTheReportAndBack) {
  Open(true);
  FocusOn("btnProg");
  auto* lines = ReportWindow()->findChild<QPlainTextEdit*>("Memo1");
  Press(Qt::Key_F6);
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == lines; }));
  EXPECT_EQ(QApplication::activeWindow(), ReportWindow());
  Press(Qt::Key_F6);
  EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == Button("btnProg"); }));
}

TEST_F(Keyboard, F6DoesNothingWithoutTheReport) {
  Open(false);
  FocusOn("btnProg");
  Press(Qt::Key_F6);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), Button("btnProg"));
}

}  // namespace
}  // namespace orv::test
