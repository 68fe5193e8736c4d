/*
 * Gives each gui test a fresh settings folder, known global state and dialogs that answer from a
 * script. SetUp prepares the environment and installs a worker class that only records starts;
 * Open then creates the windows, which is why a test sets ports and its dialog answers beforehand
 * if they matter at start. The engine's options are process-wide globals, so they are reset
 * between tests.
 */
#include "GuiFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "catalogue/uFWVersions.h"
#include "config/uParams.h"
#include "engine/uCommThread.h"
#include "engine/uOptions.h"
#include "ui/uProtocol.h"

namespace orv::test {

bool TScriptedDialogs::Confirm(QWidget* parent, const QString& question, TAnswer defaultAnswer) {
  questions << question;
  defaultAnswers.push_back(defaultAnswer);
  // The question is already recorded here. With the real box, neither whileAsking nor answer plays
  // a part; the keyboard decides.
  if (realQuestions) return TQtDialogs().Confirm(parent, question, defaultAnswer);
  if (whileAsking) whileAsking();
  return answer;
}

void TScriptedDialogs::ShowMessage(QWidget*, const QString& text) {
  messages << text;
  if (whileShowing) whileShowing();
}

void TScriptedDialogs::ShowError(QWidget*, const QString& text) { errors << text; }

QString TScriptedDialogs::GetOpenFileName(QWidget*, const QString& startPath) {
  startPaths << startPath;
  return chosenFile;
}

// Counted but not run, so a modal window cannot block the test.
void TScriptedDialogs::ExecModal(QDialog&) { ++modalWindows; }

void WhenModalUp(std::function<void(QWidget*)> inspect) {
  // A zero timer fires at the next turn of an event loop, which is the modal window's own once it
  // opens. The callback is captured by value because this function returns before it runs.
  QTimer::singleShot(0, [inspect] { inspect(QApplication::activeModalWidget()); });
}

std::vector<TStartedRun> gStartedRuns;

void RecordRunStart(TNotifyTargetPtr hWindow, std::int32_t cmd, const std::string& sPort) {
  gStartedRuns.push_back({cmd, sPort, std::move(hWindow)});
}

void GuiTest::SetUp() {
  std::string testName = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(testName.begin(), testName.end(), '/', '_');  // parameterised names hold "/"
  // The process id and test name keep tests that run side by side out of each other's folders.
  home = std::filesystem::temp_directory_path() / ("orv7-gui-test-" + std::to_string(getpid()) + "-" + testName);
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "Halvorn");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  // No session bus: the task-bar progress goes nowhere, as on a desktop
  // without one, and never onto the bus of the desktop the tests run on.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orv7-gui-test-bus", 1);
  gStartedRuns.clear();
  gCommThreadClass = &RecordRunStart;
  gCancel = false;
  gReadInfoOnly = false;
  gSelectedImage = -1;
  gFileLines.clear();
}

// The window goes first, then the workers are ended, and only then are the globals reset, so a
// cancel set by the test stays in force until the workers have ended. The folder is removed last.
void GuiTest::TearDown() {
  frmMain.reset();
  TCommThread::EndAllWorkers();
  gCancel = false;
  gSelectedImage = -1;
  gStartedRuns.clear();
  std::filesystem::remove_all(home);
}

void GuiTest::Open(bool serviceMode, const std::vector<std::string>& args) {
  // Service mode is chosen by this settings file alone. The temporary stream closes at the end of
  // the statement, so the file is complete before the windows are created.
  if (serviceMode) std::ofstream(home / "Halvorn" / "Orv.conf") << "[General]\nintern=8157\n";
  std::vector<const char*> argv{"orv7-update-gui"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  SetCommandLine(static_cast<int>(argv.size()), argv.data());
  // The lambda reads ports at each call, so a test can change the list after Open and the next
  // query sees it.
  frmMain = CreateMainWindows(dialogs, [this](std::vector<TSerialPortInfo>& list) { list = ports; });
  frmMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain.get()));
  // The report window shows once the main window is on the screen, and
  // docks once it is framed.
  QCoreApplication::processEvents();
  if (serviceMode) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ReportWindow()));
    QCoreApplication::processEvents();
  }
}

QPushButton* GuiTest::Button(const char* name) const { return Find<QPushButton>(name); }
QComboBox* GuiTest::PortBox() const { return Find<QComboBox>("cbxPort"); }
QProgressBar* GuiTest::Progress() const { return Find<QProgressBar>("ProgressBar1"); }
QWidget* GuiTest::ReportWindow() const { return Find<TfrmProtocol>("frmProtocol"); }

QStringList GuiTest::Report() const {
  QStringList texts;
  // Takes everything after the first arrow, so a text with an arrow of its own stays whole:
  // "12-34-56 -> a -> b" gives "a -> b".
  for (const QString& line : Find<TfrmProtocol>("frmProtocol")->Lines()) texts << line.section(QStringLiteral(" -> "), 1);
  return texts;
}

QString GuiTest::Status() const { return Find<QLabel>("StatusText")->text(); }
QString GuiTest::StatusHint() const { return Find<QStatusBar>("StatusBar1")->toolTip(); }

bool GuiTest::WaitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

}  // namespace orv::test
