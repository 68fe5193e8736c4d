#pragma once
// The report window: the time-stamped lines of the latest update run. It sits
// below the main window and follows it; it is shown only in service mode but
// collects its lines in every mode. It belongs to the main window: no task-bar
// entry of its own, minimised and restored with it, kept above it.
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace orv {

class TfrmProtocol final : public QWidget {
  Q_OBJECT

 public:
  // Creates the window below `frmMain`, as wide as it, and hidden.
  // `frmMain` becomes its parent and owner.
  explicit TfrmProtocol(QWidget& frmMain);

  // Appends a report line (time stamp and text) and scrolls to it.
  void AddLine(const QString& line);
  void Clear();
  QStringList Lines() const;

  // Moves the window below `frmMain` unless it is there already; its size
  // stays, and its title bar within reach on the screen. A maximised window
  // gets its own size back first.
  void DockBelow(const QWidget& frmMain);
  // Shows the window (in service mode), docked below `frmMain` and no higher
  // than the room below it on the screen, where its newest lines then show.
  // Call it once `frmMain` is on the screen with its frame: a window manager
  // links a window to its owner only when it manages the owner already
  // (Openbox does so); mapped before it, the report would stay on screen
  // when the main window is minimised. And its height is settled before the
  // window manager sees it: Openbox takes a size given while it frames a
  // window for a moment only.
  void ShowBelow(const QWidget& frmMain);

  // Makes the window active with the focus on its lines, which the keys
  // then scroll and select.
  void TakeFocus();

 protected:
  // Refuses every close request while the main window is open: the window
  // lives as long as the program.
  void closeEvent(QCloseEvent* e) override;

 private:
  // The height of the title bar, also before the window manager framed the
  // window.
  int TitleBarHeight() const;

  QPlainTextEdit* Memo1;
};

}  // namespace orv
