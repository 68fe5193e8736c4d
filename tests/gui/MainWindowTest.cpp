// The main window by itself: its controls, its layout in each mode, the
// question of the Update button, idle and busy states, the file buttons and
// the close question. Runs are recorded, not carried out.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QAbstractItemView>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

#include <fstream>
#include <optional>

#include "GuiFixture.h"
#include "catalogue/uFWVersions.h"
#include "engine/uCommThread.h"
#include "engine/uOptions.h"
#include "ui/uPortWatcher.h"
#include "uitext/uNotifyText.h"
#include "window/uControlTexts.h"

namespace orv::test {
namespace {

using MainWindow = GuiTest;

TEST_F(MainWindow, HasEveryControlInOrderWithItsText) {
  Open(false);
  EXPECT_EQ(frmMain->windowTitle(), "Orv7WD Firmware Update v2017-10-25");

  QWidget* panel1 = Find<QWidget>("Panel1");
  QStringList names, texts;
  for (QObject* child : panel1->children()) {
    names << child->objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(child)) texts << button->text();
  }
  EXPECT_EQ(names, QStringList({"Bevel1", "Label1", "cbxPort", "ProgressBar1", "btnProg", "btnFile", "btnClose",
                                "btnCancel", "chkReadInfoOnly", "StateLine"}));
  // "&": the shortcut's letter, underlined; Alt+P goes to the port box.
  EXPECT_EQ(texts, QStringList({"&Update", "&File", "&Close", "&Cancel", "&Read info only"}));
  EXPECT_EQ(Find<QLabel>("Label1")->text(), "Com&port:");
  EXPECT_EQ(Find<QLabel>("Label1")->buddy(), PortBox());
  EXPECT_TRUE(PortBox()->isEditable());
  EXPECT_EQ(Progress()->minimum(), 0);
  EXPECT_EQ(Progress()->maximum(), 100);
  EXPECT_EQ(Button("btnCancel")->geometry(), Button("btnClose")->geometry());
  EXPECT_EQ(Button("btnClose")->geometry(), QRect(250, 107, 139, 41));

  QMenu* menInfo = Find<QMenu>("menInfo");
  EXPECT_EQ(menInfo->title(), "&Info");  // Alt+I opens it
  QStringList entries;
  for (QAction* action : menInfo->actions()) entries << action->objectName() + "=" + action->text();
  EXPECT_EQ(entries, QStringList({"menInfoFirmware=Firmware", "menInfoFile=File version"}));

  // The window is cut down to the panel and the status bar below its menu bar.
  EXPECT_EQ(panel1->height(), 249);
  EXPECT_EQ(frmMain->height(),
            frmMain->menuBar()->height() + panel1->height() + Find<QStatusBar>("StatusBar1")->height());
}

struct TAccessibleCase {
  const char* widget;
  TControl control;
};

// What a screen reader says of each control: the name and description that
// both views give it, through Qt's accessibility interface.
TEST_F(MainWindow, EveryControlHasItsAccessibleNameAndDescription) {
  Open(true, {"f:+"});
  for (const TAccessibleCase& c : {TAccessibleCase{"cbxPort", TControl::PortBox},
                                   TAccessibleCase{"btnProg", TControl::Update},
                                   TAccessibleCase{"btnFile", TControl::File},
                                   TAccessibleCase{"btnClose", TControl::Close},
                                   TAccessibleCase{"btnCancel", TControl::Cancel},
                                   TAccessibleCase{"chkReadInfoOnly", TControl::ReadInfoOnly},
                                   TAccessibleCase{"ProgressBar1", TControl::ProgressBar},
                                   TAccessibleCase{"StateLine", TControl::StateLine},
                                   TAccessibleCase{"StatusBar1", TControl::StatusBar}}) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Find<QWidget>(c.widget));
    ASSERT_NE(accessible, nullptr) << c.widget;
    EXPECT_EQ(accessible->text(QAccessible::Name), ControlTexts(c.control).accessibleName) << c.widget;
    EXPECT_EQ(accessible->text(QAccessible::Description), ControlTexts(c.control).accessibleDescription) << c.widget;
  }
}

struct TModeCase {
  const char* name;
  bool service;
  std::vector<std::string> args;
  bool checkBox, fileButton, report;
  int updateWidth;
  const char* status;
  const char* question;  // nullptr: Update asks nothing
};

void PrintTo(const TModeCase& c, std::ostream* os) { *os << c.name; }

class Modes : public GuiTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(Modes, ShowTheirControlsAndAskTheirQuestion) {
  const TModeCase& c = GetParam();
  Open(c.service, c.args);

  EXPECT_EQ(Find<QCheckBox>("chkReadInfoOnly")->isVisible(), c.checkBox);
  EXPECT_FALSE(Find<QCheckBox>("chkReadInfoOnly")->isChecked());
  EXPECT_EQ(Button("btnFile")->isVisible(), c.fileButton);
  EXPECT_EQ(Find<QAction>("menInfoFile")->isVisible(), c.fileButton);
  EXPECT_EQ(ReportWindow()->isVisible(), c.report);
  EXPECT_EQ(Button("btnProg")->width(), c.updateWidth);
  if (c.fileButton) {
    EXPECT_EQ(Button("btnFile")->width(), 69);
    EXPECT_EQ(Button("btnFile")->x(), 127);
  }
  EXPECT_EQ(Status(), c.status);
  EXPECT_EQ(StatusHint(), c.status);

  dialogs.answer = false;
  Button("btnProg")->click();
  if (c.question) {
    EXPECT_EQ(dialogs.questions, QStringList{c.question});
    EXPECT_TRUE(gStartedRuns.empty()) << "only Yes goes on";
  } else {
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(gStartedRuns.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, Modes,
    ::testing::Values(
        TModeCase{"Normal", false, {}, false, false, false, 139, "", kSaveQuestion},
        TModeCase{"NormalClearMemory", false, {"mf:+"}, false, false, false, 139, "F", kClearQuestion},
        TModeCase{"NormalIgnoresServiceOptions", false, {"f:+", "cc:-"}, false, false, false, 139, "", kSaveQuestion},
        TModeCase{"Service", true, {}, true, false, true, 139, "", nullptr},
        TModeCase{"ServiceClearMemory", true, {"MF:+"}, true, false, true, 139, "F", kClearQuestion},
        TModeCase{"ServiceWithFiles", true, {"f:+"}, true, true, true, 69, "", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, BusyDuringARunAndIdleAfterIt) {
  Open(true, {"f:+"});
  PortBox()->setEditText("/dev/ttyS7");
  Find<QCheckBox>("chkReadInfoOnly")->setChecked(true);
  Button("btnProg")->click();

  ASSERT_EQ(gStartedRuns.size(), 1u);
  EXPECT_EQ(gStartedRuns[0].cmd, 0);
  EXPECT_EQ(gStartedRuns[0].port, "/dev/ttyS7");
  EXPECT_TRUE(gReadInfoOnly);
  EXPECT_EQ(Report(), QStringList{"Start at serial port \"/dev/ttyS7\""});
  EXPECT_EQ(Status(), "Start at serial port \"/dev/ttyS7\"");

  auto expectState = [&](bool busy) {
    EXPECT_EQ(frmMain->Logic().Running(), busy);
    EXPECT_EQ(Button("btnProg")->isEnabled(), !busy);
    EXPECT_EQ(Button("btnFile")->isEnabled(), !busy);
    EXPECT_EQ(Button("btnClose")->isVisible(), !busy);
    EXPECT_EQ(Button("btnCancel")->isVisible(), busy);
    EXPECT_EQ(PortBox()->isEnabled(), !busy);
    EXPECT_EQ(Find<QAction>("menInfoFile")->isEnabled(), !busy);
    EXPECT_EQ(QApplication::overrideCursor() != nullptr, busy);
    // These stay usable in both states.
    EXPECT_TRUE(Find<QCheckBox>("chkReadInfoOnly")->isEnabled());
    EXPECT_TRUE(Find<QAction>("menInfoFirmware")->isEnabled());
  };
  expectState(true);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

  Button("btnCancel")->click();
  EXPECT_TRUE(gCancel);
  frmMain->Logic().WMCommNotify(ncFailed, ecCancelled);
  expectState(false);
  EXPECT_EQ(frmMain->Logic().ApplicationTitle(), "Orv7WD Firmware Update v2017-10-25");
}

TEST_F(MainWindow, UpdateWithAnEmptyPortBoxStartsAllTheSame) {
  Open(true);
  PortBox()->setEditText("");
  Button("btnProg")->click();
  ASSERT_EQ(gStartedRuns.size(), 1u);
  EXPECT_EQ(gStartedRuns[0].port, "");
  EXPECT_EQ(Report(), QStringList{"Start at serial port \"\""});
}

struct TFileCase {
  const char* name;
  const char* content;  // nullptr: no such file
  bool started;
  const char* errorPart;  // in the error box when not started
};

void PrintTo(const TFileCase& c, std::ostream* os) { *os << c.name; }

class FileButton : public GuiTest, public ::testing::WithParamInterface<TFileCase> {};

constexpr const char* kReadableFile =
    "bootloader=3\nbootloader version=0\nclass=26135\nversionH=1\nversionL=52\nplatform=15\nprint=19\ndate=x\n"
    ":00000001FF\n";

TEST_P(FileButton, StartsOnlyWithAReadableFile) {
  const TFileCase& c = GetParam();
  Open(true, {"f:+"});
  PortBox()->setEditText("/dev/ttyS7");
  // A run before, cancelled at 60 %, as the window shows it afterwards.
  Button("btnProg")->click();
  frmMain->Logic().WMCommNotify(ncProgress, 60);
  frmMain->Logic().WMCommNotify(ncFailed, ecCancelled);
  const QStringList reportBefore = Report();
  ASSERT_EQ(Progress()->value(), 60);
  gStartedRuns.clear();

  const auto file = home / "image.txt";
  if (c.content) std::ofstream(file) << c.content;
  dialogs.chosenFile = QString::fromStdString(file.string());
  Button("btnFile")->click();

  // In the program's folder, with no file chosen.
  EXPECT_EQ(dialogs.startPaths, QStringList{QCoreApplication::applicationDirPath()});
  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_EQ(gStartedRuns.size(), c.started ? 1u : 0u);
  EXPECT_EQ(gSelectedImage, c.started ? 0 : -1);
  if (c.started) {
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(gFileLines, std::vector<std::string>{":00000001FF"});
    EXPECT_EQ(Report(), QStringList{"Start at serial port \"/dev/ttyS7\""});
  } else {
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(dialogs.chosenFile)) << dialogs.errors[0].toStdString();
    EXPECT_TRUE(dialogs.errors[0].contains(c.errorPart)) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(frmMain->Logic().Running());
    // The report keeps the run before; status and bar tell of the refusal,
    // not of that run.
    EXPECT_EQ(Report(), reportBefore);
    EXPECT_EQ(Status(), QString(dialogs.errors[0]).replace("\r\n", " "));
    EXPECT_EQ(StatusHint(), Status());
    EXPECT_EQ(Progress()->value(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, FileButton,
    ::testing::Values(TFileCase{"Readable", kReadableFile, true, nullptr},
                      TFileCase{"Missing", nullptr, false, "cannot read firmware file"},
                      TFileCase{"HeaderNotANumber", "bootloader=3\nbootloader version=0\nclass=Orv7\n", false, "Orv7"},
                      // The file's text is shown, its terminal controls escaped.
                      TFileCase{"HeaderWithAControl", "bootloader=3\nbootloader version=\x1B[2J\r\n", false,
                                "'\\x1B[2J'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindow, AltIOpensTheInfoMenu) {
  Open(false);
  auto* menInfo = Find<QMenu>("menInfo");
  QTest::keyClick(frmMain.get(), Qt::Key_I, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return menInfo->isVisible(); }));
  EXPECT_EQ(PortBox()->currentText(), "") << "nothing is typed into the port box";
  menInfo->close();
}

TEST_F(MainWindow, FileDialogCancelledDoesNothing) {
  Open(true, {"f:+"});
  Button("btnFile")->click();
  Find<QAction>("menInfoFile")->trigger();
  EXPECT_EQ(dialogs.startPaths.size(), 2);
  EXPECT_TRUE(gStartedRuns.empty());
  EXPECT_EQ(dialogs.modalWindows, 0);
}

struct TCloseCase {
  const char* name;
  bool running;
  bool answer;
  bool asked, closed;
};

void PrintTo(const TCloseCase& c, std::ostream* os) { *os << c.name; }

class Closing : public GuiTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(Closing, AsksOnlyDuringARun) {
  const TCloseCase& c = GetParam();
  Open(true);
  if (c.running) Button("btnProg")->click();
  dialogs.answer = c.answer;

  const bool closed = frmMain->close();

  EXPECT_EQ(closed, c.closed);
  EXPECT_EQ(dialogs.questions,
            c.asked ? QStringList{"The update is not finished!\r\nDo you really close the program ?"} : QStringList());
  EXPECT_EQ(frmMain->Logic().Running(), c.running);
  // Closed during a run: the worker is told to end at its next attempt.
  EXPECT_EQ(gCancel.load(), c.running && c.closed);
}

INSTANTIATE_TEST_SUITE_P(All, Closing,
                         ::testing::Values(TCloseCase{"Idle", false, false, false, true},
                                           TCloseCase{"RunningNo", true, false, true, false},
                                           TCloseCase{"RunningYes", true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the worker posts while the close question is open must not open a box
// or start a run once the user chose to close.
TEST_F(MainWindow, ClosingDuringARunDropsWhatTheWorkerStillPosts) {
  Open(true);
  Button("btnProg")->click();
  ASSERT_EQ(gStartedRuns.size(), 1u);
  dialogs.whileAsking = [&] {
    gStartedRuns[0].target->Post(ncFailed, ecEchoMismatch);
    gStartedRuns[0].target->Post(ncComplete, 0);
  };
  ASSERT_TRUE(frmMain->close());
  QTest::qWait(50);
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(gStartedRuns.size(), 1u);
  EXPECT_TRUE(gCancel);
}

QStringList Entries(const QComboBox& box) {
  QStringList entries;
  for (int i = 0; i < box.count(); ++i) entries << box.itemText(i);
  return entries;
}

struct TPortsAtStartCase {
  const char* name;
  std::vector<TSerialPortInfo> ports;
  const char* chosen;
  const char* toolTip;  // the box's
};

void PrintTo(const TPortsAtStartCase& c, std::ostream* os) { *os << c.name; }

class PortsAtStart : public GuiTest, public ::testing::WithParamInterface<TPortsAtStartCase> {};

TEST_P(PortsAtStart, AreListedAsTheSystemOrdersThemWithTheFirstChosen) {
  const TPortsAtStartCase& c = GetParam();
  ports = c.ports;
  Open(false);
  QStringList names;
  for (const TSerialPortInfo& port : c.ports) names << QString::fromStdString(port.name);
  EXPECT_EQ(Entries(*PortBox()), names);
  EXPECT_EQ(PortBox()->currentText(), c.chosen);
  for (int i = 0; i < PortBox()->count(); ++i) {
    EXPECT_EQ(PortBox()->itemData(i, Qt::ToolTipRole).toString().toStdString(), c.ports[i].description);
  }
  EXPECT_EQ(PortBox()->toolTip(), c.toolTip);
}

INSTANTIATE_TEST_SUITE_P(
    All, PortsAtStart,
    ::testing::Values(TPortsAtStartCase{"None", {}, "", ""},
                      TPortsAtStartCase{"Two",
                                        {{"/dev/ttyUSB3", "FTDI FT232R USB UART A50285BI"}, {"/dev/ttyACM0", "Arduino Uno"}},
                                        "/dev/ttyUSB3", "/dev/ttyUSB3\nFTDI FT232R USB UART A50285BI"},
                      // A name longer than the box, with its adapter.
                      TPortsAtStartCase{"Long",
                                        {{"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                                          "FTDI FT232R USB UART A50285BI"}},
                                        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                                        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
                                        "FTDI FT232R USB UART A50285BI"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program in front, until the end of the scope: a bare native
// window, which is none of the program's widgets, has the focus.
class TInTheBackground {
 public:
  explicit TInTheBackground(QWidget& window) : FWindow(window) {
    FOther.show();
    FOther.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FOther));
  }
  ~TInTheBackground() {
    FOther.hide();
    FWindow.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FWindow));
  }
  TInTheBackground(const TInTheBackground&) = delete;
  TInTheBackground& operator=(const TInTheBackground&) = delete;

 private:
  QWidget& FWindow;
  QWindow FOther;
};

struct TPortChangeCase {
  const char* name;
  bool running, background;
  bool dropsDown;
};

void PrintTo(const TPortChangeCase& c, std::ostream* os) { *os << c.name; }

class PortChange : public GuiTest, public ::testing::WithParamInterface<TPortChangeCase> {};

// The list is refilled from the system and what the user typed stays; the
// list drops down, to show the new entries, only while the program is idle
// and in front.
TEST_P(PortChange, KeepsTheTypedPortAndDropsTheListDownOnlyWhenIdleAndActive) {
  const TPortChangeCase& c = GetParam();
  ports = {{"/dev/ttyUSB0", ""}};
  Open(true);
  ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain.get()));
  PortBox()->setEditText("/dev/ttyUSB7");
  if (c.running) Button("btnProg")->click();
  std::optional<TInTheBackground> background;
  if (c.background) background.emplace(*frmMain);

  ports.push_back({"/dev/ttyACM0", ""});
  frmMain->Logic().WMDeviceChange();

  EXPECT_EQ(Entries(*PortBox()), QStringList({"/dev/ttyUSB0", "/dev/ttyACM0"}));
  EXPECT_EQ(PortBox()->currentText(), "/dev/ttyUSB7");
  EXPECT_EQ(PortBox()->view()->isVisible(), c.dropsDown);
  PortBox()->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(All, PortChange,
                         ::testing::Values(TPortChangeCase{"Idle", false, false, true},
                                           TPortChangeCase{"Running", true, false, false},
                                           TPortChangeCase{"InTheBackground", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The box's tooltip follows the port chosen or typed: a typed name has no
// adapter to name.
TEST_F(MainWindow, PortBoxToolTipFollowsThePortChosenOrTyped) {
  ports = {{"/dev/ttyUSB0", "FTDI FT232R USB UART A50285BI"}, {"/dev/ttyACM0", ""}};
  Open(false);
  PortBox()->setCurrentIndex(1);
  EXPECT_EQ(PortBox()->toolTip(), "/dev/ttyACM0");
  PortBox()->setEditText("/dev/ttyS4");
  EXPECT_EQ(PortBox()->toolTip(), "/dev/ttyS4");
  PortBox()->setCurrentIndex(0);
  EXPECT_EQ(PortBox()->toolTip(), "/dev/ttyUSB0\nFTDI FT232R USB UART A50285BI");
}

// The system's report of a port change reaches the window through its port
// watcher: the list is filled afresh, so an entry the system no longer lists
// goes.
TEST_F(MainWindow, PortWatcherTellsTheWindow) {
  ports = {{"/dev/ttyUSB0", ""}};
  Open(true);
  auto* watcher = frmMain->findChild<TPortWatcher*>();
  ASSERT_NE(watcher, nullptr);
  ports = {{"/dev/ttyUSB1", ""}};
  emit watcher->PortsChanged();
  EXPECT_EQ(Entries(*PortBox()), QStringList{"/dev/ttyUSB1"});
}

class FocusDuringARun : public GuiTest, public ::testing::WithParamInterface<const char*> {};

// Cancel takes the place of Close and the focus goes with it: a space bar
// press must not toggle "Read info only" unseen.
TEST_P(FocusDuringARun, GoesToCancelAndBackToCloseAfterIt) {
  Open(true, {"f:+"});
  // Here the report window took the activation when it was shown.
  frmMain->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == frmMain.get(); }));
  const auto file = home / "image.txt";
  std::ofstream(file) << kReadableFile;
  dialogs.chosenFile = QString::fromStdString(file.string());
  auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };

  QPushButton* start = Button(GetParam());
  start->setFocus();
  QTest::keyClick(start, Qt::Key_Space);
  ASSERT_TRUE(frmMain->Logic().Running());
  EXPECT_EQ(focused(), "btnCancel");

  // The repeat after a programming error goes idle and busy again at once.
  frmMain->Logic().WMCommNotify(ncFailed, ecEchoMismatch);
  ASSERT_TRUE(frmMain->Logic().Running());
  EXPECT_EQ(focused(), "btnCancel");

  frmMain->Logic().WMCommNotify(ncComplete, 0);
  EXPECT_EQ(focused(), "btnClose");
}

INSTANTIATE_TEST_SUITE_P(All, FocusDuringARun, ::testing::Values("btnProg", "btnFile"),
                         [](const auto& info) { return std::string(info.param); });

// A long port name: the status bar shows what fits and ends it with "…"; the
// hint holds it all, and the window stays as wide as it was.
TEST_F(MainWindow, LongStatusIsCutWithAnEllipsisAndTheHintKeepsItAll) {
  Open(true);
  const int width = frmMain->width();
  const QString port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  PortBox()->setEditText(port);
  Button("btnProg")->click();
  QCoreApplication::processEvents();  // the status bar's layout

  const QString text = "Start at serial port \"" + port + "\"";
  auto* label = Find<QLabel>("StatusText");
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(StatusHint(), text);
  EXPECT_EQ(frmMain->width(), width);
  const QString cut = label->fontMetrics().elidedText(text, Qt::ElideRight, label->contentsRect().width());
  ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << "the text must be too long for the status bar";
  // What the label draws: the cut text, as a plain label shows it.
  QLabel plain(cut);
  plain.setFont(label->font());
  plain.setAlignment(label->alignment());
  plain.resize(label->size());
  auto pixels = [](QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_EQ(pixels(*label), pixels(plain));
}

}  // namespace
}  // namespace orv::test
