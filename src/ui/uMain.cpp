#include "uMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <stdexcept>
#include <utility>
#include <vector>

#include "uCommThread.h"
#include "uDialogs.h"
#include "uElidedLabel.h"
#include "uFWVersions.h"
#include "uGuiNotify.h"
#include "uInfo.h"
#include "uNotifyText.h"
#include "uOptions.h"
#include "uParams.h"
#include "uPortWatcher.h"
#include "uPrintableText.h"
#include "uProtocol.h"
#include "uReportDock.h"
#include "uServiceMode.h"
#include "uStartOptions.h"

namespace orv {
namespace {

// Room between the Update and File buttons when they share one place.
constexpr int kSplitGap = 8;

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(place);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TfrmMain::TfrmMain(TDialogs& dialogs, TListComPorts listComPorts)
    : FDialogs(dialogs), FListComPorts(std::move(listComPorts)), FTarget(std::make_shared<TGuiNotifyTarget>(this)) {
  setObjectName(QStringLiteral("frmMain"));
  // A fixed frame with system menu and minimise box, no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildControls();
  FormCreate();
  connect(new TPortWatcher(*this), &TPortWatcher::PortsChanged, this, &TfrmMain::WMDeviceChange);
}

TfrmMain::~TfrmMain() {
  FTarget->Detach();
  if (FWaitCursor) QApplication::restoreOverrideCursor();
}

void TfrmMain::BuildControls() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedSize(444, 201);
  setCentralWidget(Panel1);

  auto* bevel1 = new QFrame(Panel1);
  bevel1->setObjectName(QStringLiteral("Bevel1"));
  bevel1->setFrameShape(QFrame::HLine);
  bevel1->setFrameShadow(QFrame::Sunken);
  bevel1->setGeometry(0, 0, 444, 10);

  Label1 = new QLabel(QStringLiteral("Comport:"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(16, 18);

  cbxPort = new QComboBox(Panel1);
  cbxPort->setObjectName(QStringLiteral("cbxPort"));
  cbxPort->setEditable(true);
  cbxPort->setInsertPolicy(QComboBox::NoInsert);
  cbxPort->setGeometry(96, 14, 329, 24);
  Label1->setBuddy(cbxPort);

  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setGeometry(16, 57, 409, 33);

  btnProg = MakeButton(Panel1, "btnProg", "Update", {50, 107, 141, 41});
  btnFile = MakeButton(Panel1, "btnFile", "File", {126, 107, 65, 41});
  btnClose = MakeButton(Panel1, "btnClose", "Close", {250, 107, 139, 41});
  // Cancel takes the place of Close while a run is going on.
  btnCancel = MakeButton(Panel1, "btnCancel", "Cancel", btnClose->geometry());
  btnCancel->hide();

  chkReadInfoOnly = new QCheckBox(QStringLiteral("Read info only"), Panel1);
  chkReadInfoOnly->setObjectName(QStringLiteral("chkReadInfoOnly"));
  chkReadInfoOnly->setGeometry(32, 168, 145, std::max(17, chkReadInfoOnly->sizeHint().height()));

  QStatusBar* statusBar1 = statusBar();
  statusBar1->setObjectName(QStringLiteral("StatusBar1"));
  statusBar1->setSizeGripEnabled(false);
  StatusText = new TElidedLabel(statusBar1);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  statusBar1->addWidget(StatusText, 1);

  menInfo = menuBar()->addMenu(QStringLiteral("Info"));
  menInfo->setObjectName(QStringLiteral("menInfo"));
  menInfoFirmware = menInfo->addAction(QStringLiteral("Firmware"));
  menInfoFirmware->setObjectName(QStringLiteral("menInfoFirmware"));
  menInfoFile = menInfo->addAction(QStringLiteral("File version"));
  menInfoFile->setObjectName(QStringLiteral("menInfoFile"));

  FRestartTimer = new QTimer(this);
  FRestartTimer->setObjectName(QStringLiteral("restartTimer"));
  FRestartTimer->setSingleShot(true);
  FRestartTimer->setInterval(kRepeatPauseMs);

  connect(btnProg, &QPushButton::clicked, this, &TfrmMain::btnProgClick);
  connect(btnFile, &QPushButton::clicked, this, &TfrmMain::btnFileClick);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMain::btnCancelClick);
  connect(menInfoFirmware, &QAction::triggered, this, &TfrmMain::menInfoFirmwareClick);
  connect(menInfoFile, &QAction::triggered, this, &TfrmMain::menInfoFileClick);
  connect(FRestartTimer, &QTimer::timeout, this, [this] {
    // The cancel request as it stands after the pause: one made before the
    // pause, or a click on Cancel during it. Either ends the new run at its
    // first transfer attempt.
    const bool saved = gCancel;
    StartUpdate(FRestartCmd);
    gCancel = saved;
  });
}

void TfrmMain::FormCreate() {
  SetApplicationTitle(QString::fromLatin1(kMainTitle));
  const bool service = IsServiceMode();
  chkReadInfoOnly->setChecked(false);
  chkReadInfoOnly->setVisible(service);
  // "cp:-" is accepted and changes nothing: the platform must always match.
  ApplyStartOptions(service, CommandLine());
  LayoutByMode();
  // The window is as high as the panel and the status bar (and the menu bar).
  setFixedSize(sizeHint());
  FillPorts();
  if (cbxPort->count() > 0) cbxPort->setCurrentIndex(0);
  SetStatus(gClearMemory ? QStringLiteral("F") : QString());
  UpdateFinished();
}

void TfrmMain::LayoutByMode() {
  const bool withFile = gFileMode == 2;
  btnFile->setVisible(withFile);
  menInfoFile->setVisible(withFile);
  if (withFile) {
    const int half = btnClose->width() / 2;
    btnProg->resize(half, btnProg->height());
    btnFile->resize(half, btnFile->height());
    btnFile->move(btnProg->x() + btnProg->width() + kSplitGap, btnFile->y());
  } else {
    btnProg->resize(btnClose->width(), btnProg->height());
  }
}

void TfrmMain::FillPorts() {
  std::vector<TSerialPortInfo> ports;
  FListComPorts(ports);
  const QString text = cbxPort->currentText();
  cbxPort->clear();
  for (const TSerialPortInfo& port : ports) {
    // The box's text is the name the port opens by; the adapter is named in
    // the entry's tooltip.
    cbxPort->addItem(QString::fromStdString(port.name));
    cbxPort->setItemData(cbxPort->count() - 1, QString::fromStdString(port.description), Qt::ToolTipRole);
  }
  cbxPort->setEditText(text);
}

void TfrmMain::AttachWindows(TfrmInfo& frmInfo, TfrmProtocol& frmProtocol) {
  FInfo = &frmInfo;
  FProtocol = &frmProtocol;
  // The report window follows this window's moves (moveEvent) and, where the
  // window manager frames windows late, their frames.
  DockAsFramesArrive(*this, frmProtocol);
}

void TfrmMain::SetBusy(bool busy) {
  // The button that takes the place comes first, so that it can take the
  // focus before the controls that had it are disabled or hidden.
  (busy ? btnCancel : btnClose)->show();
  MoveFocusOffTheSwappedButtons(busy);
  (busy ? btnClose : btnCancel)->hide();
  btnProg->setEnabled(!busy);
  btnFile->setEnabled(!busy);
  cbxPort->setEnabled(!busy);
  // The image source must not change under a running worker.
  menInfoFile->setEnabled(!busy);
  if (busy == FWaitCursor) return;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
  FWaitCursor = busy;
}

void TfrmMain::MoveFocusOffTheSwappedButtons(bool busy) {
  // Left to Qt, the focus would move on from a disabled or hidden control to
  // the next one in the chain, the "Read info only" box, where a space bar
  // press toggles it unseen. It goes with the place of Close and Cancel
  // instead; a user who put it on the box keeps it there.
  const QWidget* focus = focusWidget();
  if (busy && focus != chkReadInfoOnly) btnCancel->setFocus();
  if (!busy && focus == btnCancel) btnClose->setFocus();
}

// The application title is what the task bar shows for the program. On the
// desktops we run on (X11 window managers and their panels, Windows) the task
// bar shows the main window's own title, so the title and the progress go
// there.
void TfrmMain::SetApplicationTitle(const QString& title) { setWindowTitle(title); }

void TfrmMain::SetStatus(const QString& text) {
  StatusText->setText(text);
  statusBar()->setToolTip(text);
}

void TfrmMain::AddToReport(const QString& text) {
  if (FProtocol) FProtocol->Add(text);
}

void TfrmMain::ShowMessageText(const QString& text) {
  const auto hold = HoldNotifications();
  FDialogs.ShowMessage(this, text);
}

bool TfrmMain::Ask(const QString& question) {
  const auto hold = HoldNotifications();
  return FDialogs.Confirm(this, question);
}

QString TfrmMain::ChooseFile() {
  // The dialog starts in the folder of the program's own file. Given the file
  // itself it would preselect it, and Enter would read the program as
  // firmware.
  const auto hold = HoldNotifications();
  return FDialogs.GetOpenFileName(this, QCoreApplication::applicationDirPath());
}

bool TfrmMain::ReadFirmwareFile(const QString& fileName, void (*read)(const std::string&)) {
  try {
    read(QFile::encodeName(fileName).toStdString());
    return true;
  } catch (const std::exception& e) {  // EInOutError, EConvertError, or no memory for the file
    RefuseFirmwareFile(fileName, QString::fromLocal8Bit(e.what()));
    return false;
  }
}

void TfrmMain::RefuseFirmwareFile(const QString& fileName, const QString& reason) {
  // The name, and the reason that may quote it or the file's text, are shown
  // as text: a line break in a file name would start a line of its own.
  const auto printable = [](const QString& outside) {
    return QString::fromStdString(PrintableText(outside.toStdString()));
  };
  const QString text = QStringLiteral("The firmware file \"%1\" cannot be read:\r\n%2")
                           .arg(printable(QDir::toNativeSeparators(fileName)), printable(reason));
  // The report keeps the run before; the status bar and the bar say what
  // happened now, not what an earlier run left there.
  SetStatus(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
  ProgressBar1->setValue(0);
  const auto hold = HoldNotifications();
  FDialogs.ShowError(this, text);
}

bool TfrmMain::PrepareImage(const QString& fileName) {
  gSelectedImage = -1;
  if (!fileName.isEmpty()) {
    if (!ReadFirmwareFile(fileName, &LoadFirmwareFile)) return false;
    gSelectedImage = 0;
  }
  // Only a run that starts clears the report.
  if (FProtocol) FProtocol->Clear();
  FPort = cbxPort->currentText();
  return true;
}

void TfrmMain::StartUpdate(std::int32_t cmd) {
  const QString text = QString::fromStdString(StartText(cbxPort->currentText().toStdString()));
  AddToReport(text);
  SetStatus(text);
  gReadInfoOnly = chkReadInfoOnly->isChecked();
  ProgressBar1->setValue(0);
  SetBusy(true);
  gCancel = false;
  // The window needs no more of the run than whether it goes on, which its
  // notifications tell; the handle is not kept.
  gCommThreadClass(FTarget, cmd, FPort.toStdString());
  FRunning = true;
}

void TfrmMain::UpdateFinished() {
  SetBusy(false);
  FRunning = false;
  SetApplicationTitle(QString::fromLatin1(kMainTitle));
}

void TfrmMain::ShowTexts(const TNotifyReaction& reaction) {
  if (reaction.text.empty()) return;
  const QString text = QString::fromStdString(reaction.text);
  if (reaction.toStatus && reaction.statusFirst) SetStatus(text);
  if (reaction.toReport) AddToReport(text);
  if (reaction.toStatus && !reaction.statusFirst) SetStatus(text);
  if (reaction.toBox) ShowMessageText(text);
}

void TfrmMain::WMCommNotify(std::int32_t code, std::int32_t value) {
  const TNotifyReaction reaction = DescribeNotification(code, value, cbxPort->currentText().toStdString());
  switch (reaction.action) {
    case TNotifyAction::Complete:
      ProgressBar1->setValue(100);
      UpdateFinished();
      break;
    case TNotifyAction::Failed:
    case TNotifyAction::RepeatAtOnce:
      UpdateFinished();
      QApplication::beep();
      break;
    case TNotifyAction::Progress:
      ProgressBar1->setValue(value);
      SetApplicationTitle(QStringLiteral("%1%").arg(ProgressBar1->value()));
      break;
    case TNotifyAction::RepeatAfterPause:
    case TNotifyAction::None:
      break;
  }
  ShowTexts(reaction);
  if (reaction.action == TNotifyAction::RepeatAtOnce) StartUpdate(0);
  if (reaction.action == TNotifyAction::RepeatAfterPause) RestartAfterPause(value);
}

void TfrmMain::RestartAfterPause(std::int32_t cmd) {
  // A timer instead of a frozen window; the window stays busy meanwhile.
  FRestartCmd = cmd;
  FRestartTimer->start();
}

void TfrmMain::HandleQueuedNotifications() {
  while (!FHold.Holding()) {
    const auto notification = FTarget->Take();
    if (!notification) return;
    WMCommNotify(notification->first, notification->second);
  }
}

void TfrmMain::WMDeviceChange() {
  FillPorts();
  // The program is in front when one of its windows is the active window.
  if (!QApplication::activeWindow() || !cbxPort->isEnabled()) return;
  // Open the list afresh so that it shows the new entries.
  cbxPort->hidePopup();
  cbxPort->update();
  cbxPort->showPopup();
}

bool TfrmMain::event(QEvent* e) {
  if (e->type() == kCmCommNotify) {
    HandleQueuedNotifications();
    return true;
  }
  return QMainWindow::event(e);
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (Running() && !Ask(QString::fromLatin1(kCloseQuestion))) {
    e->ignore();
    return;
  }
  // A running worker ends at its next transfer attempt; the program waits
  // for it before it exits. A pending restart is dropped, and so is every
  // notification still queued or yet to come: none may open a box or start
  // a run once the user chose to close.
  if (Running()) gCancel = true;
  FRestartTimer->stop();
  FTarget->Detach();
  e->accept();
}

void TfrmMain::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (FProtocol) FProtocol->DockBelow(*this);
}

void TfrmMain::showEvent(QShowEvent* e) {
  if (!FShownBefore) {
    FShownBefore = true;
    if (const QScreen* screen = this->screen()) {
      const QRect frame = frameGeometry();
      move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
  }
  QMainWindow::showEvent(e);
}

void TfrmMain::btnProgClick() {
  const char* question = UpdateQuestion(gClearMemory, gFileMode);
  if (question && !Ask(QString::fromLatin1(question))) return;
  if (PrepareImage(QString())) StartUpdate(0);
}

void TfrmMain::btnFileClick() {
  const QString fileName = ChooseFile();
  if (!fileName.isEmpty() && PrepareImage(fileName)) StartUpdate(0);
}

void TfrmMain::btnCancelClick() { gCancel = true; }

void TfrmMain::menInfoFirmwareClick() {
  if (!FInfo) return;
  const QRect frame = frameGeometry();
  FInfo->Execute(frame.left(), frame.top(), frame.height());
}

void TfrmMain::menInfoFileClick() {
  const QString fileName = ChooseFile();
  if (fileName.isEmpty() || !QFileInfo::exists(fileName)) return;
  if (!ReadFirmwareFile(fileName, &LoadFirmwareFileHeader)) return;
  gSelectedImage = 0;
  menInfoFirmwareClick();
}

std::unique_ptr<TfrmMain> CreateMainWindows(TDialogs& dialogs, TListComPorts listComPorts) {
  auto frmMain = std::make_unique<TfrmMain>(dialogs, std::move(listComPorts));
  auto* frmInfo = new TfrmInfo(*frmMain, dialogs);
  auto* frmProtocol = new TfrmProtocol(*frmMain, gFileMode > 0);
  frmMain->AttachWindows(*frmInfo, *frmProtocol);
  return frmMain;
}

}  // namespace orv
