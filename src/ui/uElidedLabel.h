#pragma once
// A one-line label that shows as much of its text as fits and ends it with
// "…" where it is cut; text() stays the whole text. The status bar's field: a
// long port name must neither widen the fixed-size main window nor lose its
// end without a sign.
#include <QLabel>

namespace orv {

class TElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(QWidget* parent);

  // As narrow as one "…": the text never makes the window wider.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // What the label shows at its present width.
  QString ShownText() const;
};

}  // namespace orv
