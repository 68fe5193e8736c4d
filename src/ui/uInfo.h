#pragma once
// The overview: a modal list of the firmware images the program can write,
// the loaded firmware file first when it is selected, then the built-in
// images from the last to the first.
#include <QDialog>

#include <array>
#include <string>

#include "window/uMainView.h"

class QPushButton;
class QTreeWidget;

namespace orv {

class TDialogs;

// Sizes every column of `listView` to the wider of its header and its widest
// entry, plus 5 pixels; returns the sum of the widths.
int AutoSizeColumns(QTreeWidget& listView);

class TfrmInfo final : public QDialog {
  Q_OBJECT

 public:
  // `frmMain` becomes the parent; `dialogs` shows the window modally.
  TfrmInfo(QWidget& frmMain, TDialogs& dialogs);

  // Fills the rows anew, places the window where `overview` says, with the
  // outer height it gives and a width that fits the columns, and shows it
  // modally. Returns when the user has closed it.
  void Execute(const TOverview& overview);

  void AddImageRow(const std::array<std::string, 6>& row);

 private:
  // The height of the frame above and below the client area.
  int FrameHeight() const;
  // Makes the outer height the one Execute was given.
  void FitOuterHeight();

  TDialogs& FDialogs;
  int FOuterHeight = 0;
  QTreeWidget* ListView1;
  QPushButton* Button1;
};

}  // namespace orv
