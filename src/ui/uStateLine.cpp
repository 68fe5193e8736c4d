#include "uStateLine.h"

#include <QAbstractTextDocumentLayout>

namespace orv {

TStateLine::TStateLine(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  // Selectable from the keyboard once clicked into; the Tab key passes it by,
  // as it passes the window's other texts.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::ClickFocus);
  setTabChangesFocus(true);
  // Text on the window's own background, from its first pixel: the layout's
  // height holds its lines of the window's font and nothing else.
  setFrameShape(QFrame::NoFrame);
  viewport()->setBackgroundRole(QPalette::Window);
  document()->setDocumentMargin(0);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The text's height changes with a new text, a new width, a new font.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &TStateLine::UpdateToolTip);
}

void TStateLine::SetText(const QString& text) {
  setPlainText(text);
  UpdateToolTip();
}

bool TStateLine::ShowsAll() const { return document()->size().height() <= viewport()->height(); }

void TStateLine::UpdateToolTip() { setToolTip(ShowsAll() ? QString() : toPlainText()); }

}  // namespace orv
