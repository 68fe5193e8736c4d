#pragma once
// What the gui tests share: dialogs answered from a script, a worker class
// that only records that a run was started, and a fixture that opens the
// program's windows in a mode of choice with a settings folder of its own.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/uComPorts.h"
#include "engine/uCommNotify.h"
#include "engine/uCommThread.h"
#include "ui/uDialogs.h"
#include "ui/uQtMainWindow.h"

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QWidget;

namespace orv::test {

// Answers every dialog at once and keeps what was shown.
class TScriptedDialogs final : public TDialogs {
 public:
  bool Confirm(QWidget* parent, const QString& question, TAnswer defaultAnswer) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  QString GetOpenFileName(QWidget* parent, const QString& startPath) override;
  void ExecModal(QDialog& dialog) override;

  bool answer = true;      // to every question
  bool realQuestions = false;  // shows the program's own question box instead
  QString chosenFile;      // from every file dialog; empty: cancelled
  std::function<void()> whileAsking;  // runs while a question is open
  std::function<void()> whileShowing;  // runs while a message box is open

  QStringList questions, messages, errors, startPaths;
  std::vector<TAnswer> defaultAnswers;  // of each question, in order
  int modalWindows = 0;
};

// Runs `inspect` on the modal window that the next call opens, once it is
// up; a window of another kind fails the test.
template <class TWindow>
void WhenUp(std::function<void(TWindow&)> inspect);

// A run the window started through gCommThreadClass: its command number, port
// and the target its notifications would go to.
struct TStartedRun {
  std::int32_t cmd;
  std::string port;
  TNotifyTargetPtr target;
};

// gCommThreadClass for tests that drive the notifications themselves: it
// records the start and starts nothing.
void RecordRunStart(TNotifyTargetPtr hWindow, std::int32_t cmd, const std::string& sPort);
extern std::vector<TStartedRun> gStartedRuns;

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the windows as the program does at start, with `args` after the
  // program's name on the command line and `ports` as the system's list of
  // ports, and shows the main window.
  void Open(bool serviceMode, const std::vector<std::string>& args = {});

  template <class T>
  T* Find(const char* name) const {
    T* widget = frmMain->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QPushButton* Button(const char* name) const;
  QComboBox* PortBox() const;
  QProgressBar* Progress() const;
  QWidget* ReportWindow() const;

  // The report's texts without their time stamps.
  QStringList Report() const;
  QString Status() const;
  QString StatusHint() const;

  // Runs the event loop until `done` or `timeoutMs` have passed; returns `done()`.
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

  std::filesystem::path home;
  std::vector<TSerialPortInfo> ports;  // what the system lists, at start and at every change
  TScriptedDialogs dialogs;
  std::unique_ptr<TQtMainWindow> frmMain;
};

// Runs `inspect` with the active modal widget, or nullptr, from the event loop.
void WhenModalUp(std::function<void(QWidget*)> inspect);

template <class TWindow>
void WhenUp(std::function<void(TWindow&)> inspect) {
  WhenModalUp([inspect](QWidget* modal) {
    auto* window = qobject_cast<TWindow*>(modal);
    ASSERT_NE(window, nullptr);
    inspect(*window);
  });
}

}  // namespace orv::test
