#include "uQtMainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <iostream>
#include <iterator>
#include <utility>

#include "uDialogs.h"
#include "uElidedLabel.h"
#include "uFrameWatch.h"
#include "uGuiNotify.h"
#include "uInfo.h"
#include "uPortWatcher.h"
#include "uProtocol.h"
#include "uRects.h"
#include "uReportDock.h"
#include "uStateLine.h"
#include "window/uControlTexts.h"

namespace orv {
namespace {

// The logic's texts are UTF-8; file names go through the system's encoding.
QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

QString Caption(TControl control) { return QString::fromUtf8(ControlTexts(control).caption); }

QPushButton* MakeButton(QWidget* parent, const char* name, TControl control) {
  auto* button = new QPushButton(Caption(control), parent);
  button->setObjectName(QString::fromLatin1(name));
  // Enter presses the button that has the focus, as Space does; outside a
  // dialog only a button told so takes Enter.
  button->setAutoDefault(true);
  return button;
}

// The wake-up that TfrmMain asks for when the last dialog closed.
const QEvent::Type kWakeUp = static_cast<QEvent::Type>(kCmCommNotify + 1);

}  // namespace

TQtMainWindow::TQtMainWindow(TDialogs& dialogs, TListComPorts listComPorts)
    : FDialogs(dialogs),
      FTarget(std::make_shared<TGuiNotifyTarget>(this)),
      FLogic(*this, FTarget, std::move(listComPorts)),
      FLauncherEntry(QGuiApplication::desktopFileName()) {
  setObjectName(QStringLiteral("frmMain"));
  // A fixed frame with system menu and minimise box, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  BuildKeys();
  // Once the window is on the screen with its frame, it is placed again and
  // the report window follows it.
  auto* framed = new TFrameWatch(*this);
  connect(framed, &TFrameWatch::Framed, this, [this, framed] {
    framed->deleteLater();
    ShowFramed();
  });
  FLogic.FormCreate();
  connect(new TPortWatcher(*this), &TPortWatcher::PortsChanged, this, [this] { FLogic.WMDeviceChange(); });
}

TQtMainWindow::~TQtMainWindow() {
  FTarget->Detach();
  if (FWaitCursor) QApplication::restoreOverrideCursor();
}

void TQtMainWindow::BuildControls() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  setCentralWidget(Panel1);

  auto* bevel1 = new QFrame(Panel1);
  bevel1->setObjectName(QStringLiteral("Bevel1"));
  bevel1->setFrameShape(QFrame::HLine);
  bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1 = bevel1;

  Label1 = new QLabel(QString::fromUtf8(kPortLabelCaption), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));

  cbxPort = new QComboBox(Panel1);
  cbxPort->setObjectName(QStringLiteral("cbxPort"));
  cbxPort->setEditable(true);
  cbxPort->setInsertPolicy(QComboBox::NoInsert);
  // Alt+P: the label's shortcut moves the focus to the box.
  Label1->setBuddy(cbxPort);

  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);

  btnProg = MakeButton(Panel1, "btnProg", TControl::Update);
  btnFile = MakeButton(Panel1, "btnFile", TControl::File);
  btnClose = MakeButton(Panel1, "btnClose", TControl::Close);
  btnCancel = MakeButton(Panel1, "btnCancel", TControl::Cancel);
  btnCancel->hide();

  chkReadInfoOnly = new QCheckBox(Caption(TControl::ReadInfoOnly), Panel1);
  chkReadInfoOnly->setObjectName(QStringLiteral("chkReadInfoOnly"));

  StateLine = new TStateLine(Panel1);
  StateLine->setObjectName(QStringLiteral("StateLine"));

  QStatusBar* statusBar1 = statusBar();
  statusBar1->setObjectName(QStringLiteral("StatusBar1"));
  statusBar1->setSizeGripEnabled(false);
  StatusText = new TElidedLabel(statusBar1);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  statusBar1->addWidget(StatusText, 1);

  // "&Info": Alt+I opens the menu from the keyboard.
  menInfo = menuBar()->addMenu(QStringLiteral("&Info"));
  menInfo->setObjectName(QStringLiteral("menInfo"));
  menInfoFirmware = menInfo->addAction(QStringLiteral("Firmware"));
  menInfoFirmware->setObjectName(QStringLiteral("menInfoFirmware"));
  menInfoFile = menInfo->addAction(Caption(TControl::FileVersionEntry));
  menInfoFile->setObjectName(QStringLiteral("menInfoFile"));

  // What screen readers say of each control (a menu entry has nothing but
  // its caption in Qt).
  for (const TControl control : {TControl::PortBox, TControl::Update, TControl::File, TControl::Close,
                                 TControl::Cancel, TControl::ReadInfoOnly, TControl::ProgressBar,
                                 TControl::StateLine, TControl::StatusBar}) {
    const TControlTexts texts = ControlTexts(control);
    Widget(control)->setAccessibleName(QString::fromUtf8(texts.accessibleName));
    Widget(control)->setAccessibleDescription(QString::fromUtf8(texts.accessibleDescription));
  }
  for (std::size_t i = 1; i < std::size(kFocusableControls); ++i)
    setTabOrder(Widget(kFocusableControls[i - 1]), Widget(kFocusableControls[i]));

  FRestartTimer = new QTimer(this);
  FRestartTimer->setObjectName(QStringLiteral("restartTimer"));
  FRestartTimer->setSingleShot(true);
  FEndTimer = new QTimer(this);
  FEndTimer->setObjectName(QStringLiteral("endTimer"));
  FEndTimer->setSingleShot(true);

  connect(btnProg, &QPushButton::clicked, this, [this] { FLogic.btnProgClick(); });
  connect(btnFile, &QPushButton::clicked, this, [this] { FLogic.btnFileClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(btnCancel, &QPushButton::clicked, this, [this] { FLogic.btnCancelClick(); });
  connect(menInfoFirmware, &QAction::triggered, this, [this] { FLogic.menInfoFirmwareClick(); });
  connect(menInfoFile, &QAction::triggered, this, [this] { FLogic.menInfoFileClick(); });
  connect(FRestartTimer, &QTimer::timeout, this, [this] { FLogic.RestartTimerElapsed(); });
  connect(FEndTimer, &QTimer::timeout, this, [this] { FLogic.EndTimerElapsed(); });
  connect(cbxPort, &QComboBox::editTextChanged, this, &TQtMainWindow::UpdatePortToolTip);
  connect(cbxPort, &QComboBox::currentIndexChanged, this, &TQtMainWindow::UpdatePortToolTip);
}

void TQtMainWindow::BuildKeys() {
  // Enter in the port box: the port is typed or chosen, the update can start.
  connect(cbxPort->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (btnProg->isEnabled()) btnProg->click();
  });
  // From the main window to the report window, where it shows, and back. One
  // key for both ways: Qt keeps a window's keys working while a tool window
  // that it owns is active.
  auto* reportFocus = new QShortcut(QKeySequence(QString::fromLatin1(kReportFocusKey)), this);
  connect(reportFocus, &QShortcut::activated, this, [this] {
    if (!FProtocol || !FProtocol->isVisible()) return;
    if (FProtocol->isActiveWindow()) {
      activateWindow();  // the focus goes back where it was
    } else {
      FProtocol->TakeFocus();
    }
  });
}

void TQtMainWindow::ApplyLayout(const TMainLayout& layout) {
  Panel1->setFixedSize(layout.Panel1.width, layout.Panel1.height);
  Bevel1->setGeometry(ToQRect(layout.Bevel1));
  Label1->move(layout.Label1.left, layout.Label1.top);
  cbxPort->setGeometry(ToQRect(layout.cbxPort));
  ProgressBar1->setGeometry(ToQRect(layout.ProgressBar1));
  btnProg->setGeometry(ToQRect(layout.btnProg));
  btnFile->setGeometry(ToQRect(layout.btnFile));
  btnClose->setGeometry(ToQRect(layout.btnClose));
  btnCancel->setGeometry(ToQRect(layout.btnCancel));
  QRect check = ToQRect(layout.chkReadInfoOnly);
  check.setHeight(std::max(check.height(), chkReadInfoOnly->sizeHint().height()));
  chkReadInfoOnly->setGeometry(check);
  StateLine->setGeometry(ToQRect(layout.stateLine));
  chkReadInfoOnly->setVisible(layout.readInfoOnlyShown);
  btnFile->setVisible(layout.fileShown);
  menInfoFile->setVisible(layout.fileShown);
  // The window is as high as the panel and the status bar (and the menu bar).
  setFixedSize(sizeHint());
}

void TQtMainWindow::AttachWindows(TfrmInfo& frmInfo, TfrmProtocol& frmProtocol) {
  FInfo = &frmInfo;
  FProtocol = &frmProtocol;
  // The report window follows this window's moves (moveEvent) and, where the
  // window manager frames windows late, their frames.
  DockAsFramesArrive(*this, frmProtocol);
}

QWidget* TQtMainWindow::Widget(TControl control) const {
  switch (control) {
    case TControl::PortBox: return cbxPort;
    case TControl::Update: return btnProg;
    case TControl::File: return btnFile;
    case TControl::Close: return btnClose;
    case TControl::Cancel: return btnCancel;
    case TControl::ReadInfoOnly: return chkReadInfoOnly;
    case TControl::FileVersionEntry: break;  // an action, no widget
    case TControl::ProgressBar: return ProgressBar1;
    case TControl::StateLine: return StateLine;
    case TControl::StatusBar: return statusBar();
  }
  return nullptr;
}

void TQtMainWindow::ShowControl(TControl control, bool shown) {
  if (QWidget* widget = Widget(control)) widget->setVisible(shown);
}

void TQtMainWindow::EnableControl(TControl control, bool enabled) {
  if (control == TControl::FileVersionEntry) menInfoFile->setEnabled(enabled);
  if (QWidget* widget = Widget(control)) widget->setEnabled(enabled);
}

std::optional<TControl> TQtMainWindow::FocusedControl() const {
  // The window's focus widget, also while another window is active.
  const QWidget* focus = focusWidget();
  for (const TControl control : kFocusableControls) {
    if (focus && focus == Widget(control)) return control;
  }
  return std::nullopt;
}

void TQtMainWindow::FocusControl(TControl control) {
  if (QWidget* widget = Widget(control)) widget->setFocus();
}

void TQtMainWindow::ShowBusy(bool busy) {
  if (busy == FWaitCursor) return;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  FWaitCursor = busy;
  FLauncherEntry.ShowProgress(busy);
}

// The application title is what the task bar shows for the program. On the
// desktops we run on (X11 window managers and their panels) the task bar
// shows the main window's own title, so the title and the progress go there.
void TQtMainWindow::SetApplicationTitle(const std::string& title) { setWindowTitle(FromUtf8(title)); }

void TQtMainWindow::SetStatus(const std::string& text) {
  StatusText->setText(FromUtf8(text));
  statusBar()->setToolTip(FromUtf8(text));
}

void TQtMainWindow::SetProgress(int percent) {
  ProgressBar1->setValue(percent);
  FLauncherEntry.SetProgress(percent);
}

bool TQtMainWindow::ReadInfoOnlyTicked() const { return chkReadInfoOnly->isChecked(); }
void TQtMainWindow::UntickReadInfoOnly() { chkReadInfoOnly->setChecked(false); }
void TQtMainWindow::Beep() { QApplication::beep(); }
std::string TQtMainWindow::PortText() const { return cbxPort->currentText().toStdString(); }

void TQtMainWindow::SetPortList(const std::vector<TSerialPortInfo>& ports) {
  FPorts = ports;
  const QString text = cbxPort->currentText();
  cbxPort->clear();
  for (const TSerialPortInfo& port : ports) {
    // The box's text is the name the port opens by; the adapter is named in
    // the entry's tooltip.
    cbxPort->addItem(FromUtf8(port.name));
    cbxPort->setItemData(cbxPort->count() - 1, FromUtf8(port.description), Qt::ToolTipRole);
  }
  cbxPort->setEditText(text);
  UpdatePortToolTip();
}

void TQtMainWindow::UpdatePortToolTip() { cbxPort->setToolTip(FromUtf8(PortHint(PortText(), FPorts))); }

void TQtMainWindow::ChooseFirstPort() {
  if (cbxPort->count() > 0) cbxPort->setCurrentIndex(0);
}

void TQtMainWindow::ReopenPortList() {
  cbxPort->hidePopup();
  cbxPort->update();
  cbxPort->showPopup();
}

// The program is in front when one of its windows is the active window.
bool TQtMainWindow::IsActiveApplication() const { return QApplication::activeWindow() != nullptr; }

void TQtMainWindow::AddReportLine(const std::string& line) {
  if (FProtocol) FProtocol->AddLine(FromUtf8(line));
}

void TQtMainWindow::ClearReport() {
  if (FProtocol) FProtocol->Clear();
}

void TQtMainWindow::SetStateLine(const std::string& text) { StateLine->SetText(FromUtf8(text)); }

bool TQtMainWindow::Ask(const std::string& question, TAnswer defaultAnswer) {
  return FDialogs.Confirm(this, FromUtf8(question), defaultAnswer);
}
void TQtMainWindow::ShowMessage(const std::string& text) { FDialogs.ShowMessage(this, FromUtf8(text)); }
void TQtMainWindow::ShowError(const std::string& text) { FDialogs.ShowError(this, FromUtf8(text)); }

std::string TQtMainWindow::ChooseFile(const std::string& folder) {
  const QString fileName = FDialogs.GetOpenFileName(this, QFile::decodeName(QByteArray::fromStdString(folder)));
  return QFile::encodeName(QDir::toNativeSeparators(fileName)).toStdString();
}

void TQtMainWindow::ShowOverview(const TOverview& overview) {
  if (FInfo) FInfo->Execute(overview);
}

TRect TQtMainWindow::MainFrame() const { return ToTRect(frameGeometry()); }

std::string TQtMainWindow::ProgramFolder() const {
  // The dialog starts in the folder of the program's own file. Given the file
  // itself it would preselect it, and Enter would read the program as
  // firmware.
  return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
}

std::string TQtMainWindow::DocumentsFolder() const {
  return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toStdString();
}

void TQtMainWindow::StartRestartTimer(int ms) { FRestartTimer->start(ms); }
void TQtMainWindow::StopRestartTimer() { FRestartTimer->stop(); }
void TQtMainWindow::StartEndTimer(int ms) { FEndTimer->start(ms); }

void TQtMainWindow::EndRequested() { FLogic.EndRequested(); }

void TQtMainWindow::Quit() {
  // Where the logger was left, for the terminal or the session's log: the
  // window that said it is gone.
  if (!FLogic.StateLine().empty()) std::cerr << FLogic.StateLine() << std::endl;
  // The logic has closed: the close event asks nothing. Unlike quit(), exit()
  // cannot be refused, not even by a close that is under way (the close
  // question open when the signal came).
  close();
  QCoreApplication::exit(0);
}
void TQtMainWindow::WakeUp() { QCoreApplication::postEvent(this, new QEvent(kWakeUp)); }

bool TQtMainWindow::event(QEvent* e) {
  if (e->type() == kCmCommNotify) {
    // One event for each post; the queue holds the values in posting order.
    if (const auto notification = FTarget->Take()) FLogic.Notify(notification->first, notification->second);
    return true;
  }
  if (e->type() == kWakeUp) {
    FLogic.HandleHeldNotifications();
    return true;
  }
  return QMainWindow::event(e);
}

void TQtMainWindow::closeEvent(QCloseEvent* e) {
  if (!FLogic.FormCloseQuery()) {
    e->ignore();
    return;
  }
  // The program waits for a running worker before it exits; its last
  // notifications wake nobody.
  FTarget->Detach();
  e->accept();
}

void TQtMainWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (FProtocol) FProtocol->DockBelow(*this);
}

void TQtMainWindow::showEvent(QShowEvent* e) {
  if (!FShownBefore) {
    FShownBefore = true;
    PlaceFirst();
  }
  QMainWindow::showEvent(e);
}

void TQtMainWindow::ShowFramed() {
  // The window manager leaves the client area where it was put when it frames
  // a window: the title bar could be above the screen's top. Placed again
  // with the frame it has, before the user can have moved it.
  PlaceFirst();
  if (FProtocol && FLogic.Layout().reportShown) FProtocol->ShowBelow(*this);
}

void TQtMainWindow::PlaceFirst() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  std::optional<TRect> report;
  if (FProtocol && FLogic.Layout().reportShown) {
    // The report window, not framed yet, will be framed as this one is.
    const int frameHeight = frameGeometry().height() - height();
    report = TRect{0, 0, FProtocol->width(), FProtocol->height() + frameHeight};
  }
  const TRect frame = FirstMainFrame(MainFrame(), report, ToTRect(screen->availableGeometry()));
  move(frame.left, frame.top);
}

std::unique_ptr<TQtMainWindow> CreateMainWindows(TDialogs& dialogs, TListComPorts listComPorts) {
  auto frmMain = std::make_unique<TQtMainWindow>(dialogs, std::move(listComPorts));
  auto* frmInfo = new TfrmInfo(*frmMain, dialogs);
  auto* frmProtocol = new TfrmProtocol(*frmMain);
  frmMain->AttachWindows(*frmInfo, *frmProtocol);
  return frmMain;
}

}  // namespace orv
