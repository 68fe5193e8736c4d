#include "uProtocol.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "uNotifyText.h"

namespace orv {
namespace {

constexpr int kDesignHeight = 186;

}  // namespace

TfrmProtocol::TfrmProtocol(QWidget& frmMain, bool shown)
    // A title bar without system menu, hence without a close box: the window
    // lives as long as the program.
    : QWidget(&frmMain, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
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
  setVisible(shown);
}

void TfrmProtocol::Add(const QString& sLine) {
  Memo1->appendPlainText(QString::fromStdString(ReportLineNow(sLine.toStdString())));
  Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TfrmProtocol::Clear() { Memo1->clear(); }

QStringList TfrmProtocol::Lines() const {
  const QString text = Memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmProtocol::DockBelow(const QWidget& frmMain) {
  const QPoint below(frmMain.x(), frmMain.y() + frmMain.frameGeometry().height());
  if (pos() != below) move(below);
}

}  // namespace orv
