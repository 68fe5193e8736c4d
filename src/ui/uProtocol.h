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
  // Creates the window below `frmMain`, as wide as it. When `shown` (service
  // mode), the window shows itself right after `frmMain` is first shown.
  // `frmMain` becomes its parent and owner.
  TfrmProtocol(QWidget& frmMain, bool shown);

  // Appends a report line (time stamp and text) and scrolls to it.
  void AddLine(const QString& line);
  void Clear();
  QStringList Lines() const;

  // Moves the window below `frmMain` unless it is there already; its size
  // stays, and its title bar within reach on the screen. A maximised window
  // gets its own size back first.
  void DockBelow(const QWidget& frmMain);

 protected:
  bool eventFilter(QObject* frmMain, QEvent* e) override;
  // Refuses every close request while the main window is open: the window
  // lives as long as the program.
  void closeEvent(QCloseEvent* e) override;

 private:
  void ShowWithOwner();

  QPlainTextEdit* Memo1;
};

}  // namespace orv
