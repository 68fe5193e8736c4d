// The real dialogs of the program: what a question looks like and how it is
// answered from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ui/uDialogs.h"

namespace orv::test {
namespace {

// Runs `inspect` on the box that the next call opens, once it is up.
void WhenTheBoxIsUp(const std::function<void(QMessageBox&)>& inspect) {
  QTimer::singleShot(0, [inspect] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    inspect(*box);
  });
}

TEST(QtDialogs, QuestionIsTitledConfirmAndReturnAnswersYes) {
  TQtDialogs dialogs;
  QString title, text;
  QStringList buttons;
  WhenTheBoxIsUp([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    for (const QAbstractButton* button : box.buttons()) buttons << button->text();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_TRUE(dialogs.Confirm(nullptr, "Do you really update?", TAnswer::Yes));
  EXPECT_EQ(title, "Confirm");
  EXPECT_EQ(text, "Do you really update?");
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"No", "Yes"}));
}

TEST(QtDialogs, EscapeAnswersNo) {
  TQtDialogs dialogs;
  WhenTheBoxIsUp([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
  EXPECT_FALSE(dialogs.Confirm(nullptr, "Do you save your measurements ?\r\nDo you really continue without saving ?",
                               TAnswer::Yes));
}

TEST(QtDialogs, EnterAnswersNoWhereNoIsTheDefault) {
  TQtDialogs dialogs;
  QString text;
  WhenTheBoxIsUp([&](QMessageBox& box) {
    text = box.text();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  EXPECT_FALSE(dialogs.Confirm(nullptr, "The update is not finished!\r\nDo you really close the program ?", TAnswer::No));
  EXPECT_EQ(text, "The update is not finished!\nDo you really close the program ?");
}

}  // namespace
}  // namespace orv::test
