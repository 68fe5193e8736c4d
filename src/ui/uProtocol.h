#pragma once
// The report window: the time-stamped lines of the latest update run. It sits
// below the main window and follows it; it is shown only in service mode but
// collects its lines in every mode.
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace orv {

class TfrmProtocol final : public QWidget {
  Q_OBJECT

 public:
  // Creates the window below `frmMain`, as wide as it, and shows it when
  // `shown` (service mode). `frmMain` becomes its parent.
  TfrmProtocol(QWidget& frmMain, bool shown);

  // Appends "hh-nn-ss -> sLine" and scrolls to it.
  void Add(const QString& sLine);
  void Clear();
  QStringList Lines() const;

  // Moves the window below `frmMain` unless it is there already; its size
  // stays.
  void DockBelow(const QWidget& frmMain);

 private:
  QPlainTextEdit* Memo1;
};

}  // namespace orv
