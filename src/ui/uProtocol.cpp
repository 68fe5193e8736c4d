#include "uProtocol.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <QVBoxLayout>

#include "uTaskBar.h"
#include "window/uWindowPlaces.h"

namespace orv {
namespace {

constexpr int kDesignHeight = 186;

}  // namespace

TfrmProtocol::TfrmProtocol(QWidget& frmMain, bool shown)
    // A tool window owned by the main window: the window manager keeps it
    // above the main window, minimises it with it and gives it no task-bar
    // entry. A title bar without system menu and buttons: under X11 Qt then
    // asks the window manager for moving and resizing only, no close.
    : QWidget(&frmMain, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Memo1(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("frmProtocol"));
  setWindowTitle(QStringLiteral("Report"));
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);

  resize(frmMain.width(), kDesignHeight);
  DockBelow(frmMain);
  Clear();
  if (shown) frmMain.installEventFilter(this);
}

bool TfrmProtocol::eventFilter(QObject* frmMain, QEvent* e) {
  // Shown once, after the main window: a window manager links a window to its
  // owner only when it manages the owner already (Openbox does so); mapped
  // before it, the report would stay on screen when the main window is
  // minimised. The main window is told of its show before it is mapped.
  if (e->type() == QEvent::Show) {
    frmMain->removeEventFilter(this);
    QMetaObject::invokeMethod(this, &TfrmProtocol::ShowWithOwner, Qt::QueuedConnection);
  }
  return false;
}

void TfrmProtocol::ShowWithOwner() {
  KeepOffTheTaskBar(*this);
  show();
}

void TfrmProtocol::closeEvent(QCloseEvent* e) {
  // Some window managers (Openbox among them) give every window a close box
  // whatever it asks for; a click there must not hide the report for the rest
  // of the session, since nothing shows it again. Once the main window has
  // closed, Qt closes the remaining windows to end the program, and a refusal
  // would keep it running.
  if (parentWidget()->isVisible()) e->ignore();
}

void TfrmProtocol::AddLine(const QString& line) {
  Memo1->appendPlainText(line);
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrmProtocol::Clear() { Memo1->clear(); }

QStringList TfrmProtocol::Lines() const {
  const QString text = Memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmProtocol::DockBelow(const QWidget& frmMain) {
  // A report that the user maximised comes back to its own size below the
  // main window; moved as it is, it would hang off the screen.
  if (isMaximized() || isFullScreen()) {
    const QSize own = normalGeometry().size();
    showNormal();
    // Not every platform gives the size back by itself.
    if (own.isValid()) resize(own);
  }
  const QScreen* screen = frmMain.screen();
  if (!screen) return;
  const auto toRect = [](const QRect& r) { return TRect{r.left(), r.top(), r.width(), r.height()}; };
  const QRect frame = frameGeometry();
  // Until the window manager has framed the window, the style's title bar
  // stands in for its own.
  const int titleBar = std::max(geometry().top() - frame.top(), style()->pixelMetric(QStyle::PM_TitleBarHeight));
  const TRect docked =
      DockedReportFrame(toRect(frmMain.frameGeometry()), toRect(frame), toRect(screen->availableGeometry()), titleBar);
  const QPoint place(docked.left, docked.top);
  if (pos() != place) move(place);
}

}  // namespace orv
