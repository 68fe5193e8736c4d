#include "uElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace orv {

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  // Port names and messages are shown as they are, never as markup.
  setTextFormat(Qt::PlainText);
}

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")), QLabel::minimumSizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent* /*e*/) {
  // As QLabel draws plain text, with the cut text in place of the whole.
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

}  // namespace orv
