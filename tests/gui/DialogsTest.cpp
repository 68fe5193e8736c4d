// The real dialogs of the program: what a question looks like and how it is
// answered from the keyboard, and the file dialog's filters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "GuiFixture.h"
#include "ui/uDialogs.h"

namespace orv::test {
namespace {

TEST(QtDialogs, QuestionIsTitledConfirmAndReturnAnswersYes) {
  TQtDialogs dialogs;
  QString title, text;
  QStringList buttons;
  // WhenUp only queues the check, so it has to come before Confirm, which blocks until the box is
  // answered. The title, text and captions are copied out here because the box is up only while
  // Confirm runs.
  WhenUp<QMessageBox>([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    for (const QAbstractButton* button : box.buttons()) buttons << button->text();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_TRUE(dialogs.Confirm(nullptr, "Do you really update?", TAnswer::Yes));
  EXPECT_EQ(title, "Confirm");
  EXPECT_EQ(text, "Do you really update?");
  // Sorted because the order of the buttons in the box is left to the platform's layout; only the
  // set of captions counts.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"No", "Yes"}));
}

// The default passed here is Yes, so a false result shows that Escape goes to No and does not fall
// back on the default button.
TEST(QtDialogs, EscapeAnswersNo) {
  TQtDialogs dialogs;
  WhenUp<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_FALSE(dialogs.Confirm(nullptr, "Do you save your measurements ?\r\nDo you really continue without saving ?",
                               TAnswer::Yes));
}

TEST(QtDialogs, EnterAnswersNoWhereNoIsTheDefault) {
  TQtDialogs dialogs;
  QString text;
  WhenUp<QMessageBox>([&](QMessageBox& box) {
    text = box.text();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_FALSE(dialogs.Confirm(nullptr, "The update is not finished!\r\nDo you really close the program ?", TAnswer::No));
  // The question goes in with "\r\n" and the box holds a plain "\n".
  EXPECT_EQ(text, "The update is not finished!\nDo you really close the program ?");
}

TEST(QtDialogs, FileDialogOffersFirmwareFilesFirst) {
  TQtDialogs dialogs;
  QStringList filters;
  QString chosenFilter, folder;
  WhenUp<QFileDialog>([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    chosenFilter = dialog.selectedNameFilter();
    folder = dialog.directory().path();
    // Rejecting ends the dialog without a choice, which the caller sees as an empty file name.
    dialog.reject();
  });
  EXPECT_EQ(dialogs.GetOpenFileName(nullptr, QDir::tempPath()), QString());
  EXPECT_EQ(filters, QStringList({"Firmware files (*.txt *.hex)", "All files (*)"}));
  // value(0) yields an empty string for an empty list, so a missing filter fails the comparison
  // and does not index out of range.
  EXPECT_EQ(chosenFilter, filters.value(0));
  EXPECT_EQ(folder, QDir::tempPath());
}

}  // namespace
}  // namespace orv::test
