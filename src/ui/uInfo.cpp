/*
 * Builds a table above a strip with an OK button and refits the same dialog on each Execute. Rows
 * go in first, because the column widths, and from them the window's width, are measured on the
 * entries. The height is worked back from a wanted outer height less the frame, and again when the
 * frame watch reports new margins, which may be while the dialog is showing.
 */
#include "uInfo.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "uDialogs.h"
#include "uFrameWatch.h"
#include "uitext/uNotifyText.h"

namespace orv {
namespace {

constexpr int kColumnSlack = 5;
constexpr int kWindowSlack = 30;

}  // namespace

int AutoSizeColumns(QTreeWidget& listView) {
  int sum = 0;
  for (int column = 0; column < listView.columnCount(); ++column) {
    const int header = listView.header()->sectionSizeHint(column);
    // Public in the base class; the call still reaches the tree's own measure.
    const int entries = static_cast<QAbstractItemView&>(listView).sizeHintForColumn(column);
    // With a header of 60 pixels and a widest entry of 82 the column becomes 87; in an empty tree
    // the header decides.
    const int width = std::max(header, entries) + kColumnSlack;
    listView.setColumnWidth(column, width);
    sum += width;
  }
  return sum;
}

TfrmInfo::TfrmInfo(QWidget& frmMain, TDialogs& dialogs)
    : QDialog(&frmMain), FDialogs(dialogs), ListView1(new QTreeWidget(this)) {
  setObjectName(QStringLiteral("frmInfo"));
  setWindowTitle(QStringLiteral("Overview"));

  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setRootIsDecorated(false);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->header()->setSectionsClickable(false);
  // A stretched last section would fill the view and override the width AutoSizeColumns gives it.
  ListView1->header()->setStretchLastSection(false);
  QStringList columns;
  for (const char* column : kOverviewColumns) columns << QString::fromLatin1(column);
  ListView1->setHeaderLabels(columns);

  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  // The strip keeps its height, so a change of the window's height goes to the list.
  panel1->setFixedHeight(37);
  Button1 = new QPushButton(panel1);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setText(QStringLiteral("OK"));
  Button1->setGeometry(13, 7, 98, 24);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ListView1);
  layout->addWidget(panel1);
  resize(318, 209);
  // The first time, the frame arrives after the window is shown and may be
  // higher than the main window's (a resize handle along the bottom).
  connect(new TFrameWatch(*this), &TFrameWatch::MarginsChanged, this, &TfrmInfo::FitOuterHeight);
}

void TfrmInfo::AddImageRow(const std::array<std::string, 6>& row) {
  QStringList texts;
  for (const std::string& text : row) texts << QString::fromStdString(text);
  // The tree owns the item; clear() in Execute deletes it.
  ListView1->addTopLevelItem(new QTreeWidgetItem(texts));
}

int TfrmInfo::FrameHeight() const {
  // Until the window manager has framed this window, the main window's frame
  // stands in for its own.
  const int own = frameGeometry().height() - height();
  const QWidget& main = *parentWidget();
  return own > 0 ? own : main.frameGeometry().height() - main.height();
}

// For an outer height of 300 and a frame of 30 the client area becomes 270 high.
void TfrmInfo::FitOuterHeight() { resize(width(), FOuterHeight - FrameHeight()); }

void TfrmInfo::Execute(const TOverview& overview) {
  ListView1->clear();
  for (const auto& row : overview.rows) AddImageRow(row);
  move(overview.left, overview.top);
  // Set before FitOuterHeight reads it, and kept for the calls that MarginsChanged makes later.
  FOuterHeight = overview.outerHeight;
  resize(AutoSizeColumns(*ListView1) + kWindowSlack, height());
  FitOuterHeight();
  Button1->setFocus();
  FDialogs.ExecModal(*this);
}

}  // namespace orv
