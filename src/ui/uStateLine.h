#pragma once
// The main window's state line: the logger's state and what to do, a few
// lines of wrapped text below the controls. A read-only text without a frame:
// the user can select and copy it (advice goes into a mail or a ticket), and
// screen readers read its text under its own name, which a label would hide.
// Where a text is longer than the line's height, a scroll bar shows the rest
// and the tooltip holds the whole text.
#include <QTextEdit>

namespace orv {

class TStateLine final : public QTextEdit {
  Q_OBJECT

 public:
  explicit TStateLine(QWidget* parent);

  void SetText(const QString& text);
  // Whether the whole text shows without scrolling.
  bool ShowsAll() const;

 private:
  void UpdateToolTip();
};

}  // namespace orv
