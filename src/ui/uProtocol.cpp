#include "uProtocol.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "uRects.h"
#include "uTaskBar.h"
#include "window/uWindowPlaces.h"

namespace orv {
namespace {

constexpr int kDesignHeight = 186;
// What the window shows at least where the screen is short.
constexpr int kMinimumLines = 1;

// The height of the text box that shows `lines` lines above its horizontal
// scroll bar. Less than the vertical scroll bar would ask for.
int LinesHeight(const QPlainTextEdit& memo, int lines) {
  return lines * memo.fontMetrics().lineSpacing() + memo.horizontalScrollBar()->sizeHint().height() +
         2 * memo.frameWidth() + 2 * static_cast<int>(memo.document()->documentMargin());
}

}  // namespace

TfrmProtocol::TfrmProtocol(QWidget& frmMain)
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
  // From the keyboard too (F6 from the main window): a caret to read and
  // select by.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setMinimumHeight(LinesHeight(*Memo1, kMinimumLines));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Memo1);

  resize(frmMain.width(), kDesignHeight);
  DockBelow(frmMain);
  Clear();
}

void TfrmProtocol::ShowBelow(const QWidget& frmMain) {
  KeepOffTheTaskBar(*this);
  if (const QScreen* screen = frmMain.screen()) {
    // The window manager will frame it as it framed the main window.
    const int frameHeight = frmMain.frameGeometry().height() - frmMain.height();
    const int fitted = FirstReportHeight(ToTRect(frmMain.frameGeometry()), height() + frameHeight,
                                         ToTRect(screen->availableGeometry()), frameHeight + minimumSizeHint().height());
    resize(width(), fitted - frameHeight);
  }
  DockBelow(frmMain);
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
  const TRect docked = DockedReportFrame(ToTRect(frmMain.frameGeometry()), ToTRect(frameGeometry()),
                                         ToTRect(screen->availableGeometry()), TitleBarHeight());
  const QPoint place(docked.left, docked.top);
  if (pos() != place) move(place);
}

int TfrmProtocol::TitleBarHeight() const {
  // Until the window manager has framed the window, the style's title bar
  // stands in for its own.
  return std::max(geometry().top() - frameGeometry().top(), style()->pixelMetric(QStyle::PM_TitleBarHeight));
}

void TfrmProtocol::TakeFocus() {
  activateWindow();
  raise();
  Memo1->setFocus(Qt::ShortcutFocusReason);
}

}  // namespace orv
