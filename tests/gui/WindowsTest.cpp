// The overview of the firmware images and the report window's place below
// the main window.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QExposeEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include <fstream>

#include "GuiFixture.h"
#include "catalogue/uFWVersions.h"
#include "ui/uInfo.h"

namespace orv::test {
namespace {

using Overview = GuiTest;

QStringList Row(const QTreeWidgetItem* item) {
  QStringList texts;
  for (int column = 0; column < item->columnCount(); ++column) texts << item->text(column);
  return texts;
}

QList<QStringList> Rows(const QTreeWidget& list) {
  QList<QStringList> rows;
  for (int row = 0; row < list.topLevelItemCount(); ++row) rows << Row(list.topLevelItem(row));
  return rows;
}

const QStringList kBuiltInRow{"Orv7WD", "1.52", "F5438 WD", "A10", "25.10.2017 16:43:58", "3.0"};

TEST_F(Overview, ListsTheBuiltInImageInColumnsThatFitOverTheMainWindow) {
  Open(false);
  Find<QAction>("menInfoFirmware")->trigger();

  auto* frmInfo = Find<TfrmInfo>("frmInfo");
  auto* list = frmInfo->findChild<QTreeWidget*>("ListView1");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(dialogs.modalWindows, 1);
  EXPECT_EQ(frmInfo->windowTitle(), "Overview");
  EXPECT_EQ(frmInfo->findChild<QPushButton*>("Button1")->text(), "OK");
  EXPECT_EQ(Row(list->headerItem()), QStringList({"Firmware", "Version", "Platform", "Print", "Date", "BL"}));
  EXPECT_EQ(Rows(*list), QList<QStringList>{kBuiltInRow});

  // Over the main window, as high as it, as wide as the columns need.
  const QRect main = frmMain->frameGeometry();
  EXPECT_EQ(frmInfo->pos(), main.topLeft());
  // Never shown here, the overview has no frame of its own yet: the main
  // window's stands for it.
  EXPECT_EQ(frmInfo->height() + main.height() - frmMain->height(), main.height());
  int sum = 0;
  const QFontMetrics metrics(list->font());
  for (int column = 0; column < list->columnCount(); ++column) {
    const int width = list->columnWidth(column);
    const int text = std::max(metrics.horizontalAdvance(kBuiltInRow[column]),
                              metrics.horizontalAdvance(list->headerItem()->text(column)));
    EXPECT_GE(width, text + 5) << "column " << column;
    sum += width;
  }
  EXPECT_EQ(frmInfo->width(), sum + 30);
}

TEST_F(Overview, ShowsAFileVersionFirstWhileTheFileIsSelected) {
  Open(true, {"f:+"});
  const auto file = home / "other.txt";
  std::ofstream(file) << "bootloader=2\nbootloader version=1\nclass=26133\nversionH=1\nversionL=5\nplatform=13\n"
                         "print=15\ndate=01.02.2020 10:00:00\n:020000040001F9\n:00000001FF\n";
  dialogs.chosenFile = QString::fromStdString(file.string());
  // The records of a file loaded before.
  const std::vector<std::string> loadedBefore{":0400000001020304F2", ":00000001FF"};
  gFileLines = loadedBefore;

  Find<QAction>("menInfoFile")->trigger();
  auto* list = Find<QTreeWidget>("ListView1");
  EXPECT_EQ(dialogs.modalWindows, 1);
  EXPECT_EQ(gSelectedImage, 0);
  const QStringList fileRow{"Orv65", "1.05", "F5419 A", "PB0", "01.02.2020 10:00:00", "2.1"};
  EXPECT_EQ(Rows(*list), QList<QStringList>({fileRow, kBuiltInRow}));
  EXPECT_EQ(gFileLines, loadedBefore) << "only the header is read";

  Find<QAction>("menInfoFirmware")->trigger();
  EXPECT_EQ(Rows(*list), QList<QStringList>({fileRow, kBuiltInRow}));
  gSelectedImage = 1;
  Find<QAction>("menInfoFirmware")->trigger();
  EXPECT_EQ(Rows(*list), QList<QStringList>{kBuiltInRow});
}

TEST_F(Overview, FileVersionOfAnUnreadableHeaderTellsWhyAndShowsNothing) {
  Open(true, {"f:+"});
  const auto file = home / "broken.txt";
  std::ofstream(file) << "bootloader=2\nbootloader version=one\n";
  dialogs.chosenFile = QString::fromStdString(file.string());

  Find<QAction>("menInfoFile")->trigger();
  EXPECT_EQ(dialogs.modalWindows, 0);
  EXPECT_EQ(gSelectedImage, -1);
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].contains(dialogs.chosenFile));
  EXPECT_TRUE(dialogs.errors[0].contains("'one'"));
}

using Docking = GuiTest;

TEST_F(Docking, ReportWindowStaysBelowTheMainWindow) {
  Open(true);
  QWidget* report = ReportWindow();
  auto below = [&] { return QPoint(frmMain->x(), frmMain->y() + frmMain->frameGeometry().height()); };
  EXPECT_EQ(report->windowTitle(), "Report");
  EXPECT_EQ(report->width(), frmMain->width());
  EXPECT_EQ(report->pos(), below());

  frmMain->move(frmMain->pos() + QPoint(37, 23));
  EXPECT_TRUE(WaitFor([&] { return report->pos() == below(); }));

  const QPoint mainPlace = frmMain->pos();
  const QSize reportSize(report->width() + 40, report->height() + 20);
  report->move(report->pos() + QPoint(100, 50));
  report->resize(reportSize);
  QCoreApplication::processEvents();
  EXPECT_EQ(frmMain->pos(), mainPlace);

  frmMain->move(frmMain->pos() - QPoint(5, 5));
  EXPECT_TRUE(WaitFor([&] { return report->pos() == below(); }));
  EXPECT_EQ(report->size(), reportSize) << "docking keeps the report window's size";
}

// Only a move of the main window brings the report window back: not the
// main window's activation, nor its being drawn anew.
TEST_F(Docking, ReportWindowMovedByTheUserStaysUntilTheMainWindowMoves) {
  Open(true);
  QWidget* report = ReportWindow();
  auto below = [&] { return QPoint(frmMain->x(), frmMain->y() + frmMain->frameGeometry().height()); };
  auto activate = [](QWidget& window) {
    window.activateWindow();
    return WaitFor([&] { return QApplication::activeWindow() == &window; });
  };
  ASSERT_TRUE(activate(*report));
  const QPoint moved = report->pos() + QPoint(60, 40);
  report->move(moved);
  ASSERT_TRUE(WaitFor([&] { return report->pos() == moved; }));

  ASSERT_TRUE(activate(*frmMain));
  QExposeEvent expose(QRegion(frmMain->rect()));
  QCoreApplication::sendEvent(frmMain->windowHandle(), &expose);
  QCoreApplication::processEvents();
  EXPECT_EQ(report->pos(), moved);

  frmMain->move(frmMain->pos() + QPoint(1, 0));
  EXPECT_TRUE(WaitFor([&] { return report->pos() == below(); }));
}

// A maximise by the user stands; the main window's next move brings the
// report back to its own size below it, not thrown off the screen.
TEST_F(Docking, AMaximisedReportStandsUntilTheMainWindowMoves) {
  Open(true);
  QWidget* report = ReportWindow();
  auto below = [&] { return QPoint(frmMain->x(), frmMain->y() + frmMain->frameGeometry().height()); };
  const QSize ownSize = report->size();
  report->showMaximized();
  const QRect screen = report->screen()->availableGeometry();
  ASSERT_TRUE(WaitFor([&] { return report->isMaximized() && report->frameGeometry() == screen; }));
  const QRect maximised = report->geometry();
  QCoreApplication::processEvents();
  EXPECT_TRUE(report->isMaximized());
  EXPECT_EQ(report->geometry(), maximised);

  frmMain->move(frmMain->pos() + QPoint(3, 3));
  EXPECT_TRUE(WaitFor([&] { return !report->isMaximized() && report->pos() == below(); }));
  EXPECT_EQ(report->size(), ownSize);
}

using Ownership = GuiTest;

// Records the order in which the named windows are first shown.
class TShowOrder final : public QObject {
 public:
  QStringList shown;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    const QString name = watched->objectName();
    if (e->type() == QEvent::Show && (name == "frmMain" || name == "frmProtocol") && !shown.contains(name)) {
      shown << name;
    }
    return false;
  }
};

// The report window belongs to the main window: a tool window that it owns,
// shown after it (a window manager links a window only to an owner it
// already manages), and a close request does not hide it.
TEST_F(Ownership, ReportWindowBelongsToTheMainWindowAndCannotBeClosed) {
  TShowOrder order;
  qApp->installEventFilter(&order);
  Open(true);
  qApp->removeEventFilter(&order);
  QWidget* report = ReportWindow();
  EXPECT_EQ(order.shown, QStringList({"frmMain", "frmProtocol"}));
  EXPECT_EQ(report->windowType(), Qt::Tool);
  ASSERT_NE(report->windowHandle(), nullptr);
  EXPECT_EQ(report->windowHandle()->transientParent(), frmMain->windowHandle());

  // What the window system sends when the user asks to close it.
  EXPECT_FALSE(report->windowHandle()->close());
  EXPECT_TRUE(report->isVisible());
  frmMain->move(frmMain->pos() + QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_TRUE(report->isVisible());

  // The program ends with the main window: Qt then closes the others, and a
  // refusal would keep it running.
  ASSERT_TRUE(frmMain->close());
  EXPECT_TRUE(report->windowHandle()->close());
}

}  // namespace
}  // namespace orv::test
