// The gui tests' main: one QApplication for all of them. Listing the tests
// (CTest's discovery at build time) needs no display and makes none.
#include <gtest/gtest.h>

#include <QApplication>

namespace {

QtMessageHandler gQtHandler = nullptr;

// The offscreen platform warns about every fixed-size window; nothing to see.
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (gQtHandler) gQtHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  gQtHandler = qInstallMessageHandler(DropSizeHintWarnings);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
